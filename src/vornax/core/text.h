// Text helpers (words, trimming, lower case) and index-list helpers.
#pragma once

#include <string>
#include <vector>

namespace vornax {

// Lowers A-Z in place and returns a copy of the changed text.
std::string to_lower(std::string& text);
std::string lowerCaseVersion(const std::string& text);
// Words: maximal runs of non-separators; line feed always separates.
std::vector<std::string> chop(const std::string& text, const std::string& separators);
// Strips blanks and tabs at the start, blanks, tabs and line feeds at the end.
void chomp(std::string& text);

bool isin(int value, const std::vector<int>& list);
void insertIfNotIn(int value, std::vector<int>& list);
void removeIfIn(int value, std::vector<int>& list);

}  // namespace vornax
