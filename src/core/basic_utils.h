// The one random generator, text and index-list utilities, angle constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr double mytwopi = 6.283185307179586;
inline constexpr double radtodeg = 57.29577951308232;
inline constexpr double degtorad = 0.017453292519943295;

// Seeds the program's one Mersenne Twister (reference init_genrand); only the
// low 32 bits of the seed are used.
void initialiseRandom(std::uint64_t seed);
// Next draw in the closed interval [0, 1] (reference genrand_real1). Before any
// seeding the generator behaves as if seeded with 5489.
double getRandom();
// The raw 32-bit output behind getRandom; for tests against the reference stream.
std::uint32_t getRandomInt32();
// The generator's whole state as text, exactly as the standard library writes
// it: the 624 state words and then the position in them, separated by
// blanks. setrandomstate takes such a text back (false, unchanged, for any
// other text); the draws that follow are those that followed the state.
std::string randomstate();
bool setrandomstate(const std::string& text);
// The scaling of getRandom: raw 0 gives 0 and raw 2^32 - 1 gives exactly 1.
double closedunit(std::uint32_t raw);

// Lowers A-Z in place and returns a copy of the changed text.
std::string to_lower(std::string& text);
std::string lowerCaseVersion(const std::string& text);
// Words: maximal runs of non-separators; line feed always separates.
std::vector<std::string> chop(const std::string& text, const std::string& separators);
// Strips blanks and tabs at the start, blanks, tabs and line feeds at the end.
void chomp(std::string& text);

bool isin(int value, const std::vector<int>& list);
void insertIfNotIn(int value, std::vector<int>& list);
void removeIfIn(int value, std::vector<int>& list);

// Strict: |a - b| < tolerance.
bool almostEqual(double a, double b, double tolerance);
