// The cut-off and the supercell fit together before a constant-pressure run:
// import names the supercell that holds the clusters and the cut-off with
// room for volume trials, and potentials, given a cut-off the cell cannot
// hold, names a cut-off it holds and the supercell that holds this one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.h"

TEST(NarrowCellAdvice, ImportNamesTheSupercellForTheCutoff)
{
  struct Case {
    const char* file;
    // Empty leaves import at its default cut-off, 8 A.
    std::vector<std::string> extra;  // after import IN OUT
    // The whole last line of the output is compared, so a change of wording or of rounding in the
    // advice shows up here.
    std::string line;
  };
  // The distance with room to shrink is the cut-off over 0.95: 8 gives 8.421, 6 gives 6.316, 60
  // gives 63.158. The cross-cell distance is half a cell width, 3.409 A for MIL-47 along its
  // narrowest direction: three copies reach 10.227, past 8.421, while two reach 6.818, enough for
  // 6.316. ZIF-8 has 8.495 A by itself, just above 8.421. For 60 A even six copies of it give
  // about 51 A, so the search ends without a supercell.
  const std::vector<Case> cases = {
      {"original/MIL-47.cif", {},
       "For constant pressure with pair potentials cut at 8 A (--cutoff R for another), volume trials keep a "
       "cross-cell distance of 8.000 A; with room to shrink, 8.421 A: the supercell 3 x 2 x 2 reaches it (10.227 A): "
       "vornax-cif supercell of v.cif with NA NB NC = 3 2 2 (import --study makes it and the study on it)."},
      {"original/MIL-47.cif", {"--cutoff", "6"},
       "For constant pressure with pair potentials cut at 6 A (--cutoff R for another), volume trials keep a "
       "cross-cell distance of 6.000 A; with room to shrink, 6.316 A: the supercell 2 x 1 x 1 reaches it (6.818 A): "
       "vornax-cif supercell of v.cif with NA NB NC = 2 1 1 (import --study makes it and the study on it)."},
      {"original/ZIF-8.cif", {},
       "For constant pressure with pair potentials cut at 8 A (--cutoff R for another), volume trials keep a "
       "cross-cell distance of 8.000 A; with room to shrink, 8.421 A: the cell itself reaches it (8.495 A)."},
      {"original/ZIF-8.cif", {"--cutoff", "60"},
       "For constant pressure with pair potentials cut at 60 A (--cutoff R for another), volume trials keep a "
       "cross-cell distance of 60.000 A; with room to shrink, 63.158 A: no supercell of up to 6 x 6 x 6 reaches "
       "it; give a shorter cut-off."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {"import", "in.cif", "v.cif"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The data file is staged under the plain name in.cif, and the advice names the output, v.cif.
    RunResult r = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath(c.file))}}, args);
    ASSERT_EQ(r.status, 0) << r.errtext;
    const std::vector<std::string> out = splitlines(r.outtext);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), c.line) << r.outtext;
  }
  // The supercell it names holds the cut-off: potentials says nothing of a narrow cell.
  RunResult imported = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath("original/MIL-47.cif"))}},
                                  {"import", "in.cif", "v.cif"});
  ASSERT_EQ(imported.status, 0);
  // Each step hands its output to the next as text: file() returns what the last run wrote, and
  // the files map places it before the next program starts.
  RunResult big = runprogram(VORNAX_CIF_EXE, {{"v.cif", imported.file("v.cif")}},
                             {"supercell", "v.cif", "v-3x2x2.cif", "3", "2", "2"});
  ASSERT_EQ(big.status, 0) << big.errtext;
  RunResult pot = runprogram(VORNAX_CIF_EXE, {{"b.cif", big.file("v-3x2x2.cif")}},
                             {"potentials", "b.cif", "--cutoff", "8", "-o", "b.pot"});
  ASSERT_EQ(pot.status, 0) << pot.errtext;
  // Tripled along its narrow direction, the cell has a half width of 10.227 A, more than the 8 A
  // cut-off, so neither the nearest-image note nor the volume note has a reason to appear.
  EXPECT_EQ(pot.errtext.find("NOTE:"), std::string::npos) << pot.errtext;
}

TEST(NarrowCellAdvice, PotentialsNamesACutoffTheCellHoldsAndTheSupercell)
{
  RunResult imported = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath("original/MIL-47.cif"))}},
                                  {"import", "in.cif", "v.cif"});
  ASSERT_EQ(imported.status, 0);
  // A cut-off too long for the cell is reported but not refused: the status is 0 and the tables
  // are written. The advised 3.2 is 0.95 x 3.40895 = 3.238 cut down to one decimal, which leaves
  // the same room to shrink as the import advice. The ten tables are the pairs of 4 elements, like
  // pairs included: 4 x 5 / 2.
  RunResult r = runprogram(VORNAX_CIF_EXE, {{"v.cif", imported.file("v.cif")}},
                           {"potentials", "v.cif", "--cutoff", "8", "-o", "v.pot"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  // The program's own note stays first; the remedy follows it.
  EXPECT_EQ(lastlines(r.lines, 3),
            (std::vector<std::string>{
                "NOTE: the cut-off 8 A is longer than half the cell width of v.cif (3.40895 A): vornax counts each "
                "pair once, by its nearest image, so pairs beyond 3.40895 A are partly missed.",
                "NOTE: volume trials keep a cross-cell distance of at least the cut-off, so a constant-pressure run "
                "on this cell keeps its volume: give a cut-off this cell holds, --cutoff 3.2, or make a supercell of "
                "the P1 crystal and prepare it again: vornax-cif supercell CRYSTAL.cif CRYSTAL-3x2x2.cif 3 2 2.",
                "Wrote 10 Lennard-Jones tables (454 keypoints) for 4 elements to v.pot."}));
}

namespace {

// The suggested command-file lines of an import report, without OPTION transform.
std::string suggestedblocks(const std::string& report)
{
  // Both markers and the option block must match the report letter for letter, newlines included.
  // A missing marker gives an empty string, which the caller has to check.
  const std::string head = "Suggested command-file lines to start from:\n", option = "option\ntransform\n/option\n";
  const std::size_t from = report.find(head);
  const std::size_t to = report.find("End of suggested lines.\n");
  if (from == std::string::npos || to == std::string::npos) return "";
  std::string lines = report.substr(from + head.size(), to - from - head.size());
  // The transform option is taken out because the blocks serve two command files: the preparation
  // adds it again itself, while the constant-pressure run starts from the prepared structure and
  // goes without it. A report without that block is returned as it is.
  const std::size_t o = lines.find(option);
  if (o != std::string::npos) lines.erase(o, option.size());
  return lines;
}

}  // namespace

// A constant-pressure run on MIL-47 in the supercell that frees its
// clusters (the import's NOTE) with pair potentials cut at 8 A: the cell is
// narrower than twice the cut-off, which the run used to take silently,
// rejecting every volume trial. Now potentials and the run both say so, with
// the commands that mend it.
TEST(NarrowCellAdvice, Mil47InTheClustersSupercellAtConstantPressure)
{
  RunResult imported = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath("original/MIL-47.cif"))}},
                                  {"import", "in.cif", "v.cif"});
  ASSERT_EQ(imported.status, 0) << imported.errtext;
  const std::string blocks = suggestedblocks(imported.outtext);
  ASSERT_FALSE(blocks.empty()) << imported.outtext;
  // Doubling the narrow direction gives a half width of 6.818 A, still below the 8 A cut-off,
  // which is the state this test needs.
  RunResult big = runprogram(VORNAX_CIF_EXE, {{"v.cif", imported.file("v.cif")}},
                             {"supercell", "v.cif", "v2.cif", "2", "1", "1"});
  ASSERT_EQ(big.status, 0) << big.errtext;
  // The preparation writes both the structure and its bonding; the run below needs the two
  // together.
  RunResult prep = runvornax(
      {{"prep.inp", blocks + "option\ntransform\n/option\ninput\nstructure v2.cif\n/input\n"
                             "output\nstructure prep.cif\nbonding prep.bonds\n/output\n"},
       {"v2.cif", big.file("v2.cif")}},
      {"prep.inp"});
  ASSERT_EQ(prep.status, 0) << prep.errtext.substr(0, 2000);
  RunResult pot = runprogram(VORNAX_CIF_EXE, {{"prep.cif", prep.file("prep.cif")}},
                             {"potentials", "prep.cif", "--cutoff", "8", "--joints", "o", "-o", "run.pot"});
  ASSERT_EQ(pot.status, 0) << pot.errtext;
  // The cut-off is 0.95 x 6.818 = 6.477, cut down to 6.4. The factors 2 2 2 multiply the cell
  // given here, which is already doubled, so they differ from the 3 2 2 advised for the single
  // MIL-47 cell.
  EXPECT_TRUE(pot.hasline("NOTE: volume trials keep a cross-cell distance of at least the cut-off, so a "
                          "constant-pressure run on this cell keeps its volume: give a cut-off this cell holds, "
                          "--cutoff 6.4, or make a supercell of the P1 crystal and prepare it again: vornax-cif "
                          "supercell CRYSTAL.cif CRYSTAL-2x2x2.cif 2 2 2."))
      << pot.errtext;
  // The same suggested blocks are used as in the preparation, now with the prepared structure, its
  // bonding and the tables cut at 8 A. The mcvolume line asks for the volume trials that the notes
  // are about.
  RunResult run = runvornax({{"npt.inp", blocks + "input\nstructure prep.cif\nbonding prep.bonds\nmcpot run.pot\n"
                                                  "/input\noption\nseed 1\nmcrun 300\nmcfreq 300\nmct 298\n"
                                                  "mcsmall 0.1\nmcprob 1 19\nmcvolume 0.1 0.01 0.05 iso\n/option\n"
                                                  "output\nmcname npt\n/output\n"},
                             {"prep.cif", prep.file("prep.cif")},
                             {"prep.bonds", prep.file("prep.bonds")},
                             {"run.pot", pot.file("run.pot")}},
                            {"npt.inp"});
  // The run goes through and ends normally; the narrow cell is told by notes and is no error.
  ASSERT_EQ(run.status, 0) << run.errtext.substr(0, 2000);
  const int at = run.lineindex("NOTE: no volume trial can widen this cell to 8.000: every one is rejected and this "
                               "constant-pressure run keeps its volume.");
  // Above 0 rather than 0 or more, because the line before this one is read next.
  ASSERT_GT(at, 0) << run.errtext.substr(0, 4000);
  // rfind with position 0 tests how the line begins; the rest of it is left open.
  EXPECT_EQ(run.lines[static_cast<std::size_t>(at) - 1].rfind("NOTE: shortest cross-cell distance 6.818 is below "
                                                               "the 8.000 volume trials keep",
                                                               0),
            0u);
  // The remedies must follow the note directly and in this order. at() throws if the output ends
  // early, which fails the test instead of reading past the end.
  EXPECT_EQ(run.lines.at(static_cast<std::size_t>(at) + 1),
            "NOTE: a larger supercell gives the run room: make it from the P1 structure this one was prepared from "
            "and prepare it again, vornax-cif supercell CRYSTAL.cif CRYSTAL-2x2x2.cif 2 2 2 (or let vornax-cif "
            "import CIF --study DIR choose it).");
  // The run arrives at the same cut-off as the potentials tool did above, 6.4 A, here printed with
  // three decimals.
  EXPECT_EQ(run.lines.at(static_cast<std::size_t>(at) + 2),
            "NOTE: or a shorter cut-off fits this cell: vornax-cif potentials STRUCTURE.cif --cutoff 6.400 -o "
            "POTENTIALS.pot, for the tables the run reads.");
  // The closing note is searched for by its start and a phrase inside it, so the text between them
  // and its place in the output stay free.
  bool closing = false;
  for (const std::string& l : run.lines)
    closing = closing || (l.rfind("NOTE: ", 0) == 0 && l.find(" volume trials were rejected for a cell narrower") !=
                                                            std::string::npos);
  EXPECT_TRUE(closing) << lastlines(run.lines, 12)[0];
}
