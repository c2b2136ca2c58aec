// The geometry reports in-process: the fit of ghosts before measuring, the
// minimum image of mismatches, structures whose clusters have no ghosts, the
// preparation of clusters and ghosts, and collinear bonds at exactly 180.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/bonding/clusters.h>
#include <vornax/bonding/polyhedra.h>
#include <vornax/bonding/records.h>
#include <vornax/core/random.h>
#include <vornax/shapes/Rotors.h>
#include <vornax/shapes/ghosts.h>
#include <vornax/shapes/reports.h>
#include "structure/structfixtures.h"
#include "support/e2e.h"

using namespace vornax;

namespace {

const std::vector<double> cube10 = {10, 10, 10, 90, 90, 90};

std::string tempname(const std::string& leaf) { return scratchpath(leaf); }

// The value after "Worst " in a mismatch report.
double worstmismatch(const std::string& text)
{
  const std::size_t at = text.find("Worst ");
  if (at == std::string::npos) return -1.0;
  return std::strtod(text.c_str() + at + 6, nullptr);
}

// A ZnO4 square in the cell's middle and a lone c-o pair across the a face:
// clusters made as GENERATE leaves them (geometry, labels, no ghosts).
Structure squareandpair()
{
  Structure s = smallstructure(cube10, {makeatom("zn", 0.5, 0.5, 0.5), makeatom("o", 0.7, 0.5, 0.5),
                                        makeatom("o", 0.5, 0.7, 0.5), makeatom("o", 0.3, 0.5, 0.5),
                                        makeatom("o", 0.5, 0.3, 0.5), makeatom("c", 0.98, 0.1, 0.1),
                                        makeatom("o", 0.08, 0.1, 0.1)});
  Poly p;
  p.centrename = "zn";
  p.vertexname = "o";
  p.type = shapesqu;
  p.length = 1.8;
  p.members = {0, 1, 2, 3, 4};
  Cluster sq = clusterfrompoly(p);
  sq.shape.assign(5, nullvec);
  formcluster(s, sq);
  putclusterinpoly(sq, p);
  s.polys.push_back(p);
  s.clusters.push_back(sq);
  Cluster pair;
  pair.members = {5, 6};
  pair.shape.assign(2, nullvec);
  formcluster(s, pair);
  s.clusters.push_back(pair);
  labelvertices(s);
  return s;
}

}  // namespace

TEST(Reports, MismatchTakesTheMinimumImage)
{
  const Structure s = smallstructure(cube10, {makeatom("c", 0.01, 0.5, 0.5)});
  Cluster c;
  c.centre = {9.7, 5.0, 5.0};
  c.shape = {{0.2, 0.1, 0.0}};
  const Vector m = mymis(s, s.atoms[0], c, 0);
  EXPECT_NEAR(m.x, -0.2, 1e-12);  // from the atom at x = 0.1 to the point at 9.9
  EXPECT_NEAR(m.y, 0.1, 1e-12);
  EXPECT_NEAR(m.z, 0.0, 1e-12);
  const Vector none = mymis(s, s.atoms[0], c, 3);
  EXPECT_EQ(sq(none), 0.0);
}

TEST(Reports, FitGhostsTurnsEachGhostOntoItsCluster)
{
  // A perfect tetrahedron of length 2 whose ghost starts turned by 12 degrees:
  // after the fit every member is on its ideal place.
  const double r = 2.0 / 10.0;
  const Vector ideal[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  std::vector<Atom> atoms = {makeatom("zn", 0.5, 0.5, 0.5)};
  for (const Vector& v : ideal) {
    const Vector f = Vector(0.5, 0.5, 0.5) + v * (r / std::sqrt(3.0));
    atoms.push_back(makeatom("o", f.x, f.y, f.z));
  }
  Structure s = smallstructure(cube10, atoms);
  Cluster c;
  c.members = {0, 1, 2, 3, 4};
  c.shape.assign(5, nullvec);
  formcluster(s, c);
  s.clusters = {c};
  Cluster g = c;
  rotate(g, Vector(0.1, -0.15, 0.1));
  s.ghosts = {g};
  labelvertices(s);
  const Vector before = mymis(s, s.atoms[1], s.ghosts[0], 1);
  EXPECT_GT(std::sqrt(sq(before)), 0.2);
  CaptureErr quiet;
  ASSERT_TRUE(writemismatches(quiet.log, s, tempname("fit.mis")));
  EXPECT_EQ(s.ghosts[0].members, c.members);
  EXPECT_NEAR(s.ghosts[0].centre.x, c.centre.x, 0);
  for (int p = 0; p < 5; ++p) EXPECT_LT(std::sqrt(sq(mymis(s, s.atoms[p], s.ghosts[0], p))), 1e-6) << p;
  EXPECT_LT(worstmismatch(readtextfile(tempname("fit.mis"))), 1e-6);
}

TEST(Reports, ClustersWithoutGhostsGetThemPreparedWithANote)
{
  Structure s = squareandpair();
  ASSERT_TRUE(s.ghosts.empty());
  {
    CaptureErr err;
    ASSERT_TRUE(writepol(err.log, s, tempname("noghost.pol")));
    EXPECT_EQ(err.lines(), (std::vector<std::string>{
                               "Writing structure to " + tempname("noghost.pol"),
                               "NOTE: 2 clusters have no ideal shape; prepared from the clusters for this report."}));
  }
  EXPECT_TRUE(s.ghosts.empty());  // the position report changes nothing
  const std::vector<std::string> pol = splitlines(readtextfile(tempname("noghost.pol")));
  ASSERT_EQ(pol.size(), 17u);
  // The square's ghost has its vertices at the specified 1.8; the pair's ghost is itself.
  EXPECT_EQ(pol[8], "     2   7.00000000   5.00000000   5.00000000     6.80000000   5.00000000   5.00000000");
  EXPECT_EQ(pol[13], "     6   9.80000000   1.00000000   1.00000000     9.80000000   1.00000000   1.00000000");
  EXPECT_EQ(pol[14], "     7  10.80000000   1.00000000   1.00000000    10.80000000   1.00000000   1.00000000");
  {
    CaptureErr err;
    ASSERT_TRUE(writemismatches(err.log, s, tempname("noghost.mis")));
    const std::vector<std::string> lines = err.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "NOTE: 2 clusters have no ideal shape; prepared from the clusters for this report.");
  }
  ASSERT_EQ(s.ghosts.size(), 2u);
  const std::vector<std::string> mis = splitlines(readtextfile(tempname("noghost.mis")));
  ASSERT_GE(mis.size(), 4u);
  EXPECT_EQ(mis[1].substr(0, 15), "Worst 0.2 0.04 ");
  EXPECT_EQ(mis[3].substr(0, 8), "N 7 7 0 ");
}

TEST(Reports, PreparationMakesGeometryAndIdealGhosts)
{
  // A slightly distorted square (vertex 1 trans to vertex 3) and a non-polyhedral cluster.
  Structure s = smallstructure(cube10, {makeatom("zn", 0.5, 0.5, 0.5), makeatom("o", 0.69, 0.51, 0.5),
                                        makeatom("o", 0.5, 0.7, 0.49), makeatom("o", 0.3, 0.5, 0.5),
                                        makeatom("o", 0.5, 0.29, 0.5), makeatom("c", 0.98, 0.1, 0.1),
                                        makeatom("o", 0.08, 0.1, 0.1)});
  Poly p;
  p.type = shapesqu;
  p.length = 2.0;
  p.members = {0, 1, 3, 2, 4};
  p.centre = s.atoms[0].cart;
  p.shape.assign(5, nullvec);
  s.polys = {p};
  Cluster pair;
  pair.members = {5, 6};
  pair.centre = s.atoms[5].cart;
  pair.shape.assign(2, nullvec);
  s.clusters = {clusterfrompoly(p), pair};
  s.ghosts = s.clusters;
  prepclustersandghosts(s);
  ASSERT_EQ(s.ghosts.size(), 2u);
  // The polyhedron keeps the real offsets; the ghost is ideal, centred on the same point.
  const Cluster& c = s.clusters[0];
  const Cluster& g = s.ghosts[0];
  for (int k = 0; k < 5; ++k) {
    const Vector real = s.atoms[c.members[k]].cart - c.centre;
    EXPECT_NEAR(std::sqrt(sq(s.polys[0].shape[k] - real)), 0.0, 1e-12) << k;
    EXPECT_NEAR(std::sqrt(sq(c.shape[k] - real)), 0.0, 1e-12) << k;
  }
  EXPECT_EQ(g.members, c.members);
  EXPECT_NEAR(std::sqrt(sq(g.centre - c.centre)), 0.0, 0);
  EXPECT_NEAR(sq(g.shape[0]), 0.0, 1e-30);
  for (int k = 1; k < 5; ++k) EXPECT_NEAR(std::sqrt(sq(g.shape[k])), 2.0, 1e-12);
  EXPECT_NEAR(dot(g.shape[1], g.shape[2]), -4.0, 1e-12);  // members 1 and 3: trans
  EXPECT_NEAR(dot(g.shape[1], g.shape[3]), 0.0, 1e-12);
  // The pair lies across the cell face: its geometry takes the nearest image.
  EXPECT_NEAR(s.clusters[1].size, 0.5, 1e-12);
  EXPECT_EQ(s.ghosts[1].shape.size(), 2u);
  EXPECT_NEAR(std::sqrt(sq(s.ghosts[1].shape[1] - s.clusters[1].shape[1])), 0.0, 0);
}

TEST(Reports, CollinearBondsAreExactly180)
{
  Random random;
  // Many centre atoms, each bonded to two atoms on a line through it, in a
  // skewed cell: the rounding of the cosine never leaves 180.
  initialiseRandom(random, 23);
  std::vector<Atom> atoms;
  for (int i = 0; i < 300; ++i) {
    const Vector c(getRandom(random), getRandom(random), getRandom(random));
    const Vector d = cubic_vector(random) * 0.3;
    for (const Vector& f : {c, c + d, c - d * (0.5 + getRandom(random))}) {
      const Vector w = wrapfracpos(f);
      atoms.push_back(makeatom("c", w.x, w.y, w.z));
    }
  }
  Structure s = smallstructure({11.3, 12.9, 10.1, 71.0, 97.0, 113.0}, atoms);
  for (std::size_t i = 0; i < atoms.size(); i += 3) {
    s.atoms[i].bondto = {static_cast<int>(i + 1), static_cast<int>(i + 2)};
  }
  CaptureErr quiet;
  ASSERT_TRUE(writeangles(quiet.log, s, tempname("line.ang")));
  const std::vector<std::string> lines = splitlines(readtextfile(tempname("line.ang")));
  ASSERT_EQ(lines.size(), 300u);
  for (const std::string& line : lines) EXPECT_EQ(line.substr(line.size() - 7), "    180") << line;
}
