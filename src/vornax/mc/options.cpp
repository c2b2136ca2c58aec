// The check of what follows an option's keyword.
#include "options.h"

#include "../core/numbers.h"

namespace vornax {

bool optionlacksargument(Optionargument argument, const std::vector<std::string>& words)
{
  const bool digit = words.size() > 1 && beginswithdigit(words[1]);
  switch (argument) {
  case Optionargument::number: return !digit;
  case Optionargument::numberorauto: return !digit && !(words.size() > 1 && words[1] == "auto");
  case Optionargument::any: break;
  }
  return false;
}

}  // namespace vornax
