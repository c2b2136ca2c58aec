// The Metropolis rule in both forms: the verdict, the draws it makes and the
// text it writes, against the roll the same seed gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <vornax/core/random.h>
#include <vornax/mc/acceptance.h>

#include "support/capture.h"

using namespace vornax;

namespace {

// The first roll of the seed the cases use, and a generator at that seed.
double firstroll()
{
  Random random;
  initialiseRandom(random, 7);
  return getRandom(random);
}

TEST(Acceptance, BetaIsThousandOverRT)
{
  EXPECT_DOUBLE_EQ(mcbeta(8.3144621, 300.0), 1000.0 / (8.3144621 * 300.0));
  EXPECT_TRUE(std::isinf(mcbeta(8.3144621, 0.0)));
}

TEST(Acceptance, CanonicalRuleDrawsOnlyUphill)
{
  const double r = firstroll();
  const double beta = 0.5;
  // Uphill changes on either side of the roll, a downhill and a level one.
  struct Case {
    double dE;
    bool draws;
    bool accepted;
  };
  const Case cases[] = {
      {-2.0, false, true},
      {0.0, true, true},  // exp(0) = 1 beats every roll below 1
      {-std::log(r) / beta * 0.5, true, true},
      {-std::log(r) / beta * 2.0, true, false},
  };
  for (const Case& c : cases) {
    Random random;
    initialiseRandom(random, 7);
    CaptureErr err;
    EXPECT_EQ(metropolis(err.log, random, beta, c.dE), c.accepted) << c.dE;
    // The next roll is the first when nothing was drawn, the second otherwise.
    Random fresh;
    initialiseRandom(fresh, 7);
    if (c.draws) getRandom(fresh);
    EXPECT_EQ(getRandom(random), getRandom(fresh)) << c.dE;
    const std::string text = err.str();
    EXPECT_EQ(text.rfind("dE: ", 0), 0u) << text;
    EXPECT_EQ(text.find("Met: ") != std::string::npos, c.draws) << text;
    EXPECT_NE(text.find(c.accepted ? "ccepting." : "rejecting."), std::string::npos) << text;
  }
}

TEST(Acceptance, PressureRuleTakesTheJacobian)
{
  const double r = firstroll();
  const double beta = 0.4, dU = 1.0, pdv = 0.5;
  // lnJ above beta (dU + P dV) accepts outright; below, the roll decides on
  // exp(-(beta (dU + P dV) - lnJ)).
  struct Case {
    double lnJ;
    bool draws;
    bool accepted;
  };
  const double x0 = beta * (dU + pdv);
  const Case cases[] = {
      {x0 + 0.1, false, true},
      {x0 + std::log(r) * 0.5, true, true},
      {x0 + std::log(r) * 2.0, true, false},
  };
  for (const Case& c : cases) {
    Random random;
    initialiseRandom(random, 7);
    CaptureErr err;
    EXPECT_EQ(metropolispressure(err.log, random, beta, dU, pdv, c.lnJ), c.accepted) << c.lnJ;
    const std::string text = err.str();
    EXPECT_EQ(text.rfind("dU: ", 0), 0u) << text;
    EXPECT_NE(text.find(" PdV: "), std::string::npos) << text;
    EXPECT_EQ(text.find("Met: ") != std::string::npos, c.draws) << text;
    EXPECT_EQ(text.find(c.accepted ? (c.draws ? " , accepting." : "Accepting.") : " , rejecting.") != std::string::npos,
              true)
        << text;
  }
}

}  // namespace
