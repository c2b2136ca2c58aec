// Recognising coordination polyhedra: rigid marks, reactive virtual atoms,
// and the polyhedra of the POLY specifications with their clusters.
#pragma once

#include <vector>

#include "records.h"
#include "../core/messages.h"
#include "../structure/Structure.h"

namespace vornax {

void allrigidcheck(Structure& s);
void setvirtual(Messages& log, Structure& s);
void parsepoly(Messages& log, Structure& s, const std::vector<Polyspec>& specs);

// Copies of members, centre and shape between polyhedra and clusters.
Cluster clusterfrompoly(const Poly& poly);
void putclusterinpoly(const Cluster& cluster, Poly& poly);

}  // namespace vornax
