// Potential tables for in-process tests, given as the text of a potential
// file: written to a scratch file of its own and set up on a structure with
// the set-up's lines kept off the test's error stream.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mc/MCcontrol.h"
#include "support/capture.h"
#include "support/e2e.h"

inline MCPotentials potentialsfromtext(const Structure& s, const std::string& text)
{
  static int serial = 0;
  const std::string path = scratchpath("potentials" + std::to_string(++serial) + ".pot");
  {
    std::ofstream out(path);
    out << text;
  }
  MCPotentials p;
  CaptureErr quiet;
  EXPECT_TRUE(mcpotentialsetup(path, s, 3.0, p));
  return p;
}
