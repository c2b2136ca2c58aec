// Checks on the reports the Python readers (gemmi, ASE) print for the tests:
// their "cell a b c alpha beta gamma" line, and element symbols as they write
// them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// An element name as the readers give it: "zn" is "Zn".
inline std::string capitalised(std::string name)
{
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

// Reads the report's "cell" line and compares value i with cell[i] within
// absolute + relative * cell[i]. Fatal failures when the line is not there;
// call it under ASSERT_NO_FATAL_FAILURE to stop at them.
inline void expectcellline(std::istream& lines, const std::vector<double>& cell, double relative, double absolute)
{
  std::string word;
  ASSERT_TRUE(lines >> word);
  ASSERT_EQ(word, "cell");
  for (std::size_t i = 0; i < 6; ++i) {
    double value = 0;
    ASSERT_TRUE(lines >> value);
    EXPECT_NEAR(value, cell[i], absolute + relative * cell[i]) << "cell value " << i;
  }
}
