// Whole runs of vornax: bond files, polyhedra, clusters and TRANSFORM, on
// tiny hand-made crystals and on real frameworks.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/e2e.h"

namespace {

struct Site { const char* symbol; double x, y, z; };  // fractional

// Builds a cubic cell of edge a with no symmetry operations. Labels count from 1 in list order, so
// the number in a label is the atom number used in bond files and log lines.
std::string cif(double a, const std::vector<Site>& sites)
{
  std::ostringstream out;
  out << "data_test\n_cell_length_a " << a << "\n_cell_length_b " << a << "\n_cell_length_c " << a
      << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
      << "loop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n";
  int i = 0;
  for (const Site& s : sites) out << s.symbol << ' ' << s.symbol << '_' << ++i << ' ' << s.x << ' ' << s.y << ' ' << s.z << '\n';
  return out.str();
}

// The words metal and reactive decide how TRANSFORM sorts neighbours and which atoms can be
// labelled reactive virtual. Here only oxygen is reactive; nitrogen is not, unlike in the ZIF-8
// input below.
const char* elements = "element\nzn 1.2 metal\no 0.7 reactive\nc 0.7\nh 0.3\nn 0.7\n/element\n";

// Searching backwards from position 0 can match only at the start of a line, so this counts
// prefixes and not mentions further in.
int countlines(const RunResult& r, const std::string& prefix)
{
  return static_cast<int>(std::count_if(r.lines.begin(), r.lines.end(),
                                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Six atoms far apart in a 20 angstrom cell; bonds come from a bond file.
const std::string sixatoms = cif(20.0, {{"zn", 0.1, 0.1, 0.1}, {"o", 0.3, 0.1, 0.1}, {"c", 0.5, 0.1, 0.1},
                                        {"h", 0.7, 0.1, 0.1}, {"zn", 0.1, 0.5, 0.1}, {"o", 0.1, 0.7, 0.1}});

// The input names x.cif and b.txt, so a test has to supply files under exactly these names.
// Further blocks go in through extra.
std::string withbondfile(const std::string& extra = "")
{
  return std::string(elements) + "input\nstructure x.cif\nbonding b.txt\n/input\nbond\nc o\n/bond\n" + extra;
}

}  // namespace

// The first output holds the same bonds as the input but grouped by lower atom, so 2-5 moves ahead
// of 3-4. The kinds survive because atoms 1, 2 and 5 are all in kind-6 lines while 3 and 4 are in
// none.
TEST(BondingRun, BondFileReadAppliedAndWrittenBackUnchanged)
{
  const std::string bonds = "1 2   6  zn o\n2 3   5  o c\n3 4   5  c h\n2 5   6  o zn\n";
  RunResult r = runvornax({{"vnx.inp", withbondfile("output\nbonding out.txt\n/output\n")}, {"x.cif", sixatoms},
                           {"b.txt", bonds}},
                          {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Seeking to read bonding from b.txt"));
  EXPECT_TRUE(r.hasline("Writing bonding to out.txt"));
  // Atom 2 (o) is bonded to two metals and a carbon: reactive, not virtual.
  EXPECT_TRUE(r.hasline("Found a total of 1 virtual atoms."));
  // Oxygen 6 appears in no line of the bond file, and a reactive atom without neighbours counts as
  // virtual.
  EXPECT_TRUE(r.hasline("Labelled REACTIVE VIRTUAL atom 6"));
  // Kind 6 only where both atoms stand in some kind-6 line.
  EXPECT_EQ(r.file("out.txt"), "1 2   6  zn o\n2 3   5  o c\n2 5   6  o zn\n3 4   5  c h\n");

  // Feeding the output back in must reproduce it byte for byte, as it is already in the order and
  // with the kinds the writer gives.
  RunResult again = runvornax({{"vnx.inp", withbondfile("output\nbonding out.txt\n/output\n")}, {"x.cif", sixatoms},
                               {"b.txt", r.file("out.txt")}},
                              {"vnx.inp"});
  EXPECT_EQ(again.status, 0) << again.errtext;
  EXPECT_EQ(again.file("out.txt"), r.file("out.txt"));
}

TEST(BondingRun, BondFileErrorsAndWarnings)
{
  // The first entry of lines is searched for in the log; the others must follow it directly, in
  // order.
  struct Case { std::string bonds; std::vector<std::string> lines; int status; };
  const Case cases[] = {
      {"1 2 5 zn o\n2 3 5 o\n",
       {"Error: malformed line 2 3 5 o in bond file ",
        "Stopping execution due to invalid bonding input. Better bondage please."},
       1},
      {"1 2 5 zn o\n0 3 5 o c\n", {"FATAL: bond input references atom 0 which isn't there."}, 1},
      {"1 7 5 zn o\n", {"FATAL: bond input references atom 7 which isn't there."}, 1},
      {"1 2 5 ZN O\n2 3 5 c c\r\n", {"WARNING: bond input disagrees on species of atom 2 ( bond c , xtl o )"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bonds);
    RunResult r = runvornax({{"vnx.inp", withbondfile()}, {"x.cif", sixatoms}, {"b.txt", c.bonds}}, {"vnx.inp"});
    EXPECT_EQ(r.status, c.status) << r.errtext;
    const int first = r.lineindex(c.lines[0]);
    // Stops here if the line was not found, since the index is used below as an unsigned position.
    // The next check keeps the loop inside the log.
    ASSERT_GE(first, 0) << r.errtext;
    ASSERT_GE(r.lines.size(), static_cast<std::size_t>(first) + c.lines.size());
    for (std::size_t i = 1; i < c.lines.size(); ++i) {
      EXPECT_EQ(r.lines[static_cast<std::size_t>(first) + i], c.lines[i]);
    }
    // A refused bond file ends the run, so its last listed line is also the last of the log. With
    // a mere warning the run goes on and logs more.
    if (c.status == 1) {
      EXPECT_EQ(r.lines.back(), c.lines.back());
    }
    // Upper-case names match: only the lines listed warn.
    const std::string warning = "WARNING: bond input disagrees";
    EXPECT_EQ(countlines(r, warning), static_cast<int>(std::count_if(c.lines.begin(), c.lines.end(), [&](const std::string& l) {
                return l.rfind(warning, 0) == 0;
              })));
  }
  // A missing file, and a folder of that name, are refused alike.
  const std::pair<std::map<std::string, std::string>, std::string> unreadable[] = {
      {{{"vnx.inp", withbondfile()}, {"x.cif", sixatoms}}, "Problem! Cannot read file b.txt"},
      {{{"vnx.inp", withbondfile()}, {"x.cif", sixatoms}, {"b.txt/inside", "1 2 5 zn o\n"}},
       "Problem! Cannot read file b.txt: not a regular file"},
  };
  for (const auto& [files, message] : unreadable) {
    RunResult missing = runvornax(files, {"vnx.inp"});
    EXPECT_EQ(missing.status, 1);
    const int at = missing.lineindex(message);
    ASSERT_GE(at, 0) << missing.errtext;
    ASSERT_GT(missing.lines.size(), static_cast<std::size_t>(at) + 1);
    // An unreadable file gets the same closing line as a malformed one. A reference to an absent
    // atom does not: its FATAL line is itself the last.
    EXPECT_EQ(missing.lines[static_cast<std::size_t>(at) + 1],
              "Stopping execution due to invalid bonding input. Better bondage please.");
  }
}

// The bond file is good and the run fails only on output, because the folder nodir does not exist.
// The error must be the last line, so nothing is logged after the failed write.
TEST(BondingRun, UnwritableBondOutputStops)
{
  RunResult r = runvornax({{"vnx.inp", withbondfile("output\nbonding nodir/out.txt\n/output\n")},
                           {"x.cif", sixatoms}, {"b.txt", "1 2 5 zn o\n"}},
                          {"vnx.inp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines.back(), "ERROR: cannot write file nodir/out.txt: No such file or directory");
}

// One run takes reactive oxygens through the branches of TRANSFORM, then checks both the log and
// the bonds written afterwards. Zinc is the only metal here, so the number of zinc neighbours
// picks the case.
TEST(BondingRun, TransformCasesOneToFour)
{
  // Oxygen 2: one neighbour; 4: two carbons; 6: shared by zinc 1 and 5;
  // 7: zinc 1 and carbon 3; 8: no bonds.
  const std::string crystal =
      cif(20.0, {{"zn", 0.1, 0.1, 0.1}, {"o", 0.3, 0.1, 0.1}, {"c", 0.5, 0.1, 0.1}, {"o", 0.7, 0.1, 0.1},
                 {"zn", 0.1, 0.5, 0.1}, {"o", 0.1, 0.7, 0.1}, {"o", 0.1, 0.9, 0.1}, {"o", 0.5, 0.5, 0.5}});
  // Oxygens 2 and 4 are bonded to carbon 3 and to each other, so neither has a metal neighbour.
  // Oxygen 6 has zincs 1 and 5, oxygen 7 has zinc 1 and carbon 3, and oxygen 8 is in no line.
  const std::string bonds = "2 3 5 o c\n4 3 5 o c\n4 2 5 o o\n6 1 5 o zn\n6 5 5 o zn\n7 1 5 o zn\n7 3 5 o c\n";
  RunResult r = runvornax({{"vnx.inp", withbondfile("option\ntransform\n/option\noutput\nbonding out.txt\n/output\n")},
                           {"x.cif", crystal}, {"b.txt", bonds}},
                          {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  const int start = r.lineindex("Hello, I'm the MC TRANSFORM function.");
  ASSERT_GE(start, 0) << r.errtext;
  // The log is compared line by line from the greeting on. An atom shared by n metals alone gets n
  // - 1 duplicates and stays with one metal itself: 6 keeps zinc 1 and its duplicate 9 goes to
  // zinc 5. With other neighbours as well, each metal gets a duplicate: 10 goes to zinc 1 and 7
  // keeps carbon 3. Duplicates are numbered after the 8 atoms of the crystal, in the order they
  // are made.
  const std::vector<std::string> want{
      "Hello, I'm the MC TRANSFORM function.",
      "Finding the reactive atoms",
      "Atom 2 is reactive.",
      "Has 2 neighbours of which 0 metal and 2 other.",
      "Case 2, not bonded to metal. No action taken.",
      "Atom 4 is reactive.",
      "Has 2 neighbours of which 0 metal and 2 other.",
      "Case 2, not bonded to metal. No action taken.",
      "Atom 6 is reactive.",
      "Has 2 neighbours of which 2 metal and 0 other.",
      "Case 3, shared between 2 metal neighbours.",
      "Action: make 1 duplicates, so each poly gets one.",
      "Making a duplicate of 6 at duplicate position: 9",
      "Found in bondto list of neighbour 5 ; replacing.",
      "Atom 7 is reactive.",
      "Has 2 neighbours of which 1 metal and 1 other.",
      "Case 4, shared between 1 metal neighbours and 1 other neighbours.",
      "Action: make 1 duplicates and give one to each metal.",
      "  Original atom remains with non-metal neighbours.",
      "Making a duplicate of 7",
      "Making a duplicate of 7 at duplicate position: 10",
      "Atom 8 is reactive.",
      "Has 0 neighbours of which 0 metal and 0 other.",
      "WARNING: Reactive atom 8has no neighbours at all. Really?",
      "Atom array expanded from 8 to 10",
  };
  ASSERT_GE(r.lines.size(), static_cast<std::size_t>(start) + want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(r.lines[static_cast<std::size_t>(start) + i], want[i]);
  // The rebuilt bonds name the duplicates; atoms 9 and 10 sit where 6 and 7 do.
  EXPECT_EQ(r.file("out.txt"),
            "1 6   5  zn o\n1 10   5  zn o\n2 3   5  o c\n2 4   5  o o\n3 4   5  c o\n3 7   5  c o\n5 9   5  zn o\n");
  // 6, 8, 9 and 10 are bonded to metals only, or to nothing.
  EXPECT_TRUE(r.hasline("Found a total of 4 virtual atoms."));
  // Duplicate 10 took over the zinc bond of atom 7, so it has only a metal neighbour. Atom 7
  // itself keeps its carbon and is not virtual.
  EXPECT_TRUE(r.hasline("Labelled REACTIVE VIRTUAL atom 10"));
}

// A step of 0.1 in the 20 angstrom cell is 2 angstrom, the length given in each POLY line. A
// centre with the wrong number of vertices is warned about and left out of the count, but the run
// still ends with status 0.
TEST(BondingRun, PolyhedronWarningsAndCounts)
{
  // Atom 3 is a zinc with five oxygens at 2 angstrom; atom 9 a zinc with four.
  const std::string crystal = cif(20.0, {{"o", 0.6, 0.5, 0.5}, {"o", 0.4, 0.5, 0.5}, {"zn", 0.5, 0.5, 0.5},
                                         {"o", 0.5, 0.6, 0.5}, {"o", 0.5, 0.4, 0.5}, {"o", 0.5, 0.5, 0.6},
                                         {"o", 0.1, 0.1, 0.2}, {"o", 0.1, 0.2, 0.1}, {"zn", 0.1, 0.1, 0.1},
                                         {"o", 0.2, 0.1, 0.1}, {"o", 0.0, 0.1, 0.1}});
  struct Case { std::string poly; std::vector<std::string> lines; };
  // For tet only atom 9 has the right four vertices, and for oct neither zinc has six. A bar is
  // counted per bond and without warnings, giving 5 + 4 = 9. With tri and square together each
  // zinc has twice its oxygens, 10 and 8. The tri warnings already show the doubled numbers, so
  // the pairs of both lines are bonded before any centre is checked.
  const Case cases[] = {
      {"tet zn o 2.0\n", {"WARNING: atom 3 has 5 vertices, should be 4.", "Found 1 polyhedra.", "Found 1 total clusters."}},
      {"oct zn o 2.0\n",
       {"WARNING: atom 3 has 5 vertices, should be 6.", "WARNING: atom 9 has 4 vertices, should be 6.",
        "Found 0 polyhedra.", "Found 0 total clusters."}},
      {"bar zn o 2.0\n", {"Found 9 polyhedra.", "Found 9 total clusters."}},
      // Two lines over the same pairs bond each pair twice.
      {"tri zn o 2.0\nsquare zn o 2.0\n",
       {"WARNING: atom 3 has 10 vertices, should be 3.", "WARNING: atom 9 has 8 vertices, should be 3.",
        "WARNING: atom 3 has 10 vertices, should be 4.", "WARNING: atom 9 has 8 vertices, should be 4.",
        "Found 0 polyhedra.", "Found 0 total clusters."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poly);
    const std::string input = std::string(elements) + "input\nstructure x.cif\n/input\npoly\n" + c.poly + "/poly\n";
    RunResult r = runvornax({{"vnx.inp", input}, {"x.cif", crystal}}, {"vnx.inp"});
    EXPECT_EQ(r.status, 0) << r.errtext;
    // Serves as the anchor: the expected lines must come straight after it, so an extra or missing
    // warning shifts them and fails the test.
    const int parse = r.lineindex("Parsing polyhedra.");
    ASSERT_GE(parse, 0) << r.errtext;
    ASSERT_GE(r.lines.size(), static_cast<std::size_t>(parse) + 1 + c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(r.lines[static_cast<std::size_t>(parse) + 1 + i], c.lines[i]);
  }
}

// Each bonded carbon starts as a cluster of its own, and rounds of merging join clusters that
// share atoms. The count includes the last round, which changes nothing, so even two separate
// clusters take one round.
TEST(BondingRun, UnificationRoundsForChainAndFourCandidates)
{
  struct Case { std::vector<Site> sites; int candidates, rounds, clusters; };
  // A chain 1-2-3, each carbon with a hydrogen; four carbons bonded as
  // (1,3), (3,4), (4,2); two carbons too far apart to bond, sharing nothing.
  const Case cases[] = {
      {{{"c", 0.1, 0.1, 0.1}, {"c", 0.175, 0.1, 0.1}, {"c", 0.25, 0.1, 0.1}, {"h", 0.1, 0.15, 0.1},
        {"h", 0.175, 0.15, 0.1}, {"h", 0.25, 0.15, 0.1}},
       3, 2, 1},
      {{{"c", 0.1, 0.1, 0.1}, {"c", 0.325, 0.1, 0.1}, {"c", 0.175, 0.1, 0.1}, {"c", 0.25, 0.1, 0.1}}, 4, 3, 1},
      {{{"c", 0.1, 0.1, 0.1}, {"h", 0.15, 0.1, 0.1}, {"c", 0.5, 0.5, 0.5}, {"h", 0.55, 0.5, 0.5}}, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidates);
    const std::string input =
        std::string(elements) + "input\nstructure x.cif\n/input\nbond within 1.6\nc c h\n/bond\n";
    RunResult r = runvornax({{"vnx.inp", input}, {"x.cif", cif(20.0, c.sites)}}, {"vnx.inp"});
    EXPECT_EQ(r.status, 0) << r.errtext;
    const int at = r.lineindex("Found " + std::to_string(c.candidates) + " non-poly clusters.");
    ASSERT_GE(at, 0) << r.errtext;
    // Walks on from the candidate count: one line per round, then the summary, then the total,
    // with nothing in between.
    std::size_t k = static_cast<std::size_t>(at) + 1;
    for (int round = 1; round <= c.rounds; ++round) EXPECT_EQ(r.lines[k++], "Unification round: " + std::to_string(round));
    EXPECT_EQ(r.lines[k++], "No further change after " + std::to_string(c.rounds) + " rounds of unification.");
    EXPECT_EQ(r.lines[k], "Found " + std::to_string(c.clusters) + " total clusters.");
  }
}

namespace {

// Member lists (numbered from 1) of every cluster in a cluster file.
std::vector<std::vector<int>> clustermembers(const std::string& text)
{
  // Lines without the tag are skipped. A list is opened before its numbers are read, so a cluster
  // without members would still show up as an empty entry. Reading stops at the first word that is
  // not a number.
  std::vector<std::vector<int>> out;
  std::istringstream in(text);
  const std::string tag = "CLUSTER with atoms:";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(tag, 0) != 0) continue;
    std::istringstream numbers(line.substr(tag.size()));
    out.emplace_back();
    for (int m; numbers >> m;) out.back().push_back(m);
  }
  return out;
}

}  // namespace

// Checks the order of the members and not just the sets, since the cluster file lists them in the
// order in which they were gathered.
TEST(BondingRun, UnifiedMembersFollowBondOrder)
{
  // Bonds fixed by a bond file: carbons 1-2-3 in a chain, 4, 5 and 6 hydrogens
  // on them; a tetrahedron around zinc 7 comes first in the cluster list.
  const std::string crystal =
      cif(20.0, {{"c", 0.1, 0.1, 0.1}, {"c", 0.2, 0.1, 0.1}, {"c", 0.3, 0.1, 0.1}, {"h", 0.1, 0.2, 0.1},
                 {"h", 0.2, 0.2, 0.1}, {"h", 0.3, 0.2, 0.1}, {"zn", 0.5, 0.5, 0.5}, {"n", 0.6, 0.5, 0.5},
                 {"n", 0.5, 0.6, 0.5}, {"n", 0.5, 0.5, 0.6}, {"n", 0.4, 0.5, 0.5}});
  // The zinc lines are deliberately out of number order, as 10, 8, 11, 9, so that a sorted member
  // list would be told apart from one in bond order.
  const std::string bonds = "1 2 5 c c\n1 4 5 c h\n2 3 5 c c\n2 5 5 c h\n3 6 5 c h\n"
                            "7 10 5 zn n\n7 8 5 zn n\n7 11 5 zn n\n7 9 5 zn n\n";
  const std::string input = std::string(elements) +
                            "input\nstructure x.cif\nbonding b.txt\n/input\nbond\nc c h\n/bond\n"
                            "poly\ntet zn n 2.0\n/poly\noutput\nclusters cl.txt\n/output\n";
  RunResult r = runvornax({{"vnx.inp", input}, {"x.cif", crystal}, {"b.txt", bonds}}, {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Found 1 polyhedra."));
  EXPECT_TRUE(r.hasline("Found 3 non-poly clusters."));
  EXPECT_TRUE(r.hasline("No further change after 2 rounds of unification."));
  EXPECT_TRUE(r.hasline("Found 2 total clusters."));
  // The tetrahedron lists its centre and then the vertices as the bond file gave them. The carbon
  // clusters start as 1 2 4, then 2 1 3 5, then 3 2 6. Merging appends only members not yet
  // present, so the second adds 3 and 5 and the third adds 6.
  EXPECT_EQ(clustermembers(r.file("cl.txt")),
            (std::vector<std::vector<int>>{{7, 10, 8, 11, 9}, {1, 2, 4, 3, 5, 6}}));
}

namespace {

// Expected counts for one real crystal, run both with and without TRANSFORM. The number of atoms
// is that before any duplicate is added, and clusters is the total after unification, polyhedra
// included.
struct Framework {
  const char* file;
  const char* input;  // ELEMENT, POLY and BOND blocks
  int atoms;
  int polyhedra, candidates, clusters;
  int virtualplain, virtualsplit;  // reactive virtual atoms without and with TRANSFORM
  int duplicates;
};

// The sums show where each count comes from. In IRMOF-1 the 8 central oxygens touch metals only
// and are virtual from the start. Splitting makes 4 atoms of each, the original and 3 duplicates,
// and each of the 96 carboxylate oxygens adds one duplicate on its zinc: 32 + 96 = 128 virtual
// atoms from 24 + 96 = 120 duplicates. In the other two every reactive atom also bonds carbon, so
// none is virtual until it is split, and then only the duplicates are.
const Framework frameworks[] = {
    // Zn4O(BDC)3: the central O is shared by four Zn (three duplicates), each
    // carboxylate O by a Zn and a C (one duplicate). 24 linkers of 8 C.
    {"p1/IRMOF-1.cif",
     "element\nzn 1.2 metal\no 0.7 reactive\nc 0.7\nh 0.3\n/element\npoly\ntet zn o 1.93\n/poly\n"
     "bond within 1.6\nc c o h\n/bond\n",
     424, 32, 192, 32 + 24, 8, 8 * 4 + 96, 8 * 3 + 96},
    // Zn(mIm)2: every N bonds one Zn and two C; carbon and nitrogen centres
    // together make each of the 24 imidazolates one cluster.
    {"p1/ZIF-8.cif",
     "element\nzn 1.2 metal\nn 0.7 reactive\nc 0.7\nh 0.3\n/element\npoly\ntet zn n 1.99\n/poly\n"
     "bond within 1.6\nc c n h\nn c\n/bond\n",
     276, 12, 96 + 48, 12 + 24, 0, 48, 48},
    // Cu3(BTC)2 paddlewheels: each carboxylate O bonds one Cu and one C.
    {"p1/HKUST-1.cif",
     "element\ncu 1.2 metal\no 0.7 reactive\nc 0.7\nh 0.3\n/element\npoly\nsquare cu o 1.95\n/poly\n"
     "bond within 1.6\nc c o h\n/bond\n",
     624, 48, 288, 48 + 32, 0, 192, 192},
};

}  // namespace

// The polyhedron, candidate and cluster counts are the same in both runs: splitting shared atoms
// must not change which polyhedra and linkers are found. Only the virtual atoms and the size of
// the atom array differ.
TEST(BondingRun, RealFrameworksWithAndWithoutTransform)
{
  for (const Framework& f : frameworks) {
    for (bool transform : {false, true}) {
      SCOPED_TRACE(testing::Message() << f.file << (transform ? " with TRANSFORM" : ""));
      const std::string input = std::string(f.input) + "input\nstructure " + datapath(f.file) + "\n/input\n" +
                                (transform ? "option\ntransform\n/option\n" : "");
      RunResult r = runvornax({{"vnx.inp", input}}, {"vnx.inp"});
      ASSERT_EQ(r.status, 0) << r.errtext;
      EXPECT_TRUE(r.hasline("Found " + std::to_string(f.polyhedra) + " polyhedra."));
      // This prefix catches the warnings about vertex counts, so every metal centre must have
      // exactly the vertices its shape asks for.
      EXPECT_EQ(countlines(r, "WARNING: atom "), 0);
      EXPECT_TRUE(r.hasline("Found " + std::to_string(f.candidates) + " non-poly clusters."));
      EXPECT_TRUE(r.hasline("Found " + std::to_string(f.clusters) + " total clusters."));
      const int virt = transform ? f.virtualsplit : f.virtualplain;
      EXPECT_TRUE(r.hasline("Found a total of " + std::to_string(virt) + " virtual atoms."));
      // Total and labels must agree, so each virtual atom has to be reported once as reactive.
      EXPECT_EQ(countlines(r, "Labelled REACTIVE VIRTUAL atom "), virt);
      if (transform) {
        EXPECT_TRUE(r.hasline("Atom array expanded from " + std::to_string(f.atoms) + " to " +
                              std::to_string(f.atoms + f.duplicates)));
        // Counts by the words about the position, because an atom with both metal and other
        // neighbours also logs a plain line "Making a duplicate of" its number. Counting by that
        // prefix would include those lines too.
        const int placed = static_cast<int>(std::count_if(r.lines.begin(), r.lines.end(), [](const std::string& l) {
          return l.find(" at duplicate position: ") != std::string::npos;
        }));
        EXPECT_EQ(placed, f.duplicates);
      } else {
        // Without the option no atom may be added, so the line about the expanded array must not
        // appear.
        EXPECT_EQ(countlines(r, "Atom array expanded from "), 0);
      }
    }
  }
}
