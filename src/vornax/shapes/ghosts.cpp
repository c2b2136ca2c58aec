// Ghosts: the ideal form of each polyhedron, oriented on its real vertices and
// keeping their numbering, or built in a random orientation from nothing.
#include <cstddef>
#include <utility>

#include "../bonding/clusters.h"
#include "../bonding/polyhedra.h"
#include "../bonding/records.h"
#include "Rotors.h"
#include "ghosts.h"

namespace vornax {

namespace {

constexpr double onethird = 1.0 / 3.0;
constexpr double sqrt2 = 1.4142135623730951;
constexpr double sqrt3 = 1.7320508075688772;
const double rsqrt3 = 1.0 / sqrt3;

// Members for shape codes 1 to 5; 0 for any other code.
std::size_t membercount(int type)
{
  switch (type) {
    case shapetet: return 5;
    case shapeoct: return 7;
    case shapetri: return 4;
    case shapesqu: return 5;
    case shapebar: return 2;
    default: return 0;
  }
}

Vector unit(Vector v)
{
  v.norm();
  return v;
}

// Vertex offsets of the ideal tetrahedron on the frame (u, v, w), unit length.
void tetvertices(const Vector& u, const Vector& v, const Vector& w, std::vector<Vector>& shape)
{
  shape[1] = u;
  shape[2] = -onethird * u + (2.0 * sqrt2 * onethird) * v;
  shape[3] = -onethird * u - (sqrt2 * onethird) * v + (sqrt2 * rsqrt3) * w;
  shape[4] = -onethird * u - (sqrt2 * onethird) * v - (sqrt2 * rsqrt3) * w;
}

void trivertices(const Vector& u, const Vector& v, std::vector<Vector>& shape)
{
  shape[1] = u;
  shape[2] = -0.5 * u + (0.5 * sqrt3) * v;
  shape[3] = -0.5 * u - (0.5 * sqrt3) * v;
}

// The vertex among first..last (1-based entries of shape, skipping the excluded
// ones) whose offset has the smallest dot product with ref; the earliest wins a
// tie. In a sound polyhedron this is the most negative one, the vertex trans to
// ref. When none is negative (a badly distorted polyhedron) the least aligned
// vertex is taken all the same, so that every slot is still filled once.
std::size_t transto(const std::vector<Vector>& shape, const Vector& ref, std::size_t first,
                    std::size_t last, std::size_t skip1, std::size_t skip2)
{
  std::size_t best = 0;
  double bestdot = 0.0;
  for (std::size_t k = first; k <= last; ++k) {
    if (k == skip1 || k == skip2) continue;
    const double d = dot(shape[k], ref);
    if (best == 0 || d < bestdot) {
      best = k;
      bestdot = d;
    }
  }
  return best;
}

// Part of v perpendicular to the unit vector u, normalised.
Vector perpendicular(const Vector& v, const Vector& u) { return unit(v - dot(v, u) * u); }

void scalevertices(std::vector<Vector>& shape, double length)
{
  for (std::size_t k = 1; k < shape.size(); ++k) shape[k] *= length;
}

void perfecttet(std::vector<Vector>& shape)
{
  const Vector& r1 = shape[1];
  const Vector& r2 = shape[2];
  const Vector n12 = cross(r1, r2);
  const bool righthanded = dot(n12, shape[3]) > 0.0;
  const Vector u = unit(r1);
  const Vector w = unit(n12);
  const Vector v = cross(w, u);
  tetvertices(u, v, w, shape);
  // Ideal vertex 3 goes to the side of the plane of 1 and 2 where real vertex 3 is.
  if (!righthanded) std::swap(shape[3], shape[4]);
}

void perfecttri(std::vector<Vector>& shape)
{
  const Vector u = unit(shape[1]);
  const Vector w = unit(cross(shape[2], shape[1]));
  const Vector v = cross(u, w);  // towards the side of vertex 2
  trivertices(u, v, shape);
}

void perfectsqu(std::vector<Vector>& shape)
{
  const std::size_t opposite = transto(shape, shape[1], 2, 4, 0, 0);
  std::size_t nearv = 2, farv = 3;
  if (opposite == 2) {
    nearv = 3;
    farv = 4;
  } else if (opposite == 3) {
    nearv = 2;
    farv = 4;
  }
  const Vector u = unit(shape[1]);
  const Vector v = perpendicular(shape[farv], u);
  shape[1] = u;
  shape[opposite] = -u;
  shape[farv] = v;
  shape[nearv] = -v;
}

void perfectoct(std::vector<Vector>& shape)
{
  const Vector r1 = shape[1];
  const std::size_t opposite1 = transto(shape, r1, 2, 6, 0, 0);
  const std::size_t second = opposite1 == 2 ? 3 : 2;
  const std::size_t opposite2 = transto(shape, shape[second], 3, 6, opposite1, second);
  const Vector N = cross(shape[opposite2], r1);
  std::size_t left[2] = {0, 0};
  std::size_t nleft = 0;
  for (std::size_t k = 2; k <= 6; ++k)
    if (k != opposite1 && k != second && k != opposite2) left[nleft++] = k;
  // The left-over vertex on the non-positive side of N takes +w. When both lie on
  // the same side (a badly distorted octahedron) the one farther towards that
  // side takes it, the earlier on a tie; with one on each side this is the same rule.
  const double d0 = dot(shape[left[0]], N);
  const double d1 = dot(shape[left[1]], N);
  const std::size_t plus = d1 < d0 ? left[1] : left[0];
  const std::size_t minus = plus == left[0] ? left[1] : left[0];
  const Vector u = unit(r1);
  const Vector v = perpendicular(shape[opposite2], u);
  const Vector w = cross(u, v);
  shape[1] = u;
  shape[opposite1] = -u;
  shape[opposite2] = v;
  shape[second] = -v;
  shape[plus] = w;
  shape[minus] = -w;
}

}  // namespace

void perfectghost(Poly& poly)
{
  const std::size_t n = membercount(poly.type);
  // Without the full set of offsets there is nothing to orient on: left as it is.
  if (n == 0 || poly.shape.size() != n) return;
  std::vector<Vector>& shape = poly.shape;
  if (poly.type == shapebar) {
    for (Vector& s : shape) s = unit(s) * (0.5 * poly.length);
    return;
  }
  const Vector origin = shape[0];
  for (Vector& s : shape) s -= origin;
  switch (poly.type) {
    case shapetet: perfecttet(shape); break;
    case shapeoct: perfectoct(shape); break;
    case shapetri: perfecttri(shape); break;
    case shapesqu: perfectsqu(shape); break;
    default: break;
  }
  scalevertices(shape, poly.length);
}

void buildghost(Random& random, Poly& poly)
{
  // Both draws come first, whatever the shape, so every call uses the same
  // stretch of the random stream.
  const Vector u = unit_vector(random);
  const Vector t = unit_vector(random);
  const Vector v = unit(cross(t, u));
  const Vector w = cross(u, v);
  const std::size_t n = membercount(poly.type);
  if (n == 0) return;
  poly.members.resize(n);
  for (std::size_t i = 0; i < n; ++i) poly.members[i] = static_cast<int>(i);
  std::vector<Vector>& shape = poly.shape;
  shape.assign(n, nullvec);
  switch (poly.type) {
    case shapetet: tetvertices(u, v, w, shape); break;
    case shapeoct:
      shape[1] = u;
      shape[2] = v;
      shape[3] = w;
      shape[4] = -u;
      shape[5] = -v;
      shape[6] = -w;
      break;
    case shapetri: trivertices(u, v, shape); break;
    case shapesqu:
      shape[1] = u;
      shape[2] = v;
      shape[3] = -u;
      shape[4] = -v;
      break;
    case shapebar:
      shape[0] = (0.5 * poly.length) * u;
      shape[1] = (-0.5 * poly.length) * u;
      return;
    default: break;
  }
  scalevertices(shape, poly.length);
}

void prepclustersandghosts(Structure& s)
{
  if (s.ghosts.size() < s.clusters.size()) s.ghosts.resize(s.clusters.size());
  for (std::size_t i = 0; i < s.clusters.size(); ++i) {
    formcluster(s, s.clusters[i]);
    s.ghosts[i] = s.clusters[i];
    if (i < s.polys.size()) {
      putclusterinpoly(s.clusters[i], s.polys[i]);
      Poly ideal = s.polys[i];
      perfectghost(ideal);
      s.ghosts[i] = clusterfrompoly(ideal);
    }
  }
}

}  // namespace vornax
