// Inputs that used to run to the end without a word and give another run
// than the one written: each now gets its line, and the run otherwise
// computes what the plainly written input computes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// A short run on ZIF-8 with a potential file; each row changes one line.
const std::string elements = "element\nzn 1.1 metal\nn 0.8 reactive\nc 0.7\nh 0.4\n/element\n";
const std::string inputs = "input\nstructure zif.cif\nmcpot pot.txt\n/input\n";
const std::string poly = "poly\ntet zn n 1.987\n/poly\n";
const std::string bond = "bond within 1.6\nc c n h\nn c\n/bond\n";
const std::string options = "option\nseed 5\nmcrun 6\nmcfreq 3\nmcsmall 0.1\nmcprob 1 3\n/option\n";
// The counting test further down picks out files by the prefix run, so it depends on this mcname;
// b.out stays outside that count.
const std::string outputs = "output\nmcname run\nbonding b.out\n/output\n";

std::string commands(const std::string& e = elements, const std::string& p = poly, const std::string& b = bond,
                     const std::string& o = options)
{
  return e + inputs + p + b + o + outputs;
}

const std::string potentials =
    "pot n n 12\n0.0 -100.0\n0.6 -50.0\n1.5 0.0\nend\n"
    "pot h h\n2.2 2.90\n2.886 -0.184\n4.5 -0.0247\n6.0 0.0\nend\n"
    "pot c n\n3.0 4.0\n3.5 -0.3\n6.0 0.0\nend\n";

// Changes the first match only. A text that lacks the pattern comes back unchanged and without an
// error, so a pattern must copy the constants above letter for letter, line end included.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

Files runfiles(const std::string& vnx, const std::string& pot)
{
  return {{"vnx.inp", vnx}, {"pot.txt", pot}, {"zif.cif", readtextfile(datapath("p1/ZIF-8.cif"))}};
}

// A line that names the clock (a run's start, end and elapsed time, and the
// seed of a run that gives none, taken from the clock's second), which
// differs between two runs that straddle a second.
bool namesclock(const std::string& l)
{
  return l.find("MCRUN start time") != std::string::npos || l.find("End MCRUN time") != std::string::npos ||
         l.find("Elapsed run time") != std::string::npos ||
         l.rfind("Initiating Mersenne Twister with seed ", 0) == 0;
}

// Everything a run wrote besides its inputs, by name, without the lines that
// name the clock (the log repeats the closing block).
std::map<std::string, std::string> outputsof(const RunResult& r, const Files& inputs)
{
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(r.dir)) {
    const std::string name = entry.path().filename().string();
    if (inputs.count(name) != 0) continue;
    std::istringstream text(r.file(name));
    std::string kept;
    for (std::string l; std::getline(text, l);)
      if (!namesclock(l)) kept += l + "\n";
    out[name] = kept;
  }
  return out;
}

// The lines but the given ones, and but those that name the clock.
Lines without(const Lines& lines, const Lines& drop)
{
  Lines rest;
  for (const std::string& l : lines) {
    bool dropped = namesclock(l);
    for (const std::string& d : drop) dropped = dropped || l == d;
    if (!dropped) rest.push_back(l);
  }
  return rest;
}

struct Row {
  const char* what;
  std::string vnx, pot;         // the input as a user wrote it
  // An empty plainvnx is also the switch that tells the test to expect a refusal and to skip the
  // second run.
  std::string plainvnx, plainpot;  // the same run written plainly ("" when the row is refused)
  Lines added;                  // the new lines, each once
  // For a row with a plain form both runs must end with this status.
  int status;
  // When false, only the status, the added lines and the written files are compared.
  bool samelines = true;        // the error streams agree but for the new lines
  std::string from, to;         // a word of the echoed input that differs in the plain form
  Lines plainonly = {};         // lines of the plain run that the row lacks
};

}  // namespace

TEST(SilentTraps, EveryRowGetsItsLineAndOtherwiseRunsAsWritten)
{
  const std::string mcrunline = "mcrun 6\n";
  // The plain form holds what the program makes of the text, not what the user meant. A whole
  // number stops at the first character that cannot belong to it, so 2.5e4 counts as 2 and its
  // plain form is mcrun 2, not mcrun 25000.
  const Row rows[] = {
      {"mcrun 1e6", commands(elements, poly, bond, replaced(options, mcrunline, "mcrun 1e6\n")), potentials,
       commands(elements, poly, bond, replaced(options, mcrunline, "mcrun 1\n")), potentials,
       {"WARNING: vnx.inp line 20: 1e6 is read as 1; \"e6\" after the number is ignored."}, 0},
      {"mcrun 2.5e4", commands(elements, poly, bond, replaced(options, mcrunline, "mcrun 2.5e4\n")), potentials,
       commands(elements, poly, bond, replaced(options, mcrunline, "mcrun 2\n")), potentials,
       {"WARNING: vnx.inp line 20: 2.5e4 is read as 2; \".5e4\" after the number is ignored."}, 0},
      {"mcrun past 32 bits", commands(elements, poly, bond, replaced(options, mcrunline, "mcrun 99999999999\n")),
       potentials, "", "",
       {"ERROR: vnx.inp line 20: 99999999999 is past the range of whole numbers VORNAX takes (-2147483648 to "
        "2147483647).",
        "Input not found. Goodbye, cruel world."},
       1},
      {"keypoint -8S.0", commands(), replaced(potentials, "3.5 -0.3", "3.5 -8S.0"), commands(),
       replaced(potentials, "3.5 -0.3", "3.5 -8"),
       {"WARNING: pot.txt line 14: -8s.0 is read as -8; \"s.0\" after the number is ignored."}, 0, true, "-8s.0",
       "-8"},
      {"comment in a block", commands(), replaced(potentials, "3.5 -0.3\n", "3.5 -0.3\n# the well\n"), commands(),
       potentials,
       {"WARNING: potential file pot.txt line 15: # the well inside the block c n is taken as a comment and "
        "skipped."},
       0},
      {"words in a block", commands(), replaced(potentials, "3.5 -0.3\n", "3.5 -0.3\nwell depth\n"), "", "",
       {"ERROR: potential file pot.txt line 15: well depth in the block c n is not a keypoint: well is not a number "
        "(a keypoint line is a distance and an energy).",
        "FATAL: Potential read failed. Pfft."},
       1},
      {"species the structure lacks", commands(), potentials + "pot cl cll\n1.0 1.0\n2.0 0.0\nend\n", commands(),
       potentials, {"NOTE: potential cl cll acts on no pair: the structure has no atom of species cl or cll."}, 0,
       false},
      {"comma in a length", commands(elements, "poly\ntet zn n 1,987\n/poly\n"), potentials,
       commands(elements, "poly\ntet zn n 1\n/poly\n"), potentials,
       {"WARNING: vnx.inp line 12: 1,987 is read as 1; \",987\" after the number is ignored."}, 0, true, "1,987",
       "1"},
      {"unknown shape", commands(elements, "poly\ntet zn n 1.987\ntat zn n 1.987\n/poly\n"), potentials, commands(),
       potentials,
       {"WARNING: vnx.inp line 13: unknown polyhedron shape tat (tet, oct, tri, squ or bar); no polyhedron is read "
        "from this line."},
       0},
      {"bond wihtin", commands(elements, poly, replaced(bond, "bond within 1.6", "bond wihtin 1.6")), potentials,
       commands(elements, poly, replaced(bond, "bond within 1.6", "bond")), potentials,
       {"WARNING: vnx.inp line 14: bond wihtin 1.6: \"within\" and a distance expected after bond; this block's "
        "bonds use the default distance 2.0."},
       0},
      {"element role netal", commands(replaced(elements, "zn 1.1 metal", "zn 1.1 netal")), potentials,
       commands(replaced(elements, "zn 1.1 metal", "zn 1.1")), potentials,
       {"WARNING: vnx.inp line 2: netal is no element role (metal, reactive or ordinary); zn is read as an ordinary "
        "atom."},
       0},
      {"mcrun without mcfreq", commands(elements, poly, bond, replaced(options, "mcfreq 3\n", "rdf\n")), potentials,
       commands(elements, poly, bond, replaced(options, "mcfreq 3\n", "rdf\nmcfreq 1\n")), potentials,
       {"NOTE: MCRUN without MCFREQ writes a frame every trial: 6 frames and 73 files for 6 trials (give mcfreq N "
        "for a frame every N trials)."},
       0, true, "", "", {"Setting MCFREQ to 1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Files files = runfiles(row.vnx, row.pot);
    RunResult r = runvornax(files, {"vnx.inp"});
    EXPECT_EQ(r.status, row.status) << r.errtext;
    for (const std::string& line : row.added) {
      // Counting, instead of just searching, also catches a message that is printed twice.
      int count = 0;
      for (const std::string& l : r.lines) count += l == line ? 1 : 0;
      EXPECT_EQ(count, 1) << line << "\n" << r.errtext;
    }
    if (row.plainvnx.empty()) {
      // Refused: the new lines end the run and nothing is written.
      EXPECT_EQ(lastlines(r.lines, row.added.size()), row.added);
      EXPECT_TRUE(outputsof(r, files).empty());
      continue;
    }
    const Files plainfiles = runfiles(row.plainvnx, row.plainpot);
    RunResult plain = runvornax(plainfiles, {"vnx.inp"});
    // An assertion here ends the whole test, so later rows are not run if a plain input fails.
    ASSERT_EQ(plain.status, row.status) << plain.errtext;
    const std::map<std::string, std::string> written = outputsof(r, files);
    // Without this check two runs that both wrote nothing would compare as equal.
    EXPECT_FALSE(written.empty());
    // Names and contents must both agree, so an extra file in either run fails too.
    EXPECT_EQ(written, outputsof(plain, plainfiles));
    if (!row.samelines) continue;
    Lines rest = without(r.lines, row.added);
    // Only the row's own lines are rewritten, to the plain wording: an echoed 1,987 becomes 1
    // before the comparison. One match per line is replaced.
    if (!row.from.empty())
      for (std::string& l : rest) l = replaced(l, row.from, row.to);
    // The order of the remaining lines counts, since the two lists are compared as sequences.
    EXPECT_EQ(rest, without(plain.lines, row.plainonly));
  }
}

// The note's count is the count of files the frames leave.
TEST(SilentTraps, FrameNoteCountsTheFilesWritten)
{
  // Dropping mcfreq brings up the note, and overlap raises the file count: 79 here against 73 in
  // the row with rdf alone, which is one more file for each of the 6 frames.
  const Files files = runfiles(commands(elements, poly, bond, replaced(options, "mcfreq 3\n", "rdf\noverlap\n")),
                               potentials);
  RunResult r = runvornax(files, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("NOTE: MCRUN without MCFREQ writes a frame every trial: 6 frames and 79 files for 6 trials "
                        "(give mcfreq N for a frame every N trials)."))
      << r.errtext;
  int frames = 0;
  // Only names that begin with run count, which leaves out the three inputs and b.out. Taking away
  // the frames table, 78 files remain, or 13 for each of the 6 frames.
  for (const auto& entry : fs::directory_iterator(r.dir))
    frames += entry.path().filename().string().rfind("run", 0) == 0 ? 1 : 0;
  EXPECT_EQ(frames, 79);  // the frames table (run.frames) among them
}

TEST(SilentTraps, UnknownOptionIsNoCommandFile)
{
  RunResult r = runvornax(runfiles(commands(), potentials), {"-v"});
  // A wrong option ends with 2, unlike the refused inputs above, which end with 1.
  EXPECT_EQ(r.status, 2);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "vornax: unknown option -v");
  EXPECT_EQ(r.lines[1].rfind("Usage: vornax ", 0), 0u);
  // The usage text must come instead of an attempt to open a file called -v.
  EXPECT_FALSE(r.hasline("Reading input from file -v"));
}

namespace {

// Two atoms 2 A apart in a 10 A cell with their bond in a bond file: the
// rows that read a bond file or a crystal change one of these.
const std::string tinycommands =
    "element\nzn 1.2 metal\no 0.7\n/element\ninput\nstructure t.cif\nbonding t.bonds\n/input\nbond\nzn o\n/bond\n"
    "output\nbonding b.out\nclusters c.txt\n/output\n";
const std::string tinycif =
    "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
    "_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\nzn 0 0 0\no 0.2 0 0\n";
const std::string tinybonds = "1 2 5 zn o\n";

Files tinyfiles(const std::string& cif, const std::string& bonds)
{
  return {{"vnx.inp", tinycommands}, {"t.cif", cif}, {"t.bonds", bonds}};
}

std::string crlinesonly(std::string text)
{
  for (char& c : text)
    if (c == '\n') c = '\r';
  return text;
}

struct Corner {
  const char* what;
  Files files;       // the input as a user wrote it
  Files plainfiles;  // the same run written plainly (empty when the row is refused)
  Lines added;       // the lines only the row writes, each once
  int status;
  std::string from = {}, to = {};  // a word of the echoed input that differs in the plain form
  Lines plainonly = {};            // lines of the plain run that the row lacks
};

}  // namespace

// The corners that were left silent: each gets its WARNING (or refusal)
// naming the file and the line, and the run otherwise computes what the
// plainly written input computes: the same files, the same messages but the
// new ones, the same status.
TEST(SilentTraps, TheLastCornersGetTheirLinesAndOtherwiseRunAsWritten)
{
  const std::string rdfoptions = replaced(options, "mcprob 1 3\n", "mcprob 1 3\nrdf\n");
  const std::string twovolumes =
      replaced(options, "mcprob 1 3\n", "mcprob 1 3\nmcvolume 25 0.05 3 aniso\nmcvolume 10 0.05\n");
  const std::string onevolume = replaced(options, "mcprob 1 3\n", "mcprob 1 3\nmcvolume 10 0.05\n");
  const Corner rows[] = {
      {"rdf in a run without rdfname", runfiles(commands(elements, poly, bond, rdfoptions), potentials),
       runfiles(replaced(commands(elements, poly, bond, rdfoptions), "mcname run\n", "mcname run\nrdfname final-run\n"),
                potentials),
       {"WARNING: vnx.inp line 24: rdf without an rdfname in OUTPUT; the final RDF files are named after MCNAME: "
        "final-run.total.rdf and final-run.PAIR.rdf."},
       0, "", "", {"Setting RDFNAME to final-run"}},
      {"a poly line of three words",
       runfiles(commands(elements, "poly\ntet zn n 1.987\ntet zn n\n/poly\n"), potentials),
       runfiles(commands(), potentials),
       {"WARNING: vnx.inp line 13: tet zn n: a poly line is a shape, a centre, a vertex and a length; no polyhedron "
        "is read from this line."},
       0},
      {"a one-word element line", runfiles(commands(replaced(elements, "/element", "C\n/element")), potentials),
       runfiles(commands(), potentials),
       {"WARNING: vnx.inp line 6: c: an element line is a name and a radius; no element is read from this line."}, 0},
      {"a one-word bond line", runfiles(commands(elements, poly, replaced(bond, "/bond", "h\n/bond")), potentials),
       runfiles(commands(), potentials),
       {"WARNING: vnx.inp line 17: h: a bond line is a name and its partners; no bond is read from this line."}, 0},
      {"a second mcvolume line", runfiles(commands(elements, poly, bond, twovolumes), potentials),
       runfiles(commands(elements, poly, bond, onevolume), potentials),
       {"MCVOLUME option selected: pressure 25 MPa, step 0.05, weight 3, anisotropic cell trials.",
        "WARNING: vnx.inp line 25: mcvolume given again; this line replaces the earlier one whole (a weight or mode "
        "it leaves out takes its default)."},
       0},
      {"a bond file number 1x", tinyfiles(tinycif, "1x 2 5 zn o\n"), tinyfiles(tinycif, tinybonds),
       {"WARNING: t.bonds line 1: 1x is read as 1; \"x\" after the number is ignored."}, 0},
      {"a bond file number past 32 bits", tinyfiles(tinycif, "1 2 99999999999 zn o\n"), {},
       {"ERROR: t.bonds line 1: 99999999999 is past the range of whole numbers VORNAX takes (-2147483648 to "
        "2147483647).",
        "Stopping execution due to invalid bonding input. Better bondage please."},
       1},
      {"a coordinate past 2^53 cells", tinyfiles(replaced(tinycif, "zn 0 0 0", "zn 9.1e15 0 0"), tinybonds),
       tinyfiles(tinycif, tinybonds),
       {"WARNING: line 13 of t.cif: the fractional coordinate 9.1e15 lies 2^53 cells or more from the cell, where a "
        "number holds no place within a cell; it is read as 0."},
       0, "9.1e15", "0"},
      {"a potential file with CR-only line ends", runfiles(commands(), crlinesonly(potentials)), {},
       {"ERROR: potential file pot.txt line 1 holds a carriage return before its end: lines that end in CR alone are "
        "not read. Give the file line feeds (for example tr '\\r' '\\n' < pot.txt > pot.txt.lf).",
        "FATAL: Potential read failed. Pfft."},
       1},
  };
  for (const Corner& row : rows) {
    SCOPED_TRACE(row.what);
    RunResult r = runvornax(row.files, {"vnx.inp"});
    EXPECT_EQ(r.status, row.status) << r.errtext;
    for (const std::string& line : row.added) {
      int count = 0;
      for (const std::string& l : r.lines) count += l == line ? 1 : 0;
      EXPECT_EQ(count, 1) << line << "\n" << r.errtext;
    }
    if (row.plainfiles.empty()) {
      // Refused: the new lines end the run and nothing is written.
      EXPECT_EQ(lastlines(r.lines, row.added.size()), row.added);
      EXPECT_TRUE(outputsof(r, row.files).empty());
      continue;
    }
    RunResult plain = runvornax(row.plainfiles, {"vnx.inp"});
    ASSERT_EQ(plain.status, row.status) << plain.errtext;
    const std::map<std::string, std::string> written = outputsof(r, row.files);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, outputsof(plain, row.plainfiles));
    Lines rest = without(r.lines, row.added);
    if (!row.from.empty())
      for (std::string& l : rest) l = replaced(l, row.from, row.to);
    EXPECT_EQ(rest, without(plain.lines, row.plainonly));
  }
}

// The final RDF of a run without rdfname is no longer a set of hidden files:
// it stands beside the frames as final-MCNAME, in MCNAME's folder.
TEST(SilentTraps, TheFinalRdfOfARunIsNamedAfterItsFrames)
{
  const std::string rdfoptions = replaced(options, "mcprob 1 3\n", "mcprob 1 3\nrdf\n");
  const std::string vnx = replaced(commands(elements, poly, bond, rdfoptions), "mcname run\n", "mcname out/run\n");
  Files files = runfiles(vnx, potentials);
  files["out/keep"] = "";
  RunResult r = runvornax(files, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Reporting total RDF to out/final-run.total.rdf")) << r.errtext;
  EXPECT_TRUE(r.exists("out/final-run.total.rdf"));
  EXPECT_TRUE(r.exists("out/final-run.zn-zn.rdf"));
  EXPECT_TRUE(r.exists("out/run00000006.cif.total.rdf"));
  for (const auto& entry : fs::recursive_directory_iterator(r.dir))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}
