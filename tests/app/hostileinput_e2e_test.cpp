// Hostile and broken input: endless or binary files, impossible cells, seeds
// and bonds that cannot be used, potentials that can never act, and the small
// cases that used to pass without a word. Each gets its exact line and
// status, and a refused run leaves no file behind, whole or half written.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

const std::string cell = "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
                         "_cell_angle_beta 90\n_cell_angle_gamma 90\n";
// Two atoms 0.2 of the a axis apart, which is 2 A in the cell above. The loop comes last in the
// file, so a row can append further atoms simply by adding lines.
const std::string atoms = "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                          "zn 0.1 0.1 0.1\nn 0.3 0.1 0.1\n";

std::string commands(const std::string& input, const std::string& option = "")
{
  return "element\nzn 1.2 metal\nn 0.8 reactive\n/element\ninput\nstructure x.cif\n" + input +
         "/input\nbond\nzn n\n/bond\noption\nseed 3\n" + option + "/option\noutput\nstructure s.cif\nbonding b.out\n/output\n";
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
  // Only the first match is changed, and a text without a match comes back as it was. A mistyped
  // pattern therefore gives an unaltered input and not an error.
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// What a run left beside its inputs.
std::vector<std::string> leftover(const RunResult& r, const Files& inputs)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(r.dir)) {
    const std::string name = fs::relative(entry.path(), r.dir).string();
    bool input = false;
    // An input may lie in a subfolder: "x.cif/inside" also creates the folder x.cif, which the
    // walk meets as an entry of its own. The added slash makes only a true parent folder match, so
    // x.ci is not taken for part of that path.
    for (const auto& [in, text] : inputs) input = input || name == in || in.rfind(name + "/", 0) == 0;
    if (!input) names.push_back(name);
  }
  return names;
}

struct Row {
  const char* what;
  Files files;
  Lines lines;  // the refusal's last lines, or the new lines of a run that goes on
  // The status also chooses the checks: nonzero means the output must end with the lines and leave
  // no file, 0 means each line must appear once and both outputs must be there.
  int status;
};

// A refused CIF ends with these two lines, a refused bond or potential file with one, so rows list
// only what comes before them.
const Lines cifstop = {"Stopping execution due to invalid cif input.", "I require flawless crystals."};
const Lines bondstop = {"Stopping execution due to invalid bonding input. Better bondage please."};
const Lines potstop = {"FATAL: Potential read failed. Pfft."};

// The first list is taken by value and extended, so the shared stop lines stay unchanged from row
// to row.
Lines with(Lines first, const Lines& then)
{
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

}  // namespace

TEST(HostileInput, EveryRowGetsItsLineAndLeavesNothingHalfWritten)
{
  // It takes the place of the first "input\n" in the command text, the opening of the INPUT block,
  // and so opens the block again with the potential line ahead of the structure line.
  const std::string pot = "input\nmcpot pot.txt\n";
  const std::string bonds = "bonding b.txt\n";
  // The figures follow from the 10 A cell. An angle beta of 0.05 degrees leaves 10 * sin(0.05) =
  // 0.00872665 A between two faces. Three lengths of 1e150 multiply to 1e450, beyond the range of
  // a double, though each length is finite. The atom listed twice is moved by 0.0005 of a, which
  // is 0.005 A and so inside the 0.01 A limit.
  const Row rows[] = {
      {"negative length", {{"vnx.inp", commands("")}, {"x.cif", replaced(cell, "_cell_length_a 10", "_cell_length_a -22") + atoms}},
       with({"ERROR: the cell of x.cif (a b c alpha beta gamma = -22 10 10 90 90 90) cannot be used: the length a must "
             "be positive and finite.",
             "Found 2 atom entries."},
            cifstop),
       1},
      {"negative angle",
       {{"vnx.inp", commands("")}, {"x.cif", replaced(cell, "_cell_angle_alpha 90", "_cell_angle_alpha -90") + atoms}},
       with({"ERROR: the cell of x.cif (a b c alpha beta gamma = 10 10 10 -90 90 90) cannot be used: the angle alpha "
             "must lie strictly between 0 and 180 degrees.",
             "Found 2 atom entries."},
            cifstop),
       1},
      {"lengths of 1e150",
       {{"vnx.inp", commands("")},
        {"x.cif", replaced(replaced(replaced(cell, "_cell_length_a 10", "_cell_length_a 1e150"), "_cell_length_b 10",
                                    "_cell_length_b 1e150"),
                           "_cell_length_c 10", "_cell_length_c 1e150") +
                      atoms}},
       with({"ERROR: the cell of x.cif (a b c alpha beta gamma = 1e+150 1e+150 1e+150 90 90 90) cannot be used: its "
             "volume is not finite.",
             "Found 2 atom entries."},
            cifstop),
       1},
      {"a cell too thin",
       {{"vnx.inp", commands("")}, {"x.cif", replaced(cell, "_cell_angle_beta 90", "_cell_angle_beta 0.05") + atoms}},
       with({"ERROR: the cell of x.cif (a b c alpha beta gamma = 10 10 10 90 0.05 90) cannot be used: it is only "
             "0.00872665 A thick between two of its faces; a crystal needs at least 0.5 A.",
             "Found 2 atom entries."},
            cifstop),
       1},
      {"self-bond", {{"vnx.inp", commands(bonds)}, {"x.cif", cell + atoms}, {"b.txt", "1 2 5 zn n\n1 1 5 zn zn\n"}},
       with({"ERROR: line 2 of bond file b.txt bonds atom 1 to itself: 1 1 5 zn zn"}, bondstop), 1},
      {"bond kind 7", {{"vnx.inp", commands(bonds)}, {"x.cif", cell + atoms}, {"b.txt", "1 2 7 zn n\n"}},
       with({"ERROR: line 1 of bond file b.txt has bond kind 7, which is none (5 ordinary, 6 rigid): 1 2 7 zn n"},
            bondstop),
       1},
      {"bond kind -1", {{"vnx.inp", commands(bonds)}, {"x.cif", cell + atoms}, {"b.txt", "1 2 -1 ZN N\n"}},
       with({"ERROR: line 1 of bond file b.txt has bond kind -1, which is none (5 ordinary, 6 rigid): 1 2 -1 zn n"},
            bondstop),
       1},
      {"potential at negative distances",
       {{"vnx.inp", replaced(commands(""), "input\n", pot)}, {"x.cif", cell + atoms},
        {"pot.txt", "pot zn n\n-3 10\n-2 -1\n-1 0\nend\n"}},
       with({"ERROR: potential file pot.txt, block zn n: its last keypoint is at -1 A; a potential ends at its last "
             "keypoint, so this one can never act."},
            potstop),
       1},
      {"mcprob 0 0", {{"vnx.inp", commands("", "mcsmall 0.1\nmcprob 0 0\n")}, {"x.cif", cell + atoms}},
       {"WARNING: vnx.inp line 14: both move weights are 0; every move is a small move."}, 0},
      {"an atom listed twice",
       {{"vnx.inp", commands("")}, {"x.cif", cell + atoms + "zn 0.1005 0.1 0.1\nn 0.7 0.7 0.7\n"}},
       {"WARNING: atoms 1 and 3 of x.cif, both zn, stand within 0.01 A of each other: one atom listed twice?"}, 0},
      {"empty bond file", {{"vnx.inp", commands(bonds)}, {"x.cif", cell + atoms}, {"b.txt", "\n \n"}},
       {"NOTE: bond file b.txt holds no bonds; the structure is built without any."}, 0},
      {"a folder as the CIF", {{"vnx.inp", commands("")}, {"x.cif/inside", "x"}},
       with({"Problem! Cannot read file x.cif: not a regular file"}, cifstop), 1},
      {"/dev/urandom as the CIF", {{"vnx.inp", replaced(commands(""), "x.cif", "/dev/urandom")}},
       with({"Problem! Cannot read file /dev/urandom: not a regular file"}, cifstop), 1},
      {"a line of 1 MiB and one byte",
       {{"vnx.inp", commands("")}, {"x.cif", cell + std::string((1 << 20) + 1, 'x') + "\n" + atoms}},
       with({"ERROR: line 7 of x.cif is longer than 1048576 bytes (1 MiB), the longest line VORNAX reads."}, cifstop),
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RunResult r = runvornax(row.files, {"vnx.inp"});
    // The error text is cut to 4000 characters because one row feeds a line of over 1 MiB, and an
    // echo of it would flood the test's report.
    EXPECT_EQ(r.status, row.status) << r.errtext.substr(0, 4000);
    if (row.status != 0) {
      // Only the tail is compared, as many lines as the row lists, so the banner and the lines of
      // earlier phases need not be spelled out.
      EXPECT_EQ(lastlines(r.lines, row.lines.size()), row.lines) << r.errtext.substr(0, 4000);
      EXPECT_EQ(leftover(r, row.files), std::vector<std::string>{});
      continue;
    }
    for (const std::string& line : row.lines) {
      // Counting, and not just searching, also catches a warning that is printed twice.
      int count = 0;
      for (const std::string& l : r.lines) count += l == line ? 1 : 0;
      EXPECT_EQ(count, 1) << line << "\n" << r.errtext;
    }
    std::vector<std::string> left = leftover(r, row.files);
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"b.out", "s.cif"}));
  }
}

// A seed line that cannot be used names the clock seed the run takes instead.
TEST(HostileInput, UnusableSeedNamesTheClockSeed)
{
  // A negative number, a missing one and a word: three ways for the line to give no seed.
  for (const char* line : {"seed -5", "seed", "seed x"}) {
    SCOPED_TRACE(line);
    RunResult r = runvornax({{"vnx.inp", replaced(commands(""), "seed 3", line)}, {"x.cif", cell + atoms}}, {"vnx.inp"});
    EXPECT_EQ(r.status, 0) << r.errtext;
    EXPECT_TRUE(r.hasline(std::string("Skipping line ") + line + " in options block."));
    // The clock's seed cannot be known beforehand, so it is read back from the generator's line
    // and then looked for in the warning.
    const std::string prefix = "Initiating Mersenne Twister with seed ";
    std::string seed;
    for (const std::string& l : r.lines)
      if (l.rfind(prefix, 0) == 0) seed = l.substr(prefix.size());
    ASSERT_FALSE(seed.empty()) << r.errtext;
    const int at = r.lineindex("WARNING: no usable seed line; this run uses the clock seed " + seed + " (give seed " +
                               seed + " to repeat it).");
    ASSERT_GE(at, 0) << r.errtext;
    // The warning must come directly before the generator's line, with the same number in both.
    EXPECT_EQ(r.lines[static_cast<std::size_t>(at) + 1], prefix + seed);
  }
  // A later good line is used, and nothing is said.
  RunResult r = runvornax({{"vnx.inp", replaced(commands(""), "seed 3", "seed -5\nseed 9")}, {"x.cif", cell + atoms}},
                          {"vnx.inp"});
  EXPECT_TRUE(r.hasline("Initiating Mersenne Twister with seed 9"));
  for (const std::string& l : r.lines) EXPECT_EQ(l.rfind("WARNING: no usable seed line", 0), std::string::npos);
}

TEST(HostileInput, EchoedLinesAreCutAndEscaped)
{
  // The line is 1 + 3000 + 4 = 3005 bytes, as the escape sequence at its end is four bytes long.
  // The echo keeps the first 1024, the # and 1023 letters, and so reports 3005 - 1024 = 1981 more.
  const std::string longline = "#" + std::string(3000, 'y') + "\x1b[2J";
  RunResult r = runvornax({{"vnx.inp", commands("")}, {"x.cif", cell + longline + "\n" + atoms}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext.substr(0, 3000);
  EXPECT_TRUE(r.hasline("#" + std::string(1023, 'y') + " [cut: 1981 more bytes]"));
  const std::string shortline = "# \x1b[2J";
  RunResult e = runvornax({{"vnx.inp", commands("")}, {"x.cif", cell + shortline + "\n" + atoms}}, {"vnx.inp"});
  // The escape byte becomes four printable characters, while the printable bytes after it are
  // echoed as they are.
  EXPECT_TRUE(e.hasline("# \\x1b[2J"));
}

// /dev/zero as each kind of input, given by name (a device: refused at open)
// and through a pipe (read until the first line passes 1 MiB): refused in
// under a second with under 100 MB of memory.
TEST(HostileInput, EndlessZerosAreRefusedQuicklyInLittleMemory)
{
  struct Kind {
    const char* what;
    std::string vnx;  // the command file, naming NAME for the input under test
    // How the program ends depends on which input was refused; the refusal line itself depends
    // only on how the zeros arrive.
    std::string lastline;
  };
  // A second INPUT block at the end adds the potential, so the structure and the other blocks stay
  // valid and only the potential file is at fault.
  const std::string run = commands("") + "input\nmcpot pot.txt\n/input\n";
  // The command file's text is empty because there the endless input is the command file itself,
  // passed as the argument.
  const Kind kinds[] = {
      {"command file", "", "Input not found. Goodbye, cruel world."},
      {"CIF", replaced(commands(""), "x.cif", "NAME"), "I require flawless crystals."},
      {"bond file", commands("bonding NAME\n"),
       "Stopping execution due to invalid bonding input. Better bondage please."},
      {"potential file", replaced(run, "mcpot pot.txt", "mcpot NAME"), "FATAL: Potential read failed. Pfft."},
  };
  const std::string timed = timedprefix();
  if (timed.empty()) GTEST_SKIP() << "/usr/bin/time is needed to measure the program's memory";
  for (const Kind& k : kinds) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (piped ? " through a pipe" : " by name"));
      // Both names are ordinary paths to the program; /dev/stdin leads to the pipe that cat fills.
      const std::string name = piped ? "/dev/stdin" : "/dev/zero";
      const Files files = {{"vnx.inp", replaced(k.vnx, "NAME", name)}, {"x.cif", cell + atoms}};
      // The program run here does nothing. The call is made for the folder it sets up with the
      // input files, in which the measured command then runs.
      RunResult setup = runprogram("/bin/true", files, {});
      const std::string commandfile = k.vnx.empty() ? name : "vnx.inp";
      // The timing prefix stands directly before the program, after the pipe sign in the piped
      // case, so cat is not measured. The program is also last in the pipeline, and the shell
      // reports the status of the last command.
      const std::string vornax = timed + "'" + VORNAX_EXE + "' " + commandfile + " 2> err.txt";
      const Measured m = measurecommand(setup.dir, piped ? "cat /dev/zero | " + vornax : vornax + " < /dev/null");
      const Lines lines = splitlines(m.errtext);
      EXPECT_EQ(m.status, 1) << m.errtext.substr(0, 2000);
      ASSERT_GE(lines.size(), 2u);
      const std::string refusal = piped ? "ERROR: line 1 of /dev/stdin is longer than 1048576 bytes (1 MiB), the "
                                          "longest line VORNAX reads."
                                        : "Problem! Cannot read file /dev/zero: not a regular file";
      EXPECT_NE(std::find(lines.begin(), lines.end(), refusal), lines.end()) << m.errtext.substr(0, 2000);
      EXPECT_EQ(lines.back(), k.lastline);
      EXPECT_LT(m.seconds, 1.0);
      // A reading of 0 would slip under the upper bound, so the memory must first be shown to have
      // been measured.
      EXPECT_GT(m.maxrsskb, 0);
      // The figure is in kB, so the bound is 102400.
      EXPECT_LT(m.maxrsskb, 100L * 1024);
      std::cout << "[ measured ] " << k.what << (piped ? " piped" : " by name") << ": " << m.seconds << " s, "
                << m.maxrsskb / 1024.0 << " MB\n";
    }
  }
}

// A pipe is read like a file.
TEST(HostileInput, APipeStillReads)
{
  const Files files = {{"vnx.inp", commands("")}, {"x.cif", cell + atoms}};
  RunResult plain = runvornax(files, {"vnx.inp"});
  ASSERT_EQ(plain.status, 0) << plain.errtext;
  // This folder holds only the command file, with no x.cif, so the structure can come only through
  // standard input.
  RunResult setup = runprogram("/bin/true", {{"c.inp", replaced(commands(""), "x.cif", "/dev/stdin")}}, {});
  // The CIF is piped from the folder of the plain run, and the two output structures are then
  // compared byte for byte.
  const Measured m = measurecommand(setup.dir, std::string("cat '") + plain.dir + "/x.cif' | '" + VORNAX_EXE +
                                            "' c.inp 2> err.txt");
  EXPECT_EQ(m.status, 0) << m.errtext;
  EXPECT_EQ(readtextfile(setup.dir + "/s.cif"), plain.file("s.cif"));
}
