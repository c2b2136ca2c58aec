// vornax-cif potentials --forcefield: the UFF bond table against the one
// Open Babel ships, and the file it writes for a prepared ZIF-8 read by
// vornax itself, end to end: the model's terms counted and the run going on
// them; the failures.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "forcefield.h"
#include "support/e2e.h"
#include "support/resumerun.h"
#include "support/text.h"

namespace {

#define REQUIRE_OR_SKIP(present, what)                                  \
  do {                                                                  \
    if (!(present)) {                                                   \
      if (std::getenv("VORNAX_REQUIRE_ALL") != nullptr) FAIL() << what; \
      GTEST_SKIP() << what;                                             \
    }                                                                   \
  } while (false)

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

// The line of text that begins with the given words; "" when none does.
std::string linestarting(const std::string& text, const std::string& start)
{
  for (const std::string& line : splitlines(text))
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

// How many lines are exactly this text.
int count(const std::vector<std::string>& lines, const std::string& text)
{
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// A study of ZIF-8 with the model: its npt.inp at `trials` trials with
// OPTION forcefield, the model's file and its tables. The folder.
std::string studywithmodel(const std::string& trials, int& status)
{
  RunResult r = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath("original/ZIF-8.cif"))}},
                           {"import", "in.cif", "--study", "s", "--trials", trials});
  status = r.status;
  if (status != 0) return r.errtext;
  const std::string dir = r.dir + "/s";
  runcommand("cd '" + dir + "' && '" VORNAX_CIF_EXE "' potentials prepared.cif --cutoff 8 --joints n -o ff.pot "
             "--forcefield run.ff 2> pot.err",
             status);
  std::string inp = readtextfile(dir + "/npt.inp");
  inp.replace(inp.find("option\n"), 7, "option\nforcefield run.ff\n");
  inp.replace(inp.find("mcpot run.pot"), 13, "mcpot ff.pot");
  std::ofstream(dir + "/ff.inp") << inp;
  return dir;
}

}  // namespace

TEST(UffBondTable, EveryRowAgreesWithOpenBabelsUffPrm)
{
  ASSERT_GE(uffbondtable().size(), 20u);
  const std::string path = openbabeluff();
  REQUIRE_OR_SKIP(!path.empty(), "Open Babel's UFF.prm is missing (Debian libopenbabel7; scripts/setup.sh installs it)");
  std::ifstream in(path);
  std::map<std::string, std::vector<double>> prm;  // type -> r1, Z1, Xi
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string param, type;
    double v[11] = {};
    if (!(w >> param >> type) || param != "param") continue;
    for (double& x : v) w >> x;
    prm[type] = {v[0], v[5], v[8]};
  }
  for (const UffBondElement& e : uffbondtable()) {
    SCOPED_TRACE(e.type);
    ASSERT_EQ(prm.count(e.type), 1u);
    EXPECT_EQ(e.type.rfind(e.symbol, 0), 0u);
    EXPECT_EQ(prm[e.type], (std::vector<double>{e.radius, e.zeff, e.chi}));
  }
}

TEST(VornaxCifForceField, APreparedZif8RunsOnTheWholeModel)
{
  RunResult r = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath("original/ZIF-8.cif"))}},
                           {"import", "in.cif", "--study", "s", "--trials", "400"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  const std::string dir = r.dir + "/s";
  int status = -1;
  runcommand("cd '" + dir + "' && '" VORNAX_CIF_EXE "' potentials prepared.cif --cutoff 8 --joints n -o ff.pot "
             "--forcefield run.ff 2> pot.err",
             status);
  ASSERT_EQ(status, 0) << readtextfile(dir + "/pot.err");
  EXPECT_EQ(linestarting(readtextfile(dir + "/pot.err"), "Wrote the bonded model"),
            "Wrote the bonded model (scale14 0.5, 4 elements) to run.ff.");
  const std::string ff = readtextfile(dir + "/run.ff");
  for (const char* line : {"scale14 0.5\n", "element zn 1.193 1.308 5.106  # UFF Zn3+2\n",
                           "element n 0.699 2.544 6.899  # UFF N_R\n", "element c 0.729 1.912 5.343  # UFF C_R\n",
                           "element h 0.354 0.712 4.528  # UFF H_\n"})
    EXPECT_NE(ff.find(line), std::string::npos) << line;
  // npt.inp with the model: every joint of the 12 tetrahedra has its stretch
  // and its two bends (Zn-N-C), and the run goes to its end.
  std::string inp = readtextfile(dir + "/npt.inp");
  inp.replace(inp.find("option\n"), 7, "option\nforcefield run.ff\n");
  inp.replace(inp.find("mcpot run.pot"), 13, "mcpot ff.pot");
  std::ofstream(dir + "/ff.inp") << inp;
  runcommand("cd '" + dir + "' && '" VORNAX_EXE "' ff.inp 2> ff.err", status);
  const std::vector<std::string> err = splitlines(readtextfile(dir + "/ff.err"));
  ASSERT_EQ(status, 0) << readtextfile(dir + "/ff.err").substr(0, 3000);
  EXPECT_EQ(count(err, "FORCEFIELD option selected: bonded terms and exclusions from run.ff"), 1);
  EXPECT_EQ(count(err, "Force field: 48 joints; 384 pairs excluded, 432 scaled by 0.500; 48 stretches, 96 bends."), 1);
  EXPECT_EQ(count(err, "Thank you and goodnight."), 1);
  // With the model, a constant-pressure run closes with the cell's statistics.
  EXPECT_EQ(count(err, "Cell statistics over trials 201 to 400: 200 samples in 10 blocks, errors from the blocks"), 1);
  const std::string bulk = linestarting(readtextfile(dir + "/ff.err"), "Bulk modulus kT<V>/<dV^2>: ");
  ASSERT_GT(bulk.size(), 4u);
  EXPECT_EQ(bulk.substr(bulk.size() - 4), " GPa") << bulk;
  // Without the model (and without OPTION cellstatistics) the run closes as it always did.
  runcommand("cd '" + dir + "' && '" VORNAX_EXE "' npt.inp 2> npt.err", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readtextfile(dir + "/npt.err").find("Cell statistics"), std::string::npos);
}

TEST(VornaxCifForceField, TheFileAsksForTheBalanceUnlessUnbalanced)
{
  int status = -1;
  const std::string dir = studywithmodel("200", status);
  ASSERT_EQ(status, 0) << dir;
  runcommand("cd '" + dir + "' && '" VORNAX_CIF_EXE "' potentials prepared.cif --cutoff 8 --joints n -o ff.pot "
             "--forcefield plain.ff --unbalanced 2> plain.err",
             status);
  ASSERT_EQ(status, 0) << readtextfile(dir + "/plain.err");
  const std::vector<std::string> balanced = splitlines(readtextfile(dir + "/run.ff"));
  const std::vector<std::string> plain = splitlines(readtextfile(dir + "/plain.ff"));
  EXPECT_EQ(count(balanced, "balance"), 1);
  EXPECT_EQ(count(plain, "balance"), 0);
  // Without the line the file is what the tool wrote before it had one.
  std::vector<std::string> rest;
  for (const std::string& line : balanced)
    if (line != "balance" && line.rfind("# - balance:", 0) != 0 && line.rfind("#   ", 0) != 0) rest.push_back(line);
  std::vector<std::string> plainrest;
  for (const std::string& line : plain)
    if (line.rfind("#   ", 0) != 0) plainrest.push_back(line);
  EXPECT_EQ(rest, plainrest);
  // Each run says which rest values it has: one cell of ZIF-8, 48 stretches
  // and 96 bends shifted, the pair sums' pull at the crystal taken up.
  std::string inp = readtextfile(dir + "/ff.inp");
  inp.replace(inp.find("forcefield run.ff"), 17, "forcefield plain.ff");
  std::ofstream(dir + "/plain.inp") << inp;
  runcommand("cd '" + dir + "' && '" VORNAX_EXE "' ff.inp 2> ff.err && '" VORNAX_EXE "' plain.inp 2> plain.err",
             status);
  ASSERT_EQ(status, 0) << readtextfile(dir + "/ff.err").substr(0, 3000);
  const std::string line = linestarting(readtextfile(dir + "/ff.err"), "Force field balanced at the crystal: ");
  const std::string start = "Force field balanced at the crystal: 144 rest values shifted, stretches by up to ";
  ASSERT_EQ(line.substr(0, start.size()), start) << line;
  const double stretch = std::stod(line.substr(start.size()));
  EXPECT_GT(stretch, 0.001) << line;
  EXPECT_LT(stretch, 0.02) << line;
  const std::string pull = "; pressure -0.180 GPa before, ";
  ASSERT_NE(line.find(pull), std::string::npos) << line;
  EXPECT_LT(std::fabs(std::stod(line.substr(line.find(pull) + pull.size()))), 0.001) << line;
  EXPECT_EQ(linestarting(readtextfile(dir + "/plain.err"), "Force field balanced"), "");
  EXPECT_EQ(count(splitlines(readtextfile(dir + "/plain.err")),
                  "Force field: 48 joints; 384 pairs excluded, 432 scaled by 0.500; 48 stretches, 96 bends."),
            1);
}

TEST(VornaxCifForceField, AnElementWithoutBondDataIsRefused)
{
  const std::string cif = "data_x\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
                          "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
                          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nXe xe1 0.1 0.1 0.1\n"
                          "C c1 0.5 0.5 0.5\n";
  RunResult r = runprogram(VORNAX_CIF_EXE, {{"x.cif", cif}},
                           {"potentials", "x.cif", "--cutoff", "8", "-o", "x.pot", "--forcefield", "x.ff"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.hasline("ERROR: element xe of x.cif has no UFF bond data (data/uff-bonded.txt) for --forcefield."))
      << r.errtext;
  EXPECT_FALSE(r.exists("x.ff"));
  RunResult s = runprogram(VORNAX_CIF_EXE, {{"x.cif", cif}}, {"potentials", "x.cif", "--cutoff", "8", "--scale14", "2"});
  EXPECT_EQ(s.status, 1);
  EXPECT_TRUE(s.hasline("ERROR: --scale14 needs a number from 0 to 1.")) << s.errtext;
}

// --relaxed asks for the balance of the relaxed crystal, in place of the
// plain balance; with --unbalanced it asks for two things and is refused.
TEST(VornaxCifForceField, RelaxedAsksForTheRelaxedBalance)
{
  const std::string cif = "data_x\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
                          "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
                          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nZn zn1 0.1 0.1 0.1\n"
                          "N n1 0.2 0.1 0.1\nC c1 0.5 0.5 0.5\n";
  const std::vector<std::string> args = {"potentials", "x.cif", "--cutoff", "8", "-o", "x.pot", "--forcefield", "x.ff"};
  std::vector<std::string> relaxed = args;
  relaxed.push_back("--relaxed");
  RunResult r = runprogram(VORNAX_CIF_EXE, {{"x.cif", cif}}, relaxed);
  ASSERT_EQ(r.status, 0) << r.errtext;
  const std::vector<std::string> lines = splitlines(r.file("x.ff"));
  EXPECT_EQ(count(lines, "balance relaxed"), 1);
  EXPECT_EQ(count(lines, "balance"), 0);
  RunResult plain = runprogram(VORNAX_CIF_EXE, {{"x.cif", cif}}, args);
  ASSERT_EQ(plain.status, 0) << plain.errtext;
  EXPECT_EQ(count(splitlines(plain.file("x.ff")), "balance"), 1);
  relaxed.push_back("--unbalanced");
  RunResult both = runprogram(VORNAX_CIF_EXE, {{"x.cif", cif}}, relaxed);
  EXPECT_EQ(both.status, 1);
  EXPECT_TRUE(both.hasline("ERROR: --relaxed balances the rest values and --unbalanced leaves them: give one of them."))
      << both.errtext;
  EXPECT_FALSE(both.exists("x.ff"));
}

// A run on the model stopped by SIGTERM and resumed from its checkpoint ends
// as the uninterrupted run: the model is built again from the same input
// files, so the checkpoint needs nothing of it.
TEST(VornaxCifForceField, AStoppedRunResumesAsTheUninterruptedOne)
{
  int status = -1;
  const std::string whole = studywithmodel("20000", status);
  ASSERT_EQ(status, 0) << whole;
  const std::string parted = studywithmodel("20000", status);
  ASSERT_EQ(status, 0) << parted;
  ASSERT_EQ(finishvornax(startvornax(whole, {"ff.inp"}, whole + "/ff.err")), 0) << readtextfile(whole + "/ff.err").substr(0, 3000);
  const std::string err = parted + "/ff.err";
  const pid_t pid = startvornax(parted, {"ff.inp"}, err);
  bool trials = false;
  for (int k = 0; k < 300000 && !trials; ++k) {
    trials = readtextfile(err).find("\nTrial ") != std::string::npos;
    if (!trials) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGTERM);
  const int stopped = finishvornax(pid);
  if (stopped == 0) GTEST_SKIP() << "the run ended before the signal reached it";
  ASSERT_EQ(stopped, 143) << readtextfile(err).substr(0, 2000);
  ASSERT_EQ(finishvornax(startvornax(parted, {"--resume", "npt.checkpoint"}, parted + "/resumed.err")), 0)
      << readtextfile(parted + "/resumed.err").substr(0, 3000);
  EXPECT_NE(readtextfile(parted + "/resumed.err").find("Force field: 48 joints;"), std::string::npos);
  // The tool's file asks for the balance, which the resumed run makes again.
  EXPECT_NE(readtextfile(parted + "/resumed.err").find("\nForce field balanced at the crystal: 144 rest values"),
            std::string::npos);
  const std::string log = maskedclock(readtextfile(whole + "/npt.log"));
  EXPECT_NE(log.find("Volume trials: "), std::string::npos);
  EXPECT_EQ(maskedclock(readtextfile(parted + "/npt.log")), log);
  EXPECT_NE(readtextfile(parted + "/resumed.err").find("Resuming from checkpoint npt.checkpoint after trial "),
            std::string::npos);
  for (const char* frame : {"npt00005000.cif", "npt00020000.cif", "npt.frames"}) {
    ASSERT_TRUE(std::filesystem::exists(whole + "/" + frame)) << frame;
    EXPECT_EQ(readtextfile(parted + "/" + frame), readtextfile(whole + "/" + frame)) << frame;
  }
}

// The force-field file is one of the run's inputs: a checkpoint made with one
// model does not go on under another.
TEST(VornaxCifForceField, AResumeRefusesAChangedForceFieldFile)
{
  int status = -1;
  const std::string dir = studywithmodel("1000", status);
  ASSERT_EQ(status, 0) << dir;
  ASSERT_EQ(finishvornax(startvornax(dir, {"ff.inp"}, dir + "/ff.err")), 0) << readtextfile(dir + "/ff.err").substr(0, 3000);
  ASSERT_TRUE(std::filesystem::exists(dir + "/npt.checkpoint"));
  std::ofstream(dir + "/run.ff", std::ios::app) << "\n";
  EXPECT_EQ(finishvornax(startvornax(dir, {"--resume", "npt.checkpoint"}, dir + "/resumed.err")), 1);
  const std::string err = readtextfile(dir + "/resumed.err");
  EXPECT_NE(err.find("ERROR: checkpoint npt.checkpoint was made from other inputs: run.ff has changed (checksum "),
            std::string::npos)
      << err.substr(0, 3000);
}
