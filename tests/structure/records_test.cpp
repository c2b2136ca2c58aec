// Record defaults and value semantics: copies share nothing with their source.
#include <gtest/gtest.h>

#include <vornax/bonding/records.h>
#include <vornax/structure/Structure.h>
#include "structure/structfixtures.h"

using namespace vornax;

TEST(Records, Defaults)
{
  const Atom a;
  EXPECT_EQ(a.radius, 0.1);
  EXPECT_EQ(a.role, 0);
  EXPECT_EQ(a.elem, 0);  // not -1: only the element check sets that
  EXPECT_EQ(a.gridx + a.gridy + a.gridz, 0);
  EXPECT_EQ(Element().radius, 0.1);
  EXPECT_EQ(Contact().sumrad, 0.1);
  EXPECT_EQ(Polyspec().length, 0.1);
  EXPECT_EQ(Bondline().kind, 5);
  const Cell c;
  EXPECT_EQ(c.gridmin, 3.0);
  EXPECT_EQ(c.nx * c.ny * c.nz, 1);
  EXPECT_TRUE(c.params.empty());
  EXPECT_FALSE(nullcluster.oversized);
  EXPECT_TRUE(nullcluster.members.empty());
}

TEST(Records, MaxradIsLargestRadiusOrZero)
{
  Structure s;
  EXPECT_EQ(s.maxrad(), 0.0);
  s.elements = {Element("c", 0, 0.7), Element("zn", -1, 1.2), Element("o", 1, 0.6)};
  EXPECT_EQ(s.maxrad(), 1.2);
}

// A trial works on a copy of the structure: moving an atom between boxes of
// the copy (take out, place, put back) must leave it in exactly its new box
// of the copy and nowhere in the source.
TEST(Records, TrialMoveOnACopyMovesItsGridEntryOnly)
{
  Structure source = smallstructure({10, 10, 10, 90, 90, 90}, {makeatom("c", 0.1, 0.1, 0.1), makeatom("o", 0.5, 0.5, 0.5)});
  Structure copy = source;
  copy.gridremove(0);
  copy.atoms[0].frac = Vector(0.9, 0.9, 0.9);
  copy.atoms[0].cart = copy.cell.fractocart(copy.atoms[0].frac);
  copy.atoms[0].gridx = copy.cell.fracNx(0.9);
  copy.atoms[0].gridy = copy.cell.fracNy(0.9);
  copy.atoms[0].gridz = copy.cell.fracNz(0.9);
  copy.gridreplace(0);
  copy.atoms[0].bondto.push_back(1);
  EXPECT_EQ(source.atoms[0].frac.x, 0.1);
  EXPECT_TRUE(source.atoms[0].bondto.empty());
  EXPECT_EQ(source.cell.grid[static_cast<std::size_t>(source.cell.Ngrid(0, 0, 0))], std::vector<int>{0});
  EXPECT_TRUE(copy.cell.grid[static_cast<std::size_t>(copy.cell.Ngrid(0, 0, 0))].empty());
  const int newbox = copy.cell.Ngrid(copy.atoms[0].gridx, copy.atoms[0].gridy, copy.atoms[0].gridz);
  ASSERT_NE(newbox, copy.cell.Ngrid(0, 0, 0));
  EXPECT_EQ(copy.cell.grid[static_cast<std::size_t>(newbox)], std::vector<int>{0});
  EXPECT_TRUE(source.cell.grid[static_cast<std::size_t>(newbox)].empty());
  // The copy finds its moved atom where it now is.
  EXPECT_EQ(copy.nearlist(1, 7.0), std::vector<int>{0});
}
