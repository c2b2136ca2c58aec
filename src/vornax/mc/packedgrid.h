// A packed copy of a structure's coarse grid for the energy sums of a run.
// Each box holds, in the order of the grid's own list, the atoms that carry a
// potential with what a pair term reads of them (positions, partner class,
// cluster) side by side, so that the sums stream through a neighbourhood
// instead of chasing atom records. The walk, the order of the terms and the
// arithmetic of each are those of mcenergy and mc_moving_energy, so every sum
// comes out bit for bit the same; what it saves is memory traffic, the
// potential and rider matching per pair, and the keypoint search of the
// splines. The copy depends on nothing but the structure as it is (no
// history), and must be told of every atom that moves (packedmove).
#pragma once

#include <cstddef>
#include <vector>

#include "energy.h"
#include "potentials.h"
#include "../structure/Structure.h"
#include "../structure/boxwalk.h"

namespace vornax {

// One atom as the pair terms read it.
struct PackedAtom {
  double fx = 0.0, fy = 0.0, fz = 0.0;  // frac
  double cx = 0.0, cy = 0.0, cz = 0.0;  // cart
  int index = -1;
  int kind = 0;      // class as a partner: its (element, role) pair
  int cluster = -1;  // its one cluster; -1 for none, -2 for several (bonded() decides)
  int role = 0;
};

// An atom's cartesian position alone, two to a line of memory: the pair
// lists' separations read only these, so a neighbourhood out of cache costs
// a fraction of the lines it would through the full records.
struct alignas(32) PackedPosition {
  double x = 0.0, y = 0.0, z = 0.0;
};

// A potential's spline with an index over its keypoints: the interval of a
// distance is found from a table of uniform bins and a step or two, and then
// evaluated as MCPot::pot evaluates it, so the value is the same double.
struct PackedSpline {
  bool usable = false;   // false: evaluate with MCPot::pot itself
  bool onestep = false;  // every bin holds at most one keypoint
  double first = 0.0, last = 0.0, below = 0.0;  // dist[0], dist[top], energy[0]
  double binscale = 0.0;
  double bins = 0.0;                  // binstart.size()
  std::size_t top = 0;                // the last keypoint
  std::vector<double> dist;           // keypoint distances
  // Per interval k, side by side so that one line of memory holds what a
  // value reads: dist[k], dist[k + 1] - dist[k], hconst, hlin, hquad, hcube;
  // then dist[top] alone.
  std::vector<double> table;
  std::vector<int> binstart;          // per bin: an interval at or below every distance in the bin
};

// Doubles per interval of PackedSpline::table.
constexpr std::size_t splinestride = 6;

PackedSpline packedspline(const MCPot& pot);

// True when the index finds r's interval: first <= r < last (not NaN).
inline bool splineinside(const PackedSpline& sp, double r) { return sp.usable && r >= sp.first && r < sp.last; }

// The interval of r (splineinside): the last one that starts at or below r,
// as the keypoint search of MCPot::pot finds it. The bin names the interval
// of its lower edge; a distance rounded into the bin above or holding the
// bin's one keypoint is a step away.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline std::size_t splineinterval(const PackedSpline& sp, double r)
{
  const double binpos = (r - sp.first) * sp.binscale;
  const std::size_t b = binpos < sp.bins ? static_cast<std::size_t>(binpos) : sp.binstart.size() - 1;
  std::size_t k = static_cast<std::size_t>(sp.binstart[b]);
  const double* d = sp.table.data();
  const std::size_t top = sp.top;
  if (sp.onestep) {
    k += static_cast<std::size_t>(k + 1 < top && d[splinestride * (k + 1)] <= r);
    k -= static_cast<std::size_t>(k > 0 && d[splinestride * k] > r);
  } else {
    while (k > 0 && d[splinestride * k] > r) --k;
    while (k + 1 < top && d[splinestride * (k + 1)] <= r) ++k;
  }
  return k;
}

// MCPot::pot of the potential the spline was made from, at r inside it (splineinside).
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline double splineinner(const PackedSpline& sp, double r)
{
  const double* h = sp.table.data() + splinestride * splineinterval(sp, r);
  const double t = (r - h[0]) / h[1];
  return h[2] + h[3] * t + h[4] * t * t + h[5] * t * t * t;
}

// MCPot::pot of the potential the spline was made from, at r.
inline double splineat(const PackedSpline& sp, const MCPot& pot, double r)
{
  if (!sp.usable) return pot.pot(r);
  if (r >= sp.last) return 0.0;
  if (r < sp.first) return sp.below;
  if (r != r) return pot.pot(r);
  return splineinner(sp, r);
}

// A candidate of a sum: a packed atom and its squared separation from the owner.
struct PackedCandidate {
  double d2 = 0.0;
  const PackedAtom* atom = nullptr;
};

// One owner of a moving sum: its candidates g.found[first, first + count) and,
// for a reactive virtual owner with like atoms, a table of their separations
// by atom index (open addressing, hashsize slots from hashfirst; 0: none).
struct PackedOwner {
  int atom = -1;
  std::size_t first = 0, count = 0;
  std::size_t hashfirst = 0, hashsize = 0;
};

struct PackedGrid {
  std::vector<std::vector<PackedAtom>> boxes;  // per grid box: its carrying atoms, in list order
  std::vector<PackedAtom> atoms;               // per atom, carrying or not
  std::vector<PackedPosition> positions;       // per atom: its cart, as in atoms
  std::vector<int> boxof;                      // per atom: the box it was listed in when last copied, or -1
  std::vector<int> signature;                  // per atom: its owner class, -1 when it carries nothing
  std::vector<double> ownerreach;              // per owner class: its longest range squared, with slack
  std::vector<double> ownerrange2;             // per owner class: its longest range squared
  int kinds = 0;
  std::vector<int> pairfirst, paircount;       // per owner class and partner kind: a span of pairpots
  std::vector<int> pairpots;                   // potential indices in the order of the owner's lists
  std::vector<double> range2;                  // per potential: its range squared
  std::vector<PackedSpline> splines;           // per potential
  std::vector<std::vector<int>> likes;         // per reactive virtual atom: the like atoms of its clusters
  double reach = 0.0;                          // of the sums, in boxes
  BoxDistance metric;
  bool orthogonal = false;
  std::vector<unsigned> mark;                  // per atom: equal to serial while it is in the moving list
  std::vector<unsigned> slotstamp;             // per atom: equal to serial once it has an owner slot
  std::vector<int> slotof;                     // per atom: its first slot in owners
  unsigned serial = 0;
  std::vector<const PackedAtom*> listed;       // scratch: the atoms of one owner's boxes
  std::vector<PackedCandidate> found;          // scratch: one owner's candidates
  std::vector<PackedOwner> owners;             // scratch: the owners of one moving sum
  std::vector<int> hashkeys;                   // scratch: their tables
  std::vector<double> hashd2;

  // Pair lists kept across trials (listbuild): per carrying atom, every
  // carrying atom whose reference may lie within range + skin of its own,
  // sorted by index.
  bool listson = false;
  double skin = 0.0;
  double halfskin2 = 0.0;                      // an atom farther than this (squared) from its reference is stale
  double listlimit2 = 0.0;                     // two references this near (squared) are listed: range + skin, with slack
  double listreach = 0.0;                      // the same in boxes
  double refreshlimit2 = 0.0;                  // a refresh's walk (squared): range + 1.5 skin, with slack
  double refreshreach = 0.0;                   // the same in boxes
  std::vector<std::vector<int>> lists;         // per atom
  std::vector<double> refx, refy, refz;        // per atom: where it was when its list was last made
  std::vector<Vector> reffrac;                 // the same, fractional
  std::vector<int> touched;                    // atoms placed since they were last found within half the skin
  std::vector<char> istouched;
  long long refreshed = 0;                     // lists made afresh since listbuild (for the benchmarks)
  long long carrying = 0;                      // atoms that carry a potential
  long long unlisted = 0;                      // moving sums made without lists since the copy was made
};

// The copy of s (its grid, atoms and the potential tables).
void packedbuild(PackedGrid& grid, const Structure& s, const MCPotentials& potentials);
// Brings the copy in step after atom i of s has been put where its record
// says (taken out of its box and put into the one it names).
void packedmove(PackedGrid& grid, const Structure& s, int i);

// mcenergy(s, potentials) and mc_moving_energy(moving, s, potentials) from the
// copy of s, bit for bit.
double packedenergy(PackedGrid& grid, const Structure& s, const MCPotentials& potentials);
double packedmovingenergy(PackedGrid& grid, const std::vector<int>& moving, const Structure& s,
                          const MCPotentials& potentials);

// The run's sums, in a canonical order: owners as above (index order for the
// total, list order for the moving set), and each owner's partners by atom
// index, each pair's terms first among themselves in the order of the owner's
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

// The skin of the run's pair lists, in angstrom.
constexpr double pairlistskin = 0.6;

}  // namespace vornax
