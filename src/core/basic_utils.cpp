// The one random generator, text and index-list utilities.
#include "core/basic_utils.h"

#include <cmath>
#include <random>
#include <sstream>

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

std::string randomstate()
{
  std::ostringstream out;
  out << generator();
  return out.str();
}

bool setrandomstate(const std::string& text)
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
  generator() = engine;
  return true;
}

std::string to_lower(std::string& text)
{
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string lowerCaseVersion(const std::string& text)
{
  std::string copy = text;
  return to_lower(copy);
}

std::vector<std::string> chop(const std::string& text, const std::string& separators)
{
  std::string seps = separators + '\n';
  std::vector<std::string> words;
  std::string::size_type start = text.find_first_not_of(seps);
  while (start != std::string::npos) {
    std::string::size_type end = text.find_first_of(seps, start);
    if (end == std::string::npos) {
      words.push_back(text.substr(start));
      break;
    }
    words.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(seps, end);
  }
  return words;
}

void chomp(std::string& text)
{
  std::string::size_type first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  std::string::size_type last = text.find_last_not_of(" \t\n");
  if (last == std::string::npos || last < first) {
    text.clear();
    return;
  }
  text = text.substr(first, last - first + 1);
}

bool isin(int value, const std::vector<int>& list)
{
  for (int v : list)
    if (v == value) return true;
  return false;
}

void insertIfNotIn(int value, std::vector<int>& list)
{
  if (!isin(value, list)) list.push_back(value);
}

void removeIfIn(int value, std::vector<int>& list)
{
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i] == value) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

bool almostEqual(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }
