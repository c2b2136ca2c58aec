// vornax-cif potentials: the UFF table against the one Open Babel ships, the
// tables as vornax itself reads and splines them against the analytic
// Lennard-Jones curve, the riders and joints of a prepared structure, and the
// failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "potentials.h"
#include "support/e2e.h"
#include "support/text.h"

namespace {

// A check that needs a package the machine may lack: skipped without it,
// failed when VORNAX_REQUIRE_ALL is set (as CI sets it).
#define REQUIRE_OR_SKIP(present, what)                                  \
  do {                                                                  \
    if (!(present)) {                                                   \
      if (std::getenv("VORNAX_REQUIRE_ALL") != nullptr) FAIL() << what; \
      GTEST_SKIP() << what;                                             \
    }                                                                   \
  } while (false)

RunResult runcif(const std::map<std::string, std::string>& files, const std::vector<std::string>& args)
{
  return runprogram(VORNAX_CIF_EXE, files, args);
}

// The UFF.prm of Debian's libopenbabel7, whatever its version folder.
std::string openbabeluff()
{
  const std::filesystem::path root("/usr/share/openbabel");
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) return "";
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::filesystem::path p = entry.path() / "UFF.prm";
    if (std::filesystem::exists(p, error)) return p.string();
  }
  return "";
}

const std::string cell = "_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n"
                         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                         "loop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n"
                         "_atom_site_fract_y\n_atom_site_fract_z\n";

// The 12-6 curve of two UFF elements by Lorentz-Berthelot mixing, in kJ/mol,
// shifted to 0 at the cut-off: written out here apart from the tool's code.
double analytic(const UffElement& a, const UffElement& b, double cutoff, double r)
{
  const double x = 0.5 * (a.x + b.x), eps = 4.184 * std::sqrt(a.d * b.d);
  const auto lj = [&](double s) { return eps * (std::pow(x / s, 12) - 2.0 * std::pow(x / s, 6)); };
  return lj(r) - lj(cutoff);
}

}  // namespace

TEST(UffTable, EveryElementAgreesWithOpenBabelsUffPrm)
{
  const std::string path = openbabeluff();
  REQUIRE_OR_SKIP(!path.empty(),
                  "Open Babel's UFF.prm is missing (Debian libopenbabel7; scripts/setup.sh installs it)");
  std::ifstream in(path);
  std::string line;
  std::map<std::string, std::pair<double, double>> prm;  // element -> x1, D1 of its first type
  int types = 0;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string param, type;
    double r1 = 0, theta = 0, x1 = 0, d1 = 0;
    if (!(w >> param >> type >> r1 >> theta >> x1 >> d1) || param != "param") continue;
    std::string symbol = type.substr(0, 1);
    if (type.size() > 1 && std::islower(static_cast<unsigned char>(type[1]))) symbol += type[1];
    if (symbol == "Du" || symbol == "D") continue;  // the dummy atom and deuterium
    if (symbol == "Lw") symbol = "Lr";
    ++types;
    const auto it = prm.find(symbol);
    if (it == prm.end()) {
      prm[symbol] = {x1, d1};
    } else {
      // UFF gives the nonbond terms per element: every type of it agrees.
      EXPECT_EQ(it->second.first, x1) << type;
      EXPECT_EQ(it->second.second, d1) << type;
    }
  }
  EXPECT_GT(types, 120);
  ASSERT_EQ(ufftable().size(), prm.size());
  ASSERT_EQ(prm.size(), 103u);
  for (const UffElement& e : ufftable()) {
    SCOPED_TRACE(e.symbol);
    ASSERT_TRUE(prm.count(e.symbol));
    EXPECT_EQ(e.x, prm[e.symbol].first);
    EXPECT_EQ(e.d, prm[e.symbol].second);
  }
  // Values of the paper checked by eye: zinc and carbon.
  EXPECT_EQ(uffelement("zn")->x, 2.763);
  EXPECT_EQ(uffelement("ZN")->d, 0.124);
  EXPECT_EQ(uffelement("C")->x, 3.851);
}

TEST(VornaxCifPotentials, VornaxsSplineOfEveryTableFollowsTheAnalyticCurve)
{
  // Eight elements of the frameworks in data/: 36 mixed pairs.
  std::string atoms;
  const char* symbols[] = {"h", "c", "n", "o", "v", "cu", "zn", "zr"};
  for (int i = 0; i < 8; ++i)
    atoms += std::string(symbols[i]) + " " + symbols[i] + "_" + std::to_string(i + 1) + " " +
             std::to_string(0.1 * i) + " 0 0\n";
  const double cutoff = 8.0;
  RunResult pot = runcif({{"many.cif", "data_many\n" + cell + atoms}},
                         {"potentials", "many.cif", "--cutoff", "8", "-o", "many.pot"});
  ASSERT_EQ(pot.status, 0) << pot.errtext;
  ASSERT_EQ(pot.lines.size(), 1u) << pot.errtext;
  EXPECT_EQ(pot.lines[0].substr(0, 31), "Wrote 36 Lennard-Jones tables (");
  EXPECT_NE(pot.lines[0].find(" keypoints) for 8 elements to many.pot."), std::string::npos);
  // vornax reads the file and prints every table through its own spline, at
  // steps of 0.1 A from the first keypoint to the last.
  const std::string commands = "element\nzn 1 metal\nn 0.8\nc 0.7\nh 0.4\n/element\n"
                               "input\nstructure zif8.cif\nmcpot many.pot\n/input\npoly\ntet zn n 1.987\n/poly\n"
                               "option\nmcrun 1\n/option\n";
  RunResult r = runvornax({{"t.inp", commands}, {"zif8.cif", readtextfile(datapath("p1/ZIF-8.cif"))},
                           {"many.pot", pot.file("many.pot")}},
                          {"t.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  int tables = 0;
  double worstwell = 0, worstwall = 0;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    std::istringstream head(r.lines[i]);
    std::string word, a, b;
    if (!(head >> word >> a >> b) || word != "POT") continue;
    ++tables;
    SCOPED_TRACE(a + "-" + b);
    const UffElement* ea = uffelement(a);
    const UffElement* eb = uffelement(b);
    ASSERT_TRUE(ea != nullptr && eb != nullptr);
    const double x = 0.5 * (ea->x + eb->x), eps = 4.184 * std::sqrt(ea->d * eb->d);
    int samples = 0;
    double first = -1, last = 0;
    for (std::size_t k = i + 1; k < r.lines.size() && !r.lines[k].empty(); ++k) {
      std::istringstream pair(r.lines[k]);
      double at = 0, e = 0;
      ASSERT_TRUE(pair >> at >> e) << r.lines[k];
      if (first < 0) first = at;
      last = at;
      ++samples;
      const double want = analytic(*ea, *eb, cutoff, at);
      if (at >= x) {
        // From the well to the cut-off: within 1% of the well depth.
        EXPECT_LE(std::abs(e - want), 0.01 * eps) << "at " << at << " A";
        worstwell = std::max(worstwell, std::abs(e - want) / eps);
      } else {
        // On the wall: within 1% of the energy there (of the well depth where
        // the curve crosses 0).
        const double scale = std::max(eps, std::abs(want));
        EXPECT_LE(std::abs(e - want), 0.01 * scale) << "at " << at << " A";
        worstwall = std::max(worstwall, std::abs(e - want) / scale);
      }
    }
    // The table runs from 0.7 x to the cut-off, where it is 0.
    EXPECT_NEAR(first, 0.7 * x, 1e-4);
    EXPECT_GT(last, cutoff - 0.1);
    EXPECT_GT(samples, 50);
  }
  EXPECT_EQ(tables, 36);
  std::cout << "[ spline ] worst |spline - UFF| from the well to 8 A: " << 100 * worstwell
            << "% of the well depth; on the wall: " << 100 * worstwall
            << "% of the energy (or of the well depth, if larger)\n";
}

TEST(VornaxCifPotentials, JointsAndRidersForTheReactiveElements)
{
  const std::string atoms = "zn zn_1 0 0 0\nn n_2 0.1 0 0\nc c_3 0.2 0 0\nh h_4 0.3 0 0\n";
  RunResult r = runcif({{"zif.cif", "data_zif\n" + cell + atoms}},
                       {"potentials", "zif.cif", "--cutoff", "6", "--joints", "N", "--joint-depth", "40"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  std::vector<std::string> heads;
  std::istringstream out(r.outtext);
  std::string line;
  while (std::getline(out, line))
    if (line.rfind("pot ", 0) == 0) heads.push_back(line);
  // zn-n has no table: the metal holds copies of its n atoms; n takes part
  // only as itself (riders 11 and 1); the joints bind a copy to its atom.
  const std::vector<std::string> expected = {"pot zn zn", "pot zn c", "pot zn h", "pot n n 11", "pot n c 1",
                                             "pot n h 1", "pot c c",  "pot c h",  "pot h h",    "pot n n 12",
                                             "pot n n 22"};
  EXPECT_EQ(heads, expected);
  EXPECT_NE(r.outtext.find("No table for zn and n:"), std::string::npos);
  // The joint is -40 at 0, 0 from 1.5 A; its spline follows the curve.
  const std::size_t joint = r.outtext.find("pot n n 12\n");
  std::istringstream keys(r.outtext.substr(joint + 11));
  Keypoints k;
  double d = 0, e = 0;
  while (keys >> d >> e) k.push_back({d, e});
  ASSERT_GE(k.size(), 5u);
  EXPECT_EQ(k.front(), std::make_pair(0.0, -40.0));
  EXPECT_EQ(k.back(), std::make_pair(1.5, 0.0));
  for (double at = 0; at < 1.6; at += 0.01) {
    const double u = at < 1.5 ? 1 - at * at / 2.25 : 0;
    EXPECT_NEAR(splineat(k, at), -40 * u * u, 0.01 * 40) << at;
  }
}

TEST(VornaxCifPotentials, FailuresSayWhatIsWrong)
{
  const std::string good = "data_x\n" + cell + "zn zn_1 0 0 0\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"no cut-off", good, {"potentials", "in.cif"},
       "ERROR: potentials needs --cutoff R, the range of the tables in angstrom."},
      {"bad cut-off", good, {"potentials", "in.cif", "--cutoff", "-2"}, "ERROR: --cutoff needs a positive number."},
      {"joint of no element", good, {"potentials", "in.cif", "--cutoff", "6", "--joints", "o"},
       "ERROR: --joints names o, which is no element of in.cif."},
      // Oganesson, element 118: UFF stops at lawrencium, 103.
      {"element without UFF terms", "data_x\n" + cell + "og og_1 0 0 0\n", {"potentials", "in.cif", "--cutoff", "6"},
       "ERROR: element og of in.cif has no UFF parameters."},
      {"no element", "data_x\n" + cell + "xx xx_1 0 0 0\n", {"potentials", "in.cif", "--cutoff", "6"},
       "ERROR: site xx_1 of in.cif: 'xx' names no element."},
      {"missing file", "", {"potentials", "none.cif", "--cutoff", "6"}, "Problem! Cannot read file none.cif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runcif({{"in.cif", c.text}}, c.args);
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0].substr(0, c.message.size()), c.message) << r.errtext;
    EXPECT_TRUE(r.outtext.empty());
  }
}
