// Geometry reports of a structure: polyhedron positions, bond angles, bond
// lengths, mismatch against the ghosts and clashes.
#pragma once

#include <string>

#include "../core/messages.h"
#include "../structure/Structure.h"

namespace vornax {

// Fits every ghost onto its cluster.
void fitghosts(Structure& s);
// Mismatch of atom, member number member of cluster, from its ghost position
// ("my mismatch": real position less ideal position, nearest image).
Vector mymis(const Structure& s, const Atom& atom, const Cluster& cluster, int member);
// Each false (after "ERROR: cannot write file ...") when the file cannot be written.
bool writepol(Messages& log, const Structure& s, const std::string& filename);
bool writeangles(Messages& log, const Structure& s, const std::string& filename);
bool writebondlengths(Messages& log, const Structure& s, const std::string& filename);
bool writemismatches(Messages& log, Structure& s, const std::string& filename);

}  // namespace vornax
