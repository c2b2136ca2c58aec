// Ideal shapes: orientation on the real vertices with their numbering kept,
// the fallbacks for badly distorted polyhedra, and random ideal shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <vornax/core/numbers.h>
#include <vornax/core/random.h>
#include <vornax/shapes/Rotors.h>
#include <vornax/shapes/ghosts.h>
#include "support/vectorcheck.h"

using namespace vornax;

namespace {


// Unit vertex directions of the ideal shapes, centre atom not included.
std::vector<Vector> unitvertices(int type)
{
  const double r = 1.0 / 3.0, s2 = std::sqrt(2.0), s3 = std::sqrt(3.0);
  switch (type) {
    case shapetet: return {{1, 0, 0}, {-r, 2 * s2 * r, 0}, {-r, -s2 * r, s2 / s3}, {-r, -s2 * r, -s2 / s3}};
    case shapeoct: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    case shapetri: return {{1, 0, 0}, {-0.5, s3 / 2, 0}, {-0.5, -s3 / 2, 0}};
    case shapesqu: return {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    default: return {};
  }
}

// A polyhedron whose real offsets are the given vertices (scaled, turned,
// with the centre atom displaced by shift from the cluster centre).
Poly realpoly(int type, double length, const std::vector<Vector>& vertices, const Vector& shift)
{
  Poly p;
  p.type = type;
  p.length = length;
  p.members.resize(vertices.size() + 1);
  std::iota(p.members.begin(), p.members.end(), 10);
  p.shape.push_back(shift);
  for (const Vector& v : vertices) p.shape.push_back(shift + v);
  return p;
}

std::vector<Vector> turned(const std::vector<Vector>& vs, const Vector& rotor, double scale)
{
  std::vector<Vector> out;
  for (const Vector& v : vs) out.push_back(rotated(v, rotor, Xval(rotor)) * scale);
  return out;
}

}  // namespace

// Every ordering of the vertices of a perfect shape, in a general orientation,
// comes back unchanged: each vertex keeps its number on its own direction.
TEST(Ghosts, PerfectShapesComeBackInTheirOwnVertexOrder)
{
  const Vector rotor(0.3, -0.7, 0.45);
  for (const int type : {shapetet, shapeoct, shapetri, shapesqu}) {
    const std::vector<Vector> ideal = turned(unitvertices(type), rotor, 1.0);
    std::vector<int> order(ideal.size());
    std::iota(order.begin(), order.end(), 0);
    int permutations = 0;
    do {
      std::vector<Vector> real;
      for (int k : order) real.push_back(ideal[k] * 2.1);  // real size differs from the specified one
      Poly p = realpoly(type, 1.9, real, {0.01, -0.02, 0.03});
      const std::vector<int> members = p.members;
      perfectghost(p);
      SCOPED_TRACE(testing::Message() << "type " << type << " permutation " << permutations);
      ASSERT_EQ(p.shape.size(), real.size() + 1);
      expectnear(p.shape[0], {0, 0, 0}, 0);
      for (std::size_t k = 0; k < real.size(); ++k) expectnear(p.shape[k + 1], real[k] * (1.9 / 2.1), 1e-12);
      EXPECT_EQ(p.members, members);
      ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(Ghosts, TetrahedronFollowsTheHandednessOfItsRealVertices)
{
  // A distorted tetrahedron and its mirror image in the plane of vertices 1, 2
  // and the centre: ideal vertices 1 and 2 stay, 3 and 4 change sides.
  const std::vector<Vector> real = {{1.9, 0.1, 0}, {-0.5, 1.8, 0.1}, {-0.7, -1.0, 1.5}, {-0.6, -0.9, -1.7}};
  std::vector<Vector> mirror = real;
  for (Vector& v : mirror) v.z = -v.z;
  Poly a = realpoly(shapetet, 2.0, real, {});
  Poly b = realpoly(shapetet, 2.0, mirror, {});
  perfectghost(a);
  perfectghost(b);
  for (std::size_t k = 1; k <= 4; ++k) {
    EXPECT_NEAR(std::sqrt(sq(a.shape[k])), 2.0, 1e-12);
    Vector m = b.shape[k];
    m.z = -m.z;
    expectnear(a.shape[k], m, 1e-12);
    EXPECT_GT(dot(a.shape[k], real[k - 1]), 0.0) << k;
    for (std::size_t j = 1; j < k; ++j) EXPECT_NEAR(dot(a.shape[k], a.shape[j]), -4.0 / 3.0, 1e-12);
  }
  EXPECT_GT(a.shape[3].z, 0.0);
  EXPECT_LT(b.shape[3].z, 0.0);
}

TEST(Ghosts, SquareTransToVertexThree)
{
  Poly p = realpoly(shapesqu, 2.0, {{1.9, 0.2, 0}, {0.1, -2.0, 0.1}, {-2.1, 0, 0}, {0.3, 1.8, 0}}, {});
  perfectghost(p);
  Vector un(1.9, 0.2, 0);
  un.norm();
  expectnear(p.shape[1], un * 2.0, 1e-12);
  expectnear(p.shape[3], p.shape[1] * -1.0, 1e-12);
  Vector v = Vector(0.3, 1.8, 0) - dot(Vector(0.3, 1.8, 0), un) * un;
  v.norm();
  expectnear(p.shape[4], v * 2.0, 1e-12);
  expectnear(p.shape[2], v * -2.0, 1e-12);
}

// With no vertex on the far side of vertex 1 the least aligned one is taken as
// its opposite; every slot is filled exactly once.
TEST(Ghosts, DistortedSquareAndOctahedronFillEverySlotOnce)
{
  Random random;
  auto dir = [](double degrees) {
    return Vector(std::cos(degrees * degtorad), std::sin(degrees * degtorad), 0) * 2.0;
  };
  Poly sq4 = realpoly(shapesqu, 1.0, {dir(0), dir(30), dir(60), dir(80)}, {});
  perfectghost(sq4);
  expectnear(sq4.shape[1], {1, 0, 0}, 1e-12);
  expectnear(sq4.shape[4], {-1, 0, 0}, 1e-12);  // least aligned with vertex 1
  expectnear(sq4.shape[3], {0, 1, 0}, 1e-12);   // the far one of the pair (2, 3)
  expectnear(sq4.shape[2], {0, -1, 0}, 1e-12);

  // Octahedra squeezed and sheared at random: the six ideal directions are
  // +-u, +-v, +-w with w = u x v, each used once.
  initialiseRandom(random, 11);
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<Vector> real;
    for (int k = 0; k < 6; ++k) real.push_back(unit_vector(random) * (1.0 + getRandom(random)));
    Poly p = realpoly(shapeoct, 1.5, real, cubic_vector(random));
    perfectghost(p);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    std::vector<int> partners(7, 0);
    for (std::size_t i = 1; i <= 6; ++i) {
      EXPECT_NEAR(sq(p.shape[i]), 2.25, 1e-9);
      for (std::size_t j = 1; j < i; ++j) {
        const double d = dot(p.shape[i], p.shape[j]) / 2.25;
        if (d < -0.5) {
          EXPECT_NEAR(d, -1.0, 1e-9);
          ++partners[i];
          ++partners[j];
        } else {
          EXPECT_NEAR(d, 0.0, 1e-9);
        }
      }
    }
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_EQ(partners[i], 1) << i;
    // Three distinct axes among the six directions.
    std::vector<Vector> axes;
    for (std::size_t i = 1; i <= 6; ++i) {
      bool seen = false;
      for (const Vector& a : axes) seen = seen || std::fabs(dot(a, p.shape[i])) > 1.0;
      if (!seen) axes.push_back(p.shape[i]);
    }
    ASSERT_EQ(axes.size(), 3u);
    // Entry 1 always lies along real vertex 1.
    expectnear(p.shape[1], real[0] * (1.5 / std::sqrt(sq(real[0]))), 1e-9);
  }
}

TEST(Ghosts, OctahedronLeftOversOnOneSideStillSplit)
{
  // Vertices 1 and 4, 2 and 5 are trans pairs; 3 and 6 both lie above the plane.
  Poly p = realpoly(shapeoct, 1.0, {{1, 0, 0}, {0, 1, 0}, {0.2, 0.1, 1}, {-1, 0, 0}, {0, -1, 0}, {-0.1, 0.3, 0.6}},
                    {});
  perfectghost(p);
  expectnear(p.shape[1], {1, 0, 0}, 1e-12);
  expectnear(p.shape[4], {-1, 0, 0}, 1e-12);
  expectnear(p.shape[5], {0, -1, 0}, 1e-12);  // trans to vertex 2: v along its own direction
  expectnear(p.shape[2], {0, 1, 0}, 1e-12);
  // N = r5 x r1 = (0,0,1): both left-overs are on its positive side; vertex 6 is
  // nearer the other side, so it takes w = u x v = (0,0,-1) and vertex 3 takes -w.
  expectnear(p.shape[6], {0, 0, -1}, 1e-12);
  expectnear(p.shape[3], {0, 0, 1}, 1e-12);
}

TEST(Ghosts, BarLiesAlongTheRealPairAboutItsMidpoint)
{
  Poly p;
  p.type = shapebar;
  p.length = 3.0;
  p.members = {4, 9};
  p.shape = {{0.3, 0.4, 0}, {-0.3, -0.4, 0}};
  perfectghost(p);
  expectnear(p.shape[0], {0.9, 1.2, 0}, 1e-12);
  expectnear(p.shape[1], {-0.9, -1.2, 0}, 1e-12);
  // Two atoms at one place: no direction, nothing made up.
  p.shape = {{0, 0, 0}, {0, 0, 0}};
  perfectghost(p);
  expectnear(p.shape[0], {0, 0, 0}, 0);
  expectnear(p.shape[1], {0, 0, 0}, 0);
}

TEST(Ghosts, IncompleteOrUnknownPolyhedraAreLeftAlone)
{
  Poly p = realpoly(shapeoct, 1.0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.5, 0, 0});
  const std::vector<Vector> before = p.shape;
  perfectghost(p);
  for (std::size_t k = 0; k < before.size(); ++k) expectnear(p.shape[k], before[k], 0);
  p.type = 7;
  perfectghost(p);
  for (std::size_t k = 0; k < before.size(); ++k) expectnear(p.shape[k], before[k], 0);
}

TEST(Ghosts, BuildGhostMakesIdealShapesInRandomOrientations)
{
  Random random;
  const int types[] = {shapetet, shapeoct, shapetri, shapesqu, shapebar, 0, 9};
  for (const int type : types) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    initialiseRandom(random, 99);
    for (int k = 0; k < 4; ++k) getRandom(random);
    const double fifth = getRandom(random);
    initialiseRandom(random, 99);
    Poly p;
    p.type = type;
    p.length = 2.5;
    p.centre = {1, 2, 3};
    p.members = {42};
    p.shape = {{7, 7, 7}};
    buildghost(random, p);
    EXPECT_EQ(getRandom(random), fifth);  // four draws whatever the shape
    expectnear(p.centre, {1, 2, 3}, 0);
    if (type == 0 || type == 9) {
      EXPECT_EQ(p.members, std::vector<int>{42});
      ASSERT_EQ(p.shape.size(), 1u);
      continue;
    }
    const std::vector<Vector> ideal = unitvertices(type);
    const std::size_t n = type == shapebar ? 2 : ideal.size() + 1;
    ASSERT_EQ(p.members.size(), n);
    ASSERT_EQ(p.shape.size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(p.members[i], static_cast<int>(i));
    if (type == shapebar) {
      EXPECT_NEAR(sq(p.shape[0]), 1.5625, 1e-12);
      expectnear(p.shape[1], p.shape[0] * -1.0, 1e-15);
      continue;
    }
    expectnear(p.shape[0], {0, 0, 0}, 0);
    // Same shape as the ideal one: the same lengths and mutual angles, in table order.
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = 1; j <= i; ++j)
        EXPECT_NEAR(dot(p.shape[i], p.shape[j]), 6.25 * dot(ideal[i - 1], ideal[j - 1]), 1e-12) << i << "," << j;
    if (type == shapeoct) {
      expectnear(cross(p.shape[1], p.shape[2]), p.shape[3] * 2.5, 1e-12);
    }
    if (type == shapetet) {
      EXPECT_GT(dot(cross(p.shape[1], p.shape[2]), p.shape[3]), 0.0);
    }
  }
  Poly a, b;
  a.type = b.type = shapetet;
  a.length = b.length = 1.0;
  initialiseRandom(random, 1);
  buildghost(random, a);
  buildghost(random, b);
  EXPECT_GT(sq(a.shape[1] - b.shape[1]), 1e-6);
}
