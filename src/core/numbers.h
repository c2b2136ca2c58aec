// Leading-number conversion shared by every reader of text input, the angle
// constants and the tolerance comparison.
#pragma once

#include <cstdint>
#include <string>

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

inline constexpr double mytwopi = 6.283185307179586;
inline constexpr double radtodeg = 57.29577951308232;
inline constexpr double degtorad = 0.017453292519943295;

// Strict: |a - b| < tolerance.
bool almostEqual(double a, double b, double tolerance);

}  // namespace vornax
