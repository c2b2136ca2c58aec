// Refusals that another command mends name that command on the line after
// their own message: a standard CIF read by vornax, and one frame with --run
// into a .cif.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

const std::string commands(const std::string& structure)
{
  return "element\nzn 1.1 metal\nn 0.8 reactive\nc 0.7\nh 0.4\n/element\ninput\nstructure " + structure +
         "\n/input\npoly\ntet zn n 1.987\n/poly\n";
}

// The standard CIF export writes (capitalised symbols) is refused by vornax
// with the command that converts it, and that command's file is read.
TEST(Remedies, AStandardCifReadByVornaxNamesImportWhichMendsIt)
{
  RunResult exported = runprogram(VORNAX_CIF_EXE, {{"z.cif", readtextfile(datapath("p1/ZIF-8.cif"))}},
                                  {"export", "z.cif", "std.cif"});
  ASSERT_EQ(exported.status, 0) << exported.errtext;
  RunResult refused = runvornax({{"vnx.inp", commands("std.cif")}, {"std.cif", exported.file("std.cif")}}, {"vnx.inp"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(lastlines(refused.lines, 4),
            (std::vector<std::string>{
                "Unrecognised element: C",
                "NOTE: element names are matched exactly as written; the lower-case form c would match.",
                "A standard CIF (capitalised symbols, as vornax-cif export writes) is read after: vornax-cif import "
                "IN.cif OUT.cif",
                "Sadly, we have choked on an unknown element. Please call an alchemist."}))
      << refused.errtext;
  RunResult back =
      runprogram(VORNAX_CIF_EXE, {{"std.cif", exported.file("std.cif")}}, {"import", "std.cif", "back.cif"});
  ASSERT_EQ(back.status, 0) << back.errtext;
  RunResult read = runvornax({{"vnx.inp", commands("back.cif")}, {"back.cif", back.file("back.cif")}}, {"vnx.inp"});
  EXPECT_EQ(read.status, 0) << read.errtext;
  EXPECT_TRUE(read.hasline("Read 276 atoms.")) << read.errtext;
  EXPECT_TRUE(read.hasline("Found 12 polyhedra."));
}

struct ExportCase {
  std::vector<std::string> args;
  std::string remedy;
};

TEST(Remedies, OneFrameIntoACifNamesTheExportsThatTakeIt)
{
  const std::string refusal = "ERROR: several frames go into one .xyz trajectory; a .cif output takes one input file.";
  const std::vector<ExportCase> cases = {
      {{"export", "--run", "run.inp", "f.cif", "out.cif"},
       "One frame as a standard CIF: vornax-cif export f.cif out.cif; with the run's trial and energy, and without "
       "TRANSFORM's copies: vornax-cif export --run run.inp f.cif out.xyz"},
      {{"export", "--keep-copies", "f.cif", "out.cif"},
       "One frame as a standard CIF: vornax-cif export f.cif out.cif; with the run's trial and energy, and without "
       "TRANSFORM's copies: vornax-cif export --run RUN.inp f.cif out.xyz"},
      // Two frames into a .cif: the refusal says it all.
      {{"export", "f.cif", "g.cif", "out.cif"}, ""},
  };
  for (const ExportCase& c : cases) {
    RunResult r = runprogram(VORNAX_CIF_EXE, {{"f.cif", readtextfile(datapath("p1/ZIF-8.cif"))}}, c.args);
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> want{refusal};
    if (!c.remedy.empty()) want.push_back(c.remedy);
    EXPECT_EQ(r.lines, want) << r.errtext;
    EXPECT_FALSE(r.exists("out.cif"));
  }
}

}  // namespace
