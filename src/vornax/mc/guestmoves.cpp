// The guest moves. Each trial writes its line after the driver's "Trial N "
// piece, counts in the run's totals (a Widom trial, which changes nothing,
// counts as accepted) and in its component's tally, keeps the guests'
// energy and the run's energy by the accepted difference, and takes one
// sample of every component's count for the results.
#include "guestmoves.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>

#include "acceptance.h"
#include "volume.h"

namespace vornax {

namespace {

const GuestSettings& gs(const TrialWork& work) { return work.settings.guests; }

// A uniform index below n (n > 0); one draw.
std::size_t pick(Random& random, std::size_t n)
{
  const std::size_t k = static_cast<std::size_t>(getRandom(random) * static_cast<double>(n));
  return std::min(k, n - 1);
}

// The component of an insertion, deletion or test: no draw with one.
int pickcomponent(TrialWork& work)
{
  const std::size_t n = gs(work).components.size();
  return n == 1 ? 0 : static_cast<int>(pick(work.random, n));
}

// A framework the guests cannot use (said before the first trial) stops the
// run at its first guest trial.
bool ready(TrialWork& work)
{
  if (work.guests.problem.empty()) return true;
  say(work.log, "");
  return false;
}

double betafV(const TrialWork& work, int c)
{
  double f = 0.0, phi = 1.0;
  guestfugacity(gs(work).components[static_cast<std::size_t>(c)], work.settings.mct, f, phi);
  return work.beta * mcpvfactor * f * work.state.guests.volume;
}

// A molecule of component c at a uniformly drawn place and orientation
// (three draws for the place, three more for a molecule of several sites).
Guest drawguest(TrialWork& work, int c)
{
  const GuestComponent& comp = gs(work).components[static_cast<std::size_t>(c)];
  Guest g;
  g.component = c;
  const double fx = getRandom(work.random), fy = getRandom(work.random), fz = getRandom(work.random);
  g.centre = work.newstructure.cell.fractocart(wrapfracpos(Vector(fx, fy, fz)));
  if (comp.sites.size() > 1) g.q = randomorientation(work.random);
  placeguest(comp, g);
  return g;
}

const std::string& nameof(const TrialWork& work, int c)
{
  return gs(work).components[static_cast<std::size_t>(c)].name;
}

// One sample of each component's count and of the guests' energy, in the
// block of this trial.
void sample(TrialWork& work)
{
  GuestState& g = work.state.guests;
  const std::int64_t blocks = gs(work).blocks;
  const std::size_t b = static_cast<std::size_t>(
      std::min<std::int64_t>(blocks - 1, (work.state.tried - 1) * blocks / std::max(1, work.settings.mctrials)));
  for (std::size_t c = 0; c < g.tally.size(); ++c) {
    GuestTally& t = g.tally[c];
    const std::int64_t n = work.guests.count[c];
    const double x = static_cast<double>(n);
    ++t.samples[b];
    t.sumN[b] += x;
    t.sumN2[b] += x * x;
    t.sumU[b] += g.energy;
    t.sumNU[b] += x * g.energy;
    if (t.histogram.size() <= static_cast<std::size_t>(n)) t.histogram.resize(static_cast<std::size_t>(n) + 1, 0);
    ++t.histogram[static_cast<std::size_t>(n)];
  }
}

// The outcome counted and the energies kept.
void settle(TrialWork& work, bool accepted, double dU)
{
  if (accepted) {
    ++work.state.accepted;
    work.state.guests.energy += dU;
    work.state.oldenergy += dU;
  } else {
    ++work.state.rejected;
  }
  sample(work);
}

bool inserttrial(TrialWork& work)
{
  if (!ready(work)) return false;
  const int c = pickcomponent(work);
  GuestState& g = work.state.guests;
  GuestTally& t = g.tally[static_cast<std::size_t>(c)];
  ++t.inserttried;
  saypart(work.log, "Insert   ", nameof(work, c), " ");
  const Guest trial = drawguest(work, c);
  const double dU = guestenergy(work.guests, work.newstructure, g.molecules, trial, g.molecules.size()) +
                    guesttailchange(work.guests, trial, 1);
  const double n = static_cast<double>(work.guests.count[static_cast<std::size_t>(c)]);
  const bool accepted = metropolisinsertion(work.log, work.random, work.beta, dU, betafV(work, c), n);
  if (accepted) {
    ++t.insertaccepted;
    g.molecules.push_back(trial);
    guestsinsert(work.guests, work.newstructure.cell, g.molecules, g.molecules.size() - 1);
  }
  settle(work, accepted, dU);
  return true;
}

// The index in molecules of the k-th molecule of component c (of a single
// component: the k-th molecule).
std::size_t nthof(const std::vector<Guest>& molecules, int c, std::int64_t k, std::size_t components)
{
  if (components == 1) return static_cast<std::size_t>(k);
  for (std::size_t m = 0; m < molecules.size(); ++m)
    if (molecules[m].component == c && k-- == 0) return m;
  return molecules.size();
}

bool deletetrial(TrialWork& work)
{
  if (!ready(work)) return false;
  const int c = pickcomponent(work);
  GuestState& g = work.state.guests;
  GuestTally& t = g.tally[static_cast<std::size_t>(c)];
  ++t.deletetried;
  saypart(work.log, "Delete   ", nameof(work, c), " ");
  const std::int64_t n = work.guests.count[static_cast<std::size_t>(c)];
  if (n == 0) {
    say(work.log, "Rejecting deletion: no molecule.");
    settle(work, false, 0.0);
    return true;
  }
  const std::size_t m = nthof(g.molecules, c, static_cast<std::int64_t>(pick(work.random, static_cast<std::size_t>(n))),
                              gs(work).components.size());
  const double dU = -guestenergy(work.guests, work.newstructure, g.molecules, g.molecules[m], m) +
                    guesttailchange(work.guests, g.molecules[m], -1);
  const bool accepted =
      metropolisdeletion(work.log, work.random, work.beta, dU, betafV(work, c), static_cast<double>(n));
  if (accepted) {
    ++t.deleteaccepted;
    guestserase(work.guests, work.newstructure.cell, g.molecules, m);
  }
  settle(work, accepted, dU);
  return true;
}

// A molecule moved in place of molecule m, judged by the Metropolis rule;
// accepted, it is moved into the molecules.
bool judgemoved(TrialWork& work, std::size_t m, Guest& moved)
{
  GuestState& g = work.state.guests;
  placeguest(gs(work).components[static_cast<std::size_t>(moved.component)], moved);
  const double Eold = guestenergy(work.guests, work.newstructure, g.molecules, g.molecules[m], m);
  const double Enew = guestenergy(work.guests, work.newstructure, g.molecules, moved, m);
  const bool accepted = metropolis(work.log, work.random, work.beta, Enew - Eold);
  if (accepted) {
    // The trial's molecule is not wanted after: moved in, not copied.
    const Guest before = std::move(g.molecules[m]);
    g.molecules[m] = std::move(moved);
    guestsmoved(work.guests, work.newstructure.cell, before, g.molecules, m);
  }
  settle(work, accepted, Enew - Eold);
  return accepted;
}

// The molecule of a translation, rotation or reinsertion, or none (said).
bool pickmolecule(TrialWork& work, const char* what, bool rotating, std::size_t& m)
{
  const std::vector<Guest>& molecules = work.state.guests.molecules;
  const auto can = [&](const Guest& g) {
    return !rotating || gs(work).components[static_cast<std::size_t>(g.component)].sites.size() > 1;
  };
  // The molecules that can make the move, counted by component: a draw
  // among them is the k-th of them in molecule order.
  std::size_t n = 0;
  for (std::size_t c = 0; c < gs(work).components.size(); ++c)
    if (!rotating || gs(work).components[c].sites.size() > 1) n += static_cast<std::size_t>(work.guests.count[c]);
  saypart(work.log, what);
  if (n == 0) {
    say(work.log, "Rejecting: no molecule.");
    settle(work, false, 0.0);
    return false;
  }
  std::size_t k = pick(work.random, n);
  m = k;
  if (n != molecules.size())
    for (m = 0; m < molecules.size(); ++m)
      if (can(molecules[m]) && k-- == 0) break;
  saypart(work.log, nameof(work, molecules[m].component), " ", m + 1, " ");
  return true;
}

bool translatetrial(TrialWork& work)
{
  if (!ready(work)) return false;
  std::size_t m = 0;
  if (!pickmolecule(work, "Move     ", false, m)) return true;
  GuestState& g = work.state.guests;
  Guest moved = g.molecules[m];
  GuestTally& t = g.tally[static_cast<std::size_t>(moved.component)];
  ++t.translatetried;
  const double step = gs(work).step;
  double d[3];
  for (double& x : d) x = step * (2.0 * getRandom(work.random) - 1.0);
  const Cell& cell = work.newstructure.cell;
  moved.centre = cell.fractocart(wrapfracpos(cell.carttofrac(moved.centre + Vector(d[0], d[1], d[2]))));
  if (judgemoved(work, m, moved)) ++t.translateaccepted;
  return true;
}

bool rotatetrial(TrialWork& work)
{
  if (!ready(work)) return false;
  std::size_t m = 0;
  if (!pickmolecule(work, "Rotate   ", true, m)) return true;
  GuestState& g = work.state.guests;
  Guest moved = g.molecules[m];
  GuestTally& t = g.tally[static_cast<std::size_t>(moved.component)];
  ++t.rotatetried;
  const Vector axis = unit_vector(work.random);
  const double angle = gs(work).anglestep * (2.0 * getRandom(work.random) - 1.0);
  moved.q = turned(moved.q, axis, angle);
  if (judgemoved(work, m, moved)) ++t.rotateaccepted;
  return true;
}

bool reinserttrial(TrialWork& work)
{
  if (!ready(work)) return false;
  std::size_t m = 0;
  if (!pickmolecule(work, "Reinsert ", false, m)) return true;
  GuestState& g = work.state.guests;
  const int c = g.molecules[m].component;
  GuestTally& t = g.tally[static_cast<std::size_t>(c)];
  ++t.reinserttried;
  Guest moved = drawguest(work, c);
  if (judgemoved(work, m, moved)) ++t.reinsertaccepted;
  return true;
}

// One test molecule of each component, kept in no way but its weight.
bool widomtrial(TrialWork& work)
{
  if (!ready(work)) return false;
  GuestState& g = work.state.guests;
  const std::int64_t blocks = gs(work).blocks;
  const std::size_t b = static_cast<std::size_t>(
      std::min<std::int64_t>(blocks - 1, (work.state.tried - 1) * blocks / std::max(1, work.settings.mctrials)));
  saypart(work.log, "Widom   ");
  for (std::size_t c = 0; c < g.tally.size(); ++c) {
    const Guest test = drawguest(work, static_cast<int>(c));
    const double U = guestenergy(work.guests, work.newstructure, g.molecules, test, g.molecules.size()) +
                     guesttailchange(work.guests, test, 1);
    const double W = std::exp(-work.beta * U);
    GuestTally& t = g.tally[c];
    ++t.widomtried[b];
    t.sumW[b] += W;
    t.sumWU[b] += W * U;
    saypart(work.log, " ", nameof(work, static_cast<int>(c)), " U: ", U, " W: ", W);
  }
  say(work.log, "");
  settle(work, true, 0.0);
  return true;
}

bool inuseexchange(const MCRunSettings& s) { return s.guests.doGuests && s.guests.weights.exchange > 0.0; }
double halfexchange(const MCRunSettings& s) { return 0.5 * s.guests.weights.exchange; }
bool inusetranslate(const MCRunSettings& s) { return s.guests.doGuests && s.guests.weights.translate > 0.0; }
double weighttranslate(const MCRunSettings& s) { return s.guests.weights.translate; }
bool inuserotate(const MCRunSettings& s) { return s.guests.doGuests && s.guests.weights.rotate > 0.0; }
double weightrotate(const MCRunSettings& s) { return s.guests.weights.rotate; }
bool inusereinsert(const MCRunSettings& s) { return s.guests.doGuests && s.guests.weights.reinsert > 0.0; }
double weightreinsert(const MCRunSettings& s) { return s.guests.weights.reinsert; }
bool inusewidom(const MCRunSettings& s) { return s.guests.doGuests && s.guests.weights.widom > 0.0; }
double weightwidom(const MCRunSettings& s) { return s.guests.weights.widom; }

}  // namespace

// The rows of the guests' start, log columns, closing lines, checks and
// options are in guestsetup.cpp; these rows are the trials alone.
const MoveRow guestdeletemove = {
    "guest deletion", inuseexchange, halfexchange, deletetrial, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, {},
};
const MoveRow guesttranslatemove = {
    "guest translation", inusetranslate, weighttranslate, translatetrial, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, {},
};
const MoveRow guestrotatemove = {
    "guest rotation", inuserotate, weightrotate, rotatetrial, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {},
};
const MoveRow guestreinsertmove = {
    "guest reinsertion", inusereinsert, weightreinsert, reinserttrial, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, {},
};
const MoveRow widommove = {
    "widom", inusewidom, weightwidom, widomtrial, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {},
};

bool mcguestinsert(TrialWork& work) { return inserttrial(work); }

double mcguestswithmoving(const TrialWork& work, const std::vector<int>& moving)
{
  return guestswithatoms(work.guests, work.newstructure, work.state.guests.molecules, moving);
}

void mcguestsframeworkmoved(TrialWork& work, const std::vector<int>& moving, const std::vector<Atom>& before,
                            double dG)
{
  for (std::size_t k = 0; k < moving.size() && k < before.size(); ++k)
    guestbinmoved(work.guests, work.newstructure, moving[k], before[k].cart);
  work.state.guests.energy += dG;
  work.state.oldenergy += dG;
}

}  // namespace vornax
