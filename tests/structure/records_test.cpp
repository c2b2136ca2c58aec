// Record defaults and value semantics: copies share nothing with their source.
#include <gtest/gtest.h>

#include "bonding/Geometry.h"
#include "structure/Structure.h"
#include "structure/structfixtures.h"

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

TEST(Records, StructureCopySharesNothing)
{
  Structure source = smallstructure({10, 10, 10, 90, 90, 90}, {makeatom("c", 0.1, 0.1, 0.1), makeatom("o", 0.5, 0.5, 0.5)});
  Structure copy = source;
  // Move atom 0 of the copy to another box, as a trial move does.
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
}

TEST(Records, LigandCopySharesNothing)
{
  Ligand template_;
  template_.names = {"n", "o"};
  template_.atoms.resize(2);
  Ligand copy = template_;
  copy.atoms[0].bondto.push_back(1);
  copy.cluster.members.push_back(0);
  EXPECT_TRUE(template_.atoms[0].bondto.empty());
  EXPECT_TRUE(template_.cluster.members.empty());
}
