// Rigid marks, reactive virtual labels and polyhedron recognition on
// hand-made bonding graphs.
#include <gtest/gtest.h>

#include <vornax/bonding/polyhedra.h>
#include <vornax/bonding/records.h>
#include "bonding/capture.h"

using namespace vornax;

TEST(SetVirtual, LabelsReactiveAtomsBondedOnlyToMetals)
{
  // Oxygen 2 is bonded to two metals, 3 to a metal and a carbon, 5 to
  // nothing, 6 and 7 to each other.
  Structure s = namedatoms({"zn", "zn", "o", "o", "c", "o", "o", "o"}, {-1, -1, 1, 1, 0, 1, 1, 1});
  bond(s, 0, 2);
  bond(s, 1, 2);
  bond(s, 0, 3);
  bond(s, 3, 4);
  bond(s, 6, 7);
  // A stale entry, beyond the last atom, which must be gone afterwards: the list is rebuilt, not
  // extended.
  s.reactive = {42};
  StderrCapture err;
  setvirtual(err.log, s);
  // Messages count from 1, so atoms 3 and 6 are indices 2 and 5. Index 5 has no bonds at all and
  // still qualifies, because no neighbour of it is anything but a metal.
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"Checking reactive atoms for virtual status.",
                                                   "Labelled REACTIVE VIRTUAL atom 3",
                                                   "Labelled REACTIVE VIRTUAL atom 6",
                                                   "Finished checking reactive atoms for virtual status.",
                                                   "Found a total of 2 virtual atoms."}));
  // The virtual atoms stay in the reactive list; only their role sets them apart.
  EXPECT_EQ(s.reactive, (std::vector<int>{2, 3, 5, 6, 7}));
  std::vector<int> roles;
  for (const Atom& a : s.atoms) roles.push_back(a.role);
  // Atoms 6 and 7 are bonded only to each other: a reactive neighbour is no metal.
  EXPECT_EQ(roles, (std::vector<int>{-1, -1, 2, 1, 0, 2, 1, 1}));
}

TEST(AllRigidCheck, MarksEveryAtom)
{
  Structure s = namedatoms({"a", "b", "c"});
  // A value other than 1 shows that existing marks are overwritten rather than kept.
  s.atoms[1].rigid = 3;
  allrigidcheck(s);
  for (const Atom& a : s.atoms) EXPECT_EQ(a.rigid, 1);
}

namespace {

// One centre (atom 0, "m") bonded to the given vertex names in order.
Structure star(const std::vector<std::string>& vertexnames)
{
  std::vector<std::string> names{"m"};
  names.insert(names.end(), vertexnames.begin(), vertexnames.end());
  Structure s = namedatoms(names);
  // Three different coordinates, so a centre taken from this atom can be recognised component by
  // component.
  s.atoms[0].cart = Vector(1, 2, 3);
  // The bonds are added in index order, so the centre lists its vertices in the order given, and
  // the polyhedron members follow that order.
  for (std::size_t i = 1; i < names.size(); ++i) bond(s, 0, static_cast<int>(i));
  return s;
}

Polyspec spec(int type, const std::string& vertex = "o", double length = 2.0)
{
  Polyspec p;
  p.centrename = "m";
  p.vertexname = vertex;
  p.type = type;
  p.length = length;
  return p;
}

}  // namespace

TEST(ParsePoly, CountsPerShape)
{
  struct Case { int type; int vertices; std::string warning; };
  // The vertex count must match the shape exactly: too many, too few and none each give a warning.
  const Case cases[] = {
      {shapetet, 4, ""}, {shapetet, 5, "WARNING: atom 1 has 5 vertices, should be 4."},
      {shapesqu, 4, ""}, {shapesqu, 3, "WARNING: atom 1 has 3 vertices, should be 4."},
      {shapeoct, 6, ""}, {shapeoct, 4, "WARNING: atom 1 has 4 vertices, should be 6."},
      {shapetri, 3, ""}, {shapetri, 0, "WARNING: atom 1 has 0 vertices, should be 3."},
      {shapetet, 0, "WARNING: atom 1 has 0 vertices, should be 4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " with " << c.vertices);
    // Carbon neighbours in between do not count as vertices.
    std::vector<std::string> names;
    for (int i = 0; i < c.vertices; ++i) {
      names.push_back("o");
      names.push_back("c");
    }
    Structure s = star(names);
    StderrCapture err;
    parsepoly(err.log, s, {spec(c.type)});
    if (c.warning.empty()) {
      EXPECT_TRUE(err.str().empty());
      ASSERT_EQ(s.polys.size(), 1u);
      const Poly& p = s.polys[0];
      std::vector<int> members{0};
      // With a carbon after each oxygen, the oxygens are atoms 1, 3, 5 and so on.
      for (int i = 0; i < c.vertices; ++i) members.push_back(1 + 2 * i);
      EXPECT_EQ(p.members, members);
      EXPECT_EQ(p.type, c.type);
      EXPECT_EQ(p.centrename, "m");
      EXPECT_EQ(p.vertexname, "o");
      EXPECT_DOUBLE_EQ(p.length, 2.0);
      EXPECT_DOUBLE_EQ(p.centre.y, 2.0);
      ASSERT_EQ(p.shape.size(), members.size());
      // The shape has one entry per member, the centre atom included, and the last one is still a
      // null vector after this step.
      EXPECT_DOUBLE_EQ(sq(p.shape.back()), 0.0);
      // An accepted polyhedron also adds one cluster and one ghost with the same members.
      ASSERT_EQ(s.clusters.size(), 1u);
      ASSERT_EQ(s.ghosts.size(), 1u);
      EXPECT_EQ(s.clusters[0].members, members);
      EXPECT_EQ(s.ghosts[0].members, members);
      EXPECT_DOUBLE_EQ(s.clusters[0].centre.z, 3.0);
    } else {
      // A wrong count gives one warning and neither a polyhedron nor a cluster.
      EXPECT_EQ(err.lines(), std::vector<std::string>{c.warning});
      EXPECT_TRUE(s.polys.empty());
      EXPECT_TRUE(s.clusters.empty());
    }
  }
}

TEST(ParsePoly, BarsDoubledBondsUnknownCodesAndRepeatedSpecs)
{
  Structure s = star({"o", "c", "o", "o"});
  bond(s, 0, 1);  // doubled bond: o(1) is listed twice
  StderrCapture err;
  // The bond list of the centre is now 1, 2, 3, 4, 1. The bar specification makes a separate
  // two-atom polyhedron for each o entry, four in all, the doubled one included. Codes 0 and 6 and
  // the bar with no matching n add nothing and print nothing. The tetrahedron counts 1, 3, 4, 1 as
  // its four vertices.
  parsepoly(err.log, s, {spec(shapebar, "o", 4.0), spec(0), spec(6), spec(shapebar, "n"), spec(shapetet)});
  EXPECT_TRUE(err.str().empty());
  ASSERT_EQ(s.polys.size(), 5u);
  const std::vector<std::vector<int>> want{{0, 1}, {0, 3}, {0, 4}, {0, 1}, {0, 1, 3, 4, 1}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(s.polys[i].members, want[i]) << i;
    EXPECT_EQ(s.clusters[i].members, want[i]) << i;
  }
  EXPECT_EQ(s.polys[0].type, shapebar);
  EXPECT_EQ(s.polys[4].type, shapetet);
}

TEST(PolyCluster, CopiesBothWays)
{
  Poly p;
  p.centrename = "zn";
  p.type = shapesqu;
  p.length = 1.9;
  p.members = {4, 2};
  p.centre = Vector(1, 1, 1);
  p.shape = {Vector(0, 0, 1), Vector(0, 1, 0)};
  // Members, centre and shape are carried over, while size and oversized keep the values of a
  // cluster not yet measured.
  const Cluster c = clusterfrompoly(p);
  EXPECT_EQ(c.members, p.members);
  EXPECT_DOUBLE_EQ(c.centre.x, 1.0);
  ASSERT_EQ(c.shape.size(), 2u);
  EXPECT_DOUBLE_EQ(c.shape[1].y, 1.0);
  EXPECT_DOUBLE_EQ(c.size, 0.0);
  EXPECT_FALSE(c.oversized);

  Cluster moved;
  moved.members = {7};
  moved.centre = Vector(5, 6, 7);
  moved.shape = {Vector(0.5, 0, 0)};
  moved.size = 9;
  // Only the geometry and the members are replaced, and the new lists may be shorter than the old.
  // The names, type and length set above have to survive.
  putclusterinpoly(moved, p);
  EXPECT_EQ(p.members, std::vector<int>{7});
  EXPECT_DOUBLE_EQ(p.centre.z, 7.0);
  ASSERT_EQ(p.shape.size(), 1u);
  EXPECT_DOUBLE_EQ(p.shape[0].x, 0.5);
  EXPECT_EQ(p.centrename, "zn");
  EXPECT_EQ(p.type, shapesqu);
  EXPECT_DOUBLE_EQ(p.length, 1.9);
}
