// vornax-cif end to end: the published originals imported to the atoms of
// the repository's P1 files, the program's reader and writer round trip, the
// database-CIF features (symmetry, quoted labels, charges, occupancy,
// disorder), the failures, and exports read back by ASE and gemmi.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "support/capture.h"
#include "support/e2e.h"
#include <vornax/structure/Structure.h>
#include <vornax/structure/readcif.h>
#include "vornaxcif.h"

using namespace vornax;

namespace {

// Inputs go in as a map from file name to text, and what the program writes comes back through the
// result: file() gives a text, dir the folder that the later path checks build on.
RunResult runcif(const std::map<std::string, std::string>& files, const std::vector<std::string>& args)
{
  return runprogram(VORNAX_CIF_EXE, files, args);
}

// This reads with the library's own readcif, so a file the converter wrote is judged by a second
// reader. The check is EXPECT because gtest's ASSERT macros need a function that returns void. A
// failed read therefore does not stop the caller, which goes on with whatever readcif left in s.
Structure readquietly(const std::string& path)
{
  Structure s;
  CaptureErr quiet;
  EXPECT_TRUE(readcif(quiet.log, s, path)) << path;
  return s;
}

// params must hold at least six values in the order a, b, c, alpha, beta, gamma; the indexing does
// not check this. Calling set() also makes gemmi compute the orthogonalisation matrix and the
// reciprocal lengths, which CellBins::setup and foreachnear read.
gemmi::UnitCell cellof(const Structure& s)
{
  gemmi::UnitCell c;
  const std::vector<double>& p = s.cell.params;
  c.set(p[0], p[1], p[2], p[3], p[4], p[5]);
  return c;
}

// The result is a sorted map keyed by atom name, so two structures compare equal whatever the
// order of their atoms. A name met for the first time starts from zero.
std::map<std::string, int> composition(const Structure& s)
{
  std::map<std::string, int> count;
  for (const Atom& a : s.atoms) ++count[a.name];
  return count;
}

// Largest distance from an atom of one structure to the nearest atom of the
// same element in the other (periodic), or a huge value when one has none.
double worstmatch(const Structure& from, const Structure& to)
{
  // Distances are measured in the cell of the target structure. The cell needs a variable that
  // outlives bins, because CellBins::setup keeps a pointer to it and foreachnear reads its matrix
  // later.
  const gemmi::UnitCell cell = cellof(to);
  CellBins bins;
  // The 0.5 A here must not be smaller than the range searched below: setup derives from it how
  // many boxes to visit on each side. For a 10 A axis at right angles it gives 20 boxes of 0.5 A
  // and a reach of one box.
  bins.setup(cell, 0.5);
  for (std::size_t i = 0; i < to.atoms.size(); ++i)
    bins.add(static_cast<int>(i), gemmi::Fractional(to.atoms[i].frac.x, to.atoms[i].frac.y, to.atoms[i].frac.z));
  // An empty from structure returns 0, a perfect match, so the callers also compare compositions.
  // The result covers one direction only: an extra atom in the target shows up only when the call
  // is repeated with the arguments swapped.
  double worst = 0;
  for (const Atom& a : from.atoms) {
    // This value stays when no atom of the same element lies within 0.5 A. It then becomes the
    // worst distance and fails the callers' limit of 0.001 A by a wide margin.
    double nearest = 1e9;
    bins.foreachnear(gemmi::Fractional(a.frac.x, a.frac.y, a.frac.z), 0.5, [&](int j, const gemmi::Position& r) {
      // The callback gets neighbours of every element, so the name test belongs here. r is the
      // Cartesian vector in angstrom from the atom to one periodic image of the neighbour, and an
      // atom at 0.9999 still finds its partner at 0.0001.
      if (to.atoms[static_cast<std::size_t>(j)].name == a.name) nearest = std::min(nearest, r.length());
    });
    worst = std::max(worst, nearest);
  }
  return worst;
}

}  // namespace

// The check goes from the printed element counts to the composition and the cell, and only then to
// the positions. The two files may list their atoms in different orders, because nothing is
// compared by index.
TEST(VornaxCifImport, OriginalsGiveTheAtomsOfTheP1Files)
{
  struct Case {
    const char* original;
    const char* p1;
    const char* counts;  // the report's line
  };
  const Case cases[] = {
      {"ZIF-8.cif", "ZIF-8.cif", "Atoms per element: c 96 h 120 n 48 zn 12"},
      {"IRMOF-1.cif", "IRMOF-1.cif", "Atoms per element: zn 32 o 104 c 192 h 96"},
      {"Cu-BTC.cif", "HKUST-1.cif", "Atoms per element: cu 48 o 192 c 288 h 96"},
      {"UiO66_Zr_opt.cif", "UiO-66.cif", "Atoms per element: c 192 h 112 o 128 zr 24"},
      {"ZIF-1.cif", "ZIF-1.cif", "Atoms per element: c 48 h 48 n 32 zn 8"},
      {"MIL-47.cif", "MIL-47.cif", "Atoms per element: v 4 o 20 c 32 h 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.original);
    RunResult r = runcif({{"in.cif", readtextfile(datapath(std::string("original/") + c.original))}},
                         {"import", "in.cif", "out.cif"});
    ASSERT_EQ(r.status, 0) << r.errtext;
    // The added line end pins the last count: without it, an expected "zn 12" would also be found
    // in "zn 120" or in a line that goes on with another element.
    EXPECT_NE(r.outtext.find(std::string(c.counts) + "\n"), std::string::npos) << r.outtext;
    EXPECT_NE(r.outtext.find("No site has partial occupancy or disorder.\n"), std::string::npos);
    const Structure imported = readquietly(r.dir + "/out.cif");
    const Structure p1 = readquietly(datapath(std::string("p1/") + c.p1));
    EXPECT_EQ(composition(imported), composition(p1));
    ASSERT_EQ(imported.atoms.size(), p1.atoms.size());
    // The six parameters are a, b, c in angstrom and then the three angles in degrees, all with
    // the same tolerance. Fractional positions can only be compared as distances if the cells
    // agree.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(imported.cell.params[i], p1.cell.params[i], 1e-4);
    // Same-element atoms are at least the merge tolerance apart, so a partner
    // within 0.001 A each way is a one-to-one match.
    EXPECT_LT(worstmatch(imported, p1), 1e-3);
    EXPECT_LT(worstmatch(p1, imported), 1e-3);
  }
}

// A database-style CIF: an operation list, an uncertainty, a quoted label, a
// charged type symbol, a coordinate just below 1, occupancies and disorder.
const char* databasecif = R"(data_test
_cell_length_a 10.0(1)
_cell_length_b 10
_cell_length_c 12
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_space_group_name_H-M_alt 'P -1'
loop_
_space_group_symop_id
_space_group_symop_operation_xyz
1 'x, y, z'
2 '-x, -y, -z'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_occupancy
_atom_site_disorder_group
'Zn 1' Zn2+ 0 0 0 1 .
O1 O 0.1000(3) 0.2 -0.25 1 .
H1A H 0.3 0.3 0.3 0.5 1
H1B H 0.36 0.3 0.3 0.5 2
C1 C 0.999999999 0.5 0.5 1 .
)";

TEST(VornaxCifImport, ExpandsMergesAndReportsDisorder)
{
  // Five sites under two operations give 10 positions. Zn at the origin is its own inverse. C at
  // 0.999999999 goes to 0.000000001, about 2e-8 A away across the cell border in a 10 A cell.
  // These two copies merge and leave 8 atoms.
  RunResult r = runcif({{"in.cif", databasecif}}, {"import", "in.cif", "out.cif"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  // The text fixes the number format and the atom order, with the two copies of a site next to
  // each other. The z of O1 wraps from -0.25 to 0.75 and its inverse lands at 0.25. C is written
  // as 0 because 0.999999999 rounds to 1 at eight decimals, and wrapwritten turns 1 into 0 instead
  // of printing 1.00000000.
  const std::string expected = R"(# This CIF file was created from an XTL file imported from in.cif

data_out.cif

_cell_length_a          10
_cell_length_b          10
_cell_length_c          12
_cell_angle_alpha       90
_cell_angle_beta        90
_cell_angle_gamma       90
_symmetry_space_group_name_H-M 'P 1'
_symmetry_Int_Tables_number 1

loop_
_atom_site_type_symbol
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
zn zn_1   0.00000000   0.00000000   0.00000000
o o_2   0.10000000   0.20000000   0.75000000
o o_3   0.90000000   0.80000000   0.25000000
h h_4   0.30000000   0.30000000   0.30000000
h h_5   0.70000000   0.70000000   0.70000000
h h_6   0.36000000   0.30000000   0.30000000
h h_7   0.64000000   0.70000000   0.70000000
c c_8   0.00000000   0.50000000   0.50000000
)";
  EXPECT_EQ(r.file("out.cif"), expected);
  EXPECT_NE(r.outtext.find("symmetry: 2 operations from _space_group_symop_operation_xyz."), std::string::npos);
  // Both merged copies lie at most about 2e-8 A from the atom they repeat, so the largest
  // separation prints as 0.000.
  EXPECT_NE(r.outtext.find("Expanded to 10 positions; merged 2 copies closer than 0.5 A to an atom of the same "
                           "element (largest separation 0.000 A); wrote 8 atoms to out.cif.\n"),
            std::string::npos)
      << r.outtext;
  EXPECT_NE(r.outtext.find("Atoms per element: zn 1 o 2 h 4 c 1\n"), std::string::npos);
  // Partial occupancy is reported, not resolved: both disorder groups stay in the output in full,
  // and the user has to choose between them.
  EXPECT_TRUE(r.hasline("WARNING: site H1A of in.cif has occupancy 0.5 and disorder group 1; kept as 2 atoms "
                        "(0 of its 2 positions merged into nearby atoms of the same element)."))
      << r.errtext;
  EXPECT_TRUE(r.hasline("WARNING: site H1B of in.cif has occupancy 0.5 and disorder group 2; kept as 2 atoms "
                        "(0 of its 2 positions merged into nearby atoms of the same element)."));
  // H1A and H1B differ by 0.06 in x, which is 0.6 A on the 10 A axis. That is beyond the merge
  // distance of 0.5 A, so both stay, but below the 0.7 A of this warning. Their inverses at 0.70
  // and 0.64 form the second pair.
  EXPECT_TRUE(r.hasline("WARNING: 2 pairs of atoms in out.cif are closer than 0.7 A (closest h_4 and h_6 at "
                        "0.600 A): disorder kept whole, or a wrong symmetry?"));
  EXPECT_NE(r.outtext.find("2 sites have partial occupancy or disorder"), std::string::npos);
}

TEST(VornaxCifImport, VornaxReadsTheFileAndWritesItBackUnchanged)
{
  for (const char* source : {"original/ZIF-8.cif", "original/ZIF-1.cif", ""}) {
    SCOPED_TRACE(source);
    // The empty name in the list stands for the built-in database CIF; the other names are files
    // of the test data.
    const std::string text = *source != '\0' ? readtextfile(datapath(source)) : std::string(databasecif);
    RunResult imported = runcif({{"in.cif", text}}, {"import", "in.cif", "out.cif"});
    ASSERT_EQ(imported.status, 0) << imported.errtext;
    const std::string written = imported.file("out.cif");
    // The title repeats the words that end the first line of the imported file, since the
    // comparison below covers the header too. The element table has an entry for each element of
    // the three sources: zn, n, o, c and h.
    const std::string commands =
        "title\nimported from in.cif\n/title\nelement\nzn 1.2 metal\nn 0.7\no 0.7\nc 0.7\nh 0.3\n/element\n"
        "input\nstructure out.cif\n/input\nbond\nc c\n/bond\noutput\nstructure out.cif\n/output\n";
    RunResult r = runvornax({{"vnx.inp", commands}, {"out.cif", written}}, {"vnx.inp"});
    ASSERT_EQ(r.status, 0) << r.errtext;
    // The comparison is on the whole text, so a changed digit, label or atom order fails as well
    // as a lost atom.
    EXPECT_EQ(r.file("out.cif"), written);
  }
}

TEST(VornaxCifImport, ImportedZif8GivesTheExamplesPolyhedraAndClusters)
{
  const std::string example = std::string(VORNAX_SOURCE_DIR) + "/examples/zif8/";
  RunResult imported = runcif({{"in.cif", readtextfile(datapath("original/ZIF-8.cif"))}},
                              {"import", "in.cif", "ZIF-8.cif"});
  ASSERT_EQ(imported.status, 0) << imported.errtext;
  const std::string commands = readtextfile(example + "reports.inp");
  // Both runs use the same command file and see their structure under the same name, ZIF-8.cif, so
  // only the content of the structure can make the reports differ.
  RunResult mine = runvornax({{"reports.inp", commands}, {"ZIF-8.cif", imported.file("ZIF-8.cif")}}, {"reports.inp"});
  RunResult theirs =
      runvornax({{"reports.inp", commands}, {"ZIF-8.cif", readtextfile(example + "ZIF-8.cif")}}, {"reports.inp"});
  ASSERT_EQ(mine.status, 0) << mine.errtext;
  ASSERT_EQ(theirs.status, 0) << theirs.errtext;
  for (const char* file : {"zif8.pol", "zif8.clusters", "zif8.bondlist"}) {
    SCOPED_TRACE(file);
    // Two empty reports would compare equal, so the content is checked first.
    EXPECT_FALSE(mine.file(file).empty());
    EXPECT_EQ(mine.file(file), theirs.file(file));
  }
}

TEST(VornaxCif, FailuresSayWhatIsWrongAndExitWithStatusOne)
{
  const std::string cell = "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
                           "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  // This loop puts the label before the type symbol. The next one has them the other way round,
  // which is the column order the importer itself writes.
  const std::string loop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                           "_atom_site_fract_y\n_atom_site_fract_z\n";
  const std::string programloop = "loop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n"
                                  "_atom_site_fract_y\n_atom_site_fract_z\n";
  // The cell with some values changed, as "tag value" lines.
  const auto changed = [&cell](const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text = cell;
    for (const auto& [tag, value] : values) {
      const std::size_t at = text.find(tag + " ");
      text.replace(at, text.find('\n', at) - at, tag + " " + value);
    }
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    std::string message;  // the first line of standard error starts with this
  };
  // Some cases sit on an edge. Cutting the text at _cell_length_c drops the angles too, yet the
  // length is the value named. Three lengths of 1e150 are finite one by one, but their product of
  // 1e450 overflows a double. An angle of 0.05 degrees gives a thickness of 10 x sin(0.05) =
  // 0.00872665 A. The long line has 1048577 bytes, one more than allowed.
  const Case cases[] = {
      {"not a CIF", "hello\n", {"import", "in.cif", "out.cif"}, "ERROR: in.cif cannot be read as a CIF: "},
      {"missing file", "", {"import", "none.cif", "out.cif"}, "Problem! Cannot read file none.cif"},
      {"no sites", "data_x\n" + cell, {"import", "in.cif", "out.cif"},
       "ERROR: in.cif has no data block with atom sites (_atom_site_fract_x)."},
      {"unknown element", "data_x\n" + cell + loop + "Q1 Qq 0 0 0\n", {"import", "in.cif", "out.cif"},
       "ERROR: site Q1 of in.cif: 'Qq' names no element."},
      {"missing cell value", "data_x\n" + cell.substr(0, cell.find("_cell_length_c")) + loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"}, "ERROR: in.cif gives no usable value for _cell_length_c."},
      {"bad operation", "data_x\n" + cell + "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y'\n" + loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"}, "ERROR: symmetry operation 'x,y' in in.cif cannot be read: "},
      {"unknown space group", "data_x\n" + cell + "_symmetry_space_group_name_H-M 'Q 9'\n" + loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"}, "ERROR: space group 'Q 9' in in.cif is not a name gemmi knows."},
      {"export with symmetry", "data_x\n" + cell + "_symmetry_space_group_name_H-M 'P -1'\n" + loop + "C1 C 0 0 0\n",
       {"export", "in.cif", "out.cif"},
       "ERROR: in.cif has symmetry (2 operations from space group P -1): export takes a P1 file that lists every "
       "atom; run vornax-cif import on it first."},
      {"export of a name that is no element", "data_x\n" + cell + programloop + "nx nx_1 0 0 0\n",
       {"export", "in.cif", "out.xyz"},
       "ERROR: atom 1 of in.cif is named nx, which is not an element symbol: other programs could not tell its "
       "element."},
      {"several inputs for one CIF", "data_x\n" + cell + loop + "c c_1 0 0 0\n",
       {"export", "in.cif", "in.cif", "out.cif"},
       "ERROR: several frames go into one .xyz trajectory; a .cif output takes one input file."},
      {"bad merge distance", "", {"import", "in.cif", "out.cif", "--merge", "-1"},
       "ERROR: --merge needs a positive distance in angstrom."},
      {"no command", "", {}, "Usage: vornax-cif import IN.cif OUT.cif [--merge TOLERANCE]"},
      {"negative length", "data_x\n" + changed({{"_cell_length_a", "-22"}}) + loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"},
       "ERROR: the cell of in.cif (a b c alpha beta gamma = -22 10 10 90 90 90) cannot be used: the length a must be "
       "positive and finite."},
      {"negative angle", "data_x\n" + changed({{"_cell_angle_alpha", "-90"}}) + loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"},
       "ERROR: the cell of in.cif (a b c alpha beta gamma = 10 10 10 -90 90 90) cannot be used: the angle alpha must "
       "lie strictly between 0 and 180 degrees."},
      {"straight angle", "data_x\n" + changed({{"_cell_angle_beta", "180"}}) + loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"},
       "ERROR: the cell of in.cif (a b c alpha beta gamma = 10 10 10 90 180 90) cannot be used: the angle beta must "
       "lie strictly between 0 and 180 degrees."},
      {"lengths of 1e150",
       "data_x\n" + changed({{"_cell_length_a", "1e150"}, {"_cell_length_b", "1e150"}, {"_cell_length_c", "1e150"}}) +
           loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"},
       "ERROR: the cell of in.cif (a b c alpha beta gamma = 1e+150 1e+150 1e+150 90 90 90) cannot be used: its volume "
       "is not finite."},
      {"a cell too thin", "data_x\n" + changed({{"_cell_angle_beta", "0.05"}}) + loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"},
       "ERROR: the cell of in.cif (a b c alpha beta gamma = 10 10 10 90 0.05 90) cannot be used: it is only "
       "0.00872665 A thick between two of its faces; a crystal needs at least 0.5 A."},
      {"a position a million cells away", "data_x\n" + cell + loop + "C1 C 1e300 0 0\n", {"import", "in.cif", "out.cif"},
       "ERROR: site C1 of in.cif has a fractional position (1e+300, 0, 0) more than a million cells away."},
      {"an operation with a huge number",
       "data_x\n" + cell + "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'9223372036854775807*x,y,z'\n" + loop +
           "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"},
       "ERROR: symmetry operation '9223372036854775807*x,y,z' in in.cif cannot be read: it holds a number of 19 "
       "digits."},
      {"a space group number past any int", "data_x\n" + cell + "_space_group_IT_number 4e84\n" + loop + "C1 C 0 0 0\n",
       {"import", "in.cif", "out.cif"}, "ERROR: space group number 4e84 in in.cif is not one gemmi knows."},
      {"a folder", "", {"import", ".", "out.cif"}, "Problem! Cannot read file .: not a regular file"},
      {"a device", "", {"import", "/dev/zero", "out.cif"}, "Problem! Cannot read file /dev/zero: not a regular file"},
      {"a line of more than 1 MiB", std::string((1 << 20) + 1, 'x'), {"import", "in.cif", "out.cif"},
       "ERROR: line 1 of in.cif is longer than 1048576 bytes (1 MiB), the longest line VORNAX reads."},
      {"supercell of a file with symmetry", "data_x\n" + cell + "_symmetry_space_group_name_H-M 'P -1'\n" + loop +
       "C1 C 0 0 0\n", {"supercell", "in.cif", "out.cif", "2", "1", "1"},
       "ERROR: in.cif has symmetry (2 operations from space group P -1): supercell takes a P1 file that lists every "
       "atom; run vornax-cif import on it first."},
      {"supercell of no whole number", "data_x\n" + cell + loop + "C1 C 0 0 0\n",
       {"supercell", "in.cif", "out.cif", "2", "1.5", "1"},
       "ERROR: supercell needs three whole numbers from 1 to 100, not 1.5."},
      {"supercell of zero", "data_x\n" + cell + loop + "C1 C 0 0 0\n", {"supercell", "in.cif", "out.cif", "0", "1", "1"},
       "ERROR: supercell needs three whole numbers from 1 to 100, not 0."},
      {"export without frames", "", {"export", "--keep-copies", "out.xyz"}, "Usage: vornax-cif import"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // in.cif is written for every case, with empty text where the arguments never name it or the
    // program should stop before reading it.
    RunResult r = runcif({{"in.cif", c.text}}, c.args);
    EXPECT_EQ(r.status, 1);
    // This has to be fatal, because the next check reads the first line.
    ASSERT_FALSE(r.lines.empty());
    // Only the start of the line is compared, so a message that ends in ": " leaves the parser's
    // own wording after it open.
    EXPECT_EQ(r.lines[0].substr(0, c.message.size()), c.message) << r.errtext;
    // A refused input must leave no output behind, neither a CIF nor a trajectory.
    EXPECT_FALSE(r.exists("out.cif"));
    EXPECT_FALSE(r.exists("out.xyz"));
  }
}

// Zeros through a pipe (no line end ever) are refused once the first line
// passes 1 MiB, quickly and in little memory; /dev/zero by name at open.
TEST(VornaxCif, EndlessZerosAreRefusedQuicklyInLittleMemory)
{
  // An empty prefix means that the timing tool is not there, and the test is then skipped instead
  // of failing.
  const std::string timed = timedprefix();
  if (timed.empty()) GTEST_SKIP() << "/usr/bin/time is needed to measure the program's memory";
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "through a pipe" : "by name");
    // Nothing is tested by this run; it only provides a folder for the measured command.
    RunResult setup = runprogram("/bin/true", {}, {});
    const std::string tool = timed + "'" + VORNAX_CIF_EXE + "' import " + (piped ? "/dev/stdin" : "/dev/zero") +
                             " out.cif 2> err.txt";
    // A shell pipe returns the status of its last command, so the status checked below is the
    // converter's and not that of cat, which ends only because its reader has gone.
    const Measured m = measurecommand(setup.dir, piped ? "cat /dev/zero | " + tool : tool);
    EXPECT_EQ(m.status, 1);
    const std::vector<std::string> lines = splitlines(m.errtext);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], piped ? "ERROR: line 1 of /dev/stdin is longer than 1048576 bytes (1 MiB), the longest line "
                                "VORNAX reads."
                              : "Problem! Cannot read file /dev/zero: not a regular file");
    EXPECT_LT(m.seconds, 1.0);
    // A reading of zero would pass the upper limit without having measured anything, so the value
    // must be positive first. The limit is 100 MiB, given in kB.
    EXPECT_GT(m.maxrsskb, 0);
    EXPECT_LT(m.maxrsskb, 100L * 1024);
    EXPECT_FALSE(std::filesystem::exists(setup.dir + "/out.cif"));
    std::cout << "[ measured ] vornax-cif import " << (piped ? "piped" : "by name") << ": " << m.seconds << " s, "
              << m.maxrsskb / 1024.0 << " MB\n";
  }
}

TEST(VornaxCif, HelpExitsWithStatusZero)
{
  // The first entry spells out its type because the element type of the list is deduced from it;
  // the bare braces after it could not supply one.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"import", "--help"}, {"potentials", "--help"}}) {
    RunResult r = runcif({}, args);
    EXPECT_EQ(r.status, 0) << args[0];
    // Searching backwards from position 0 can match only at the very start, so this tests a prefix
    // without scanning the text.
    EXPECT_EQ(r.outtext.rfind("Usage: vornax-cif import IN.cif OUT.cif", 0), 0u) << r.outtext;
    EXPECT_NE(r.outtext.find("potentials  writes a vornax potential file"), std::string::npos);
  }
}

TEST(VornaxCifSupercell, GemmiFindsEveryAtomOfEveryCopyInAnyCell)
{
  struct Case {
    const char* file;
    const char* n[3];
  };
  // Rhombohedral 60 degrees, monoclinic, orthorhombic, cubic.
  const Case cases[] = {{"p1/HKUST-1-primitive.cif", {"1", "2", "3"}},
                        {"p1/ZIF-1.cif", {"2", "1", "1"}},
                        {"p1/MIL-47.cif", {"2", "2", "2"}},
                        {"p1/ZIF-8-primitive.cif", {"1", "1", "1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = runcif({{"in.cif", readtextfile(datapath(c.file))}},
                         {"supercell", "in.cif", "out.cif", c.n[0], c.n[1], c.n[2]});
    ASSERT_EQ(r.status, 0) << r.errtext;
    int status = 0;
    // The script reads both files on its own and reports through its exit status and its output.
    // On success it prints "ok" and the number of atoms, which is compared with our own count
    // below.
    const std::string check =
        runcommand("/usr/bin/python3 " + std::string(VORNAX_SOURCE_DIR) + "/tests/tools/check_supercell.py '" +
                       r.dir + "/in.cif' '" + r.dir + "/out.cif' " + c.n[0] + " " + c.n[1] + " " + c.n[2],
                   status);
    EXPECT_EQ(status, 0) << check;
    const Structure in = readquietly(r.dir + "/in.cif");
    const Structure out = readquietly(r.dir + "/out.cif");
    // The counts are kept as text because they are also program arguments. For 1, 2, 3 this gives
    // 6 copies; the 1 x 1 x 1 case must keep the number of atoms.
    const std::size_t copies = std::stoul(c.n[0]) * std::stoul(c.n[1]) * std::stoul(c.n[2]);
    EXPECT_EQ(check, "ok " + std::to_string(in.atoms.size() * copies) + "\n");
    // vornax reads it with the same atoms.
    EXPECT_EQ(out.atoms.size(), in.atoms.size() * copies);
  }
  // The 2 x 1 x 1 MIL-47 of data/p1 is this supercell of the imported cell.
  RunResult imported = runcif({{"in.cif", readtextfile(datapath("original/MIL-47.cif"))}},
                              {"import", "in.cif", "in.cif"});
  // The import wrote to the name of its own input, so in.cif now holds the expanded P1 cell, which
  // supercell requires: it refuses a file with symmetry.
  ASSERT_EQ(imported.status, 0);
  RunResult big = runcif({{"in.cif", imported.file("in.cif")}}, {"supercell", "in.cif", "big.cif", "2", "1", "1"});
  ASSERT_EQ(big.status, 0) << big.errtext;
  // The imported cell has 4 + 20 + 32 + 16 = 72 atoms. Doubling along a gives 144 and an a axis of
  // 2 x 6.8179 = 13.6358 A, while b and c stay as they are.
  EXPECT_TRUE(big.hasline("Wrote 144 atoms (72 x 2) to big.cif, cell 13.6358 x 16.143 x 13.939 A.")) << big.errtext;
  const Structure mine = readquietly(big.dir + "/big.cif");
  const Structure theirs = readquietly(datapath("p1/MIL-47-2x1x1.cif"));
  EXPECT_EQ(composition(mine), composition(theirs));
  EXPECT_LT(worstmatch(mine, theirs), 1e-3);
  EXPECT_LT(worstmatch(theirs, mine), 1e-3);
}

TEST(VornaxCifImport, NotesTheSupercellThatFreesAClusterTooLargeForTheCell)
{
  RunResult r = runcif({{"in.cif", readtextfile(datapath("original/MIL-47.cif"))}}, {"import", "in.cif", "v.cif"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  // The NOTE is part of the report, on standard output.
  const std::vector<std::string> out = splitlines(r.outtext);
  // The limit is 0.9 x 3.409 = 3.068 A, below the 3.645 A of the clusters. 3.409 A is half of the
  // 6.818 A a axis; with a doubled, that half is 6.818 A and the limit 6.136 A. Whole lines are
  // counted, so the NOTE must appear exactly once and in full, with the output name built from
  // v.cif.
  EXPECT_TRUE(std::count(out.begin(), out.end(), "NOTE: 6 clusters (up to 3.645 A from their centre) are larger than the cell allows (0.9 x "
                        "the cross-cell distance 3.409 A, and less than half the cell along each axis): the run "
                        "would reject or fold them. The supercell 2 x 1 x 1 frees them: vornax-cif supercell v.cif "
                        "v-2x1x1.cif 2 1 1") == 1)
      << r.outtext;
  // Cells that hold their clusters get no NOTE.
  for (const char* file : {"original/ZIF-8.cif", "p1/UiO-66-primitive.cif", "p1/MIL-47-2x1x1.cif"}) {
    RunResult ok = runcif({{"in.cif", readtextfile(datapath(file))}}, {"import", "in.cif", "out.cif"});
    // Both streams are searched, so a NOTE fails the test wherever it is printed. The last file is
    // the supercell that the NOTE above recommends.
    EXPECT_EQ(ok.errtext.find("NOTE:"), std::string::npos) << file << ok.errtext;
    EXPECT_EQ(ok.outtext.find("NOTE:"), std::string::npos) << file << ok.outtext;
  }
}

TEST(VornaxCifImport, SuggestionsForZif8AndTheirReasons)
{
  RunResult r = runcif({{"in.cif", readtextfile(datapath("original/ZIF-8.cif"))}}, {"import", "in.cif", "out.cif"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  // Contact radii, the reactive N, a whole linker through N (n c), TRANSFORM.
  EXPECT_NE(r.outtext.find("Suggested command-file lines to start from:\n"
                           "element\nc 1.34\nh 1.1\nn 0.84 reactive\nzn 0.84 metal\n/element\n"
                           "poly\ntet zn n 1.987\n/poly\n"
                           "bond within 1.76\nc c h n\nh c\nn c\n/bond\n"
                           "option\ntransform\n/option\nEnd of suggested lines.\n"),
            std::string::npos)
      << r.outtext;
  EXPECT_NE(r.outtext.find("  zn 0.84 (shortest 1.987 A)\n"), std::string::npos);
  // The numbers follow from the cell: 12 zn give 12 polyhedra and 12 clusters around metals. The
  // other 96 + 120 + 48 = 264 atoms form 24 linkers of 11 atoms, which makes 36 clusters in all.
  EXPECT_NE(r.outtext.find("These lines give 12 polyhedra and 36 clusters (12 around metals, 24 of bonded non-metal "
                           "atoms; 24 of 11 atoms).\n"),
            std::string::npos);
  // Metal-metal pairs are contacts, never bonds.
  for (const char* file : {"original/Cu-BTC.cif", "original/MIL-47.cif", "original/UiO66_Zr_opt.cif"}) {
    RunResult m = runcif({{"in.cif", readtextfile(datapath(file))}}, {"import", "in.cif", "out.cif"});
    std::istringstream lines(m.outtext);
    std::string line;
    int contacts = 0;
    while (std::getline(lines, line)) {
      for (const char* pair : {"  cu-cu ", "  v-v ", "  zr-zr "})
        if (line.rfind(pair, 0) == 0) {
          ++contacts;
          EXPECT_EQ(line.find("bonded"), std::string::npos) << file << ": " << line;
          EXPECT_NE(line.find("(metal-metal contact)"), std::string::npos) << line;
        }
    }
    // Without this count the loop would pass on a report that has no metal-metal line at all. Each
    // of the three files has one kind of metal, so exactly one line may match.
    EXPECT_EQ(contacts, 1) << file;
  }
}
