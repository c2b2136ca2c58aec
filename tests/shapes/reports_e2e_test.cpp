// The geometry reports as a user gets them: a square ZnO4 unit and a C-H pair
// whose H comes too close to one O, with bonds from a bond file so that the
// vertex order is known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/e2e.h"

namespace {

// 8 A cubic cell: every position is exact in binary.
const char* squarecif = R"(data_square
_cell_length_a 8
_cell_length_b 8
_cell_length_c 8
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
loop_
_atom_site_type_symbol
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
zn zn_1 0.5 0.5 0.5
o o_2 0.75 0.5 0.5
o o_3 0.5 0.75 0.5
o o_4 0.25 0.5 0.5
o o_5 0.5 0.25 0.5
c c_6 0.75 0.5 0.75
h h_7 0.75 0.5 0.625
)";

// Vertex order 2, 4, 3, 5: vertex 2 of the square is trans to vertex 1.
const char* squarebonds = "1 2 5 zn o\n1 4 5 zn o\n1 3 5 zn o\n1 5 5 zn o\n6 7 5 c h\n";

std::string squareinput(const std::string& length, const std::string& outputs)
{
  return "element\nZn 1.2 metal\nO 0.7\nC 0.6\nH 0.5\n/element\n"
         "input\nstructure x.cif\nbonding x.bonds\n/input\n"
         "bond\nc h\n/bond\n"
         "poly\nsquare zn o " + length + "\n/poly\n"
         "output\n" + outputs + "/output\n";
}

const std::string alloutputs = "polyhedra out.pol\nangles out.ang\nbonds out.bl\nmismatch out.mis\n";

RunResult runsquare(const std::string& length, const std::string& outputs = alloutputs)
{
  return runvornax({{"vnx.inp", squareinput(length, outputs)}, {"x.cif", squarecif}, {"x.bonds", squarebonds}}, {});
}

}  // namespace

TEST(ReportsEndToEnd, PolyhedronReportByteForByte)
{
  const RunResult r = runsquare("1.9");
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Writing structure to out.pol"));
  // Ghost vertices lie at 1.9 from the centre, each on its own real vertex.
  EXPECT_EQ(r.file("out.pol"),
            "Polyhedral and cluster position information for out.pol\n"
            "CELL VECTORS ijk:\n"
            "  8.00000000   0.00000000   0.00000000\n"
            "  0.00000000   8.00000000   0.00000000\n"
            "  0.00000000   0.00000000   8.00000000\n"
            "POLYHEDRON and CLUSTER LIST\n"
            "Poly:      1   Atoms:      1      2      4      3      5\n"
            "     1   4.00000000   4.00000000   4.00000000     4.00000000   4.00000000   4.00000000\n"
            "     2   6.00000000   4.00000000   4.00000000     5.90000000   4.00000000   4.00000000\n"
            "     4   2.00000000   4.00000000   4.00000000     2.10000000   4.00000000   4.00000000\n"
            "     3   4.00000000   6.00000000   4.00000000     4.00000000   5.90000000   4.00000000\n"
            "     5   4.00000000   2.00000000   4.00000000     4.00000000   2.10000000   4.00000000\n"
            "Poly:      2   Atoms:      6      7\n"
            "     6   6.00000000   4.00000000   6.00000000     6.00000000   4.00000000   6.00000000\n"
            "     7   6.00000000   4.00000000   5.00000000     6.00000000   4.00000000   5.00000000\n"
            "END POLYHEDRON and CLUSTER LIST\n"
            "\n");
}

TEST(ReportsEndToEnd, AnglesAndBondLengths)
{
  const RunResult r = runsquare("1.9");
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Writing angle information to out.ang"));
  EXPECT_TRUE(r.hasline("Writing bondlength information to out.bl"));
  // Only the zinc has two bonds or more: its six pairs in bond order.
  EXPECT_EQ(r.file("out.ang"),
            "1 zn  2 o  4 o    180\n"
            "1 zn  2 o  3 o    90\n"
            "1 zn  2 o  5 o    90\n"
            "1 zn  4 o  3 o    90\n"
            "1 zn  4 o  5 o    90\n"
            "1 zn  3 o  5 o    180\n");
  // Every bond stands twice, once from each end.
  EXPECT_EQ(r.file("out.bl"),
            "1 zn  2 o    2\n"
            "1 zn  4 o    2\n"
            "1 zn  3 o    2\n"
            "1 zn  5 o    2\n"
            "2 o  1 zn    2\n"
            "3 o  1 zn    2\n"
            "4 o  1 zn    2\n"
            "5 o  1 zn    2\n"
            "6 c  7 h    1\n"
            "7 h  6 c    1\n");
}

TEST(ReportsEndToEnd, MismatchAndClash)
{
  const RunResult r = runsquare("1.9");
  ASSERT_EQ(r.status, 0) << r.errtext;
  const int first = r.lineindex("Calculating mismatch and clash info;");
  ASSERT_GE(first, 0);
  ASSERT_LT(static_cast<std::size_t>(first + 5), r.lines.size());
  EXPECT_EQ(r.lines[first + 1], "writing to file out.mis");
  EXPECT_EQ(r.lines[first + 2], "Ghosts fitted.");
  EXPECT_EQ(r.lines[first + 3], "Mismatches measured");
  EXPECT_EQ(r.lines[first + 4], "Clashes identified");
  // Four vertices 0.1 off, the centre and the C-H pair (its ghost is itself) on
  // the spot; the H lies 1 A from an O of another cluster, radii summing to 1.2.
  EXPECT_EQ(r.file("out.mis"),
            "Measure: |mismatch| mismatch^2 |clash| clash^2\n"
            "Worst 0.1 0.01 0.2 0.04\n"
            "Total 0.4 0.04 0.2 0.04\n"
            "N 7 7 1 1\n"
            "Clash list:\n"
            "2 o 7 h 0.2 1 1.2\n");
}

TEST(ReportsEndToEnd, PerfectPolyhedronHasNoMismatch)
{
  const RunResult r = runsquare("2", "mismatch out.mis\n");
  ASSERT_EQ(r.status, 0) << r.errtext;
  const std::string text = r.file("out.mis");
  const std::size_t worst = text.find("Worst ");
  ASSERT_NE(worst, std::string::npos) << text;
  const double worstmismatch = std::strtod(text.c_str() + worst + 6, nullptr);
  EXPECT_LT(worstmismatch, 1e-12) << text;
  EXPECT_NE(text.find("\nN 7 7 1 1\n"), std::string::npos) << text;
}

TEST(ReportsEndToEnd, ThreeBondsGiveThreeAnglesAndCollinearBondsExactly180)
{
  // A monoclinic cell; n bonded to two atoms on one line through it (one
  // across the cell face) and to a third.
  const char* cif = R"(data_line
_cell_length_a 7.3
_cell_length_b 9.1
_cell_length_c 8.7
_cell_angle_alpha 90
_cell_angle_beta 101.3
_cell_angle_gamma 90
loop_
_atom_site_type_symbol
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
n n_1 0.01 0.3 0.2
c c_2 0.13 0.37 0.27
c c_3 0.89 0.23 0.13
h h_4 0.01 0.41 0.2
)";
  const std::string input = "element\nN 0.8\nC 0.7\nH 0.4\n/element\ninput\nstructure x.cif\nbonding x.bonds\n"
                            "/input\nbond\nn c h\n/bond\noutput\nangles out.ang\n/output\n";
  const RunResult r =
      runvornax({{"vnx.inp", input}, {"x.cif", cif}, {"x.bonds", "1 2 5 n c\n1 3 5 n c\n1 4 5 n h\n"}}, {});
  ASSERT_EQ(r.status, 0) << r.errtext;
  const std::string text = r.file("out.ang");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "1 n  2 c  3 c    180\n");
  int lines = 0;
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(lines, 3) << text;
  EXPECT_NE(text.find("1 n  2 c  4 h    "), std::string::npos);
  EXPECT_NE(text.find("1 n  3 c  4 h    "), std::string::npos);
}

TEST(ReportsEndToEnd, NoClustersGivesMarkersAndZeros)
{
  const char* cif = R"(data_one
_cell_length_a 8
_cell_length_b 8
_cell_length_c 8
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
loop_
_atom_site_type_symbol
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
c c_1 0.5 0.5 0.5
c c_2 0.5 0.5 0.625
)";
  const std::string input = "element\nC 0.6\n/element\ninput\nstructure x.cif\n/input\n"
                            "bond within 0.5\nc c\n/bond\noutput\npoly out.pol\nmismatch out.mis\n/output\n";
  const RunResult r = runvornax({{"vnx.inp", input}, {"x.cif", cif}}, {});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_EQ(r.file("out.pol"),
            "Polyhedral and cluster position information for out.pol\n"
            "CELL VECTORS ijk:\n"
            "  8.00000000   0.00000000   0.00000000\n"
            "  0.00000000   8.00000000   0.00000000\n"
            "  0.00000000   0.00000000   8.00000000\n"
            "POLYHEDRON and CLUSTER LIST\n"
            "END POLYHEDRON and CLUSTER LIST\n"
            "\n");
  // The two carbons share no cluster and sit 1 A apart, within 1.2.
  EXPECT_EQ(r.file("out.mis"),
            "Measure: |mismatch| mismatch^2 |clash| clash^2\n"
            "Worst 0 0 0.2 0.04\n"
            "Total 0 0 0.2 0.04\n"
            "N 0 0 1 1\n"
            "Clash list:\n"
            "1 c 2 c 0.2 1 1.2\n");
}

TEST(ReportsEndToEnd, UnwritableReportStopsTheRun)
{
  const char* names[] = {"polyhedra", "angles", "bonds", "mismatch"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const RunResult r = runsquare("1.9", std::string(name) + " nodir/out.txt\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.hasline("ERROR: cannot write file nodir/out.txt: No such file or directory")) << r.errtext;
    EXPECT_FALSE(r.hasline("I am going to- or I am about to- die; either expression is correct."));
  }
}

// The bundled example's command file on the real ZIF-8 crystal: twelve ZnN4
// tetrahedra fit their ideal shape to a few thousandths of an angstrom.
TEST(ReportsEndToEnd, RealZif8TetrahedraFitClosely)
{
  const std::string input = readtextfile(std::string(VORNAX_SOURCE_DIR) + "/examples/zif8/reports.inp");
  const RunResult r = runvornax({{"reports.inp", input}, {"ZIF-8.cif", readtextfile(datapath("p1/ZIF-8.cif"))}},
                                {"reports.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Found 12 polyhedra."));
  EXPECT_TRUE(r.hasline("Found 36 total clusters."));
  const std::string mis = r.file("zif8.mismatch");
  // 12 tetrahedra of 5 and 24 linkers of 11 members; no clash in the crystal.
  EXPECT_NE(mis.find("\nN 324 324 0 0\nClash list:\n"), std::string::npos) << mis;
  const std::size_t worst = mis.find("Worst ");
  ASSERT_NE(worst, std::string::npos);
  const double worstmismatch = std::strtod(mis.c_str() + worst + 6, nullptr);
  EXPECT_GT(worstmismatch, 0.0);
  EXPECT_LT(worstmismatch, 0.01);
  // Each zinc: four bonds of 1.987 A, six N-Zn-N angles near 109.5 degrees.
  std::istringstream angles(r.file("zif8.angles"));
  std::size_t znangles = 0;
  for (std::string line; std::getline(angles, line);) {
    std::istringstream words(line);
    std::string i, name, a, aname, b, bname;
    double angle = 0;
    words >> i >> name >> a >> aname >> b >> bname >> angle;
    if (name != "zn") continue;
    ++znangles;
    EXPECT_NEAR(angle, 109.5, 0.5) << line;
  }
  EXPECT_EQ(znangles, 72u);
}
