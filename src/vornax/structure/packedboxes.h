// The one packed grid of the searches and sums: a grid of boxes over the
// cell, each box's entries side by side in one array, box after box, so that
// a neighbourhood is read as a few short runs of numbers instead of records
// scattered over memory. The neighbour search (bond finding, the duplicate
// check, contacts), the RDF and the run's energy sums each keep one, with
// the entry their loops read: the searches and the RDF a GridEntry, the run
// its PackedAtom. The searches and the run take the box shape of the cell's
// own grid (Cell.grid, the structure's checkpointed box lists, which the
// packed copies are made from and which stay the record of where each atom
// is listed); the RDF asks fittedshape for boxes fitted to its range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "../core/Vectors.h"
#include "Structure.h"

namespace vornax {

// Boxes per axis; box (i, j, k) is k + nz * (j + ny * i), as in Cell.grid.
struct GridShape {
  int nx = 1, ny = 1, nz = 1;
};

inline std::size_t boxcount(const GridShape& shape)
{
  return static_cast<std::size_t>(shape.nx) * static_cast<std::size_t>(shape.ny) * static_cast<std::size_t>(shape.nz);
}

inline int boxat(const GridShape& shape, int i, int j, int k) { return k + shape.nz * (j + shape.ny * i); }

// The shape of the cell's own grid.
inline GridShape cellshape(const Cell& cell) { return GridShape{cell.nx, cell.ny, cell.nz}; }

// Boxes fitted to a search of the given range: along each axis the cell's
// perpendicular width over the range, times perrange[axis], whole boxes
// (at least 1, at most most[axis]).
GridShape fittedshape(const Cell& cell, double range, const double (&perrange)[3], const int (&most)[3]);

// The box along one axis of n that holds the wrapped fractional component u;
// NaN goes to box 0, as does a wrap that leaves exactly 1.0 (the position 0).
int axisbox(double u, int n);

// One listed atom as the searches and the RDF read it: a position (fractional
// or cartesian, as the grid's user packs it), its index, and a tag of the
// user's (the RDF's element code), in 32 bytes.
struct GridEntry {
  double x = 0.0, y = 0.0, z = 0.0;
  int index = -1;
  int tag = 0;
};

template <class Entry>
struct PackedBoxes {
  GridShape shape;
  std::vector<int> first;      // box b's entries begin at first[b]; as packed, its room ends at first[b + 1]
  std::vector<int> count;      // per box: the entries it holds
  std::vector<int> capacity;   // per box: the places it may fill from first[b]
  std::vector<Entry> entries;  // box after box, then the boxes moved apart (movebox), then one spare entry in no box
  int room = 0;                // spare places per box when packed
};

// Packs nboxes boxes of shape (as many as boxcount(shape) for a grid of its
// own; a cell's grid holds as many as its lists): fill(b, list) appends box
// b's entries to list (boxes in index order), into the storage the entries
// already have, which a caller who knows their number reserves. With room 0
// each box's entries end where the next box's begin, so a run of consecutive
// boxes is one run of entries; a grid whose boxes change (refillbox) may get
// room to grow in place.
template <class Entry, class Fill>
void packboxes(PackedBoxes<Entry>& g, const GridShape& shape, std::size_t nboxes, int room, Fill&& fill)
{
  g.shape = shape;
  g.room = room > 0 ? room : 0;
  g.first.assign(nboxes + 1, 0);
  g.count.assign(nboxes, 0);
  g.capacity.assign(nboxes, 0);
  g.entries.clear();
  for (std::size_t b = 0; b < nboxes; ++b) {
    const std::size_t start = g.entries.size();
    g.first[b] = static_cast<int>(start);
    fill(b, g.entries);
    g.count[b] = static_cast<int>(g.entries.size() - start);
    g.capacity[b] = g.count[b] + g.room;
    g.entries.resize(g.entries.size() + static_cast<std::size_t>(g.room));
  }
  g.first[nboxes] = static_cast<int>(g.entries.size());
  g.entries.emplace_back();
}

// Box b's entries: from boxbegin(g, b), boxsize(g, b) of them.
template <class Entry>
inline const Entry* boxbegin(const PackedBoxes<Entry>& g, std::size_t b)
{
  return g.entries.data() + g.first[b];
}

template <class Entry>
inline std::size_t boxsize(const PackedBoxes<Entry>& g, std::size_t b)
{
  return static_cast<std::size_t>(g.count[b]);
}

// Box b's entries replaced by those fill(list) appends to list (a scratch
// list, kept for its storage). A box that outgrows its room has the whole
// grid packed anew with twice the room per box, every other box as it was.
template <class Entry, class Fill>
void refillbox(PackedBoxes<Entry>& g, std::size_t b, std::vector<Entry>& scratch, Fill&& fill)
{
  if (b >= g.count.size()) return;
  scratch.clear();
  fill(scratch);
  const std::size_t room = static_cast<std::size_t>(g.first[b + 1] - g.first[b]);
  if (scratch.size() > room) {
    const PackedBoxes<Entry> old = g;
    packboxes(g, old.shape, old.count.size(), std::max(1, 2 * old.room), [&](std::size_t k, std::vector<Entry>& list) {
      if (k == b)
        list.insert(list.end(), scratch.begin(), scratch.end());
      else
        list.insert(list.end(), boxbegin(old, k), boxbegin(old, k) + boxsize(old, k));
    });
    return;
  }
  std::copy(scratch.begin(), scratch.end(), g.entries.begin() + g.first[b]);
  g.count[b] = static_cast<int>(scratch.size());
}

// Box b's entries replaced by those fill(list) appends to list, for a grid
// whose boxes change all the time (the run's copy), packed without room so
// that a walk over its boxes reads as few lines as their entries fill. A box
// that outgrows its places moves apart, to the end of the entries, with
// places for twice its entries, the others staying where they are; once the
// boxes moved apart take more places than the packed ones, the whole grid is
// packed anew as it now stands. The boxes are then read one by one
// (boxbegin, boxsize): first[b + 1] no longer bounds box b. The entries
// never hold more than twice the packed ones and the spare: a grid that
// reserves that many is never moved as boxes move apart.
template <class Entry, class Fill>
void movebox(PackedBoxes<Entry>& g, std::size_t b, std::vector<Entry>& scratch, Fill&& fill)
{
  if (b >= g.count.size()) return;
  scratch.clear();
  fill(scratch);
  if (scratch.size() <= static_cast<std::size_t>(g.capacity[b])) {
    std::copy(scratch.begin(), scratch.end(), g.entries.begin() + g.first[b]);
    g.count[b] = static_cast<int>(scratch.size());
    return;
  }
  const std::size_t packed = static_cast<std::size_t>(g.first.back());
  const std::size_t apart = g.entries.size() - 1 - packed;
  if (apart + 2 * scratch.size() > packed) {
    const PackedBoxes<Entry> old = std::move(g);
    g.entries.reserve(2 * (packed + scratch.size()) + 1);
    packboxes(g, old.shape, old.count.size(), old.room, [&](std::size_t k, std::vector<Entry>& list) {
      if (k == b)
        list.insert(list.end(), scratch.begin(), scratch.end());
      else
        list.insert(list.end(), boxbegin(old, k), boxbegin(old, k) + boxsize(old, k));
    });
    return;
  }
  // In the place of the spare entry, which follows the box again.
  const std::size_t at = g.entries.size() - 1;
  g.entries.resize(at + 2 * scratch.size() + 1);
  std::copy(scratch.begin(), scratch.end(), g.entries.begin() + static_cast<std::ptrdiff_t>(at));
  g.entries.back() = Entry();
  g.first[b] = static_cast<int>(at);
  g.count[b] = static_cast<int>(scratch.size());
  g.capacity[b] = static_cast<int>(2 * scratch.size());
}

}  // namespace vornax
