// Placeholder bodies, replaced as each subsystem is built.
#include "shapes/Rotors.h"

// Results here do not depend on the arguments: each scalar function returns 0.0, since {}
// value-initialises a double, and the functions that work on a Cluster leave it as it was.
double Xval(const Vector&) { return {}; }
double epsx(const Vector&, double, const Vector&, double) { return {}; }
double epsy(const Vector&, double, const Vector&, double) { return {}; }
double epsz(const Vector&, double, const Vector&, double) { return {}; }
double depsxdbx(const Vector&, const Vector&, double) { return {}; }
double depsxdby(const Vector&, const Vector&, double) { return {}; }
double depsxdbz(const Vector&, const Vector&, double) { return {}; }
double depsydbx(const Vector&, const Vector&, double) { return {}; }
double depsydby(const Vector&, const Vector&, double) { return {}; }
double depsydbz(const Vector&, const Vector&, double) { return {}; }
double depszdbx(const Vector&, const Vector&, double) { return {}; }
double depszdby(const Vector&, const Vector&, double) { return {}; }
double depszdbz(const Vector&, const Vector&, double) { return {}; }
double deps2dbx(const Vector&, const Vector&, const Vector&) { return {}; }
double deps2dby(const Vector&, const Vector&, const Vector&) { return {}; }
double deps2dbz(const Vector&, const Vector&, const Vector&) { return {}; }
// Gives a value-initialised Vector, not a copy of either vector passed in.
Vector rotated(const Vector&, const Vector&, double) { return {}; }
void rotate(Cluster&, const Vector&) {}
void Cluster::randomorient() {}
// The last two arguments are non-const references that stay unwritten, so a caller reads back the
// values it set before the call.
void fitrotor(const Cluster&, Cluster&, Vector&) {}
