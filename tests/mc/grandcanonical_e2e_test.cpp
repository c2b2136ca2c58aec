// A run with guests in a rigid framework and no volume trials is the
// grand-canonical run it was before volume trials took guests: the recorded
// run of tests/mc/grandcanonical (log, frame, error stream) byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

#include "support/e2e.h"

namespace {

std::string recorded(const std::string& name)
{
  return readtextfile(std::string(VORNAX_SOURCE_DIR) + "/tests/mc/grandcanonical/" + name);
}

std::string masked(const std::string& text)
{
  std::string t = std::regex_replace(text, std::regex("MCRUN start time -?[0-9]+\n"), "MCRUN start time T\n");
  t = std::regex_replace(t, std::regex("End MCRUN time:[0-9]+\n"), "End MCRUN time:T\n");
  return std::regex_replace(t, std::regex("Elapsed run time -?[0-9]+\n"), "Elapsed run time E\n");
}

std::string fnv1a(const std::string& text)
{
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : text) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  char out[40];
  std::snprintf(out, sizeof out, "%016llx %zu\n", static_cast<unsigned long long>(h), text.size());
  return out;
}

}  // namespace

TEST(GrandCanonical, RigidFrameworkWithoutVolumeTrialsIsTheRecordedRun)
{
  RunResult r = runvornax({{"run.inp", recorded("run.inp")},
                           {"box.cif", recorded("box.cif")},
                           {"guests.pot", recorded("guests.pot")},
                           {"methane.guest", recorded("methane.guest")},
                           {"nitrogen.guest", recorded("nitrogen.guest")}},
                          {"run.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  ASSERT_FALSE(recorded("run.log").empty());
  EXPECT_EQ(masked(r.file("run.log")), recorded("run.log"));
  EXPECT_EQ(r.file("run00004000.cif"), recorded("run00004000.cif"));
  EXPECT_EQ(fnv1a(masked(r.errtext)), recorded("stderr.fnv"));
}
