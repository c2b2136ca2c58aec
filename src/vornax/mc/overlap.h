// Overlap groups: which clusters share sites, the groups grown from them for
// collective moves, and the filter of the overlap-filtered files.
#pragma once

#include <vector>

#include "../core/messages.h"
#include "../core/random.h"
#include "../structure/Structure.h"

namespace vornax {

// Per cluster: the clusters it overlaps, without repeats, in the order found.
using OverlapArray = std::vector<std::vector<int>>;

void findOverlap(const Structure& s, OverlapArray& overlapArray);
void addToOverlap(const std::vector<int>& group, const Structure& s, OverlapArray& overlapArray);
void removeFromOverlap(int k, OverlapArray& overlapArray);
void removeFromOverlap(const std::vector<int>& group, OverlapArray& overlapArray);
// The group grown from m, one draw per listed neighbour; writes "(00) " and the
// other members to log, with no line end.
std::vector<int> linkedCluster(Messages& log, Random& random, const OverlapArray& overlapArray, int m, double pLink);
int countEdges(const std::vector<int>& group, const OverlapArray& overlapArray);
std::vector<bool> getFilter(const Structure& s, const OverlapArray& overlapArray);
// The overlap array rebuilt from s, and the filter of s's overlap-filtered file.
std::vector<bool> rebuildoverlaps(const Structure& s, OverlapArray& overlapArray);

}  // namespace vornax
