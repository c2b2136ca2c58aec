// Bonds found from the POLY and BOND specifications through the neighbour
// search. The order of appends is kept: vertices and cluster members are
// numbered in bondto order.
#include <algorithm>

#include "bonds.h"
#include "records.h"
#include "../core/text.h"
#include "../structure/neargrid.h"

namespace vornax {

// Bonds change no position, so one packed grid serves every search.
void polybondfind(Structure& s, std::vector<Polyspec> specs, double padfactor)
{
  const NearGrid grid = neargrid(s);
  std::vector<int> near;
  for (const Polyspec& spec : specs) {
    const double cutoff = spec.length * padfactor;
    for (std::size_t j = 0; j < s.atoms.size(); ++j) {
      if (s.atoms[j].name != spec.centrename) continue;
      // No check for pairs already bonded: equal centre and vertex names, or
      // two specifications over the same pairs, bond a pair twice.
      nearlist(grid, static_cast<int>(j), cutoff, near);
      for (int k : near) {
        if (s.atoms[static_cast<std::size_t>(k)].name != spec.vertexname) continue;
        s.atoms[j].bondto.push_back(k);
        s.atoms[static_cast<std::size_t>(k)].bondto.push_back(static_cast<int>(j));
      }
    }
  }
}

void bondbondfind(Structure& s, std::vector<Bondspec> specs)
{
  const NearGrid grid = neargrid(s);
  std::vector<int> near;
  for (const Bondspec& spec : specs) {
    for (std::size_t j = 0; j < s.atoms.size(); ++j) {
      if (s.atoms[j].name != spec.name) continue;
      nearlist(grid, static_cast<int>(j), spec.within, near);
      for (int k : near) {
        const std::string& name = s.atoms[static_cast<std::size_t>(k)].name;
        if (std::find(spec.partners.begin(), spec.partners.end(), name) == spec.partners.end()) continue;
        if (isin(k, s.atoms[j].bondto)) continue;
        s.atoms[j].bondto.push_back(k);
        s.atoms[static_cast<std::size_t>(k)].bondto.push_back(static_cast<int>(j));
      }
    }
  }
}

}  // namespace vornax
