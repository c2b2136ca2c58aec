// Reading a structure from a CIF, and recognising each atom's element in the
// structure's element table. The lookups only read the table.
#pragma once

#include <string>

#include "../core/messages.h"
#include "Structure.h"

namespace vornax {

// Cell, atoms and their elements from the file; false after its message.
bool readcif(Messages& log, Structure& s, const std::string& filename);
// Gives atom its element index, radius and role from s's table; false (after
// "Unrecognised element: ") when its name is not there.
bool elecheck(Messages& log, const Structure& s, Atom& atom);
// Index of the element named name, or -1.
int eletype(const Structure& s, const std::string& name);

}  // namespace vornax
