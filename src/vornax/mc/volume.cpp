// The cell geometry of volume trials: a cell from its vectors, a structure
// put into a new cell with rigid clusters, the width a cell must keep and the
// first clash of a whole structure.
#include "volume.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "../core/numbers.h"
#include "moves.h"
#include "../structure/boxwalk.h"

namespace vornax {

namespace {

double anglebetween(const Vector& u, const Vector& v)
{
  double c = dot(u, v) / std::sqrt(sq(u) * sq(v));
  c = std::max(-1.0, std::min(1.0, c));
  return std::acos(c) * radtodeg;
}

}  // namespace

double cellvolume(const Cell& cell) { return std::fabs(dot(cell.avec, cross(cell.bvec, cell.cvec))); }

double mcvolumeneed(const Structure& s, double maxr, double maxradius)
{
  double need = std::max(maxr, 2.0 * maxradius);
  for (const Cluster& c : s.clusters)
    if (!c.oversized) need = std::max(need, c.size / 0.9);
  return need;
}

void setcellvectors(Cell& cell, const Vector& a, const Vector& b, const Vector& c)
{
  cell.avec = a;
  cell.bvec = b;
  cell.cvec = c;
  const double la = std::sqrt(sq(a)), lb = std::sqrt(sq(b)), lc = std::sqrt(sq(c));
  cell.params = {la, lb, lc, anglebetween(b, c), anglebetween(a, c), anglebetween(a, b)};
  const Vector ab = cross(a, b);
  const Vector bc = cross(b, c);
  const Vector ca = cross(c, a);
  cell.cstar = ab / dot(ab, c);
  cell.astar = bc / dot(bc, a);
  cell.bstar = ca / dot(ca, b);
  cell.crossdist = std::min(
      {0.5 / std::sqrt(sq(cell.astar)), 0.5 / std::sqrt(sq(cell.bstar)), 0.5 / std::sqrt(sq(cell.cstar))});
}

void mcrescale(Structure& s, const Cell& newcell)
{
  const Cell old = s.cell;
  s.cell = newcell;
  std::vector<bool> placed(s.atoms.size(), false);
  std::vector<Atom> copies;
  for (Cluster& cluster : s.clusters) {
    cluster.centre = newcell.fractocart(old.carttofrac(cluster.centre));
    copies.resize(cluster.members.size());
    for (std::size_t k = 0; k < cluster.members.size(); ++k)
      copies[k] = s.atoms[static_cast<std::size_t>(cluster.members[k])];
    mcplacecopies(cluster, copies, s.cell);
    for (std::size_t k = 0; k < cluster.members.size(); ++k) {
      const std::size_t i = static_cast<std::size_t>(cluster.members[k]);
      if (placed[i]) continue;
      placed[i] = true;
      s.atoms[i].cart = copies[k].cart;
      s.atoms[i].frac = copies[k].frac;
    }
  }
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    if (!placed[i]) s.atoms[i].cart = s.cell.fractocart(s.atoms[i].frac);
  // The grid follows the new widths; the messages of its making are the
  // program's set-up text, not a trial's.
  std::ostream nowhere(nullptr);
  Messages quiet(nowhere);
  s.cell.makegrid(quiet);
  s.fillgrid(quiet);
}

bool mcfirstclash(const Structure& s, double maxradius, double mcvdwtol, int& first, int& second)
{
  const double reach = std::ceil(2.0 * maxradius / s.cell.gridmin);
  const ClashRadii radii = clashradii(s);
  const BoxDistance metric = boxdistance(s.cell);
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& atom = s.atoms[i];
    if (atom.role == rolereactivevirtual) continue;
    const double limit2 = clashlimit2(radii, atom.radius, mcvdwtol);
    if (limit2 < 0.0) continue;
    // Only the boxes near enough for a clash: the same first clash.
    const int q = firstneighbouratomwithin(s, atom, reach, limit2, metric, [&](int j) {
      if (static_cast<std::size_t>(j) <= i) return false;
      const Atom& other = s.atoms[static_cast<std::size_t>(j)];
      if (other.role == rolereactivevirtual || bonded(atom, other)) return false;
      const double D = other.radius + atom.radius - mcvdwtol;
      return sq(s.cell.fractocart(wrapfracdel(atom.frac - other.frac))) < D * D;
    });
    if (q >= 0) {
      first = static_cast<int>(i);
      second = q;
      return true;
    }
  }
  return false;
}

}  // namespace vornax
