// Volume trials end to end: the MCVOLUME line and its refusals, the exact
// ideal-gas limit of the mean volume, the volume distribution of two
// interacting clusters against its numerical integral, the trial line, the
// log's cell columns, the statistics and the frames' cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/core/messages.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/volume.h>
#include "support/capture.h"
#include "support/e2e.h"

using namespace vornax;

namespace {

// Clusters of a carbon with a hydrogen 0.2 A away (one bond each), spread
// over a cubic cell of side length L.
std::string paircif(double L, const std::vector<std::vector<double>>& centres)
{
  std::ostringstream out;
  out << "data_pairs\n_cell_length_a " << L << "\n_cell_length_b " << L << "\n_cell_length_c " << L
      << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n"
         "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  int n = 0;
  for (const std::vector<double>& c : centres) {
    ++n;
    out << "c c" << n << ' ' << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
    out << "h h" << n << ' ' << c[0] + 0.2 / L << ' ' << c[1] << ' ' << c[2] << '\n';
  }
  return out.str();
}

std::string pairinput(double cradius, const std::string& options, const std::string& potfile = "")
{
  std::ostringstream out;
  out << "element\nc " << cradius << "\nh 0.01\n/element\ninput\nstructure pairs.cif\n";
  if (!potfile.empty()) out << "mcpot " << potfile << "\n";
  out << "/input\nbond within 1.2\nc c h\n/bond\noption\n" << options << "/option\noutput\nmcname pairs\n/output\n";
  return out.str();
}

// The log lines of the run (up to the closing block), split into fields.
std::vector<std::vector<double>> logrows(const std::string& text)
{
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("End MCRUN time:", 0) == 0) break;
    std::istringstream fields(line);
    std::vector<double> row;
    double x;
    while (fields >> x) row.push_back(x);
    rows.push_back(row);
  }
  return rows;
}

// kT over 1 MPa in cubic angstrom at temperature T.
double kToverP(double T, double PMPa) { return 8.3144621 * T / 1000.0 / (mcpvfactor * PMPa); }

struct Blockmean {
  double mean = 0.0;
  double error = 0.0;  // standard error from the spread of the block means
};

Blockmean blockaverage(const std::vector<double>& x, int blocks)
{
  const std::size_t per = x.size() / static_cast<std::size_t>(blocks);
  std::vector<double> means;
  for (int b = 0; b < blocks; ++b) {
    double s = 0.0;
    for (std::size_t k = 0; k < per; ++k) s += x[static_cast<std::size_t>(b) * per + k];
    means.push_back(s / static_cast<double>(per));
  }
  Blockmean r;
  for (double m : means) r.mean += m;
  r.mean /= blocks;
  double var = 0.0;
  for (double m : means) var += (m - r.mean) * (m - r.mean);
  r.error = std::sqrt(var / (blocks - 1) / blocks);
  return r;
}

}  // namespace

// Lines the run cannot use stop it before anything is read, each with its message.
TEST(VolumeOption, RefusalsStopTheRun)
{
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"mcvolume 10", "FATAL: MCVOLUME line \"mcvolume 10\" needs a pressure and a step: "
                      "mcvolume PRESSURE STEP [WEIGHT] [iso|aniso]."},
      {"mcvolume ten 0.1", "FATAL: MCVOLUME line \"mcvolume ten 0.1\" needs a pressure and a step: "
                           "mcvolume PRESSURE STEP [WEIGHT] [iso|aniso]."},
      {"mcvolume 10 0.1 0.5 cubic", "FATAL: MCVOLUME line \"mcvolume 10 0.1 0.5 cubic\": \"cubic\" is neither a "
                                    "weight nor iso or aniso: mcvolume PRESSURE STEP [WEIGHT] [iso|aniso]."},
      {"mcvolume 10 0.1 0.5 iso 3", "FATAL: MCVOLUME line \"mcvolume 10 0.1 0.5 iso 3\" has words after its "
                                    "mode: mcvolume PRESSURE STEP [WEIGHT] [iso|aniso]."},
      {"mcvolume 0 0.1", "FATAL: MCVOLUME pressure of 0 MPa cannot be used; give a finite pressure above 0."},
      {"mcvolume inf 0.1", ""},  // "inf" begins with no digit: the first refusal
      {"mcvolume 1e999 0.1", "FATAL: MCVOLUME pressure of inf MPa cannot be used; give a finite pressure above 0."},
      {"mcvolume 10 0", "FATAL: MCVOLUME step of 0 cannot be used; give a step above 0 and at most 1."},
      {"mcvolume 10 1.5 aniso", "FATAL: MCVOLUME step of 1.5 cannot be used; give a step above 0 and at most 1."},
      {"mcvolume 10 0.1 0", "FATAL: MCVOLUME weight of 0 cannot be used; give a finite weight above 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string message =
        c.message.empty() ? "FATAL: MCVOLUME line \"" + c.line +
                                "\" needs a pressure and a step: mcvolume PRESSURE STEP [WEIGHT] [iso|aniso]."
                          : c.message;
    RunResult r = runvornax({{"vnx.inp", pairinput(0.01, "mcrun 10\n" + c.line + "\n")},
                             {"pairs.cif", paircif(20, {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}})}},
                            {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.hasline(message)) << r.errtext;
    EXPECT_FALSE(r.hasline("Hello, I'm the MCRUN function."));
  }
}

// The accepted line says what was read; without MCRUN it warns.
TEST(VolumeOption, AcceptedLineAndWarning)
{
  const std::string cif = paircif(20, {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}});
  RunResult r = runvornax({{"vnx.inp", pairinput(0.01, "seed 1\nmcrun 4\nmcvolume 25 0.05 3 aniso\n")},
                           {"pairs.cif", cif}},
                          {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("MCVOLUME option selected: pressure 25 MPa, step 0.05, weight 3, anisotropic cell trials."));
  RunResult d = runvornax({{"vnx.inp", pairinput(0.01, "mcrun 4\nmcvolume 25 0.05\n")}, {"pairs.cif", cif}},
                          {"vnx.inp"});
  ASSERT_EQ(d.status, 0) << d.errtext;
  EXPECT_TRUE(d.hasline("MCVOLUME option selected: pressure 25 MPa, step 0.05, weight 0.02, isotropic volume trials."));
  RunResult m = runvornax({{"vnx.inp", pairinput(0.01, "mcrun 4\nMCVOLUME 0.5 0.1 ISO\n")}, {"pairs.cif", cif}},
                          {"vnx.inp"});
  ASSERT_EQ(m.status, 0) << m.errtext;
  EXPECT_TRUE(m.hasline("MCVOLUME option selected: pressure 0.5 MPa, step 0.1, weight 0.02, isotropic volume trials."));
  RunResult w = runvornax({{"vnx.inp", pairinput(0.01, "mcvolume 25 0.05\n")}, {"pairs.cif", cif}}, {"vnx.inp"});
  ASSERT_EQ(w.status, 0) << w.errtext;
  EXPECT_TRUE(w.hasline("WARNING: MCVOLUME given without MCRUN; no volume trials are made."));
}

// Volume trial lines, the log's cell columns, the statistics and the frames:
// every volume line has its own form, the log's cell is the frame's.
TEST(VolumeTrials, LinesLogStatisticsAndFrames)
{
  for (const std::string mode : {"iso", "aniso"}) {
    SCOPED_TRACE(mode);
    RunResult r = runvornax(
        {{"vnx.inp", pairinput(0.01, "seed 5\nmct 300\nmcrun 400\nlog 1\nmcfreq 100\nmcvolume 20 0.2 1 " + mode + "\n")},
         {"pairs.cif", paircif(20, {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}, {0.3, 0.8, 0.6}})}},
        {"vnx.inp"});
    ASSERT_EQ(r.status, 0) << r.errtext;
    int volumelines = 0, acceptedvolume = 0;
    const std::string head = std::string("Volume ") + (mode == "iso" ? "  iso" : "aniso") + " V: ";
    // The last trial's line is split after its "Trial" piece.
    for (const std::string& l : r.lines) {
      const bool trialline = l.rfind("Trial ", 0) == 0;
      const std::string rest = trialline ? l.substr(17) : l;
      if (rest.rfind("Cluster ", 0) == 0 || rest.rfind("All of", 0) == 0) continue;
      if (trialline) {
        ASSERT_EQ(rest.rfind(head, 0), 0u) << l;
      }
      if (rest.rfind(head, 0) != 0) continue;
      ++volumelines;
      if (rest.find("ccepting.") != std::string::npos) ++acceptedvolume;
      if (rest.find(" Rejecting cell: ") != std::string::npos) continue;
      // The rule as written: P dV, the Jacobian of the walk (N + 1 = 4
      // centres' worth for iso, N = 3 for aniso) and the factor.
      static const std::regex terms(
          "V: ([0-9.]+) -> ([0-9.]+) dU: (-?[0-9.]+) PdV: (-?[0-9.]+) lnJ: (-?[0-9.]+) (Accepting\\.|Met: ([0-9.]+) "
          "Roll: ([0-9.]+) , (accepting|rejecting)\\.)$");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(rest, m, terms)) << l;
      const double V = std::stod(m[1]), Vnew = std::stod(m[2]), dU = std::stod(m[3]), pdv = std::stod(m[4]),
                   lnJ = std::stod(m[5]);
      EXPECT_EQ(dU, 0.0) << l;
      EXPECT_NEAR(pdv, mcpvfactor * 20.0 * (Vnew - V), 0.0006 + 1e-6 * std::fabs(pdv)) << l;
      EXPECT_NEAR(lnJ, (mode == "iso" ? 4.0 : 3.0) * std::log(Vnew / V), 0.0006 + 1e-5 * std::fabs(lnJ)) << l;
      const double x = 1000.0 / (8.3144621 * 300.0) * pdv - lnJ;
      if (m[6] == "Accepting.") {
        EXPECT_LT(x, 0.002) << l;
      } else {
        EXPECT_NEAR(std::stod(m[7]), std::exp(-x), 0.002) << l;
        if (std::stod(m[7]) != std::stod(m[8])) {
          EXPECT_EQ(m[9] == "accepting", std::stod(m[7]) > std::stod(m[8])) << l;
        }
      }
    }
    EXPECT_GT(volumelines, 100);
    EXPECT_GT(acceptedvolume, 20);
    const std::string stats = "Volume trials: " + std::to_string(volumelines) + " Accepted: " +
                              std::to_string(acceptedvolume) + " Clash-rejected: 0 Cell-rejected: ";
    bool found = false;
    for (const std::string& l : r.lines) found = found || l.rfind(stats, 0) == 0;
    EXPECT_TRUE(found) << stats;
    const std::vector<std::vector<double>> rows = logrows(r.file("MClog.txt"));
    ASSERT_EQ(rows.size(), 400u);
    for (const std::vector<double>& row : rows) ASSERT_EQ(row.size(), 13u);
    const std::vector<double>& last = rows.back();
    // Volume from lengths and angles agrees with the volume column, to the
    // log's 6 digits (an anisotropic walk of free clusters reaches cells
    // skewed enough to lose three of them in the angles).
    const double ca = std::cos(last[10] * M_PI / 180), cb = std::cos(last[11] * M_PI / 180),
                 cg = std::cos(last[12] * M_PI / 180);
    const double v = last[7] * last[8] * last[9] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    EXPECT_NEAR(v, last[6], 2e-3 * last[6]);
    if (mode == "iso") {
      EXPECT_EQ(last[7], last[8]);
      EXPECT_EQ(last[10], 90.0);
    }
    const std::string frame = r.file("pairs00000400.cif");
    std::ostringstream a;
    a << "_cell_length_a          " << last[7] << '\n';
    EXPECT_NE(frame.find(a.str()), std::string::npos) << frame.substr(0, 400);
    std::ostringstream gamma;
    gamma << "_cell_angle_gamma       " << last[12] << '\n';
    EXPECT_NE(frame.find(gamma.str()), std::string::npos);
  }
}

// No potentials and no clash possible: the volume's distribution is
// V^N exp(-PV/kT), so the walk in ln V gives a mean volume of (N + 1) kT / P.
TEST(VolumeTrials, IdealGasMeanVolume)
{
  const double T = 300.0, P = 1.0;
  RunResult r = runvornax(
      {{"vnx.inp", pairinput(0.01, "seed 11\nmct 300\nmcrun 200000\nlog 10\nmcfreq 1000000\nmcvolume 1 0.5 4\n")},
       {"pairs.cif", paircif(25, {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}, {0.3, 0.7, 0.2}})}},
      {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  std::vector<double> v;
  for (const std::vector<double>& row : logrows(r.file("MClog.txt"))) v.push_back(row.at(6));
  ASSERT_EQ(v.size(), 20000u);
  const Blockmean m = blockaverage(v, 20);
  const double exact = 4.0 * kToverP(T, P);
  std::cout << "mean volume " << m.mean << " +- " << m.error << " A^3, exact (N+1)kT/P = " << exact << '\n';
  EXPECT_LT(m.error, 0.02 * exact);
  EXPECT_NEAR(m.mean, exact, 3.0 * m.error);
  // The walk's own Jacobian matters: N kT / P is far outside the error.
  EXPECT_GT(std::fabs(m.mean - 3.0 * kToverP(T, P)), 10.0 * m.error);
}

// Two clusters with a well and a hard core: at side length L (never below
// twice the potential's range) the configurational integral is
// V (V + B), B = integral of (exp(-u/kT) - 1) 4 pi r^2 dr with u infinite
// inside the clash distance, so the volume density is
// V (V + B) exp(-PV/kT) from Vmin = (2 range)^3 on. The run's histogram of V
// against that, integrated numerically, by chi-square.
TEST(VolumeTrials, TwoClusterDistributionMatchesIntegral)
{
  const char* pot = "A carbon-carbon well.\nPOT c c\n1.5 20\n2.0 -3\n3.0 -3\n4.0 0\nEND\n";
  const double T = 300.0, P = 8.0, cradius = 1.0, range = 4.0;
  const double kT = 8.3144621 * T / 1000.0;
  const double clash = 2.0 * cradius - 0.1;
  RunResult r = runvornax(
      {{"vnx.inp", pairinput(cradius, "seed 3\nmct 300\nmcrun 200000\nlog 20\nmcfreq 1000000\nmcvolume 8 0.5 4\n",
                             "cc.pot")},
       {"cc.pot", pot},
       {"pairs.cif", paircif(12, {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}})}},
      {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  std::vector<double> v;
  for (const std::vector<double>& row : logrows(r.file("MClog.txt"))) v.push_back(row.at(6));
  ASSERT_EQ(v.size(), 10000u);

  std::vector<MCPot> pots;
  {
    const std::string path = scratchpath("cc.pot");
    std::ofstream(path) << pot;
    CaptureErr quiet;
    ASSERT_TRUE(readpotential(quiet.log, path, pots));
  }
  ASSERT_EQ(pots.size(), 1u);
  // B by the trapezium rule on 40000 steps.
  double B = 0.0;
  const int steps = 40000;
  for (int k = 0; k <= steps; ++k) {
    const double x = range * k / steps;
    const double w = x < clash ? 0.0 : std::exp(-pots[0].pot(x) / kT);
    B += ((k == 0 || k == steps) ? 0.5 : 1.0) * (w - 1.0) * 4.0 * M_PI * x * x * range / steps;
  }
  const double betaP = mcpvfactor * P / kT;
  const double vmin = std::pow(2.0 * range, 3);
  // Cumulative weights on a fine grid in V, then bins of equal expected count.
  const auto density = [&](double V, double b) { return V * (V + b) * std::exp(-betaP * (V - vmin)); };
  const auto chisquare = [&](double b) {
    const int nbins = 12;
    const double vmax = vmin + 40.0 / betaP;
    const int fine = 200000;
    std::vector<double> grid(fine + 1), cdf(fine + 1, 0.0);
    for (int k = 0; k <= fine; ++k) grid[k] = vmin + (vmax - vmin) * k / fine;
    for (int k = 1; k <= fine; ++k) cdf[k] = cdf[k - 1] + 0.5 * (density(grid[k - 1], b) + density(grid[k], b)) * (grid[k] - grid[k - 1]);
    std::vector<double> edges;
    for (int j = 1; j < nbins; ++j) {
      const double target = cdf[fine] * j / nbins;
      edges.push_back(grid[std::lower_bound(cdf.begin(), cdf.end(), target) - cdf.begin()]);
    }
    std::vector<double> counts(nbins, 0.0);
    for (double x : v) counts[std::upper_bound(edges.begin(), edges.end(), x) - edges.begin()] += 1.0;
    const double expected = static_cast<double>(v.size()) / nbins;
    double chi2 = 0.0;
    for (double c : counts) chi2 += (c - expected) * (c - expected) / expected;
    return chi2;
  };
  const double chi2 = chisquare(B);
  const double chi2ideal = chisquare(0.0);
  std::cout << "B = " << B << " A^3; chi-square 11 dof: " << chi2 << " (without the pair term: " << chi2ideal << ")\n";
  EXPECT_LT(*std::min_element(v.begin(), v.end()), vmin * 1.5);
  EXPECT_GE(*std::min_element(v.begin(), v.end()), vmin * (1 - 1e-5));
  EXPECT_GT(std::fabs(B), 100.0);
  // 11 degrees of freedom: 31.3 is exceeded with probability 0.001.
  EXPECT_LT(chi2, 31.3);
  // The test can tell the pair term: the distribution without it is refused.
  EXPECT_GT(chi2ideal, 100.0);
}
