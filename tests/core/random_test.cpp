// The generator against the published MT19937 reference stream.
#include <gtest/gtest.h>

#include <vornax/core/random.h>

using namespace vornax;

TEST(Random, ReferenceStreamForDefaultSeed)
{
  Random random;
  initialiseRandom(random, 5489);
  const std::uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (std::uint32_t expected : first) EXPECT_EQ(getRandomInt32(random), expected);
  initialiseRandom(random, 5489);
  std::uint32_t value = 0;
  for (int i = 0; i < 10000; ++i) value = getRandomInt32(random);
  EXPECT_EQ(value, 4123659995u);
}

TEST(Random, GetRandomIsClosedUnitScaling)
{
  Random random;
  initialiseRandom(random, 1);
  EXPECT_DOUBLE_EQ(getRandom(random), 1791095845.0 / 4294967295.0);
  EXPECT_DOUBLE_EQ(getRandom(random), 4282876139.0 / 4294967295.0);
}

TEST(Random, OnlyLowThirtyTwoBitsOfSeedCount)
{
  Random random;
  initialiseRandom(random, 12345);
  std::vector<std::uint32_t> a;
  for (int i = 0; i < 50; ++i) a.push_back(getRandomInt32(random));
  initialiseRandom(random, 12345ULL + (1ULL << 32) + (1ULL << 40));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(getRandomInt32(random), a[static_cast<std::size_t>(i)]) << i;
}

// Random draws never meet the edges of [0, 1], so a bounds check on them
// could not fail. The scaling is checked at its edges instead, and every
// draw is that scaling of the raw stream.
TEST(Random, DrawsAreTheClosedScalingOfTheRawStream)
{
  Random random;
  EXPECT_EQ(closedunit(0), 0.0);
  EXPECT_EQ(closedunit(4294967295u), 1.0);  // the closed end: a scaling by 2^-32 would stop short
  EXPECT_LT(closedunit(4294967294u), 1.0);
  EXPECT_EQ(closedunit(2147483648u), 2147483648.0 / 4294967295.0);
  initialiseRandom(random, 7);
  std::vector<std::uint32_t> raw;
  for (int i = 0; i < 1000; ++i) raw.push_back(getRandomInt32(random));
  initialiseRandom(random, 7);
  for (std::uint32_t r : raw) ASSERT_EQ(getRandom(random), closedunit(r)) << r;
}
