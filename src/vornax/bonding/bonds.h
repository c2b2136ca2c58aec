// Bonds of a structure: from bond files, from the POLY and BOND
// specifications, and back into bond-file form.
#pragma once

#include <string>
#include <vector>

#include "records.h"
#include "../core/messages.h"
#include "../structure/Structure.h"

namespace vornax {

bool readbonds(Messages& log, const std::string& filename, std::vector<Bondline>& bonds);
// False (after "ERROR: cannot write file ...") when the file cannot be written.
bool writebonding(Messages& log, const std::string& filename, const std::vector<Bondline>& bonds);

bool bondsintoatoms(Messages& log, Structure& s, const std::vector<Bondline>& bonds);
void formbondlines(const Structure& s, std::vector<Bondline>& bonds);
void polybondfind(Structure& s, std::vector<Polyspec> specs, double padfactor);
void bondbondfind(Structure& s, std::vector<Bondspec> specs);

}  // namespace vornax
