// Vector algebra, the text form and its stream state, periodic wrapping.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <vector>

#include <vornax/core/Vectors.h>
#include <vornax/core/random.h>
#include <vornax/core/messages.h>
#include "support/capture.h"

using namespace vornax;

namespace {
// EXPECT_DOUBLE_EQ allows 4 units in the last place and takes -0.0 and 0.0 as equal, so checks of
// exact bits or of a zero's sign need another comparison.
void expectsame(const Vector& a, const Vector& b)
{
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.y, b.y);
  EXPECT_DOUBLE_EQ(a.z, b.z);
}
}  // namespace

TEST(Vectors, Arithmetic)
{
  const Vector a(1, 2, 3), b(-2, 0.5, 4);
  expectsame(a + b, {-1, 2.5, 7});
  expectsame(a - b, {3, 1.5, -1});
  expectsame(a * 2.0, {2, 4, 6});
  expectsame(2.0 * a, {2, 4, 6});
  expectsame(a / 4.0, {0.25, 0.5, 0.75});
  EXPECT_DOUBLE_EQ(dot(a, b), -2 + 1 + 12);
  expectsame(cross(Vector(1, 0, 0), Vector(0, 1, 0)), {0, 0, 1});
  EXPECT_DOUBLE_EQ(sq(a), 14.0);
  // The four compound operators undo each other in pairs: (1, 2, 3) goes to (-1, 2.5, 7), back, to
  // (3, 6, 9), and back again.
  Vector c = a;
  c += b;
  c -= b;
  c *= 3.0;
  c /= 3.0;
  expectsame(c, a);
}

TEST(Vectors, NormLeavesTinyVectorsAlone)
{
  Vector zero;
  zero.norm();
  expectsame(zero, {0, 0, 0});
  // The length 1e-51 is not zero and could be divided by, so this shows a threshold and not just a
  // test for zero.
  Vector tiny(1e-51, 0, 0);
  norm(tiny);
  expectsame(tiny, {1e-51, 0, 0});
  Vector v(3, 0, 4);
  v.norm();
  expectsame(v, {0.6, 0, 0.8});
}

TEST(Vectors, TextFormAndTheStateItLeaves)
{
  std::ostringstream out;
  // The first 0.1 prints in the stream's default form. The vector then leaves fixed notation with
  // 8 decimals behind, so the second 0.1 becomes 0.10000000, while the integer 7 is unaffected.
  // Each component takes a field of 12, with a blank between fields.
  out << 0.1 << ' ' << Vector(1, -2, 0.5) << ' ' << 0.1 << ' ' << 10.0 << ' ' << 7;
  EXPECT_EQ(out.str(), "0.1   1.00000000  -2.00000000   0.50000000 0.10000000 10.00000000 7");
  std::ostringstream one;
  one << Vector(0.25, 0, 0);
  EXPECT_EQ(one.str(), "  0.25000000   0.00000000   0.00000000");
}

TEST(Vectors, ErrorStreamSwitchesKeepTheirHistory)
{
  std::string text;
  {
    CaptureErr capture;
    say(capture.log, "a ", 0.000001, " ", 10.0, " ", 1.23456789);
    // This sets three digits but not the notation. Here the stream is still in general form, so
    // 1234.5 shows as 1.23e+03; after the vector below has switched it to fixed, the same call
    // gives three decimals, 1.235. The order of these calls is therefore part of the expected
    // text.
    setmessageprecision(capture.log);
    say(capture.log, "b ", 1.23456789, " ", 1234.5);
    saypart(capture.log, Vector(1, 1, 1));
    say(capture.log, " c ", 1.5);
    setmessageprecision(capture.log);
    say(capture.log, "d ", 1.23456789);
    setmessagefixed(capture.log);
    say(capture.log, "e ", 2.0);
    text = capture.str();
  }
  EXPECT_EQ(text,
            "a 1e-06 10 1.23457\n"
            "b 1.23 1.23e+03\n"
            "  1.00000000   1.00000000   1.00000000 c 1.50000000\n"
            "d 1.235\n"
            "e 2.000\n");
}

struct WrapCase { Vector in, pos, del; };

TEST(Wrapping, PositionsAndDifferences)
{
  // Positions go to 0 up to 1, differences to -0.5 up to 0.5 with the upper end left out: 2.5
  // gives 0.5 as a position but -0.5 as a difference. Doubles as large as 1e20 are whole numbers,
  // so they wrap to 0; near 1e15 the spacing is 0.125, so the quarter is still exact.
  const WrapCase cases[] = {
      {{1.0, -0.25, 2.5}, {0.0, 0.75, 0.5}, {0.0, -0.25, -0.5}},
      {{0.5, -0.5, 1.75}, {0.5, 0.5, 0.75}, {-0.5, -0.5, -0.25}},
      {{-3.0, -2.5, 7.25}, {0.0, 0.5, 0.25}, {0.0, -0.5, 0.25}},
      {{1e20, -1e20, 9007199254740992.0}, {0, 0, 0}, {0, 0, 0}},
      {{1e15 + 0.25, -1e15 - 0.25, 0.49999}, {0.25, 0.75, 0.49999}, {0.25, -0.25, 0.49999}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in);
    expectsame(wrapfracpos(c.in), c.pos);
    expectsame(wrapfracdel(c.in), c.del);
  }
}

TEST(Wrapping, HairBelowZeroCanGiveOne)
{
  // Adding 1 to -1e-20 rounds to 1.0, so a wrapped position can equal the upper end. Code that
  // turns a position into a cell index has to allow for that.
  EXPECT_EQ(wrapfracposcomponent(-1e-20), 1.0);
  EXPECT_EQ(wrapfracposcomponent(-3.0 - 1e-17), 0.0);  // -3 - 1e-17 is -3 exactly
}

TEST(Wrapping, NonFiniteInputsTerminate)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Stepping by 1 would never end here, since infinity minus 1 is infinity. Infinite input gives
  // 0, and NaN stays NaN.
  EXPECT_EQ(wrapfracposcomponent(inf), 0.0);
  EXPECT_EQ(wrapfracdelcomponent(-inf), 0.0);
  EXPECT_TRUE(std::isnan(wrapfracposcomponent(nan)));
  EXPECT_TRUE(std::isnan(wrapfracdelcomponent(nan)));
}

TEST(Wrapping, MatchesStepByStepDefinition)
{
  Random random;
  // The constant-time wraps against the literal stepping loops.
  auto steppos = [](double c) {
    while (c >= 1.0) c -= 1.0;
    while (c < 0.0) c += 1.0;
    return c;
  };
  auto stepdel = [](double c) {
    while (c >= 0.5) c -= 1.0;
    while (c < -0.5) c += 1.0;
    return c;
  };
  initialiseRandom(random, 99);
  for (int i = 0; i < 20000; ++i) {
    // The scale runs from 0.001 to 1000, so c stays within 500 of zero and the stepping loops
    // remain short.
    const double scale = std::pow(10.0, 6.0 * getRandom(random) - 3.0);
    const double c = (getRandom(random) - 0.5) * scale;
    ASSERT_EQ(wrapfracposcomponent(c), steppos(c)) << std::setprecision(17) << c;
    ASSERT_EQ(wrapfracdelcomponent(c), stepdel(c)) << std::setprecision(17) << c;
  }
}

TEST(Wrapping, BranchFreeFormEqualsTheSteppingFormBitForBit)
{
  // The pair sums take every separation through wrapfracdelcomponent; its
  // branch-free form must give the very doubles of the floor-and-step form,
  // signs of zero included, near every half and whole number and far out.
  const auto same = [](double a, double b) { return std::signbit(a) == std::signbit(b) && (a == b || (a != a && b != b)); };
  // 0.49999999999999994 is the last double below 0.5; adding 0.5 to it rounds to 1.0, which would
  // trip a plain floor of c + 0.5. The large values lie around 2^51 and 2^52, where the spacing of
  // doubles grows until no halves are left.
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.5, -1.5, 2.0, -2.0, 0.49999999999999994,
                                -0.49999999999999994, 0.5000000000000001, -0.5000000000000001, 1e-320, -1e-320,
                                2251799813685247.5, -2251799813685247.5, 2251799813685248.0, 4503599627370495.5,
                                4503599627370497.0, -4503599627370497.0, 9007199254740992.0, 1e300, -1e300};
  for (double base : {0.0, 0.5, 1.0, 2.5, 3.0, 17.5, 1000.5, 123456.0, 1e9 + 0.5, 1e15 + 0.5})
    for (double sign : {1.0, -1.0}) {
      double up = sign * base, down = sign * base;
      // Walks 40 doubles each way, starting at the base itself, so that both sides of each
      // rounding boundary are covered.
      for (int k = 0; k < 40; ++k) {
        values.push_back(up);
        values.push_back(down);
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, -HUGE_VAL);
      }
    }
  Random random;
  initialiseRandom(random, 7);
  for (int i = 0; i < 200000; ++i) {
    // Scales from 2^-8 to 2^52 spread the draws evenly over the binary exponents, not just over
    // the largest values.
    const double scale = std::pow(2.0, 60.0 * getRandom(random) - 8.0);
    values.push_back((getRandom(random) - 0.5) * scale);
    values.push_back(std::round(getRandom(random) * 64.0) / 128.0 - 0.25);  // halves and quarters
  }
  for (double c : values)
    ASSERT_TRUE(same(wrapfracdelcomponent(c), wrapfracdelcomponentfar(c))) << std::setprecision(17) << c;
}

TEST(RandomVectors, DrawOrderAndRanges)
{
  Random random;
  const Vector top = unitvectorfrom(0.0, 1.0);
  expectsame(top, {0, 0, 1});
  // The first number is the turn about z, the second sets the height: a quarter turn at 0.5 points
  // along y. The cosine of a rounded quarter turn is not exactly 0, hence the tolerance.
  const Vector side = unitvectorfrom(0.25, 0.5);
  EXPECT_NEAR(side.x, 0.0, 1e-15);
  EXPECT_NEAR(side.y, 1.0, 1e-15);
  EXPECT_NEAR(side.z, 0.0, 1e-15);
  initialiseRandom(random, 3);
  // Separate declarators are evaluated from left to right, which fixes the order of the draws.
  // Seeding again with 3 replays them, so a component filled from the wrong draw shows up below.
  const double u1 = getRandom(random), u2 = getRandom(random), u3 = getRandom(random);
  initialiseRandom(random, 3);
  expectsame(cubic_vector(random), {u1 - 0.5, u2 - 0.5, u3 - 0.5});
  initialiseRandom(random, 3);
  expectsame(unit_vector(random), unitvectorfrom(u1, u2));
}
