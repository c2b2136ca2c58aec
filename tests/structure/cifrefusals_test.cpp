// Real-world CIF input that must never be half read, end to end: atom rows
// lost behind a bad row, symmetry the reader does not apply, Windows line
// ends, binary bytes, element symbols in capitals; next to the files that
// still read as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/text.h"

namespace {

// A ZIF-8 run reading x.cif and writing its structure back as out.cif.
const char* zifcommands =
    "element\nzn 1.1 metal\nn 0.8 reactive\nc 0.7\nh 0.4\n/element\n"
    "input\nstructure x.cif\n/input\npoly\ntet zn n 1.987\n/poly\n"
    "output\nstructure out.cif\n/output\n";

RunResult runcif(const std::string& cif) { return runvornax({{"vnx.inp", zifcommands}, {"x.cif", cif}}, {"vnx.inp"}); }

const std::vector<std::string> cifstop = {"Stopping execution due to invalid cif input.", "I require flawless crystals."};

// The last lines of a run: the given refusal, then the driver's stop.
void expectrefused(const RunResult& r, const std::vector<std::string>& refusal)
{
  std::vector<std::string> want = refusal;
  want.insert(want.end(), cifstop.begin(), cifstop.end());
  EXPECT_EQ(lastlines(r.lines, want.size()), want) << r.errtext;
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.exists("out.cif"));
}

const std::string zif8 = readtextfile(datapath("p1/ZIF-8.cif"));

}  // namespace

// A row cut short inside the atom list used to end the loop there and run on
// with the atoms before it (7 of 276), status 0.
TEST(CifRefusals, ShortRowInsideTheAtomListLosesNoAtoms)
{
  std::vector<std::string> lines = splitlines(zif8);
  std::size_t row = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("c c_8 ", 0) == 0) row = i;
  ASSERT_GT(row, 0u);
  lines[row] = "c c_8 0.89914 0.63149";
  std::string cif;
  for (const std::string& l : lines) cif += l + "\n";
  RunResult r = runcif(cif);
  EXPECT_TRUE(r.hasline("Apparently malformed atom line? Ending read.")) << r.errtext;
  expectrefused(r, {"ERROR: line " + std::to_string(row + 1) +
                    " of x.cif has 4 words where its atom loop expects 5; the atoms listed after that line would be "
                    "lost."});
  EXPECT_FALSE(r.hasline("Found 7 atom entries."));
}

struct RowCase {
  const char* what;
  std::string rows;  // after the cell and a five-column atom loop header (header ends on line 11)
  std::string refusal;
};

TEST(CifRefusals, RowsAfterABadRow)
{
  const std::string head =
      "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
      "_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\n";
  const RowCase cases[] = {
      {"a long row, then a full one", "zn zn_1 0 0 0\nzn zn_2 0.5 0.5 0.5 1\nzn zn_3 0.1 0.1 0.1\n",
       "ERROR: line 14 of x.cif has 6 words where its atom loop expects 5; the atoms listed after that line would "
       "be lost."},
      {"a comment line among the rows", "zn zn_1 0 0 0\n# second half\nzn zn_3 0.1 0.1 0.1\n",
       "ERROR: line 14 of x.cif has 3 words where its atom loop expects 5; the atoms listed after that line would "
       "be lost."},
      {"the first row bad", "zn 0 0 0\nzn zn_2 0.5 0.5 0.5\n",
       "ERROR: line 13 of x.cif has 4 words where its atom loop expects 5; the atoms listed after that line would "
       "be lost."},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    expectrefused(runcif(head + c.rows), {c.refusal});
  }
}

struct PassCase {
  const char* what;
  std::string cif;
  int atoms;
};

// Rows that end the atom loop on purpose, and P1 files that say so, read as
// before.
TEST(CifRefusals, FilesThatStillRead)
{
  std::string own;
  {
    RunResult first = runcif(zif8);
    ASSERT_EQ(first.status, 0) << first.errtext;
    own = first.file("out.cif");
  }
  const std::string p1lines = "_symmetry_space_group_name_Hall 'P 1'\n_space_group_IT_number 1\n"
                              "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n\n";
  const std::string aniso = "\nloop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                            "zn_6 0.01 0.01\nc_1 0.02 0.02\n";
  const std::string tagafter = "_atom_site_aniso_label\nzn zn_1 0 0 0\n";
  const PassCase cases[] = {
      {"a P1 file from the data folder, with its symmetry lines", zif8, 276},
      {"the program's own written CIF", own, 276},
      {"a P1 symmetry loop of one row, a Hall name and the number 1", p1lines + zif8, 276},
      {"an anisotropic loop after the atom loop", zif8 + aniso, 276},
      {"an anisotropic loop straight after the rows", zif8 + aniso.substr(1), 276},
      {"a tag line ends the rows: what follows is not counted", zif8 + tagafter, 276},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = runcif(c.cif);
    EXPECT_EQ(r.status, 0) << r.errtext;
    EXPECT_TRUE(r.hasline("Read " + std::to_string(c.atoms) + " atoms.")) << r.errtext;
    EXPECT_EQ(r.file("out.cif"), own);
  }
}

struct SymmetryCase {
  const char* what;
  std::string cif;
  std::string refusal;
};

// A file that gives only the asymmetric unit used to become a crystal of a
// few atoms (7 for a Fm-3m IRMOF-1), status 0.
TEST(CifRefusals, SymmetryOtherThanP1)
{
  const std::string tail = "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
                           "_cell_angle_beta 90\n_cell_angle_gamma 90\n\nloop_\n_atom_site_type_symbol\n"
                           "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nzn 0 0 0\n";
  const std::string rule = "): the crystal must be given in P1, with every atom of the cell listed.";
  const SymmetryCase cases[] = {
      {"IRMOF-1 as published", readtextfile(datapath("original/IRMOF-1.cif")),
       "ERROR: x.cif gives symmetry other than P 1 (space group 'F m -3 m', 192 symmetry operations" + rule},
      {"UiO-66: a name and a number only", readtextfile(datapath("original/UiO66_Zr_opt.cif")),
       "ERROR: x.cif gives symmetry other than P 1 (space group 'F -4 3 M'" + rule},
      {"an operation loop with no name", "loop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,-y,-z\n\n" + tail,
       "ERROR: x.cif gives symmetry other than P 1 (2 symmetry operations" + rule},
      {"a number alone, after the atoms", tail + "_symmetry_Int_Tables_number 14\n",
       "ERROR: x.cif gives symmetry other than P 1 (space group number 14" + rule},
      {"a Hall symbol alone", "_space_group_name_Hall '-P 1'\n" + tail,
       "ERROR: x.cif gives symmetry other than P 1 (space group '-P 1'" + rule},
  };
  for (const SymmetryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The refusal, then the command that writes the P1 form.
    expectrefused(runcif(c.cif), {c.refusal, "The P1 form vornax reads is written by: vornax-cif import x.cif x-p1.cif"});
  }
}

// Windows line ends: the file reads exactly as its LF form, with one note.
TEST(CifRefusals, CarriageReturnLineEndsReadAsLineFeeds)
{
  std::string crlf;
  for (const std::string& l : splitlines(zif8)) crlf += l + "\r\n";
  RunResult plain = runcif(zif8);
  RunResult r = runcif(crlf);
  const std::string note = "NOTE: x.cif has CR LF (Windows) line ends; each line is read without its carriage return.";
  const int at = r.lineindex(note);
  ASSERT_GE(at, 0) << r.errtext;
  EXPECT_EQ(r.lines[static_cast<std::size_t>(at) - 1], "Seeking to read structure from x.cif");
  int notes = 0;
  for (const std::string& l : r.lines) notes += l.rfind("NOTE: x.cif has CR LF", 0) == 0 ? 1 : 0;
  EXPECT_EQ(notes, 1);
  std::vector<std::string> rest = r.lines;
  rest.erase(rest.begin() + at);
  // The command file names no seed, so each run seeds from the clock's
  // second, which two runs may straddle: that one line is left out.
  std::vector<std::string> plainlines = plain.lines;
  for (std::vector<std::string>* lines : {&rest, &plainlines})
    for (std::string& l : *lines)
      if (l.rfind("Initiating Mersenne Twister with seed ", 0) == 0) l = "Initiating Mersenne Twister with seed <clock>";
  EXPECT_EQ(rest, plainlines);
  EXPECT_EQ(r.status, plain.status);
  EXPECT_FALSE(r.hasline("Found 0 atom entries."));
}

// A binary file given as the crystal cannot drive the terminal: its echo
// shows control bytes escaped, while printable and UTF-8 text is unchanged.
TEST(CifRefusals, BinaryBytesEchoEscaped)
{
  std::string binary = "\x1b[2J\x1b]0;owned\x07 text\n\x7f\x01\xff\xfe\t\xc3\x85ngstr\xc3\xb6m\n";
  binary += std::string("nul\0byte\n", 9);
  RunResult r = runcif(binary);
  EXPECT_TRUE(r.hasline("\\x1b[2J\\x1b]0;owned\\x07 text")) << r.errtext;
  EXPECT_TRUE(r.hasline("\\x7f\\x01\\xff\\xfe\t\xc3\x85ngstr\xc3\xb6m"));
  EXPECT_TRUE(r.hasline("nul\\x00byte"));
  for (char c : r.errtext) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 0x20 || c == '\n' || c == '\t') << "raw control byte " << int(u);
  }
  EXPECT_EQ(lastlines(r.lines, 2), cifstop);
  EXPECT_EQ(r.status, 1);
}

// ZIF-8 as published is P1 but writes its symbols with capitals.
TEST(CifRefusals, CapitalSymbolsSayWhatWouldMatch)
{
  RunResult r = runcif(readtextfile(datapath("original/ZIF-8.cif")));
  EXPECT_EQ(lastlines(r.lines, 4),
            (std::vector<std::string>{
                "Unrecognised element: C",
                "NOTE: element names are matched exactly as written; the lower-case form c would match.",
                "A standard CIF (capitalised symbols, as vornax-cif export writes) is read after: vornax-cif import IN.cif OUT.cif",
                "Sadly, we have choked on an unknown element. Please call an alchemist."}))
      << r.errtext;
  EXPECT_EQ(r.status, 1);
}
