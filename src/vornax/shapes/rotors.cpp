// Rotors b = 2 sin(theta/2) n with X = cos(theta/2): the rotation matrix acting
// on offsets, its exact derivatives, random orientation and the least-squares fit
// of one cluster's shape onto another's.
#include <cmath>
#include <cstddef>

#include "Rotors.h"

namespace vornax {

// A rotor longer than 2 has no real companion: it is taken at length 2 (a half
// turn, X = 0), so every caller gets a proper rotation instead of NaN.
double Xval(const Vector& b)
{
  const double q = 1.0 - 0.25 * sq(b);
  if (!(q > 0.0)) return 0.0;
  return std::sqrt(q);
}

namespace {

// The same direction at length 2 when b is longer; b itself otherwise.
Vector clamprotor(const Vector& b)
{
  const double s = sq(b);
  if (s > 4.0) return b * (2.0 / std::sqrt(s));
  return b;
}

}  // namespace

double epsx(const Vector& r, double t, const Vector& b, double X) { return rotated(r, b, X).x - t; }
double epsy(const Vector& r, double t, const Vector& b, double X) { return rotated(r, b, X).y - t; }
double epsz(const Vector& r, double t, const Vector& b, double X) { return rotated(r, b, X).z - t; }

// Derivatives of the components of R(b) r, with dX/dbk = -bk / (4X).
double depsxdbx(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return r.y * (0.5 * b.y + b.x * b.z * q) + r.z * (0.5 * b.z - b.x * b.y * q);
}

double depsxdby(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return -b.y * r.x + r.y * (0.5 * b.x + b.y * b.z * q) + r.z * (X - b.y * b.y * q);
}

double depsxdbz(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return -b.z * r.x + r.y * (-X + b.z * b.z * q) + r.z * (0.5 * b.x - b.y * b.z * q);
}

double depsydbx(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return r.x * (0.5 * b.y - b.x * b.z * q) - b.x * r.y + r.z * (-X + b.x * b.x * q);
}

double depsydby(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return r.x * (0.5 * b.x - b.y * b.z * q) + r.z * (0.5 * b.z + b.x * b.y * q);
}

double depsydbz(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return r.x * (X - b.z * b.z * q) - b.z * r.y + r.z * (0.5 * b.y + b.x * b.z * q);
}

double depszdbx(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return r.x * (0.5 * b.z + b.x * b.y * q) + r.y * (X - b.x * b.x * q) - b.x * r.z;
}

double depszdby(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return r.x * (-X + b.y * b.y * q) + r.y * (0.5 * b.z - b.x * b.y * q) - b.y * r.z;
}

double depszdbz(const Vector& r, const Vector& b, double X)
{
  const double q = 0.25 / X;
  return r.x * (0.5 * b.x + b.y * b.z * q) + r.y * (0.5 * b.y - b.x * b.z * q);
}

// d|R(b) r - t|^2 / dbk = 2 e . de/dbk.
double deps2dbx(const Vector& r, const Vector& t, const Vector& b)
{
  const double X = Xval(b);
  const Vector e = rotated(r, b, X) - t;
  return 2.0 * (e.x * depsxdbx(r, b, X) + e.y * depsydbx(r, b, X) + e.z * depszdbx(r, b, X));
}

double deps2dby(const Vector& r, const Vector& t, const Vector& b)
{
  const double X = Xval(b);
  const Vector e = rotated(r, b, X) - t;
  return 2.0 * (e.x * depsxdby(r, b, X) + e.y * depsydby(r, b, X) + e.z * depszdby(r, b, X));
}

double deps2dbz(const Vector& r, const Vector& t, const Vector& b)
{
  const double X = Xval(b);
  const Vector e = rotated(r, b, X) - t;
  return 2.0 * (e.x * depsxdbz(r, b, X) + e.y * depsydbz(r, b, X) + e.z * depszdbz(r, b, X));
}

Vector rotated(const Vector& r, const Vector& b, double X)
{
  const double xx = 1.0 - 0.5 * (b.y * b.y + b.z * b.z);
  const double yy = 1.0 - 0.5 * (b.x * b.x + b.z * b.z);
  const double zz = 1.0 - 0.5 * (b.x * b.x + b.y * b.y);
  const double xy = 0.5 * b.x * b.y, xz = 0.5 * b.x * b.z, yz = 0.5 * b.y * b.z;
  return {xx * r.x + (xy - X * b.z) * r.y + (xz + X * b.y) * r.z,
          (xy + X * b.z) * r.x + yy * r.y + (yz - X * b.x) * r.z,
          (xz - X * b.y) * r.x + (yz + X * b.x) * r.y + zz * r.z};
}

void rotate(Cluster& cluster, const Vector& b)
{
  const Vector c = clamprotor(b);
  const double X = Xval(c);
  for (Vector& s : cluster.shape) s = rotated(s, c, X);
}

void randomorient(Random& random, Cluster& cluster)
{
  const Vector p = unit_vector(random);
  const Vector q = unit_vector(random);
  Vector a = cross(q, p);
  a.norm();
  const Vector e = cross(p, a);
  for (Vector& s : cluster.shape) s = s.x * p + s.y * a + s.z * e;
}

namespace {

// Gradient of the summed squared error over the first n entries, at rotor b.
Vector fitgradient(const Cluster& target, const Cluster& moving, std::size_t n, const Vector& b)
{
  Vector g;
  for (std::size_t j = 0; j < n; ++j) {
    const Vector& m = moving.shape[j];
    const Vector& t = target.shape[j];
    g.x += deps2dbx(m, t, b);
    g.y += deps2dby(m, t, b);
    g.z += deps2dbz(m, t, b);
  }
  return g;
}

// Steps longer than 0.1 are cut back to 0.01 / |s| (squared-length test).
void limitstep(Vector& s)
{
  const double s2 = sq(s);
  if (s2 > 0.01) s *= 0.01 / s2;
}

}  // namespace

void fitrotor(const Cluster& target, Cluster& moving, Vector& accumulated)
{
  // The step factor counts every entry of the moving shape; a target with fewer
  // entries only limits how many pairs enter the sums.
  const std::size_t count = moving.shape.size();
  if (count == 0) return;
  const std::size_t n = count < target.shape.size() ? count : target.shape.size();
  const double nn = static_cast<double>(count);
  const double alpha = 1.0 / (10.0 * nn * nn);
  Vector b;
  for (int i = 0; i < 50; ++i) {
    const Vector g = fitgradient(target, moving, n, b);
    const double G = sq(g);
    if (G < 1e-20) break;
    Vector s = alpha * g;
    limitstep(s);
    const Vector trial = b - s;
    const Vector g2 = fitgradient(target, moving, n, trial);
    const double G2 = sq(g2);
    if (G2 < 1e-20) {
      b = trial;
      break;
    }
    if (i >= 2 && G2 < G) s *= 1.0 / (1.0 - dot(g, g2) / G);
    limitstep(s);
    b -= s;
    if (sq(b) > 0.01) {
      rotate(moving, b);
      accumulated += b;
      b = nullvec;
    }
  }
  rotate(moving, b);
  accumulated += b;
}

}  // namespace vornax
