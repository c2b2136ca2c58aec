// vornax-cif potentials --guests: the guests' tables for IRMOF-1 as vornax
// reads and splines them, against the Lorentz-Berthelot Lennard-Jones curve
// of the TraPPE site and the UFF element, cut and shifted or truncated; the
// tail lines; a guest the table lacks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <vornax/core/messages.h>
#include <vornax/mc/potentials.h>

#include "guestpotentials.h"
#include "potentials.h"
#include "support/e2e.h"
#include "support/text.h"

namespace {

// No input files are staged for the program, so the tests pass inputs by path and take the tables
// from standard output.
RunResult runcif(const std::vector<std::string>& args) { return runprogram(VORNAX_CIF_EXE, {}, args); }

// The text makes a round trip through a file because the reader takes a file name. The temporary
// stream is destroyed at the end of its statement, which flushes and closes the file before
// readpotential opens it. Every call reuses the same scratch name and overwrites the last table.
// EXPECT_TRUE is used since the fatal ASSERT macros cannot stand in a function that returns a
// value.
std::vector<vornax::MCPot> readpots(const std::string& text)
{
  const std::string file = scratchpath("guest.pot");
  std::ofstream(file) << text;
  std::ostringstream quiet;
  vornax::Messages log(quiet);
  std::vector<vornax::MCPot> pots;
  EXPECT_TRUE(vornax::readpotential(log, file, pots));
  return pots;
}

// The order of the names matters: a table stored as ch4, zn is not found by asking for zn, ch4.
// The pointer points into pots, so it is valid as long as that vector lives unchanged; nullptr
// means no such table.
const vornax::MCPot* find(const std::vector<vornax::MCPot>& pots, const std::string& a, const std::string& b)
{
  for (const vornax::MCPot& p : pots)
    if (p.species1 == a && p.species2 == b) return &p;
  return nullptr;
}

// In the sigma form the curve crosses 0 at r = sigma and has its minimum, -eps, at 2^(1/6) sigma.
// The result has the unit of eps; r must not be 0.
double lj(double eps, double sigma, double r)
{
  const double s6 = std::pow(sigma / r, 6.0);
  return 4.0 * eps * (s6 * s6 - s6);
}

}  // namespace

TEST(GuestPotentials, TablesFollowTheMixedCurves)
{
  const std::string cif = datapath("p1/IRMOF-1.cif");
  for (bool truncated : {false, true}) {
    SCOPED_TRACE(truncated ? "truncated" : "shifted");
    std::vector<std::string> args{"potentials", cif, "--cutoff", "12", "--guests", "ch4,n2"};
    if (truncated) args.push_back("--truncated");
    const RunResult r = runcif(args);
    ASSERT_EQ(r.status, 0) << r.errtext;
    // Eleven is 2 x 4 tables of a guest site with an element, plus the 3 pairs among the guests:
    // ch4-ch4, ch4-n2 and n2-n2.
    EXPECT_TRUE(r.hasline("Wrote 11 guest tables for 2 guest sites and 4 elements."));
    const std::vector<vornax::MCPot> pots = readpots(r.outtext);
    ASSERT_EQ(pots.size(), 11u);
    // Methane with zinc: TraPPE 148 K, 3.73 A; UFF Zn x1 2.763 A, D1 0.124 kcal/mol.
    const double epsch4 = 148.0 * 8.314462618e-3, sigch4 = 3.73;
    // UFF gives the distance of the minimum, not sigma, hence the division by 2^(1/6): 2.763
    // becomes 2.4616 A. The factor 4.184 turns kcal/mol into kJ/mol, 0.124 into 0.5188, to match
    // the methane value, which the gas constant in kJ/(mol K) turns from 148 K into 1.2305.
    const double epszn = 0.124 * 4.184, sigzn = 2.763 / std::pow(2.0, 1.0 / 6.0);
    // Geometric mean of the depths, arithmetic mean of the sigmas: about 0.799 kJ/mol and 3.096 A.
    const double eps = std::sqrt(epsch4 * epszn), sigma = 0.5 * (sigch4 + sigzn);
    const vornax::MCPot* p = find(pots, "ch4", "zn");
    ASSERT_NE(p, nullptr);
    // The shifted table subtracts the curve's value at 12 A so that it ends at 0 without a step;
    // the truncated one keeps the plain curve up to the cut-off.
    const double shift = truncated ? 0.0 : lj(eps, sigma, 12.0);
    // The distances run from the wall (3.0 lies inside sigma, 3.096) past the minimum near 3.47 to
    // just short of the cut-off. The tolerance is 0.5% of the well depth, or of the curve where
    // that is larger: a purely relative one would shrink to nothing where the curve crosses 0.
    for (double rr : {3.0, 3.5, 4.0, 5.0, 8.0, 11.9})
      EXPECT_NEAR(p->pot(rr), lj(eps, sigma, rr) - shift, 0.005 * std::max(eps, std::fabs(lj(eps, sigma, rr)))) << rr;
    // Exactly 0 at the cut-off in both modes, so the truncated table too must drop to 0 there.
    EXPECT_EQ(p->pot(12.0), 0.0);
    // Guests with each other: methane-methane is TraPPE itself.
    const vornax::MCPot* gg = find(pots, "ch4", "ch4");
    ASSERT_NE(gg, nullptr);
    // Mixing a site with itself gives its own eps and sigma back, so no UFF value enters. 4.2 A is
    // next to the minimum at 4.19 A.
    EXPECT_NEAR(gg->pot(4.2), lj(epsch4, sigch4, 4.2) - (truncated ? 0.0 : lj(epsch4, sigch4, 12.0)), 0.005 * epsch4);
    ASSERT_NE(find(pots, "ch4", "n2"), nullptr);
    ASSERT_NE(find(pots, "n2", "n2"), nullptr);
    // The tail line carries the unmixed eps in kJ/mol, 148 x 0.008314462618 = 1.230540467, and
    // sigma in A. It is expected in both modes.
    EXPECT_NE(r.outtext.find("tail ch4 ch4 1.230540467 3.73\n"), std::string::npos);
  }
}

TEST(GuestPotentials, GuestTheTableLacksIsRefused)
{
  const RunResult r = runcif({"potentials", datapath("p1/IRMOF-1.cif"), "--cutoff", "12", "--guests", "co2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.hasline("ERROR: --guests names co2, which is not in the guest table (ch4, n2, ar, kr, xe)."));
  // The table holds the shipped file's six sites.
  EXPECT_EQ(guesttable().size(), 6u);
}

// A frame with guests, exported as a standard CIF, reads in ASE with every
// guest site an atom of its element: methane's carbon, nitrogen's two N.
TEST(GuestPotentials, FramesWithGuestsReadInAse)
{
  const std::string cif =
      "data_box\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
      "_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\nzn zn1 0.5 0.5 0.5\n";
  // mcrun and mcfreq are both 400, so the frame exported below is the one numbered 400. The fixed
  // seed keeps the guest numbers repeatable.
  const std::string commands =
      "element\nzn 0.5\n/element\ninput\nstructure box.cif\n/input\nbond\nzn zn\n/bond\noption\nseed 3\nmct 300\n"
      "mcrun 400\nmcfreq 400\nlog 400\nrigid framework\nmcguest methane.guest 3 ideal\nmcguest nitrogen.guest 3 ideal\n"
      "mcguestpot guests.pot\nmcguestmoves 1 1 1 0 0\n/option\noutput\nmcname box\nlogname box.log\n/output\n";
  const RunResult r = runvornax({{"box.cif", cif},
                                 {"run.inp", commands},
                                 {"guests.pot", "pot ch4 n2\n3.0 1.0\n5.0 0.0\nend\n"},
                                 {"methane.guest", "name methane\nsite ch4 C 16.043 0 0 0\n"},
                                 {"nitrogen.guest", "name nitrogen\nsite n2 N 14.007 0 0 0.55\nsite n2 N 14.007 0 0 -0.55\n"}},
                                {"run.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  // Extraction stops at the first token that is not a number, or at the end. The seventh and
  // eighth numbers of the log are the counts of methane and nitrogen, in the order of the mcguest
  // lines.
  std::istringstream log(r.file("box.log"));
  std::vector<double> row;
  double x;
  while (log >> x) row.push_back(x);
  ASSERT_GE(row.size(), 8u);
  const int methane = static_cast<int>(row[6]), nitrogen = static_cast<int>(row[7]);
  // With no guest in the box the comparisons below would hold as 0 = 0 and show nothing about
  // guest sites.
  ASSERT_GT(methane + nitrogen, 0);
  const RunResult e = runcif({"export", r.dir + "/box00000400.cif", r.dir + "/std.cif"});
  ASSERT_EQ(e.status, 0) << e.errtext;
  int status = 0;
  const std::string read = runcommand("/usr/bin/python3 " + std::string(VORNAX_SOURCE_DIR) +
                                          "/tests/tools/read_export.py cif '" + r.dir + "/std.cif'",
                                      status);
  ASSERT_EQ(status, 0) << read;
  // The script also reports a second reader, gemmi; cutting the text there keeps its atoms from
  // being counted on top of ASE's.
  const std::string ase = read.substr(0, read.find("reader gemmi"));
  std::map<std::string, int> count;
  std::istringstream lines(ase);
  std::string word, symbol, rest;
  // The first word decides each line and getline drops what is left, so a line "atom N ..." adds
  // one to N and other lines are passed over.
  while (lines >> word) {
    if (word == "atom" && lines >> symbol) ++count[symbol];
    std::getline(lines, rest);
  }
  EXPECT_EQ(count["Zn"], 1);
  EXPECT_EQ(count["C"], methane);
  // Each nitrogen molecule has two N sites, at +0.55 and -0.55, so 3 molecules must give 6 atoms.
  // A symbol that was not seen reads as 0 from the map.
  EXPECT_EQ(count["N"], 2 * nitrogen);
}

// "he" adds the helium probe of the void fraction: 10.9 K and 2.64 A mixed
// with each framework element, and left out of the guest table itself.
TEST(GuestPotentials, HeliumProbeTablesFollowTheMixedCurve)
{
  const RunResult r = runcif({"potentials", datapath("p1/IRMOF-1.cif"), "--cutoff", "12", "--guests", "ch4,he"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Wrote 11 guest tables for 2 guest sites and 4 elements."));
  const std::vector<vornax::MCPot> pots = readpots(r.outtext);
  for (const char* e : {"zn", "o", "c", "h"}) EXPECT_NE(find(pots, "he", e), nullptr) << e;
  // Helium with carbon: UFF C x1 3.851 A, D1 0.105 kcal/mol.
  const double epshe = 10.9 * 8.314462618e-3, sighe = 2.64;
  const double epsc = 0.105 * 4.184, sigc = 3.851 / std::pow(2.0, 1.0 / 6.0);
  // About 0.200 kJ/mol and 3.035 A, so 2.8 and 3.0 below test the wall and 3.5 the region of the
  // minimum near 3.41.
  const double eps = std::sqrt(epshe * epsc), sigma = 0.5 * (sighe + sigc);
  const vornax::MCPot* p = find(pots, "he", "c");
  ASSERT_NE(p, nullptr);
  for (double rr : {2.8, 3.0, 3.5, 4.5, 7.0, 11.5})
    EXPECT_NEAR(p->pot(rr), lj(eps, sigma, rr) - lj(eps, sigma, 12.0),
                0.005 * std::max(eps, std::fabs(lj(eps, sigma, rr))))
        << rr;
  // The probe is accepted by --guests without being a row of the table, so code that walks the
  // table does not meet it as a guest.
  for (const GuestSiteLJ& s : guesttable()) EXPECT_NE(s.guest, "he");
}

// The frames of a run with guests, as one XYZ trajectory: the frames table
// names the components and counts them in each frame, and ASE reads each
// frame with its own number of guest atoms, of their elements.
TEST(GuestPotentials, TrajectoryWithGuestsReadsInAse)
{
  const std::string cif =
      "data_box\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
      "_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\nzn zn1 0.5 0.5 0.5\n";
  // A frame every 100 of 400 trials gives four frames, and with the header line five lines in
  // box.frames.
  const std::string commands =
      "element\nzn 0.5\n/element\ninput\nstructure box.cif\n/input\nbond\nzn zn\n/bond\noption\nseed 3\nmct 300\n"
      "mcrun 400\nmcfreq 100\nlog 400\nrigid framework\nmcguest methane.guest 3 ideal\nmcguest nitrogen.guest 3 ideal\n"
      "mcguestpot guests.pot\nmcguestmoves 1 1 1 0 0\n/option\noutput\nmcname box\nlogname box.log\n/output\n";
  const RunResult r = runvornax({{"box.cif", cif},
                                 {"run.inp", commands},
                                 {"guests.pot", "pot ch4 n2\n3.0 1.0\n5.0 0.0\nend\n"},
                                 {"methane.guest", "name methane\nsite ch4 C 16.043 0 0 0\n"},
                                 {"nitrogen.guest", "name nitrogen\nsite n2 N 14.007 0 0 0.55\nsite n2 N 14.007 0 0 -0.55\n"}},
                                {"run.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  const std::vector<std::string> table = splitlines(r.file("box.frames"));
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0], "# trial energy file methane nitrogen");
  std::map<long long, std::pair<int, int>> counts;  // trial: methane, nitrogen
  for (std::size_t k = 1; k < table.size(); ++k) {
    std::istringstream in(table[k]);
    long long trial = 0;
    double energy = 0;
    std::string file;
    int m = -1, n = -1;
    // The two counts follow the energy and the file name; a row that lacks one fails here instead
    // of leaving -1 in the map.
    ASSERT_TRUE(static_cast<bool>(in >> trial >> energy >> file >> m >> n)) << table[k];
    counts[trial] = {m, n};
  }
  const RunResult e = runcif({"export", "--run", r.dir + "/run.inp", r.dir + "/traj.xyz"});
  ASSERT_EQ(e.status, 0) << e.errtext;
  int status = 0;
  const std::string read = runcommand("/usr/bin/python3 " + std::string(VORNAX_SOURCE_DIR) +
                                          "/tests/tools/read_export.py xyz '" + r.dir + "/traj.xyz'",
                                      status);
  ASSERT_EQ(status, 0) << read;
  std::istringstream lines(read);
  std::string word, symbol, rest;
  // An atom line before the first frame line would be filed under -1 and show up as an extra key
  // in seen.
  long long trial = -1;
  std::map<long long, std::map<std::string, int>> seen;
  while (lines >> word) {
    // The frame line gives the trial number, the same key as in the frames table, so the two maps
    // can be compared frame by frame.
    if (word == "frame") lines >> trial;
    if (word == "atom" && lines >> symbol) ++seen[trial][symbol];
    std::getline(lines, rest);
  }
  // This has to come before the loop: seen[t] inserts an empty entry for a missing frame and would
  // change the size.
  ASSERT_EQ(seen.size(), 4u);
  bool differ = false;
  for (const auto& [t, c] : counts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(seen[t]["Zn"], 1);
    EXPECT_EQ(seen[t]["C"], c.first);
    EXPECT_EQ(seen[t]["N"], 2 * c.second);
    // Frames are compared with the first one. Were the counts equal throughout, reading every
    // frame with the first frame's number of atoms would pass unnoticed.
    differ = differ || c != counts.begin()->second;
  }
  EXPECT_TRUE(differ) << "the frames should hold different numbers of guests";
}
