// Leading-number conversion shared by every reader of text input.
#include <vornax/core/numbers.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vornax {

// Reads the number at the start of a word and ignores what follows, so "1.54(2)" gives 1.54.
// leadingdouble finds the end of the number itself and leaves just the conversion to strtod;
// leadingint adds up its digits. Neither reports an error, so a caller that must tell "0" from
// "abc" has to look at the word.
bool beginswithdigit(const std::string& word) { return !word.empty() && word[0] >= '0' && word[0] <= '9'; }

namespace {
bool isdigitchar(char c) { return c >= '0' && c <= '9'; }
}  // namespace

double leadingdouble(const std::string& word)
{
  std::size_t i = 0;
  const std::size_t n = word.size();
  if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
  std::size_t mantissa = 0;
  while (i < n && isdigitchar(word[i])) ++i, ++mantissa;
  if (i < n && word[i] == '.') {
    ++i;
    while (i < n && isdigitchar(word[i])) ++i, ++mantissa;
  }
  if (mantissa == 0) return 0.0;
  std::size_t end = i;
  if (i < n && (word[i] == 'e' || word[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (word[j] == '+' || word[j] == '-')) ++j;
    std::size_t expdigits = 0;
    while (j < n && isdigitchar(word[j])) ++j, ++expdigits;
    // An exponent counts when at least one digit follows it: "1.5e" and "2e+" end before the "e"
    // and give 1.5 and 2.
    if (expdigits > 0) end = j;
  }
  // The prefix is plain decimal text, so strtod reads exactly it.
  const std::string prefix = word.substr(0, end);
  return std::strtod(prefix.c_str(), nullptr);
}

std::int32_t leadingint(const std::string& word)
{
  std::size_t i = 0;
  const std::size_t n = word.size();
  bool negative = false;
  if (i < n && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  // The negative side reaches one further, to 2147483648, so "-2147483648" is read exactly.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  while (i < n && isdigitchar(word[i])) {
    value = value * 10 + (word[i] - '0');
    // Clamping after every digit keeps value * 10 + 9 far inside 64 bits however long the word is.
    if (value > limit) value = limit;  // saturate and keep consuming digits
    ++i;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

bool almostEqual(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

}  // namespace vornax
