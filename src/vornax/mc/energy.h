// Pair energies of a structure: the set-up that gives every atom its
// potentials, the total energy and the energy of the moving atoms.
#pragma once

#include <string>
#include <vector>

#include "../core/messages.h"
#include "potentials.h"
#include "../structure/Structure.h"

namespace vornax {

// Reads mcpotname and gives every atom of structure its potentials, with the
// set-up's progress lines. False when the file cannot be read (the reader has
// said why); the caller ends the run.
bool mcpotentialsetup(Messages& log, const std::string& mcpotname, const Structure& structure, double gridmin,
                      MCPotentials& potentials);
// Tables for a run without a potential file: one entry per atom, none carrying
// anything, so every energy is 0.
void mcnopotentials(const Structure& structure, MCPotentials& potentials);

// True when a pair of atoms with roles a and b takes a potential with this rider.
bool riderpairs(int rider, int a, int b);

// Total pair energy of s, each unordered pair once.
double mcenergy(const Structure& s, const MCPotentials& potentials);
// Pair energy between the listed atoms and every unlisted atom of s.
double mc_moving_energy(const std::vector<int>& moving, const Structure& s, const MCPotentials& potentials);

}  // namespace vornax
