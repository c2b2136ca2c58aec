// The Monte Carlo run end to end: trial lines against a replay of the seeded
// draws, the counters against the lines, log lines, frames with their names,
// titles and RDF files, the closing statistics, reproducibility, and the
// refusals before a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/core/random.h>
#include <vornax/mc/run.h>
#include <vornax/structure/writers.h>
#include "support/e2e.h"

using namespace vornax;

namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- a tiny cell

// A 5 x 20 x 20 A cell holding a chain of five C 1.5 A apart along b (6 A
// long: wider than 0.9 of the half width 2.5, so oversized) and a C-H pair.
const char* tinycif =
    "data_tiny\n_cell_length_a 5\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "c c1 0.0 0.0 0.0\nc c2 0.0 0.075 0.0\nc c3 0.0 0.15 0.0\nc c4 0.0 0.225 0.0\nc c5 0.0 0.3 0.0\n"
    "c c6 0.5 0.5 0.5\nh h7 0.5 0.55 0.5\n";

std::string tinyinput(const std::string& options)
{
  return "element\nc 0.7\nh 0.4\n/element\ninput\nstructure tiny.cif\n/input\nbond within 1.6\nc c h\n/bond\n"
         "option\n" +
         options + "/option\noutput\nmcname tiny\n/output\n";
}

RunResult runtiny(const std::string& options)
{
  return runvornax({{"vnx.inp", tinyinput(options)}, {"tiny.cif", tinycif}}, {"vnx.inp"});
}

std::string fixed3(double x)
{
  std::ostringstream out;
  out << std::fixed << std::setprecision(3) << x;
  return out.str();
}

std::string field10(long long n)
{
  std::ostringstream out;
  out << std::setw(10) << n;
  return out.str();
}

// The run's text from its first trial to the closing line, trials joined to
// one entry each (the last trial's line is split after its "Trial" piece).
Lines trialtexts(const RunResult& r)
{
  Lines out;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const std::string& line = r.lines[i];
    if (line.rfind("Trial ", 0) != 0) continue;
    if (line.find(" trials: last round.") != std::string::npos && i + 1 < r.lines.size())
      out.push_back(line + "|" + r.lines[++i]);
    else
      out.push_back(line);
  }
  return out;
}

// The closing block: from "End MCRUN time:" to "Thank you and goodnight.".
Lines closingblock(const Lines& lines)
{
  Lines out;
  bool in = false;
  for (const std::string& l : lines) {
    if (l.rfind("End MCRUN time:", 0) == 0) in = true;
    if (in) out.push_back(l);
    if (in && l == "Thank you and goodnight.") break;
  }
  return out;
}

}  // namespace

// Every draw of a geometric run replayed from the seed: the cluster (drawn
// again on exactly 1), nothing more for the oversized chain, the big/small
// draw and the move's seven or six, and the Metropolis roll of dE 0.
TEST(RunTrials, LinesFollowTheSeededDraws)
{
  Random random;
  const int trials = 40;
  RunResult r = runtiny("seed 7\nmcrun " + std::to_string(trials) + "\nmcsmall 0.2\nmcfreq 1000\n");
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Found 2 total clusters."));
  EXPECT_TRUE(r.hasline("Starting energy: 0.000")) << r.errtext;
  const Lines texts = trialtexts(r);
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(trials));

  initialiseRandom(random, 7);
  int oversized = 0, clashes = 0, big = 0, small = 0, accepted = 0;
  for (int t = 1; t <= trials; ++t) {
    SCOPED_TRACE(texts[static_cast<std::size_t>(t - 1)]);
    int m = 2;
    while (m == 2) m = static_cast<int>(getRandom(random) * 2);
    std::string expected = "Trial " + field10(t) + " ";
    if (t == trials) expected += "All of " + std::to_string(trials) + " trials: last round.|";
    expected += "Cluster " + field10(m + 1) + " ";
    const std::string& text = texts[static_cast<std::size_t>(t - 1)];
    if (m == 0) {
      ++oversized;
      EXPECT_EQ(text, expected + "Rejecting PROBLEMATIC (oversized) cluster.");
      continue;
    }
    const bool bigmove = getRandom(random) * 2.0 < 1.0;
    (bigmove ? big : small) += 1;
    for (int d = 0; d < (bigmove ? 7 : 6); ++d) getRandom(random);
    if (text.find("Rejecting clash with atom ") != std::string::npos) {
      ++clashes;
      EXPECT_TRUE(std::regex_match(text, std::regex(std::regex_replace(expected, std::regex("[|()]"), "\\$&") +
                                                    "Rejecting clash with atom [1-5]\\.")));
      continue;
    }
    ++accepted;
    EXPECT_EQ(text, expected + "dE:      0.000 Met: 1.000 Roll: " + fixed3(getRandom(random)) + " , accepting.");
  }
  EXPECT_GT(oversized, 0);
  EXPECT_GT(accepted, 0);
  const Lines stats = closingblock(r.lines);
  ASSERT_EQ(stats.size(), 10u) << r.errtext;
  EXPECT_EQ(stats[2], "SEED was: 7");
  EXPECT_EQ(stats[4], "Accepted: " + std::to_string(accepted));
  EXPECT_EQ(stats[5], "Clash-rejected: " + std::to_string(clashes + oversized));
  EXPECT_EQ(stats[6], "Link-rejected: 0");
  EXPECT_EQ(stats[7], "Total rejected: " + std::to_string(clashes + oversized));
  // An oversized cluster is not moved, so it counts as neither.
  EXPECT_EQ(stats[8], "Big and small moves: " + std::to_string(big) + " , " + std::to_string(small));
}

TEST(RunTrials, OneTrialIsTheLastRound)
{
  RunResult r = runtiny("seed 3\nmcrun 1\nmcfreq 1\n");
  ASSERT_EQ(r.status, 0) << r.errtext;
  const int at = r.lineindex("Trial          1 All of 1 trials: last round.");
  ASSERT_GE(at, 0) << r.errtext;
  EXPECT_EQ(r.lines[static_cast<std::size_t>(at + 1)].rfind("Cluster ", 0), 0u);
  EXPECT_EQ(r.lines[static_cast<std::size_t>(at + 2)], "Reporting structure 1");
  EXPECT_EQ(r.lines[static_cast<std::size_t>(at + 3)], "Writing tiny00000001.cif");
  EXPECT_EQ(trialtexts(r).size(), 1u);
}

// Without a log request no log is written; with one, a line every LOG trials,
// "Outputting to logfile." before it, and the closing block last.
TEST(RunLog, LinesEveryLogTrialsThenTheClosingBlock)
{
  RunResult r = runtiny("seed 11\nmcrun 20\nmcfreq 1000\nlog 5\nmcsmall 0.3\n");
  ASSERT_EQ(r.status, 0) << r.errtext;
  const Lines log = splitlines(r.file("MClog.txt"));
  ASSERT_EQ(log.size(), 4u + 10u) << r.file("MClog.txt");
  const Lines texts = trialtexts(r);
  int accepted = 0, clash = 0;
  for (int t = 1; t <= 20; ++t) {
    const std::string& text = texts[static_cast<std::size_t>(t - 1)];
    if (text.find("accepting.") != std::string::npos) ++accepted;
    if (text.find("Rejecting") != std::string::npos) ++clash;
    if (t % 5 != 0) continue;
    SCOPED_TRACE(t);
    EXPECT_EQ(log[static_cast<std::size_t>(t / 5 - 1)],
              std::to_string(t) + " 0 " + std::to_string(accepted) + " " + std::to_string(clash) + " 0 " +
                  std::to_string(t - accepted) + " ");
  }
  int outputs = 0;
  for (const std::string& l : r.lines) outputs += l == "Outputting to logfile." ? 1 : 0;
  EXPECT_EQ(outputs, 4);
  // The closing block is the same in the log and on the error stream.
  EXPECT_EQ(Lines(log.begin() + 4, log.end()), closingblock(r.lines));
}

TEST(RunLog, AFrequencyAboveTheTrialsLeavesOnlyTheClosingBlock)
{
  RunResult r = runtiny("seed 11\nmcrun 6\nmcfreq 1000\nlog 7\n");
  ASSERT_EQ(r.status, 0) << r.errtext;
  const Lines log = splitlines(r.file("MClog.txt"));
  EXPECT_EQ(log, closingblock(r.lines));
  EXPECT_EQ(log.size(), 9u);
  EXPECT_FALSE(r.hasline("Outputting to logfile."));
}

// Frames every MCFREQ trials: the announcement, the name with 8 digits, the
// title, and the frame's RDF files named after it; after a run the output
// structure is not written, every other report is.
TEST(RunFrames, NamesTitlesAndRdfFiles)
{
  const std::string commands =
      tinyinput("seed 5\nmcrun 10\nmcfreq 4\nrdf\n") + "output\nstructure out.cif\nclusters final.clusters\n/output\n";
  RunResult r = runvornax({{"vnx.inp", commands}, {"tiny.cif", tinycif}}, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  for (int t : {4, 8}) {
    SCOPED_TRACE(t);
    char name[32];
    std::snprintf(name, sizeof name, "tiny%08d.cif", t);
    const int at = r.lineindex("Reporting structure " + std::to_string(t));
    ASSERT_GE(at, 0);
    EXPECT_EQ(r.lines[static_cast<std::size_t>(at + 1)], std::string("Writing ") + name);
    const Lines cif = splitlines(r.file(name));
    ASSERT_GE(cif.size(), 3u);
    EXPECT_EQ(cif[0], "# This CIF file was created from an XTL file MC frame " + std::to_string(t));
    EXPECT_EQ(cif[2], std::string("data_") + name);
    for (const char* rdf : {".total.rdf", ".c-c.rdf", ".c-h.rdf", ".h-h.rdf"})
      EXPECT_FALSE(r.file(std::string(name) + rdf).empty()) << rdf;
    EXPECT_FALSE(r.exists(std::string(name) + ".vornax-part"));
  }
  EXPECT_FALSE(r.exists("tiny00000010.cif"));
  EXPECT_FALSE(r.exists("out.cif"));
  EXPECT_FALSE(r.file("final.clusters").empty());
}

// Frame numbers have 8 digits below 10^8 trials; from there on as many as
// the trial count has, plus two.
TEST(RunFrames, DigitWidthFromTheTrialCount)
{
  const struct {
    std::int32_t trials;
    int width;
  } cases[] = {{1, 8}, {99999999, 8}, {100000000, 11}, {999999999, 11}, {1000000000, 12}, {2147483647, 12}};
  for (const auto& c : cases) EXPECT_EQ(mcframewidth(c.trials), c.width) << c.trials;
  EXPECT_EQ(mcfilename("run", 500, mcframewidth(100000000)), "run00000000500.cif");
}

// The frame of the last trial holds the final accepted structure, which is
// also the one the final reports come from: the final RDF equals the frame's.
// A run name long enough that its frames' names are near the length a folder
// takes for one name: the frames are written all the same.
TEST(RunFrames, NamesNearTheLengthLimitAreWritten)
{
  const std::string name(236, 'r');  // frames of 236 + 8 + 4 = 248 characters
  std::string commands = tinyinput("seed 1\nmcrun 4\nmcfreq 2\n");
  commands.replace(commands.find("mcname tiny"), 11, "mcname " + name);
  RunResult r = runvornax({{"vnx.inp", commands}, {"tiny.cif", tinycif}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.exists(name + "00000002.cif"));
  EXPECT_TRUE(r.exists(name + "00000004.cif"));
  EXPECT_TRUE(r.hasline("Thank you and goodnight."));
}

TEST(RunFrames, TheLastFrameIsTheFinalStructure)
{
  const std::string commands =
      tinyinput("seed 9\nmcrun 12\nmcfreq 12\nmcsmall 0.5\nrdf\n") + "output\nrdfname final\n/output\n";
  RunResult r = runvornax({{"vnx.inp", commands}, {"tiny.cif", tinycif}}, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_NE(r.errtext.find("accepting."), std::string::npos);
  for (const char* tag : {".total.rdf", ".c-h.rdf", ".c-c.rdf"}) {
    SCOPED_TRACE(tag);
    EXPECT_FALSE(r.file(std::string("final") + tag).empty());
    EXPECT_EQ(r.file(std::string("final") + tag), r.file(std::string("tiny00000012.cif") + tag));
  }
  // The accepted moves changed the crystal: the frame is not the input.
  const Lines frame = splitlines(r.file("tiny00000012.cif"));
  ASSERT_EQ(frame.size(), 26u) << r.file("tiny00000012.cif");
  EXPECT_NE(frame[25], "h h_7   0.50000000  0.55000000  0.50000000");
}

// Two runs with the same seed give the same error stream (but for the three
// clock lines) and the same files.
TEST(RunReproducible, SameSeedSameTextAndFiles)
{
  const std::string options = "seed 21\nmcrun 30\nmcfreq 10\nlog 10\nmcsmall 0.3\nrdf\n";
  RunResult one = runtiny(options);
  RunResult two = runtiny(options);
  ASSERT_EQ(one.status, 0) << one.errtext;
  ASSERT_EQ(two.status, 0);
  const std::regex clock("^(MCRUN start time |End MCRUN time:|Elapsed run time )[0-9]+$");
  ASSERT_EQ(one.lines.size(), two.lines.size());
  for (std::size_t i = 0; i < one.lines.size(); ++i) {
    if (std::regex_match(one.lines[i], clock)) {
      EXPECT_TRUE(std::regex_match(two.lines[i], clock));
      continue;
    }
    EXPECT_EQ(one.lines[i], two.lines[i]);
  }
  for (const char* name : {"tiny00000010.cif", "tiny00000020.cif", "tiny00000030.cif", "tiny00000030.cif.total.rdf"})
    EXPECT_EQ(one.file(name), two.file(name)) << name;
  Lines logone = splitlines(one.file("MClog.txt")), logtwo = splitlines(two.file("MClog.txt"));
  ASSERT_EQ(logone.size(), logtwo.size());
  for (std::size_t i = 0; i < logone.size(); ++i) {
    if (std::regex_match(logone[i], clock)) continue;
    EXPECT_EQ(logone[i], logtwo[i]);
  }
}

TEST(RunRefusals, NoClustersAndBadTemperature)
{
  const char* noclusters = "FATAL: the structure has no clusters; a Monte Carlo run needs at least one cluster to move.";
  // No structure at all, and a crystal none of whose atoms form a cluster.
  const std::string nothing = "element\nzn 1.2 metal\n/element\nbond\nzn o\n/bond\noption\nmcrun 5\nlog\n/option\n";
  RunResult empty = runvornax({{"vnx.inp", nothing}}, {"vnx.inp"});
  EXPECT_EQ(empty.status, 1);
  ASSERT_FALSE(empty.lines.empty());
  EXPECT_EQ(empty.lines.back(), noclusters) << empty.errtext;
  EXPECT_FALSE(empty.hasline("Hello, I'm the MCRUN function."));

  const std::string hydrogens = "element\nc 0.7\nh 0.4\n/element\ninput\nstructure tiny.cif\n/input\nbond\nc c\n/bond\n"
                                "option\nmcrun 5\n/option\noutput\nmcname x\n/output\n";
  const char* onlyh =
      "data_h\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
      "_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\nh h1 0.1 0.1 0.1\nh h2 0.6 0.6 0.6\n";
  RunResult none = runvornax({{"vnx.inp", hydrogens}, {"tiny.cif", onlyh}}, {"vnx.inp"});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.hasline("Found 0 total clusters.")) << none.errtext;
  ASSERT_FALSE(none.lines.empty());
  EXPECT_EQ(none.lines.back(), noclusters);

  RunResult cold = runtiny("mcrun 5\nmct 0\n");
  EXPECT_EQ(cold.status, 1);
  EXPECT_TRUE(cold.hasline("FATAL: MCT of 0 kelvin cannot be used; give a finite temperature above 0.")) << cold.errtext;
  EXPECT_FALSE(cold.hasline("Hello, I'm the MCRUN function."));
}

// A step or a temperature that no arithmetic can use: an infinite small step
// would put every atom at NaN (and every such move would pass the clash and
// energy tests), and a temperature so near 0 that 1000/(R T) overflows makes
// the factor of a dE of 0 NaN, so that no such trial could be accepted.
TEST(RunRefusals, NonFiniteStepAndOverflowingTemperature)
{
  RunResult wide = runtiny("seed 1\nmcrun 5\nmcsmall 1e999\nmcprob 0 1\nmcfreq 5\n");
  EXPECT_EQ(wide.status, 1);
  EXPECT_TRUE(wide.hasline("FATAL: MCSMALL step of inf angstrom cannot be used; give a finite step size."))
      << wide.errtext;
  EXPECT_FALSE(wide.hasline("Hello, I'm the MCRUN function."));
  EXPECT_FALSE(wide.exists("tiny00000005.cif"));

  RunResult tiny = runtiny("seed 1\nmcrun 5\nmct 1e-310\nmcfreq 5\n");
  EXPECT_EQ(tiny.status, 1);
  EXPECT_TRUE(tiny.hasline("FATAL: MCT of 1e-310 kelvin is too close to 0: the Metropolis factor 1000/(R T) "
                           "overflows; give a higher temperature."))
      << tiny.errtext;
  EXPECT_EQ(tiny.errtext.find("Met: nan"), std::string::npos);

  // The smallest temperature whose factor is finite still runs, and a dE of 0
  // is accepted as at any temperature.
  RunResult cold = runtiny("seed 1\nmcrun 5\nmct 1e-300\nmcfreq 5\n");
  EXPECT_EQ(cold.status, 0) << cold.errtext;
  EXPECT_NE(cold.errtext.find("Met: 1.000 Roll: "), std::string::npos) << cold.errtext;
}

// A frame that cannot be written stops the run with the writer's message
// rather than running on and ending as a success: a missing folder before the
// first trial, a frame name taken by a folder when that frame is due, with
// the closing statistics on the error stream.
TEST(RunRefusals, AFrameThatCannotBeWrittenStops)
{
  const auto commands = [](const std::string& mcname) {
    return "element\nc 0.7\nh 0.4\n/element\ninput\nstructure tiny.cif\n/input\nbond within 1.6\n"
           "c c h\n/bond\noption\nseed 1\nmcrun 5\nmcfreq 2\nlog 1\n/option\noutput\nmcname " +
           mcname + "\n/output\n";
  };
  RunResult r = runvornax({{"vnx.inp", commands("nofolder/run")}, {"tiny.cif", tinycif}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[r.lines.size() - 2], "ERROR: cannot write file nofolder/run00000002.cif: No such file or directory")
      << r.errtext;
  EXPECT_EQ(r.lines.back(), "Stopping before the first trial: the run cannot write its output.");
  EXPECT_EQ(r.errtext.find("Trial "), std::string::npos);
  EXPECT_EQ(r.file("MClog.txt"), "");

  RunResult late = runvornax(
      {{"vnx.inp", commands("run")}, {"tiny.cif", tinycif}, {"run00000004.cif/keep", ""}}, {"vnx.inp"});
  EXPECT_EQ(late.status, 1);
  const int error = late.lineindex("ERROR: cannot write file run00000004.cif: Is a directory");
  ASSERT_GE(error, 0) << late.errtext;
  EXPECT_TRUE(late.hasline("Reporting structure 2"));
  EXPECT_FALSE(late.hasline("Reporting structure 5"));
  EXPECT_EQ(late.lines.at(static_cast<std::size_t>(error) + 1).rfind("End MCRUN time:", 0), 0u);
  EXPECT_EQ(late.lines.back(), "Thank you and goodnight.");
  EXPECT_NE(late.errtext.find("\nMCRUN stats for you:\nAccepted: "), std::string::npos);
  // The log lines written so far are there, and nothing else.
  EXPECT_EQ(splitlines(late.file("MClog.txt")).size(), 4u);
}
