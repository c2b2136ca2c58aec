// GENERATE: a new cell filled with non-clashing copies of ideal polyhedra
// and ligand templates.
#pragma once

#include <cstdint>
#include <vector>

#include "../bonding/records.h"
#include "../core/messages.h"
#include "../core/random.h"
#include "moves.h"
#include "../structure/Structure.h"

namespace vornax {

// What GENERATE reads besides the structure's element table: the command
// file reader fills newcellparam and genN, the driver gridmin and maxradius.
struct MCGenerateSettings {
  std::vector<double> newcellparam;  // a, b, c, alpha, beta, gamma
  std::vector<std::int32_t> genN;    // per polyhedron spec, then per ligand template
  double gridmin = 3.0;
  double maxradius = 0.0;
  double mcvdwtol = mcclashtolerance;
};

// The ideal polyhedron a GENERATE recipe copies: the recipe's shape, centre and
// vertex names and length, its ideal shape built in a random orientation.
Poly mcpolytemplate(Random& random, const Polyspec& spec);

// Fills structure with non-clashing copies of the ideal polyhedra and ligand
// templates in a new cell, then rebuilds bondline. False when the run must end
// (an unknown element, or more than 1000 failed attempts for one recipe).
bool mcgenerate(Messages& log, Random& random, Structure& structure, const MCGenerateSettings& settings,
                const std::vector<Polyspec>& polyspec, const std::vector<Ligand>& ligand, std::vector<Poly>& MCpoly,
                std::vector<Bondline>& bondline);

}  // namespace vornax
