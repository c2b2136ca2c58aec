// Rotors: rotations written as b = 2 sin(theta/2) n, the rotation of a
// cluster's shape by one, and the least-squares fit of one shape onto another.
#pragma once

#include "../core/random.h"
#include "../structure/Structure.h"

namespace vornax {

// X = cos(theta/2) = sqrt(1 - |b|^2 / 4), the scalar part that completes the
// rotor b to a unit quaternion (0 for rotors of length 2 or more: half turns).
double Xval(const Vector& b);
// The fit's residuals ("eps"): one component of R(b) r less the target
// component t, with X = Xval(b) handed in so that it is computed once.
double epsx(const Vector& r, double t, const Vector& b, double X);
double epsy(const Vector& r, double t, const Vector& b, double X);
double epsz(const Vector& r, double t, const Vector& b, double X);
// Their derivatives by the rotor's components (depsi/dbk), and the
// derivatives of the squared residual |R(b) r - t|^2 (deps2/dbk).
double depsxdbx(const Vector& r, const Vector& b, double X);
double depsxdby(const Vector& r, const Vector& b, double X);
double depsxdbz(const Vector& r, const Vector& b, double X);
double depsydbx(const Vector& r, const Vector& b, double X);
double depsydby(const Vector& r, const Vector& b, double X);
double depsydbz(const Vector& r, const Vector& b, double X);
double depszdbx(const Vector& r, const Vector& b, double X);
double depszdby(const Vector& r, const Vector& b, double X);
double depszdbz(const Vector& r, const Vector& b, double X);
double deps2dbx(const Vector& r, const Vector& t, const Vector& b);
double deps2dby(const Vector& r, const Vector& t, const Vector& b);
double deps2dbz(const Vector& r, const Vector& t, const Vector& b);
Vector rotated(const Vector& r, const Vector& b, double X);
void rotate(Cluster& cluster, const Vector& b);
// Turns shape by a random rotation (two random unit vectors, drawn in order).
void randomorient(Random& random, Cluster& cluster);
// Turns moving's shape onto target's by least squares; adds the rotors applied to accumulated.
void fitrotor(const Cluster& target, Cluster& moving, Vector& accumulated);

}  // namespace vornax
