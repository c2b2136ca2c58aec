// Pair potentials: the spline through its keypoints, its printed progress and
// table, and the potential file reader end to end through vornax.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <vornax/mc/potentials.h>
#include "support/capture.h"
#include "support/e2e.h"

using namespace vornax;

namespace {

// Builds a potential in the order its fields depend on each other: distances and energies first,
// then makeh, which works out grad and the spline coefficients from them. d and e must have the
// same length, one energy for each distance. The progress lines makeh prints go into a capture
// that is thrown away, so a test of those lines has to build its potential itself.
MCPot keypoints(const std::vector<double>& d, const std::vector<double>& e, int rider = 0)
{
  MCPot p;
  p.species1 = "zn";
  p.species2 = "o";
  p.rider = rider;
  p.dist = d;
  p.energy = e;
  CaptureErr quiet;
  p.makeh(quiet.log);
  return p;
}

// Slope of the spline at r, from both sides (the curvature may jump at a
// keypoint, so the step is small).
double slope(const MCPot& p, double r)
{
  // With curvatures c1 below and c2 above r, the central difference misses the gradient by h * (c2
  // - c1) / 4. At r = 2 of the three keypoint curve c1 is 10 and c2 is 2, so the miss is 2e-8. A
  // much smaller h would lose the difference of the two energies to rounding.
  const double h = 1e-8;
  return (p.pot(r + h) - p.pot(r - h)) / (2 * h);
}

}  // namespace

// Checks one small curve by hand in three ways: its gradients, its energies inside and outside the
// range, and the stored coefficients. The interval widths are 1, so t is simply r minus the lower
// keypoint.
TEST(Spline, ThroughThreeKeypoints)
{
  const MCPot p = keypoints({1, 2, 3}, {4, 1, 0});
  // The ends have gradient 0. The middle one is the slope between its two neighbours, (0 - 4) / (3
  // - 1) = -2.
  EXPECT_EQ(p.grad, (std::vector<double>{0, -2, 0}));
  const struct {
    double r, energy;
  } cases[] = {
      {1.0, 4.0},  {2.0, 1.0},   {3.0, 0.0}, {3.5, 0.0},  {1e9, 0.0},  // cut off at the last keypoint
      {0.5, 4.0},  {-7.0, 4.0},                                         // constant below the first
      {1.5, 2.75}, {2.5, 0.25},                                         // 4 - 7/4 + 4/8 and 1 - 1 + 1/4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "r = " << c.r);
    EXPECT_NEAR(p.pot(c.r), c.energy, 1e-12);
  }
  // Coefficients of the two intervals in t (cube, square, linear, constant).
  EXPECT_EQ(p.hcube, (std::vector<double>{4, 0}));
  // For the first interval the drop is 3 and the end gradients are 0 and -2, so the cube is 2 * 3
  // - 2 = 4 and the square is -3 * 3 + 2 = -7. In the second the cube cancels, 2 * 1 - 2 = 0,
  // which leaves the parabola 1 - 2t + t*t.
  EXPECT_EQ(p.hquad, (std::vector<double>{-7, 1}));
  EXPECT_EQ(p.hlin, (std::vector<double>{0, -2}));
  EXPECT_EQ(p.hconst, (std::vector<double>{4, 1}));
  // The curve has the keypoint gradients at the keypoints, and is flat at the first.
  EXPECT_NEAR(slope(p, 2.0), -2.0, 1e-5);
  // A forward step of 1e-6 gives about -7e-6, from the square term -7, which is well within the
  // tolerance.
  EXPECT_NEAR((p.pot(1.0 + 1e-6) - p.pot(1.0)) / 1e-6, 0.0, 1e-4);
}

// Shows which rule picks the gradient of an inner keypoint. A strict maximum or minimum gets 0,
// while a keypoint equal to just one neighbour still gets the slope between its neighbours.
TEST(Spline, GradientsAtExtremaPlateausAndSlopes)
{
  // The uneven spacing in "equal to the one after" settles how that slope is taken: (1 - 4) / (3 -
  // 0) = -1, where the mean of the two interval slopes, -3 and 0, would be -1.5. In "falling",
  // keypoint 1 gets (-10 - 100) / (2.0 - 1.6) = -275 and keypoint 2 is a strict minimum, so 0.
  const struct {
    const char* what;
    std::vector<double> d, e, grad;
  } cases[] = {
      {"strict maximum", {0, 1, 3}, {1, 5, 2}, {0, 0, 0}},
      {"strict minimum", {0, 1, 3}, {1, -5, 2}, {0, 0, 0}},
      {"equal to the one before", {0, 1, 2}, {1, 1, 3}, {0, 1, 0}},
      {"equal to the one after", {0, 1, 3}, {4, 1, 1}, {0, -1, 0}},
      {"flat throughout", {0, 1, 2}, {2, 2, 2}, {0, 0, 0}},
      {"falling", {1.6, 1.8, 2.0, 3.0}, {100, 0, -10, 0}, {0, -275, 0, 0}},
      {"two keypoints", {1, 2}, {3, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MCPot p = keypoints(c.d, c.e);
    // Stops here on a wrong length, since the loop below indexes p.grad by the expected size.
    ASSERT_EQ(p.grad.size(), c.grad.size());
    for (std::size_t i = 0; i < c.grad.size(); ++i) EXPECT_NEAR(p.grad[i], c.grad[i], 1e-12) << "keypoint " << i;
    // Through every keypoint but the last (where it is cut off), with its gradient.
    for (std::size_t i = 0; i + 1 < c.d.size(); ++i) EXPECT_NEAR(p.pot(c.d[i]), c.e[i], 1e-12) << "keypoint " << i;
    // The last keypoint is left out because a curve that ends on a nonzero energy, such as 2 in
    // the first case, jumps to 0 there and has no slope to compare.
    for (std::size_t i = 1; i + 1 < c.d.size(); ++i) EXPECT_NEAR(slope(p, c.d[i]), c.grad[i], 1e-3) << "keypoint " << i;
  }
}

TEST(Spline, ProgressLinesHeaderAndTable)
{
  // Built by hand and not through keypoints(), because the lines makeh prints are what is checked
  // here.
  MCPot p;
  p.species1 = "zn";
  p.species2 = "o";
  p.dist = {1, 2, 3};
  p.energy = {4, 1, 0};
  CaptureErr err;
  p.makeh(err.log);
  EXPECT_EQ(err.lines(), (std::vector<std::string>{
                             "Potential has 3 keypoints.",
                             "Topindex: 2",
                             "Gradient at keypoint 0 = 0",
                             "Gradient at keypoint 1 = -2",
                             "Gradient at keypoint 2 = 0",
                             "Spline h: 0 : 4 , -7 , 0 , 4",
                             "Spline h: 1 : 0 , 1 , -2 , 1",
                         }));
  EXPECT_EQ(p.pothead(), "POT zn o\n");
  // A rider of 0 or below is left out of the header, so these print the same text as a potential
  // without one; 12 below is printed.
  for (int rider : {-3, 0}) {
    p.rider = rider;
    EXPECT_EQ(p.pothead(), "POT zn o\n") << rider;
  }
  p.rider = 12;
  EXPECT_EQ(p.pothead(), "POT zn o 12\n");
  // From the first keypoint by steps of 0.1 while below the last plus 0.001:
  // 21 lines, the last one at 3 (a hair above it), cut off to 0.
  const std::string table = p.graphpot();
  // At 1.1, t is 0.1 and the energy is 4 * 0.001 - 7 * 0.01 + 4 = 3.934. The first four lines take
  // 34 characters.
  EXPECT_EQ(table.substr(0, 34), "1 4\n1.1 3.934\n1.2 3.752\n1.3 3.478\n");
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 21);
  // At 2.9 the second interval gives 0.81 - 1.8 + 1 = 0.01, so the table is followed right up to
  // the cut.
  EXPECT_EQ(table.substr(table.size() - 13), "2.9 0.01\n3 0\n");
}

TEST(Spline, TableEndsWhereStepsNoLongerMove)
{
  // Far from 0 a step of 0.1 is lost in rounding; the table still ends.
  MCPot p = keypoints({1e17, 1e17 + 64}, {1, 0});
  // Neighbouring doubles near 1e17 lie 16 apart, so adding 0.1 gives the same number back. The
  // end, 64 higher, is a distinct distance that the steps would never reach, and one line is all
  // that is printed.
  EXPECT_EQ(p.graphpot(), "1e+17 1\n");
}

// ---------------------------------------------------------------- the reader, end to end

namespace {

// Input shared by the reader tests, which supply pot.txt beside it. It ends after a closed
// section, so a test can append further sections to it.
const char* potinput =
    "element\nzn 1.2 metal\no 0.7 reactive\n/element\nbond\nzn o\n/bond\ninput\nmcpot pot.txt\n/input\n";

// The lines from "Attempting to read potentials." on.
std::vector<std::string> setuplines(const RunResult& r)
{
  const int from = r.lineindex("Attempting to read potentials.");
  // An absent line gives an empty list, so the caller's comparison fails and shows it, instead of
  // an iterator before the start being used.
  if (from < 0) return {};
  return std::vector<std::string>(r.lines.begin() + from, r.lines.end());
}

}  // namespace

// Follows one block from file to report. Text outside the block and words after the two numbers of
// a keypoint are passed over, and species names come out in lower case.
TEST(PotentialFile, ExampleReadAndReported)
{
  RunResult r = runvornax({{"vnx.inp", potinput},
                           {"pot.txt", "Free text before the block.\n\nPOT Zn O 0\n1.6 100\n1.8 0.0  ignored\n"
                                       "2.0 -10.0\n3.0 0.0\nEND\nand after it\n"}},
                          {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  // The linear coefficients are gradients times the interval width: -275 * 0.2 = -55 in interval
  // 1. At 1.7, halfway through interval 0, the energy is 145 / 8 - 245 / 4 + 100 = 56.875.
  EXPECT_EQ(setuplines(r), (std::vector<std::string>{
                               "Attempting to read potentials.",
                               "Reading a potential file.",
                               "Species in potential: zn o",
                               "With rider: 0",
                               "Read line 1.6 100",
                               "Read line 1.8 0.0  ignored",
                               "Read line 2.0 -10.0",
                               "Read line 3.0 0.0",
                               "Finished reading potential block.",
                               "Potential has 4 keypoints.",
                               "Topindex: 3",
                               "Gradient at keypoint 0 = 0",
                               "Gradient at keypoint 1 = -275",
                               "Gradient at keypoint 2 = 0",
                               "Gradient at keypoint 3 = 0",
                               "Spline h: 0 : 145 , -245 , 0 , 100",
                               "Spline h: 1 : -35 , 80 , -55 , 0",
                               "Spline h: 2 : -20 , 30 , 0 , -10",
                               "",
                               "POT zn o",
                               "1.6 100",
                               "1.7 56.875",
                               // 1.6 + 0.1 + 0.1 lies a hair above 1.8
                               "1.8 -6.10623e-14",
                               "1.9 -11.875",
                               "2 -10",
                               "2.1 -9.72",
                               "2.2 -8.96",
                               "2.3 -7.84",
                               "2.4 -6.48",
                               "2.5 -5",
                               "2.6 -3.52",
                               "2.7 -2.16",
                               "2.8 -1.04",
                               "2.9 -0.28",
                               "3 0",
                               "",
                               "Read potentials successfully.",
                               "I have read 1 MC potentials.",
                               "Maximum interaction range: 3",
                               "Grid search parameter: 1",
                               "I am going to- or I am about to- die; either expression is correct.",
                           }));
  // The energy belongs to the run: a set-up alone reports none.
  for (const std::string& line : r.lines) EXPECT_EQ(line.find("Starting energy: "), std::string::npos) << line;
}

// Covers what a header may carry and what counts towards the totals. Words after the rider are
// ignored, and a negative rider is reported as read but left out of the printed header.
TEST(PotentialFile, RidersRangesAndUnfinishedBlocks)
{
  RunResult r = runvornax(
      {{"vnx.inp", std::string(potinput) + "option\ngrid 2.5\n/option\n"},
       {"pot.txt", "pot zn o 12 extra words\n1 1\n2 0\nend\npot o o -4\n1 2\n7.5 0\nend\npot zn zn\n1 1\n20 0\n"}},
      {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  // The third block would reach 20, so a maximum of 7.5 and a count of 2 show that it adds to
  // neither. The search parameter is 7.5 / 2.5 = 3.
  for (const char* line : {"Species in potential: zn o", "With rider: 12", "POT zn o 12", "Species in potential: o o",
                           "With rider: -4", "POT o o", "Species in potential: zn zn", "I have read 2 MC potentials.",
                           "Maximum interaction range: 7.5", "Grid search parameter: 3"})
    EXPECT_TRUE(r.hasline(line)) << line << "\n" << r.errtext;
  // The unfinished third block reads its keypoints and is dropped without a word.
  EXPECT_TRUE(r.hasline("Read line 20 0"));
  // Success follows the last keypoint line directly, so the dropped block gets no finishing line
  // and no spline lines. The check above makes sure that keypoint line is there, so two absent
  // lines cannot pass for neighbours.
  EXPECT_EQ(r.lineindex("Read potentials successfully."), r.lineindex("Read line 20 0") + 1);
}

// The quotient 12 / 1e-300 is about 1.2e301, far beyond an int; the expected value is the largest
// 32-bit signed integer.
TEST(PotentialFile, SearchParameterOfATinyGridStaysAnInteger)
{
  RunResult r = runvornax({{"vnx.inp", std::string(potinput) + "option\ngrid 1e-300\n/option\n"},
                           {"pot.txt", "pot zn o\n1 1\n12 0\nend\n"}},
                          {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Grid search parameter: 2147483647")) << r.errtext;
}

// A file that can be read but holds no block is accepted with status 0, unlike a file that is
// missing.
TEST(PotentialFile, EmptyFileGivesNoPotentialsAndRangeZero)
{
  RunResult r = runvornax({{"vnx.inp", potinput}, {"pot.txt", ""}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  EXPECT_EQ(setuplines(r), (std::vector<std::string>{
                               "Attempting to read potentials.",
                               "Reading a potential file.",
                               "Read potentials successfully.",
                               "I have read 0 MC potentials.",
                               "Maximum interaction range: 0",
                               "Grid search parameter: 0",
                               "I am going to- or I am about to- die; either expression is correct.",
                           }));
}

// One bad block fails the whole run with status 1, even after a finished good one, as the cases
// that begin with block show.
TEST(PotentialFile, FailuresStopTheRun)
{
  const std::string block = "pot zn o\n1 1\n2 0\nend\n";
  // Messages count file lines and keypoints from 1. 1e999 and -1e400 are too large for a double
  // and are refused as not finite. In "spline overflows" both energies are finite, but their
  // difference of 2e308 exceeds the largest double, about 1.8e308. "table too wide" would need
  // about two million lines at steps of 0.1.
  const struct {
    const char* what;
    std::string text;  // of pot.txt; none at all when "missing"
    std::string message;
  } cases[] = {
      {"missing", "", "Problem! Cannot read file pot.txt"},
      {"short header", block + "POT zn\n1 1\n", "Not enough entries for potential header: pot zn"},
      {"one word in a block", "pot zn o\n1.6 100\n1.8\nend\n", "Bad line 1.8 in potential block."},
      {"a lone pot in a block", "pot zn o\n1 1\npot\nend\n", "Bad line pot in potential block."},
      {"a header in a block is no keypoint", "pot zn o\n1 1\npot c c\n2 0\nend\n",
       "ERROR: potential file pot.txt line 3: pot c c in the block zn o is not a keypoint: pot is not a number (a "
       "keypoint line is a distance and an energy)."},
      {"no keypoints", "pot zn o\nend\n",
       "ERROR: potential file pot.txt, block zn o: has 0 keypoints; a potential needs at least 2."},
      {"one keypoint", block + "pot o o\n1 1\nend\n",
       "ERROR: potential file pot.txt, block o o: has 1 keypoint; a potential needs at least 2."},
      {"repeated distance", "pot zn o\n1 1\n2 1\n2 0\nend\n",
       "ERROR: potential file pot.txt, block zn o: keypoint 3 is not farther than keypoint 2 (distances must "
       "increase strictly)."},
      {"falling distance", "pot zn o\n3 1\n2 0\nend\n",
       "ERROR: potential file pot.txt, block zn o: keypoint 2 is not farther than keypoint 1 (distances must "
       "increase strictly)."},
      {"distance overflows", "pot zn o\n1 1\n1e999 0\nend\n",
       "ERROR: potential file pot.txt, block zn o: keypoint 2 is not a finite number."},
      {"energy overflows", "pot zn o\n1 -1e400\n2 0\nend\n",
       "ERROR: potential file pot.txt, block zn o: keypoint 1 is not a finite number."},
      {"spline overflows", "pot zn o\n1 1e308\n2 -1e308\nend\n",
       "ERROR: potential file pot.txt, block zn o: its spline is not finite (keypoints too close or energies too "
       "large)."},
      {"table too wide", "pot zn o\n0 1\n200000 0\nend\n",
       "ERROR: potential file pot.txt, block zn o: keypoints span more than 100000 A."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> files{{"vnx.inp", potinput}};
    // Leaves pot.txt out altogether, since an empty text would make an empty file, which is
    // accepted.
    if (std::string(c.what) != "missing") files["pot.txt"] = c.text;
    RunResult r = runvornax(files, {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    // The index size() - 2 below would wrap round on a shorter list, so the test stops here.
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[r.lines.size() - 2], c.message) << r.errtext;
    EXPECT_EQ(r.lines.back(), "FATAL: Potential read failed. Pfft.");
    EXPECT_FALSE(r.hasline("Read potentials successfully."));
  }
}

TEST(PotentialFile, FolderIsRefusedLikeAMissingFile)
{
  // The appended section names mcpot a second time, and the message shows that the later value,
  // the folder itself, is the one used.
  RunResult r = runvornax({{"vnx.inp", std::string(potinput) + "input\nmcpot .\n/input\n"}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[r.lines.size() - 2], "Problem! Cannot read file .: not a regular file") << r.errtext;
  EXPECT_EQ(r.lines.back(), "FATAL: Potential read failed. Pfft.");
}

// Calls the reader directly to see what it leaves in the caller's list, which the end to end runs
// cannot show.
TEST(PotentialFile, ReaderKeepsFinishedBlocksOnAFailure)
{
  const std::string path = scratchpath("keep.pot");
  {
    // The inner scope closes the stream, so the text is in the file before the reader opens it.
    std::ofstream out(path);
    out << "pot zn o\n1 1\n2 0\nend\npot c c\n1\n";
  }
  // Starts with three entries that are not from the file, so the size of 1 below shows that the
  // list is emptied first and the broken c c block is not added.
  std::vector<MCPot> pots(3);
  CaptureErr err;
  EXPECT_FALSE(readpotential(err.log, path, pots));
  ASSERT_EQ(pots.size(), 1u);
  EXPECT_EQ(pots[0].species2, "o");
  // The list still holds the zn o potential here, so finding it empty afterwards shows that a file
  // that cannot be opened clears it too.
  EXPECT_FALSE(readpotential(err.log, scratchpath("none.pot"), pots));
  EXPECT_TRUE(pots.empty());
}

// A run asked for by mcrun without mcpot goes ahead on clashes alone and says so, and the reader
// is not started.
TEST(PotentialFile, GeometricRunIsAnnounced)
{
  RunResult r = runvornax({{"vnx.inp", "element\nzn 1.2 metal\n/element\nbond\nzn o\n/bond\noption\nmcrun 5\n"
                                       "/option\noutput\nmcname run\n/output\n"}},
                          {"vnx.inp"});
  EXPECT_TRUE(r.hasline("NOTE: no potential file given (MCPOT in INPUT); every energy is 0 and moves are judged "
                        "by clashes alone."))
      << r.errtext;
  EXPECT_FALSE(r.hasline("Attempting to read potentials."));
  // Without a run there is nothing to announce.
  RunResult quiet = runvornax({{"vnx.inp", "element\nzn 1.2 metal\n/element\nbond\nzn o\n/bond\n"}}, {"vnx.inp"});
  EXPECT_EQ(quiet.status, 0);
  // With start position 0, rfind can match at the beginning of the line and nowhere else, so a
  // result of 0 means the line starts with the note.
  for (const std::string& line : quiet.lines) EXPECT_NE(line.rfind("NOTE: no potential file", 0), 0u) << line;
}
