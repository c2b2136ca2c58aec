// Guests end to end, against exact limits: an ideal gas in a box with no
// guest-framework term holds a Poisson number of molecules of mean
// beta f V; one attractive site makes each molecule's room q = V + the
// integral of (exp(-beta u) - 1) over the site's range, so N is Poisson of
// mean beta f q and the Widom weight is q / V; Widom in an empty box weighs
// 1 and gives the Henry coefficient beta V. Also the lines that refuse a
// run, and the frames with the guests as atoms of their elements.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/mc/potentials.h>
#include <vornax/mc/volume.h>
#include "support/capture.h"
#include "support/e2e.h"

using namespace vornax;

namespace {

std::string boxcif(double L)
{
  std::ostringstream out;
  out << "data_box\n_cell_length_a " << L << "\n_cell_length_b " << L << "\n_cell_length_c " << L
      << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n"
         "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nc c1 0.5 0.5 0.5\n";
  return out.str();
}

const char* const methane = "name methane\nsite ch4 C 16.043 0 0 0\n";

std::string commands(const std::string& options)
{
  return "element\nc 0.5\n/element\ninput\nstructure box.cif\n/input\nbond\nc c\n/bond\noption\nseed 19\nmct 300\n"
         "rigid framework\n" +
         options + "/option\noutput\nmcname box\nlogname box.log\n/output\n";
}

RunResult run(double L, const std::string& pots, const std::string& options)
{
  return runvornax({{"box.cif", boxcif(L)}, {"methane.guest", methane}, {"guests.pot", pots}, {"run.inp", commands(options)}},
                   {"run.inp"});
}

double betafV(double T, double fMPa, double V) { return 1000.0 / (8.3144621 * T) * mcpvfactor * fMPa * V; }

// The last column of every log line (the guest count), up to the closing block.
std::vector<int> counts(const std::string& log)
{
  std::vector<int> n;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line) && line.rfind("End MCRUN", 0) != 0) {
    std::istringstream words(line);
    std::vector<double> w;
    double x;
    while (words >> x) w.push_back(x);
    if (!w.empty()) n.push_back(static_cast<int>(w.back()));
  }
  return n;
}

// Chi-square of the counts against the Poisson law of mean mu, the bins
// from 0 up with at least 5 expected, the tail pooled; its degrees of
// freedom in df.
double chisquare(const std::vector<int>& n, double mu, int& df)
{
  const double total = static_cast<double>(n.size());
  std::vector<double> expect, seen;
  double p = std::exp(-mu), below = 0.0;
  int k = 0;
  while (total * p >= 5.0 || k < mu) {
    expect.push_back(total * p);
    below += p;
    ++k;
    p *= mu / k;
  }
  expect.push_back(total * (1.0 - below));
  seen.assign(expect.size(), 0.0);
  for (int x : n) seen[std::min<std::size_t>(static_cast<std::size_t>(x), seen.size() - 1)] += 1.0;
  double chi = 0.0;
  for (std::size_t b = 0; b < expect.size(); ++b) chi += (seen[b] - expect[b]) * (seen[b] - expect[b]) / expect[b];
  df = static_cast<int>(expect.size()) - 1;
  return chi;
}

// The chi-square a fit exceeds with chance 0.001 (Wilson-Hilferty).
double chicritical(int df)
{
  const double d = df, z = 3.09;
  return d * std::pow(1.0 - 2.0 / (9.0 * d) + z * std::sqrt(2.0 / (9.0 * d)), 3.0);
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

}  // namespace

TEST(GuestsE2E, IdealGasIsPoissonOfMeanBetaFV)
{
  // No potential meets the framework's carbon: the guests are an ideal gas.
  const RunResult r = run(20.0, "pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n",
                          "mcrun 200000\nmcguest methane.guest 2.5 ideal\nmcguestpot guests.pot\n"
                          "mcguestmoves 1 0 0 0 0\nmcfreq 200000\nlog 100\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 3000);
  const double mu = betafV(300.0, 2.5, 8000.0);
  EXPECT_TRUE(r.hasline("Guest methane: 1 sites, mass 16.043 g/mol, pressure 2.5 MPa, fugacity coefficient 1 (ideal "
                        "gas), fugacity 2.5 MPa."));
  const std::vector<int> n = counts(r.file("box.log"));
  ASSERT_EQ(n.size(), 2000u);
  int df = 0;
  const double chi = chisquare(n, mu, df);
  EXPECT_GE(df, 8);
  EXPECT_LT(chi, chicritical(df)) << "df " << df;
  double x = 0.0, e = 0.0;
  ASSERT_TRUE(valueof(r, "Loading: ", x, e));
  EXPECT_LT(e, 0.1);
  EXPECT_NEAR(x, mu, 4.0 * e);
}

TEST(GuestsE2E, OneAttractiveSiteGivesTheExactDistribution)
{
  const std::string pot = "pot ch4 c\n1.0 -8.0\n2.0 -8.0\n3.0 -4.0\n4.0 0.0\nend\n";
  const double L = 12.0, V = L * L * L, T = 300.0, beta = 1000.0 / (8.3144621 * T);
  // q from the program's own spline, by Simpson's rule over the range.
  std::vector<MCPot> pots;
  {
    CaptureErr quiet;
    const std::string file = scratchpath("attract.pot");
    std::ofstream(file) << pot;
    ASSERT_TRUE(readpotential(quiet.log, file, pots));
  }
  const int steps = 40000;
  const double h = 4.0 / steps;
  double integral = 0.0;
  for (int k = 0; k <= steps; ++k) {
    const double rr = k * h, w = (k == 0 || k == steps) ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
    integral += w * 4.0 * M_PI * rr * rr * (std::exp(-beta * pots[0].pot(rr)) - 1.0);
  }
  const double q = V + integral * h / 3.0;
  ASSERT_GT(q, 1.5 * V);
  const RunResult r = run(L, pot,
                          "mcrun 300000\nmcguest methane.guest 4 ideal\nmcguestpot guests.pot\n"
                          "mcguestmoves 1 1 0 0 0.5\nmcgueststep 1.5 0.5\nmcfreq 300000\nlog 100\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 3000);
  const double mu = betafV(T, 4.0, q);
  const std::vector<int> n = counts(r.file("box.log"));
  ASSERT_EQ(n.size(), 3000u);
  int df = 0;
  const double chi = chisquare(n, mu, df);
  EXPECT_GE(df, 6);
  EXPECT_LT(chi, chicritical(df)) << "df " << df << " mean " << mu;
  // The ideal-gas count of the same box is far outside the errors.
  double x = 0.0, e = 0.0;
  ASSERT_TRUE(valueof(r, "Loading: ", x, e));
  EXPECT_NEAR(x, mu, 4.0 * e);
  EXPECT_GT(std::fabs(x - betafV(T, 4.0, V)), 10.0 * e);
  ASSERT_TRUE(valueof(r, "Rosenbluth weight: ", x, e));
  EXPECT_NEAR(x, q / V, 4.0 * e);
  ASSERT_TRUE(valueof(r, "Widom fugacity over imposed: ", x, e));
  EXPECT_NEAR(x, 1.0, 4.0 * e);
}

TEST(GuestsE2E, WidomInAnEmptyBoxWeighsOne)
{
  const RunResult r = run(20.0, "pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n",
                          "mcrun 2000\nmcguest methane.guest 1 ideal\nmcguestpot guests.pot\n"
                          "mcguestmoves 0 0 0 0 1\nmcfreq 2000\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 3000);
  double x = 0.0, e = 0.0;
  ASSERT_TRUE(valueof(r, "Rosenbluth weight: ", x, e));
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(e, 0.0);
  // The Henry coefficient of an empty box is beta V molecules per Pa.
  ASSERT_TRUE(valueof(r, "mol/kg/Pa, ", x, e));
  EXPECT_NEAR(x, betafV(300.0, 1e-6, 8000.0), 1e-5 * x);
  EXPECT_TRUE(r.hasline("Widom test insertions: 2000 Rosenbluth weight: 1 +- 0 Henry coefficient: 0.000160808 +- 0 "
                        "mol/kg/Pa, 1.93146e-06 +- 0 molecules/cell/Pa"))
      << r.errtext.substr(r.errtext.size() - 1500);
  EXPECT_TRUE(r.hasline("Framework mass: 12.011 g/mol per box, 12.011 per unit cell; box volume 8000 A^3."));
}

TEST(GuestsE2E, FramesCarryTheGuestsAsAtoms)
{
  const RunResult r = run(20.0, "pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n",
                          "mcrun 300\nmcguest methane.guest 2.5 ideal\nmcguestpot guests.pot\nmcfreq 300\nlog 300\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 3000);
  const std::vector<int> n = counts(r.file("box.log"));
  ASSERT_EQ(n.size(), 1u);
  ASSERT_GT(n[0], 0);
  const std::vector<std::string> lines = splitlines(r.file("box00000300.cif"));
  int guests = 0;
  for (const std::string& l : lines) guests += l.rfind("C C_", 0) == 0 ? 1 : 0;
  EXPECT_EQ(guests, n[0]);
  EXPECT_EQ(lines[lines.size() - static_cast<std::size_t>(n[0]) - 1], "c c_1   0.50000000   0.50000000   0.50000000");
  EXPECT_EQ(lines.back().rfind("C C_" + std::to_string(n[0] + 1) + " ", 0), 0u) << lines.back();
}

TEST(GuestsE2E, LinesARunCannotUseAreRefused)
{
  struct Case {
    std::string options;
    double L;
    std::string line;
  };
  const std::string base = "mcrun 10\nmcguest methane.guest 1 ideal\n";
  const Case cases[] = {
      {base, 20.0, "FATAL: MCGUEST needs MCGUESTPOT FILE, the guests' pair potentials."},
      {"mcrun 10\nmcguest nothere.guest 1\nmcguestpot guests.pot\n", 20.0, "FATAL: cannot read guest file nothere.guest."},
      {base + "mcguestpot guests.pot\nmcguestmoves 0 0 0 0 0\n", 20.0,
       "FATAL: MCGUESTMOVES gives every guest move a weight of 0."},
      {base + "mcguestpot guests.pot\n", 9.0,
       "FATAL: the guest potentials reach 5 A, beyond half the cell's narrowest width 9 A; give a larger cell (a "
       "supercell) or shorter potentials."},
      {"mcrun 10\nmcguest methane.guest 1 pr\nmcguestpot guests.pot\nmcguestblocks 0\n", 20.0,
       "FATAL: line \"mcguestblocks 0\" needs a whole number of at least 1."},
      {"mcrun 10\n", 20.0, "FATAL: RIGID FRAMEWORK needs MCGUEST: without guests a rigid framework has nothing to move."},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.L, "pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n", c.options);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_TRUE(r.hasline(c.line)) << c.line << "\n" << r.errtext.substr(r.errtext.size() > 800 ? r.errtext.size() - 800 : 0);
  }
}
