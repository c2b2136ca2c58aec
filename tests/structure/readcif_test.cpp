// Reading CIF files: the line rules, the atom-loop columns, cell values, the
// messages, the element check, and the driver's stops for bad crystals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "structfixtures.h"
#include "support/e2e.h"
#include <vornax/structure/readcif.h>

namespace {

// A command file reading x.cif with the elements zn, o, c, h, n and one bond
// rule; extra lines go into the OUTPUT block.
std::string commands(const std::string& output = "")
{
  // Elements are in lower case because atom names are matched as written: a row "zn" passes and a
  // row "Zn" stops the run. The output text goes directly before "/output", so each line passed in
  // must end with its own newline.
  return "title\nReader test\n/title\nelement\nzn 1.2 metal\no 0.7 reactive\nc 0.7\nh 0.3\nn 0.8\n/element\n"
         "input\nstructure x.cif\n/input\nbond\nzn o\n/bond\noption\nseed 1\n/option\noutput\n" +
         output + "/output\n";
}

// Everything between the first and the last of the expected lines, for
// comparing with a run's lines between those two.
std::vector<std::string> inner(const std::vector<std::string>& expected)
{
  // Needs at least two entries; with fewer, begin() + 1 passes end() - 1 and the range is invalid.
  // The two lines it drops have to be checked by the caller.
  return std::vector<std::string>(expected.begin() + 1, expected.end() - 1);
}

// readcif on text written to a temporary file, its messages captured.
struct ReadResult {
  // The return value of readcif. False does not mean that s is empty: the cell values and atoms
  // read so far are still there and are compared too.
  bool ok;
  Structure s;
  std::vector<std::string> lines;
};

// Runs readcif on a default Structure and hands back everything it produced, so a test row needs
// only text and expected values. The file name is fixed, so each call overwrites and then removes
// the same scratch file.
ReadResult readtext(const std::string& text)
{
  const std::string path = scratchpath("vornax-readcif-test.cif");
  {
    // Binary mode keeps the bytes as given, so the rows with "\r\n" reach the reader unchanged on
    // any platform. The enclosing block destroys the stream, which flushes and closes the file
    // before readcif opens it.
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  ReadResult r{false, Structure(), {}};
  CaptureErr err;
  r.ok = readcif(err.log, r.s, path);
  // The messages are copied out here because the capture object ends with this function.
  r.lines = err.lines();
  std::remove(path.c_str());
  return r;
}

// A valid right-angled cell whose three lengths differ, so that swapped lengths would show. It
// ends with a newline, so a loop can be appended directly.
const std::string cellblock =
    "_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";

}  // namespace

// The whole transcript of the reader on a file that exercises every rule:
// a symmetry loop first (its tag does not start the atom loop, and a cell tag
// inside it is not read), an atom loop with six columns in another order,
// uncertainties, wrapping, a short row that ends the atom list, a later
// anisotropic loop, and cell values read after a loop has been ended by a
// malformed row.
TEST(ReadCif, TranscriptOfEveryRule)
{
  // Letter case counts differently for the two kinds of tag. "_CELL_ANGLE_BETA 60" is echoed but
  // not read, so beta comes from the lower-case line as 95.5, while "LOOP_" and
  // "_ATOM_SITE_TYPE_SYMBOL" are accepted in capitals. The blank line ends the symmetry loop,
  // which is why the second alpha counts. The row "O2 o 0.5 0.5" has four words, but z was found
  // as item 5, so it is malformed and gives no atom.
  const std::string cif =
      "data_test\n"
      "_cell_length_a 10.0(2)\n"
      "  _cell_length_b\t12   \n"
      "_cell_length_c 5.2(3)\n"
      "loop_\n"
      "_symmetry_equiv_pos_as_xyz\n"
      "x,y,z\n"
      "_cell_angle_alpha 45\n"
      "\n"
      "_cell_angle_alpha 90\n"
      "_CELL_ANGLE_BETA 60\n"
      "_cell_angle_beta 95.5\n"
      "LOOP_\n"
      "_atom_site_label\n"
      "_ATOM_SITE_TYPE_SYMBOL\n"
      "_atom_site_fract_x\n"
      "_atom_site_Fract_Y\n"
      "_atom_site_fract_z\n"
      "_atom_site_occupancy\n"
      "Zn1 zn 0.12(5) -0.25 1.0 1\n"
      "O1 o 0.5 0.5 0.5 1\n"
      "O2 o 0.5 0.5\n"
      "_cell_angle_gamma 90\n"
      "\n"
      "loop_\n"
      "_atom_site_aniso_label\n"
      "_atom_site_aniso_U_11\n"
      "Zn1 0.01\n"
      "O1 0.02\n";
  RunResult r = runvornax({{"vnx.inp", commands("structure out.cif\n")}, {"x.cif", cif}}, {"vnx.inp"});
  // Input lines are echoed without their outer blanks but with inner ones kept: "
  // _cell_length_b\t12   " comes out as "_cell_length_b\t12". Each message follows the line that
  // caused it. In the anisotropic loop the first two-word row draws the malformed message, the
  // next is only echoed, and neither adds an atom, so the count stays 2.
  const std::vector<std::string> expected = {
      "Seeking to read structure from x.cif",
      "data_test",
      "_cell_length_a 10.0(2)",
      "_cell_length_b\t12",
      "_cell_length_c 5.2(3)",
      "loop_",
      "Starting a loop",
      "_symmetry_equiv_pos_as_xyz",
      "x,y,z",
      "_cell_angle_alpha 45",
      "",
      "_cell_angle_alpha 90",
      "_CELL_ANGLE_BETA 60",
      "_cell_angle_beta 95.5",
      "LOOP_",
      "Starting a loop",
      "_atom_site_label",
      "_ATOM_SITE_TYPE_SYMBOL",
      "Type symbol recognised as item 2 in atom line.",
      "_atom_site_fract_x",
      "X fractional coordinate recognised as item 3 in atom line.",
      "_atom_site_Fract_Y",
      "Y fractional coordinate recognised as item 4 in atom line.",
      "_atom_site_fract_z",
      "Z fractional coordinate recognised as item 5 in atom line.",
      "_atom_site_occupancy",
      "Zn1 zn 0.12(5) -0.25 1.0 1",
      "O1 o 0.5 0.5 0.5 1",
      "O2 o 0.5 0.5",
      "Apparently malformed atom line? Ending read.",
      "_cell_angle_gamma 90",
      "",
      "loop_",
      "Starting a loop",
      "_atom_site_aniso_label",
      "_atom_site_aniso_U_11",
      "Zn1 0.01",
      "Apparently malformed atom line? Ending read.",
      "O1 0.02",
      "CELL:   10.0000  12.0000   5.2000  90.0000  95.5000  90.0000",
      "Found 2 atom entries.",
      "Read 2 atoms.",
  };
  // The comparison below covers only the lines between these two, so the first and last expected
  // lines are checked here. A missing one ends the test before the comparison is tried.
  ASSERT_TRUE(r.hasline(expected.front()) && r.hasline(expected.back())) << r.errtext;
  EXPECT_EQ(linesbetween(r.lines, expected.front(), expected.back()), inner(expected)) << r.errtext;
  EXPECT_EQ(r.status, 0) << r.errtext;
  // Coordinates are written after wrapping: -0.25 became 0.75 and 1.0 became 0. Labels are built
  // from the atom name and its position counted from 1, so "Zn1" in the input turns into "zn_1".
  // The occupancy column is not carried over.
  const std::string written =
      "# This CIF file was created from an XTL file reader test\n"
      "\n"
      "data_out.cif\n"
      "\n"
      "_cell_length_a          10\n"
      "_cell_length_b          12\n"
      "_cell_length_c          5.2\n"
      "_cell_angle_alpha       90\n"
      "_cell_angle_beta        95.5\n"
      "_cell_angle_gamma       90\n"
      "_symmetry_space_group_name_H-M 'P 1'\n"
      "_symmetry_Int_Tables_number 1\n"
      "\n"
      "loop_\n"
      "_atom_site_type_symbol\n"
      "_atom_site_label\n"
      "_atom_site_fract_x\n"
      "_atom_site_fract_y\n"
      "_atom_site_fract_z\n"
      "zn zn_1   0.12000000   0.75000000   0.00000000\n"
      "o o_2   0.50000000   0.50000000   0.50000000\n";
  EXPECT_EQ(r.file("out.cif"), written);
}

// One input text and the state the reader must leave behind, whether it accepts the crystal or
// refuses it.
struct CellCase {
  const char* what;
  std::string cif;
  bool ok;
  // The values a, b, c, alpha, beta, gamma in that order, as stored after reading. A value that
  // was never read is expected as 0.
  std::vector<double> params;
  // Can be 1 while ok is false: an invalid cell does not keep the atom rows from being read.
  std::size_t natoms;
  std::string warning;  // a line the reader must write, or ""
};

// Most rows share one valid atom and vary one part of the cell, so the return value depends on the
// cell alone. The "no atoms" row turns this round: a good cell without atoms is refused as well.
TEST(ReadCif, CellValuesAndValidity)
{
  const std::string atomloop = "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\nzn 0.5\n";
  // Leaves out gamma, so that a row can supply that angle in the form under test.
  const std::string five = "_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n"
                           "_cell_angle_beta 90\n";
  // A cell needs a positive volume, given by 1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ. Three
  // angles of 60 give 1 - 0.75 + 0.25 = 0.5 and pass; three of 120 give 1 - 0.75 - 0.25 = 0, a
  // flat cell; three of 150 give about -2.55. Being positive is not enough for a single value, as
  // 0.00009 is refused. 1e999 does not fit a double and is stored as 0, while 1e300 fits and is
  // stored but still refused. A length of 1e200 is finite, but its square is not.
  const CellCase cases[] = {
      {"complete", cellblock + atomloop, true, {10, 11, 12, 90, 90, 90}, 1, ""},
      {"no atoms", cellblock, false, {10, 11, 12, 90, 90, 90}, 0, ""},
      {"missing tag", five + atomloop, false, {10, 11, 12, 90, 90, 0}, 1, ""},
      {"tag without value", five + "_cell_angle_gamma\n" + atomloop, false, {10, 11, 12, 90, 90, 0}, 1,
       "WARNING: no value for _cell_angle_gamma in "},
      {"question mark", five + "_cell_angle_gamma ?\n" + atomloop, false, {10, 11, 12, 90, 90, 0}, 1, ""},
      {"full stop", five + "_cell_angle_gamma .\n" + atomloop, false, {10, 11, 12, 90, 90, 0}, 1, ""},
      {"tiny", five + "_cell_angle_gamma 0.00009\n" + atomloop, false, {10, 11, 12, 90, 90, 0.00009}, 1, ""},
      {"negative angle", five + "_cell_angle_gamma -0.0001\n" + atomloop, false, {10, 11, 12, 90, 90, -0.0001}, 1,
       ""},
      {"upper case tag", five + "_CELL_ANGLE_GAMMA 90\n" + atomloop, false, {10, 11, 12, 90, 90, 0}, 1, ""},
      {"overflow", five + "_cell_angle_gamma 1e999\n" + atomloop, false, {10, 11, 12, 90, 90, 0}, 1,
       "WARNING: value 1e999 for _cell_angle_gamma in "},
      {"huge but finite angle", five + "_cell_angle_gamma 1e300\n" + atomloop, false, {10, 11, 12, 90, 90, 1e300}, 1,
       ""},
      {"nan-like words", five + "_cell_angle_gamma nan\n" + atomloop, false, {10, 11, 12, 90, 90, 0}, 1, ""},
      {"later value wins", cellblock + "_cell_length_a 7.5 extra words\n" + atomloop, true, {7.5, 11, 12, 90, 90, 90},
       1, ""},
      {"cell tag inside a loop", five + "loop_\n_symmetry_x\n_cell_angle_gamma 90\n" + atomloop, false,
       {10, 11, 12, 90, 90, 0}, 1, ""},
      {"carriage returns", "_cell_length_a 10\r\n_cell_length_b 11\r\n_cell_length_c 12\r\n_cell_angle_alpha 90\r\n"
                           "_cell_angle_beta 90\r\n_cell_angle_gamma 90\r\n" + atomloop, true,
       {10, 11, 12, 90, 90, 90}, 1, ""},
      {"empty file", "", false, {0, 0, 0, 0, 0, 0}, 0, ""},
      {"angles that cannot meet", five + "_cell_angle_gamma 150\n_cell_angle_alpha 150\n_cell_angle_beta 150\n" +
       atomloop, false, {10, 11, 12, 150, 150, 150}, 1, ""},
      {"straight angle", five + "_cell_angle_gamma 180\n" + atomloop, false, {10, 11, 12, 90, 90, 180}, 1, ""},
      {"flat cell", five + "_cell_angle_gamma 120\n_cell_angle_alpha 120\n_cell_angle_beta 120\n" + atomloop, false,
       {10, 11, 12, 120, 120, 120}, 1, ""},
      {"c along b", five + "_cell_angle_gamma 90\n_cell_angle_alpha 360\n" + atomloop, false,
       {10, 11, 12, 360, 90, 90}, 1, ""},
      {"length whose square overflows", five + "_cell_angle_gamma 90\n_cell_length_c 1e200\n" + atomloop, false,
       {10, 11, 1e200, 90, 90, 90}, 1, ""},
      {"acute rhombohedral", five + "_cell_angle_gamma 60\n_cell_angle_alpha 60\n_cell_angle_beta 60\n" + atomloop,
       true, {10, 11, 12, 60, 60, 60}, 1, ""},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult r = readtext(c.cif);
    EXPECT_EQ(r.ok, c.ok);
    // Compared without tolerance, also for refused cells: the stored number must be the same
    // double as the literal in the table.
    EXPECT_EQ(r.s.cell.params, c.params);
    EXPECT_EQ(r.s.atoms.size(), c.natoms);
    // An empty warning means that the messages of this row are not checked at all.
    if (!c.warning.empty()) {
      bool found = false;
      // The file's path stands between the two matched pieces and depends on the scratch folder,
      // so only the start of the line and its closing words are compared. rfind with position 0
      // tests for a prefix.
      for (const std::string& line : r.lines)
        if (line.rfind(c.warning, 0) == 0 && line.find("; the cell is invalid.") != std::string::npos) found = true;
      EXPECT_TRUE(found) << "no line starting " << c.warning;
    }
  }
}

// One atom loop, placed after a valid cell, with the atoms expected from it. The number of names
// is the number of atoms expected.
struct AtomCase {
  const char* what;
  std::string loop;
  std::vector<std::string> names;
  // Runs parallel to names and must have the same length, because the checks index both with one
  // counter.
  std::vector<Vector> fracs;
};

TEST(ReadCif, AtomRowsAndColumns)
{
  // Wrapping adds or removes whole cells: -0.25 becomes 0.75, 2.5 becomes 0.5 and -1.75 becomes
  // 0.25; a lone "." reads as 0. Rows are split at blanks without regard to quotes, so "'c a' 0.1
  // 0.2" is four words under three columns. Once rows have begun, a line with enough words is a
  // row whatever it starts with: "_atom_site_fract_z 0.3" gives an atom of that name at x = 0.3.
  const AtomCase cases[] = {
      {"wrapping and uncertainties",
       "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
       "zn -0.25 1.0 0.12(5)\no 2.5 -1.75 .\n",
       {"zn", "o"},
       {{0.75, 0.0, 0.12}, {0.5, 0.25, 0.0}}},
      {"no type symbol column: empty names",
       "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nZn1 0.1 0.2 0.3\n",
       {""},
       {{0.1, 0.2, 0.3}}},
      {"missing coordinate columns read as 0", "loop_\n_atom_site_type_symbol\n_atom_site_fract_y\nc 0.5\n", {"c"},
       {{0, 0.5, 0}}},
      {"symbol kept exactly as written", "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\nZn 0.5\n'c 0.5\n",
       {"Zn", "'c"},
       {{0.5, 0, 0}, {0.5, 0, 0}}},
      {"quoted text is two words: the row is malformed",
       "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\nc 0.1 0.2\n'c a' 0.1 0.2\n",
       {"c"},
       {{0.1, 0.2, 0}}},
      {"a blank line ends the atom loop",
       "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\nc 0.1\n\nc 0.2\n", {"c"}, {{0.1, 0, 0}}},
      {"a data block line does not end it",
       "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\nc 0.1\ndata_two 0.2\n", {"c", "data_two"},
       {{0.1, 0, 0}, {0.2, 0, 0}}},
      {"a site tag after the rows is a row",
       "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\nc 0.1\n_atom_site_fract_z 0.3\n",
       {"c", "_atom_site_fract_z"},
       {{0.1, 0, 0}, {0.3, 0, 0}}},
      {"first row malformed: no atoms", "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\nc\n", {}, {}},
      {"second atom loop never matches",
       "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\nc 0.1\n\nloop_\n_atom_site_type_symbol\n"
       "_atom_site_fract_x\no 0.2\n",
       {"c"},
       {{0.1, 0, 0}}},
      {"carriage returns before the line ends are dropped",
       "loop_\r\n_atom_site_type_symbol\r\n_atom_site_fract_x\r\nc 0.1\r\n", {"c"}, {{0.1, 0, 0}}},
      {"huge and overflowing coordinates wrap to 0",
       "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\nc 1e300 -1e999\n", {"c"}, {{0, 0, 0}}},
  };
  for (const AtomCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult r = readtext(cellblock + c.loop);
    // Must stop this test on a mismatch, since the loop below indexes the atoms by the expected
    // count and would run past a shorter list.
    ASSERT_EQ(r.s.atoms.size(), c.names.size());
    // The cell is valid in all these rows, so success depends only on whether at least one atom
    // was read.
    EXPECT_EQ(r.ok, !c.names.empty());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const Atom& a = r.s.atoms[i];
      EXPECT_EQ(a.name, c.names[i]);
      // Allows a few units in the last place, because wrapping is arithmetic and may round.
      EXPECT_DOUBLE_EQ(a.frac.x, c.fracs[i].x);
      EXPECT_DOUBLE_EQ(a.frac.y, c.fracs[i].y);
      EXPECT_DOUBLE_EQ(a.frac.z, c.fracs[i].z);
      // Only the reader's own fields are set.
      EXPECT_EQ(a.radius, 0.1);
      // 0 is the default of a new Atom, not a match with the first element. The index is filled in
      // later by elecheck, which sets -1 for an unknown name.
      EXPECT_EQ(a.elem, 0);
    }
  }
}

TEST(ReadCif, UnreadableFileLeavesSixZeros)
{
  Structure s;
  // Atoms are put in beforehand so that the check below proves that a failed read empties the list
  // instead of leaving old atoms.
  s.atoms.resize(3);
  CaptureErr err;
  EXPECT_FALSE(readcif(err.log, s, "/nonexistent/none.cif"));
  EXPECT_EQ(err.lines(), std::vector<std::string>({"Seeking to read structure from /nonexistent/none.cif",
                                                   "Problem! Cannot read file /nonexistent/none.cif"}));
  EXPECT_TRUE(s.atoms.empty());
  // A default cell has no parameters at all, so these six zeros come from the reader, and indexing
  // all six values remains valid after a failure.
  EXPECT_EQ(s.cell.params, std::vector<double>(6, 0.0));
}

TEST(ReadCif, ElementCheckAndType)
{
  Structure s;
  // "C" and "c" both match an atom named "c": case is ignored on the table's side but not on the
  // atom's. The odd radius 9.9 of the second entry would show if the later one were taken.
  s.elements = {Element("C", 0, 0.7), Element("zn", -1, 1.2), Element("c", 1, 9.9)};
  Atom a;
  a.name = "c";
  CaptureErr err;
  EXPECT_TRUE(elecheck(err.log, s, a));
  EXPECT_EQ(a.elem, 0);  // the first match wins
  EXPECT_EQ(a.radius, 0.7);
  EXPECT_EQ(s.elements[0].name, "C");  // a lookup leaves the table as it is
  a.name = "Zn";
  EXPECT_FALSE(elecheck(err.log, s, a));
  // The failed lookup overwrites the 0 left by the earlier match, so a stale index cannot be taken
  // for a valid one.
  EXPECT_EQ(a.elem, -1);
  EXPECT_EQ(err.lines(), std::vector<std::string>({"Unrecognised element: Zn", "NOTE: element names are matched "
                                                   "exactly as written; the lower-case form zn would match.",
                                                   "A standard CIF (capitalised symbols, as vornax-cif export writes) is read after: vornax-cif import IN.cif OUT.cif"}));
  // No note when the lower-case form matches nothing either.
  a.name = "Cu";
  // A fresh capture, because err still holds the three lines written for "Zn".
  CaptureErr quiet;
  EXPECT_FALSE(elecheck(quiet.log, s, a));
  EXPECT_EQ(quiet.lines(), std::vector<std::string>({"Unrecognised element: Cu"}));
  // The result is the position in the table, not the second constructor argument: zn stands at
  // position 1 but was built with -1. A result of -1 therefore means "not found" and says nothing
  // about a metal.
  EXPECT_EQ(eletype(s, "zn"), 1);
  EXPECT_EQ(eletype(s, "Zn"), -1);
  EXPECT_EQ(eletype(s, "c"), 0);
}

// Each block is a run of its own with one defect. Besides the exit status, most blocks compare
// everything from a known line to the end of the messages, so any extra output after the stop
// would fail too.
TEST(ReadCif, DriverStopsForBadCrystals)
{
  // Only the column tags, without rows. Blocks that need atoms append them; the block on an empty
  // crystal uses it as it is.
  const std::string atomloop = "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                               "_atom_site_fract_z\n";
  {
    // No x.cif is supplied, so opening it fails.
    RunResult r = runvornax({{"vnx.inp", commands()}}, {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    const int i = r.lineindex("Problem! Cannot read file x.cif");
    // The index is used for iterator arithmetic next, so the line must have been found.
    ASSERT_GE(i, 0) << r.errtext;
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + i + 1, r.lines.end()),
              std::vector<std::string>({"Stopping execution due to invalid cif input.", "I require flawless crystals."}));
  }
  {
    // A folder is refused at open, like a missing file.
    RunResult r = runvornax({{"vnx.inp", commands()}, {"x.cif/inside.txt", "x"}}, {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    const int i = r.lineindex("Problem! Cannot read file x.cif: not a regular file");
    ASSERT_GE(i, 0) << r.errtext;
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + i + 1, r.lines.end()),
              std::vector<std::string>({"Stopping execution due to invalid cif input.", "I require flawless crystals."}));
  }
  {
    // A valid cell with no atoms is an invalid crystal for the reader.
    RunResult r = runvornax({{"vnx.inp", commands()}, {"x.cif", cellblock + atomloop}}, {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    const int i = r.lineindex("Found 0 atom entries.");
    ASSERT_GE(i, 0) << r.errtext;
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + i + 1, r.lines.end()),
              std::vector<std::string>({"Stopping execution due to invalid cif input.", "I require flawless crystals."}));
  }
  {
    // The first row matches the table and the second does not, so reading succeeds and the run is
    // stopped by the element check. That is why the last line differs from the one for an invalid
    // file.
    RunResult r = runvornax({{"vnx.inp", commands()}, {"x.cif", cellblock + atomloop + "zn 0 0 0\nZn 0.5 0.5 0.5\n"}},
                            {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    // Taking end() - 4 below needs at least four lines.
    ASSERT_GE(r.lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(r.lines.end() - 4, r.lines.end()),
              std::vector<std::string>(
                  {"Unrecognised element: Zn",
                   "NOTE: element names are matched exactly as written; the lower-case form zn would match.",
                   "A standard CIF (capitalised symbols, as vornax-cif export writes) is read after: vornax-cif import IN.cif OUT.cif",
                   "Sadly, we have choked on an unknown element. Please call an alchemist."}));
  }
  {
    // The cell block is left out and the only cell tag has no value, so nothing sets any of the
    // six parameters and the CELL line shows all zeros.
    RunResult r = runvornax({{"vnx.inp", commands()}, {"x.cif", std::string("_cell_length_a\n") + atomloop + "zn 0 0 0\n"}},
                            {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.hasline("WARNING: no value for _cell_length_a in x.cif; the cell is invalid.")) << r.errtext;
    EXPECT_TRUE(r.hasline("CELL:    0.0000   0.0000   0.0000   0.0000   0.0000   0.0000"));
    EXPECT_EQ(r.lines.back(), "I require flawless crystals.");
  }
  {
    // Angles that meet in no cell would give cell vectors of NaN and a run
    // that silently finds nothing.
    const std::string cell = "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 150\n"
                             "_cell_angle_beta 150\n_cell_angle_gamma 150\n";
    // The angles add up to 450 degrees, while three edges meeting in a corner must stay below 360.
    // Each angle is possible by itself, so only a check of all three together can refuse this
    // cell.
    RunResult r = runvornax({{"vnx.inp", commands()}, {"x.cif", cell + atomloop + "zn 0 0 0\n"}}, {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    const int i = r.lineindex("CELL:   10.0000  10.0000  10.0000 150.0000 150.0000 150.0000");
    ASSERT_GE(i, 0) << r.errtext;
    // The error does not end the reading: the atoms are still counted, and the driver stops only
    // after the reader has returned.
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + i + 1, r.lines.end()),
              std::vector<std::string>({"ERROR: the cell of x.cif (a b c alpha beta gamma = 10 10 10 150 150 150) cannot "
                                        "be used: its angles form no cell (it would have no volume).",
                                        "Found 1 atom entries.", "Stopping execution due to invalid cif input.",
                                        "I require flawless crystals."}));
  }
}

// Monoclinic ZIF-1: a = (a sin beta, 0, a cos beta) = (9.63047251, 0, -1.45991077)
// and half the width across a is 4.81523626, as computed by hand.
TEST(ReadCif, CellAndGridMessagesOfARealFramework)
{
  // The full path from file to grid with a tilted cell, where lengths and widths differ: a is
  // 9.7405 long, but the cell is only 9.6305 wide across it.
  RunResult r = runvornax({{"vnx.inp", commands()}, {"x.cif", readtextfile(datapath("p1/ZIF-1.cif"))}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  // The box counts agree with the widths across the cell divided by the default minimum of 3.0 and
  // rounded down: 9.63 / 3 = 3.21, 15.27 / 3 = 5.09 and 14.77 / 3 = 4.92 give 3, 5, 4. The text is
  // compared exactly, so the minus signs on zeros in the reciprocal vectors count; reordering that
  // arithmetic can change them.
  const std::vector<std::string> expected = {
      "CELL:    9.7405  15.2660  14.9360  90.0000  98.6200  90.0000",
      "Found 136 atom entries.",
      "Read 136 atoms.",
      "Making cell vectors from parameters.",
      "Cell vectors made.",
      "  9.63047251   0.00000000  -1.45991077",
      "  0.00000000  15.26600000   0.00000000",
      "  0.00000000   0.00000000  14.93600000",
      "Making reciprocal vectors.",
      "Shortest cross-cell distance: 4.81523626",
      "Reciprocal vectors made.",
      "  0.10383706   0.00000000   0.00000000",
      " -0.00000000   0.06550504  -0.00000000",
      "  0.01014949  -0.00000000   0.06695233",
      "Scanned 136 atoms for position and role.",
      "Coarse gridding: 3,5,4 boxes.",
  };
  // As in the transcript test, the end lines are checked here because inner() leaves them out; the
  // last one carries the box counts.
  ASSERT_TRUE(r.hasline(expected.front()) && r.hasline(expected.back())) << r.errtext;
  EXPECT_EQ(linesbetween(r.lines, expected.front(), expected.back()), inner(expected));
}
