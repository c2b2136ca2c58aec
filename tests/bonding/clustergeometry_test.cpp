// Cluster geometry: the simple nearest-image form and the chain-following
// form, on small cells where the right answer is known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <vornax/bonding/records.h>
#include "bonding/capture.h"
#include <vornax/bonding/clusters.h>
#include <vornax/core/text.h>

using namespace vornax;

namespace {

// Carbon atoms at the given cartesian x (y = z = 1) in a cubic cell of edge a.
Structure lineofatoms(double a, const std::vector<double>& xs)
{
  Structure s;
  s.elements = {Element("c", 0, 0.7)};
  s.cell.params = {a, a, a, 90, 90, 90};
  for (double x : xs) {
    Atom atom;
    atom.name = "c";
    // Positions are given to the structure as fractions of the cell edge, so each cartesian value
    // is divided by a. The cart values read later come from initialise.
    atom.frac = Vector(x / a, 1.0 / a, 1.0 / a);
    s.atoms.push_back(atom);
  }
  StderrCapture quiet;
  EXPECT_TRUE(s.initialise(quiet.log, 3.0));
  return s;
}

Cluster withmembers(std::vector<int> members)
{
  Cluster c;
  c.members = std::move(members);
  return c;
}

// The chain-following placement as first written: for each unplaced member,
// scan every member in order for a placed one whose neighbour list holds it.
std::vector<Vector> plainplacement(const Structure& s, const Cluster& c, bool& ok)
{
  const std::size_t n = c.members.size();
  std::vector<std::vector<int>> near(n);
  // The neighbour lists are taken once per member, with a reach of 4 angstrom. Two members further
  // apart than that can be joined only through other members.
  for (std::size_t q = 0; q < n; ++q) near[q] = s.nearlist(c.members[q], 4.0);
  std::vector<Vector> rel(n, nullvec);
  std::vector<bool> placed(n, false);
  // The first member is the origin, and the other positions are relative to it until the mean is
  // taken off.
  placed[0] = true;
  for (std::size_t pass = 1;; ++pass) {
    // A pass that makes progress places at least one member. With n members, at most n - 1 passes
    // place something and one more confirms, so going beyond n means that some member cannot be
    // reached.
    if (pass > n) {
      ok = false;
      return rel;
    }
    bool all = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (placed[i]) continue;
      all = false;
      for (std::size_t q = 0; q < n; ++q) {
        if (!placed[q] || !isin(c.members[i], near[q])) continue;
        // Only the step from the placed neighbour is wrapped to its nearest image, and it is added
        // to a position that is itself not wrapped. That lets a chain grow longer than half the
        // cell without folding back.
        rel[i] = rel[q] + s.cell.wrapcartdel(s.atoms[static_cast<std::size_t>(c.members[i])].cart -
                                             s.atoms[static_cast<std::size_t>(c.members[q])].cart);
        placed[i] = true;
        // The first placed neighbour in member order decides the path. Another path could give a
        // sum that differs in its last bits, and the random test compares exactly.
        break;
      }
    }
    if (all) break;
  }
  ok = true;
  return rel;
}

}  // namespace

// Atoms at 0.2 and 9.8 are 0.4 apart across the face, so the centre is 0 and the shape is 0.2 and
// -0.2.
TEST(FormCluster, NearestImageAcrossTheFaceAndCentreOutsideTheCell)
{
  Structure s = lineofatoms(10.0, {0.2, 9.8, 0.1, 9.5});
  Cluster across = withmembers({0, 1});
  formcluster(s, across);
  EXPECT_NEAR(across.centre.x, 0.0, 1e-12);
  ASSERT_EQ(across.shape.size(), 2u);
  EXPECT_NEAR(across.shape[0].x, 0.2, 1e-12);
  EXPECT_NEAR(across.shape[1].x, -0.2, 1e-12);
  EXPECT_NEAR(across.size, 0.2, 1e-12);
  EXPECT_FALSE(across.oversized);

  // Here 9.5 is taken as -0.5 beside 0.1, and the mean is -0.2. The simple form leaves this centre
  // outside the cell, unlike newformcluster.
  Cluster outside = withmembers({2, 3});
  formcluster(s, outside);
  EXPECT_NEAR(outside.centre.x, -0.2, 1e-12);
  EXPECT_NEAR(outside.centre.y, 1.0, 1e-12);
}

TEST(FormCluster, OversizedJustBeyondNineTenthsOfCrossdist)
{
  // One factor lies just below the limit and one just above, so the flag has to change between
  // them.
  for (double factor : {1.0 - 1e-9, 1.0 + 1e-9}) {
    SCOPED_TRACE(factor);
    // A structure without atoms is enough to read crossdist from the cell before the real
    // positions are chosen.
    Structure probe = lineofatoms(10.0, {});
    const double r = 0.9 * probe.cell.crossdist * factor;
    Structure s = lineofatoms(10.0, {5.0 - r, 5.0, 5.0 + r});
    // The middle atom is listed first because the simple form places the others by nearest image
    // from the first member. Each end is then r away, whereas the ends are 2r apart and would fold
    // if measured from one another.
    Cluster c = withmembers({1, 0, 2});
    formcluster(s, c);
    EXPECT_NEAR(c.size, r, 1e-9);
    EXPECT_EQ(c.oversized, factor > 1.0);
  }
}

TEST(NewFormCluster, FollowsTheChainWhereTheSimpleFormFolds)
{
  Messages log;
  // A chain 12 angstrom long in a 20 angstrom cell, listed so that members
  // are placed one per pass: the last pass that places anything is pass 4,
  // and pass 5 (the member count) confirms.
  Structure s = lineofatoms(20.0, {1, 4, 7, 10, 13});
  // The atoms stand at 1, 13, 10, 7 and 4 in this order. Pass 1 can reach only the last one, at 4,
  // then 7, 10 and 13 follow in one pass each. A pass limit one lower would turn this into a
  // failure.
  Cluster chain = withmembers({0, 4, 3, 2, 1});
  Cluster folded = chain;
  formcluster(s, folded);
  // The ends are 12 apart in a cell of 20, and the nearest image makes that -8.
  EXPECT_NEAR(folded.shape[1].x - folded.shape[0].x, -8.0, 1e-9);

  ASSERT_TRUE(newformcluster(log, s, chain));
  EXPECT_NEAR(chain.centre.x, 7.0, 1e-9);
  const double want[] = {-6, 6, 3, 0, -3};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(chain.shape[i].x, want[i], 1e-9) << i;
  EXPECT_NEAR(chain.size, 6.0, 1e-9);
  EXPECT_FALSE(chain.oversized);  // 6 < 0.9 * 10
}

// Following the chain gives 18, 21 and 24 with a mean of 21, which is brought back to 1. The shape
// is taken from the mean before wrapping, so it stays -3, 0 and 3.
TEST(NewFormCluster, CentreIsWrappedIntoTheCell)
{
  Messages log;
  Structure s = lineofatoms(20.0, {18, 1, 4});
  Cluster c = withmembers({0, 1, 2});
  ASSERT_TRUE(newformcluster(log, s, c));
  EXPECT_NEAR(c.centre.x, 1.0, 1e-9);
  EXPECT_NEAR(c.shape[0].x, -3.0, 1e-9);
  EXPECT_NEAR(c.shape[2].x, 3.0, 1e-9);
  EXPECT_GE(c.centre.x, 0.0);
}

// Atom 2 is near atom 0 and so appears in its list, but it is not a member and cannot serve as a
// link. Member 1 is 9 away, beyond the reach, and its position stays at zero in the report.
TEST(NewFormCluster, UnreachableMemberGivesTheReport)
{
  Structure s = lineofatoms(20.0, {1, 10, 2.5});
  Cluster c = withmembers({0, 1});
  StderrCapture err;
  EXPECT_FALSE(newformcluster(err.log, s, c));
  EXPECT_EQ(err.lines(),
            (std::vector<std::string>{
                "FAILED NEW CLUSTER SEARCH.",
                "Reporting current atom status.",
                "Member 0 is atom 0 ;   IS DONE;  pos   0.00000000   0.00000000   0.00000000Raw r0 = 0.00000000 ; "
                " nearlist: 2 ",
                "Member 1 is atom 1 ;  NOT DONE;  pos   0.00000000   0.00000000   0.00000000Raw r0 = 9.00000000 ; "
                " nearlist: ",
            }));
}

TEST(NewFormCluster, SameAsThePlainScanOnRandomClusters)
{
  // The fixed seed makes a failing trial repeatable by its number.
  std::mt19937 draw(7);
  std::uniform_real_distribution<double> coord(0.0, 12.0);
  int failures = 0, successes = 0, largesuccesses = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    std::vector<double> xs;
    // Every fourth cluster is large: more members than the pairwise test takes.
    const bool large = trial % 4 == 0;
    const int natoms = large ? 70 + static_cast<int>(draw() % 60) : 2 + static_cast<int>(draw() % 12);
    Structure s;
    s.elements = {Element("c", 0, 0.7)};
    // Cubic and skewed cells by turns.
    s.cell.params = trial % 2 == 0 ? std::vector<double>{12, 12, 12, 90, 90, 90}
                                   : std::vector<double>{12, 12.5, 13, 70, 110, 118};
    for (int i = 0; i < natoms; ++i) {
      Atom atom;
      atom.name = "c";
      // x covers the whole edge but y and z just a quarter of it. The atoms lie in a long, thin
      // region, where chains form along x and cross the cell face.
      atom.frac = Vector(coord(draw) / 12, coord(draw) / 48, coord(draw) / 48);
      s.atoms.push_back(atom);
    }
    {
      StderrCapture quiet;
      ASSERT_TRUE(s.initialise(quiet.log, 3.0));
    }
    Cluster c;
    const int size = large ? 65 + static_cast<int>(draw() % 40) : 1 + static_cast<int>(draw() % 8);
    // Members are drawn with repeats, so the same atom can be in a cluster more than once, and a
    // large cluster may have more members than there are atoms.
    for (int k = 0; k < size; ++k) c.members.push_back(static_cast<int>(draw() % static_cast<unsigned>(natoms)));
    bool ok = false;
    const std::vector<Vector> rel = plainplacement(s, c, ok);
    bool got = false;
    {
      StderrCapture quiet;
      got = newformcluster(quiet.log, s, c);
    }
    // Both must agree on failure too: a cluster that the plain scan cannot join may not be
    // reported as placed.
    ASSERT_EQ(got, ok);
    if (!ok) {
      ++failures;
      continue;
    }
    ++successes;
    if (large) ++largesuccesses;
    Vector mean = nullvec;
    for (const Vector& r : rel) mean += r;
    mean /= static_cast<double>(rel.size());
    for (std::size_t i = 0; i < rel.size(); ++i) {
      // Equality is exact on purpose. newformcluster may search faster, but it has to choose the
      // same neighbours and add in the same order as the plain scan.
      EXPECT_EQ(c.shape[i].x, (rel[i] - mean).x);
      EXPECT_EQ(c.shape[i].y, (rel[i] - mean).y);
      EXPECT_EQ(c.shape[i].z, (rel[i] - mean).z);
    }
  }
  // These counts keep the test from passing on one kind of outcome alone. If the drawing is
  // changed so that nearly all clusters fail, or no large one succeeds, this shows it.
  EXPECT_GT(failures, 10);
  EXPECT_GT(successes, 10);
  EXPECT_GT(largesuccesses, 5);
}
