// The grand-canonical rules: insertion accepted with chance
// min(1, bfV / (N + 1) exp(-beta dU)) and deletion with min(1, N / bfV
// exp(-beta dU)), checked case by case against the roll the same seed
// gives: the verdict, whether a number is drawn, and the text written.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <vornax/core/random.h>
#include <vornax/mc/acceptance.h>

#include "support/capture.h"

using namespace vornax;

namespace {

double firstroll()
{
  Random random;
  initialiseRandom(random, 11);
  return getRandom(random);
}

struct Case {
  double dU;
  double bfV;
  double n;
  bool draws;
  bool accepted;
};

// Runs rule on a generator at seed 11 and checks the case: the verdict, the
// draws (the next number is the first when nothing was drawn, the second
// otherwise), the head of the text and the ratio it shows.
template <class Rule>
void checkcase(Rule rule, const Case& c, const char* ratiolabel, double lnratio)
{
  SCOPED_TRACE(testing::Message() << "dU " << c.dU << " bfV " << c.bfV << " N " << c.n);
  Random random;
  initialiseRandom(random, 11);
  CaptureErr err;
  EXPECT_EQ(rule(err.log, random, 0.5, c.dU, c.bfV, c.n), c.accepted);
  Random fresh;
  initialiseRandom(fresh, 11);
  if (c.draws) getRandom(fresh);
  EXPECT_EQ(getRandom(random), getRandom(fresh));
  const std::string text = err.str();
  EXPECT_EQ(text.rfind("dU: ", 0), 0u) << text;
  const std::size_t at = text.find(ratiolabel);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NEAR(std::stod(text.substr(at + std::string(ratiolabel).size())), lnratio, 1e-5) << text;
  EXPECT_EQ(text.find("Met: ") != std::string::npos, c.draws) << text;
  EXPECT_NE(text.find(c.accepted ? (c.draws ? " , accepting." : "Accepting.") : " , rejecting."), std::string::npos)
      << text;
}

TEST(GuestAcceptance, InsertionIsBetaFVOverNPlusOne)
{
  const double r = firstroll();
  const double beta = 0.5;
  // ln(bfV / (N + 1)) = ln(10 / 4) against beta dU: above it accepts
  // outright; below, exp(-(beta dU - ln 2.5)) against the roll.
  const double ln = std::log(10.0 / 4.0);
  const Case cases[] = {
      {-1.0, 10.0, 3.0, false, true},
      {(ln - 0.01) / beta, 10.0, 3.0, false, true},
      {(ln - 0.5 * std::log(r)) / beta, 10.0, 3.0, true, true},
      {(ln - 2.0 * std::log(r)) / beta, 10.0, 3.0, true, false},
      // With nothing in the box the ratio is bfV itself.
      {0.0, 0.5, 0.0, true, 0.5 > r},
  };
  for (const Case& c : cases) checkcase(metropolisinsertion, c, "ln(bfV/(N+1)): ", std::log(c.bfV / (c.n + 1.0)));
}

TEST(GuestAcceptance, DeletionIsNOverBetaFV)
{
  const double r = firstroll();
  const double beta = 0.5;
  const double ln = std::log(4.0 / 10.0);  // N / bfV
  const Case cases[] = {
      {-3.0, 10.0, 4.0, false, true},
      {(ln - 0.01) / beta, 10.0, 4.0, false, true},
      {(ln - 0.5 * std::log(r)) / beta, 10.0, 4.0, true, true},
      {(ln - 2.0 * std::log(r)) / beta, 10.0, 4.0, true, false},
      {0.0, 2.0, 1.0, true, 0.5 > r},
  };
  for (const Case& c : cases) checkcase(metropolisdeletion, c, "ln(N/bfV): ", std::log(c.n / c.bfV));
}


}  // namespace
