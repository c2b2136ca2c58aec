// Cluster moves (big and small random moves into copies of the atoms) and
// the clash tests of a moved atom; the cluster trial's settings, counters and
// buffers, which the run's records hold (the trial itself is clustermove.h).
#pragma once

#include <cstdint>
#include <vector>

#include "../core/archive.h"
#include "../core/messages.h"
#include "../core/random.h"
#include "../structure/Structure.h"

namespace vornax {

// The cluster trial's settings: big and small moves and their weights, and
// collective moves of linked clusters.
struct ClusterMoveSettings {
  bool use_small_move = false;
  double bigprob = 1.0;
  double smallprob = 1.0;
  double smallmovesize = 0.0;   // angstrom
  bool given_mcprobs = false;   // the weights came from an MCPROB line
  bool doCollective = false;
  double pCollective = 0.5;
  double pLink = 0.5;
};

// The cluster trial's counters.
struct ClusterMoveCounters {
  std::vector<std::int32_t> groupsMade;      // entry s: collective trials with s clusters
  std::vector<std::int32_t> groupsAccepted;  // entry s: those accepted
  std::int64_t bigmoves = 0;                 // moves made, for the closing statistics
  std::int64_t smallmoves = 0;
};

// The checkpoint's words of the cluster trial, in version 1's places: its
// settings in the settings line between the common ones (plink is followed
// by the common overlaps word), its move counts at the end of the counters
// line, its group statistics after the volume trials' counters.
template <class Ar, class R, recordof<R, ClusterMoveSettings> = 0>
bool fields(Ar& ar, R& s)
{
  return ar.label("smallmoves") && ar.flag(s.use_small_move) && ar.label("bigprob") &&
         ar.real(s.bigprob, nonnegative) && ar.label("smallprob") && ar.real(s.smallprob, nonnegative) &&
         ar.label("smallmovesize") && ar.real(s.smallmovesize, nonnegative) && ar.label("collective") &&
         ar.flag(s.doCollective) && ar.label("pcollective") && ar.real(s.pCollective, probability) &&
         ar.label("plink") && ar.real(s.pLink, probability);
}

template <class Ar, class R, recordof<R, ClusterMoveCounters> = 0>
bool movecountfields(Ar& ar, R& c)
{
  return ar.integer(c.bigmoves, 0, INT64_MAX) && ar.integer(c.smallmoves, 0, INT64_MAX);
}

// Collective trials made and accepted per group size (entry 0 unused).
template <class Ar, class R, recordof<R, ClusterMoveCounters> = 0>
bool groupfields(Ar& ar, R& c)
{
  return ar.label("groupsmade") && ar.ints(c.groupsMade, 0, INT32_MAX) && ar.endline() &&
         ar.label("groupsaccepted") && ar.ints(c.groupsAccepted, 0, INT32_MAX) && ar.endline() &&
         ar.check([&] { return c.groupsMade.size() == c.groupsAccepted.size(); }, "groupsaccepted");
}

// What one cluster trial works on, rebuilt at its start. The run keeps one
// and reuses its buffers (and those of the atom and cluster records in it),
// so that a trial does not allocate them afresh.
struct ClusterTrialBuffers {
  int m = 0;                           // chosen cluster, 0-based
  bool collective = false;
  std::vector<int> group;              // clusters moving together; group[0] is m
  std::vector<Cluster> groupclusters;  // their records before the move, group order
  std::vector<int> moving;             // moving atoms, cluster by cluster, members in order
  std::vector<Atom> saved;             // their records before the move
  std::vector<Atom> trialatoms;        // the same after the move
  Cluster movingcluster;               // cluster m, or the group's composite
};

// Writes the cluster's member positions (centre + shape, wrapped into the
// cell) into the copies: cart, frac and grid box; nothing else changes.
void mcplacecopies(const Cluster& cluster, std::vector<Atom>& copies, const Cell& cell);
// A random orientation about a random point of the cell (seven draws).
void mcbigrandom(Random& random, Cluster& cluster, std::vector<Atom>& copies, const Structure& s);
// A random shift of up to size and a turn of up to size / sqrt(n) (six draws).
void mcsmallrandom(Random& random, Cluster& cluster, std::vector<Atom>& copies, const Structure& s, double size);
// The clash tolerance of runs and generation, angstrom: two atoms clash when
// closer than the sum of their radii less this.
inline constexpr double mcclashtolerance = 0.1;

// The least and the largest radius among the atoms that can clash (reactive
// virtual atoms and atoms of no number for a radius never do). Given them, a
// clash test passes over the grid boxes too far from an atom for any clash
// and finds the same first clash; without them (known false) it walks every
// box of its reach.
struct ClashRadii {
  bool known = false;
  bool any = false;  // some atom can clash
  double least = 0.0, most = 0.0;
};
ClashRadii clashradii(const Structure& s);

// The squared distance, widened against rounding, within which an atom of
// this radius can clash with an atom of the radii; infinite when no finite
// bound holds (radii unknown or infinite), -1 when nothing can clash.
double clashlimit2(const ClashRadii& radii, double radius, double mcvdwtol);

// True when atom comes closer than the sum of radii less mcvdwtol to an atom
// of s not in ignore; writes "Rejecting clash with atom N." on a clash.
// radii, when known, must hold every atom of s.
bool mcinsertclash(Messages& log, const Atom& atom, const Structure& s, const std::vector<int>& ignore,
                   double maxradius, double mcvdwtol, const ClashRadii& radii = {});
// The same with nothing ignored; "Rejecting clash with atom N of current structure."
bool mcinsertclash(Messages& log, const Atom& atom, const Structure& s, double maxradius, double mcvdwtol);

}  // namespace vornax
