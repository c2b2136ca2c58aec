// Atoms listed twice: two atoms of one element at the same place, which the
// polyhedra would otherwise report only as a wrong vertex count.
#include <cstddef>

#include "Structure.h"
#include "neargrid.h"

namespace vornax {

namespace {

// A prepared structure holds TRANSFORM's copies by design: each metal's own
// copy of a shared reactive atom, on exactly the source's place, appended
// after every atom of the crystal, and at most one per metal bonded to the
// source. Bonds are not known when the structure is checked, so that is read
// from the structure itself: the trailing run of reactive atoms that each sit
// exactly on an earlier one is the copies; a copy's source is the first atom
// of its place, which must stand before that run, and a source holds no more
// copies than it has metals within copyreach. Any other pair is reported: an
// atom of the crystal listed twice, a copy of an ordinary atom or of a metal,
// copies that are merely close, more copies than metals.
constexpr double copyreach = 3.0;  // angstrom; past every metal-ligand bond TRANSFORM splits

bool samespot(const Atom& a, const Atom& b)
{
  return a.frac.x == b.frac.x && a.frac.y == b.frac.y && a.frac.z == b.frac.z;
}

std::vector<std::pair<int, int>> leavecopies(const Structure& s, const NearGrid& grid,
                                             const std::vector<std::pair<int, int>>& pairs)
{
  const std::size_t n = s.atoms.size();
  std::vector<int> source(n, -1);  // the first atom exactly on a reactive atom's place, before it
  for (const auto& [a, b] : pairs) {
    const Atom& later = s.atoms[static_cast<std::size_t>(b)];
    int& first = source[static_cast<std::size_t>(b)];
    const bool onit = later.role == rolereactive && samespot(s.atoms[static_cast<std::size_t>(a)], later);
    if (onit && (first < 0 || a < first)) first = a;
  }
  std::size_t start = n;  // the copies run from here to the end
  while (start > 0 && source[start - 1] >= 0) --start;
  std::vector<int> copies(n, 0);
  for (std::size_t b = start; b < n; ++b)
    if (source[b] < static_cast<int>(start)) ++copies[static_cast<std::size_t>(source[b])];
  std::vector<char> held(n, 0);  // a source whose copies are all TRANSFORM's
  std::vector<int> near;
  for (std::size_t a = 0; a < start; ++a) {
    if (copies[a] == 0) continue;
    nearlist(grid, static_cast<int>(a), copyreach, near);
    int metals = 0;
    for (int m : near)
      if (s.atoms[static_cast<std::size_t>(m)].role == rolemetal) ++metals;
    held[a] = copies[a] <= metals;
  }
  const auto copy = [&](int b) {
    const std::size_t k = static_cast<std::size_t>(b);
    return k >= start && source[k] < static_cast<int>(start) && held[static_cast<std::size_t>(source[k])];
  };
  std::vector<std::pair<int, int>> kept;
  for (const auto& [a, b] : pairs) {
    // The source and its copy, or two copies of one source.
    const int from = source[static_cast<std::size_t>(b)];
    const bool fromtransform = copy(b) && (from == a || (copy(a) && source[static_cast<std::size_t>(a)] == from));
    if (!fromtransform) kept.emplace_back(a, b);
  }
  return kept;
}

}  // namespace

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
  return leavecopies(s, grid, pairs);
}

}  // namespace vornax
