// Leading-number conversion shared by every reader of text input.
#include "numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "messages.h"

namespace vornax {

bool beginswithdigit(const std::string& word) { return !word.empty() && word[0] >= '0' && word[0] <= '9'; }

namespace {
bool isdigitchar(char c) { return c >= '0' && c <= '9'; }

// Sign and digits of a leading integer: where the digits start and end.
struct Intpart {
  std::size_t digits = 0, end = 0;
  bool negative = false;
};

Intpart intpart(const std::string& word)
{
  Intpart part;
  std::size_t i = 0;
  const std::size_t n = word.size();
  if (i < n && (word[i] == '+' || word[i] == '-')) part.negative = word[i++] == '-';
  part.digits = i;
  while (i < n && isdigitchar(word[i])) ++i;
  part.end = i;
  return part;
}

// The WARNING for a word that is more than the number read from it. The
// value is shown as the text it was read from, whatever the error stream's
// number format is at the time.
void warnrest(const std::string& word, std::size_t used, const Numberplace& at)
{
  if (used == 0)
    say(at.log, "WARNING: ", at.file, " line ", at.line, ": ", cutquote(word), " is read as 0; it does not begin with a number.");
  else
    say(at.log, "WARNING: ", at.file, " line ", at.line, ": ", cutquote(word), " is read as ", cutquote(word.substr(0, used)),
        "; \"", cutquote(word.substr(used)), "\" after the number is ignored.");
}
}  // namespace

std::size_t leadingdoublelength(const std::string& word)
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
  if (mantissa == 0) return 0;
  std::size_t end = i;
  if (i < n && (word[i] == 'e' || word[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (word[j] == '+' || word[j] == '-')) ++j;
    std::size_t expdigits = 0;
    while (j < n && isdigitchar(word[j])) ++j, ++expdigits;
    if (expdigits > 0) end = j;
  }
  return end;
}

double leadingdouble(const std::string& word)
{
  const std::size_t end = leadingdoublelength(word);
  if (end == 0) return 0.0;
  // The prefix is plain decimal text, so strtod reads exactly it.
  const std::string prefix = word.substr(0, end);
  return std::strtod(prefix.c_str(), nullptr);
}

std::size_t leadingintlength(const std::string& word)
{
  const Intpart part = intpart(word);
  return part.end > part.digits ? part.end : 0;
}

std::int32_t leadingint(const std::string& word)
{
  const Intpart part = intpart(word);
  const std::int64_t limit = part.negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                           : std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (std::size_t i = part.digits; i < part.end; ++i) {
    value = value * 10 + (word[i] - '0');
    if (value > limit) value = limit;  // saturate and keep consuming digits
  }
  return static_cast<std::int32_t>(part.negative ? -value : value);
}

double readdouble(const std::string& word, const Numberplace& at)
{
  const double value = leadingdouble(word);
  const std::size_t used = leadingdoublelength(word);
  if (used < word.size()) warnrest(word, used, at);
  return value;
}

bool readint(const std::string& word, const Numberplace& at, std::int32_t& value)
{
  const Intpart part = intpart(word);
  // Past the range when the digits, leading zeros aside, make a number above
  // the limit of its sign.
  std::size_t first = part.digits;
  while (first + 1 < part.end && word[first] == '0') ++first;
  const std::string digits = word.substr(first, part.end - first);
  const std::string limit = part.negative ? "2147483648" : "2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
    say(at.log, "ERROR: ", at.file, " line ", at.line, ": ", cutquote(word),
        " is past the range of whole numbers VORNAX takes (-2147483648 to 2147483647).");
    return false;
  }
  value = leadingint(word);
  const std::size_t used = leadingintlength(word);
  if (used < word.size()) warnrest(word, used, at);
  return true;
}

bool almostEqual(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

}  // namespace vornax
