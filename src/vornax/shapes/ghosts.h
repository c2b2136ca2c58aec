// Ghosts: the ideal polyhedron shapes fitted to real ones, and the clusters
// and ghosts of a structure prepared from its polyhedra.
#pragma once

#include "../core/random.h"
#include "../structure/Structure.h"

namespace vornax {

// Ideal offsets in place of the real ones, keeping vertex order and handedness.
void perfectghost(Poly& poly);
// Ideal shape in a random orientation; members become 0, 1, ...
void buildghost(Random& random, Poly& poly);
void prepclustersandghosts(Structure& s);

}  // namespace vornax
