// The helium void fraction and the excess loading end to end: one
// attractive site in a cubic box gives helium the room q = V + the integral
// of (exp(-beta u) - 1) over the site's range at 298 K, so the void fraction
// is q / V; the excess loading is the absolute one less the bulk gas's
// density times the pore volume. Also the refusals, and that the helium
// tests leave the run's own draws untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/core/archive.h>
#include <vornax/mc/guests.h>
#include <vornax/mc/potentials.h>
#include "support/capture.h"
#include "support/e2e.h"
#include "support/resumerun.h"

using namespace vornax;

namespace {

const double L = 12.0, V = L * L * L;

std::string boxcif()
{
  std::ostringstream out;
  out << "data_box\n_cell_length_a " << L << "\n_cell_length_b " << L << "\n_cell_length_c " << L
      << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n"
         "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nc c1 0.5 0.5 0.5\n";
  return out.str();
}

// Helium meets the carbon by this table; methane meets nothing (an ideal gas).
const std::string attract = "pot he c\n1.0 -3.0\n2.0 -3.0\n3.0 -1.5\n4.0 0.0\nend\n";
const std::string pots = attract + "pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n";

RunResult run(const std::string& potfile, const std::string& options)
{
  const std::string inp = "element\nc 0.5\n/element\ninput\nstructure box.cif\n/input\nbond\nc c\n/bond\noption\n"
                          "seed 19\nmct 300\nrigid framework\n" +
                          options + "/option\noutput\nmcname box\nlogname box.log\n/output\n";
  return runvornax({{"box.cif", boxcif()},
                    {"methane.guest", "name methane\nsite ch4 C 16.043 0 0 0\n"},
                    {"guests.pot", potfile},
                    {"run.inp", inp}},
                   {"run.inp"});
}

// "LABEL X +- E" in the closing statistics.
bool valueof(const RunResult& r, const std::string& label, double& x, double& e)
{
  const std::size_t at = r.errtext.find(label);
  if (at == std::string::npos) return false;
  std::istringstream in(r.errtext.substr(at + label.size()));
  std::string pm;
  return static_cast<bool>(in >> x >> pm >> e) && pm == "+-";
}

// q / V for helium at 298 K from the program's own spline, by Simpson's rule.
double voidfraction()
{
  std::vector<MCPot> p;
  CaptureErr quiet;
  const std::string file = scratchpath("helium.pot");
  std::ofstream(file) << attract;
  if (!readpotential(quiet.log, file, p)) return NAN;
  const double beta = 1000.0 / (8.3144621 * 298.0);
  const int steps = 40000;
  const double h = 4.0 / steps;
  double integral = 0.0;
  for (int k = 0; k <= steps; ++k) {
    const double r = k * h, w = (k == 0 || k == steps) ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
    integral += w * 4.0 * M_PI * r * r * (std::exp(-beta * p[0].pot(r)) - 1.0);
  }
  return (V + integral * h / 3.0) / V;
}

const std::string guestlines = "mcguest methane.guest 2 ideal\nmcguestpot guests.pot\nmcfreq 100000\nlog 1000\n";

}  // namespace

TEST(GuestHeliumE2E, VoidFractionAndExcessLoading)
{
  const double phi = voidfraction();
  ASSERT_GT(phi, 1.05);  // an attractive site: helium's weighted room exceeds the box
  const RunResult r = run(pots, "mcrun 100000\nmcguesthelium 200000\n" + guestlines);
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 3000);
  EXPECT_TRUE(r.hasline("Helium void fraction from 200000 test insertions at 298 K (kept for the results)."));
  double x = 0.0, e = 0.0;
  ASSERT_TRUE(valueof(r, "Helium void fraction: ", x, e));
  EXPECT_GT(e, 0.0);
  EXPECT_LT(e, 0.003);
  EXPECT_NEAR(x, phi, 4.0 * e);
  const double measured = x, measurederror = e;
  ASSERT_TRUE(valueof(r, "pore volume ", x, e));
  EXPECT_NEAR(x, measured * V, 1e-4 * x);
  // The ideal gas at 2 MPa and 300 K: n = P / (k T) per cubic angstrom.
  const double n = 2e-24 / (1.380649e-23 * 300.0);
  double N = 0.0, Ne = 0.0;
  ASSERT_TRUE(valueof(r, "Loading: ", N, Ne));
  ASSERT_TRUE(valueof(r, "Excess loading: ", x, e));
  EXPECT_NEAR(x, N - n * measured * V, 1e-4 * N);
  EXPECT_NEAR(e, std::hypot(Ne, n * V * measurederror), 0.01 * e);
  // Methane meets no framework term: its absolute loading is n V, and the
  // excess is n V (1 - phi), negative here.
  EXPECT_NEAR(N, n * V, 4.0 * Ne);
  EXPECT_LT(x, 0.0);
  std::ostringstream bulk;
  bulk << "(bulk gas " << n;
  EXPECT_NE(r.errtext.find(bulk.str().substr(0, 16)), std::string::npos) << bulk.str();
}

TEST(GuestHeliumE2E, HeliumTestsLeaveTheRunsDrawsAlone)
{
  const RunResult with = run(pots, "mcrun 3000\nmcguesthelium 1000\n" + guestlines);
  const RunResult without = run(pots, "mcrun 3000\n" + guestlines);
  ASSERT_EQ(with.status, 0);
  ASSERT_EQ(without.status, 0);
  // The same trials and closing lines but the helium's two.
  std::string kept;
  for (const std::string& line : splitlines(with.file("box.log")))
    if (line.rfind("Helium void fraction: ", 0) != 0 && line.rfind("Excess loading: ", 0) != 0) kept += line + "\n";
  // Two runs may straddle a second: their closing clock lines are masked.
  EXPECT_EQ(maskedclock(kept), maskedclock(without.file("box.log")));
  EXPECT_EQ(without.errtext.find("Helium"), std::string::npos);
  EXPECT_EQ(without.errtext.find("Excess"), std::string::npos);
}

TEST(GuestHeliumE2E, HeliumWithoutItsTablesIsRefused)
{
  struct Case {
    std::string potfile, options, line;
  };
  const Case cases[] = {
      {"pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n", "mcrun 10\nmcguesthelium 100\n",
       "FATAL: MCGUESTHELIUM needs tables \"pot he SPECIES\" in the guest potential file (vornax-cif potentials "
       "--guests he writes them)."},
      {"pot he zz\n3.0 1.0\n5.0 0.0\nend\n", "mcrun 10\nmcguesthelium 100\n",
       "FATAL: MCGUESTHELIUM needs tables \"pot he SPECIES\" in the guest potential file for the framework's atoms "
       "(vornax-cif potentials --guests he writes them)."},
      {pots, "mcrun 10\nmcguesthelium 0\n", "FATAL: line \"mcguesthelium 0\" needs a whole number of at least 1."},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.potfile, c.options + "mcguest methane.guest 1 ideal\nmcguestpot guests.pot\n");
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_TRUE(r.hasline(c.line)) << c.line << "\n" << r.errtext.substr(r.errtext.size() > 800 ? r.errtext.size() - 800 : 0);
  }
}

TEST(GuestHeliumCheckpoint, WordsOnlyWithHeliumAndBackAsTheyWere)
{
  GuestState plain;
  plain.active = true;
  WordWriter before;
  ASSERT_TRUE(fields(before, plain));
  EXPECT_EQ(before.out.find("helium"), std::string::npos);
  GuestState kept = plain;
  kept.helium = {0.8125, 0.81, 1.0 / 3.0};
  WordWriter words;
  ASSERT_TRUE(fields(words, kept));
  EXPECT_EQ(words.out.rfind(before.out, 0), 0u) << words.out;
  EXPECT_NE(words.out.find("helium 3 "), std::string::npos) << words.out;
  GuestState back;
  WordReader reader;
  reader.body = words.out;
  ASSERT_TRUE(fields(reader, back));
  EXPECT_EQ(back.helium, kept.helium);
  // The settings line: the count of tests only when asked for.
  GuestSettings s;
  s.doGuests = true;
  WordWriter none;
  ASSERT_TRUE(fields(none, s));
  EXPECT_EQ(none.out.find("helium"), std::string::npos);
  s.helium = 5000;
  WordWriter some;
  ASSERT_TRUE(fields(some, s));
  EXPECT_EQ(some.out, none.out + " helium 5000");
  GuestSettings sback;
  WordReader sreader;
  sreader.body = some.out;
  ASSERT_TRUE(fields(sreader, sback));
  EXPECT_EQ(sback.helium, 5000);
}
