// The words of an archive: written, and read back with every word checked.
#include "archive.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "messages.h"

namespace vornax {

namespace {

const char hexdigits[] = "0123456789abcdef";

// The value of a lower-case hex digit, or -1.
int hexdigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A real as a message shows it, in a stream of its own: six digits tell
// the kind of value (0, nan, inf, a huge one), which is what a message needs.
std::string realtext(double d)
{
  std::ostringstream text;
  text << d;
  return text.str();
}

}  // namespace

// The tests run from the widest span to the narrowest. An upper end at the largest double counts
// as no limit and is not printed: positive gives "a finite number above 0", aboveuptoone "a number
// above 0 and at most 1".
std::string spantext(const Span& span)
{
  const double top = std::numeric_limits<double>::max();
  if (span.lo == -top && span.hi == top) return "a finite number";
  if (span.hi == top) return std::string("a finite number ") + (span.open ? "above " : "of at least ") + realtext(span.lo);
  if (span.open) return "a number above " + realtext(span.lo) + " and at most " + realtext(span.hi);
  return "a number from " + realtext(span.lo) + " to " + realtext(span.hi);
}

std::string hex64(std::uint64_t value)
{
  std::string digits(16, '0');
  // Fills from the last digit backwards, four bits at a time, so leading zeros remain: 255 gives
  // fourteen zeros and "ff". The test comes before the decrement, so the unsigned k ends the loop
  // after digit 0.
  for (std::size_t k = 16; k-- > 0; value >>= 4) digits[k] = hexdigits[value & 15U];
  return digits;
}

// ---------------------------------------------------------------- writing

void WordWriter::word(std::string_view w)
{
  // A word that opens the text or follows a line end gets no blank.
  if (!out.empty() && out.back() != '\n') out += ' ';
  out.append(w);
}

bool WordWriter::endline()
{
  out += '\n';
  return true;
}

bool WordWriter::label(std::string_view w)
{
  word(w);
  return true;
}

bool WordWriter::flag(bool b)
{
  word(b ? "1" : "0");
  return true;
}

bool WordWriter::real(double d)
{
  std::uint64_t bits = 0;
  // Copies the bits rather than converting the value, so -0.0 and the payload of a NaN survive
  // too; 1.0 is written as 3ff0000000000000.
  std::memcpy(&bits, &d, sizeof bits);
  return hex(bits);
}

bool WordWriter::vec(const Vector& v) { return real(v.x) && real(v.y) && real(v.z); }

bool WordWriter::text(std::string_view s)
{
  std::string w;
  for (const char ch : s) {
    // Unsigned, so that a byte from 0x80 up cannot become a negative index into hexdigits.
    const auto c = static_cast<unsigned char>(ch);
    // The blank is escaped because it separates words, and '%' because it starts an escape: "a b%"
    // becomes "a%20b%25".
    if (c > 0x20 && c < 0x7f && c != '%') {
      w += ch;
    } else {
      w += '%';
      w += hexdigits[c >> 4];
      w += hexdigits[c & 15];
    }
  }
  // An empty word would vanish among the blanks and shift every later field. The lone "%" cannot
  // be confused with a real percent sign, which is written "%25".
  word(w.empty() ? "%" : w);
  return true;
}

bool WordWriter::hex(std::uint64_t v)
{
  word(hex64(v));
  return true;
}

bool WordWriter::reals(const std::vector<double>& v)
{
  return items(v, [&](double x) { return real(x); });
}
bool WordWriter::vecs(const std::vector<Vector>& v)
{
  return items(v, [&](const Vector& x) { return vec(x); });
}
bool WordWriter::texts(const std::vector<std::string>& v)
{
  return items(v, [&](const std::string& x) { return text(x); });
}
bool WordWriter::flags(const std::vector<bool>& v)
{
  return items(v, [&](bool x) { return flag(x); });
}

// Written unescaped, so the blanks inside s separate its integers, and the reader takes them back
// as n separate words.
bool WordWriter::joined(const std::string& s, std::size_t, std::int64_t, std::int64_t)
{
  word(s);
  return true;
}

// The result tells the field list whether to walk the fields that follow, so it is present and not
// a sign of success.
bool WordWriter::optional(std::string_view w, bool present)
{
  if (present) word(w);
  return present;
}

// ---------------------------------------------------------------- reading

std::string_view WordReader::next()
{
  while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\n')) ++pos;
  const std::size_t start = pos;
  while (pos < body.size() && body[pos] != ' ' && body[pos] != '\n') ++pos;
  // Empty only when no word is left. The view points into body, and pos stays on the separator
  // after the word.
  return body.substr(start, pos - start);
}

bool WordReader::fail(std::string_view w)
{
  // Only the first failure is recorded; later ones leave bad alone, so the message names the word
  // where reading went wrong. The constant false lets callers return fail(w) directly.
  if (good) {
    good = false;
    if (w.empty()) {
      bad = "the end of the file";
    } else {
      // Built by count and character: GCC 12 warns falsely of overlapping
      // copies when a one-character literal is assigned or added here.
      bad.assign(1, '\'');
      bad += escapedtext(w.substr(0, 40));
      bad.push_back('\'');
    }
  }
  return false;
}

bool WordReader::label(std::string_view w)
{
  if (!good) return false;
  const std::string_view got = next();
  return got == w || fail(got);
}

// Stores v only after every test has passed, so a refused word leaves it unchanged.
bool WordReader::number(std::int64_t& v, std::int64_t lo, std::int64_t hi)
{
  if (!good) return false;
  const std::string_view w = next();
  std::size_t i = 0;
  const bool negative = !w.empty() && w[0] == '-';
  if (negative) ++i;
  // Refuses an empty word and a lone "-". At most 18 digits keeps x below 10^18, which a signed
  // 64-bit integer holds, so the sum below cannot overflow.
  if (i == w.size() || w.size() - i > 18) return fail(w);
  std::int64_t x = 0;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9') return fail(w);
    x = x * 10 + (w[i] - '0');
  }
  if (negative) x = -x;
  if (x < lo || x > hi) return fail(w);
  v = x;
  return true;
}

bool WordReader::flag(bool& b)
{
  std::int64_t x = 0;
  if (!number(x, 0, 1)) return false;
  b = x == 1;
  return true;
}

bool WordReader::hex(std::uint64_t& v)
{
  if (!good) return false;
  const std::string_view w = next();
  // Exactly 16 digits fill the 64 bits, so the shifts below lose nothing; upper-case digits are
  // refused by hexdigit.
  if (w.size() != 16) return fail(w);
  std::uint64_t x = 0;
  for (const char c : w) {
    const int d = hexdigit(c);
    if (d < 0) return fail(w);
    x = (x << 4) | static_cast<std::uint64_t>(d);
  }
  v = x;
  return true;
}

bool WordReader::real(double& d)
{
  std::uint64_t bits = 0;
  if (!hex(bits)) return false;
  std::memcpy(&d, &bits, sizeof d);
  return true;
}

bool WordReader::vec(Vector& v) { return real(v.x) && real(v.y) && real(v.z); }

bool WordReader::text(std::string& s)
{
  if (!good) return false;
  const std::string_view w = next();
  // The writer never leaves a text empty, so an empty word here means the end of the body.
  if (w.empty()) return fail(w);
  s.clear();
  if (w == "%") return true;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] != '%') {
      s += w[i];
      continue;
    }
    // Both digits must lie inside the word: "a%2" fails, while "%20" passes with its last digit at
    // index 2.
    if (i + 2 >= w.size()) return fail(w);
    const int high = hexdigit(w[i + 1]), low = hexdigit(w[i + 2]);
    if (high < 0 || low < 0) return fail(w);
    s += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

bool WordReader::count(std::size_t& n)
{
  std::int64_t x = 0;
  // An entry takes at least two bytes, a separator and a character, which bounds the count before
  // anything is allocated. With "3 1 0 1" ahead, 7 bytes give a limit of 4, so 3 passes.
  const auto left = static_cast<std::int64_t>((body.size() - pos) / 2 + 1);
  if (!number(x, 0, left)) return false;
  n = static_cast<std::size_t>(x);
  return true;
}

bool WordReader::reals(std::vector<double>& v)
{
  return items(v, [&](double& x) { return real(x); });
}
bool WordReader::vecs(std::vector<Vector>& v)
{
  return items(v, [&](Vector& x) { return vec(x); });
}
bool WordReader::texts(std::vector<std::string>& v)
{
  return items(v, [&](std::string& x) { return text(x); });
}

// Does not go through items, because the entries of a std::vector<bool> are packed bits and cannot
// be bound to the bool& that flag fills.
bool WordReader::flags(std::vector<bool>& v)
{
  std::size_t n = 0;
  if (!count(n)) return false;
  v.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    bool b = false;
    if (!flag(b)) return false;
    v[i] = b;
  }
  return true;
}

bool WordReader::joined(std::string& s, std::size_t n, std::int64_t lo, std::int64_t hi)
{
  s.clear();
  for (std::size_t k = 0; k < n; ++k) {
    std::int64_t x = 0;
    if (!number(x, lo, hi)) return false;
    // Rebuilds the text with single blanks, whatever spacing or line ends stood between the
    // integers.
    if (k > 0) s += ' ';
    s += std::to_string(x);
  }
  return true;
}

bool WordReader::optional(std::string_view w, bool& present)
{
  present = false;
  if (!good) return false;
  const std::size_t at = pos;
  present = next() == w;
  // Going back to the saved position leaves the word for the next field. A missing label is no
  // failure, so good stays true.
  if (!present) pos = at;
  return present;
}

bool WordReader::room(std::int64_t n, std::string_view w)
{
  return n <= static_cast<std::int64_t>(body.size() - pos) || fail(w);
}

// ---------------------------------------------------------------- checking

bool WordChecker::label(std::string_view w)
{
  // Compares nothing: the label is only remembered, to name the place if a later value is refused.
  at = w;
  return good;
}

bool WordChecker::real(double d, const Span& span)
{
  // After the first refusal nothing more is judged, so why keeps describing that first value.
  if (!good) return false;
  const bool inside = std::isfinite(d) && d <= span.hi && (span.open ? d > span.lo : d >= span.lo);
  if (inside) return true;
  good = false;
  // Inside rows the message names the entry, counted from 1: with the label "cell" and entry 2 it
  // starts "a number of cell entry 3". Outside rows entry is -1 and the label stands alone.
  const std::string what = entry >= 0 ? "a number of " + at + " entry " + std::to_string(entry + 1) : at;
  why = what + " is " + realtext(d) + ", where a run takes " + spantext(span);
  return false;
}

bool WordChecker::reals(const std::vector<double>& v)
{
  for (const double d : v)
    if (!real(d)) return false;
  return good;
}

bool WordChecker::vecs(const std::vector<Vector>& v)
{
  for (const Vector& x : v)
    if (!vec(x)) return false;
  return good;
}

bool WordChecker::optional(std::string_view w, bool present)
{
  // An absent label must not replace the last one passed, or a message would name fields the
  // record does not have.
  if (present) at = w;
  return present;
}

bool WordReader::atend()
{
  // Trailing blanks and line ends are skipped by next, so only a real word left over counts as a
  // failure.
  const std::string_view rest = next();
  return rest.empty() || fail(rest);
}

}  // namespace vornax
