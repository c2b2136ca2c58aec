// The program's one random generator.
#include <vornax/core/random.h>

#include <random>

namespace vornax {

namespace {
// std::mt19937 is MT19937 with the reference 2002 seeding; default
// construction seeds 5489, which is what the reference does when drawn from
// before any seed was given.
std::mt19937& generator()
{
  static std::mt19937 engine;
  return engine;
}
}  // namespace

void initialiseRandom(std::uint64_t seed)
{
  generator().seed(static_cast<std::uint32_t>(seed & 0xffffffffULL));
}

std::uint32_t getRandomInt32() { return static_cast<std::uint32_t>(generator()()); }

double closedunit(std::uint32_t raw) { return static_cast<double>(raw) * (1.0 / 4294967295.0); }

double getRandom() { return closedunit(getRandomInt32()); }

}  // namespace vornax
