// Leading-number conversion shared by every reader of text input, the angle
// constants and the tolerance comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "messages.h"

namespace vornax {

// True when the first character is 0-9 (so "-1", "+2", ".5" are not numeric).
bool beginswithdigit(const std::string& word);

// The longest leading decimal real of the word (optional sign, digits with an
// optional point, optional exponent); 0 when there is none. Decimal only: no
// hex forms, no "inf" or "nan" words. Overflow gives +/- infinity.
double leadingdouble(const std::string& word);

// The leading decimal integer (optional sign, digits); 0 when there is none.
// Saturates at the 32-bit limits instead of overflowing.
std::int32_t leadingint(const std::string& word);

// How many leading characters of the word the two conversions above read;
// 0 when the word begins with no number.
std::size_t leadingdoublelength(const std::string& word);
std::size_t leadingintlength(const std::string& word);

// Where a number of an input file stands, for the messages of the checked
// conversions below.
struct Numberplace {
  Messages& log;
  const std::string& file;
  long long line;  // from 1
};

// The same conversions for the command file and the potential file, where a
// number is read from the start of its word and the rest is ignored. When
// the word is more than its number ("1e6" as a count, "-8S.0", "1,987",
// "12abc"), a WARNING says what is used:
//   "WARNING: FILE line N: WORD is read as PREFIX; \"REST\" after the number is ignored."
//   "WARNING: FILE line N: WORD is read as 0; it does not begin with a number."
double readdouble(const std::string& word, const Numberplace& at);
// A whole number past the 32-bit range (-2147483648 to 2147483647) is not
// read: "ERROR: FILE line N: WORD is past the range of whole numbers VORNAX
// takes (-2147483648 to 2147483647)." and false; the caller stops reading.
bool readint(const std::string& word, const Numberplace& at, std::int32_t& value);

inline constexpr double mytwopi = 6.283185307179586;
inline constexpr double radtodeg = 57.29577951308232;
inline constexpr double degtorad = 0.017453292519943295;

// Strict: |a - b| < tolerance.
bool almostEqual(double a, double b, double tolerance);

}  // namespace vornax
