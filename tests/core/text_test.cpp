// Text, list and number helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <vornax/core/text.h>
#include <vornax/core/numbers.h>

using namespace vornax;

using Words = std::vector<std::string>;

TEST(Text, ChopSplitsAtSeparatorsAndLineFeed)
{
  // Neighbouring separators count as one break, so the two blanks before c give no empty word.
  EXPECT_EQ(chop("a\tb  c", " \t"), (Words{"a", "b", "c"}));
  EXPECT_EQ(chop("   ", " \t"), Words{});
  EXPECT_EQ(chop("", " \t"), Words{});
  // The line feed splits even though the separators passed hold only a blank.
  EXPECT_EQ(chop("x\ny", " "), (Words{"x", "y"}));
  EXPECT_EQ(chop("  lead trail\r", " \t"), (Words{"lead", "trail\r"}));  // CR is no separator
}

TEST(Text, ChompTrimsBothEnds)
{
  struct Case { std::string in, out; };
  const Case cases[] = {{" \t a b \t\n", "a b"}, {" \t \t", ""}, {"", ""}, {"x\r", "x\r"}, {"\n", ""}};
  for (const Case& c : cases) {
    std::string t = c.in;
    chomp(t);
    EXPECT_EQ(t, c.out) << '[' << c.in << ']';
  }
}

TEST(Text, LoweringTouchesOnlyAToZ)
{
  // The bytes of Ä lie outside A to Z and must pass through unchanged, or the character would be
  // broken.
  std::string t = "ZnO_ÄB1";
  EXPECT_EQ(to_lower(t), "zno_Äb1");
  EXPECT_EQ(t, "zno_Äb1");  // changed in place
  const std::string keep = "MiXeD";
  EXPECT_EQ(lowerCaseVersion(keep), "mixed");
  EXPECT_EQ(keep, "MiXeD");
}

TEST(Lists, InsertAndRemove)
{
  std::vector<int> v{3, 1, 3, 2, 3};
  EXPECT_TRUE(isin(2, v));
  EXPECT_FALSE(isin(9, v));
  insertIfNotIn(1, v);
  insertIfNotIn(9, v);
  EXPECT_EQ(v, (std::vector<int>{3, 1, 3, 2, 3, 9}));
  // The 3s at the front, in the middle and near the end all go, and the rest keep their order.
  removeIfIn(3, v);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 9}));
}

TEST(Numbers, AlmostEqualIsStrict)
{
  // Both numbers are exact in binary, so the difference is exactly the tolerance, and that does
  // not count as equal.
  EXPECT_FALSE(almostEqual(1.0, 1.5, 0.5));
  EXPECT_TRUE(almostEqual(1.0, 1.4, 0.5));
}

TEST(Numbers, LeadingConversion)
{
  struct Case { std::string word; double real; int integer; bool digit; };
  // The integer is read on its own, not cut from the real: "1e3x" is 1000.0 but 1, as the integer
  // stops at the e. An exponent without digits is dropped, and hexadecimal, inf and nan are not
  // read as numbers.
  const Case cases[] = {
      {"5.2(3)", 5.2, 5, true},  {"?", 0.0, 0, false},     {".", 0.0, 0, false},
      {"-0.25", -0.25, 0, false}, {".5", 0.5, 0, false},   {"+2", 2.0, 2, false},
      {"1e3x", 1000.0, 1, true},  {"2.5e", 2.5, 2, true},  {"3e+", 3.0, 3, true},
      {"0x1A", 0.0, 0, true},     {"inf", 0.0, 0, false},  {"nan", 0.0, 0, false},
      {"-7abc", -7.0, -7, false}, {"12\r", 12.0, 12, true}, {"", 0.0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(leadingdouble(c.word), c.real) << c.word;
    EXPECT_EQ(leadingint(c.word), c.integer) << c.word;
    EXPECT_EQ(beginswithdigit(c.word), c.digit) << c.word;
  }
}

TEST(Numbers, IntegersSaturate)
{
  EXPECT_EQ(leadingint("99999999999999999999999"), INT_MAX);
  EXPECT_EQ(leadingint("-99999999999999999999999"), INT_MIN);
  EXPECT_EQ(leadingint("2147483647"), INT_MAX);
  EXPECT_EQ(leadingint("-2147483648"), INT_MIN);
  // Reals do not saturate at the largest double: overflow gives infinity.
  EXPECT_TRUE(std::isinf(leadingdouble("1e999")));
}
