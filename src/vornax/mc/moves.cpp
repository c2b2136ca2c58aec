// Cluster moves (the big random placement and the small shift and turn) and
// the clash test of a moved atom against the atoms that stay put.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "../core/Vectors.h"
#include "../core/messages.h"
#include "../core/random.h"
#include "../core/text.h"
#include "moves.h"
#include "../shapes/Rotors.h"
#include "../structure/boxwalk.h"

namespace vornax {

namespace {

// Index of the first atom of s, not ignored, that the atom clashes with; -1 for none.
int firstclash(const Atom& atom, const Structure& s, const std::vector<int>& ignore, double maxradius,
               double mcvdwtol, const ClashRadii& radii)
{
  // Reactive virtual atoms stand in for a bond, not for matter: they take no part in clashes.
  if (atom.role == rolereactivevirtual) return -1;
  // Kept as a double: a tiny box edge would overflow an integer reach, and the
  // walk covers each axis at most once whatever the reach.
  const double reach = std::ceil(2.0 * maxradius / s.cell.gridmin);
  const auto clashes = [&](int q) {
    const Atom& other = s.atoms[static_cast<std::size_t>(q)];
    if (other.role == rolereactivevirtual) return false;
    const double D = other.radius + atom.radius - mcvdwtol;
    const Vector delta = s.cell.fractocart(wrapfracdel(atom.frac - other.frac));
    // Squared on both sides, so a negative D (radii below the tolerance) still
    // clashes within |D|. The ignore list is searched only for an atom near
    // enough to clash: most are not.
    return sq(delta) < D * D && !isin(q, ignore);
  };
  const double limit2 = clashlimit2(radii, atom.radius, mcvdwtol);
  if (limit2 < 0.0) return -1;
  // The first clash in walk order ends the search; the boxes beyond the
  // largest clash distance (most of the neighbourhood) hold none.
  return firstneighbouratomwithin(s, atom, reach, limit2, boxdistance(s.cell), clashes);
}

}  // namespace

void mcplacecopies(const Cluster& cluster, std::vector<Atom>& copies, const Cell& cell)
{
  const std::size_t n = std::min(copies.size(), cluster.shape.size());
  for (std::size_t k = 0; k < n; ++k) {
    Atom& copy = copies[k];
    copy.cart = cell.wrapcartpos(cluster.centre + cluster.shape[k]);
    copy.frac = cell.carttofrac(copy.cart);
    copy.gridx = cell.fracNx(copy.frac.x);
    copy.gridy = cell.fracNy(copy.frac.y);
    copy.gridz = cell.fracNz(copy.frac.z);
  }
}

void mcbigrandom(Random& random, Cluster& cluster, std::vector<Atom>& copies, const Structure& s)
{
  randomorient(random, cluster);
  const Vector point = wrapfracpos(cubic_vector(random));
  cluster.centre = s.cell.fractocart(point);
  mcplacecopies(cluster, copies, s.cell);
}

void mcsmallrandom(Random& random, Cluster& cluster, std::vector<Atom>& copies, const Structure& s, double size)
{
  Vector t = unit_vector(random);
  Vector w = unit_vector(random);
  t *= getRandom(random) * size;
  w *= getRandom(random) * size;
  w /= std::sqrt(static_cast<double>(copies.size()));
  cluster.centre = s.cell.wrapcartpos(cluster.centre + t);
  // A rotor longer than 2 names no turn; rotate takes it at length 2 (a half turn).
  rotate(cluster, w);
  mcplacecopies(cluster, copies, s.cell);
}

ClashRadii clashradii(const Structure& s)
{
  ClashRadii radii;
  radii.known = true;
  for (const Atom& a : s.atoms) {
    // A radius that is no number makes every comparison false: no clash.
    if (a.role == rolereactivevirtual || std::isnan(a.radius)) continue;
    if (!radii.any) {
      radii.least = radii.most = a.radius;
      radii.any = true;
    }
    radii.least = std::min(radii.least, a.radius);
    radii.most = std::max(radii.most, a.radius);
  }
  return radii;
}

double clashlimit2(const ClashRadii& radii, double radius, double mcvdwtol)
{
  const double unbounded = std::numeric_limits<double>::infinity();
  if (!radii.known) return unbounded;
  if (!radii.any) return -1.0;
  // A clash distance other + radius - mcvdwtol lies between these two, in
  // doubles too (each sum rounds the same way and rounding keeps order).
  const double low = radii.least + radius - mcvdwtol, high = radii.most + radius - mcvdwtol;
  if (std::isnan(low) || std::isnan(high)) return std::isnan(radius) || std::isnan(mcvdwtol) ? -1.0 : unbounded;
  const double far = std::max(std::fabs(low), std::fabs(high));
  return withslack(far * far);
}

bool mcinsertclash(Messages& log, const Atom& atom, const Structure& s, const std::vector<int>& ignore,
                   double maxradius, double mcvdwtol, const ClashRadii& radii)
{
  const int q = firstclash(atom, s, ignore, maxradius, mcvdwtol, radii);
  if (q < 0) return false;
  say(log, "Rejecting clash with atom ", q + 1, ".");
  return true;
}

bool mcinsertclash(Messages& log, const Atom& atom, const Structure& s, double maxradius, double mcvdwtol)
{
  const int q = firstclash(atom, s, {}, maxradius, mcvdwtol, ClashRadii{});
  if (q < 0) return false;
  say(log, "Rejecting clash with atom ", q + 1, " of current structure.");
  return true;
}

}  // namespace vornax
