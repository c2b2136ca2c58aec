// Unit cell, reciprocal vectors, the coarse grid and its box lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <vornax/bonding/clusters.h>
#include <vornax/core/numbers.h>
#include "structfixtures.h"
#include "support/vectorcheck.h"

using namespace vornax;

namespace {

// Makes the cell vectors first and then the reciprocal vectors, with the log captured so it does
// not clutter the test output. No grid is made, so a test that needs boxes calls makegrid itself.
Cell madecell(const std::vector<double>& params)
{
  Cell c;
  c.params = params;
  CaptureErr quiet;
  c.makecell(quiet.log);
  c.makestar(quiet.log);
  return c;
}
}  // namespace

TEST(Cell, CubicCellMessagesVectorsAndGrid)
{
  Cell c;
  c.params = {10, 10, 10, 90, 90, 90};
  CaptureErr err;
  c.makecell(err.log);
  c.makestar(err.log);
  c.makegrid(err.log);
  const std::vector<std::string> expected = {
      "Making cell vectors from parameters.",
      "Cell vectors made.",
      " 10.00000000   0.00000000   0.00000000",
      "  0.00000000  10.00000000   0.00000000",
      "  0.00000000   0.00000000  10.00000000",
      "Making reciprocal vectors.",
      // The cell vectors have left the stream fixed with 8 decimals.
      "Shortest cross-cell distance: 5.00000000",
      "Reciprocal vectors made.",
      // cos(90 degrees) is not quite 0, and the sign of the rest shows.
      "  0.10000000   0.00000000   0.00000000",
      " -0.00000000   0.10000000  -0.00000000",
      " -0.00000000   0.00000000   0.10000000",
      "Coarse gridding: 3,3,3 boxes.",
  };
  EXPECT_EQ(err.lines(), expected);
  EXPECT_DOUBLE_EQ(c.crossdist, 5.0);
  // No gridmin is set in this test, so the default box edge has to fit three times into 10, and
  // three boxes on each axis give 3 * 3 * 3 = 27.
  EXPECT_EQ(c.grid.size(), 27u);
}

TEST(Cell, HexagonalCellHasBAlongY)
{
  const Cell c = madecell({5, 5, 7, 90, 90, 120});
  expectnear(c.bvec, {0, 5, 0});
  expectnear(c.cvec, {0, 0, 7});
  // With b fixed along y and c along z, a takes up the whole 120 degree angle: x is 5 * sin(120) =
  // 4.33 and y is 5 * cos(120) = -2.5.
  expectnear(c.avec, {5 * std::sin(120 * degtorad), 5 * std::cos(120 * degtorad), 0});
  EXPECT_GE(c.avec.x, 0.0);
}

// Lengths and angles of the made vectors reproduce the parameters, and the
// reciprocal vectors are the dual basis, for skewed cells as well.
TEST(Cell, VectorsReproduceParametersAndReciprocalsAreDual)
{
  const std::vector<std::vector<double>> cells = {
      {9.7405, 15.266, 14.936, 90, 98.62, 90},
      {7, 8, 9, 70, 80, 100},
      {18.266, 18.266, 18.266, 60, 60, 60},
      {14.7146, 14.7146, 14.7146, 109.4712, 109.4712, 109.4712},
  };
  for (const auto& p : cells) {
    SCOPED_TRACE(testing::Message() << p[0] << " " << p[3] << " " << p[4] << " " << p[5]);
    const Cell c = madecell(p);
    const double a = std::sqrt(sq(c.avec)), b = std::sqrt(sq(c.bvec)), cc = std::sqrt(sq(c.cvec));
    EXPECT_NEAR(a, p[0], 1e-9);
    EXPECT_NEAR(b, p[1], 1e-9);
    EXPECT_NEAR(cc, p[2], 1e-9);
    // The angles are stored as in a crystal file: params[3] lies between b and c, params[4]
    // between a and c, params[5] between a and b.
    EXPECT_NEAR(std::acos(dot(c.bvec, c.cvec) / (b * cc)) * radtodeg, p[3], 1e-9);
    EXPECT_NEAR(std::acos(dot(c.avec, c.cvec) / (a * cc)) * radtodeg, p[4], 1e-9);
    EXPECT_NEAR(std::acos(dot(c.avec, c.bvec) / (a * b)) * radtodeg, p[5], 1e-9);
    // The products are 1 and not 2 pi, so the dot product of a Cartesian position with a
    // reciprocal vector is directly its fractional coordinate.
    EXPECT_NEAR(dot(c.astar, c.avec), 1, 1e-12);
    EXPECT_NEAR(dot(c.astar, c.bvec), 0, 1e-12);
    EXPECT_NEAR(dot(c.bstar, c.bvec), 1, 1e-12);
    EXPECT_NEAR(dot(c.cstar, c.cvec), 1, 1e-12);
    EXPECT_NEAR(dot(c.cstar, c.avec), 0, 1e-12);
    // crossdist is half the smallest distance between opposite faces.
    const double volume = std::fabs(dot(cross(c.avec, c.bvec), c.cvec));
    // The distance between two opposite faces is the volume over the area of that face. A cube of
    // edge 10 gives 1000 / 100 = 10, hence a crossdist of 5.
    const double wa = volume / std::sqrt(sq(cross(c.bvec, c.cvec)));
    const double wb = volume / std::sqrt(sq(cross(c.cvec, c.avec)));
    const double wc = volume / std::sqrt(sq(cross(c.avec, c.bvec)));
    EXPECT_NEAR(c.crossdist, 0.5 * std::min({wa, wb, wc}), 1e-9);
    // One component inside the cell, one below 0 and one above 1, so the wraps have to shift both
    // ways. Wrapping in Cartesian space must agree with wrapping the fractions.
    const Vector f(0.3, -0.7, 1.9);
    expectnear(c.carttofrac(c.fractocart(f)), f, 1e-12);
    expectnear(c.carttofrac(c.wrapcartpos(c.fractocart(f))), wrapfracpos(f), 1e-12);
    expectnear(c.carttofrac(c.wrapcartdel(c.fractocart(f))), wrapfracdel(f), 1e-12);
  }
}

// One cell with the gridmin set before makegrid, the gridmin expected afterwards and the expected
// box counts. The two gridmin values differ where makegrid replaces one that is too small or not a
// number.
struct GridCase {
  std::vector<double> params;
  double gridmin;
  double gridminafter;
  int nx, ny, nz;  // -1: any count within the grid limit will do (the cell is nonsense)
};

// A negative expectation only bounds the count on a single axis; the caller checks the product of
// the three axes against the same limit.
void expectcount(int n, int expected)
{
  if (expected < 0) {
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 4194304);
  } else {
    EXPECT_EQ(n, expected);
  }
}

// Box counts: width over box edge, truncated; a cell thinner than one box
// still gets one; absurd cells get a capped, small grid.
TEST(Cell, GridCounts)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A gridmin of 2 or NaN becomes 3, so a width of 10 gives 3 boxes. In the thin cell 2.5 / 3
  // truncates to 0 and is raised to 1, while 16.143 / 3 = 5.38 gives 5. The 450 cell has 150 cubed
  // = 3375000 boxes, still under the limit, so it is not capped. An angle of 0.001 leaves b and c
  // almost parallel: the widths across them shrink to nearly nothing and get one box each, while a
  // keeps its 3.
  const GridCase cases[] = {
      {{10, 10, 10, 90, 90, 90}, 2.0, 3.0, 3, 3, 3},
      {{10, 10, 10, 90, 90, 90}, 4.0, 4.0, 2, 2, 2},
      {{10, 10, 10, 90, 90, 90}, nan, 3.0, 3, 3, 3},
      {{2.5, 16.143, 13.939, 90, 90, 90}, 3.0, 3.0, 1, 5, 4},
      {{1e300, 1e300, 1e300, 90, 90, 90}, 3.0, 3.0, -1, -1, -1},
      {{1e6, 1e6, 1e6, 90, 90, 90}, 3.0, 3.0, -1, -1, -1},
      {{900, 10, 10, 90, 90, 90}, 3.0, 3.0, 300, 3, 3},       // long cells keep their exact counts
      {{450, 450, 450, 90, 90, 90}, 3.0, 3.0, 150, 150, 150},
      {{inf, 10, 10, 90, 90, 90}, 3.0, 3.0, -1, -1, -1},
      {{10, 10, 10, 0.001, 90, 90}, 3.0, 3.0, 3, 1, 1},
      {{10, 10, 10, 180, 90, 90}, 3.0, 3.0, -1, -1, -1},
      {{1e-300, 1e-300, 1e-300, 90, 90, 90}, 3.0, 3.0, 1, 1, 1},
      {{10, 10, 10, 90, 90, 90}, inf, inf, 1, 1, 1},
  };
  for (const GridCase& g : cases) {
    SCOPED_TRACE(testing::Message() << g.params[0] << " " << g.params[3] << " gridmin " << g.gridmin);
    Cell c = madecell(g.params);
    // gridmin must be in place before makegrid, which reads it and may also rewrite it.
    c.gridmin = g.gridmin;
    CaptureErr quiet;
    c.makegrid(quiet.log);
    EXPECT_EQ(c.gridmin, g.gridminafter);
    expectcount(c.nx, g.nx);
    expectcount(c.ny, g.ny);
    expectcount(c.nz, g.nz);
    // The cast comes first so that the product is formed in size_t and cannot overflow int if a
    // count is ever far too large.
    EXPECT_EQ(c.grid.size(), static_cast<std::size_t>(c.nx) * c.ny * c.nz);
    EXPECT_LE(c.grid.size(), 4194304u);  // never an enormous grid
  }
}

TEST(Cell, BoxIndexAlongAnAxis)
{
  // The counts are set by hand and no grid is made, because the index depends on them alone: 0.39
  // * 5 = 1.95 truncates to 1, and 0.999 * 4 = 3.996 to 3.
  Cell c;
  c.nx = 5;
  c.ny = 4;
  c.nz = 1;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(c.fracNx(0.0), 0);
  EXPECT_EQ(c.fracNx(0.39), 1);
  EXPECT_EQ(c.fracNx(1.0), 4);  // a wrap can give exactly 1.0
  EXPECT_EQ(c.fracNx(-0.01), 0);
  EXPECT_EQ(c.fracNy(0.999), 3);
  EXPECT_EQ(c.fracNz(0.7), 0);
  // Out-of-range input stays inside the grid.
  EXPECT_EQ(c.fracNx(1e20), 4);
  EXPECT_EQ(c.fracNx(-1e20), 0);
  EXPECT_EQ(c.fracNx(nan), 0);
  // z runs fastest, then y, then x: here 0 + 1 * (3 + 4 * 2) = 11.
  EXPECT_EQ(c.Ngrid(2, 3, 0), 0 + 1 * (3 + 4 * 2));
}

TEST(Cell, RemoveAndReplace)
{
  Cell c;
  c.nx = c.ny = c.nz = 2;
  c.grid.assign(8, {});
  // The atom number comes first, then the box along x, y and z. replace appends without looking
  // for an existing entry, so adding 7 twice lists it twice.
  c.replace(7, 1, 0, 1);
  c.replace(3, 1, 0, 1);
  c.replace(7, 1, 0, 1);
  c.remove(9, 1, 0, 1);  // absent: no change
  EXPECT_EQ(c.grid[static_cast<std::size_t>(c.Ngrid(1, 0, 1))], (std::vector<int>{7, 3, 7}));
  c.remove(7, 1, 0, 1);  // the later of two entries goes
  EXPECT_EQ(c.grid[static_cast<std::size_t>(c.Ngrid(1, 0, 1))], (std::vector<int>{7, 3}));
  // A box outside the grid is never touched.
  c.replace(1, 2, 0, 0);
  // With two boxes per axis, x = 2 would give index 8, one past the end, and x = -1 would give -4;
  // both calls must leave the lists alone.
  c.remove(1, -1, 0, 0);
  std::size_t listed = 0;
  for (const auto& box : c.grid) listed += box.size();
  EXPECT_EQ(listed, 2u);
}

TEST(Cell, PrintCell)
{
  Cell c;
  c.params = {10, 10, 10, 90, 90, 90};
  // Each number takes nine columns with four decimals, so a value of 100 or more still keeps one
  // blank before it.
  EXPECT_EQ(c.printcell(), "  10.0000  10.0000  10.0000  90.0000  90.0000  90.0000");
  c.params = {9.7405, 115.266, 0.5, 90, 98.62, 120};
  EXPECT_EQ(c.printcell(), "   9.7405 115.2660   0.5000  90.0000  98.6200 120.0000");
}

TEST(Grid, FillGridPlacesEveryAtomOnce)
{
  // A wrap can leave exactly 1.0; a hair below 0 truncates to box 0.
  const Structure s = smallstructure({10, 10, 15, 90, 90, 90},
                                     {makeatom("c", 1.0, 1.0, 1.0), makeatom("o", -0.01, 0.5, 0.0),
                                      makeatom("c", 0.0, 0.0, 0.0), makeatom("zn", 0.34, 0.67, 0.99)});
  // Boxes need not be equal in number: 10 / 3 gives 3 along a and b, 15 / 3 gives 5 along c.
  ASSERT_EQ(s.cell.nx, 3);
  ASSERT_EQ(s.cell.nz, 5);
  EXPECT_EQ(std::vector<int>({s.atoms[0].gridx, s.atoms[0].gridy, s.atoms[0].gridz}), std::vector<int>({2, 2, 4}));
  EXPECT_EQ(std::vector<int>({s.atoms[1].gridx, s.atoms[1].gridy, s.atoms[1].gridz}), std::vector<int>({0, 1, 0}));
  // 0.34 * 3 = 1.02, 0.67 * 3 = 2.01 and 0.99 * 5 = 4.95 truncate to 1, 2 and 4.
  EXPECT_EQ(std::vector<int>({s.atoms[3].gridx, s.atoms[3].gridy, s.atoms[3].gridz}), std::vector<int>({1, 2, 4}));
  // Checks both directions of the bookkeeping: each listed atom records the box it was found in,
  // and every atom is listed exactly once.
  std::vector<int> seen(s.atoms.size(), 0);
  for (std::size_t box = 0; box < s.cell.grid.size(); ++box)
    for (int q : s.cell.grid[box]) {
      ++seen[static_cast<std::size_t>(q)];
      const Atom& a = s.atoms[static_cast<std::size_t>(q)];
      EXPECT_EQ(static_cast<std::size_t>(s.cell.Ngrid(a.gridx, a.gridy, a.gridz)), box);
    }
  EXPECT_EQ(seen, std::vector<int>(s.atoms.size(), 1));
  // Ascending order within a box: atoms 0 and 2 share no box, 2 is in box 0 with nothing else.
  EXPECT_EQ(s.cell.grid[0], std::vector<int>({2}));
}

TEST(Grid, FillGridReportsAnAtomOutsideTheCell)
{
  Structure s;
  s.cell.params = {10, 10, 10, 90, 90, 90};
  s.atoms = {makeatom("c", 0.5, 0.5, 0.5), makeatom("c", 0.2, -1.5, 0.3), makeatom("c", 0.1, 0.1, 0.1)};
  {
    CaptureErr quiet;
    s.cell.makecell(quiet.log);
    s.cell.makestar(quiet.log);
    s.cell.makegrid(quiet.log);
  }
  CaptureErr err;
  EXPECT_FALSE(s.fillgrid(err.log));
  // -1.5 * 3 = -4.5 truncates to -4, which is reported and not clamped. Messages count atoms from
  // 1, so index 1 appears as atom 2.
  const std::vector<std::string> expected = {"ERROR: Atom 2 grid 0 -4 0",
                                             "Atom 2 is at 0.2,-1.5,0.3"};
  EXPECT_EQ(err.lines(), expected);
  std::size_t listed = 0;
  for (const auto& box : s.cell.grid) listed += box.size();
  EXPECT_EQ(listed, 1u);  // atoms placed so far stay; later ones are not placed
}

TEST(Grid, FillGridWithoutBoxesReportsWhichgrid)
{
  // The cell is never made, so the box list is empty and even index 0 lies outside it.
  Structure s;
  s.atoms = {makeatom("c", 0.5, 0.5, 0.5)};
  CaptureErr err;
  EXPECT_FALSE(s.fillgrid(err.log));
  ASSERT_EQ(err.lines().size(), 2u);
  EXPECT_EQ(err.lines()[0], "ERROR: Atom 1 whichgrid 0");
}

TEST(Grid, GridRemoveAndReplaceFollowTheAtomsBox)
{
  Structure s = smallstructure({10, 10, 10, 90, 90, 90}, {makeatom("c", 0.1, 0.1, 0.1), makeatom("c", 0.15, 0.2, 0.05),
                                                           makeatom("c", 0.9, 0.9, 0.9)});
  const std::size_t box0 = static_cast<std::size_t>(s.cell.Ngrid(0, 0, 0));
  EXPECT_EQ(s.cell.grid[box0], std::vector<int>({0, 1}));
  s.gridremove(0);
  s.gridreplace(0);
  // Putting an atom back appends it, so atom 0 now stands behind atom 1; the order within a box is
  // not restored.
  EXPECT_EQ(s.cell.grid[box0], std::vector<int>({1, 0}));
  // The removal must come before gridx changes, since the box is found from the indices stored in
  // the atom. Done the other way round, the old box would keep a stale entry.
  s.gridremove(0);
  s.atoms[0].gridx = 2;
  s.gridreplace(0);
  EXPECT_EQ(s.cell.grid[box0], std::vector<int>({1}));
  EXPECT_EQ(s.cell.grid[static_cast<std::size_t>(s.cell.Ngrid(2, 0, 0))], std::vector<int>({0}));
  s.gridremove(17);  // no such atom: nothing happens
  s.gridreplace(-1);
}

TEST(Grid, InitialiseSetsPositionsRolesAndGrid)
{
  Structure s;
  // The table name is in capitals while the atom says zn; they match because the table's name is
  // lowered.
  s.elements = {Element("c", 0, 0.7), Element("ZN", -1, 1.2)};
  s.cell.params = {10, 10, 10, 90, 90, 90};
  s.atoms = {makeatom("c", 0.5, 0.25, 0.0), makeatom("zn", 0.1, 0.2, 0.3)};
  CaptureErr err;
  ASSERT_TRUE(s.initialise(err.log, 2.0));
  const std::vector<std::string> lines = err.lines();
  // Eleven lines of cell vectors, then these two and nothing else.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[11], "Scanned 2 atoms for position and role.");
  EXPECT_EQ(lines[12], "Coarse gridding: 3,3,3 boxes.");
  EXPECT_NEAR(s.atoms[0].cart.x, 5.0, 1e-12);
  EXPECT_NEAR(s.atoms[0].cart.y, 2.5, 1e-12);
  EXPECT_EQ(s.atoms[1].elem, 1);
  EXPECT_EQ(s.atoms[1].role, -1);
  EXPECT_EQ(s.atoms[1].radius, 1.2);
  EXPECT_EQ(s.elements[1].name, "zn");  // the table keeps the lowered name
  // The 2.0 passed to initialise is raised to 3.0, which also explains the three boxes across 10.
  EXPECT_EQ(s.cell.gridmin, 3.0);
}

TEST(Grid, InitialiseStopsAtTheFirstUnknownElement)
{
  Structure s;
  s.elements = {Element("zn", -1, 1.2)};
  s.cell.params = {10, 10, 10, 90, 90, 90};
  // Only the table is lowered, not the atom names, so the capitalised Zn finds no match although
  // zn is present. The scan ends there and never reaches the third atom.
  s.atoms = {makeatom("zn", 0.5, 0.5, 0.5), makeatom("Zn", 0.1, 0.2, 0.3), makeatom("c", 0.2, 0.2, 0.2)};
  CaptureErr err;
  EXPECT_FALSE(s.initialise(err.log, 3.0));
  const std::vector<std::string> lines = err.lines();
  ASSERT_GE(lines.size(), 3u);
  // The note on the lower-case form and the command that converts the file follow.
  EXPECT_EQ(lines[lines.size() - 3], "Unrecognised element: Zn");
  EXPECT_EQ(s.atoms[1].elem, -1);
  EXPECT_EQ(s.atoms[2].cart.x, 0.0);  // later atoms keep their old positions
  // The grid is made only after all atoms have been recognised.
  EXPECT_TRUE(s.cell.grid.empty());
}

TEST(Grid, NewCellMovesAtomsWithTheCellAndRegrids)
{
  Structure s = smallstructure({10, 10, 10, 90, 90, 90}, {makeatom("c", 0.1, 0.2, 0.3), makeatom("o", 0.5, 0.6, 0.9)});
  // Clusters and ghosts correspond by index, and the polyhedron corresponds to the first cluster.
  // The ghosts and the polyhedron start empty, so whatever they hold later was filled in by
  // newcell.
  Cluster c;
  c.members = {0, 1};
  c.centre = Vector(1, 2, 3);
  c.shape = {nullvec, Vector(4, 4, 6)};
  s.clusters = {c, c};
  s.ghosts = {Cluster(), Cluster()};
  s.polys = {Poly()};
  {
    CaptureErr quiet;
    newcell(quiet.log, s, {20, 20, 20, 90, 90, 90});
  }
  // The fractional positions stay fixed while the cell grows: 0.5 * 20 = 10 and, along z, 0.9 * 20
  // = 18.
  EXPECT_NEAR(s.atoms[1].cart.x, 10.0, 1e-12);
  EXPECT_NEAR(s.atoms[1].cart.z, 18.0, 1e-12);
  EXPECT_EQ(s.cell.nx, 6);
  std::size_t listed = 0;
  for (const auto& box : s.cell.grid) listed += box.size();
  EXPECT_EQ(listed, 2u);  // the grid is remade, not added to
  // A tolerance of 0 demands that the ghost centres equal the cluster centres exactly, without
  // even a rounding difference.
  for (std::size_t j = 0; j < s.clusters.size(); ++j) expectnear(s.ghosts[j].centre, s.clusters[j].centre, 0);
  EXPECT_EQ(s.polys[0].members, s.clusters[0].members);
  expectnear(s.polys[0].centre, s.clusters[0].centre, 0);
  ASSERT_EQ(s.polys[0].shape.size(), s.clusters[0].shape.size());
}
