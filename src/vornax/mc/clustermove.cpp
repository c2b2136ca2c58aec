// The cluster trial: its choice of cluster or group, its move, its clash and
// link tests, its energy test and its one line in the messages; its options,
// its log tail and closing statistics.
#include "clustermove.h"
#include "guestmoves.h"

#include <cmath>
#include <iomanip>
#include <ostream>

#include "../bonding/clusters.h"
#include "../core/numbers.h"
#include "acceptance.h"
#include "energy.h"
#include "overlap.h"

namespace vornax {

namespace {

// Puts atom i of s where record says, keeping its place in the grid in step:
// out of the box it is listed in, the record replaced, into the box the new
// record names (at the end of that box's list).
void placeatom(Structure& s, int i, const Atom& record)
{
  s.gridremove(i);
  s.atoms[static_cast<std::size_t>(i)] = record;
  s.gridreplace(i);
}

// placeatom on the working structure, whose packed copy follows it.
void placeworking(Structure& s, PackedGrid& packed, int i, const Atom& record)
{
  placeatom(s, i, record);
  packedmove(packed, s, i);
}

// The cluster index of a draw; a draw of exactly 1 would name one past the
// last cluster and is drawn again.
int choosecluster(Random& random, int nclusters)
{
  for (;;) {
    const int m = static_cast<int>(getRandom(random) * nclusters);
    if (m != nclusters) return m;
  }
}

// The composite of a collective group starts as a fresh cluster of the
// group's atoms; the group's size is counted. False when the atoms cannot be
// joined into one cluster (its failure report has been written).
bool formcomposite(Messages& log, const Structure& newstructure, ClusterMoveCounters& counters,
                   ClusterTrialBuffers& trial)
{
  Cluster& composite = trial.movingcluster;
  composite.members = trial.moving;
  composite.centre = nullvec;
  composite.shape.clear();
  composite.size = 0.0;
  composite.oversized = false;
  if (!newformcluster(log, newstructure, composite)) return false;
  const std::size_t s = trial.group.size();
  while (counters.groupsMade.size() <= s) {
    counters.groupsMade.push_back(0);
    counters.groupsAccepted.push_back(0);
  }
  ++counters.groupsMade[s];
  return true;
}

// The group and its moving atoms. False when the group's atoms cannot
// be joined into one cluster (said).
bool buildgroup(TrialWork& work, ClusterTrialBuffers& trial)
{
  const Structure& newstructure = work.newstructure;
  if (trial.collective) {
    trial.group = linkedCluster(work.log, work.random, work.state.overlapArray, trial.m, work.settings.cluster.pLink);
  } else {
    trial.group.clear();
    trial.group.push_back(trial.m);
  }
  // Records are assigned over the previous trial's, which keeps their buffers.
  trial.groupclusters.resize(trial.group.size());
  trial.moving.clear();
  std::size_t k = 0;
  for (std::size_t j = 0; j < trial.group.size(); ++j) {
    const Cluster& c = newstructure.clusters[static_cast<std::size_t>(trial.group[j])];
    trial.groupclusters[j] = c;
    for (int a : c.members) {
      trial.moving.push_back(a);
      if (k == trial.saved.size()) trial.saved.emplace_back();
      trial.saved[k++] = newstructure.atoms[static_cast<std::size_t>(a)];
    }
  }
  trial.saved.resize(k);
  trial.trialatoms = trial.saved;
  if (!trial.collective) {
    trial.movingcluster = newstructure.clusters[static_cast<std::size_t>(trial.m)];
    return true;
  }
  return formcomposite(work.log, newstructure, work.state.cluster, trial);
}

// A big or a small move of the moving cluster into the trial atoms.
void movecluster(Random& random, const ClusterMoveSettings& settings, const Structure& newstructure,
                 ClusterTrialBuffers& trial, ClusterMoveCounters& counters)
{
  bool bigmove = true;
  if (settings.use_small_move) bigmove = getRandom(random) * (settings.smallprob + settings.bigprob) < settings.bigprob;
  if (bigmove) {
    mcbigrandom(random, trial.movingcluster, trial.trialatoms, newstructure);
    ++counters.bigmoves;
  } else {
    mcsmallrandom(random, trial.movingcluster, trial.trialatoms, newstructure, settings.smallmovesize);
    ++counters.smallmoves;
  }
}

// The group's overlap entries recomputed from s.
void refreshoverlaps(const ClusterTrialBuffers& trial, const Structure& s, MCRunState& state)
{
  removeFromOverlap(trial.group, state.overlapArray);
  addToOverlap(trial.group, s, state.overlapArray);
}

// False when the links the group would make reject it.
bool linktest(Messages& log, Random& random, double pLink, const ClusterTrialBuffers& trial, MCRunState& state)
{
  const int nL = countEdges(trial.group, state.overlapArray);
  double pNoLink = 1.0;
  for (int i = 0; i < nL; ++i) pNoLink *= 1.0 - pLink;
  saypart(log, "nL: ", nL, " p!L: ", pNoLink, " ");
  const double r = getRandom(random);
  if (r > pNoLink) {
    say(log, "Roll: ", r, " , rejecting.");
    ++state.rejected;
    ++state.linkrejected;
    return false;
  }
  saypart(log, "Roll: ", r, " , good; ");
  return true;
}

// The moved atoms tested for clashes with the atoms that stay (an oversized
// cluster counts as a clash without being tested); without a clash they and
// their clusters take their new places in the working structure.
bool clashes(TrialWork& work, ClusterTrialBuffers& trial, bool oversized)
{
  Structure& newstructure = work.newstructure;
  bool clash = oversized;
  for (std::size_t k = 0; !clash && k < trial.trialatoms.size(); ++k)
    clash = mcinsertclash(work.log, trial.trialatoms[k], newstructure, trial.moving, work.settings.maxradius,
                          work.settings.mcvdwtol, work.radii);
  if (clash) {
    ++work.state.rejected;
    ++work.state.clashrejected;
    return true;
  }
  for (std::size_t k = 0; k < trial.moving.size(); ++k)
    placeworking(newstructure, work.packed, trial.moving[k], trial.trialatoms[k]);
  if (trial.collective) {
    for (std::size_t j = 0; j < trial.group.size(); ++j) {
      Cluster c = trial.groupclusters[j];
      formcluster(newstructure, c);
      newstructure.clusters[static_cast<std::size_t>(trial.group[j])] = c;
    }
  } else {
    newstructure.clusters[static_cast<std::size_t>(trial.m)] = trial.movingcluster;
  }
  return false;
}

// The accepted move made in the accepted structure too, or the rejected
// one taken back in the working structure.
void settle(TrialWork& work, const ClusterTrialBuffers& trial, bool accepted, double Enew, double Eold)
{
  Structure& structure = work.structure;
  Structure& newstructure = work.newstructure;
  MCRunState& state = work.state;
  if (accepted) {
    for (int g : trial.group)
      structure.clusters[static_cast<std::size_t>(g)] = newstructure.clusters[static_cast<std::size_t>(g)];
    for (std::size_t k = 0; k < trial.moving.size(); ++k) placeatom(structure, trial.moving[k], trial.trialatoms[k]);
    state.oldenergy = state.oldenergy + Enew - Eold;
    if (trial.collective) ++state.cluster.groupsAccepted[trial.group.size()];
    return;
  }
  for (int g : trial.group)
    newstructure.clusters[static_cast<std::size_t>(g)] = structure.clusters[static_cast<std::size_t>(g)];
  for (std::size_t k = 0; k < trial.moving.size(); ++k)
    placeworking(newstructure, work.packed, trial.moving[k], trial.saved[k]);
  if (work.settings.doOverlaps) refreshoverlaps(trial, structure, state);
}

// Every run makes cluster trials; the other moves' weights are against its 1.
// A rigid framework (guests moving in it alone) has no cluster trials.
bool inuse(const MCRunSettings& settings) { return !settings.guests.rigidframework; }
double weight(const MCRunSettings&) { return 1.0; }


// A fresh run counts its moves from 0; a resumed one goes on with its counts.
void begin(TrialWork& work, bool resumed)
{
  if (resumed) return;
  work.state.cluster.bigmoves = 0;
  work.state.cluster.smallmoves = 0;
}

// Collective trials made and accepted, by group size.
void logtail(std::ostream& out, const MCRunSettings& settings, const MCRunState& state)
{
  if (!settings.cluster.doCollective) return;
  const ClusterMoveCounters& c = state.cluster;
  out << "Collective: ";
  for (std::size_t s = 1; s < c.groupsMade.size(); ++s) out << s << ':' << c.groupsMade[s] << ':' << c.groupsAccepted[s] << ' ';
}

void closinglines(std::ostream& out, const MCRunSettings& settings, const MCRunState& state)
{
  if (settings.cluster.use_small_move)
    out << "Big and small moves: " << state.cluster.bigmoves << " , " << state.cluster.smallmoves << '\n';
}

void closingblock(std::ostream& out, const MCRunSettings& settings, const MCRunState& state)
{
  const ClusterMoveCounters& c = state.cluster;
  if (!settings.cluster.doCollective || c.groupsMade.size() <= 1) return;
  out << "Collective move statistics report:" << '\n';
  for (std::size_t s = 1; s < c.groupsMade.size(); ++s)
    out << " Size " << s << " Made: " << c.groupsMade[s] << " Accepted: " << c.groupsAccepted[s] << '\n';
  out << "End of collective move statistics." << '\n';
}

bool optioncollective(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  ClusterMoveSettings& c = settings.cluster;
  c.doCollective = true;
  settings.doOverlaps = true;
  say(log, "COLLECTIVE option selected.");
  say(log, "OVERLAP option activated also.");
  if (w.size() > 1) {
    const double p = number(log, line, w[1]);
    if (p >= 0.0 && p <= 1.0) {
      c.pCollective = p;
      c.pLink = p;
    } else {
      say(log, "Inappropriate probability ", p, " on COLLECTIVE option, ignoring.");
    }
  }
  if (w.size() > 2) {
    const double q = number(log, line, w[2]);
    if (q >= 0.0 && q <= 1.0)
      c.pLink = q;
    else
      say(log, "Inappropriate link probability ", q, " on COLLECTIVE option, ignoring.");
  }
  say(log, "COLLECTIVE MOVE probability ", c.pCollective, " and COLLECTIVE LINK probability ", c.pLink);
  return true;
}

bool optionmcsmall(Messages& log, const Commandline& line, const std::string& arg, MCRunSettings& settings)
{
  settings.cluster.use_small_move = true;
  return setnumber(log, line, arg, settings.cluster.smallmovesize, "Using small MC moves; setting small move size to ");
}

bool optionmcprob(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  ClusterMoveSettings& c = settings.cluster;
  if (w.size() < 3 || !beginswithdigit(w[1]) || !beginswithdigit(w[2])) {
    say(log, "Skipping line ", line.shown, " in options block.");
    return true;
  }
  c.bigprob = number(log, line, w[1]);
  c.smallprob = number(log, line, w[2]);
  c.given_mcprobs = true;
  say(log, "Setting MC big and small move weights to: ", c.bigprob, " , ", c.smallprob);
  // A big move is drawn with chance big / (big + small), which is 0 here.
  if (c.bigprob == 0.0 && c.smallprob == 0.0) warnline(log, line, "both move weights are 0; every move is a small move.");
  return true;
}

const OptionRow<MCRunSettings> options[] = {
    {"collective", false, Optionargument::any, optioncollective},
    {"mcsmall", false, Optionargument::number, optionmcsmall},
    {"mcprob", false, Optionargument::any, optionmcprob},
};

}  // namespace

bool mcclustertrial(TrialWork& work)
{
  const ClusterMoveSettings& settings = work.settings.cluster;
  ClusterTrialBuffers& trial = work.cluster;
  Structure& newstructure = work.newstructure;
  MCRunState& state = work.state;
  trial.m = choosecluster(work.random, static_cast<int>(newstructure.clusters.size()));
  trial.collective = settings.doCollective && getRandom(work.random) < settings.pCollective;
  saypart(work.log, trial.collective ? "Cluster@" : "Cluster ", std::setw(10), trial.m + 1, " ");
  if (!buildgroup(work, trial)) return false;

  const bool oversized = trial.movingcluster.oversized;
  if (oversized) say(work.log, "Rejecting PROBLEMATIC (oversized) cluster.");
  double Eold = listmovingenergy(work.packed, trial.moving, newstructure, work.potentials);
  const ForceField& ff = work.settings.forcefield;
  if (ff.on) Eold += topologymovingenergy(ff.topology, trial.moving, newstructure, work.potentials);
  // Guests in a framework that moves: their energy with the moving atoms.
  const bool guests = state.guests.active;
  const double Gold = guests ? mcguestswithmoving(work, trial.moving) : 0.0;
  double Gnew = Gold;
  if (!oversized) movecluster(work.random, settings, newstructure, trial, state.cluster);
  const bool clash = clashes(work, trial, oversized);
  if (work.settings.doOverlaps) refreshoverlaps(trial, newstructure, state);

  bool accepted = false;
  double Enew = Eold;
  if (!clash && (!trial.collective || linktest(work.log, work.random, settings.pLink, trial, state))) {
    Enew = listmovingenergy(work.packed, trial.moving, newstructure, work.potentials);
    if (ff.on) Enew += topologymovingenergy(ff.topology, trial.moving, newstructure, work.potentials);
    if (guests) Gnew = mcguestswithmoving(work, trial.moving);
    accepted = metropolis(work.log, work.random, work.beta, guests ? (Enew - Eold) + (Gnew - Gold) : Enew - Eold);
    ++(accepted ? state.accepted : state.rejected);
  }
  settle(work, trial, accepted, Enew, Eold);
  if (accepted && guests) mcguestsframeworkmoved(work, trial.moving, trial.saved, Gnew - Gold);
  return true;
}

const MoveRow clustermove = {
    "cluster", inuse, weight, mcclustertrial, begin, nullptr, logtail, closinglines, closingblock, nullptr, options,
};

}  // namespace vornax
