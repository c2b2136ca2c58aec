// Rotors: the exact derivatives, the sense of the turn, the clamp of long
// rotors, random orientation and the least-squares fit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <vornax/core/random.h>
#include <vornax/core/numbers.h>
#include <vornax/shapes/Rotors.h>
#include "support/vectorcheck.h"

using namespace vornax;

namespace {

// A turn by angle A is coded as a vector along the axis of length 2 sin(A/2): 90 degrees gives
// 1.414, 120 gives 1.732 and 180 gives 2. A negative angle reverses the vector. The axis comes in
// by value, so scaling it to unit length leaves the caller's copy as it was.
Vector rotorfor(Vector axis, double degrees)
{
  axis.norm();
  return axis * (2.0 * std::sin(0.5 * degrees * degtorad));
}


Vector randomvector(Random& random, double scale) { return cubic_vector(random) * (2.0 * scale); }

using Component = double (*)(const Vector&, const Vector&, double);

// Component k of R(b) r, X following b.
double component(const Vector& r, const Vector& b, int k)
{
  // X is worked out afresh from the shifted b. Holding it fixed would drop its own dependence on b
  // from the finite differences, and they would no longer match the exact derivatives.
  const double X = Xval(b);
  if (k == 0) return epsx(r, 0.0, b, X);
  if (k == 1) return epsy(r, 0.0, b, X);
  return epsz(r, 0.0, b, X);
}

Vector shifted(Vector b, int k, double h)
{
  if (k == 0) b.x += h;
  if (k == 1) b.y += h;
  if (k == 2) b.z += h;
  return b;
}

}  // namespace

// Each exact derivative is set against a central difference, (f(b+h) - f(b-h)) / 2h, first for the
// nine entries of R(b) r and then for the squared distance to a target t.
TEST(Rotors, DerivativesMatchFiniteDifferences)
{
  Random random;
  // rows: component of R(b) r; columns: rotor component
  const Component d[3][3] = {{depsxdbx, depsxdby, depsxdbz},
                             {depsydbx, depsydby, depsydbz},
                             {depszdbx, depszdby, depszdbz}};
  // The error of a central difference falls with h squared while rounding error grows as 1/h; 1e-6
  // keeps both well under the tolerances below.
  const double h = 1e-6;
  initialiseRandom(random, 17);
  for (int trial = 0; trial < 200; ++trial) {
    const Vector r = randomvector(random, 3.0);
    const Vector t = randomvector(random, 3.0);
    Vector b = randomvector(random, 1.0);  // |b| up to 1.73: X stays well above 0
    // X is sqrt(1 - |b|^2/4), so the longest b here, sqrt(3), gives 0.5. Its slope grows without
    // bound as X nears 0, where finite differences would fail.
    const double X = Xval(b);
    SCOPED_TRACE(testing::Message() << "r " << r << " b " << b);
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        const double numeric =
            (component(r, shifted(b, col, h), row) - component(r, shifted(b, col, -h), row)) / (2.0 * h);
        EXPECT_NEAR(d[row][col](r, b, X), numeric, 1e-6) << "row " << row << " col " << col;
      }
    }
    // The squared distance reaches about 100 here, so its rounding error is larger than that of a
    // single component and the tolerance below is looser.
    auto err2 = [&](const Vector& bb) { return sq(rotated(r, bb, Xval(bb)) - t); };
    const double g[3] = {deps2dbx(r, t, b), deps2dby(r, t, b), deps2dbz(r, t, b)};
    for (int col = 0; col < 3; ++col) {
      const double numeric = (err2(shifted(b, col, h)) - err2(shifted(b, col, -h))) / (2.0 * h);
      EXPECT_NEAR(g[col], numeric, 1e-5) << "col " << col;
    }
  }
}

struct TurnCase {
  Vector axis;
  double degrees;
  Vector in, out;
};

TEST(Rotors, RotateTurnsCounterClockwiseAboutTheAxis)
{
  // This is both the sine and the cosine of 45 degrees.
  const double s = std::sqrt(0.5);
  // The 120 degree turns about the diagonal cycle x to y to z to x, which catches a swapped axis.
  // The axis of length 2 checks that only its direction counts. The turn just short of 180 misses
  // the exact half turn by about 1.7e-8, inside the 1e-7 allowed.
  const TurnCase cases[] = {
      {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 1}, -90, {1, 0, 0}, {0, -1, 0}},
      {{1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 2}, 45, {2, 0, 3}, {2 * s, 2 * s, 3}},
      {{1, 1, 1}, 120, {1, 0, 0}, {0, 1, 0}},
      {{1, 1, 1}, -120, {0, 0, 5}, {0, 5, 0}},
      {{0, 0, 1}, 179.999999, {1, 0, 0}, {-1, 0, 0}},
      {{0, 1, 0}, 0, {1, 2, 3}, {1, 2, 3}},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << " by " << c.degrees);
    Cluster cl;
    cl.members = {4, 7};
    cl.centre = {9, 8, 7};
    // The second offset is the negative of the first, so its expected result is too. The members
    // and the centre have to come through the turn unchanged.
    cl.shape = {c.in, c.in * -1.0};
    rotate(cl, rotorfor(c.axis, c.degrees));
    expectnear(cl.shape[0], c.out, 1e-7);
    expectnear(cl.shape[1], c.out * -1.0, 1e-7);
    expectnear(cl.centre, {9, 8, 7}, 0);
    EXPECT_EQ(cl.members, (std::vector<int>{4, 7}));
  }
}

TEST(Rotors, RotorsLongerThanTwoAreHalfTurns)
{
  EXPECT_EQ(Xval({0, 0, 2}), 0.0);
  EXPECT_EQ(Xval({0, 3, 0}), 0.0);
  // The square of 1e200 overflows to infinity, and X must still come out as 0 and not as NaN.
  EXPECT_EQ(Xval({1e200, 0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(Xval({0, 0, 1}), std::sqrt(0.75));
  // All three rotors lie along z with length 2 or more, so each must act as the same half turn: x
  // and y change sign and z stays.
  for (const Vector b : {Vector(0, 0, 3), Vector(0, 0, 2), Vector(0, 0, 1e10)}) {
    SCOPED_TRACE(testing::Message() << b);
    Cluster cl;
    cl.shape = {{1, 0, 0}, {0, 1, 2}};
    rotate(cl, b);
    expectnear(cl.shape[0], {-1, 0, 0}, 1e-12);
    expectnear(cl.shape[1], {0, -1, 2}, 1e-12);
  }
}

TEST(Rotors, RandomOrientKeepsLengthsAndDistances)
{
  Random random;
  initialiseRandom(random, 5);
  const Vector p = unit_vector(random);
  const Vector q = unit_vector(random);
  // The next number after two unit vectors marks the place in the random sequence that
  // randomorient must also reach from the same seed.
  const double after = getRandom(random);
  initialiseRandom(random, 5);
  Cluster cl;
  cl.members = {0, 1, 2, 3};
  cl.centre = {1, 2, 3};
  cl.shape = {{0, 0, 0}, {1.5, 0, 0}, {0, -2, 0.5}, {0.3, 0.4, -1.2}};
  const std::vector<Vector> before = cl.shape;
  randomorient(random, cl);
  EXPECT_EQ(getRandom(random), after);  // two unit vectors, four draws
  // p, a and e form a right-handed set of perpendicular unit vectors. The old x, y and z axes must
  // land on them in that order, which makes the result a turn and not a mirror image.
  Vector a = cross(q, p);
  a.norm();
  const Vector e = cross(p, a);
  for (std::size_t i = 0; i < before.size(); ++i) {
    expectnear(cl.shape[i], before[i].x * p + before[i].y * a + before[i].z * e, 1e-12);
    EXPECT_NEAR(sq(cl.shape[i]), sq(before[i]), 1e-12);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_NEAR(sq(cl.shape[i] - cl.shape[j]), sq(before[i] - before[j]), 1e-12);
  }
  // Lengths and distances would also hold if nothing had moved, so this makes sure the shape did
  // turn.
  EXPECT_GT(sq(cl.shape[1] - before[1]), 1e-6);
  expectnear(cl.centre, {1, 2, 3}, 0);
}

TEST(Rotors, FitTurnsAShapeBackOntoItsTarget)
{
  Random random;
  Cluster target;
  target.shape = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {-1.2, -1.1, 0.4}};
  initialiseRandom(random, 3);
  for (const double degrees : {0.5, 5.0, 20.0, -35.0}) {
    SCOPED_TRACE(testing::Message() << degrees << " degrees");
    Cluster moving = target;
    // Each pass draws a new axis from the same sequence, so the four angles are tried about
    // different directions.
    rotate(moving, rotorfor(unit_vector(random), degrees));
    Vector accumulated;
    fitrotor(target, moving, accumulated);
    double err = 0;
    for (std::size_t j = 0; j < target.shape.size(); ++j) {
      err += sq(moving.shape[j] - target.shape[j]);
      // The fit may turn the shape but not stretch it, so each offset keeps its length.
      EXPECT_NEAR(sq(moving.shape[j]), sq(target.shape[j]), 1e-9);
    }
    EXPECT_LT(err, 1e-10);
    EXPECT_GT(sq(accumulated), 0.0);
  }
}

TEST(Rotors, FitLeavesMatchedAndPointlikeShapesAlone)
{
  Cluster target;
  target.shape = {{0, 0, 0}, {1, 2, 3}, {-1, 0.5, 0}};
  Cluster moving = target;
  Vector accumulated;
  fitrotor(target, moving, accumulated);
  // A shape already on its target has zero gradient, so the rotor must be exactly zero and the
  // offsets unchanged to the last bit.
  EXPECT_EQ(sq(accumulated), 0.0);
  for (std::size_t j = 0; j < target.shape.size(); ++j) expectnear(moving.shape[j], target.shape[j], 0);

  // Offsets all zero give no gradient: nothing turns.
  Cluster zeros;
  zeros.shape = {{0, 0, 0}, {0, 0, 0}};
  Cluster other;
  other.shape = {{1, 0, 0}, {0, 1, 0}};
  accumulated = {};
  fitrotor(other, zeros, accumulated);
  EXPECT_EQ(sq(accumulated), 0.0);
  expectnear(zeros.shape[1], {0, 0, 0}, 0);

  // Nothing to fit and nothing to read past.
  Cluster empty;
  fitrotor(other, empty, accumulated);
  Cluster longer;
  longer.shape = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The moving shape has three offsets and the target two. The one check below covers this call
  // and the empty one, since both add to the same rotor.
  fitrotor(zeros, longer, accumulated);
  EXPECT_EQ(sq(accumulated), 0.0);
}
