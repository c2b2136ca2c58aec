// The neighbour search through the packed grid, for many searches over a
// structure that stays where it is between them (bond finding, the duplicate
// check, contacts). The grid holds, per box of the structure's own grid and in
// the order of its list, the listed atoms' fractional positions and indices.
// It is a copy, not a view: it answers for the structure as it stood when
// packed, and a structure that moves needs a new one.
#pragma once

#include <vector>

#include "../core/Vectors.h"
#include "Structure.h"
#include "packedboxes.h"
#include "pairimage.h"

namespace vornax {

struct NearGrid {
  // Where an atom searches from: its fractional position and the box its
  // record names (gridx, gridy, gridz).
  struct Home {
    Vector frac;
    int gx = 0, gy = 0, gz = 0;
  };
  PackedBoxes<GridEntry> boxes;  // fractional positions, packed without room
  FracFrame frame;
  double gridmin = 3.0;
  std::vector<Home> homes;  // per atom
};

// The grid of s packed: every box of s.cell.grid with the atoms it lists in
// list order (indices that name no atom left out, as the searches pass them
// over).
NearGrid neargrid(const Structure& s);

// s.nearlist(p, range) for the structure g was packed from, as it stood then:
// the same atoms in the same order, written into result (whose storage is
// reused from call to call).
void nearlist(const NearGrid& g, int p, double range, std::vector<int>& result);

}  // namespace vornax
