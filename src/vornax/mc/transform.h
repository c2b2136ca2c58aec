// TRANSFORM: a crystal prepared for Monte Carlo work by splitting shared
// reactive atoms.
#pragma once

#include "../core/messages.h"
#include "../structure/Structure.h"

namespace vornax {

// Splits every reactive atom shared by several metals into coincident
// duplicates, one per metal, then rebuilds cell and grid with gridmin.
void mctransform(Messages& log, Structure& structure, double gridmin);

}  // namespace vornax
