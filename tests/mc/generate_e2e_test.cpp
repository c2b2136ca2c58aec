// GENERATE as a user runs it: the messages and numbering of the copies, the
// grid of the new cell, reactive labelling, the failure limit, seeds, the
// refusals, a crystal read after generation, and the reports and files of a
// generated structure read back by the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

using Lines = std::vector<std::string>;

// Default ELEMENT block, used by generateinput and by the inputs that are written out by hand. Its
// largest radius is 1.2 for zn, and a test that needs another radius or a reactive element passes
// its own block instead.
const std::string elements = "element\nzn 1.2 metal\no 0.7\nc 0.7\nn 0.7\nh 0.3\n/element\n";

// A GENERATE run: cell, POLY lines, LIGAND blocks, counts, extra OPTION and
// OUTPUT lines; a BOND block that closes the linker's ring.
std::string generateinput(const std::string& cell, const std::string& polys, const std::string& ligands,
                          const std::string& counts, const std::string& options = "seed 7\n",
                          const std::string& outputs = "structure out.cif\nbonding out.bonds\n",
                          const std::string& elementblock = elements)
{
  // The fragments are joined as they are: cell and counts get their line end here, while polys,
  // ligands, options and outputs must bring their own. Counts are matched to recipes by position,
  // all POLY lines first and then the LIGAND blocks, so "3 2" with one of each means three
  // polyhedra and two linkers. The 1.6 limit takes in the linker's 1.35 A ring edges but not its
  // 2.18 A N to N distance.
  return elementblock + "input\nnew cell " + cell + "\n/input\nbond within 1.6\nn c\nc n c\n/bond\npoly\n" + polys + "/poly\n" +
         ligands + "option\ngenerate " + counts + "\n" + options + "/option\noutput\n" + outputs + "/output\n";
}

// The control file is the only file handed over, so a structure in the output can come only from
// GENERATE. Tests that also read a crystal call runvornax directly.
RunResult rungenerate(const std::string& input) { return runvornax({{"vnx.inp", input}}, {"vnx.inp"}); }

// Counts lines equal to text as a whole; a line that merely contains it does not count.
int countlines(const RunResult& r, const std::string& text)
{
  return static_cast<int>(std::count(r.lines.begin(), r.lines.end(), text));
}

// The lines from the first equal to first up to and including the first
// equal to last after it (empty when either is missing).
Lines slice(const RunResult& r, const std::string& first, const std::string& last)
{
  // A negative index means the first line was not found. The search for the closing line starts at
  // the opening line itself, so equal arguments give a slice of one line.
  const int a = r.lineindex(first);
  if (a < 0) return {};
  for (std::size_t b = static_cast<std::size_t>(a); b < r.lines.size(); ++b)
    if (r.lines[b] == last) return {r.lines.begin() + a, r.lines.begin() + static_cast<long>(b) + 1};
  // The opening line was there but no closing line followed. The empty result makes a comparison
  // with expected lines fail, and callers that go on to use the slice check for empty first.
  return {};
}

// An imidazolate-like linker without its H: a regular five-ring of 1.35 A
// edges, N 2.18 A apart.
const std::string imidazolate =
    "ligand\nn -1.092 0.355 0\nc 0 1.148 0\nn 1.092 0.355 0\nc 0.675 -0.929 0\nc -0.675 -0.929 0\n/ligand\n";

}  // namespace

// Pins the exact messages and the order of atoms for three units of five atoms. The expected text
// has each attempt succeed at once, so attempt and copy numbers run together; a change to the
// seed, the cell or the order of random draws may bring a clash and break this without the
// numbering being wrong.
TEST(GenerateEndToEnd, ThreeTetrahedraNumberedCopyByCopy)
{
  const RunResult r = rungenerate(generateinput("20 20 20 90 90 90", "tetrahedron zn o 1.9\n", "", "3", "seed 7\n",
                                                "structure out.cif\nbonding out.bonds\nclusters out.clu\n"));
  ASSERT_EQ(r.status, 0) << r.errtext;
  const Lines head = {"Hi, I'm the GENERATE function.", "I am aware of 1 polyhedral types and 0 ligand types.",
                      "I am aware of 1 numbers to make.", "Introducing new cell parameters to structure.",
                      "Making cell vectors from parameters."};
  EXPECT_EQ(slice(r, head.front(), head.back()), head) << r.errtext;
  // The expected block is built as one run of lines, so an extra message between two copies fails
  // the test as well as a missing one.
  Lines copies = {"Making 3 copies of poly spec 1"};
  for (int k = 1; k <= 3; ++k) {
    copies.push_back("Attempt " + std::to_string(k));
    copies.push_back("Successful insertion attempt " + std::to_string(k) + " of 3");
    // Atom numbers start at 1 and go on from copy to copy: for k = 2 this gives atoms 6 to 10, and
    // the structure then holds 10 atoms in 2 clusters.
    copies.push_back("Inserting atoms " + std::to_string(5 * k - 4) + " to " + std::to_string(5 * k));
    copies.push_back("   as cluster " + std::to_string(k));
    copies.push_back("Structure now contains " + std::to_string(5 * k) + " atoms and " + std::to_string(k) +
                     " polyhedral clusters.");
  }
  EXPECT_EQ(slice(r, copies.front(), copies.back()), copies) << r.errtext;

  std::string bonds;
  // The centres are the first atoms of the three copies, and each is bonded to the four atoms
  // after it: centre 6 to 7, 8, 9 and 10. That makes twelve lines in all, with no bond between
  // different copies.
  for (int centre : {1, 6, 11})
    for (int v = 1; v <= 4; ++v) bonds += std::to_string(centre) + " " + std::to_string(centre + v) + "   5  zn o\n";
  EXPECT_EQ(r.file("out.bonds"), bonds);

  // Each cluster holds its own five atoms, the centre first.
  Lines members;
  // Only the lines that begin with CLUSTER are compared; whatever else the file holds is left
  // open.
  std::istringstream clusters(r.file("out.clu"));
  for (std::string line; std::getline(clusters, line);)
    if (line.rfind("CLUSTER", 0) == 0) members.push_back(line);
  EXPECT_EQ(members, (Lines{"CLUSTER with atoms:       1      2      3      4      5",
                            "CLUSTER with atoms:       6      7      8      9     10",
                            "CLUSTER with atoms:      11     12     13     14     15"}));
  // The CIF rows: centre, then its four vertices, copy by copy.
  std::istringstream cif(r.file("out.cif"));
  // The file is read word by word. A word that is exactly zn or o starts an atom row and the next
  // word is its label; the && keeps header words from swallowing the word after them. Labels count
  // through the whole structure, not per element, hence o_2 after zn_1.
  std::string labels;
  for (std::string symbol, label; cif >> symbol;)
    if ((symbol == "zn" || symbol == "o") && cif >> label) labels += label + " ";
  EXPECT_EQ(labels, "zn_1 o_2 o_3 o_4 o_5 zn_6 o_7 o_8 o_9 o_10 zn_11 o_12 o_13 o_14 o_15 ");
}

TEST(GenerateEndToEnd, GridBoxesAtLeastTheLargestRadiusAndTheGridSetting)
{
  // The cell edge is 20 A and the number of boxes is rounded down so that none gets too small:
  // radius 5 gives 20/5 = 4, and grid 7 gives 20/7 = 2.86, so 2. Element x is in no recipe, which
  // shows that the radius is taken from the element table and not from the atoms placed.
  const struct {
    const char* what;
    std::string extraelement, options, gridding;
  } cases[] = {
      {"default", "", "seed 7\n", "Coarse gridding: 6,6,6 boxes."},
      {"large radius", "x 5.0\n", "seed 7\n", "Coarse gridding: 4,4,4 boxes."},
      {"grid setting", "x 5.0\n", "seed 7\ngrid 7\n", "Coarse gridding: 2,2,2 boxes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string el = "element\nzn 1.2 metal\no 0.7\n" + c.extraelement + "/element\n";
    const RunResult r = rungenerate(generateinput("20 20 20 90 90 90", "tet zn o 1.9\n", "", "1", c.options,
                                                  "structure out.cif\n", el));
    ASSERT_EQ(r.status, 0) << r.errtext;
    const int at = r.lineindex("Initialising cell and grid.");
    ASSERT_GE(at, 0);
    // Two lines mean that the gridding message directly follows the scan. The scan finds 0 atoms
    // because the grid is set up before the first insertion.
    const Lines tail = slice(r, "Scanned 0 atoms for position and role.", c.gridding);
    EXPECT_EQ(tail.size(), 2u) << r.errtext;
    // The check above does not stop the test, so the slice may be empty here and front() must not
    // be called on it.
    EXPECT_GT(r.lineindex(tail.empty() ? "" : tail.front()), at);
  }
}

TEST(GenerateEndToEnd, ACountOfZeroInsertsNothing)
{
  const RunResult r = rungenerate(generateinput("20 20 20 90 90 90", "tet zn o 1.9\n", imidazolate, "0 0"));
  ASSERT_EQ(r.status, 0) << r.errtext;
  const int at = r.lineindex("Making 0 copies of poly spec 1");
  ASSERT_GE(at, 0) << r.errtext;
  // The two headings are neighbours, so nothing was tried for the first recipe.
  EXPECT_EQ(r.lines[static_cast<std::size_t>(at) + 1], "Making 0 copies of ligand spec 1");
  EXPECT_EQ(r.errtext.find("Attempt"), std::string::npos);
  EXPECT_EQ(r.file("out.bonds"), "");
  const std::string cif = r.file("out.cif");
  // The last 19 characters are the name of the last column and its line end: the atom loop has its
  // header but no rows.
  EXPECT_EQ(cif.substr(cif.size() - 19), "_atom_site_fract_z\n");
}

// Counts 2 3 2 4 stand for two zn and three c tetrahedra, two rings and four lone N. That is 10 +
// 15 + 10 + 4 = 39 atoms in 11 clusters, the totals in the line that closes the last slice.
TEST(GenerateEndToEnd, ReactiveVerticesAndLigandAtoms)
{
  // o reactive: vertices of a metal centre become reactive virtual (one line
  // each), those of a carbon centre stay reactive. n reactive: the ligand's
  // two N bond only to C and stay, a lone N has no bond and is labelled.
  const std::string el = "element\nzn 1.2 metal\no 0.7 reactive\nc 0.7\nn 0.7 reactive\n/element\n";
  const std::string ligands = imidazolate + "ligand\nn 0 0 0\n/ligand\n";
  const RunResult r = rungenerate(
      generateinput("30 30 30 90 90 90", "tet zn o 1.9\ntet c o 1.5\n", ligands, "2 3 2 4", "seed 3\n",
                    "structure out.cif\n", el));
  ASSERT_EQ(r.status, 0) << r.errtext;
  // The log is cut at the recipe headings so that labels are counted per recipe. Each slice also
  // holds the heading of the next one, which matches none of the counted texts.
  const Lines zn = slice(r, "Making 2 copies of poly spec 1", "Making 3 copies of poly spec 2");
  const Lines c = slice(r, "Making 3 copies of poly spec 2", "Making 2 copies of ligand spec 1");
  const Lines imid = slice(r, "Making 2 copies of ligand spec 1", "Making 4 copies of ligand spec 2");
  const Lines lone = slice(r, "Making 4 copies of ligand spec 2", "Structure now contains 39 atoms and 11 clusters.");
  ASSERT_FALSE(zn.empty() || c.empty() || imid.empty() || lone.empty()) << r.errtext;
  const int znattempts = static_cast<int>(std::count_if(zn.begin(), zn.end(), [](const std::string& l) {
    return l.rfind("Attempt ", 0) == 0;
  }));
  // Labelling happens in every attempt, also in one that is then rejected, so the count is tied to
  // attempts and not to the two copies. The test thus holds whether or not a clash occurs.
  EXPECT_EQ(std::count(zn.begin(), zn.end(), "Reactive vertex labelled."), 4 * znattempts);
  EXPECT_EQ(std::count(c.begin(), c.end(), "Reactive vertex labelled."), 0);
  EXPECT_EQ(std::count(imid.begin(), imid.end(), "Labelled REACTIVE VIRTUAL atom."), 0);
  const int loneattempts = static_cast<int>(std::count_if(lone.begin(), lone.end(), [](const std::string& l) {
    return l.rfind("Attempt ", 0) == 0;
  }));
  EXPECT_EQ(std::count(lone.begin(), lone.end(), "Labelled REACTIVE VIRTUAL atom."), loneattempts);
}

TEST(GenerateEndToEnd, TheThousandAndFirstFailureEndsTheRun)
{
  // A 6 A cell holds a few ZnO4 units, never forty.
  const RunResult r = rungenerate(generateinput("6 6 6 90 90 90", "tet zn o 1.9\n", "", "40"));
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.lines.size(), 4u);
  // The last four lines are the final attempt, its clash, its failure and the closing message.
  const Lines tail(r.lines.end() - 4, r.lines.end());
  EXPECT_EQ(tail[0].rfind("Attempt ", 0), 0u) << r.errtext.substr(r.errtext.size() - 500);
  EXPECT_EQ(tail[1].rfind("Rejecting clash with atom ", 0), 0u);
  EXPECT_EQ(tail[1].substr(tail[1].size() - 22), " of current structure.");
  // What follows "Attempt " is the attempt number. It also counts the successful insertions, so it
  // is larger than the failure number once a unit has been placed.
  const std::string attempt = tail[0].substr(8);
  EXPECT_EQ(tail[2], "Failed insertion attempt " + attempt + " (failure 1001).");
  EXPECT_EQ(tail[3], "Death due to failed insertion attempts");
  // The tags include the closing bracket and full stop, so " (failure 1)." does not match failure
  // 1000 or 1001.
  const auto failures = [&](const std::string& tag) {
    return std::count_if(r.lines.begin(), r.lines.end(), [&](const std::string& l) {
      return l.rfind("Failed insertion attempt ", 0) == 0 && l.find(tag) != std::string::npos;
    });
  };
  // Failures 1 and 1000 turn up once each, so the count runs on through the whole run and does not
  // start again after a success.
  EXPECT_EQ(failures(" (failure 1).") + failures(" (failure 1000)."), 2);
  EXPECT_EQ(failures(" (failure 1002)."), 0);
  // The run ends before its output stage, so the few units already placed are not written.
  EXPECT_FALSE(r.exists("out.cif"));
  EXPECT_FALSE(r.exists("out.bonds"));
}

TEST(GenerateEndToEnd, TheSameSeedGivesTheSameFiles)
{
  const std::string polys = "tet zn o 1.9\noct zn o 2.1\n";
  const RunResult a = rungenerate(generateinput("25 25 25 90 90 90", polys, imidazolate, "4 2 6", "seed 11\n"));
  const RunResult b = rungenerate(generateinput("25 25 25 90 90 90", polys, imidazolate, "4 2 6", "seed 11\n"));
  const RunResult c = rungenerate(generateinput("25 25 25 90 90 90", polys, imidazolate, "4 2 6", "seed 12\n"));
  ASSERT_EQ(a.status, 0) << a.errtext;
  ASSERT_EQ(b.status, 0);
  ASSERT_EQ(c.status, 0);
  // Two empty texts would also be equal, so the comparisons below need this check.
  EXPECT_FALSE(a.file("out.cif").empty());
  EXPECT_EQ(a.file("out.cif"), b.file("out.cif"));
  EXPECT_EQ(a.file("out.bonds"), b.file("out.bonds"));
  EXPECT_EQ(a.errtext, b.errtext);
  EXPECT_NE(a.file("out.cif"), c.file("out.cif"));
  // The bonds depend on the recipe only.
  EXPECT_EQ(a.file("out.bonds"), c.file("out.bonds"));
}

TEST(GenerateEndToEnd, RefusalsAndTheirMessages)
{
  // The two closing lines shared by the refusals of contradictory input. The unknown element and
  // the impossible cells end with their own message instead.
  const Lines stop = {"Stopping execution due to invalid input logic.", "Cretans are liars, said Pheristos the Cretan."};
  // Each case lists the end of the error stream, often with a line before the error that shows how
  // far the run came. The unknown element is noticed only at the first attempt, after the cell was
  // accepted. Three angles of 150 add up to 450 degrees, more than the 360 that a corner can have.
  const struct {
    const char* what;
    std::string input;
    Lines last;
  } cases[] = {
      {"counts short", generateinput("20 20 20 90 90 90", "tet zn o 1.9\n", imidazolate, "3"),
       {"I am aware of 1 numbers to make.", "FATAL: cannot get numbers for generation.", stop[0], stop[1]}},
      {"no new cell",
       elements + "poly\ntet zn o 1.9\n/poly\noption\ngenerate 1\n/option\noutput\nstructure o.cif\n/output\n",
       {"I am aware of 1 numbers to make.", "FATAL: GENERATE function requires NEW CELL in input to create box.",
        stop[0], stop[1]}},
      {"generate and run", generateinput("20 20 20 90 90 90", "tet zn o 1.9\n", "", "1", "mcrun 5\n"),
       {"FATAL: cannot invoke GENERATE and RUN together.", stop[0], stop[1]}},
      {"generate and transform", generateinput("20 20 20 90 90 90", "tet zn o 1.9\n", "", "1", "transform\n"),
       {"FATAL: cannot invoke GENERATE and TRANSFORM together.", stop[0], stop[1]}},
      {"copies of an empty ligand", generateinput("20 20 20 90 90 90", "tet zn o 1.9\n", "ligand\n/ligand\n", "1 2"),
       {"I am aware of 2 numbers to make.", "FATAL: ligand spec 1 has no atoms; GENERATE cannot make 2 copies of it.",
        stop[0], stop[1]}},
      {"unknown element", generateinput("20 20 20 90 90 90", "tet cu o 1.9\n", "", "1"),
       {"Making 1 copies of poly spec 1", "Attempt 1", "Unrecognised element: cu", "I have died of bad elements."}},
      {"cell that is none", generateinput("20 20 20 150 150 150", "tet zn o 1.9\n", "", "1"),
       {"Introducing new cell parameters to structure.",
        "ERROR: the NEW CELL parameters make no cell: its vectors would have no volume or no finite length."}},
      {"zero cell edge", generateinput("20 0 20 90 90 90", "tet zn o 1.9\n", "", "1"),
       {"Introducing new cell parameters to structure.",
        "ERROR: the NEW CELL parameters make no cell: its vectors would have no volume or no finite length."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = rungenerate(c.input);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.lines.size(), c.last.size()) << r.errtext;
    EXPECT_EQ(Lines(r.lines.end() - static_cast<long>(c.last.size()), r.lines.end()), c.last) << r.errtext;
    EXPECT_FALSE(r.exists("out.cif"));
  }
}

TEST(GenerateEndToEnd, ACopyOfAnEmptyLigandIsNeverAskedFor)
{
  // Kept with its warning, asked for 0 copies: the run goes on.
  const RunResult r =
      rungenerate(generateinput("20 20 20 90 90 90", "tet zn o 1.9\n", "ligand\n/ligand\n" + imidazolate, "1 0 2"));
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("WARNING: empty ligand spec!"));
  const int at = r.lineindex("Making 0 copies of ligand spec 1");
  ASSERT_GE(at, 0);
  // The empty ligand keeps its place: the ring stays spec 2 and takes the third count. One
  // tetrahedron and two rings then give 15 atoms in 3 clusters.
  EXPECT_EQ(r.lines[static_cast<std::size_t>(at) + 1], "Making 2 copies of ligand spec 2");
  EXPECT_TRUE(r.hasline("Structure now contains 15 atoms and 3 clusters."));
}

TEST(GenerateEndToEnd, ACrystalReadAfterGenerationReplacesIt)
{
  // The two o lie at 0.3 and 0.7 of a 10 A edge, 4.0 A apart, the same length as in the bar
  // recipe, so that recipe has something to match in the crystal too.
  const std::string cif =
      "data_x\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\nzn 0.5 0.5 0.5\no 0.7 0.5 0.5\no 0.3 0.5 0.5\n";
  std::string input = generateinput("20 20 20 90 90 90", "bar o o 4.0\n", "", "6", "seed 7\n",
                                    "structure out.cif\nclusters out.clu\n");
  input += "input\nstructure x.cif\n/input\n";
  std::string alone = input;
  // Takes out the 11 characters of the GENERATE line and nothing else. The reference run keeps NEW
  // CELL and all the rest, so a difference between the two runs can come only from the generation.
  alone.replace(alone.find("generate 6\n"), 11, "");
  const RunResult r = runvornax({{"vnx.inp", input}, {"x.cif", cif}}, {"vnx.inp"});
  const RunResult ref = runvornax({{"vnx.inp", alone}, {"x.cif", cif}}, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  ASSERT_EQ(ref.status, 0) << ref.errtext;
  EXPECT_TRUE(r.hasline("Structure now contains 12 atoms and 6 polyhedral clusters."));
  const int note = r.lineindex("NOTE: the structure read from x.cif replaces the generated one.");
  ASSERT_GE(note, 0);
  EXPECT_EQ(r.lines[static_cast<std::size_t>(note) + 1], "Seeking to read structure from x.cif");
  // From the crystal on, the run is the one without GENERATE: no cluster or
  // polyhedron of the generated structure is left.
  const Lines after(r.lines.begin() + note + 1, r.lines.end());
  const Lines refafter(ref.lines.begin() + ref.lineindex("Seeking to read structure from x.cif"), ref.lines.end());
  EXPECT_EQ(after, refafter);
  EXPECT_EQ(r.file("out.clu"), ref.file("out.clu"));
  EXPECT_EQ(r.file("out.cif"), ref.file("out.cif"));
  // The edge is the crystal's 10, not the 20 of NEW CELL.
  EXPECT_NE(r.file("out.cif").find("_cell_length_a          10\n"), std::string::npos);
}

TEST(GenerateEndToEnd, ReportsOfAGeneratedStructureAndItsFilesReadBack)
{
  const std::string polys = "tet zn o 1.95\n";
  // Twelve tetrahedra and twelve rings of five atoms each make the 24 clusters and 120 atoms
  // expected below.
  const RunResult r = rungenerate(generateinput(
      "22 22 22 90 90 90", polys, imidazolate, "12 12", "seed 5\nrdf\n",
      "structure gen.cif\nbonding gen.bonds\npolyhedra gen.pol\nmismatch gen.mis\nrdfname gen\n"));
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_EQ(countlines(r, "NOTE: 24 clusters have no ideal shape; prepared from the clusters for this report."), 2);

  // Every copy is its own ideal shape: no mismatch. Copies may come within
  // the clash tolerance (0.1) of the radius sum, never closer.
  std::istringstream mis(r.file("gen.mis"));
  std::string word;
  double worstmis = 1, worstmis2 = 1, worstclash = 1;
  // Skips to the word "Worst"; the three numbers after it are the ones tested. If the word is
  // missing the stream is at its end, and the next read fails the test.
  while (mis >> word && word != "Worst") {
  }
  ASSERT_TRUE(mis >> worstmis >> worstmis2 >> worstclash);
  EXPECT_LT(worstmis, 1e-9);
  EXPECT_LE(worstclash, 0.1 + 1e-9);
  EXPECT_NE(r.file("gen.pol").find("Poly:     24   Atoms:"), std::string::npos);

  // The RDF counts every pair within 10 A once; with 24 clusters there are some.
  std::istringstream rdf(r.file("gen.total.rdf"));
  double edge = 0;
  long long count = 0, total = 0;
  while (rdf >> edge >> count) total += count;
  EXPECT_GT(total, 0);

  // The program reads the files back and finds the same polyhedra and ligands.
  const std::string again = elements + "input\nstructure gen.cif\nbonding gen.bonds\n/input\nbond within 1.6\nn c\nc n c\n/bond\n"
                            "poly\n" + polys + "/poly\noutput\nstructure again.cif\nmismatch again.mis\n/output\n";
  const RunResult b = runvornax({{"vnx.inp", again}, {"gen.cif", r.file("gen.cif")}, {"gen.bonds", r.file("gen.bonds")}},
                                {"vnx.inp"});
  ASSERT_EQ(b.status, 0) << b.errtext;
  EXPECT_TRUE(b.hasline("Read 120 atoms.")) << b.errtext;
  EXPECT_TRUE(b.hasline("Found 12 polyhedra."));
  EXPECT_TRUE(b.hasline("Found 24 total clusters."));
  // Compared from the first "_cell" on, so only the text before it may differ. Cell and atom rows
  // must come out the same after being written, read and written again.
  EXPECT_EQ(b.file("again.cif").substr(b.file("again.cif").find("_cell")),
            r.file("gen.cif").substr(r.file("gen.cif").find("_cell")));
}
