// Ligand templates: their atoms and cluster from a LIGAND block, their bonds,
// and their listing.
#pragma once

#include <iosfwd>
#include <vector>

#include "records.h"
#include "../core/messages.h"

namespace vornax {

// Atoms and the one cluster about the centroid from names, positions and
// elements, with their progress lines; false (after "Unrecognised element: ")
// when a name is not in elements.
bool ligandcluster(Messages& log, Ligand& ligand);
// Bonds between template atoms from the BOND specifications: only pairs
// whose atom named by the specification comes first, closer than within
// (strictly); then a warning per unbonded atom.
void ligbondfind(Messages& log, Ligand& ligand, std::vector<Bondspec> specs);

// The template's listing: per atom its name, a blank and its position in the
// vector text form, each on a line of its own (nothing for an empty template).
// Like every vector written, it leaves out in fixed 8-decimal form.
std::ostream& operator<<(std::ostream& out, const Ligand& ligand);

}  // namespace vornax
