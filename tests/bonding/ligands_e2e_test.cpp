// Ligand templates as a user meets them: the listing, the centre and offsets,
// the internal bonds (order of the pair, strict distance, a pair matched
// twice), the empty template, reactive atoms and an unknown atom name; and
// the completed template's fields in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vornax/bonding/ligands.h>
#include <vornax/bonding/records.h>
#include "support/capture.h"
#include "support/e2e.h"

using namespace vornax;

namespace {

// Covers the three kinds the tests need: a metal, one reactive element (n) and two plain ones. The
// blocks are joined to this text directly, so each must end with a newline.
const std::string elements = "element\nzn 1.2 metal\nn 0.7 reactive\no 0.7\nc 0.7\n/element\n";

// A run with the given BOND block and LIGAND blocks and nothing to build.
RunResult runligands(const std::string& bond, const std::string& ligands)
{
  // The joined text becomes the one input file, and its name is the one argument of the run.
  return runvornax({{"vnx.inp", elements + bond + ligands}}, {"vnx.inp"});
}

// The lines from the first equal to first up to and including the first
// equal to last after it (empty when either is missing).
std::vector<std::string> slice(const RunResult& r, const std::string& first, const std::string& last)
{
  const int a = r.lineindex(first);
  // A negative index means the line is absent. Returning an empty list makes the caller's
  // comparison fail instead of reading before the start.
  if (a < 0) return {};
  // The search for the end begins at the first line itself, so a copy of last that stands earlier
  // in the output is ignored, and equal first and last give a single line.
  for (std::size_t b = static_cast<std::size_t>(a); b < r.lines.size(); ++b)
    if (r.lines[b] == last) return {r.lines.begin() + a, r.lines.begin() + static_cast<long>(b) + 1};
  return {};
}

}  // namespace

TEST(LigandsEndToEnd, BondedWhenTheNamedAtomComesFirst)
{
  // The specification names n and lists o as its partner, and n is atom 1 here. The centre is the
  // mean, (0 + 1.2) / 2 = 0.6, which leaves offsets of -0.6 and 0.6.
  const RunResult r = runligands("bond\nn o\n/bond\n", "ligand\nn 0 0 0\no 1.2 0 0\n/ligand\n");
  ASSERT_EQ(r.status, 0) << r.errtext;
  const std::vector<std::string> expected = {
      "Found 1 ligand specifications.",
      "Ligand spec 1:",
      "n   0.00000000   0.00000000   0.00000000",
      "o   1.20000000   0.00000000   0.00000000",
      "Ligand centre position:   0.60000000   0.00000000   0.00000000",
      "Ligand bond 1:  -0.60000000   0.00000000   0.00000000",
      "Ligand bond 2:   0.60000000   0.00000000   0.00000000",
      "Labelled reactive atom 1",
      "Scanned 2 atoms.",
      "Initialised ligand spec 1",
      "Detected bonding of atoms 1 n 2 o",
      "Bonding 1 to 2",
      "Checking bonding.",
  };
  // The slice is compared as a whole, so an extra line between any two of these fails the test as
  // well.
  EXPECT_EQ(slice(r, expected.front(), expected.back()), expected) << r.errtext;
  // Warnings about unbonded atoms come after "Checking bonding.", which is beyond the end of the
  // slice, so the whole text is searched for them.
  EXPECT_EQ(r.errtext.find("WARNING: unbonded atom"), std::string::npos);
}

// Both cases expect the same result: no detection, and a warning for each of the two atoms. The
// run still ends with status 0, since an unbonded atom is not an error.
TEST(LigandsEndToEnd, NoBondWhenThePartnerComesFirstOrSitsAtTheDistance)
{
  const struct {
    const char* what;
    std::string bond, ligand;
  } cases[] = {
      {"partner first", "bond\nn o\n/bond\n", "ligand\no 0 0 0\nn 1.2 0 0\n/ligand\n"},
      // 1.2 apart with a bonding distance of 1.2: the test is strict.
      {"at the distance", "bond within 1.2\nn o\n/bond\n", "ligand\nn 0 0 0\no 1.2 0 0\n/ligand\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = runligands(c.bond, c.ligand);
    ASSERT_EQ(r.status, 0) << r.errtext;
    const std::vector<std::string> expected = {"Checking bonding.", "WARNING: unbonded atom 1 in ligand.",
                                               "WARNING: unbonded atom 2 in ligand."};
    const int at = r.lineindex("Initialised ligand spec 1");
    ASSERT_GE(at, 0) << r.errtext;
    // The check line must follow the initialised line at once, which shows that no detection was
    // printed between them.
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + at + 1, r.lines.begin() + at + 4), expected) << r.errtext;
    EXPECT_EQ(r.errtext.find("Detected bonding"), std::string::npos);
  }
}

TEST(LigandsEndToEnd, APairMatchedTwiceIsDetectedTwiceAndBondedOnce)
{
  // A partner repeated in one specification, then a second specification.
  const RunResult r = runligands("bond\nn o o\nn o\n/bond\n", "ligand\nn 0 0 0\no 1.2 0 0\nc 0 1.5 0\n/ligand\n");
  ASSERT_EQ(r.status, 0) << r.errtext;
  const std::vector<std::string> expected = {
      "Detected bonding of atoms 1 n 2 o", "Bonding 1 to 2",
      "Detected bonding of atoms 1 n 2 o", "Detected bonding of atoms 1 n 2 o",
      "Checking bonding.",                 "WARNING: unbonded atom 3 in ligand.",
  };
  const int at = r.lineindex("Initialised ligand spec 1");
  ASSERT_GE(at, 0) << r.errtext;
  // Six lines are taken from the one after the initialised line, which pins the place of the
  // single bonding line as well as the number of detections.
  EXPECT_EQ(std::vector<std::string>(r.lines.begin() + at + 1, r.lines.begin() + at + 7), expected) << r.errtext;
}

TEST(LigandsEndToEnd, AnEmptyTemplateIsWarnedAboutAndKept)
{
  // The empty template comes first, so the run has to get past it to reach the second one. With no
  // atoms to average, the centre is expected at zero.
  const RunResult r = runligands("bond\nn o\n/bond\n", "ligand\n/ligand\nligand\nc 0 0 0\n/ligand\n");
  ASSERT_EQ(r.status, 0) << r.errtext;
  const std::vector<std::string> expected = {
      "Found 2 ligand specifications.",
      "Ligand spec 1:",
      "WARNING: empty ligand spec!",
      "Ligand centre position:   0.00000000   0.00000000   0.00000000",
      "Scanned 0 atoms.",
      "Initialised ligand spec 1",
      "Checking bonding.",
      "Ligand spec 2:",
  };
  EXPECT_EQ(slice(r, expected.front(), expected.back()), expected) << r.errtext;
  // The slice stops at the second heading, so this confirms that the next template was completed
  // too.
  EXPECT_TRUE(r.hasline("Initialised ligand spec 2"));
}

TEST(LigandsEndToEnd, AnUnknownAtomNameEndsTheRun)
{
  // The first template is valid, so the failure has to be reported under number 2. The unknown
  // name is in the middle of the second template, yet all its offsets are listed before the error:
  // the centre is at x = (0 + 1 + 2) / 3 = 1, and the third atom is 1 from it.
  const RunResult r =
      runligands("bond\nn o\n/bond\n", "ligand\nn 0 0 0\n/ligand\nligand\nc 0 0 0\nx 1 0 0\nn 2 0 0\n/ligand\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.lines.size(), 3u);
  // These must be the very last lines, so nothing is printed after the failure.
  const std::vector<std::string> tail(r.lines.end() - 3, r.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Ligand bond 3:   1.00000000   0.00000000   0.00000000",
                                            "Unrecognised element: x", "Failed in initialising ligand spec 2"}))
      << r.errtext;
}

TEST(Ligands, CompletedTemplateAtomsAndCluster)
{
  Ligand lig;
  lig.names = {"c", "n", "n"};
  lig.positions = {{0, 0, 0}, {1.3, 0, 0}, {0, 1.3, 0}};
  // The elements are listed in another order than the atoms use them, so that an element index
  // cannot be mistaken for an atom index: c is element 2 and n is element 1.
  lig.elements = {Element("zn", -1, 1.2), Element("n", 1, 0.8), Element("c", 0, 0.7)};
  Bondspec cn;
  cn.name = "c";
  cn.partners = {"n"};
  // Both nitrogens are 1.3 from the carbon and inside this distance. They are about 1.84 from each
  // other, and no specification names n, so the two bonds to the carbon are the only ones.
  cn.within = 1.5;
  std::vector<std::string> lines;
  {
    CaptureErr capture;
    // Completing the atoms and cluster comes before the bond search, the same order as in the
    // printed listing of a run.
    ASSERT_TRUE(ligandcluster(capture.log, lig));
    ligbondfind(capture.log, lig, {cn});
    lines = capture.lines();
  }
  // The messages count atoms from 1, so atoms 2 and 3 here are indices 1 and 2 in the template.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Labelled reactive atom 2"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Labelled reactive atom 3"), 1);
  ASSERT_EQ(lig.atoms.size(), 3u);
  EXPECT_EQ(lig.cluster.members, (std::vector<int>{0, 1, 2}));
  // One atom of the three lies at 1.3 along x and one at 1.3 along y, so each mean is 1.3 / 3.
  const double third = 1.3 / 3.0;
  EXPECT_NEAR(lig.cluster.centre.x, third, 1e-12);
  EXPECT_NEAR(lig.cluster.centre.y, third, 1e-12);
  const int elems[] = {2, 1, 1};
  const int roles[] = {0, 1, 1};
  for (std::size_t j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    const Atom& a = lig.atoms[j];
    EXPECT_EQ(a.name, lig.names[j]);
    EXPECT_EQ(a.elem, elems[j]);
    EXPECT_EQ(a.role, roles[j]);
    EXPECT_EQ(a.radius, lig.elements[static_cast<std::size_t>(elems[j])].radius);
    EXPECT_EQ(a.rigid, 1);
    // A template has one cluster, number 0, that holds its atoms in order, so the place of an atom
    // in it equals its own index.
    EXPECT_EQ(a.inclusters, std::vector<int>{0});
    EXPECT_EQ(a.vertexof, std::vector<int>{static_cast<int>(j)});
    // This is a squared length: 1e-24 allows an offset error of 1e-12.
    EXPECT_NEAR(sq(lig.cluster.shape[j] - (lig.positions[j] - lig.cluster.centre)), 0.0, 1e-24);
  }
  // Bonds are recorded on both sides although only the carbon has a specification.
  EXPECT_EQ(lig.atoms[0].bondto, (std::vector<int>{1, 2}));
  EXPECT_EQ(lig.atoms[1].bondto, std::vector<int>{0});
  EXPECT_EQ(lig.atoms[2].bondto, std::vector<int>{0});

  // A copy shares nothing with its template.
  Ligand copy = lig;
  // Changing a bond list in the copy would show in the original if the two shared it.
  copy.atoms[1].bondto.push_back(2);
  EXPECT_EQ(lig.atoms[1].bondto, std::vector<int>{0});
}
