// A packed copy of a structure's grid for many neighbour searches over a
// structure that stays where it is between them (bond finding, the duplicate
// check, contacts). Per box, in the order of its list, the listed atoms'
// indices and fractional positions lie side by side, so that a search reads a
// few short runs of numbers instead of the large atom records scattered over
// memory. It is a copy, not a view: it answers for the structure as it stood
// when packed, and a structure that moves needs a new one.
#pragma once

#include <vector>

#include "../core/Vectors.h"
#include "Structure.h"

namespace vornax {

struct NearGrid {
  // Where an atom searches from: its fractional position and the box its
  // record names (gridx, gridy, gridz).
  struct Home {
    Vector frac;
    int gx = 0, gy = 0, gz = 0;
  };
  Vector avec, bvec, cvec;
  double gridmin = 3.0;
  int nx = 1, ny = 1, nz = 1;
  // One listed atom: its fractional position and index, in one record so
  // that a run of them spans as few cache lines as can be.
  struct Entry {
    double x = 0.0, y = 0.0, z = 0.0;
    int index = 0;
  };
  std::vector<int> first;      // box b holds entries first[b] to first[b + 1] - 1
  std::vector<Entry> entries;  // box after box, each in list order
  std::vector<Home> homes;     // per atom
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
