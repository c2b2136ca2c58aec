// The driver's frame: banner, command file name, stops and exit statuses.
#include <gtest/gtest.h>

#include "support/e2e.h"

namespace {
// No option block and no seed line stand here, so a test can append its own blocks and a plain run
// takes its seed from the clock.
const char* minimalinput =
    "element\nzn 1.2 metal\n/element\nbond\nzn o\n/bond\n";
}

TEST(Driver, NoArgumentSeeksDefaultFile)
{
  RunResult r = runvornax({}, {});
  // The fixed indexes 0 to 2 and back() below need these lines to exist, so a shorter output must
  // stop the test here and not go on to read past the end.
  ASSERT_GE(r.lines.size(), 4u) << r.errtext;
  EXPECT_EQ(r.lines[0], "Welcome to VORNAX, experimental MOF Monte Carlo code.");
  EXPECT_EQ(r.lines[1], "");
  EXPECT_EQ(r.lines[2], "No filename given; seeking default file vnx.inp");
  EXPECT_EQ(r.lines.back(), "Input not found. Goodbye, cruel world.");
  EXPECT_EQ(r.status, 1);
}

TEST(Driver, DefaultFileIsUsedWhenPresent)
{
  // With no argument given, a status of 0 can only come from the program finding vnx.inp in its
  // folder by itself.
  RunResult r = runvornax({{"vnx.inp", minimalinput}}, {});
  EXPECT_EQ(r.status, 0) << r.errtext;
  EXPECT_EQ(r.lines.back(), "I am going to- or I am about to- die; either expression is correct.");
}

TEST(Driver, ArgumentNamesTheFileAndASecondChangesNothing)
{
  RunResult one = runvornax({{"job.inp", minimalinput}}, {"job.inp"});
  // The file ignored.inp is not put in the folder, so an attempt to read it would show up as a
  // different status or different lines.
  RunResult two = runvornax({{"job.inp", minimalinput}}, {"job.inp", "ignored.inp"});
  ASSERT_GE(one.lines.size(), 3u);
  EXPECT_EQ(one.lines[2], "Reading input from file job.inp");
  EXPECT_EQ(one.status, 0) << one.errtext;
  EXPECT_EQ(two.status, 0);
  // Only the printed seed (the clock) may differ.
  ASSERT_EQ(one.lines.size(), two.lines.size());
  // One index serves both runs because the line counts were just asserted equal.
  for (std::size_t i = 0; i < one.lines.size(); ++i) {
    if (one.lines[i].rfind("Initiating Mersenne Twister with seed ", 0) == 0) continue;
    EXPECT_EQ(one.lines[i], two.lines[i]);
  }
}

TEST(Driver, SeedLineUsesGivenSeed)
{
  RunResult r = runvornax({{"job.inp", std::string(minimalinput) + "option\nseed 42\n/option\n"}}, {"job.inp"});
  EXPECT_TRUE(r.hasline("Initiating Mersenne Twister with seed 42")) << r.errtext;
  EXPECT_EQ(r.status, 0);
}

namespace {

// The input goes up to the closing of the bond block, and the test adds the options and outputs.
// It names zif.cif, which the test fills from the ZIF-8 data file.
const char* zifinput =
    "element\nzn 1.1 metal\nn 0.8 reactive\nc 0.7\nh 0.4\n/element\n"
    "input\nstructure zif.cif\n/input\npoly\ntet zn n 1.987\n/poly\nbond within 1.6\nc c n h\nn c\n/bond\n";

}  // namespace

TEST(Driver, PhasesAndReportsInOrder)
{
  // The reports are requested in the reverse of the order they are made in.
  const std::string commands = std::string(zifinput) +
                               "option\nrdf\nseed 3\n/option\n"
                               "output\nrdfname zif\nmismatch m.txt\nbonds l.txt\nangles a.txt\nclusters c.txt\n"
                               "poly p.txt\nbonding b.txt\nstructure s.cif\n/output\n";
  RunResult r = runvornax({{"vnx.inp", commands}, {"zif.cif", readtextfile(datapath("p1/ZIF-8.cif"))}}, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  const char* phases[] = {
      "Input okay, continuing.",
      "Entering validation process.",
      "Input logic valid, proceeding.",
      "Initiating Mersenne Twister with seed 3",
      "Seeking to read structure from zif.cif",
      "Read 276 atoms.",
      "Coarse gridding: 5,5,5 boxes.",
      "Finished checking reactive atoms for virtual status.",
      "Parsing polyhedra.",
      "Found 12 polyhedra.",
      "Found 144 non-poly clusters.",
      "Found 36 total clusters.",
      "Writing bonding to b.txt",
      "Writing structure to p.txt",
      "Writing molecular clusters to c.txt",
      "Writing angle information to a.txt",
      "Writing bondlength information to l.txt",
      "writing to file m.txt",
      "Reporting total RDF to zif.total.rdf",
      "I am going to- or I am about to- die; either expression is correct.",
  };
  // Starting at -1 lets the first phase stand at index 0, while a negative index fails even there.
  // Each phase must come strictly later than the one before; other lines may stand in between.
  int previous = -1;
  for (const char* line : phases) {
    SCOPED_TRACE(line);
    const int at = r.lineindex(line);
    EXPECT_GT(at, previous) << r.errtext;
    previous = at;
  }
  // The loop proves order only, so this adds that nothing is printed after the farewell line.
  EXPECT_EQ(r.lines.back(), phases[std::size(phases) - 1]);
  // The last name is built from the rdfname word: zif gives zif.total.rdf.
  for (const char* name : {"s.cif", "b.txt", "p.txt", "c.txt", "a.txt", "l.txt", "m.txt", "zif.total.rdf"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(r.file(name).empty());
  }
}

TEST(Driver, LogFileWithoutARunIsLeftEmpty)
{
  // The option asks for a log every 5 steps but there is no mcrun line, so the log is opened and
  // nothing is written to it.
  const std::string base = std::string(minimalinput) + "option\nlog 5\n/option\n";
  // The default name, and an earlier log's content is discarded.
  RunResult plain = runvornax({{"vnx.inp", base}, {"MClog.txt", "an old run\n"}}, {"vnx.inp"});
  EXPECT_EQ(plain.status, 0) << plain.errtext;
  EXPECT_TRUE(plain.exists("MClog.txt"));
  // The file held "an old run" before the start, so an empty file proves it was truncated and not
  // appended to.
  EXPECT_EQ(plain.file("MClog.txt"), "");

  RunResult named = runvornax({{"vnx.inp", base + "output\nlogname Run.LOG\n/output\n"}}, {"vnx.inp"});
  EXPECT_EQ(named.status, 0) << named.errtext;
  EXPECT_TRUE(named.exists("Run.LOG"));
  // A logname replaces the default name, so no MClog.txt may appear next to Run.LOG.
  EXPECT_FALSE(named.exists("MClog.txt"));

  // A log that cannot be created stops the run rather than losing the log.
  RunResult bad = runvornax({{"vnx.inp", base + "output\nlogname nodir/x.log\n/output\n"}}, {"vnx.inp"});
  EXPECT_EQ(bad.status, 1);
  ASSERT_FALSE(bad.lines.empty());
  EXPECT_EQ(bad.lines.back(), "ERROR: cannot write file nodir/x.log: No such file or directory") << bad.errtext;
}
