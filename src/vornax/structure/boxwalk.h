// The one walk over the neighbourhood of a grid box: every distinct box within
// a reach of (gx, gy, gz) along each axis, taken periodically, x outermost,
// then y, then z, each counting upward from g - reach. The neighbour search,
// the energy sums and the clash test all walk through here, so they meet
// atoms in the same order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "Structure.h"

namespace vornax {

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

// Calls visit(box index) for each box of the neighbourhood, in walk order,
// until visit returns true (a search that has found what it looks for);
// true when it did. Only indices of boxes the grid holds are passed.
template <class Visit>
bool forneighbourboxindicesuntil(const Cell& cell, int gx, int gy, int gz, double reach, Visit&& visit)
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
        if (box < nboxes && visit(box)) return true;
      }
    }
  }
  return false;
}

// The walk of the three axis walks over a grid of nx * ny * nz boxes (box
// (i, j, k) is k + nz * (j + ny * i)) as runs of consecutive box indices:
// visit(b0, b1) for the boxes b0 to b1 - 1 of each row along z, rows in walk
// order, a row that wraps past the last z box as two runs. Boxes from nboxes
// on are left out, as the box walk leaves them out. A grid whose boxes list
// their atoms side by side (one array, box after box) is then read as a few
// runs of numbers in the walk's order.
template <class Visit>
void forwalkboxruns(const AxisWalk& xs, const AxisWalk& ys, const AxisWalk& zs, int ny, int nz, std::size_t nboxes,
                    Visit&& visit)
{
  if (zs.steps < 1) return;
  const int head = std::min(zs.steps, zs.count - zs.start);  // z boxes before the wrap
  const int tail = zs.steps - head;                           // z boxes from 0 on
  const auto run = [&](int row, int from, int to) {
    const std::size_t b0 = static_cast<std::size_t>(row + from);
    const std::size_t b1 = std::min(static_cast<std::size_t>(row + to), nboxes);
    if (b0 < b1) visit(b0, b1);
  };
  for (int a = 0; a < xs.steps; ++a) {
    const int i = xs.at(a);
    for (int b = 0; b < ys.steps; ++b) {
      const int row = nz * (ys.at(b) + ny * i);
      run(row, zs.start, zs.start + head);
      if (tail > 0) run(row, 0, tail);
    }
  }
}

// Calls visit(box list) for each box of the neighbourhood, in walk order,
// until visit returns true (a search that has found what it looks for);
// true when it did.
template <class Visit>
bool forneighbourboxesuntil(const Cell& cell, int gx, int gy, int gz, double reach, Visit&& visit)
{
  return forneighbourboxindicesuntil(cell, gx, gy, gz, reach,
                                     [&](std::size_t box) { return visit(cell.grid[box]); });
}

// Calls visit(box list) for each box of the neighbourhood, in walk order.
template <class Visit>
void forneighbourboxes(const Cell& cell, int gx, int gy, int gz, double reach, Visit&& visit)
{
  forneighbourboxesuntil(cell, gx, gy, gz, reach, [&](const std::vector<int>& box) {
    visit(box);
    return false;
  });
}

// What a lower bound on the distance from a point to a grid box needs of the
// cell, found once per cell. Along each axis the box lies a fractional gap g
// away (periodically); the cartesian distance is then at least g times the
// cell's perpendicular width along that axis, and at least the square root of
// lowest * sum of (g * edge length)^2, where lowest bounds from below the
// smallest eigenvalue of the matrix of cosines between cell vectors (by
// Gershgorin's discs: 1 for an orthogonal cell, 0 when the bound says nothing).
struct BoxDistance {
  double edge2[3] = {0.0, 0.0, 0.0};   // squared lengths of a, b, c
  double width2[3] = {0.0, 0.0, 0.0};  // squared perpendicular widths, 1 / |a*|^2 ...
  double lowest = 0.0;
};

inline BoxDistance boxdistance(const Cell& cell)
{
  BoxDistance d;
  const Vector* v[3] = {&cell.avec, &cell.bvec, &cell.cvec};
  const Vector* star[3] = {&cell.astar, &cell.bstar, &cell.cstar};
  double len[3];
  for (int k = 0; k < 3; ++k) {
    d.edge2[k] = sq(*v[k]);
    len[k] = std::sqrt(d.edge2[k]);
    d.width2[k] = 1.0 / sq(*star[k]);
    // A degenerate cell gives no bound along this axis.
    if (!(d.width2[k] >= 0.0 && d.width2[k] < 1e300)) d.width2[k] = 0.0;
  }
  double off = 0.0;
  for (int k = 0; k < 3; ++k) {
    double row = 0.0;
    for (int l = 0; l < 3; ++l)
      if (l != k) row += std::fabs(dot(*v[k], *v[l])) / (len[k] * len[l]);
    off = std::max(off, row);
  }
  // Kept below the disc bound by a margin against the rounding of the cosines.
  d.lowest = (1.0 - off) * (1.0 - 1e-9) - 1e-9;
  if (!(d.lowest > 0.0 && d.lowest <= 1.0)) d.lowest = 0.0;
  for (double& e : d.edge2)
    if (!(e >= 0.0 && e < 1e300)) d.lowest = 0.0;
  return d;
}

// The fractional gap, over every periodic image, between u and box i of n
// along one axis, made smaller by a margin that covers rounding in u, in the
// box faces and in a listed atom's stored position; 0 for NaN.
inline double axisgap(double u, int i, int n)
{
  double lo = static_cast<double>(i) / n - u;
  double hi = static_cast<double>(i + 1) / n - u;
  const double shift = std::floor(lo);
  lo -= shift;
  hi -= shift;
  const double gap = hi >= 1.0 ? 0.0 : std::min(lo, 1.0 - hi) - 1e-9;
  return gap > 0.0 ? gap : 0.0;
}

// A squared range r2 widened against rounding: a pair whose separation, by any
// of the routes the searches take, lies beyond it is out of range r2 whatever
// the rounding. The pruned walks below take their limit in this form.
inline double withslack(double r2) { return r2 * (1.0 + 1e-8) + 1e-8; }

// The walk of the three axis walks over a grid of nx * ny * nz boxes (box
// (i, j, k) is k + nz * (j + ny * i)), restricted to the boxes that may hold a
// point within sqrt(limit2) of the point at (fractional) of any periodic
// image: the others are passed over by the bound of BoxDistance, the rest
// visited in walk order; visit(box index) for each box below nboxes. The
// points listed in a box must lie in it by their fractional position.
template <class Visit>
void forwalkboxeswithin(const AxisWalk& xs, const AxisWalk& ys, const AxisWalk& zs, int ny, int nz, std::size_t nboxes,
                        const Vector& at, double limit2, const BoxDistance& metric, Visit&& visit)
{
  // The gaps are tabled per axis; a walk too long for the tables (a reach of
  // dozens of boxes) is walked whole, which visits a superset in the same order.
  constexpr int tabled = 64;
  if (xs.steps > tabled || ys.steps > tabled || zs.steps > tabled) {
    for (int a = 0; a < xs.steps; ++a)
      for (int b = 0; b < ys.steps; ++b)
        for (int c = 0; c < zs.steps; ++c) {
          const std::size_t box = static_cast<std::size_t>(zs.at(c) + nz * (ys.at(b) + ny * xs.at(a)));
          if (box < nboxes) visit(box);
        }
    return;
  }
  // Per axis and step: the squared gap times the squared edge and times the
  // squared width. Both bounds grow with each axis's gap, so a slab or a row
  // already beyond the limit is passed over whole.
  double edge[3][tabled], width[3][tabled];
  const AxisWalk* walks[3] = {&xs, &ys, &zs};
  const double u[3] = {at.x, at.y, at.z};
  for (int k = 0; k < 3; ++k)
    for (int t = 0; t < walks[k]->steps; ++t) {
      const double g = axisgap(u[k], walks[k]->at(t), walks[k]->count);
      edge[k][t] = g * g * metric.edge2[k];
      width[k][t] = g * g * metric.width2[k];
    }
  const double lowest = metric.lowest;
  // The z boxes of a row, and which are too far along z alone, found once.
  int zbox[tabled];
  bool zfar[tabled];
  for (int c = 0; c < zs.steps; ++c) {
    zbox[c] = zs.at(c);
    zfar[c] = width[2][c] > limit2;
  }
  for (int a = 0; a < xs.steps; ++a) {
    const double ex = edge[0][a], wx = width[0][a];
    if (std::max(lowest * ex, wx) > limit2) continue;
    const int i = xs.at(a);
    for (int b = 0; b < ys.steps; ++b) {
      const double exy = ex + edge[1][b], wxy = std::max(wx, width[1][b]);
      if (std::max(lowest * exy, wxy) > limit2) continue;
      // wxy is within the limit here, so the width bound of a box is beyond it
      // exactly when its own z width is; a NaN edge bound (a degenerate cell)
      // keeps the box, as the maximum of the two would.
      const int row = nz * (ys.at(b) + ny * i);
      for (int c = 0; c < zs.steps; ++c) {
        const double e = lowest * (exy + edge[2][c]);
        if (e > limit2 || (zfar[c] && e == e)) continue;
        const std::size_t box = static_cast<std::size_t>(row + zbox[c]);
        if (box < nboxes) visit(box);
      }
    }
  }
}

// The walk of the cell's grid around box (gx, gy, gz) with a reach in boxes,
// restricted as forwalkboxeswithin: visit(box index) for each box that may
// hold a point within sqrt(limit2) of at, in walk order.
template <class Visit>
void forneighbourboxindiceswithin(const Cell& cell, int gx, int gy, int gz, double reach, const Vector& at,
                                  double limit2, const BoxDistance& metric, Visit&& visit)
{
  forwalkboxeswithin(axiswalk(gx, reach, cell.nx), axiswalk(gy, reach, cell.ny), axiswalk(gz, reach, cell.nz), cell.ny,
                     cell.nz, cell.grid.size(), at, limit2, metric, visit);
}

// forneighbourboxes restricted as forneighbourboxindiceswithin: visit(box list)
// for each box that may hold a point within sqrt(limit2) of at.
template <class Visit>
void forneighbourboxeswithin(const Cell& cell, int gx, int gy, int gz, double reach, const Vector& at,
                             double limit2, const BoxDistance& metric, Visit&& visit)
{
  forneighbourboxindiceswithin(cell, gx, gy, gz, reach, at, limit2, metric,
                               [&](std::size_t box) { visit(cell.grid[box]); });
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

// forneighbouratoms over the boxes forneighbourboxeswithin keeps, for a point
// at the fractional position of atom a: the atoms it passes over lie farther
// than sqrt(limit2) from a, given that every listed atom lies in the box its
// fractional position names (as the grid is always filled).
template <class Visit>
void forneighbouratomswithin(const Structure& s, const Atom& a, double reach, double limit2, const BoxDistance& metric,
                             Visit&& visit)
{
  const std::size_t natoms = s.atoms.size();
  forneighbourboxeswithin(s.cell, a.gridx, a.gridy, a.gridz, reach, a.frac, limit2, metric,
                          [&](const std::vector<int>& box) {
                            for (int q : box)
                              if (q >= 0 && static_cast<std::size_t>(q) < natoms) visit(q);
                          });
}

// The first atom index q of atom a's neighbourhood, in the order of
// forneighbouratoms, for which found(q) holds; -1 when there is none. The
// walk ends there, so a search for the first hit costs only what it passes.
template <class Found>
int firstneighbouratom(const Structure& s, const Atom& a, double reach, Found&& found)
{
  const std::size_t natoms = s.atoms.size();
  int first = -1;
  forneighbourboxesuntil(s.cell, a.gridx, a.gridy, a.gridz, reach, [&](const std::vector<int>& box) {
    for (int q : box)
      if (q >= 0 && static_cast<std::size_t>(q) < natoms && found(q)) {
        first = q;
        return true;
      }
    return false;
  });
  return first;
}

// firstneighbouratom over the boxes forneighbouratomswithin keeps: the same
// first hit, given that found accepts only atoms within sqrt(limit2) of a
// (the boxes passed over hold none). A limit that is infinite or no number
// bounds nothing, and the whole reach is walked.
template <class Found>
int firstneighbouratomwithin(const Structure& s, const Atom& a, double reach, double limit2, const BoxDistance& metric,
                             Found&& found)
{
  if (!(limit2 < HUGE_VAL)) return firstneighbouratom(s, a, reach, found);
  const std::size_t natoms = s.atoms.size();
  int first = -1;
  forneighbourboxindiceswithin(s.cell, a.gridx, a.gridy, a.gridz, reach, a.frac, limit2, metric, [&](std::size_t box) {
    if (first >= 0) return;
    for (int q : s.cell.grid[box])
      if (q >= 0 && static_cast<std::size_t>(q) < natoms && found(q)) {
        first = q;
        return;
      }
  });
  return first;
}


}  // namespace vornax
