// The OPTION lines of the command file as rows of one table: a row names its
// keyword, what must follow it, and what it does to its target. The program's
// own rows fill the program's settings; each move brings the rows of its
// options, which fill the run's settings. The line record and the number
// readers are shared by every row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../core/messages.h"
#include "../core/numbers.h"

namespace vornax {

// One command line in both forms. The two word lists match one to one, since
// lowering changes no separator.
struct Commandline {
  std::string lower;                    // the whole line, A-Z lowered
  std::string shown;                    // the lowered line as messages quote it
  std::vector<std::string> words;       // as written (file names)
  std::vector<std::string> lowerwords;  // keywords and names
  const std::string* file = nullptr;    // the command file's name
  long long number = 0;                 // line number, from 1
};

// Numbers of a command line, read by their prefix with a WARNING for what
// follows (core/numbers.h).
inline Numberplace placeof(Messages& log, const Commandline& line) { return Numberplace{log, *line.file, line.number}; }
inline double number(Messages& log, const Commandline& line, const std::string& word)
{
  return readdouble(word, placeof(log, line));
}
// False when the word is a whole number past the 32-bit range (said).
inline bool wholenumber(Messages& log, const Commandline& line, const std::string& word, std::int32_t& value)
{
  return readint(word, placeof(log, line), value);
}

// A WARNING about one line: "WARNING: FILE line N: " and the pieces.
template <class... Parts>
void warnline(Messages& log, const Commandline& line, const Parts&... parts)
{
  say(log, "WARNING: ", *line.file, " line ", line.number, ": ", parts...);
}

// The one shape of most number options: the first word after the keyword
// read into field and the line confirmed as said followed by the value.
inline bool setnumber(Messages& log, const Commandline& line, const std::string& arg, double& field, const char* said)
{
  field = number(log, line, arg);
  say(log, said, field);
  return true;
}

// What must follow an option's keyword; a line without it is skipped with
// "Skipping line ... in options block.".
enum class Optionargument {
  any,            // the option reads its own words, if any
  number,         // one word that begins with a digit
  numberorauto,   // the same, or "auto"
};

// One OPTION row. prefix: the row matches every keyword that begins with its
// word ("gener"), otherwise only its word. apply gets the line, its first
// word after the keyword (or nothing) and the target; false when reading must
// stop (a whole number past the 32-bit range, said).
template <class Target>
struct OptionRow {
  const char* word;
  bool prefix;
  Optionargument argument;
  bool (*apply)(Messages& log, const Commandline& line, const std::string& arg, Target& target);
};

// True when the row is the keyword's.
template <class Target>
bool optionmatches(const OptionRow<Target>& row, const std::string& keyword)
{
  return row.prefix ? keyword.rfind(row.word, 0) == 0 : keyword == row.word;
}

// True when the line lacks what the row must have after its keyword.
bool optionlacksargument(Optionargument argument, const std::vector<std::string>& words);

}  // namespace vornax
