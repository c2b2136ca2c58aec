// The failure limit of GENERATE belongs to each recipe: a specification that
// needed hundreds of attempts does not bring the next one nearer its end, and
// the next one counts its attempts and failures from 1 again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.h"

TEST(GenerateLimitEndToEnd, EachSpecificationCountsItsOwnFailures)
{
  // Seeded: four ZnO4 units fit a 6 A cell only after 660 failed attempts;
  // forty CN4 units never fit next to them.
  const std::string input =
      "element\nzn 1.2 metal\no 0.7\nc 0.7\nn 0.7\n/element\n"
      "input\nnew cell 6 6 6 90 90 90\n/input\n"
      "poly\ntet zn o 1.9\ntet c n 1.4\n/poly\n"
      "option\ngenerate 4 40\nseed 7\n/option\n";
  const RunResult r = runvornax({{"vnx.inp", input}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 1);
  const int second = r.lineindex("Making 40 copies of poly spec 2");
  ASSERT_GT(second, 0) << r.errtext.substr(0, 3000);

  std::vector<std::string> firstfails, secondfails;
  for (std::size_t i = 0; i < r.lines.size(); ++i)
    if (r.lines[i].rfind("Failed insertion attempt ", 0) == 0)
      (static_cast<int>(i) < second ? firstfails : secondfails).push_back(r.lines[i]);
  ASSERT_FALSE(firstfails.empty());
  EXPECT_EQ(firstfails.back(), "Failed insertion attempt 663 (failure 660).");
  EXPECT_TRUE(r.hasline("Successful insertion attempt 4 of 4"));

  const std::size_t s = static_cast<std::size_t>(second);
  ASSERT_GT(r.lines.size(), s + 1);
  EXPECT_EQ(r.lines[s + 1], "Attempt 1");
  ASSERT_EQ(secondfails.size(), 1001u);
  EXPECT_EQ(secondfails.front(), "Failed insertion attempt 1 (failure 1).");
  EXPECT_EQ(secondfails.back(), "Failed insertion attempt 1001 (failure 1001).");
  EXPECT_EQ(r.lines.back(), "Death due to failed insertion attempts");
}
