// The driver's frame: banner, command file name, stops and exit statuses.
#include <gtest/gtest.h>

#include "support/e2e.h"

namespace {
const char* minimalinput =
    "element\nzn 1.2 metal\n/element\nbond\nzn o\n/bond\n";
}

TEST(Driver, NoArgumentSeeksDefaultFile)
{
  RunResult r = runvornax({}, {});
  ASSERT_GE(r.lines.size(), 4u) << r.errtext;
  EXPECT_EQ(r.lines[0], "Welcome to VORNAX, experimental MOF Monte Carlo code.");
  EXPECT_EQ(r.lines[1], "");
  EXPECT_EQ(r.lines[2], "No filename given; seeking default file vnx.inp");
  EXPECT_EQ(r.lines.back(), "Input not found. Goodbye, cruel world.");
  EXPECT_EQ(r.status, 1);
}

TEST(Driver, DefaultFileIsUsedWhenPresent)
{
  RunResult r = runvornax({{"vnx.inp", minimalinput}}, {});
  EXPECT_EQ(r.status, 0) << r.errtext;
  EXPECT_EQ(r.lines.back(), "I am going to- or I am about to- die; either expression is correct.");
}

TEST(Driver, ArgumentNamesTheFileAndASecondChangesNothing)
{
  RunResult one = runvornax({{"job.inp", minimalinput}}, {"job.inp"});
  RunResult two = runvornax({{"job.inp", minimalinput}}, {"job.inp", "ignored.inp"});
  ASSERT_GE(one.lines.size(), 3u);
  EXPECT_EQ(one.lines[2], "Reading input from file job.inp");
  EXPECT_EQ(one.status, 0) << one.errtext;
  EXPECT_EQ(two.status, 0);
  // Only the printed seed (the clock) may differ.
  ASSERT_EQ(one.lines.size(), two.lines.size());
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

TEST(Driver, FunctionsNotYetBuiltStopClearly)
{
  struct Case { std::string option, message; };
  const Case cases[] = {
      {"option\nmcrun 5\n/option\noutput\nmcname run\n/output\n", "ERROR: the MCRUN function is not available in this version of VORNAX."},
      {"option\noverlap\n/option\n", "ERROR: the OVERLAP option is not available in this version of VORNAX."},
      {"input\nmcpot pots.txt\n/input\n", "ERROR: the MC potential input is not available in this version of VORNAX."},
      {"ligand\nn 0 0 0\n/ligand\n", "ERROR: the LIGAND block is not available in this version of VORNAX."},
      {"poly\ntet zn o 2.0\n/poly\noption\ngenerate 1\n/option\ninput\nnew cell 10 10 10 90 90 90\n/input\n",
       "ERROR: the GENERATE function is not available in this version of VORNAX."},
  };
  for (const Case& c : cases) {
    RunResult r = runvornax({{"job.inp", std::string(minimalinput) + c.option}}, {"job.inp"});
    EXPECT_EQ(r.status, 1) << c.option;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), c.message) << c.option;
  }
}

TEST(Driver, LogWithoutRunLeavesEmptyFile)
{
  RunResult r = runvornax({{"job.inp", std::string(minimalinput) + "option\nlog\n/option\n"}}, {"job.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.exists("MClog.txt"));
  EXPECT_EQ(r.file("MClog.txt"), "");

  RunResult bad = runvornax({{"job.inp", std::string(minimalinput) +
                                             "option\nlog\n/option\noutput\nlogname nofolder/log.txt\n/output\n"}},
                            {"job.inp"});
  EXPECT_EQ(bad.status, 1);
  ASSERT_FALSE(bad.lines.empty());
  EXPECT_EQ(bad.lines.back(), "ERROR: cannot write file nofolder/log.txt");
}
