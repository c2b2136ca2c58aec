// Overlap groups: which clusters share a site (a non-ordinary atom of one
// within 0.5 A of a non-ordinary atom of the other), the groups grown from
// those links for collective moves, and the per-atom filter of the
// overlap-filtered files.
#include <cstddef>
#include <deque>

#include "../core/messages.h"
#include "../core/random.h"
#include "../core/text.h"
#include "overlap.h"

namespace vornax {

namespace {

// Atoms closer than this (strictly) put their clusters in each other's entries.
constexpr double overlapdistance = 0.5;

bool inrange(int k, const OverlapArray& overlapArray)
{
  return k >= 0 && static_cast<std::size_t>(k) < overlapArray.size();
}

// Records "k2 overlaps k1" in entry k1 (once); an index naming no entry records nothing.
void note(int k1, int k2, OverlapArray& overlapArray)
{
  if (inrange(k1, overlapArray)) insertIfNotIn(k2, overlapArray[static_cast<std::size_t>(k1)]);
}

const Atom& atomof(const Structure& s, int a) { return s.atoms[static_cast<std::size_t>(a)]; }

bool validatom(const Structure& s, int a) { return a >= 0 && static_cast<std::size_t>(a) < s.atoms.size(); }

const std::vector<int> noentry;

// The atoms within overlapdistance of atom a, as s.nearlist(a, overlapdistance)
// gives them. At half an angstrom against boxes of three or more, the pruned
// walk visits the atom's own box and the few whose faces it is near instead of
// all 27 of the neighbourhood, which matters because every collective trial
// refreshes its group's entries.
void nearsites(const Structure& s, int a, std::vector<int>& result) { s.nearlistpruned(a, overlapdistance, result); }

const std::vector<int>& entryof(int k, const OverlapArray& overlapArray)
{
  return inrange(k, overlapArray) ? overlapArray[static_cast<std::size_t>(k)] : noentry;
}

}  // namespace

void findOverlap(const Structure& s, OverlapArray& overlapArray)
{
  overlapArray.assign(s.clusters.size(), {});
  // Only pairs whose lower-indexed atom is reactive are seen: the search starts
  // from the reactive atoms and looks upward in index. The incremental update
  // (addToOverlap) follows a wider rule, so the two can disagree.
  std::vector<int> near;
  for (int a : s.reactive) {
    if (!validatom(s, a)) continue;
    const Atom& atoma = atomof(s, a);
    nearsites(s, a, near);
    for (int b : near) {
      const Atom& atomb = atomof(s, b);
      if (b <= a || atomb.role == roleordinary) continue;
      for (int k1 : atoma.inclusters)
        for (int k2 : atomb.inclusters) {
          note(k2, k1, overlapArray);
          note(k1, k2, overlapArray);
        }
    }
  }
}

void addToOverlap(const std::vector<int>& group, const Structure& s, OverlapArray& overlapArray)
{
  std::vector<int> near;
  for (int k : group) {
    if (k < 0 || static_cast<std::size_t>(k) >= s.clusters.size()) continue;
    for (int a : s.clusters[static_cast<std::size_t>(k)].members) {
      if (!validatom(s, a) || atomof(s, a).role == roleordinary) continue;
      nearsites(s, a, near);
      for (int b : near) {
        const Atom& atomb = atomof(s, b);
        if (atomb.role == roleordinary) continue;
        for (int k2 : atomb.inclusters) {
          note(k, k2, overlapArray);
          note(k2, k, overlapArray);
        }
      }
    }
  }
}

void removeFromOverlap(int k, OverlapArray& overlapArray)
{
  if (!inrange(k, overlapArray)) return;
  // A copy: a cluster may list itself, and its own entry changes on the way.
  const std::vector<int> partners = overlapArray[static_cast<std::size_t>(k)];
  for (int d : partners)
    if (inrange(d, overlapArray)) removeIfIn(k, overlapArray[static_cast<std::size_t>(d)]);
  overlapArray[static_cast<std::size_t>(k)].clear();
}

void removeFromOverlap(const std::vector<int>& group, OverlapArray& overlapArray)
{
  for (int k : group) removeFromOverlap(k, overlapArray);
}

std::vector<int> linkedCluster(Messages& log, Random& random, const OverlapArray& overlapArray, int m, double pLink)
{
  std::vector<int> group;
  std::deque<int> queue{m};
  while (!queue.empty()) {
    const int k = queue.front();
    queue.pop_front();
    if (isin(k, group)) continue;
    group.push_back(k);
    // One draw per listed neighbour, also for one already in the group, so the
    // number of draws does not depend on the order clusters were reached.
    for (int d : entryof(k, overlapArray))
      if (getRandom(random) <= pLink) queue.push_back(d);
  }
  if (entryof(m, overlapArray).empty()) saypart(log, "(00) ");
  for (std::size_t i = 1; i < group.size(); ++i) saypart(log, group[i] + 1, " ");
  return group;
}

int countEdges(const std::vector<int>& group, const OverlapArray& overlapArray)
{
  int edges = 0;
  for (int k : group)
    for (int d : entryof(k, overlapArray))
      if (!isin(d, group)) ++edges;
  return edges;
}

std::vector<bool> getFilter(const Structure& s, const OverlapArray& overlapArray)
{
  std::vector<bool> filter(s.atoms.size(), false);
  for (std::size_t a = 0; a < s.atoms.size(); ++a)
    for (int k : s.atoms[a].inclusters)
      if (!entryof(k, overlapArray).empty()) {
        filter[a] = true;
        break;
      }
  return filter;
}

std::vector<bool> rebuildoverlaps(const Structure& s, OverlapArray& overlapArray)
{
  findOverlap(s, overlapArray);
  return getFilter(s, overlapArray);
}

}  // namespace vornax
