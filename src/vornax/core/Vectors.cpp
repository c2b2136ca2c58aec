// Three-component vectors: arithmetic, text form, random vectors, periodic wrapping.
#include "Vectors.h"

#include <cmath>
#include <iomanip>
#include <ostream>

#include "random.h"
#include "numbers.h"

namespace vornax {

void Vector::norm()
{
  const double s = sq(*this);
  if (s < 1e-100) return;
  const double r = 1.0 / std::sqrt(s);
  x *= r;
  y *= r;
  z *= r;
}

std::ostream& operator<<(std::ostream& out, const Vector& v)
{
  out << std::fixed << std::showpoint << std::setprecision(8);
  out << std::setw(12) << v.x << ' ' << std::setw(12) << v.y << ' ' << std::setw(12) << v.z;
  return out;
}

Vector unitvectorfrom(double u1, double u2)
{
  const double phi = mytwopi * u1;
  const double z = 2.0 * u2 - 1.0;
  const double s = std::sqrt(1.0 - z * z);
  return {s * std::cos(phi), s * std::sin(phi), z};
}

Vector unit_vector(Random& random)
{
  const double u1 = getRandom(random);
  const double u2 = getRandom(random);
  return unitvectorfrom(u1, u2);
}

Vector cubic_vector(Random& random)
{
  const double u1 = getRandom(random);
  const double u2 = getRandom(random);
  const double u3 = getRandom(random);
  return {u1 - 0.5, u2 - 0.5, u3 - 0.5};
}

namespace {
// Beyond 2^53 a double is a whole number and a step of 1 would not change it.
constexpr double steplimit = 9007199254740992.0;
}  // namespace

// The wraps give exactly what stepping by 1 gives, in constant time. Steps that
// shrink the magnitude are exact below 2^53, so they are taken all at once with
// floor; only the last step up from a value in (-1, 0) rounds, and it is kept as
// a real addition so that it can round to exactly 1.0 as the stepping does.
double wrapfracposcomponent(double c)
{
  if (std::fabs(c) >= steplimit) return 0.0;
  if (c >= 1.0) return c - std::floor(c);
  if (c < 0.0) {
    c += std::floor(-c);
    if (c < 0.0) c += 1.0;
  }
  return c;  // NaN falls through unchanged
}


Vector wrapfracpos(const Vector& v)
{
  return {wrapfracposcomponent(v.x), wrapfracposcomponent(v.y), wrapfracposcomponent(v.z)};
}

}  // namespace vornax
