// Atoms listed twice: two atoms of one element at the same place, which the
// polyhedra would otherwise report only as a wrong vertex count.
#include "Structure.h"
#include "neargrid.h"

namespace vornax {

std::vector<std::pair<int, int>> duplicatedatoms(const Structure& s, double within)
{
  std::vector<std::pair<int, int>> pairs;
  const NearGrid grid = neargrid(s);
  std::vector<int> near;
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const int a = static_cast<int>(i);
    nearlist(grid, a, within, near);
    for (int b : near)
      if (b > a && s.atoms[static_cast<std::size_t>(b)].elem == s.atoms[i].elem) pairs.emplace_back(a, b);
  }
  return pairs;
}

}  // namespace vornax
