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
