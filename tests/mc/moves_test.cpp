// The big and small cluster moves (their draws, their positions, the copies'
// grid boxes) and the clash test of a moved atom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <vornax/core/random.h>
#include <vornax/mc/moves.h>
#include <vornax/mc/volume.h>
#include <vornax/structure/boxwalk.h>
#include "structure/structfixtures.h"

using namespace vornax;

namespace {

constexpr double tight = 1e-12;

void expectnearvec(const Vector& got, const Vector& want, double tol = tight)
{
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// The first n draws after seeding, the generator left seeded again.
std::vector<double> drawsafter(Random& random, std::uint64_t seed, int n)
{
  initialiseRandom(random, seed);
  std::vector<double> u;
  for (int i = 0; i < n; ++i) u.push_back(getRandom(random));
  initialiseRandom(random, seed);
  return u;
}

// The direction named by two draws: azimuth from the first, height from the second.
Vector directionfrom(double u1, double u2)
{
  const double z = 2.0 * u2 - 1.0;
  const double r = std::sqrt(1.0 - z * z);
  const double phi = 2.0 * M_PI * u1;
  return {r * std::cos(phi), r * std::sin(phi), z};
}

// Right-handed turn of r by theta about the unit axis n (Rodrigues).
Vector turned(const Vector& r, const Vector& n, double theta)
{
  return r * std::cos(theta) + cross(n, r) * std::sin(theta) + n * (dot(n, r) * (1.0 - std::cos(theta)));
}

// A triclinic cell with a 3 x 3 x 4 grid and no atoms: the moves read only its cell.
Structure emptycell()
{
  return smallstructure({9.5, 10.0, 12.5, 80.0, 95.0, 105.0}, {});
}

// A cluster of n members with the given offsets, and as many atom copies.
Cluster clusterof(const std::vector<Vector>& shape, const Vector& centre)
{
  Cluster c;
  c.centre = centre;
  c.shape = shape;
  for (std::size_t i = 0; i < shape.size(); ++i) c.members.push_back(static_cast<int>(i));
  return c;
}

std::vector<Atom> copiesfor(const Cluster& c)
{
  Atom model = makeatom("c", 0.0, 0.0, 0.0);
  model.radius = 0.7;
  model.bondto = {42};
  std::vector<Atom> copies(c.shape.size(), model);
  for (std::size_t i = 0; i < copies.size(); ++i) copies[i].role = static_cast<int>(i % 2);
  return copies;
}

// Every copy inside the cell, its grid box the one its frac names, and the
// position the cluster's centre + shape (up to a lattice vector).
void expectplaced(const Cluster& c, const std::vector<Atom>& copies, const Cell& cell)
{
  ASSERT_EQ(copies.size(), c.shape.size());
  for (std::size_t k = 0; k < copies.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "copy " << k);
    const Atom& a = copies[k];
    for (double f : {a.frac.x, a.frac.y, a.frac.z}) {
      EXPECT_GE(f, 0.0);
      EXPECT_LE(f, 1.0);
    }
    expectnearvec(cell.fractocart(a.frac), a.cart, 1e-9);
    EXPECT_EQ(a.gridx, std::min(cell.nx - 1, static_cast<int>(std::floor(a.frac.x * cell.nx))));
    EXPECT_EQ(a.gridy, std::min(cell.ny - 1, static_cast<int>(std::floor(a.frac.y * cell.ny))));
    EXPECT_EQ(a.gridz, std::min(cell.nz - 1, static_cast<int>(std::floor(a.frac.z * cell.nz))));
    // The wanted position and the copy differ by whole cell vectors.
    const Vector off = cell.carttofrac(c.centre + c.shape[k]) - a.frac;
    for (double d : {off.x, off.y, off.z}) EXPECT_NEAR(d, std::round(d), 1e-9);
    // Fields other than the position stay as they were.
    EXPECT_EQ(a.name, "c");
    EXPECT_EQ(a.bondto, std::vector<int>{42});
  }
}

const std::vector<Vector> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

}  // namespace

TEST(Moves, BigMoveOrientsByTwoDirectionsAndCentresOnThreeDraws)
{
  Random random;
  const Structure s = emptycell();
  for (std::uint64_t seed : {1u, 77u, 20240601u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::vector<double> u = drawsafter(random, seed, 8);
    Cluster c = clusterof(axes, {100.0, -3.0, 2.0});
    std::vector<Atom> copies = copiesfor(c);
    mcbigrandom(random, c, copies, s);
    EXPECT_EQ(getRandom(random), u[7]) << "a big move takes seven draws";

    // The unit offsets go to p, a and e: p from the first two draws, a normal
    // to p and the second direction q, e completing a right-handed frame.
    const Vector p = directionfrom(u[0], u[1]);
    const Vector q = directionfrom(u[2], u[3]);
    Vector a = cross(q, p);
    a = a / std::sqrt(sq(a));
    expectnearvec(c.shape[0], p);
    expectnearvec(c.shape[1], a);
    expectnearvec(c.shape[2], cross(p, a));
    EXPECT_NEAR(dot(cross(c.shape[0], c.shape[1]), c.shape[2]), 1.0, tight);

    // The centre is the fractional point (u - 1/2) brought into [0, 1).
    auto intocell = [](double v) { return v < 0.0 ? v + 1.0 : v; };
    const Vector f{intocell(u[4] - 0.5), intocell(u[5] - 0.5), intocell(u[6] - 0.5)};
    expectnearvec(c.centre, s.cell.fractocart(f));
    expectplaced(c, copies, s.cell);
  }
}

TEST(Moves, BigMoveOfAPointClusterPutsEveryCopyOnTheCentre)
{
  Random random;
  const Structure s = emptycell();
  initialiseRandom(random, 5);
  Cluster c = clusterof({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 1, 1});
  std::vector<Atom> copies = copiesfor(c);
  mcbigrandom(random, c, copies, s);
  for (const Atom& a : copies) expectnearvec(a.cart, s.cell.wrapcartpos(c.centre));
  expectplaced(c, copies, s.cell);
}

TEST(Moves, SmallMoveShiftsAndTurnsBySixDraws)
{
  Random random;
  const Structure s = emptycell();
  const std::vector<Vector> shape = {{0.3, -1.2, 0.8}, {-1.1, 0.4, 0.2}, {0.5, 0.5, -1.4}, {0.0, 0.9, 0.1}};
  const Vector start{4.0, 2.0, 11.9};
  const double size = 0.7;
  for (std::uint64_t seed : {3u, 1234u, 987654u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::vector<double> u = drawsafter(random, seed, 7);
    Cluster c = clusterof(shape, start);
    std::vector<Atom> copies = copiesfor(c);
    mcsmallrandom(random, c, copies, s, size);
    EXPECT_EQ(getRandom(random), u[6]) << "a small move takes six draws";

    // Shift: direction from draws 1-2, length draw 5 times size.
    const Vector t = directionfrom(u[0], u[1]) * (u[4] * size);
    expectnearvec(c.centre, s.cell.wrapcartpos(start + t));
    // Turn: axis from draws 3-4, rotor length draw 6 times size over sqrt(4),
    // a rotor b turning by theta = 2 asin(|b| / 2).
    const Vector axis = directionfrom(u[2], u[3]);
    const double theta = 2.0 * std::asin(0.5 * u[5] * size / 2.0);
    for (std::size_t k = 0; k < shape.size(); ++k) expectnearvec(c.shape[k], turned(shape[k], axis, theta));
    expectplaced(c, copies, s.cell);
  }
}

TEST(Moves, SmallMoveOfSizeZeroKeepsTheShapeAndWrapsTheCentre)
{
  Random random;
  const Structure s = emptycell();
  const std::vector<Vector> shape = {{0.3, -1.2, 0.8}, {-1.1, 0.4, 0.2}};
  const std::vector<double> u = drawsafter(random, 99, 7);
  Cluster c = clusterof(shape, {-4.0, 31.0, -0.5});
  std::vector<Atom> copies = copiesfor(c);
  mcsmallrandom(random, c, copies, s, 0.0);
  EXPECT_EQ(getRandom(random), u[6]);
  for (std::size_t k = 0; k < shape.size(); ++k) expectnearvec(c.shape[k], shape[k]);
  expectnearvec(c.centre, s.cell.wrapcartpos({-4.0, 31.0, -0.5}));
  const Vector f = s.cell.carttofrac(c.centre);
  for (double v : {f.x, f.y, f.z}) {
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
  expectplaced(c, copies, s.cell);
}

TEST(Moves, RotorBeyondTwoIsTakenAsAHalfTurnAboutItsAxis)
{
  Random random;
  // Two members: a step size of 50 gives a rotor of up to 50 / sqrt(2), far
  // past the longest rotor (2, a half turn).
  const Structure s = emptycell();
  const std::vector<Vector> shape = {{1.0, 0.0, 0.0}, {-0.2, 0.7, 1.3}};
  const std::vector<double> u = drawsafter(random, 8, 6);
  ASSERT_GT(u[5] * 50.0 / std::sqrt(2.0), 2.0);
  Cluster c = clusterof(shape, {5, 5, 5});
  std::vector<Atom> copies = copiesfor(c);
  mcsmallrandom(random, c, copies, s, 50.0);
  const Vector n = directionfrom(u[2], u[3]);
  for (std::size_t k = 0; k < shape.size(); ++k) {
    const Vector half = n * (2.0 * dot(n, shape[k])) - shape[k];
    expectnearvec(c.shape[k], half, 1e-9);
  }
  expectplaced(c, copies, s.cell);
}

TEST(Moves, CopiesStayInsideTheCellOverManyMoves)
{
  Random random;
  const Structure s = emptycell();
  initialiseRandom(random, 4242);
  Cluster c = clusterof({{0, 0, 0}, {2.1, 0, 0}, {0, -3.3, 1}, {4.4, 4.4, -4.4}}, {0, 0, 0});
  std::vector<Atom> copies = copiesfor(c);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(testing::Message() << "move " << i);
    if (i % 3 == 0)
      mcbigrandom(random, c, copies, s);
    else
      mcsmallrandom(random, c, copies, s, 1.5);
    expectplaced(c, copies, s.cell);
    if (testing::Test::HasFailure()) break;
  }
}

// ---------------------------------------------------------------- clash tests

namespace {

// A cubic cell of 8 A (grid 2 x 2 x 2) holding the given atoms with their own
// radii and roles (element radii and roles replaced after initialising).
struct Placed {
  double x, y, z;  // fractional
  double radius;
  int role;
};

Structure clashcell(const std::vector<Placed>& placed, double edge = 8.0)
{
  std::vector<Atom> atoms;
  for (const Placed& p : placed) atoms.push_back(makeatom("c", p.x, p.y, p.z));
  Structure s = smallstructure({edge, edge, edge, 90, 90, 90}, atoms);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    s.atoms[i].radius = placed[i].radius;
    s.atoms[i].role = placed[i].role;
  }
  return s;
}

Atom probe(const Structure& s, double x, double y, double z, double radius, int role = 0)
{
  Atom a = makeatom("c", x, y, z);
  a.radius = radius;
  a.role = role;
  a.cart = s.cell.fractocart(a.frac);
  a.gridx = s.cell.fracNx(x);
  a.gridy = s.cell.fracNy(y);
  a.gridz = s.cell.fracNz(z);
  return a;
}

}  // namespace

TEST(Clash, StrictBelowTheSumOfRadiiLessTheTolerance)
{
  // One atom at x = 1 A (0.125 of 8 A); the probe at x = 1 + d. All the
  // distances below are exact in binary, so "exactly D" is exactly D.
  struct Case {
    double d, r1, r2, tol;
    bool clash;
  };
  const Case cases[] = {
      {2.0, 1.25, 1.25, 0.5, false},      // |delta| = D: no clash
      {1.96875, 1.25, 1.25, 0.5, true},   // just inside
      {2.03125, 1.25, 1.25, 0.5, false},
      {0.5, 0.125, 0.125, 1.25, true},    // D = -1: clashes within |D|
      {1.0, 0.125, 0.125, 1.25, false},   // |delta| = |D|
      {1.5, 0.125, 0.125, 1.25, false},
      {-1.75, 1.0, 1.0, 0.0, true},       // across the cell edge: minimum image
      {0.0, 0.125, 0.125, 0.25, false},   // D = 0: even on top there is no clash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "d " << c.d << " radii " << c.r1 << " " << c.r2 << " tol " << c.tol);
    const Structure s = clashcell({{0.125, 0.5, 0.5, c.r1, 0}});
    double x = (1.0 + c.d) / 8.0;
    if (x < 0.0) x += 1.0;
    const Atom a = probe(s, x, 0.5, 0.5, c.r2);
    CaptureErr err;
    EXPECT_EQ(mcinsertclash(err.log, a, s, {}, 1.25, c.tol), c.clash);
    EXPECT_EQ(err.str(), c.clash ? "Rejecting clash with atom 1.\n" : "");
  }
}

TEST(Clash, TheTwoFormsAndTheirMessages)
{
  const Structure s = clashcell({{0.9, 0.9, 0.9, 1.0, 0}, {0.125, 0.5, 0.5, 1.0, 0}});
  const Atom a = probe(s, 0.25, 0.5, 0.5, 1.0);
  {
    CaptureErr err;
    EXPECT_TRUE(mcinsertclash(err.log, a, s, 1.0, 0.1));
    EXPECT_EQ(err.str(), "Rejecting clash with atom 2 of current structure.\n");
  }
  {
    CaptureErr err;
    EXPECT_TRUE(mcinsertclash(err.log, a, s, std::vector<int>{0}, 1.0, 0.1));
    EXPECT_EQ(err.str(), "Rejecting clash with atom 2.\n");
  }
}

TEST(Clash, MovingAtomsAreIgnored)
{
  // The probe sits exactly on atom 2 (its own old position) and 1.5 A from atom 1.
  const Structure s = clashcell({{0.3125, 0.5, 0.5, 1.0, 0}, {0.5, 0.5, 0.5, 1.0, 1}, {0.9, 0.1, 0.1, 1.0, 0}});
  const Atom a = probe(s, 0.5, 0.5, 0.5, 1.0, 1);
  CaptureErr err;
  EXPECT_FALSE(mcinsertclash(err.log, a, s, std::vector<int>{0, 1}, 1.0, 0.1));
  EXPECT_TRUE(mcinsertclash(err.log, a, s, std::vector<int>{1}, 1.0, 0.1));
  EXPECT_TRUE(mcinsertclash(err.log, a, s, std::vector<int>{0}, 1.0, 0.1));
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"Rejecting clash with atom 1.", "Rejecting clash with atom 2."}));
}

TEST(Clash, ReactiveVirtualAtomsNeitherClashNorAreClashedWith)
{
  const Structure s = clashcell({{0.5, 0.5, 0.5, 1.0, 2}, {0.5, 0.5, 0.5, 1.0, 0}});
  CaptureErr err;
  // A reactive virtual probe on top of an ordinary atom.
  EXPECT_FALSE(mcinsertclash(err.log, probe(s, 0.5, 0.5, 0.5, 1.0, 2), s, {}, 1.0, 0.1));
  EXPECT_FALSE(mcinsertclash(err.log, probe(s, 0.5, 0.5, 0.5, 1.0, 2), s, 1.0, 0.1));
  // An ordinary probe meets the virtual atom 1 first and passes it over for atom 2.
  EXPECT_TRUE(mcinsertclash(err.log, probe(s, 0.5, 0.5, 0.5, 1.0, 0), s, {}, 1.0, 0.1));
  EXPECT_FALSE(mcinsertclash(err.log, probe(s, 0.5, 0.5, 0.5, 1.0, 0), s, std::vector<int>{1}, 1.0, 0.1));
  EXPECT_EQ(err.lines(), std::vector<std::string>{"Rejecting clash with atom 2."});
}

TEST(Clash, StopsAtTheFirstClashInWalkOrder)
{
  // Three atoms overlapping the probe: one message, for the first one the
  // walk meets (the box of lowest x first, list order within a box).
  const Structure s = clashcell({{0.55, 0.5, 0.5, 1.0, 0}, {0.45, 0.5, 0.5, 1.0, 0}, {0.46, 0.5, 0.5, 1.0, 0}});
  ASSERT_EQ(s.cell.nx, 2);
  CaptureErr err;
  EXPECT_TRUE(mcinsertclash(err.log, probe(s, 0.5, 0.5, 0.5, 1.0), s, {}, 1.0, 0.1));
  EXPECT_EQ(err.lines(), std::vector<std::string>{"Rejecting clash with atom 2."});
}

TEST(Clash, ReachGrowsWithTheLargestRadius)
{
  // A 30 A cell in ten 3 A boxes. The probe at x = 2.9 A (box 0) and an atom at
  // 6.1 A (box 2), both of radius 2: they clash (3.2 < 3.9), which only a reach
  // of two boxes, ceil(2 * 2 / 3), can see.
  const Structure s = clashcell({{6.1 / 30.0, 0.5, 0.5, 2.0, 0}}, 30.0);
  ASSERT_EQ(s.cell.nx, 10);
  const Atom a = probe(s, 2.9 / 30.0, 0.5, 0.5, 2.0);
  ASSERT_EQ(a.gridx, 0);
  ASSERT_EQ(s.atoms[0].gridx, 2);
  CaptureErr err;
  EXPECT_TRUE(mcinsertclash(err.log, a, s, {}, 2.0, 0.1));
  // With a largest radius of 1.5 the reach is one box and the atom is not looked at.
  EXPECT_FALSE(mcinsertclash(err.log, a, s, {}, 1.5, 0.1));
  // A reach far beyond any integer still walks the whole cell once.
  EXPECT_TRUE(mcinsertclash(err.log, a, s, {}, 1e300, 0.1));
  EXPECT_FALSE(mcinsertclash(err.log, a, s, {}, std::numeric_limits<double>::infinity(), 5.0));
  EXPECT_EQ(err.lines().size(), 2u);
}

namespace {

// The clash test before the radii bound: every box of the reach, walk order.
int wholereachclash(const Atom& atom, const Structure& s, const std::vector<int>& ignore, double maxradius,
                    double tol)
{
  if (atom.role == rolereactivevirtual) return -1;
  return firstneighbouratom(s, atom, std::ceil(2.0 * maxradius / s.cell.gridmin), [&](int q) {
    const Atom& other = s.atoms[static_cast<std::size_t>(q)];
    if (other.role == rolereactivevirtual) return false;
    const double D = other.radius + atom.radius - tol;
    return sq(s.cell.fractocart(wrapfracdel(atom.frac - other.frac))) < D * D &&
           std::find(ignore.begin(), ignore.end(), q) == ignore.end();
  });
}

// The whole-structure clash test before the radii bound.
bool wholereachfirstclash(const Structure& s, double maxradius, double tol, int& first, int& second)
{
  const double reach = std::ceil(2.0 * maxradius / s.cell.gridmin);
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& atom = s.atoms[i];
    if (atom.role == rolereactivevirtual) continue;
    const bool found =
        forneighbourboxesuntil(s.cell, atom.gridx, atom.gridy, atom.gridz, reach, [&](const std::vector<int>& box) {
          for (int q : box) {
            if (static_cast<std::size_t>(q) <= i) continue;
            const Atom& other = s.atoms[static_cast<std::size_t>(q)];
            if (other.role == rolereactivevirtual || bonded(atom, other)) continue;
            const double D = other.radius + atom.radius - tol;
            if (sq(s.cell.fractocart(wrapfracdel(atom.frac - other.frac))) < D * D) {
              second = q;
              return true;
            }
          }
          return false;
        });
    if (found) {
      first = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

// Given the structure's radii the clash tests pass over the boxes too far for
// any clash: the same first clash as the walk over every box of the reach, on
// right-angled, skewed and narrow cells, with atoms on box faces, radii of
// several sizes (a tolerance above them too: clashes within |D|), reactive
// virtual atoms and ignored atoms.
TEST(Clash, TheRadiiBoundFindsTheFirstClashOfTheWholeReach)
{
  struct CellCase {
    const char* what;
    std::vector<double> params;
    int atoms;
  };
  const CellCase cells[] = {
      {"cubic", {14, 14, 14, 90, 90, 90}, 160},
      {"orthorhombic", {10, 17, 12.5, 90, 90, 90}, 140},
      {"skewed", {13, 14, 15, 70, 110, 125}, 150},
      {"very skewed", {12, 13, 16, 60, 62, 58}, 120},
      {"narrow", {5.5, 6.5, 7.0, 80, 95, 100}, 20},
  };
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const CellCase& cc : cells)
    for (double tol : {0.1, 0.9, 2.5}) {
      SCOPED_TRACE(testing::Message() << cc.what << ", tolerance " << tol);
      Structure s = randomstructure(cc.params, cc.atoms, 17);
      // Some atoms on box faces, some radii of their own, some virtual.
      for (std::size_t i = 0; i < s.atoms.size(); i += 5) {
        Atom& a = s.atoms[i];
        a.frac.x = static_cast<double>(static_cast<int>(u(rng) * s.cell.nx)) / s.cell.nx;
        a.cart = s.cell.fractocart(a.frac);
      }
      for (std::size_t i = 0; i < s.atoms.size(); i += 7) s.atoms[i].radius = 0.2 + 1.3 * u(rng);
      for (std::size_t i = 3; i < s.atoms.size(); i += 11) s.atoms[i].role = rolereactivevirtual;
      for (auto& box : s.cell.grid) box.clear();
      CaptureErr quiet;
      ASSERT_TRUE(s.fillgrid(quiet.log));
      const ClashRadii radii = clashradii(s);
      ASSERT_TRUE(radii.any);
      int clashes = 0, free = 0;
      for (int t = 0; t < 300; ++t) {
        double x = u(rng), y = u(rng), z = u(rng);
        if (t % 4 == 0) y = static_cast<double>(static_cast<int>(y * s.cell.ny)) / s.cell.ny;
        Atom a = probe(s, x, y, z, t % 3 == 0 ? 1.2 : 0.3 + 0.9 * u(rng), t % 17 == 0 ? rolereactivevirtual : 0);
        std::vector<int> ignore;
        for (int k = 0; k < 3; ++k) ignore.push_back(static_cast<int>(rng() % s.atoms.size()));
        const double maxradius = t % 5 == 0 ? 0.8 : 1.5;
        const int want = wholereachclash(a, s, ignore, maxradius, tol);
        CaptureErr err;
        EXPECT_EQ(mcinsertclash(err.log, a, s, ignore, maxradius, tol, radii), want >= 0) << "probe " << t;
        EXPECT_EQ(err.str(), want >= 0 ? "Rejecting clash with atom " + std::to_string(want + 1) + ".\n" : "");
        ++(want >= 0 ? clashes : free);
      }
      EXPECT_GT(clashes, 10);
      EXPECT_GT(free, 10);
      // The whole structure's first clashing pair, as the volume trials test it.
      int first = -1, second = -1, wantfirst = -1, wantsecond = -1;
      const bool found = mcfirstclash(s, 1.5, tol, first, second);
      EXPECT_EQ(found, wholereachfirstclash(s, 1.5, tol, wantfirst, wantsecond));
      if (found) {
        EXPECT_EQ(first, wantfirst);
        EXPECT_EQ(second, wantsecond);
      }
    }
}

// The bound itself: unknown or unbounded radii walk the whole reach, no atom
// that can clash ends the test at once.
TEST(Clash, TheRadiiBoundsEdges)
{
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(clashlimit2(ClashRadii{}, 1.0, 0.1), inf);
  ClashRadii none;
  none.known = true;
  EXPECT_EQ(clashlimit2(none, 1.0, 0.1), -1.0);
  ClashRadii some{true, true, 0.5, 1.5};
  EXPECT_NEAR(clashlimit2(some, 1.0, 0.1), 2.4 * 2.4, 1e-7);
  EXPECT_NEAR(clashlimit2(some, 0.25, 3.0), 2.25 * 2.25, 1e-7);  // |0.5 + 0.25 - 3| is the farther
  EXPECT_EQ(clashlimit2(some, inf, 0.1), inf);
  EXPECT_EQ(clashlimit2(some, std::nan(""), 0.1), -1.0);
  EXPECT_EQ(clashlimit2(ClashRadii{true, true, -inf, 1.0}, inf, 0.1), inf);
  // A radius that is no number never clashes and is left out.
  Structure s = clashcell({{0.2, 0.5, 0.5, std::nan(""), 0}, {0.6, 0.5, 0.5, 0.75, 0}, {0.9, 0.5, 0.5, 2.0, 2}});
  const ClashRadii r = clashradii(s);
  EXPECT_TRUE(r.known && r.any);
  EXPECT_EQ(r.least, 0.75);
  EXPECT_EQ(r.most, 0.75);
}
