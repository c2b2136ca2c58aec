// The one walk over the neighbourhood of a grid box: every distinct box within
// a reach of (gx, gy, gz) along each axis, taken periodically, x outermost,
// then y, then z, each counting upward from g - reach. The neighbour search,
// the energy sums and the clash test all walk through here, so they meet
// atoms in the same order.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "structure/Structure.h"

// The distinct indices one axis of the walk meets, in the order it first meets
// them: steps boxes from start, wrapping at count. When 2 * reach + 1 reaches
// the count the walk covers the axis once, so repeated boxes are skipped and a
// narrow cell costs no more than one pass over it.
struct AxisWalk {
  int start = 0;
  int steps = 0;  // 0: nothing to visit
  int count = 1;

  int at(int t) const
  {
    const int b = start + t;
    return b >= count ? b - count : b;
  }
};

// reach is a whole number of boxes (a ceiling taken by the caller); a negative
// or NaN reach visits nothing. Kept as a double so that a huge reach (a tiny
// box size) needs no integer that could overflow.
inline AxisWalk axiswalk(int g, double reach, int count)
{
  AxisWalk w;
  if (!(reach >= 0.0) || count < 1) return w;
  w.count = count;
  g = ((g % count) + count) % count;
  // The walk starts at g - reach modulo count; reach is whole, exact below 2^53.
  const int shift = reach < 9007199254740992.0 ? static_cast<int>(std::fmod(reach, count)) : 0;
  w.start = ((g - shift) % count + count) % count;
  w.steps = (2.0 * reach + 1.0 >= count) ? count : static_cast<int>(2.0 * reach + 1.0);
  return w;
}

// Calls visit(box list) for each box of the neighbourhood, in walk order.
template <class Visit>
void forneighbourboxes(const Cell& cell, int gx, int gy, int gz, double reach, Visit&& visit)
{
  const AxisWalk xs = axiswalk(gx, reach, cell.nx);
  const AxisWalk ys = axiswalk(gy, reach, cell.ny);
  const AxisWalk zs = axiswalk(gz, reach, cell.nz);
  const std::size_t nboxes = cell.grid.size();
  for (int a = 0; a < xs.steps; ++a) {
    const int i = xs.at(a);
    for (int b = 0; b < ys.steps; ++b) {
      const int j = ys.at(b);
      for (int c = 0; c < zs.steps; ++c) {
        const std::size_t box = static_cast<std::size_t>(cell.Ngrid(i, j, zs.at(c)));
        if (box < nboxes) visit(cell.grid[box]);
      }
    }
  }
}

// Calls visit(q) for each atom index q listed in the neighbourhood of atom a's
// box (its gridx, gridy, gridz), box by box in walk order, list order within a
// box. Indices that name no atom of s are passed over.
template <class Visit>
void forneighbouratoms(const Structure& s, const Atom& a, double reach, Visit&& visit)
{
  const std::size_t natoms = s.atoms.size();
  forneighbourboxes(s.cell, a.gridx, a.gridy, a.gridz, reach, [&](const std::vector<int>& box) {
    for (int q : box)
      if (q >= 0 && static_cast<std::size_t>(q) < natoms) visit(q);
  });
}
