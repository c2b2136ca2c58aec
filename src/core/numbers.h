// Leading-number conversion shared by every reader of text input.
#pragma once

#include <cstdint>
#include <string>

// True when the first character is 0-9 (so "-1", "+2", ".5" are not numeric).
bool beginswithdigit(const std::string& word);

// The longest leading decimal real of the word (optional sign, digits with an
// optional point, optional exponent); 0 when there is none. Decimal only: no
// hex forms, no "inf" or "nan" words. Overflow gives +/- infinity.
double leadingdouble(const std::string& word);

// The leading decimal integer (optional sign, digits); 0 when there is none.
// Saturates at the 32-bit limits instead of overflowing.
std::int32_t leadingint(const std::string& word);
