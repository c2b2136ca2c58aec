// For in-process energy tests: potential tables given as the text of a
// potential file (written to a scratch file of its own and set up on a
// structure, the set-up's lines kept off the test's error stream), and the
// role pairs each rider admits as the tests read the rule.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <vornax/mc/energy.h>
#include <vornax/mc/potentials.h>
#include "support/capture.h"
#include "support/e2e.h"

using namespace vornax;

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
  EXPECT_TRUE(mcpotentialsetup(quiet.log, path, s, 3.0, p));
  return p;
}

// The role pairs (0 ordinary, 1 reactive, 2 reactive virtual) each rider
// admits, listed pair by pair.
inline bool riderpairsbylist(int rider, int a, int b)
{
  const auto is = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
  switch (rider) {
    case 1: return is(1, 0);
    case 2: return is(2, 0);
    case 11: return is(1, 1);
    case 12: case 21: return is(1, 2);
    case 22: return is(2, 2);
    default: return true;
  }
}
