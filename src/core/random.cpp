// The random generator.
#include <vornax/core/random.h>

namespace vornax {

// Keeps the generator's state in the caller's Random, so seeding and the order of draws on that
// object decide its numbers.
void initialiseRandom(Random& random, std::uint64_t seed)
{
  // Seeds that differ by 2^32 coincide: 4294967297 seeds as 1.
  random.engine.seed(static_cast<std::uint32_t>(seed & 0xffffffffULL));
}

std::uint32_t getRandomInt32(Random& random) { return static_cast<std::uint32_t>(random.engine()); }

double closedunit(std::uint32_t raw) { return static_cast<double>(raw) * (1.0 / 4294967295.0); }

double getRandom(Random& random) { return closedunit(getRandomInt32(random)); }

}  // namespace vornax
