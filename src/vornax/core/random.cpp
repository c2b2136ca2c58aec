// The random generator.
#include "random.h"

#include <sstream>
#include <string>
#include <vector>

namespace vornax {

void initialiseRandom(Random& random, std::uint64_t seed)
{
  random.engine.seed(static_cast<std::uint32_t>(seed & 0xffffffffULL));
}

std::uint32_t getRandomInt32(Random& random) { return static_cast<std::uint32_t>(random.engine()); }

double closedunit(std::uint32_t raw) { return static_cast<double>(raw) * (1.0 / 4294967295.0); }

double getRandom(Random& random) { return closedunit(getRandomInt32(random)); }

std::string randomstate(const Random& random)
{
  std::ostringstream out;
  out << random.engine;
  return out.str();
}

bool setrandomstate(Random& random, const std::string& text)
{
  std::istringstream in(text);
  std::mt19937 engine;
  in >> engine;
  if (in.fail()) return false;
  std::string rest;
  if (in >> rest) return false;
  // The reader does not check the position's range: the last of the 625
  // numbers must lie in [0, 624]. And only a state that writes back as the
  // same text is taken.
  std::istringstream words(text);
  std::vector<unsigned long long> numbers;
  for (unsigned long long v = 0; words >> v;) numbers.push_back(v);
  if (numbers.size() != std::mt19937::state_size + 1 || numbers.back() > std::mt19937::state_size) return false;
  std::ostringstream again;
  again << engine;
  if (again.str() != text) return false;
  random.engine = engine;
  return true;
}

}  // namespace vornax
