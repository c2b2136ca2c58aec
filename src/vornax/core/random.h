// The random generator: a Mersenne Twister with the reference seeding,
// drawn in the closed interval [0, 1]. The driver owns the run's one Random
// and passes it to every function that draws, so a signature shows where
// draws happen; their order is what makes a run reproducible from its seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace vornax {

// std::mt19937 is MT19937 with the reference 2002 seeding; default
// construction seeds 5489, which is what the reference does when drawn from
// before any seed was given.
struct Random {
  std::mt19937 engine;
};

// Seeds the Mersenne Twister (reference init_genrand); only the
// low 32 bits of the seed are used.
void initialiseRandom(Random& random, std::uint64_t seed);
// Next draw in the closed interval [0, 1] (reference genrand_real1). Before any
// seeding the generator behaves as if seeded with 5489.
double getRandom(Random& random);
// The raw 32-bit output behind getRandom; for tests against the reference stream.
std::uint32_t getRandomInt32(Random& random);
// The generator's whole state as text, exactly as the standard library writes
// it: the 624 state words and then the position in them, separated by
// blanks. setrandomstate takes such a text back (false, unchanged, for any
// other text); the draws that follow are those that followed the state.
std::string randomstate(const Random& random);
bool setrandomstate(Random& random, const std::string& text);
// The scaling of getRandom: raw 0 gives 0 and raw 2^32 - 1 gives exactly 1.
double closedunit(std::uint32_t raw);

}  // namespace vornax
