// The guests' row of insertions, which also carries what the guests need
// once per run: the OPTION lines, the check of the settings, the start (the
// sums' tables, the fugacities, the framework's mass), the log columns and
// the closing lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "eos.h"
#include "guestmoves.h"
#include "volume.h"

namespace vornax {

namespace {

// Six significant digits with trailing zeros dropped: 0.5 gives "0.5" and 1234567 gives
// "1.23457e+06". The longest result is far shorter than the buffer.
std::string shown(double x)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

// Standard atomic weights of the framework's atoms (reactive virtual atoms
// are copies and weigh nothing); an element the table lacks is said once.
double frameworkmass(Messages& log, const Structure& s)
{
  double m = 0.0;
  // Holds the names already warned about in this call, so a framework with hundreds of atoms of
  // one unknown element gives one warning, not hundreds.
  std::vector<std::string> missing;
  for (const Atom& a : s.atoms) {
    if (a.role == rolereactivevirtual) continue;
    // A weight that is not above 0 is taken as "not in the table"; such an atom adds nothing to
    // the sum, and the run goes on with the smaller mass.
    const double w = atomicweight(a.name);
    if (w > 0.0) {
      m += w;
    } else if (std::find(missing.begin(), missing.end(), a.name) == missing.end()) {
      missing.push_back(a.name);
      say(log, "WARNING: no standard atomic weight for element ", a.name, "; the framework mass leaves it out.");
    }
  }
  return m;
}

// With MCGUESTHELIUM, the void fraction of the framework as a fresh run
// starts (a resumed run has it from its checkpoint); a framework the
// helium tables do not meet stops the run as the guests' other problems do.
void heliumstart(TrialWork& work)
{
  const GuestSettings& settings = work.settings.guests;
  // Nothing is drawn when the tables already carry a problem, so the first reason found is the one
  // that stays in work.guests.problem.
  if (settings.helium <= 0 || !work.guests.problem.empty()) return;
  std::string problem;
  // The block means go straight into the guest state, whose checkpoint words include them; that is
  // why begin calls this for fresh runs alone.
  if (!heliumvoidfraction(settings, work.newstructure, work.state.guests.helium, problem)) {
    // Said now; the first guest trial stops the run.
    say(work.log, "FATAL: ", problem);
    work.guests.problem = problem;
    return;
  }
  say(work.log, "Helium void fraction from ", settings.helium, " test insertions at 298 K (kept for the results).");
}

// Both kinds of start make the tables, volume and framework mass again, since the checkpoint does
// not hold them. After that they part: a resumed run keeps its energy and tallies and rebuilds
// just the molecules' sites and boxes, while a fresh run sets the tallies to zero and sums the
// energy.
void begin(TrialWork& work, bool resumed)
{
  const GuestSettings& settings = work.settings.guests;
  if (!settings.doGuests) return;
  GuestState& g = work.state.guests;
  // This replaces the whole of work.guests, with its boxes, counts and problem, so it has to come
  // before the helium tests and before guestsboxed, which both work on the new tables.
  work.guests = guesttables(settings, work.newstructure);
  // Switches on the guests' words in the checkpoint; while it is false, fields() for GuestState
  // writes no molecules or tallies.
  g.active = true;
  g.volume = cellvolume(work.newstructure.cell);
  g.frameworkmass = frameworkmass(work.log, work.newstructure);
  for (const GuestComponent& c : settings.components) {
    double f = 0.0, phi = 1.0;
    guestfugacity(c, work.settings.mct, f, phi);
    say(work.log, "Guest ", c.name, ": ", c.sites.size(), " sites, mass ", shown(guestmass(c)), " g/mol, pressure ",
        shown(c.pressure), " MPa, fugacity coefficient ", shown(phi), c.ideal ? " (ideal gas)" : " (Peng-Robinson)",
        ", fugacity ", shown(f), " MPa.");
  }
  // The sums are for the whole box, so the mass per cell is a plain division: 8 unit cells
  // weighing 46000 g/mol together are shown as 5750 per cell.
  say(work.log, "Framework mass: ", shown(g.frameworkmass), " g/mol per box, ",
      shown(g.frameworkmass / settings.unitcells), " per unit cell; box volume ", shown(g.volume), " A^3.");
  if (settings.rigidframework) say(work.log, "Rigid framework: no cluster trials.");
  // Said here without leaving begin; the text stays in work.guests.problem for the trials to find.
  if (!work.guests.problem.empty()) say(work.log, "FATAL: ", work.guests.problem);
  if (!resumed) heliumstart(work);
  if (resumed) {
    // The checkpoint holds each molecule's component, centre and quaternion but not its sites.
    // They must be placed before guestsboxed, which files sites by position.
    for (Guest& m : g.molecules) placeguest(settings.components[static_cast<std::size_t>(m.component)], m);
    guestsboxed(work.guests, work.newstructure.cell, g.molecules);
    // Returning here keeps the energy and tallies read from the checkpoint; the lines below would
    // overwrite them.
    return;
  }
  // Also sets the molecule counts per component, from which guesttailchange works out later
  // changes, so it is needed even when there are no molecules yet.
  guestsboxed(work.guests, work.newstructure.cell, g.molecules);
  const std::size_t blocks = static_cast<std::size_t>(settings.blocks);
  // A pattern copied once per component. Its vectors per block get one zero for each block, so a
  // block can be added to by index; the histogram is left with no entries.
  GuestTally empty;
  empty.samples.assign(blocks, 0);
  empty.widomtried.assign(blocks, 0);
  for (std::vector<double>* v : {&empty.sumN, &empty.sumN2, &empty.sumU, &empty.sumNU, &empty.sumW, &empty.sumWU})
    v->assign(blocks, 0.0);
  g.tally.assign(settings.components.size(), empty);
  // The starting value to which accepted moves add their differences. The tail correction is part
  // of it, so the differences have to carry the tail's change too.
  g.energy = totalguestenergy(work.guests, work.newstructure, g.molecules) + guesttailenergy(work.guests, g.molecules);
}

// The count of each component after the other moves' columns.
void logcolumns(std::ostream& out, const MCRunSettings& settings, const MCRunState& state, const Structure&)
{
  // Without guests no column is added. With them there is one for each component, in the order of
  // the mcguest lines, counted afresh from the molecules at each call.
  if (!settings.guests.doGuests) return;
  for (std::size_t c = 0; c < settings.guests.components.size(); ++c)
    out << guestcount(state.guests.molecules, static_cast<int>(c)) << ' ';
}

// Tally c belongs to component c, because begin sizes the tallies from the component list. Widom
// insertions are not among the counts written here.
void closinglines(std::ostream& out, const MCRunSettings& settings, const MCRunState& state)
{
  if (!settings.guests.doGuests) return;
  for (std::size_t c = 0; c < state.guests.tally.size(); ++c) {
    const GuestTally& t = state.guests.tally[c];
    out << "Guest " << settings.guests.components[c].name << " insertions: " << t.inserttried
        << " Accepted: " << t.insertaccepted << " Deletions: " << t.deletetried << " Accepted: " << t.deleteaccepted
        << " Translations: " << t.translatetried << " Accepted: " << t.translateaccepted
        << " Rotations: " << t.rotatetried << " Accepted: " << t.rotateaccepted
        << " Reinsertions: " << t.reinserttried << " Accepted: " << t.reinsertaccepted << '\n';
  }
}

// Returns false so that check can report a reason and fail in one return statement.
bool fatal(Messages& log, const std::string& what)
{
  say(log, "FATAL: ", what);
  return false;
}

// Judges the settings as a whole, which makes the order of the option lines unimportant:
// mcguesttail may come before the mcguestpot line whose file supplies its tails. The first failure
// found ends the check.
bool check(Messages& log, const MCRunSettings& settings, bool mcrun)
{
  const GuestSettings& g = settings.guests;
  // Has to stand before the early return for runs without guests, which would otherwise let this
  // case through.
  if (g.rigidframework && !g.doGuests)
    return fatal(log, "RIGID FRAMEWORK needs MCGUEST: without guests a rigid framework has nothing to move.");
  if (!g.doGuests) return true;
  // The option functions below mostly record a bad line in problem and return true; this is where
  // the recorded text becomes an error.
  if (!g.problem.empty()) return fatal(log, g.problem);
  if (g.potfile.empty()) return fatal(log, "MCGUEST needs MCGUESTPOT FILE, the guests' pair potentials.");
  const GuestWeights& w = g.weights;
  // Written as !(x >= 0.0) so that NaN fails as well as a negative number, since every comparison
  // with NaN is false; isfinite then turns down infinity.
  for (double x : {w.exchange, w.translate, w.rotate, w.reinsert, w.widom})
    if (!(x >= 0.0) || !std::isfinite(x)) return fatal(log, "MCGUESTMOVES weights must be finite and at least 0.");
  // Each weight is known to be at least 0 by now, so the sum is 0 only when all five are.
  if (w.exchange + w.translate + w.rotate + w.reinsert + w.widom <= 0.0)
    return fatal(log, "MCGUESTMOVES gives every guest move a weight of 0.");
  if (g.tail && g.tails.empty())
    return fatal(log, "MCGUESTTAIL needs the tail lines of the guest potential file (vornax-cif potentials --guests "
                      "writes them).");
  // The helium label may stand on either side of a pair. The comparison is with lower case "he",
  // the case in which site labels are kept.
  if (g.helium > 0 && std::none_of(g.pots.begin(), g.pots.end(), [](const MCPot& p) {
        return p.species1 == "he" || p.species2 == "he";
      }))
    return fatal(log, "MCGUESTHELIUM needs tables \"pot he SPECIES\" in the guest potential file (vornax-cif "
                      "potentials --guests he writes them).");
  // The same NaN-proof test as for the weights; a pressure of exactly 0 is accepted.
  for (const GuestComponent& c : g.components)
    if (!(c.pressure >= 0.0) || !std::isfinite(c.pressure))
      return fatal(log, "MCGUEST pressure of " + shown(c.pressure) +
                            " MPa cannot be used; give a finite pressure of at least 0.");
  if (!mcrun) say(log, "WARNING: MCGUEST given without MCRUN; no guest trials are made.");
  return true;
}

// mcguest FILE PRESSURE [ideal|pr]: a component at PRESSURE MPa.
bool optionmcguest(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  GuestSettings& g = settings.guests;
  // Set before the line is examined: check returns early when doGuests is false, so a malformed
  // mcguest line would otherwise go unreported.
  g.doGuests = true;
  const std::vector<std::string>& w = line.lowerwords;
  const std::string form = "mcguest FILE PRESSURE [ideal|pr]";
  // The keyword counts as a word, so a good line has 3 or 4. The size test comes first, which
  // keeps w[2] from being read on a short line. "pr" means the same as leaving the fourth word
  // out.
  if (w.size() < 3 || !beginswithdigit(w[2]) || w.size() > 4 || (w.size() == 4 && w[3] != "ideal" && w[3] != "pr")) {
    if (g.problem.empty()) g.problem = "MCGUEST line \"" + line.lower + "\" is not " + form + ".";
    return true;
  }
  GuestComponent c;
  // Taken from words, not lowerwords, because file names can be case sensitive.
  c.file = line.words[1];
  c.pressure = number(log, line, w[2]);
  c.ideal = w.size() == 4 && w[3] == "ideal";
  std::string problem;
  if (!readguestcomponent(c.file, c, problem)) {
    if (g.problem.empty()) g.problem = problem;
    return true;
  }
  // Constants are wanted only for a gas that is not ideal, and those in the component file come
  // before the table. The component is still appended below, but the recorded problem makes check
  // fail.
  if (!c.ideal && !c.givencritical && findcritical(c.name) == nullptr && g.problem.empty())
    g.problem = "guest " + c.name + " has no critical constants (not in the table, no critical line); give them or "
                "ask for an ideal gas.";
  say(log, "MCGUEST option selected: ", c.name, " from ", c.file, " at ", shown(c.pressure), " MPa.");
  // The position in this list is the component's index from here on, in Guest::component, the
  // tallies and the log columns.
  g.components.push_back(c);
  return true;
}

// mcguestpot FILE: the guests' potentials, read quietly (a failure is said
// by the check, with the reader's own messages).
bool optionmcguestpot(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  GuestSettings& g = settings.guests;
  if (line.words.size() != 2) {
    if (g.problem.empty()) g.problem = "MCGUESTPOT line \"" + line.lower + "\" is not mcguestpot FILE.";
    return true;
  }
  g.potfile = line.words[1];
  // The reader's messages are collected here and passed on only if reading fails; on success the
  // single line below stands for them.
  std::ostringstream text;
  Messages quiet(text);
  // The file is read twice, once for the tables and once for its tail lines; the second reading is
  // not tried when the first fails.
  if (!readpotential(quiet, g.potfile, g.pots) || !readguesttails(g.potfile, g.tails)) {
    say(log, text.str());
    if (g.problem.empty()) g.problem = "guest potential file " + g.potfile + " cannot be read.";
    return true;
  }
  say(log, "MCGUESTPOT option selected: ", g.pots.size(), " potentials from ", g.potfile, ".");
  return true;
}

// The lines of several numbers: each word a number, as many as the row asks.
bool numbers(Messages& log, const Commandline& line, std::size_t count, std::vector<double>& x, std::string& problem,
             const char* form)
{
  const std::vector<std::string>& w = line.lowerwords;
  // One word more than count, for the keyword. The loop below stops at the first word that does
  // not begin with a digit, and x is left untouched unless the whole line passes.
  bool good = w.size() == count + 1;
  for (std::size_t k = 1; good && k < w.size(); ++k) good = beginswithdigit(w[k]);
  if (!good) {
    if (problem.empty()) problem = "line \"" + line.lower + "\" is not " + form + ".";
    return false;
  }
  x.clear();
  for (std::size_t k = 1; k < w.size(); ++k) x.push_back(number(log, line, w[k]));
  return true;
}

bool optionmcguestmoves(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  std::vector<double> x;
  GuestSettings& g = settings.guests;
  if (!numbers(log, line, 5, x, g.problem, "mcguestmoves EXCHANGE TRANSLATE ROTATE REINSERT WIDOM")) return true;
  // Filled by position, so the words on the line must follow the member order of GuestWeights.
  // "mcguestmoves 2 1 0 1 0" gives exchange 2, of which insertion's share is 1.
  g.weights = GuestWeights{x[0], x[1], x[2], x[3], x[4]};
  say(log, "MCGUESTMOVES option selected: weights exchange ", shown(x[0]), ", translate ", shown(x[1]), ", rotate ",
      shown(x[2]), ", reinsert ", shown(x[3]), ", Widom ", shown(x[4]), ".");
  return true;
}

bool optionmcgueststep(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  std::vector<double> x;
  GuestSettings& g = settings.guests;
  if (!numbers(log, line, 2, x, g.problem, "mcgueststep STEP ANGLE")) return true;
  g.step = x[0];
  g.anglestep = x[1];
  say(log, "MCGUESTSTEP option selected: ", shown(x[0]), " A, ", shown(x[1]), " rad.");
  return true;
}

// A line of the wrong form, or a value below 1, is put in problem and still returns true; false is
// returned only when wholenumber cannot read the word. A line of the wrong form leaves field as it
// was.
bool optionwhole(Messages& log, const Commandline& line, std::int32_t& field, std::string& problem, const char* form)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() != 2 || !beginswithdigit(w[1])) {
    if (problem.empty()) problem = "line \"" + line.lower + "\" is not " + form + ".";
    return true;
  }
  if (!wholenumber(log, line, w[1], field)) return false;
  if (field < 1 && problem.empty()) problem = "line \"" + line.lower + "\" needs a whole number of at least 1.";
  say(log, "Option selected: ", line.lower);
  return true;
}

bool optionmcguestblocks(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  GuestSettings& g = settings.guests;
  if (!optionwhole(log, line, g.blocks, g.problem, "mcguestblocks N")) return false;
  // The same limit as in the checkpoint, where fields() reads and writes blocks within 1 to 1000;
  // the two have to be changed together.
  if (g.blocks > 1000 && g.problem.empty()) g.problem = "MCGUESTBLOCKS takes at most 1000 blocks.";
  return true;
}

bool optionmcguestcells(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  return optionwhole(log, line, settings.guests.unitcells, settings.guests.problem, "mcguestcells N");
}

// mcguesthelium N: N helium test insertions for the void fraction.
bool optionmcguesthelium(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  // Read as 32 bits and then widened into the 64-bit setting. After a malformed line n is still 0,
  // which means no helium tests.
  std::int32_t n = 0;
  if (!optionwhole(log, line, n, settings.guests.problem, "mcguesthelium N")) return false;
  settings.guests.helium = n;
  return true;
}

bool optionmcguesttail(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  settings.guests.tail = true;
  say(log, "MCGUESTTAIL option selected: ", line.lower);
  return true;
}

// rigid framework: no cluster trials; the guests move in a fixed framework.
bool optionrigid(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  // Other lines that begin with "rigid" are skipped with a message and leave problem alone, so
  // they do not stop the run.
  if (line.lowerwords.size() != 2 || line.lowerwords[1] != "framework") {
    say(log, "Skipping line ", line.shown, " in options block.");
    return true;
  }
  settings.guests.rigidframework = true;
  say(log, "RIGID FRAMEWORK option selected.");
  return true;
}

const OptionRow<MCRunSettings> options[] = {
    {"mcguest", false, Optionargument::any, optionmcguest},
    {"mcguestpot", false, Optionargument::any, optionmcguestpot},
    {"mcguestmoves", false, Optionargument::any, optionmcguestmoves},
    {"mcgueststep", false, Optionargument::any, optionmcgueststep},
    {"mcguestblocks", false, Optionargument::any, optionmcguestblocks},
    {"mcguestcells", false, Optionargument::any, optionmcguestcells},
    {"mcguesttail", false, Optionargument::any, optionmcguesttail},
    {"mcguesthelium", false, Optionargument::any, optionmcguesthelium},
    {"rigid", false, Optionargument::any, optionrigid},
};

// With an exchange weight of 0 there are no insertions to draw, even if the other guest moves are
// in use.
bool inuse(const MCRunSettings& s) { return s.guests.doGuests && s.guests.weights.exchange > 0.0; }
// Half of the exchange weight: the default of 1.0 gives insertion 0.5 and leaves 0.5 for deletion.
// Changing the factor here alone would upset the equal chances the acceptance rules assume.
double weight(const MCRunSettings& s) { return 0.5 * s.guests.weights.exchange; }

}  // namespace

// The functions above are local to this file and are reached through this row. The entries are
// matched by position, so the nullptr has to keep its place between logcolumns and closinglines.
const MoveRow guestinsertmove = {
    "guest insertion", inuse,   weight, mcguestinsert, begin, logcolumns, nullptr, closinglines, guestresults, check,
    options,
};

}  // namespace vornax
