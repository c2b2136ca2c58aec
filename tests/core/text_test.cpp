// Text, list and number helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <vornax/core/text.h>
#include <vornax/core/numbers.h>

#include "support/capture.h"

using namespace vornax;

using Words = std::vector<std::string>;

// A run of separators counts as one, so no empty words come out, and text made only of separators
// gives an empty list. A line feed splits even when the separators passed in do not name it.
TEST(Text, ChopSplitsAtSeparatorsAndLineFeed)
{
  EXPECT_EQ(chop("a\tb  c", " \t"), (Words{"a", "b", "c"}));
  EXPECT_EQ(chop("   ", " \t"), Words{});
  EXPECT_EQ(chop("", " \t"), Words{});
  EXPECT_EQ(chop("x\ny", " "), (Words{"x", "y"}));
  EXPECT_EQ(chop("  lead trail\r", " \t"), (Words{"lead", "trail\r"}));  // CR is no separator
}

// Blanks, tabs and line feeds go from both ends, while the blank inside "a b" and a carriage
// return at the end stay. Text of nothing else becomes empty.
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
  // The bytes of Ä lie outside A to Z and must come through unchanged, or UTF-8 text would be
  // damaged.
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
  // 1 is already in the list, so this call adds nothing; 9 is new and goes to the end. The removal
  // below takes out all three 3s and keeps the order of the rest.
  insertIfNotIn(1, v);
  insertIfNotIn(9, v);
  EXPECT_EQ(v, (std::vector<int>{3, 1, 3, 2, 3, 9}));
  removeIfIn(3, v);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 9}));
}

TEST(Numbers, AlmostEqualIsStrict)
{
  // The difference is exactly 0.5 here, with no rounding, so equality with the tolerance counts as
  // not equal.
  EXPECT_FALSE(almostEqual(1.0, 1.5, 0.5));
  EXPECT_TRUE(almostEqual(1.0, 1.4, 0.5));
}

TEST(Numbers, LeadingConversion)
{
  // The flag looks at the first character alone: "-0.25", ".5" and "+2" convert to numbers yet do
  // not begin with a digit. The integer stops where its digits stop, so "1e3x" is 1000 as a real
  // but 1 as an integer. An exponent without digits is dropped ("2.5e" is 2.5), and hexadecimal,
  // inf and nan are not taken as numbers, unlike in strtod.
  struct Case { std::string word; double real; int integer; bool digit; };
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
  // Integers past the range stop at its nearer end, whereas a real that is too large becomes
  // infinity.
  EXPECT_EQ(leadingint("99999999999999999999999"), INT_MAX);
  EXPECT_EQ(leadingint("-99999999999999999999999"), INT_MIN);
  EXPECT_EQ(leadingint("2147483647"), INT_MAX);
  EXPECT_EQ(leadingint("-2147483648"), INT_MIN);
  EXPECT_TRUE(std::isinf(leadingdouble("1e999")));
}

TEST(Numbers, PrefixLengthsAndCheckedReads)
{
  struct Case {
    std::string word;
    // Lengths count the characters used, sign included, and 0 means no number was found. "5." has
    // real length 2 because the point belongs to the real, but integer length 1.
    std::size_t reallength, intlength;
    const char* realwarning;  // "" when the word is all number
  };
  const Case cases[] = {
      {"1e6", 3, 1, ""},
      {"2.5e4", 5, 1, ""},
      {"-8S.0", 2, 2, "WARNING: f line 7: -8S.0 is read as -8; \"S.0\" after the number is ignored."},
      {"1,987", 1, 1, "WARNING: f line 7: 1,987 is read as 1; \",987\" after the number is ignored."},
      {"12abc", 2, 2, "WARNING: f line 7: 12abc is read as 12; \"abc\" after the number is ignored."},
      {"abc", 0, 0, "WARNING: f line 7: abc is read as 0; it does not begin with a number."},
      {"-", 0, 0, "WARNING: f line 7: - is read as 0; it does not begin with a number."},
      {".5", 2, 0, ""},
      {"5.", 2, 1, ""},
      {"+3", 2, 2, ""},
  };
  const std::string file = "f";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(leadingdoublelength(c.word), c.reallength);
    EXPECT_EQ(leadingintlength(c.word), c.intlength);
    CaptureErr err;
    // The checked read returns the same value as the plain one; only the warning is added.
    EXPECT_EQ(readdouble(c.word, Numberplace{err.log, file, 7}), leadingdouble(c.word));
    EXPECT_EQ(err.str(), std::string(c.realwarning).empty() ? "" : std::string(c.realwarning) + "\n");
  }
  // Whole numbers: the 32-bit range is taken, one past either end refused.
  for (const char* word : {"2147483647", "-2147483648", "00000000002147483647", "7x"}) {
    SCOPED_TRACE(word);
    CaptureErr err;
    // Leading zeros do not count towards the range, and text after the number ("7x") does not make
    // the read fail.
    std::int32_t value = 0;
    EXPECT_TRUE(readint(word, Numberplace{err.log, file, 1}, value));
    EXPECT_EQ(value, leadingint(word));
  }
  for (const char* word : {"2147483648", "-2147483649", "99999999999", "99999999999x"}) {
    SCOPED_TRACE(word);
    CaptureErr err;
    // The 5 marks the variable, to show that a refused word leaves it untouched. "99999999999x"
    // gives the range error alone, with no second message about the "x".
    std::int32_t value = 5;
    EXPECT_FALSE(readint(word, Numberplace{err.log, file, 3}, value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(err.lines(), std::vector<std::string>{std::string("ERROR: f line 3: ") + word +
                                                    " is past the range of whole numbers VORNAX takes (-2147483648 "
                                                    "to 2147483647)."});
  }
}
