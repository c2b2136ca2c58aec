// The TRANSFORM function's bond surgery on hand-made structures.
#include <gtest/gtest.h>

#include <algorithm>

#include "bonding/capture.h"
#include <vornax/mc/transform.h>

using namespace vornax;

namespace {

// Named atoms with a cell, an element table and a grid, ready for TRANSFORM.
Structure prepared(const std::vector<std::string>& names, const std::vector<int>& roles)
{
  // Roles follow the element table on the next line: -1 for zinc (metal), 1 for oxygen (reactive),
  // 0 for carbon (other). TRANSFORM's neighbour counts in the expected logs split along these
  // values.
  Structure s = namedatoms(names, roles);
  s.elements = {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("c", 0, 0.7)};
  s.cell.params = {10, 10, 10, 90, 90, 90};
  // Each atom gets its own x, 0.1 apart, so a duplicate can be traced to its source by position
  // alone: index 2 sits at 0.2 and index 4 at 0.4. Ten atoms at most fit before x reaches 1.
  for (std::size_t i = 0; i < s.atoms.size(); ++i) s.atoms[i].frac = Vector(0.1 * static_cast<double>(i), 0.5, 0.5);
  StderrCapture quiet;
  // The 3.0 is the same value transformlines later hands to mctransform. EXPECT rather than
  // ASSERT, because a fatal assertion cannot be used in a function that returns a value.
  EXPECT_TRUE(s.initialise(quiet.log, 3.0));
  return s;
}

// Sums the entries of every grid box, so an atom listed in two boxes counts twice.
std::size_t gridded(const Structure& s)
{
  std::size_t n = 0;
  for (const std::vector<int>& box : s.cell.grid) n += box.size();
  return n;
}

// TRANSFORM's own lines, up to the rebuilding of cell and grid, which must
// then hold every atom, duplicates included.
std::vector<std::string> transformlines(Structure& s)
{
  std::vector<std::string> lines;
  {
    // The capture lives only inside this block, so its lines are copied out before it is destroyed
    // and the expectations below run without it.
    StderrCapture err;
    mctransform(err.log, s, 3.0);
    lines = err.lines();
  }
  // If the marker line is missing, this fails without stopping: rebuilt is then the end, the erase
  // below removes nothing, and the caller compares the full log.
  const auto rebuilt = std::find(lines.begin(), lines.end(), "Making cell vectors from parameters.");
  EXPECT_NE(rebuilt, lines.end());
  EXPECT_EQ(gridded(s), s.atoms.size());
  // The search starts at the marker, so a scan message printed before the rebuilding would not
  // satisfy it. The count is the enlarged one, for example 8 after 5 atoms gain 3 duplicates.
  EXPECT_NE(std::find(rebuilt, lines.end(), "Scanned " + std::to_string(s.atoms.size()) + " atoms for position and role."),
            lines.end());
  lines.erase(rebuilt, lines.end());
  return lines;
}

}  // namespace

TEST(Transform, SharedBetweenMetalsSplitsOncePerLaterMetal)
{
  // Oxygen 2 bridges zinc 0 and zinc 1 (case 3); oxygen 4 bridges three.
  Structure s = prepared({"zn", "zn", "o", "zn", "o"}, {-1, -1, 1, -1, 1});
  bond(s, 0, 2);
  bond(s, 1, 2);
  // Call order matters here: oxygen 4's neighbour list becomes 1, 3, 0, so zinc 1 keeps the
  // original while zinc 3 and then zinc 0 receive duplicates.
  bond(s, 4, 1);
  bond(s, 4, 3);
  bond(s, 4, 0);
  const std::vector<std::string> lines = transformlines(s);
  // The log counts atoms from 1 and the vectors from 0: "Atom 3" is index 2, and duplicate
  // position 6 is index 5.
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
  // Fatal on purpose, since the checks below index up to 7 and would read past the end of a
  // shorter vector.
  ASSERT_EQ(s.atoms.size(), 8u);
  // The original keeps just the first metal in its list; the second, zinc 1, now belongs to the
  // duplicate at index 5.
  EXPECT_EQ(s.atoms[2].bondto, std::vector<int>{0});
  EXPECT_EQ(s.atoms[5].bondto, std::vector<int>{1});
  // Replacement happens in place, keeping the order of the metal's list: zinc 0 goes from 2, 4 to
  // 2, 7, and zinc 1 from 2, 4 to 5, 4.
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
  // Positions are compared exactly, because a duplicate lies right on top of its source and is not
  // shifted.
  EXPECT_EQ(s.atoms[5].frac.x, s.atoms[2].frac.x);
  EXPECT_EQ(s.atoms[5].cart.x, s.atoms[2].cart.x);
  EXPECT_EQ(s.atoms[6].cart.x, s.atoms[4].cart.x);
  EXPECT_EQ(s.atoms[7].cart.x, s.atoms[4].cart.x);
}

// With a non-metal neighbour present, no metal keeps the original: three metals need three
// duplicates, where the metal-only case would make two.
TEST(Transform, MetalsAndOthersGiveOneDuplicatePerMetal)
{
  // Oxygen 0 is bonded to zn 1, carbon 2, zn 3, zn 4; zn 3 lists it twice.
  Structure s = prepared({"o", "zn", "c", "zn", "zn"}, {1, -1, 0, -1, -1});
  bond(s, 0, 1);
  bond(s, 0, 2);
  bond(s, 0, 3);
  bond(s, 0, 4);
  // After this zinc 3 lists oxygen 0 twice, which shows how many of the entries a replacement
  // touches.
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
  // The original is left with carbon 2 alone, and that carbon still points back to it.
  EXPECT_EQ(s.atoms[0].bondto, std::vector<int>{2});
  EXPECT_EQ(s.atoms[1].bondto, std::vector<int>{5});
  EXPECT_EQ(s.atoms[2].bondto, std::vector<int>{0});
  // Only the first of the two entries is replaced by the duplicate at index 6; the second still
  // names the original.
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
  Structure s = prepared({"o", "o", "o", "c", "c", "zn"}, {1, 1, 1, 0, 0, -1});
  bond(s, 1, 5);
  bond(s, 2, 3);
  bond(s, 2, 4);
  const std::vector<std::string> lines = transformlines(s);
  // The list ends without an "Atom array expanded" line, which appears in the other tests where
  // duplicates were made.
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

  Structure plain = prepared({"zn", "c"}, {-1, 0});
  bond(plain, 0, 1);
  // Without a reactive atom, only the greeting and the "Finding the reactive atoms" line come
  // before the rebuilding.
  EXPECT_EQ(transformlines(plain).size(), 2u);
  EXPECT_EQ(plain.atoms[0].bondto, std::vector<int>{1});
}

TEST(Transform, OneSidedBondReplacesNothing)
{
  Structure s = prepared({"o", "zn", "zn"}, {1, -1, -1});
  // The lists are written directly because bond() links both atoms. Here oxygen 0 names zinc 2,
  // but zinc 2 does not name it back.
  s.atoms[0].bondto = {1, 2};
  s.atoms[1].bondto = {0};
  const std::vector<std::string> lines = transformlines(s);
  // This line is directly followed by the expansion line, so no "Found in bondto list" message
  // came between them.
  EXPECT_EQ(lines[lines.size() - 2], "Making a duplicate of 1 at duplicate position: 4");
  EXPECT_EQ(lines.back(), "Atom array expanded from 3 to 4");
  EXPECT_EQ(s.atoms[0].bondto, std::vector<int>{1});
  // The duplicate is still made and points to zinc 2, but zinc 2's empty list gains no entry:
  // bonds are replaced, not added.
  EXPECT_EQ(s.atoms[2].bondto, std::vector<int>{});
  EXPECT_EQ(s.atoms[3].bondto, std::vector<int>{2});
}
