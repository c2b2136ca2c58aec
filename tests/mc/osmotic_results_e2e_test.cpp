// What an osmotic run's closing statistics say about the cell beside the
// loading: the mean angles, the framework's and the guests' energies and the
// guests' count with block errors, one line per block, and with OPTION
// cellstates the samples, fraction and visits of the two states. Each line
// is checked against the same numbers found here from the run's log, which
// has a line (trial, energy, ..., volume, a b c alpha beta gamma, count)
// after every trial; and the lines are the ones a seeded run writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/e2e.h"
#include "support/resumerun.h"

namespace {

// Free clusters of a carbon and a hydrogen in a cubic cell of 25 A; no
// framework potentials, so the framework's energy is 0 and the running
// energy is the guests' (methane attracted to the carbons).
const char* paircif =
    "data_pairs\n_cell_length_a 25\n_cell_length_b 25\n_cell_length_c 25\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "c c1 0.1 0.1 0.1\nh h1 0.108 0.1 0.1\nc c2 0.5 0.5 0.5\nh h2 0.508 0.5 0.5\n";

std::string input(const std::string& options)
{
  return "element\nc 0.01\nh 0.01\n/element\ninput\nstructure pairs.cif\n/input\nbond within 1.2\nc c h\n/bond\n"
         "option\nseed 5\nmct 300\nmcrun 400\nlog 1\nmcfreq 1000\nmcvolume 2 0.3 1\n"
         "mcguest methane.guest 1 ideal\nmcguestpot guests.pot\nmcguestmoves 2 1 0 0 0\n" +
         options + "/option\noutput\nmcname pairs\n/output\n";
}

RunResult osmoticrun(const std::string& options)
{
  return runvornax({{"vnx.inp", input(options)},
                    {"pairs.cif", paircif},
                    {"methane.guest", "name methane\nsite ch4 C 16.043 0 0 0\n"},
                    {"guests.pot", "pot ch4 c\n2.0 5.0\n3.0 -1.0\n6.0 0.0\nend\n"}},
                   {"vnx.inp"});
}

struct Row {
  double energy = 0, volume = 0, count = 0;
};

// The log's rows of trials 1 to 400, in order.
std::vector<Row> logrows(const std::string& text)
{
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line.rfind("End MCRUN", 0) != 0) {
    std::istringstream fields(line);
    std::vector<double> w;
    double x;
    while (fields >> x) w.push_back(x);
    if (w.size() < 14) continue;
    rows.push_back(Row{w[1], w[6], w.back()});
  }
  return rows;
}

// The block means of column get over trials 201 to 400 (10 blocks of 20),
// their mean and standard error.
template <class F>
std::vector<double> blocks(const std::vector<Row>& rows, F get, double& mean, double& error)
{
  std::vector<double> m(10, 0.0);
  for (int t = 201; t <= 400; ++t) m[static_cast<std::size_t>((t - 201) / 20)] += get(rows[static_cast<std::size_t>(t - 1)]) / 20.0;
  mean = 0.0;
  for (double x : m) mean += x / 10.0;
  double ss = 0.0;
  for (double x : m) ss += (x - mean) * (x - mean);
  error = std::sqrt(ss / 9.0 / 10.0);
  return m;
}

std::string fixed3(double x)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.3f", x);
  return text;
}

}  // namespace

TEST(OsmoticResults, BlocksEnergiesAndCountFollowTheLog)
{
  RunResult r = osmoticrun("cellstatistics\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  const std::vector<Row> rows = logrows(r.file("MClog.txt"));
  ASSERT_EQ(rows.size(), 400u);
  double vm, ve, um, ue, nm, ne;
  const std::vector<double> v = blocks(rows, [](const Row& x) { return x.volume; }, vm, ve);
  const std::vector<double> u = blocks(rows, [](const Row& x) { return x.energy; }, um, ue);
  const std::vector<double> n = blocks(rows, [](const Row& x) { return x.count; }, nm, ne);
  // The log shows six digits; the closing lines come from the sums.
  const auto near = [](double shown, double found) { EXPECT_NEAR(shown, found, 2e-5 * std::fabs(found) + 2e-3); };
  const auto value = [&](const char* format, double& a, double& b) {
    for (const std::string& line : r.lines)
      if (std::sscanf(line.c_str(), format, &a, &b) == 2) return true;
    ADD_FAILURE() << "no line " << format;
    return false;
  };
  double a = 0, b = 0;
  if (value("Mean volume: %lf +- %lf A^3", a, b)) near(a, vm), near(b, ve);
  if (value("Mean guest energy: %lf +- %lf kJ/mol", a, b)) near(a, um), near(b, ue);
  if (value("Mean guest count: %lf +- %lf molecules per box", a, b)) near(a, nm), near(b, ne);
  EXPECT_GT(ue, 0.01);  // the guests' energy moves between blocks: the checks above can fail
  EXPECT_TRUE(r.hasline("Mean cell angles: alpha 90.000 +- 0.000 beta 90.000 +- 0.000 gamma 90.000 +- 0.000 deg"));
  EXPECT_TRUE(r.hasline("Mean framework energy: 0.000 +- 0.000 kJ/mol"));
  const int first = r.lineindex("Mean framework energy: 0.000 +- 0.000 kJ/mol");
  ASSERT_GE(first, 0);
  for (int k = 0; k < 10; ++k) {
    const std::string& line = r.lines[static_cast<std::size_t>(first + 3 + k)];
    int block = 0, from = 0, to = 0;
    double V = 0, A = 0, B = 0, C = 0, al = 0, be = 0, ga = 0, uf = 0, ug = 0, count = 0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "Cell block %d trials %d to %d: volume %lf A^3 a %lf b %lf c %lf A alpha %lf beta %lf gamma "
                          "%lf deg framework energy %lf kJ/mol guest energy %lf kJ/mol guests %lf",
                          &block, &from, &to, &V, &A, &B, &C, &al, &be, &ga, &uf, &ug, &count),
              13)
        << line;
    EXPECT_EQ(block, k + 1);
    EXPECT_EQ(from, 201 + 20 * k);
    EXPECT_EQ(to, 220 + 20 * k);
    near(V, v[static_cast<std::size_t>(k)]);
    EXPECT_EQ(A, B);
    EXPECT_EQ(A, C);
    EXPECT_NEAR(A * A * A, V, 0.05 * V);  // a mean of sides, near the mean volume's side
    EXPECT_EQ(al, 90.0);
    EXPECT_EQ(uf, 0.0);
    near(ug, u[static_cast<std::size_t>(k)]);
    near(count, n[static_cast<std::size_t>(k)]);
  }
  // No states asked for: no state lines.
  EXPECT_EQ(r.errtext.find("Cell states:"), std::string::npos);
}

TEST(OsmoticResults, StatesCountSamplesAndVisitsAcrossTheBand)
{
  // The band between the two bounds: the median of the second half's
  // volumes, 2 % each side, found from a first run with the same seed.
  RunResult plain = osmoticrun("cellstatistics\n");
  ASSERT_EQ(plain.status, 0);
  std::vector<Row> rows = logrows(plain.file("MClog.txt"));
  ASSERT_EQ(rows.size(), 400u);
  std::vector<double> late;
  for (int t = 201; t <= 400; ++t) late.push_back(rows[static_cast<std::size_t>(t - 1)].volume);
  std::sort(late.begin(), late.end());
  const double low = std::round(late[100] * 0.98), high = std::round(late[100] * 1.02);
  RunResult r = osmoticrun("cellstates " + std::to_string(static_cast<long>(low)) + " " +
                           std::to_string(static_cast<long>(high)) + "\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  // The states take no random number: the same walk.
  const std::vector<Row> again = logrows(r.file("MClog.txt"));
  ASSERT_EQ(again.size(), 400u);
  for (std::size_t k = 0; k < 400; ++k) ASSERT_EQ(again[k].volume, rows[k].volume) << k;
  // The states by hand: a state from the first trial, kept inside the band.
  int state = -1, samples[2] = {0, 0}, visits[2] = {0, 0};
  double fraction[2][10] = {};
  for (int t = 1; t <= 400; ++t) {
    const double V = rows[static_cast<std::size_t>(t - 1)].volume;
    const int was = state;
    if (V <= low) state = 0;
    else if (V >= high) state = 1;
    if (t <= 200 || state < 0) continue;
    if (state != was || t == 201) ++visits[state];
    ++samples[state];
    fraction[state][(t - 201) / 20] += 1.0 / 20.0;
  }
  ASSERT_GT(visits[0] + visits[1], 2);  // the fixture crosses the band: the counts say something
  const char* names[2] = {"Narrow", "Wide"};
  EXPECT_TRUE(r.hasline("CELLSTATES option selected: the cell narrow at or below " +
                        std::to_string(static_cast<long>(low)) + " A^3, wide at or above " +
                        std::to_string(static_cast<long>(high)) + " A^3."))
      << r.errtext.substr(0, 3000);
  EXPECT_TRUE(r.hasline("Cell states: narrow at or below " + fixed3(low) + " A^3, wide at or above " + fixed3(high) +
                        " A^3"));
  for (int s = 0; s < 2; ++s) {
    double mean = 0.0, ss = 0.0;
    for (double f : fraction[s]) mean += f / 10.0;
    for (double f : fraction[s]) ss += (f - mean) * (f - mean);
    const std::string line = std::string(names[s]) + " state: " + std::to_string(samples[s]) + " samples, fraction " +
                             fixed3(mean) + " +- " + fixed3(std::sqrt(ss / 90.0)) + ", " + std::to_string(visits[s]) +
                             " visits";
    EXPECT_TRUE(r.hasline(line)) << line << '\n' << r.errtext.substr(r.errtext.find("Cell states:"), 400);
  }
}

// The closing lines of a short seeded run, from the cell block's first line
// to the states' last (the numbers are the run's own: a change to what is
// summed or how it is shown shows here).
TEST(OsmoticResults, ASeededRunWritesTheseLines)
{
  RunResult r = osmoticrun("cellstates 2000 3000\nmcrun 40\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  const int at = r.lineindex("Cell statistics over trials 21 to 40: 20 samples in 10 blocks, errors from the blocks");
  ASSERT_GE(at, 0) << r.errtext;
  std::string closing;
  for (std::size_t k = static_cast<std::size_t>(at); k < r.lines.size() && closing.find("Wide state") == std::string::npos;
       ++k)
    closing += r.lines[k] + "\n";
  EXPECT_EQ(closing, R"(Cell statistics over trials 21 to 40: 20 samples in 10 blocks, errors from the blocks
Mean volume: 10502.016 +- 807.381 A^3
Mean cell lengths: a 21.756 +- 0.574 b 21.756 +- 0.574 c 21.756 +- 0.574 A
Bulk modulus kT<V>/<dV^2>: 0.007 +- 0.002 GPa
Mean cell angles: alpha 90.000 +- 0.000 beta 90.000 +- 0.000 gamma 90.000 +- 0.000 deg
Mean framework energy: 0.000 +- 0.000 kJ/mol
Mean guest energy: -0.069 +- 0.033 kJ/mol
Mean guest count: 2.300 +- 0.200 molecules per box
Cell block 1 trials 21 to 22: volume 10625.734 A^3 a 21.985 b 21.985 c 21.985 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy 0.000 kJ/mol guests 2.500
Cell block 2 trials 23 to 24: volume 14044.460 A^3 a 24.127 b 24.127 c 24.127 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy 0.000 kJ/mol guests 2.000
Cell block 3 trials 25 to 26: volume 14044.460 A^3 a 24.127 b 24.127 c 24.127 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy 0.000 kJ/mol guests 2.000
Cell block 4 trials 27 to 28: volume 12386.533 A^3 a 23.091 b 23.091 c 23.091 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy 0.000 kJ/mol guests 2.000
Cell block 5 trials 29 to 30: volume 10728.607 A^3 a 22.055 b 22.055 c 22.055 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy -0.311 kJ/mol guests 2.500
Cell block 6 trials 31 to 32: volume 10728.607 A^3 a 22.055 b 22.055 c 22.055 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy -0.155 kJ/mol guests 3.000
Cell block 7 trials 33 to 34: volume 10330.598 A^3 a 21.776 b 21.776 c 21.776 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy -0.000 kJ/mol guests 3.000
Cell block 8 trials 35 to 36: volume 7996.171 A^3 a 19.967 b 19.967 c 19.967 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy -0.086 kJ/mol guests 3.000
Cell block 9 trials 37 to 38: volume 7067.493 A^3 a 19.191 b 19.191 c 19.191 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy -0.142 kJ/mol guests 2.000
Cell block 10 trials 39 to 40: volume 7067.493 A^3 a 19.191 b 19.191 c 19.191 A alpha 90.000 beta 90.000 gamma 90.000 deg framework energy 0.000 kJ/mol guest energy 0.000 kJ/mol guests 1.000
Cell states: narrow at or below 2000.000 A^3, wide at or above 3000.000 A^3
Narrow state: 0 samples, fraction 0.000 +- 0.000, 0 visits
Wide state: 20 samples, fraction 1.000 +- 0.000, 1 visits
)");
}

// The states and the extra sums are in the checkpoint: a run stopped by
// SIGTERM and resumed closes with the uninterrupted run's lines.
TEST(OsmoticResults, StoppedAndResumedCountsTheStatesOfTheUninterruptedRun)
{
  namespace fs = std::filesystem;
  const std::string text = input("cellstates 9000 11000\nmcrun 200000\nlog 1000\ncheckpoint 2000\n");
  std::string dirs[2];
  for (std::string& d : dirs) {
    std::string pattern = (fs::temp_directory_path() / "vornax-cellstates-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    d = pattern;
    std::ofstream(d + "/vnx.inp") << text;
    std::ofstream(d + "/pairs.cif") << paircif;
    std::ofstream(d + "/methane.guest") << "name methane\nsite ch4 C 16.043 0 0 0\n";
    std::ofstream(d + "/guests.pot") << "pot ch4 c\n2.0 5.0\n3.0 -1.0\n6.0 0.0\nend\n";
  }
  const std::string& whole = dirs[0];
  const std::string& parted = dirs[1];
  ASSERT_EQ(finishvornax(startvornax(whole, {"vnx.inp"}, whole + ".err")), 0)
      << readtextfile(whole + ".err").substr(0, 3000);
  const pid_t pid = startvornax(parted, {"vnx.inp"}, parted + ".err");
  bool trials = false;
  for (int k = 0; k < 300000 && !trials; ++k) {
    trials = readtextfile(parted + ".err").find("\nTrial ") != std::string::npos;
    if (!trials) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGTERM);
  const int stopped = finishvornax(pid);
  if (stopped == 0) GTEST_SKIP() << "the run ended before the signal reached it";
  ASSERT_EQ(stopped, 143);
  EXPECT_NE(readtextfile(parted + "/pairs.checkpoint").find("\ncellblocks 83 "), std::string::npos);
  ASSERT_EQ(finishvornax(startvornax(parted, {"--resume", "pairs.checkpoint"}, parted + ".err2")), 0)
      << readtextfile(parted + ".err2").substr(0, 3000);
  const std::string log = maskedclock(readtextfile(whole + "/MClog.txt"));
  EXPECT_NE(log.find("\nNarrow state: "), std::string::npos);
  EXPECT_NE(log.find("\nCell block 10 trials 190001 to 200000: "), std::string::npos);
  EXPECT_EQ(maskedclock(readtextfile(parted + "/MClog.txt")), log);
  if (std::getenv("VORNAX_KEEP_E2E") == nullptr) {
    std::error_code ignored;
    for (const std::string& d : dirs) {
      fs::remove_all(d, ignored);
      fs::remove(d + ".err", ignored);
      fs::remove(d + ".err2", ignored);
    }
  }
}
