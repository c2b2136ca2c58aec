// The run's energy sums over a packed copy of the structure: the copy of its
// grid, the pair tables and the spline tables the terms read, the pair lists
// kept across trials and the scratch of one sum, as records of their own;
// PackedGrid, which the run holds, is the five together. Each box of the copy
// holds, in the order of the grid's own list, the atoms that carry a
// potential with what a pair term reads of them (positions, partner class,
// cluster) side by side, so that the sums stream through a neighbourhood
// instead of chasing atom records. packedenergy walks and sums as mcenergy
// does, so it comes out bit for bit the same; the list sums take their own,
// canonical order (below). What the copy saves is memory traffic, the
// potential and rider matching per pair, and the keypoint search of the
// splines. The copy depends on nothing but the structure as it is (no
// history), and must be told of every atom that moves (packedmove).
#pragma once

#include <cstddef>
#include <vector>

#include "energy.h"
#include "potentials.h"
#include "splinelanes.h"
#include "splines.h"
#include "../structure/Structure.h"
#include "../structure/boxwalk.h"
#include "../structure/packedboxes.h"

namespace vornax {

// One atom as the pair terms read it.
struct alignas(64) PackedAtom {
  double fx = 0.0, fy = 0.0, fz = 0.0;  // frac
  double cx = 0.0, cy = 0.0, cz = 0.0;  // cart
  int index = -1;
  int kind = 0;      // class as a partner: its (element, role) pair
  int cluster = -1;  // its one cluster; -1 for none, -2 for several (bonded() decides)
  int role = 0;
};

// An atom's cartesian position with what the terms ask of a partner first,
// two to a line of memory: the pair lists' separations and the terms' tests
// read only these, so a neighbourhood out of cache costs a fraction of the
// lines it would through the full records.
struct alignas(32) PackedPosition {
  double x = 0.0, y = 0.0, z = 0.0;
  int kind = 0;      // as in PackedAtom
  int cluster = -1;  // as in PackedAtom
};

// The packed copy of the structure's grid: per box its carrying atoms in list
// order, and per atom what the sums read of it.
struct PackedCopy {
  PackedBoxes<PackedAtom> boxes;          // the shape of the cell's grid, with room to change
  std::vector<PackedAtom> atoms;          // per atom, carrying or not
  std::vector<PackedPosition> positions;  // per atom: its cart, as in atoms
  std::vector<int> boxof;                 // per atom: the box it was listed in when last copied, or -1
  double reach = 0.0;                     // of the sums, in boxes
  BoxDistance metric;
  std::vector<PackedAtom> refill;         // scratch: a box being copied
};

// Which pairs take which potentials: atoms fall into owner classes (the same
// potentials, partners and role) and partner kinds (the same element and role).
struct PairTables {
  std::vector<int> signature;             // per atom: its owner class, -1 when it carries nothing
  std::vector<double> ownerreach;         // per owner class: its longest range squared, with slack
  std::vector<double> ownerrange2;        // per owner class: its longest range squared
  int kinds = 0;
  std::vector<int> pairfirst, paircount;  // per owner class and partner kind: a span of pairpots
  std::vector<int> pairpots;              // potential indices in the order of the owner's lists
  std::vector<int> pairsingle;            // per owner class and partner kind: the one potential of a
                                          // pair with a partner that needs no shadow test, or -1
  std::vector<double> range2;             // per potential: its range squared
  std::vector<char> kindvirtual;          // per partner kind: its role is reactive virtual
  bool anyvirtual = false;                // some partner kind is
  std::vector<std::vector<int>> likes;    // per reactive virtual atom: the like atoms of its clusters
  long long carrying = 0;                 // atoms that carry a potential
};

// A candidate of a sum: a packed atom and its squared separation from the
// owner, with the atom's partner kind and cluster, which decide most pairs
// without its record.
struct PackedCandidate {
  double d2 = 0.0;
  const PackedAtom* atom = nullptr;
  int kind = 0;
  int cluster = -1;
};

// One owner of a moving sum: its candidates g.found[first, first + count) and,
// for a reactive virtual owner with like atoms, a table of their separations
// by atom index (open addressing, hashsize slots from hashfirst; 0: none).
struct PackedOwner {
  int atom = -1;
  std::size_t first = 0, count = 0;
  std::size_t hashfirst = 0, hashsize = 0;
};

// What one sum works in: its owners' candidates, the marks of the moving set
// and the owners' tables, kept from sum to sum for their storage.
struct SumScratch {
  std::vector<unsigned> mark;             // per atom: equal to serial while it is in the moving list
  std::vector<unsigned> slotstamp;        // per atom: equal to serial once it has an owner slot
  std::vector<int> slotof;                // per atom: its first slot in owners
  unsigned serial = 0;
  std::vector<const PackedAtom*> listed;  // the atoms of one owner's boxes
  std::vector<PackedCandidate> found;     // one owner's candidates
  std::vector<PackedOwner> owners;        // the owners of one moving sum
  std::vector<int> hashkeys;              // their tables
  std::vector<double> hashd2;
  std::vector<unsigned> likestamp;        // per atom: equal to likeserial while it is a reactive virtual
                                          // candidate of the owner whose terms are being added
  std::vector<double> liked2;             // its squared separation from that owner
  unsigned likeserial = 0;
  TermBatch terms;                        // one owner's terms of one potential, evaluated together
  std::vector<double> termsums;           // the sums of the pairs of several potentials
  std::vector<std::size_t> termat;        // their places among the kept candidates
};

// Pair lists kept across trials (listbuild): per carrying atom, every
// carrying atom whose reference may lie within range + skin of its own,
// sorted by index.
struct PairLists {
  bool on = false;
  double skin = 0.0;
  double halfskin2 = 0.0;                 // an atom farther than this (squared) from its reference is stale
  double listlimit2 = 0.0;                // two references this near (squared) are listed: range + skin, with slack
  double listreach = 0.0;                 // the same in boxes
  double refreshlimit2 = 0.0;             // a refresh's walk (squared): range + 1.5 skin, with slack
  double refreshreach = 0.0;              // the same in boxes
  std::vector<std::vector<int>> lists;    // per atom
  std::vector<double> refx, refy, refz;   // per atom: where it was when its list was last made
  std::vector<Vector> reffrac;            // the same, fractional
  std::vector<int> touched;               // atoms placed since they were last found within half the skin
  std::vector<char> istouched;
  long long refreshed = 0;                // lists made afresh since listbuild (for the benchmarks)
  long long unlisted = 0;                 // moving sums made without lists since the copy was made
};

// What the run holds for its sums.
struct PackedGrid {
  PackedCopy copy;
  PairTables pairs;
  std::vector<PackedSpline> splines;  // per potential
  SplineLanes splineindex;            // the same laid out for the lanes
  PairLists lists;
  SumScratch scratch;
};

// The copy of s (its grid, atoms and the potential tables), without lists.
void packedbuild(PackedGrid& grid, const Structure& s, const MCPotentials& potentials);
// Brings the copy in step after atom i of s has been put where its record
// says (taken out of its box and put into the one it names).
void packedmove(PackedGrid& grid, const Structure& s, int i);

// mcenergy(s, potentials) from the copy of s, bit for bit.
double packedenergy(PackedGrid& grid, const Structure& s, const MCPotentials& potentials);

// The run's sums, in a canonical order: owners by index for the total, in
// list order for the moving set, and each owner's partners by atom index,
// each pair's terms first among themselves in the order of the owner's
// lists. The order depends on nothing but the structure as it is (not on the
// order of the grid's box lists, nor on when the lists were made), so a
// structure restored from elsewhere sums to the same doubles; the values agree
// with mcenergy and mc_moving_energy to rounding. The moving sum reads the
// pair lists of listbuild: an atom placed farther than half the skin from
// where its list was made gets a new one (and the lists that hold it are
// mended) at the next moving sum that it is not a part of; while it moves, its
// own partners come from the grid, sorted by index.
void listbuild(PackedGrid& grid, const Structure& s, double skin);
double listenergy(PackedGrid& grid, const Structure& s, const MCPotentials& potentials);
double listmovingenergy(PackedGrid& grid, const std::vector<int>& moving, const Structure& s,
                        const MCPotentials& potentials);
// The partners of owner i within its longest range that the moving sum of
// {i} would read from its list, by index (for the tests).
std::vector<int> listpartners(PackedGrid& grid, const Structure& s, int i);
// The candidates of the moving sum of moving, found as listmovingenergy finds
// them (lists mended, the same gathers) but without its terms: their number
// (for the benchmarks, which time the two apart).
std::size_t listcandidates(PackedGrid& grid, const std::vector<int>& moving, const Structure& s);

// The skin of the run's pair lists, in angstrom.
constexpr double pairlistskin = 0.6;

}  // namespace vornax
