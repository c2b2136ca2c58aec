// Three-component vectors: arithmetic, text form, random vectors, periodic wrapping.
#pragma once

#include <cmath>
#include <iosfwd>

#include "random.h"

namespace vornax {

struct Vector {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  Vector() = default;
  Vector(double xin, double yin, double zin) : x(xin), y(yin), z(zin) {}

  Vector& operator+=(const Vector& b) { x += b.x; y += b.y; z += b.z; return *this; }
  Vector& operator-=(const Vector& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
  Vector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  Vector& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
  // In place to unit length; vectors with squared length below 1e-100 stay as they are.
  void norm();
};

inline Vector operator+(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector operator-(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector operator-(const Vector& a) { return {-a.x, -a.y, -a.z}; }
inline Vector operator*(const Vector& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector operator*(double s, const Vector& a) { return {a.x * s, a.y * s, a.z * s}; }
// Multiplies by the reciprocal, formed once.
inline Vector operator/(const Vector& a, double s)
{
  const double r = 1.0 / s;
  return {a.x * r, a.y * r, a.z * r};
}

inline double dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector cross(const Vector& a, const Vector& b)
{
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double sq(const Vector& a) { return dot(a, a); }
inline void norm(Vector& a) { a.norm(); }

// Three fields, fixed with 8 decimals, width 12, one blank between, no line end.
// Deliberately leaves the stream fixed, showpoint, precision 8: later reals on
// the same stream print that way (the program's messages depend on it).
std::ostream& operator<<(std::ostream& out, const Vector& v);

// Random unit vector: the first draw sets the azimuth, the second the height.
Vector unit_vector(Random& random);
// The same from given draws u1, u2.
Vector unitvectorfrom(double u1, double u2);
// Random vector in [-0.5, 0.5]^3 from three draws.
Vector cubic_vector(Random& random);

// Each component into [0, 1): 1.0 gives 0.0; a hair below 0 may give exactly 1.0.
Vector wrapfracpos(const Vector& v);
double wrapfracposcomponent(double c);
// Each component into [-0.5, 0.5): 0.5 gives -0.5. Inline: the pair sums and
// the clash test take it for every pair they look at.
inline double wrapfracdelcomponentfar(double c)
{
  // Beyond 2^53 a double is a whole number and a step of 1 would not change it.
  if (std::fabs(c) >= 9007199254740992.0) return 0.0;
  if (c >= 0.5) {
    c -= std::floor(c);
    if (c >= 0.5) c -= 1.0;
    return c;
  }
  if (c < -0.5) {
    c += std::floor(-c);
    if (c < -0.5) c += 1.0;
  }
  return c;
}
inline double wrapfracdelcomponent(double c)
{
  // Below 2^51 without a branch on c, which between neighbouring atoms across
  // a cell face is anyone's guess: adding and taking away 1.5 * 2^52 rounds c
  // to the nearest whole number k, c - k is exact and lies in [-0.5, 0.5],
  // and an exact 0.5 steps down to -0.5. The result is the one value of
  // [-0.5, 0.5) that differs from c by a whole number, as the stepping form
  // finds it, bit for bit (signed zeros included).
  if (!(std::fabs(c) < 2251799813685248.0)) return wrapfracdelcomponentfar(c);  // NaN too
  constexpr double rounder = 6755399441055744.0;
  double r = c - ((c + rounder) - rounder);
  r -= static_cast<double>(r >= 0.5);
  return r;
}
inline Vector wrapfracdel(const Vector& v)
{
  return {wrapfracdelcomponent(v.x), wrapfracdelcomponent(v.y), wrapfracdelcomponent(v.z)};
}

}  // namespace vornax
