// The buffered error stream: complete and in order, also when the run stops
// on a fatal condition after far more text than one buffer holds.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

TEST(ErrorStream, AFatalStopAfterMuchTextLosesNothing)
{
  // Each skipped line is echoed: some 40 bytes each, several buffers' worth.
  const int count = 20000;
  std::string commands = "option\n";
  for (int i = 0; i < count; ++i) commands += "mct x" + std::to_string(i) + "\n";
  commands += "/option\n";
  RunResult r = runvornax({{"vnx.inp", commands}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 1);
  const int first = r.lineindex("Skipping line mct x0 in options block.");
  ASSERT_GE(first, 0) << r.errtext.substr(0, 2000);
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(r.lines[static_cast<std::size_t>(first + i)],
              "Skipping line mct x" + std::to_string(i) + " in options block.");
  ASSERT_GE(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[r.lines.size() - 3], "Quorvane multipass.");
  EXPECT_EQ(r.lines[r.lines.size() - 2], "Stopping execution due to invalid input logic.");
  EXPECT_EQ(r.lines.back(), "Cretans are liars, said Pheristos the Cretan.");
  EXPECT_EQ(r.errtext.back(), '\n');
}
