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
#include "volume.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <utility>
#include <vector>

#include "../core/numbers.h"
#include "energy.h"
#include "moves.h"
#include "overlap.h"
#include "run.h"
#include "../structure/boxwalk.h"

namespace vornax {

namespace {

double anglebetween(const Vector& u, const Vector& v)
{
  double c = dot(u, v) / std::sqrt(sq(u) * sq(v));
  c = std::max(-1.0, std::min(1.0, c));
  return std::acos(c) * radtodeg;
}

// The trial cell; false when the draw gives no cell in the program's
// orientation (a vector turned over or flat).
bool drawcell(Random& random, const MCRunSettings& settings, const Cell& old, Cell& cell)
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

}  // namespace

double cellvolume(const Cell& cell) { return std::fabs(dot(cell.avec, cross(cell.bvec, cell.cvec))); }

double mcvolumeneed(const Structure& s, double maxr, double maxradius)
{
  double need = std::max(maxr, 2.0 * maxradius);
  for (const Cluster& c : s.clusters)
    if (!c.oversized) need = std::max(need, c.size / 0.9);
  return need;
}

bool mcchoosevolume(Random& random, const MCRunSettings& settings)
{
  return getRandom(random) * (1.0 + settings.volumeweight) < settings.volumeweight;
}

void setcellvectors(Cell& cell, const Vector& a, const Vector& b, const Vector& c)
{
  cell.avec = a;
  cell.bvec = b;
  cell.cvec = c;
  const double la = std::sqrt(sq(a)), lb = std::sqrt(sq(b)), lc = std::sqrt(sq(c));
  cell.params = {la, lb, lc, anglebetween(b, c), anglebetween(a, c), anglebetween(a, b)};
  const Vector ab = cross(a, b);
  const Vector bc = cross(b, c);
  const Vector ca = cross(c, a);
  cell.cstar = ab / dot(ab, c);
  cell.astar = bc / dot(bc, a);
  cell.bstar = ca / dot(ca, b);
  cell.crossdist = std::min(
      {0.5 / std::sqrt(sq(cell.astar)), 0.5 / std::sqrt(sq(cell.bstar)), 0.5 / std::sqrt(sq(cell.cstar))});
}

void mcrescale(Structure& s, const Cell& newcell)
{
  const Cell old = s.cell;
  s.cell = newcell;
  std::vector<bool> placed(s.atoms.size(), false);
  std::vector<Atom> copies;
  for (Cluster& cluster : s.clusters) {
    cluster.centre = newcell.fractocart(old.carttofrac(cluster.centre));
    copies.resize(cluster.members.size());
    for (std::size_t k = 0; k < cluster.members.size(); ++k)
      copies[k] = s.atoms[static_cast<std::size_t>(cluster.members[k])];
    mcplacecopies(cluster, copies, s.cell);
    for (std::size_t k = 0; k < cluster.members.size(); ++k) {
      const std::size_t i = static_cast<std::size_t>(cluster.members[k]);
      if (placed[i]) continue;
      placed[i] = true;
      s.atoms[i].cart = copies[k].cart;
      s.atoms[i].frac = copies[k].frac;
    }
  }
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    if (!placed[i]) s.atoms[i].cart = s.cell.fractocart(s.atoms[i].frac);
  // The grid follows the new widths; the messages of its making are the
  // program's set-up text, not a trial's.
  std::ostream nowhere(nullptr);
  Messages quiet(nowhere);
  s.cell.makegrid(quiet);
  s.fillgrid(quiet);
}

bool mcfirstclash(const Structure& s, double maxradius, double mcvdwtol, int& first, int& second)
{
  const double reach = std::ceil(2.0 * maxradius / s.cell.gridmin);
  const ClashRadii radii = clashradii(s);
  const BoxDistance metric = boxdistance(s.cell);
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& atom = s.atoms[i];
    if (atom.role == rolereactivevirtual) continue;
    const double limit2 = clashlimit2(radii, atom.radius, mcvdwtol);
    if (limit2 < 0.0) continue;
    // Only the boxes near enough for a clash: the same first clash.
    const int q = firstneighbouratomwithin(s, atom, reach, limit2, metric, [&](int j) {
      if (static_cast<std::size_t>(j) <= i) return false;
      const Atom& other = s.atoms[static_cast<std::size_t>(j)];
      if (other.role == rolereactivevirtual || bonded(atom, other)) return false;
      const double D = other.radius + atom.radius - mcvdwtol;
      return sq(s.cell.fractocart(wrapfracdel(atom.frac - other.frac))) < D * D;
    });
    if (q >= 0) {
      first = static_cast<int>(i);
      second = q;
      return true;
    }
  }
  return false;
}

void mcvolumetrial(Messages& log, Random& random, const MCRunSettings& settings, Structure& structure,
                   Structure& newstructure, const MCPotentials& potentials, PackedGrid& packed, MCRunState& state)
{
  ++state.volumetried;
  const double V = cellvolume(newstructure.cell);
  Cell cell;
  const bool iscell = drawcell(random, settings, newstructure.cell, cell);
  const double Vnew = cellvolume(cell);
  saypart(log, "Volume ", settings.volumeaniso ? "aniso " : "  iso ");
  saypart(log, "V: ", V, " -> ", Vnew, " ");

  const double need = mcvolumeneed(newstructure, potentials.maxr, settings.maxradius);
  if (!iscell || !(cell.crossdist >= need)) {
    if (!iscell)
      say(log, "Rejecting cell: not a cell in the program's orientation.");
    else
      say(log, "Rejecting cell: shortest cross-cell distance ", cell.crossdist, " below ", need, ".");
    ++state.rejected;
    ++state.volumecell;
    return;
  }

  mcrescale(newstructure, cell);
  int first = 0, second = 0;
  if (mcfirstclash(newstructure, settings.maxradius, settings.mcvdwtol, first, second)) {
    say(log, "Rejecting volume: clash of atoms ", first + 1, " and ", second + 1, ".");
    ++state.rejected;
    ++state.clashrejected;
    ++state.volumeclash;
    copygeometry(structure, newstructure);
    return;
  }

  // The new cell's energy from a packed copy of its own: a rejected trial
  // puts every atom and the grid back as they were, so the run's copy and its
  // pair lists stay valid and nothing is rebuilt.
  PackedGrid trialgrid;
  packedbuild(trialgrid, newstructure, potentials);
  const double Enew = packedenergy(trialgrid, newstructure, potentials);
  const double dU = Enew - state.oldenergy;
  const double pdv = mcpvfactor * settings.pressure * (Vnew - V);
  const double centres = static_cast<double>(newstructure.clusters.size()) + (settings.volumeaniso ? 0.0 : 1.0);
  const double lnJ = centres * std::log(Vnew / V);
  // gasconst is per joule, energies are in kJ/mol.
  const double x = (1000.0 / (settings.gasconst * settings.mct)) * (dU + pdv) - lnJ;
  saypart(log, "dU: ", dU, " PdV: ", pdv, " lnJ: ", lnJ, " ");
  bool accept = false;
  if (x < 0.0) {
    accept = true;
    say(log, "Accepting.");
  } else {
    const double met = std::exp(-x);
    saypart(log, "Met: ", met, " ");
    const double r = getRandom(random);
    accept = met > r;
    say(log, "Roll: ", r, accept ? " , accepting." : " , rejecting.");
  }
  if (!accept) {
    ++state.rejected;
    copygeometry(structure, newstructure);
    return;
  }
  // Every atom has moved: the lists are made afresh at the next sum.
  packed = std::move(trialgrid);
  ++state.accepted;
  ++state.volumeaccepted;
  state.oldenergy = Enew;
  copygeometry(newstructure, structure);
  if (settings.doOverlaps) findOverlap(structure, state.overlapArray);
}

}  // namespace vornax
