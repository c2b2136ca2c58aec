// Volume trials at constant pressure. A trial draws a new cell, puts the
// working structure into it with rigid clusters whose centres keep their
// fractional coordinates, and judges it on the whole structure: the cell
// must stay wide enough for the searches, no two atoms may clash, and the
// energy change with P dV and the Jacobian of the volume's draw decides.
//
// Isotropic trials walk in ln V: ln V' = ln V + step (2r - 1), all lengths
// scaled by (V'/V)^(1/3). The walk is symmetric in ln V, whose measure is
// dV / V, so the rule for N rigid clusters (N centres at fixed fractional
// coordinates) is exp(-(dU + P dV)/RT + (N + 1) ln(V'/V)).
// Anisotropic trials walk in the six free components of the cell matrix
// (a = (ax, ay, az), b = (0, by, 0), c = (0, cy, cz)), each by
// step * L (2r - 1) with L the cube root of the input cell's volume: a
// symmetric walk with the measure of the six components, so the rule is
// exp(-(dU + P dV)/RT + N ln(V'/V)).
// Guests follow the cell as clusters do (their centres keep their
// fractional coordinates, their shapes rigid), so each counts in N beside
// the framework's clusters, and their energy in the new cell is in dU
// (docs/osmotic.md derives the rule). A rigid framework's clusters never
// move from their fractional coordinates: they are not in N.
#include "volumemove.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "../core/numbers.h"
#include "acceptance.h"
#include "energy.h"
#include "guestvolume.h"
#include "overlap.h"
#include "volume.h"

namespace vornax {

namespace {

// The trial cell; false when the draw gives no cell in the program's
// orientation (a vector turned over or flat).
bool drawcell(Random& random, const VolumeMoveSettings& settings, const Cell& old, Cell& cell)
{
  Vector a = old.avec, b = old.bvec, c = old.cvec;
  if (!settings.volumeaniso) {
    const double lnratio = settings.volumestep * (2.0 * getRandom(random) - 1.0);
    const double scale = std::exp(lnratio / 3.0);
    a = scale * a;
    b = scale * b;
    c = scale * c;
  } else {
    const double width = settings.volumestep * settings.volumelength;
    double* components[] = {&a.x, &a.y, &a.z, &b.y, &c.y, &c.z};
    for (double* x : components) *x += width * (2.0 * getRandom(random) - 1.0);
  }
  cell = old;
  setcellvectors(cell, a, b, c);
  return a.x > 0.0 && b.y > 0.0 && c.z > 0.0 && std::isfinite(cellvolume(cell));
}

// What a volume trial changes, copied from one structure to the other (the
// two hold the same atoms and clusters): the cell with its grid, the atoms'
// positions and boxes, the clusters' centres. A whole copy would also copy
// every name and list of every atom.
void copygeometry(const Structure& from, Structure& to)
{
  to.cell = from.cell;
  for (std::size_t i = 0; i < from.atoms.size(); ++i) {
    const Atom& a = from.atoms[i];
    Atom& b = to.atoms[i];
    b.cart = a.cart;
    b.frac = a.frac;
    b.gridx = a.gridx;
    b.gridy = a.gridy;
    b.gridz = a.gridz;
  }
  for (std::size_t c = 0; c < from.clusters.size(); ++c) to.clusters[c].centre = from.clusters[c].centre;
}

bool inuse(const MCRunSettings& settings) { return settings.volume.doVolume; }
double weight(const MCRunSettings& settings) { return settings.volume.volumeweight; }


// The cross-cell distance a trial cell must keep: the framework's need
// and, with guests, the guest potentials' range, which their sums take
// within one image.
double widthneed(const TrialWork& work)
{
  const double need = mcvolumeneed(work.newstructure, work.potentials.maxr, work.settings.maxradius);
  return work.settings.guests.doGuests ? std::max(need, guestcutoff(work.settings.guests)) : need;
}

// The centres that follow the cell: the framework's clusters (unless the
// framework is rigid) and the guest molecules.
double centres(const TrialWork& work)
{
  const double clusters =
      work.settings.guests.rigidframework ? 0.0 : static_cast<double>(work.newstructure.clusters.size());
  return clusters + static_cast<double>(work.state.guests.molecules.size());
}

// The room the suggested cell leaves above the width trials need, so that
// it may shrink a little and still be accepted.
constexpr double narrowroom = 0.95;

// The share of trial cells that reach need from cell: exact for isotropic
// trials (uniform in ln V), counted on a lattice of five draws per component
// (ends included) for anisotropic ones.
double reachshare(const VolumeMoveSettings& v, const Cell& cell, double need)
{
  if (!v.volumeaniso) {
    const double lnneed = 3.0 * std::log(need / cell.crossdist);
    return std::clamp((v.volumestep - lnneed) / (2.0 * v.volumestep), 0.0, 1.0);
  }
  const double width = v.volumestep * v.volumelength;
  const double offsets[] = {-1.0, -0.5, 0.0, 0.5, 1.0};
  int reached = 0, drawn = 0;
  for (int k = 0; k < 15625; ++k) {
    Vector a = cell.avec, b = cell.bvec, c = cell.cvec;
    double* components[] = {&a.x, &a.y, &a.z, &b.y, &c.y, &c.z};
    for (int i = 0, rest = k; i < 6; ++i, rest /= 5) *components[i] += width * offsets[rest % 5];
    Cell trial = cell;
    setcellvectors(trial, a, b, c);
    ++drawn;
    if (a.x > 0.0 && b.y > 0.0 && c.z > 0.0 && trial.crossdist >= need) ++reached;
  }
  return static_cast<double>(reached) / drawn;
}

// Below the width volume trials keep: when no trial cell, or hardly any,
// reaches it, the run is said to keep its volume, with the supercell that
// holds the width (with room to shrink) and, when the cut-off is what sets
// the width, the cut-off this cell allows.
void tellnarrow(TrialWork& work, double need)
{
  const Cell& cell = work.newstructure.cell;
  const double share = reachshare(work.settings.volume, cell, need);
  if (share >= 0.1) return;
  if (share <= 0.0)
    say(work.log, "NOTE: no volume trial can widen this cell to ", need,
        ": every one is rejected and this constant-pressure run keeps its volume.");
  else
    say(work.log, "NOTE: only about ", static_cast<int>(std::ceil(100.0 * share)),
        "% of the volume trials can widen this cell to ", need,
        ": nearly all are rejected and the volume hardly moves.");
  const Vector* reciprocal[] = {&cell.astar, &cell.bstar, &cell.cstar};
  int n[3];
  for (int i = 0; i < 3; ++i)
    n[i] = std::max(1, static_cast<int>(std::ceil(2.0 * need / narrowroom * std::sqrt(sq(*reciprocal[i])) - 1e-9)));
  const std::string cells = std::to_string(n[0]) + "x" + std::to_string(n[1]) + "x" + std::to_string(n[2]);
  say(work.log, "NOTE: a larger supercell gives the run room: make it from the P1 structure this one was prepared "
      "from and prepare it again, vornax-cif supercell CRYSTAL.cif CRYSTAL-", cells, ".cif ", n[0], ' ', n[1], ' ', n[2],
      " (or let vornax-cif import CIF --study DIR choose it).");
  const Structure& s = work.newstructure;
  const double others = mcvolumeneed(s, 0.0, work.settings.maxradius);
  const double cutoff = std::floor(10.0 * narrowroom * cell.crossdist) / 10.0;
  if (others < cutoff && work.potentials.maxr > cutoff)
    say(work.log, "NOTE: or a shorter cut-off fits this cell: vornax-cif potentials STRUCTURE.cif --cutoff ", cutoff,
        " -o POTENTIALS.pot, for the tables the run reads.");
}

// A cell that cannot keep the width trials need is said once, before the run.
// Below it, a cell no trial can widen enough, or one that nearly every
// trial leaves too narrow, is a constant-pressure run that keeps its volume:
// that is said too, with the commands that give the run room.
void begin(TrialWork& work, bool)
{
  if (!work.settings.volume.doVolume) return;
  const Structure& s = work.newstructure;
  const double need = widthneed(work);
  if (s.cell.crossdist < need) {
    say(work.log, "NOTE: shortest cross-cell distance ", s.cell.crossdist, " is below the ", need,
        " volume trials keep; only cells that reach it are accepted.");
    tellnarrow(work, need);
  }
}

// The volume and the six cell parameters of the accepted cell.
void logcolumns(std::ostream& out, const MCRunSettings& settings, const MCRunState&, const Structure& structure)
{
  if (!settings.volume.doVolume) return;
  out << cellvolume(structure.cell) << ' ';
  for (double p : structure.cell.params) out << p << ' ';
}

void closinglines(std::ostream& out, const MCRunSettings& settings, const MCRunState& state)
{
  if (!settings.volume.doVolume) return;
  const VolumeMoveCounters& v = state.volume;
  out << "Volume trials: " << v.volumetried << " Accepted: " << v.volumeaccepted << " Clash-rejected: " << v.volumeclash
      << " Cell-rejected: " << v.volumecell << '\n';
  if (v.volumetried > 0 && 10 * static_cast<std::int64_t>(v.volumecell) >= 9 * static_cast<std::int64_t>(v.volumetried))
    out << "NOTE: " << v.volumecell << " of " << v.volumetried
        << " volume trials were rejected for a cell narrower than volume trials keep, so the volume hardly moved: "
           "the NOTE before trial 1 gives the larger supercell (vornax-cif supercell) or the shorter cut-off "
           "(vornax-cif potentials --cutoff) that lets it move.\n";
}

// A pressure, a step and a weight a run can use.
bool check(Messages& log, const MCRunSettings& settings, bool mcrun)
{
  const VolumeMoveSettings& v = settings.volume;
  if (!v.doVolume) return true;
  if (!v.problem.empty()) {
    say(log, "FATAL: ", v.problem);
    return false;
  }
  if (!(v.pressure > 0.0) || !std::isfinite(v.pressure)) {
    say(log, "FATAL: MCVOLUME pressure of ", v.pressure, " MPa cannot be used; give a finite pressure above 0.");
    return false;
  }
  if (!(v.volumestep > 0.0) || !(v.volumestep <= 1.0)) {
    say(log, "FATAL: MCVOLUME step of ", v.volumestep, " cannot be used; give a step above 0 and at most 1.");
    return false;
  }
  if (!(v.volumeweight > 0.0) || !std::isfinite(v.volumeweight)) {
    say(log, "FATAL: MCVOLUME weight of ", v.volumeweight, " cannot be used; give a finite weight above 0.");
    return false;
  }
  if (!mcrun) say(log, "WARNING: MCVOLUME given without MCRUN; no volume trials are made.");
  return true;
}

// mcvolume P STEP [WEIGHT] [iso|aniso]: volume trials at P MPa. A line the
// run cannot use is kept as a problem for the check, which stops the run:
// a constant-pressure run silently made at constant volume would mislead.
bool optionmcvolume(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  VolumeMoveSettings& v = settings.volume;
  if (v.doVolume) {
    // Later lines override earlier ones, and this one does so whole: what it
    // leaves out is not kept from the earlier line.
    warnline(log, line, "mcvolume given again; this line replaces the earlier one whole (a weight or mode it leaves "
             "out takes its default).");
    v.volumeweight = mcvolumeweightdefault;
    v.volumeaniso = false;
  }
  v.doVolume = true;
  const std::string form = "mcvolume PRESSURE STEP [WEIGHT] [iso|aniso]";
  if (w.size() < 3 || !beginswithdigit(w[1]) || !beginswithdigit(w[2])) {
    v.problem = "MCVOLUME line \"" + line.lower + "\" needs a pressure and a step: " + form + ".";
    return true;
  }
  v.pressure = number(log, line, w[1]);
  v.volumestep = number(log, line, w[2]);
  std::size_t next = 3;
  if (w.size() > next && beginswithdigit(w[next])) v.volumeweight = number(log, line, w[next++]);
  if (w.size() > next) {
    if (w[next] == "iso") {
      v.volumeaniso = false;
    } else if (w[next] == "aniso") {
      v.volumeaniso = true;
    } else {
      v.problem = "MCVOLUME line \"" + line.lower + "\": \"" + w[next] + "\" is neither a weight nor iso or aniso: " +
                  form + ".";
      return true;
    }
    ++next;
  }
  if (w.size() > next) {
    v.problem = "MCVOLUME line \"" + line.lower + "\" has words after its mode: " + form + ".";
    return true;
  }
  say(log, "MCVOLUME option selected: pressure ", v.pressure, " MPa, step ", v.volumestep, ", weight ",
      v.volumeweight, v.volumeaniso ? ", anisotropic cell trials." : ", isotropic volume trials.");
  return true;
}

const OptionRow<MCRunSettings> options[] = {
    {"mcvolume", false, Optionargument::any, optionmcvolume},
};

// The trial's rejection of a cell: no cell, or one too narrow.
bool narrowcell(TrialWork& work, bool iscell, const Cell& cell)
{
  const double need = widthneed(work);
  if (iscell && cell.crossdist >= need) return false;
  if (!iscell)
    say(work.log, "Rejecting cell: not a cell in the program's orientation.");
  else
    say(work.log, "Rejecting cell: shortest cross-cell distance ", cell.crossdist, " below ", need, ".");
  ++work.state.rejected;
  ++work.state.volume.volumecell;
  return true;
}

}  // namespace

bool mcvolumetrial(TrialWork& work)
{
  const VolumeMoveSettings& settings = work.settings.volume;
  MCRunState& state = work.state;
  Structure& structure = work.structure;
  Structure& newstructure = work.newstructure;
  ++state.volume.volumetried;
  const double V = cellvolume(newstructure.cell);
  Cell cell;
  const bool iscell = drawcell(work.random, settings, newstructure.cell, cell);
  const double Vnew = cellvolume(cell);
  saypart(work.log, "Volume ", settings.volumeaniso ? "aniso " : "  iso ");
  saypart(work.log, "V: ", V, " -> ", Vnew, " ");
  if (narrowcell(work, iscell, cell)) return true;

  mcrescale(newstructure, cell);
  int first = 0, second = 0;
  if (mcfirstclash(newstructure, work.settings.maxradius, work.settings.mcvdwtol, first, second)) {
    say(work.log, "Rejecting volume: clash of atoms ", first + 1, " and ", second + 1, ".");
    ++state.rejected;
    ++state.clashrejected;
    ++state.volume.volumeclash;
    copygeometry(structure, newstructure);
    return true;
  }

  // The new cell's energy from a packed copy of its own: a rejected trial
  // puts every atom and the grid back as they were, so the run's copy and its
  // pair lists stay valid and nothing is rebuilt.
  PackedGrid trialgrid;
  packedbuild(trialgrid, newstructure, work.potentials);
  double Enew = packedenergy(trialgrid, newstructure, work.potentials);
  const ForceField& ff = work.settings.forcefield;
  if (ff.on) Enew += topologyenergy(ff.topology, newstructure, work.potentials);
  GuestsInCell guests;
  if (state.guests.active) {
    guests = guestsincell(work.settings.guests, state.guests.molecules, structure.cell, newstructure);
    Enew += guests.energy;
  }
  const double dU = Enew - state.oldenergy;
  const double pdv = mcpvfactor * settings.pressure * (Vnew - V);
  const double lnJ = (centres(work) + (settings.volumeaniso ? 0.0 : 1.0)) * std::log(Vnew / V);
  if (!metropolispressure(work.log, work.random, work.beta, dU, pdv, lnJ)) {
    ++state.rejected;
    copygeometry(structure, newstructure);
    return true;
  }
  // Every atom has moved: the lists are made afresh at the next sum.
  work.packed = std::move(trialgrid);
  ++state.accepted;
  ++state.volume.volumeaccepted;
  state.oldenergy = Enew;
  if (state.guests.active) {
    state.guests.molecules = std::move(guests.molecules);
    state.guests.energy = guests.energy;
    state.guests.volume = Vnew;
    work.guests = std::move(guests.tables);
  }
  copygeometry(newstructure, structure);
  if (work.settings.doOverlaps) findOverlap(structure, state.overlapArray);
  return true;
}

const MoveRow volumemove = {
    "volume", inuse, weight, mcvolumetrial, begin, logcolumns, nullptr, closinglines, nullptr, check, options,
};

}  // namespace vornax
