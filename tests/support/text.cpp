// Text helpers every test shares.
#include "support/text.h"

#include <fstream>
#include <sstream>

// Reads files whole and cuts text into lists of lines and slices of them; a missing file becomes
// empty text, and that becomes an empty list.
std::string readtextfile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> splitlines(const std::string& text)
{
  std::vector<std::string> out;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": blank lines count, the final line end adds nothing.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> linesbetween(const std::vector<std::string>& lines, const std::string& from,
                                      const std::string& to)
{
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != from) ++i;
  // The first ++i steps over the `from` line.
  for (++i; i < lines.size() && lines[i] != to; ++i) out.push_back(lines[i]);
  return out;
}

std::vector<std::string> lastlines(const std::vector<std::string>& lines, std::size_t n)
{
  // The test keeps the unsigned subtraction from wrapping round when n exceeds the size.
  const std::size_t start = lines.size() > n ? lines.size() - n : 0;
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());
}
