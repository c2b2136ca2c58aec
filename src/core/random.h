// The program's one random generator: a Mersenne Twister with the reference
// seeding, drawn in the closed interval [0, 1].
#pragma once

#include <cstdint>

namespace vornax {

// Seeds the program's one Mersenne Twister (reference init_genrand); only the
// low 32 bits of the seed are used.
void initialiseRandom(std::uint64_t seed);
// Next draw in the closed interval [0, 1] (reference genrand_real1). Before any
// seeding the generator behaves as if seeded with 5489.
double getRandom();
// The raw 32-bit output behind getRandom; for tests against the reference stream.
std::uint32_t getRandomInt32();
// The scaling of getRandom: raw 0 gives 0 and raw 2^32 - 1 gives exactly 1.
double closedunit(std::uint32_t raw);

}  // namespace vornax
