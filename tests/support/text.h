// Text helpers every test shares: a whole file read, text cut into lines,
// and slices of a list of lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The whole file as bytes ("" when it cannot be read).
std::string readtextfile(const std::string& path);

// One entry per line, line ends removed; a last line without one still counts.
std::vector<std::string> splitlines(const std::string& text);

// The lines after the first line equal to `from`, up to (not including) the
// first later line equal to `to`, or to the end when `to` never comes; empty
// when `from` never comes.
std::vector<std::string> linesbetween(const std::vector<std::string>& lines, const std::string& from,
                                      const std::string& to);

// The last n lines (all of them when there are fewer).
std::vector<std::string> lastlines(const std::vector<std::string>& lines, std::size_t n);
