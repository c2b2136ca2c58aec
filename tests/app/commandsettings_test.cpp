// The command file reader in-process: which settings and lists each line fills.
#include <gtest/gtest.h>

#include "app/commandfile_support.h"

using namespace vornax;

namespace {

// Uses non-fatal checks, so one wrong field does not hide the others. The caller indexes the
// element list before this runs, so it must first assert the list's size, as the test below does.
void expectelement(const Element& e, const std::string& name, double radius, int role)
{
  EXPECT_EQ(e.name, name);
  EXPECT_DOUBLE_EQ(e.radius, radius);
  EXPECT_EQ(e.role, role);
}

}  // namespace

TEST(CommandSettings, SmallCompleteFile)
{
  const char* text =
      "title\nTest run one\n/title\n"
      "element\nZn 1.2 metal\nO 0.7 reactive\nN 0.8\n/element\n"
      "input\nstructure frame.cif\n/input\n"
      "bond within 2.2\nn n o\n/bond\n"
      "poly\ntet zn o 2.0\n/poly\n"
      "option\nmcrun 1000\n/option\n"
      "output\nmcname run\n/output\n";
  Settings s;
  RunState st;
  Captured c = readtext(text, s, st);
  // ASSERT ends the test here if the read failed, so the checks below never judge half-filled
  // settings.
  ASSERT_TRUE(c.ok);

  // The title was written "Test run one": the reader stores it in lower case, as it does the
  // element names (Zn becomes zn).
  EXPECT_EQ(s.title, "test run one");
  EXPECT_TRUE(s.given_title && s.hastitle);
  ASSERT_EQ(st.inputstructure.elements.size(), 3u);
  // The third word of an element line sets the role: metal gives -1, reactive 1, and no word at
  // all 0, as for n.
  expectelement(st.inputstructure.elements[0], "zn", 1.2, -1);
  expectelement(st.inputstructure.elements[1], "o", 0.7, 1);
  expectelement(st.inputstructure.elements[2], "n", 0.8, 0);
  EXPECT_TRUE(s.given_elements);
  EXPECT_TRUE(s.given_input && s.given_structure);
  EXPECT_EQ(s.input_structure_name, "frame.cif");
  EXPECT_TRUE(s.given_bond);
  ASSERT_EQ(st.bondspec.size(), 1u);
  EXPECT_EQ(st.bondspec[0].name, "n");
  // The first word of "n n o" is the atom the rule is for and the rest are its partners, so n may
  // also bond to n.
  EXPECT_EQ(st.bondspec[0].partners, (std::vector<std::string>{"n", "o"}));
  // The 2.2 stands on the line that opens the block and is copied into the entry read inside it.
  EXPECT_DOUBLE_EQ(st.bondspec[0].within, 2.2);
  EXPECT_TRUE(s.given_poly);
  ASSERT_EQ(st.polyspec.size(), 1u);
  EXPECT_EQ(st.polyspec[0].type, 1);
  EXPECT_EQ(st.polyspec[0].centrename, "zn");
  EXPECT_EQ(st.polyspec[0].vertexname, "o");
  EXPECT_DOUBLE_EQ(st.polyspec[0].length, 2.0);
  EXPECT_TRUE(s.given_option && s.do_mcrun);
  EXPECT_EQ(s.run.mctrials, 1000);
  EXPECT_TRUE(s.given_output && s.givenmcname);
  EXPECT_EQ(s.run.mcname, "run");

  // Nothing else was asked for.
  EXPECT_FALSE(s.given_bond_input || s.given_mcpot || s.given_new_cell || s.given_seed || s.do_generate ||
               s.do_mctransform || s.run.doRDF || s.run.dolog || s.run.doOverlaps || s.run.cluster.use_small_move || s.given_ligand ||
               s.do_output_structure);
  EXPECT_TRUE(st.ligand.empty());
  // An mcrun line sets the trial count but leaves the frame interval at its default.
  EXPECT_EQ(s.run.mcfreq, 1);
  EXPECT_DOUBLE_EQ(s.gridmin, 3.0);
}

TEST(CommandSettings, DefaultsStayWithoutOptions)
{
  Settings s;
  RunState st;
  ASSERT_TRUE(readtext("element\nzn 1.2 metal\n/element\nbond\nzn o\n/bond\n", s, st).ok);
  // A freshly built Settings shows that the reader left the value alone; the literal on the next
  // check pins the default itself. Changing a default therefore means changing the numbers here
  // and in the tests that repeat them.
  const Settings d;
  EXPECT_EQ(s.gridmin, d.gridmin);
  EXPECT_EQ(s.gridmin, 3.0);
  EXPECT_EQ(s.run.mctrials, 2);
  EXPECT_EQ(s.run.mcfreq, 1);
  EXPECT_EQ(s.run.logfreq, 1000);
  EXPECT_EQ(s.logname, "MClog.txt");
  EXPECT_EQ(s.overlapname, "overlap");
  EXPECT_EQ(s.run.cluster.pCollective, 0.5);
  EXPECT_EQ(s.run.cluster.pLink, 0.5);
  EXPECT_EQ(s.polypad, 1.3);
  EXPECT_EQ(s.smallmovecriterion, 1e-06);
  EXPECT_EQ(s.jigsize, 0.1);
  ASSERT_EQ(st.bondspec.size(), 1u);
  // The bond block gives no "within", so its entry gets 2.0.
  EXPECT_DOUBLE_EQ(st.bondspec[0].within, 2.0);
}

TEST(CommandSettings, EveryOptionLine)
{
  const char* text =
      "option\n"
      "relax\nnodeloc\ntransform\nlabel\n"
      "collective 0.2 0.8\n"
      "rdf\n"
      "generate 4 2 x 6\n"
      "mcrun 50\nmcfreq 5\nlog 7\nmct 300.5\nmcsmall 0.05\nmcprob 3 1\n"
      "grid 4.5\nseed 2147483647\npolypad 1.6\ncheb 1.2\nsmallmove 0.002\n"
      "smallmis 0.03\ndampclash 0.7\njiggle 0.25\n"
      "/option\n";
  Settings s;
  RunState st;
  ASSERT_TRUE(readtext(text, s, st).ok);
  EXPECT_TRUE(s.given_relax_command && s.nodeloc && s.do_mctransform && s.do_label);
  // No line in the text names overlaps, so doOverlaps is switched on as a side effect of another
  // option.
  EXPECT_TRUE(s.run.cluster.doCollective && s.run.doOverlaps);
  EXPECT_DOUBLE_EQ(s.run.cluster.pCollective, 0.2);
  EXPECT_DOUBLE_EQ(s.run.cluster.pLink, 0.8);
  EXPECT_TRUE(s.run.doRDF);
  EXPECT_TRUE(s.do_generate);
  // From "generate 4 2 x 6" the word x is dropped and reading goes on, so the 6 moves up to third
  // place.
  EXPECT_EQ(s.generate.genN, (std::vector<std::int32_t>{4, 2, 6}));
  EXPECT_TRUE(s.do_mcrun);
  EXPECT_EQ(s.run.mctrials, 50);
  EXPECT_EQ(s.run.mcfreq, 5);
  EXPECT_TRUE(s.run.dolog);
  EXPECT_EQ(s.run.logfreq, 7);
  EXPECT_DOUBLE_EQ(s.run.mct, 300.5);
  EXPECT_TRUE(s.run.cluster.use_small_move);
  EXPECT_DOUBLE_EQ(s.run.cluster.smallmovesize, 0.05);
  EXPECT_TRUE(s.run.cluster.given_mcprobs);
  // The two mcprob numbers are kept as written, 3 and 1, and not scaled to add up to one.
  EXPECT_DOUBLE_EQ(s.run.cluster.bigprob, 3.0);
  EXPECT_DOUBLE_EQ(s.run.cluster.smallprob, 1.0);
  EXPECT_TRUE(s.given_grid);
  EXPECT_DOUBLE_EQ(s.gridmin, 4.5);
  EXPECT_TRUE(s.given_seed);
  EXPECT_EQ(s.run.seed, 2147483647);  // the largest 32-bit integer; one more is refused
  EXPECT_DOUBLE_EQ(s.polypad, 1.6);
  EXPECT_TRUE(s.chebyshev);
  // A number after cheb turns the feature on with that value; the word auto, read further down,
  // turns on both flags and leaves cheb at 1.0.
  EXPECT_FALSE(s.use_auto_chebyshev);
  EXPECT_DOUBLE_EQ(s.cheb, 1.2);
  EXPECT_DOUBLE_EQ(s.smallmovecriterion, 0.002);
  EXPECT_TRUE(s.criterion_mis);
  EXPECT_DOUBLE_EQ(s.smallmiscriterion, 0.03);
  EXPECT_DOUBLE_EQ(s.dampclash, 0.7);
  EXPECT_TRUE(s.do_jiggle);
  EXPECT_DOUBLE_EQ(s.jigsize, 0.25);

  // A new pair of objects, so nothing set by the long text above can satisfy these checks.
  Settings a;
  RunState sta;
  ASSERT_TRUE(readtext("option\ncheb auto\n/option\n", a, sta).ok);
  EXPECT_TRUE(a.chebyshev && a.use_auto_chebyshev);
  EXPECT_DOUBLE_EQ(a.cheb, 1.0);
}

TEST(CommandSettings, SkippedLinesSetNothing)
{
  const char* text =
      "option\nmcrun x\nmcfreq\nlog abc\nmcprob 3\nmcprob 3 -1\nseed -5\ngrid .5\nmcsmall\ncheb\n"
      "collective 1.5\ncollective 0.3 7\n/option\n"
      "input\nnew cell 1 2 3 90 90\nnew structure\nstructure\n/input\n"
      "element\nzn -1\nco\n/element\n"
      "poly\ntet zn o x\nhex zn o 2\ntet zn o\n/poly\n"
      "bond\nzn\n/bond\n"
      "output\nstructure\nunknown x\n/output\n";
  Settings s;
  RunState st;
  // Lines with missing, malformed or out-of-range values do not fail the read: it still returns
  // ok. A misplaced closing keyword does fail it, as StopsKeepWhatWasRead shows.
  ASSERT_TRUE(readtext(text, s, st).ok);
  const Settings d;
  EXPECT_FALSE(s.do_mcrun || s.run.cluster.given_mcprobs || s.given_seed || s.given_grid || s.run.cluster.use_small_move || s.chebyshev ||
               s.given_new_cell || s.given_new_structure || s.given_structure || s.do_output_structure);
  EXPECT_EQ(s.run.mctrials, d.run.mctrials);
  EXPECT_EQ(s.run.mcfreq, d.run.mcfreq);
  EXPECT_TRUE(s.run.dolog);  // "log abc" still turns logging on
  EXPECT_EQ(s.run.logfreq, 1000);
  EXPECT_EQ(s.run.seed, 0);
  EXPECT_EQ(s.gridmin, 3.0);
  // "mcprob 3 -1" has a good first number, yet bigprob stays at 1.0: the pair is taken whole or
  // not at all, unlike the collective pair below.
  EXPECT_EQ(s.run.cluster.bigprob, 1.0);
  EXPECT_EQ(s.run.cluster.smallprob, 1.0);
  // The bad first probability leaves both alone; a later valid p sets both
  // and its bad q leaves the link probability at p.
  EXPECT_TRUE(s.run.cluster.doCollective);
  EXPECT_DOUBLE_EQ(s.run.cluster.pCollective, 0.3);
  EXPECT_DOUBLE_EQ(s.run.cluster.pLink, 0.3);
  // The line gives five numbers where a cell takes six, and none of them is stored.
  EXPECT_TRUE(s.generate.newcellparam.empty());
  EXPECT_TRUE(st.inputstructure.elements.empty());
  // The flag records that an element block was seen, not that it held a usable line, so it can be
  // true while the list is empty.
  EXPECT_TRUE(s.given_elements);
  // Three ways to lose a poly line: a length that is not a number, an unknown shape word (hex),
  // and no length.
  EXPECT_TRUE(st.polyspec.empty());
  EXPECT_TRUE(st.bondspec.empty());
}

TEST(CommandSettings, RepeatedBlocksAndLines)
{
  const char* text =
      "title\nOne\n/title\ntitle\nTwo # last\n/title\n"
      "element\nzn 1.2 m\n/element\nelement\ncu 1.3 m\n/element\n"
      "bond within 2.5\nn n o\n/bond\nbond\nc c\n/bond\n"
      "poly\noct cu o 2.1\n/poly\npoly\nbar c c 1.4\nsquare pt n 2.0\ntriangle b o 1.3\n/poly\n"
      "input\nnew cell 1 2 3 4 5 6\nnew cell 10 11 12 90 91 92 extra\nstructure A.cif\nstructure B.cif\n/input\n"
      "option\ngenerate 1 2 3\ngenerate 7\nmcfreq 3\nmcfreq 4\n/option\n"
      "output\nmcname A\nmcname B\nrdfname RDF\nstructure Out.CIF\noverlap Ov\nlogname L\n"
      "polyhedra P\nclusters C\nbonds BL\nangles AN\nclash CL\nbonding BO\n/output\n";
  Settings s;
  RunState st;
  ASSERT_TRUE(readtext(text, s, st).ok);
  // Inside a title block the # and what follows it stay part of the text. The second block
  // replaces the first title.
  EXPECT_EQ(s.title, "two # last");
  // Elements, bond rules and polyhedra add up over repeated blocks, while single values such as
  // mcfreq keep the last one read.
  ASSERT_EQ(st.inputstructure.elements.size(), 2u);
  EXPECT_EQ(st.inputstructure.elements[1].name, "cu");
  ASSERT_EQ(st.bondspec.size(), 2u);
  EXPECT_DOUBLE_EQ(st.bondspec[0].within, 2.5);
  EXPECT_DOUBLE_EQ(st.bondspec[1].within, 2.0);  // a new block starts again from 2.0
  ASSERT_EQ(st.polyspec.size(), 4u);
  // The shape word picks the type number: oct 2, bar 5, square 4 and triangle 3, with tet as 1 in
  // the first test. The entries stay in file order across both blocks.
  EXPECT_EQ(st.polyspec[0].type, 2);
  EXPECT_EQ(st.polyspec[1].type, 5);
  EXPECT_EQ(st.polyspec[2].type, 4);
  EXPECT_EQ(st.polyspec[3].type, 3);
  EXPECT_DOUBLE_EQ(st.polyspec[3].length, 1.3);
  // The later cell replaces all six numbers, and the seventh word, "extra", is ignored.
  EXPECT_EQ(s.generate.newcellparam, (std::vector<double>{10, 11, 12, 90, 91, 92}));
  EXPECT_EQ(s.input_structure_name, "B.cif");
  // The second generate line replaces the whole list: the result is {7}, neither {1, 2, 3, 7} nor
  // {7, 2, 3}.
  EXPECT_EQ(s.generate.genN, (std::vector<std::int32_t>{7}));
  EXPECT_EQ(s.run.mcfreq, 4);
  EXPECT_EQ(s.run.mcname, "B");
  // The RDF base name is stored in lower case, unlike the other output names here, which keep
  // their capitals.
  EXPECT_EQ(s.rdfbasename, "rdf");
  EXPECT_TRUE(s.givenrdfbasename);
  EXPECT_EQ(s.output_structure_name, "Out.CIF");
  EXPECT_EQ(s.overlapname, "Ov");
  EXPECT_EQ(s.logname, "L");
  EXPECT_TRUE(s.do_output_structure && s.do_output_poly && s.do_output_clusters && s.do_output_bonds &&
              s.do_output_angles && s.do_output_mismatches && s.do_output_bonding);
  EXPECT_EQ(s.output_poly_name, "P");
  EXPECT_EQ(s.output_clusters_name, "C");
  EXPECT_EQ(s.output_bonds_name, "BL");
  EXPECT_EQ(s.output_angles_name, "AN");
  // The output keyword is clash, but the fields it fills are called mismatches.
  EXPECT_EQ(s.output_mismatches_name, "CL");
  EXPECT_EQ(s.output_bonding_name, "BO");
}

TEST(CommandSettings, InputFileNames)
{
  Settings s;
  RunState st;
  // Keywords match in any case (Bonding, MCPOT), while the file names after them keep theirs,
  // which matters where file names are case-sensitive.
  ASSERT_TRUE(readtext("input\nBonding My.Bonds\nMCPOT Pot.TXT\nnew structure New.CIF\n/input\n", s, st).ok);
  EXPECT_TRUE(s.given_bond_input && s.given_mcpot && s.given_new_structure);
  EXPECT_EQ(s.input_bonding_name, "My.Bonds");
  EXPECT_EQ(s.mcpotname, "Pot.TXT");
  EXPECT_EQ(s.new_structure_name, "New.CIF");
}

TEST(CommandSettings, LigandTemplates)
{
  Settings s;
  RunState st;
  st.ligand.resize(3);  // left over from elsewhere: reading starts a fresh list
  const char* text =
      "ligand\nC 0.0 1.0 2.0\nn -1.2 0.0 0.7\nh 1 2\n/ligand\n"
      "ligand\n/ligand\n"
      "ligand # unclosed at the end\nO 1e-1 2.5x 3";
  Captured c = readtext(text, s, st);
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(s.given_ligand);
  // Three blocks give three templates; adding them to the three left over would give 6.
  ASSERT_EQ(st.ligand.size(), 3u);
  // "h 1 2" lacks its third coordinate, so the atom is left out of both names and positions, which
  // must stay the same length.
  EXPECT_EQ(st.ligand[0].names, (std::vector<std::string>{"c", "n"}));
  ASSERT_EQ(st.ligand[0].positions.size(), 2u);
  EXPECT_DOUBLE_EQ(st.ligand[0].positions[1].x, -1.2);
  EXPECT_DOUBLE_EQ(st.ligand[0].positions[1].y, 0.0);
  EXPECT_DOUBLE_EQ(st.ligand[0].positions[1].z, 0.7);
  // An empty block still takes its place in the list, so a template's index follows the order of
  // the blocks.
  EXPECT_TRUE(st.ligand[1].names.empty() && st.ligand[1].positions.empty());
  // The last block has neither a closing line nor a final newline, and its atom is kept all the
  // same.
  ASSERT_EQ(st.ligand[2].positions.size(), 1u);
  EXPECT_EQ(st.ligand[2].names[0], "o");
  EXPECT_DOUBLE_EQ(st.ligand[2].positions[0].x, 0.1);
  // "2.5x" is read as 2.5: a coordinate takes the leading number and ignores what trails it.
  EXPECT_DOUBLE_EQ(st.ligand[2].positions[0].y, 2.5);
  EXPECT_DOUBLE_EQ(st.ligand[2].positions[0].z, 3.0);
  EXPECT_TRUE(st.ligand[0].atoms.empty() && st.ligand[0].elements.empty());
}

TEST(CommandSettings, StopsKeepWhatWasRead)
{
  Settings s;
  RunState st;
  Captured c = readtext("element\nzn 1.2 m\n/element\noption\nmcrun 5\n/poly\nmcfreq 9\n/option\n", s, st);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.lines.back(), "FATAL: /poly keyword, not in poly block.");
  EXPECT_EQ(st.inputstructure.elements.size(), 1u);
  EXPECT_TRUE(s.do_mcrun);
  EXPECT_EQ(s.run.mctrials, 5);
  // The stop comes at /poly, so "mcfreq 9" after it is never applied, while "mcrun 5" before it
  // stays in force. A caller must check the result before using the settings.
  EXPECT_EQ(s.run.mcfreq, 1);

  Settings m;
  RunState stm;
  // These two templates must survive: the list is started afresh only once the file can be read.
  stm.ligand.resize(2);
  const Captured missing = capturecerr([&](Messages& log) { return readcommands(log, "/nonexistent/vnx.inp", m, stm); });
  EXPECT_FALSE(missing.ok);
  // Comparing the whole list also proves that this is the one message printed.
  EXPECT_EQ(missing.lines, (std::vector<std::string>{"Problem! Cannot read file /nonexistent/vnx.inp"}));
  EXPECT_EQ(stm.ligand.size(), 2u);  // nothing set
}
