// The TRANSFORM function's bond surgery on hand-made structures.
#include <gtest/gtest.h>

#include "bonding/capture.h"
#include "mc/MCcontrol.h"

namespace {

std::vector<std::string> transformlines(Structure& s)
{
  StderrCapture err;
  mctransform(s, 3.0);
  return err.lines();
}

}  // namespace

TEST(Transform, SharedBetweenMetalsSplitsOncePerLaterMetal)
{
  // Oxygen 2 bridges zinc 0 and zinc 1 (case 3); oxygen 4 bridges three.
  Structure s = namedatoms({"zn", "zn", "o", "zn", "o"}, {-1, -1, 1, -1, 1});
  s.atoms[2].cart = Vector(1, 2, 3);
  s.atoms[2].radius = 0.7;
  bond(s, 0, 2);
  bond(s, 1, 2);
  bond(s, 4, 1);
  bond(s, 4, 3);
  bond(s, 4, 0);
  const std::vector<std::string> lines = transformlines(s);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Hello, I'm the MC TRANSFORM function.",
                       "Finding the reactive atoms",
                       "Atom 3 is reactive.",
                       "Has 2 neighbours of which 2 metal and 0 other.",
                       "Case 3, shared between 2 metal neighbours.",
                       "Action: make 1 duplicates, so each poly gets one.",
                       "Making a duplicate of 3 at duplicate position: 6",
                       "Found in bondto list of neighbour 2 ; replacing.",
                       "Atom 5 is reactive.",
                       "Has 3 neighbours of which 3 metal and 0 other.",
                       "Case 3, shared between 3 metal neighbours.",
                       "Action: make 2 duplicates, so each poly gets one.",
                       "Making a duplicate of 5 at duplicate position: 7",
                       "Found in bondto list of neighbour 4 ; replacing.",
                       "Making a duplicate of 5 at duplicate position: 8",
                       "Found in bondto list of neighbour 1 ; replacing.",
                       "Atom array expanded from 5 to 8",
                   }));
  ASSERT_EQ(s.atoms.size(), 8u);
  EXPECT_EQ(s.atoms[2].bondto, std::vector<int>{0});
  EXPECT_EQ(s.atoms[5].bondto, std::vector<int>{1});
  EXPECT_EQ(s.atoms[0].bondto, (std::vector<int>{2, 7}));
  EXPECT_EQ(s.atoms[1].bondto, (std::vector<int>{5, 4}));
  EXPECT_EQ(s.atoms[3].bondto, std::vector<int>{6});
  EXPECT_EQ(s.atoms[4].bondto, std::vector<int>{1});
  EXPECT_EQ(s.atoms[6].bondto, std::vector<int>{3});
  EXPECT_EQ(s.atoms[7].bondto, std::vector<int>{0});
  // A duplicate is the whole atom: name, role, radius, position.
  EXPECT_EQ(s.atoms[5].name, "o");
  EXPECT_EQ(s.atoms[5].role, 1);
  EXPECT_DOUBLE_EQ(s.atoms[5].radius, 0.7);
  EXPECT_DOUBLE_EQ(s.atoms[5].cart.z, 3.0);
}

TEST(Transform, MetalsAndOthersGiveOneDuplicatePerMetal)
{
  // Oxygen 0 is bonded to zn 1, carbon 2, zn 3, zn 4; zn 3 lists it twice.
  Structure s = namedatoms({"o", "zn", "c", "zn", "zn"}, {1, -1, 0, -1, -1});
  bond(s, 0, 1);
  bond(s, 0, 2);
  bond(s, 0, 3);
  bond(s, 0, 4);
  s.atoms[3].bondto.push_back(0);
  const std::vector<std::string> lines = transformlines(s);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Hello, I'm the MC TRANSFORM function.",
                       "Finding the reactive atoms",
                       "Atom 1 is reactive.",
                       "Has 4 neighbours of which 3 metal and 1 other.",
                       "Case 4, shared between 3 metal neighbours and 1 other neighbours.",
                       "Action: make 3 duplicates and give one to each metal.",
                       "  Original atom remains with non-metal neighbours.",
                       "Making a duplicate of 1",
                       "Making a duplicate of 1 at duplicate position: 6",
                       "Making a duplicate of 1",
                       "Making a duplicate of 1 at duplicate position: 7",
                       "Making a duplicate of 1",
                       "Making a duplicate of 1 at duplicate position: 8",
                       "Atom array expanded from 5 to 8",
                   }));
  EXPECT_EQ(s.atoms[0].bondto, std::vector<int>{2});
  EXPECT_EQ(s.atoms[1].bondto, std::vector<int>{5});
  EXPECT_EQ(s.atoms[2].bondto, std::vector<int>{0});
  EXPECT_EQ(s.atoms[3].bondto, (std::vector<int>{6, 0}));
  EXPECT_EQ(s.atoms[4].bondto, std::vector<int>{7});
  EXPECT_EQ(s.atoms[5].bondto, std::vector<int>{1});
  EXPECT_EQ(s.atoms[6].bondto, std::vector<int>{3});
  EXPECT_EQ(s.atoms[7].bondto, std::vector<int>{4});
}

TEST(Transform, AtomsLeftAlone)
{
  // Reactive 0 with no bonds, 1 with one, 2 with two carbons, a metal-only
  // neighbour that does not list the reactive atom back, and no reactive at all.
  Structure s = namedatoms({"o", "o", "o", "c", "c", "zn"}, {1, 1, 1, 0, 0, -1});
  bond(s, 1, 5);
  bond(s, 2, 3);
  bond(s, 2, 4);
  const std::vector<std::string> lines = transformlines(s);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Hello, I'm the MC TRANSFORM function.",
                       "Finding the reactive atoms",
                       "Atom 1 is reactive.",
                       "Has 0 neighbours of which 0 metal and 0 other.",
                       "WARNING: Reactive atom 1has no neighbours at all. Really?",
                       "Atom 2 is reactive.",
                       "Has 1 neighbours of which 1 metal and 0 other.",
                       "Case 1, only one neighbour. No action taken.",
                       "Atom 3 is reactive.",
                       "Has 2 neighbours of which 0 metal and 2 other.",
                       "Case 2, not bonded to metal. No action taken.",
                   }));
  EXPECT_EQ(s.atoms.size(), 6u);
  EXPECT_EQ(s.atoms[2].bondto, (std::vector<int>{3, 4}));

  Structure plain = namedatoms({"zn", "c"}, {-1, 0});
  bond(plain, 0, 1);
  EXPECT_EQ(transformlines(plain).size(), 2u);
  EXPECT_EQ(plain.atoms[0].bondto, std::vector<int>{1});
}

TEST(Transform, OneSidedBondReplacesNothing)
{
  Structure s = namedatoms({"o", "zn", "zn"}, {1, -1, -1});
  s.atoms[0].bondto = {1, 2};
  s.atoms[1].bondto = {0};
  const std::vector<std::string> lines = transformlines(s);
  EXPECT_EQ(lines[lines.size() - 2], "Making a duplicate of 1 at duplicate position: 4");
  EXPECT_EQ(lines.back(), "Atom array expanded from 3 to 4");
  EXPECT_EQ(s.atoms[0].bondto, std::vector<int>{1});
  EXPECT_EQ(s.atoms[2].bondto, std::vector<int>{});
  EXPECT_EQ(s.atoms[3].bondto, std::vector<int>{2});
}
