// Forming clusters: candidates from the BOND specifications, their
// unification, the geometry of a cluster from its atoms, and the atoms' lists
// of the clusters that hold them.
#pragma once

#include <vector>

#include "records.h"
#include "../core/messages.h"
#include "../structure/Structure.h"

namespace vornax {

std::vector<Cluster> candidatecluster(const Structure& s, const std::vector<Bondspec>& specs);
std::vector<Cluster> unifyclusters(Messages& log, const Structure& s, std::vector<Cluster> candidates);
// A copy of first with the members of second that it lacks appended, with their shape entries.
Cluster uniclust(const Cluster& first, const Cluster& second);
// Centre and shape from the members' positions, each member taken at its
// nearest image of member 0: right for a cluster smaller than half the cell.
void formcluster(const Structure& s, Cluster& cluster);
// The same for a cluster of any extent: members are placed through chains of
// short neighbour contacts from member 0. False (after its failure report)
// when some member cannot be reached.
bool newformcluster(Messages& log, const Structure& s, Cluster& cluster);
void labelvertices(Structure& s);
// New cell parameters for s: positions follow their fractional coordinates,
// the grid is rebuilt and every cluster, ghost and polyhedron re-formed.
void newcell(Messages& log, Structure& s, const std::vector<double>& params);

}  // namespace vornax
