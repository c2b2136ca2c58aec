// Text helpers and index-list helpers.
#include "text.h"

namespace vornax {

std::string to_lower(std::string& text)
{
  // Only ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8 characters
  // stay intact.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string lowerCaseVersion(const std::string& text)
{
  // to_lower changes its argument, so it works on a copy and the caller's text stays as it was.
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
    // Skips the whole run of separators, so no word is empty: "a,,b" cut at "," gives "a" and "b".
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
  // Reached by " \n": the line feed counts as a first character (index 1) but not as a last one,
  // so nothing is left.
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
  // Runs from the back so that an erase shifts only entries already checked; every duplicate goes,
  // and the rest keep their order.
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i] == value) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace vornax
