// vornax-cif import --study end to end: for every published crystal of
// data/original the study folder is written, and its command files run
// unchanged with the counts the importer reports, no WARNING anywhere, and
// volume trials that the cell can take.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

// The line of text that begins with the given words; "" when none does.
std::string linestarting(const std::string& text, const std::string& start)
{
  for (const std::string& line : splitlines(text))
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

int count(const std::vector<std::string>& lines, const std::string& part)
{
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(),
                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

struct StudyCase {
  const char* cif;
  const char* supercell;  // as the study reports it
  int polys, clusters;    // in the structure it runs on
};

// A run of one command file of the study in its folder, as a user gives it.
std::vector<std::string> runin(const std::string& dir, const std::string& inp, int& status)
{
  runcommand("cd '" + dir + "' && '" VORNAX_EXE "' " + inp + " 2> " + inp + ".err", status);
  return splitlines(readtextfile(dir + "/" + inp + ".err"));
}

TEST(VornaxCifStudy, EveryOriginalCrystalGivesAStudyThatRunsUnchanged)
{
  const std::vector<StudyCase> cases = {
      {"Cu-BTC.cif", "1 x 1 x 1", 48, 80},      {"IRMOF-1.cif", "1 x 1 x 1", 32, 56},
      {"MIL-47.cif", "3 x 2 x 2", 48, 96},      {"UiO66_Zr_opt.cif", "1 x 1 x 1", 0, 64},
      {"ZIF-1.cif", "2 x 2 x 2", 64, 192},      {"ZIF-8.cif", "1 x 1 x 1", 12, 36},
  };
  for (const StudyCase& c : cases) {
    SCOPED_TRACE(c.cif);
    RunResult r = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath(std::string("original/") + c.cif))}},
                             {"import", "in.cif", "--study", "s", "--trials", "400"});
    ASSERT_EQ(r.status, 0) << r.errtext;
    EXPECT_EQ(count(r.lines, "WARNING"), 0) << r.errtext;
    const std::string counts = std::to_string(c.polys) + " polyhedra and " + std::to_string(c.clusters) + " clusters";
    EXPECT_EQ(linestarting(r.outtext, "Supercell ").rfind("Supercell " + std::string(c.supercell) + ":", 0), 0u)
        << r.outtext;
    EXPECT_NE(linestarting(r.outtext, "Expected from the suggested lines: " + counts), "") << r.outtext;
    EXPECT_NE(linestarting(r.outtext, "vornax prepare.inp: " + counts + ";"), "") << r.outtext;
    // Each choice is printed with its reason, and import.txt keeps them all.
    for (const char* chosen : {"Cut-off 8 A: ", "Trials 400: as given by --trials", "Potentials run.pot: "})
      EXPECT_NE(linestarting(r.outtext, chosen), "") << chosen;
    const std::string dir = r.dir + "/s";
    EXPECT_EQ(readtextfile(dir + "/import.txt"), r.outtext);
    for (const char* file : {"crystal.cif", "prepare.inp", "prepared.cif", "prepared.bonds", "run.pot", "run.inp",
                             "npt.inp", "sweep.toml", "README"})
      EXPECT_TRUE(std::filesystem::exists(dir + "/" + file)) << file;
    EXPECT_TRUE(count(splitlines(readtextfile(dir + "/prepare.log")), "WARNING") == 0);

    for (const std::string inp : {"run.inp", "npt.inp"}) {
      SCOPED_TRACE(inp);
      int status = -1;
      const std::vector<std::string> err = runin(dir, inp, status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(count(err, "WARNING"), 0);
      EXPECT_EQ(count(err, "Found " + std::to_string(c.polys) + " polyhedra."), 1);
      EXPECT_EQ(count(err, "Found " + std::to_string(c.clusters) + " total clusters."), 1);
      const std::string name = inp.substr(0, 3);
      EXPECT_TRUE(std::filesystem::exists(dir + "/" + name + ".log"));
      EXPECT_TRUE(std::filesystem::exists(dir + "/" + name + ".checkpoint"));
      EXPECT_TRUE(std::filesystem::exists(dir + "/" + name + "00000400.cif"));
      // The supercell holds the cut-off with room: no cell is refused for its
      // width, and some volume trials are accepted.
      if (inp == "npt.inp") {
        const std::string stats = linestarting(readtextfile(dir + "/npt.inp.err"), "Volume trials: ");
        EXPECT_NE(stats.find("Cell-rejected: 0"), std::string::npos) << stats;
        EXPECT_EQ(stats.find("Accepted: 0 "), std::string::npos) << stats;
      }
    }
  }
}

// Without a vornax beside the tool or on the PATH the study still writes its
// files and names the one command that prepares the structure.
TEST(VornaxCifStudy, WithoutVornaxNamesTheCommandThatPrepares)
{
  const std::string tool = scratchpath("alone/vornax-cif");
  std::filesystem::create_directories(std::filesystem::path(tool).parent_path());
  std::filesystem::copy_file(VORNAX_CIF_EXE, tool, std::filesystem::copy_options::overwrite_existing);
  const std::string dir = scratchpath("alone-study");
  std::filesystem::create_directories(dir);
  int status = -1;
  runcommand("cd '" + dir + "' && cp '" + datapath("original/ZIF-8.cif") + "' z.cif && PATH=/nonexistent '" + tool +
                 "' import z.cif --study s > out.txt 2> err.txt",
             status);
  EXPECT_EQ(status, 0);
  const std::vector<std::string> err = splitlines(readtextfile(dir + "/err.txt"));
  EXPECT_EQ(count(err, "NOTE: vornax was found neither beside vornax-cif nor on the PATH; prepare the structure "
                       "with: cd s && vornax prepare.inp 2> prepare.log"),
            1)
      << readtextfile(dir + "/err.txt");
  EXPECT_FALSE(std::filesystem::exists(dir + "/s/prepared.cif"));
  EXPECT_NE(readtextfile(dir + "/s/README").find("  vornax prepare.inp 2> prepare.log\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir + "/s/run.pot"));
  // The trials chosen for ZIF-8's 36 clusters.
  EXPECT_NE(readtextfile(dir + "/s/run.inp").find("\nmcrun 18000\nmct 298\n"), std::string::npos);
}

}  // namespace
