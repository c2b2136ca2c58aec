// Validation of the command file's logic: its rules in order, each fatal one
// ending the check and the run, and the completion of the move weights.
#include <gtest/gtest.h>

#include "app/commandfile_support.h"

using namespace vornax;

namespace {

using Lines = std::vector<std::string>;

// The shared pieces each hold one block with valid content. Cases join them as plain text and
// leave out or add one piece, so the difference from an input that passes is the rule under test.
const std::string elements = "element\nzn 1.2 metal\no 0.7 r\n/element\n";
const std::string bonds = "bond\nzn o\n/bond\n";
// This block counts as requested output but gives neither an MCNAME nor an RDFNAME, so cases built
// on it without the names below draw the missing-name messages when they ask for mcrun or rdf.
const std::string output = "output\nlogname x.log\n/output\n";
// Cases append this as a second output block after the one in base. It supplies both names, which
// keeps the naming messages out of cases that test something else.
const std::string named = "output\nmcname run\nrdfname r\n/output\n";
// Two poly lines and one ligand make three types, and GENERATE wants one number per type,
// polyhedra first. So "generate 10 5" is one short, while "generate 10 5 3" matches.
const std::string twopolys = "poly\ntet zn o 2.0\noct zn o 2.1\n/poly\n";
const std::string oneligand = "ligand\nc 0 0 0\n/ligand\n";
// The smallest input that passes without a warning; the "plain" case below proves it. A new rule
// that rejects or warns about this text would disturb most cases here.
const std::string base = elements + bonds + output;

// The closing tag is joined on directly, so the last option line must bring its own newline or it
// would run into "/option".
std::string options(const std::string& lines) { return "option\n" + lines + "/option\n"; }

// Both tables use this type, but compare it differently. The fatal test adds the opening line and
// the stop lines around expected, while the passing test cuts the output between two marker lines,
// so expected holds just the warnings and notes.
struct RuleCase {
  const char* what;
  std::string text;
  Lines expected;  // validation's lines after "Entering validation process."
};

// A fatal rule is followed by these two lines, whichever rule it was, so the loop adds them
// instead of each case repeating them.
const Lines stoplines = {"Stopping execution due to invalid input logic.",
                         "Cretans are liars, said Pheristos the Cretan."};

}  // namespace

// Each case goes through the whole program as command file text, so parsing and validation are
// tested together. The lists must match exactly: a second rule reporting after the first fatal one
// would add a line and fail the case.
TEST(Validation, FatalRulesInOrder)
{
  const std::string generatewarn = "GENERATE function invoked, checking:";
  // Several cases break two rules at once to pin which is checked first. With "mct 0.0" written
  // before "grid 0", the GRID message alone is expected, so the order is that of the rules and not
  // of the input lines. Likewise the missing mcsmall is reported before mcrun 0 and mcfreq 0.
  // Moving a rule in the validation code changes these results. Warnings printed ahead of the
  // fatal line belong to the expected text too.
  const RuleCase cases[] = {
      {"nothing at all", "", {"FATAL: No elements given.", "Quorvane multipass."}},
      {"element block without a valid element", "element\nzn x\nco\n/element\n" + bonds + output,
       {"FATAL: No elements given.", "Quorvane multipass."}},
      {"elements only", elements,
       {"WARNING: no output requested. Really?", "FATAL: No cluster-building information.",
        "Please provide at least one of: BOND block, POLY block."}},
      {"empty bond block", elements + output + "bond within 2.5\nzn\n/bond\n",
       {"WARNING: BOND block given but I have no bond specifications. Really?",
        "FATAL: no bond or poly specifications given, cannot build clusters!"}},
      {"poly lines all skipped", elements + output + "poly\ntet zn o x\n/poly\n",
       {"WARNING: POLY block given but I have no poly specifications. Really?",
        "FATAL: no bond or poly specifications given, cannot build clusters!"}},
      {"all three functions", base + options("mcrun 5\ntransform\ngenerate 1\n"),
       {"FATAL: cannot invoke GENERATE and RUN together."}},
      {"generate and transform", base + options("transform\ngenerate 1\n"),
       {"FATAL: cannot invoke GENERATE and TRANSFORM together."}},
      {"run and transform", base + options("mcrun 5\ntransform\n"), {"FATAL: cannot invoke RUN and TRANSFORM together."}},
      {"generate counts short", elements + output + twopolys + oneligand + options("generate 10 5\n"),
       {generatewarn, "I am aware of 2 polyhedral types and 1 ligand types.", "I am aware of 2 numbers to make.",
        "FATAL: cannot get numbers for generation."}},
      {"generate without a cell", elements + output + twopolys + oneligand + options("generate 10 5 3\n"),
       {generatewarn, "I am aware of 2 polyhedral types and 1 ligand types.", "I am aware of 3 numbers to make.",
        "FATAL: GENERATE function requires NEW CELL in input to create box."}},
      // An empty template may be asked for 0 copies, never more.
      {"copies of an empty ligand", elements + output + twopolys + oneligand + "ligand\n/ligand\n" +
           "input\nnew cell 10 10 10 90 90 90\n/input\n" + options("generate 10 5 3 2\n"),
       {generatewarn, "I am aware of 2 polyhedral types and 2 ligand types.", "I am aware of 4 numbers to make.",
        "FATAL: ligand spec 2 has no atoms; GENERATE cannot make 2 copies of it."}},
      {"rdf without rdfname", base + options("rdf\n"), {"ERROR: I need an RDFNAME for RDF output files."}},
      {"rdf in a run without mcname", base + options("rdf\nmcrun 5\n"),
       {"WARNING: no MCNAME given to name file output?", "ERROR: need an MCNAME for RDF output files during MC run."}},
      {"weights without small moves", base + options("mcprob 3 1\n"),
       {"FATAL: must specify mcsmall option if giving big and small weights."}},
      {"mcrun 0", base + named + options("mcrun 0\n"),
       {"WARNING: MCFREQ exceeds MCTRIALS, really?", "FATAL: MCRUN of 0 trials cannot run; give at least 1."}},
      {"mcfreq 0", base + options("mcfreq 0\n"), {"FATAL: MCFREQ of 0 trials per frame cannot run; give at least 1."}},
      {"log 0", base + options("log 0\n"), {"FATAL: LOG of 0 trials per line cannot run; give at least 1."}},
      {"grid 0.0", base + options("grid 0.0\n"), {"FATAL: GRID box size of 0 cannot be used; give a size above 0."}},
      {"mct 0", base + options("mct 0\n"), {"FATAL: MCT of 0 kelvin cannot be used; give a finite temperature above 0."}},
      {"mct overflowing", base + options("mct 1e999\n"),
       {"FATAL: MCT of inf kelvin cannot be used; give a finite temperature above 0."}},
      {"mct whose factor overflows", base + options("mct 1e-310\n"),
       {"FATAL: MCT of 1e-310 kelvin is too close to 0: the Metropolis factor 1000/(R T) overflows; give a higher "
        "temperature."}},
      {"mcsmall overflowing", base + options("mcsmall 1e999\n"),
       {"FATAL: MCSMALL step of inf angstrom cannot be used; give a finite step size."}},
      {"mct before mcsmall", base + options("mcsmall 1e999\nmct 0\n"),
       {"FATAL: MCT of 0 kelvin cannot be used; give a finite temperature above 0."}},
      {"grid before mct", base + options("mct 0.0\ngrid 0\n"),
       {"FATAL: GRID box size of 0 cannot be used; give a size above 0."}},
      {"zero values after the weights rule", base + options("mcrun 0\nmcfreq 0\nmcprob 1 1\n"),
       {"WARNING: no MCNAME given to name file output?",
        "FATAL: must specify mcsmall option if giving big and small weights."}},
      {"zero values before the weights note", base + named + options("mcfreq 0\nlog 0\nmcsmall 0.1\n"),
       {"FATAL: MCFREQ of 0 trials per frame cannot run; give at least 1."}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = runcommands(c.text);
    // The list is built in printing order: the opening line, the warnings and the fatal message of
    // the case, then the stop lines.
    Lines expected{"Entering validation process."};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.insert(expected.end(), stoplines.begin(), stoplines.end());
    EXPECT_EQ(linesbetween(r.lines, "Input okay, continuing.", ""), expected) << r.errtext;
    // A fatal rule must also reach the caller as exit status 1, since a script may look at nothing
    // else.
    EXPECT_EQ(r.status, 1);
  }
}

// Warnings and notes must not stop the run. Each case expects its exact messages, with an empty
// list where silence is required, and then looks for the first step after validation.
TEST(Validation, PassingInputsWithTheirWarnings)
{
  // Several cases are the near side of a fatal one above: "generate 10 5 3 0" passes because the
  // empty second ligand gets 0 copies, where a last number of 2 is fatal. In the mcfreq case, 50
  // trials per frame against a run of 20 is a warning and nothing more.
  const RuleCase cases[] = {
      {"plain", base, {}},
      {"no output", elements + bonds, {"WARNING: no output requested. Really?"}},
      {"poly block empty beside bonds", base + "poly\n/poly\n",
       {"WARNING: POLY block given but I have no poly specifications. Really?"}},
      {"poly only", elements + output + twopolys, {}},
      {"frames rarer than trials, no mcname", base + options("mcfreq 50\nmcrun 20\n"),
       {"WARNING: no MCNAME given to name file output?", "WARNING: MCFREQ exceeds MCTRIALS, really?"}},
      {"small moves without weights", base + options("mcsmall 0.1\n"),
       {"NOTE: no explicit MC big/small probability weights given.", "   Setting equal probability weights for both."}},
      {"small moves with weights", base + options("mcsmall 0.1\nmcprob 3 1\n"), {}},
      {"generate complete", elements + output + twopolys + oneligand + options("generate 10 5 3\n") +
                                "input\nnew cell 20 20 20 90 90 90\n/input\n",
       {"GENERATE function invoked, checking:", "I am aware of 2 polyhedral types and 1 ligand types.",
        "I am aware of 3 numbers to make."}},
      {"no copies of an empty ligand", elements + output + twopolys + oneligand + "ligand\n/ligand\n" +
           "input\nnew cell 10 10 10 90 90 90\n/input\n" + options("generate 10 5 3 0\n"),
       {"GENERATE function invoked, checking:", "I am aware of 2 polyhedral types and 2 ligand types.",
        "I am aware of 4 numbers to make."}},
      {"rdf with rdfname", base + named + options("rdf\n"), {}},
      {"rdf in a run with mcname", base + named + options("rdf\nmcrun 5\nmcfreq 5\nlog 1\ngrid 0.5\n"), {}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = runcommands(c.text);
    // Both markers are left out of the result, so a case without messages compares with an empty
    // list.
    EXPECT_EQ(linesbetween(r.lines, "Entering validation process.", "Input logic valid, proceeding."), c.expected)
        << r.errtext;
    // The index is needed for the next line of output as well. The two asserts below end the test
    // before a negative or too large index could be used on r.lines.
    const int valid = r.lineindex("Input logic valid, proceeding.");
    ASSERT_GE(valid, 0) << r.errtext;
    ASSERT_GT(r.lines.size(), static_cast<std::size_t>(valid) + 1);
    // rfind with position 0 can match only at the start, so this is a prefix test. The seed that
    // follows is left open.
    EXPECT_EQ(r.lines[valid + 1].rfind("Initiating Mersenne Twister with seed ", 0), 0u);
  }
  // The exit status is checked for the plain input alone; the cases above are followed just as far
  // as the seed line.
  RunResult plain = runcommands(base);
  EXPECT_EQ(plain.status, 0) << plain.errtext;
}

// This test calls validate directly on Settings, because the weights it fills in do not show in
// the program's messages.
TEST(Validation, MoveWeightsCompletedOnlyForSmallMovesWithoutWeights)
{
  // Sets the three flags a passing check looks for. The matching data, an element and a bond
  // specification, sit in st below, and both halves are needed: a flag without data is refused
  // too.
  auto ready = [] {
    Settings s;
    s.given_elements = s.given_output = s.given_bond = true;
    return s;
  };
  RunState st;
  st.inputstructure.elements.push_back(Element("zn", -1, 1.2));
  st.bondspec.push_back(Bondspec{"zn", {"o"}, 2.0});

  Settings small = ready();
  small.run.cluster.use_small_move = true;
  small.run.cluster.bigprob = 4.0;  // as if set elsewhere: the note sets both to 1
  small.run.cluster.smallprob = 0.25;
  // With small moves on and given_mcprobs left unset, the 4.0 and 0.25 must both become 1.0, which
  // gives the two kinds of move equal weight.
  EXPECT_TRUE(validate(small, st).ok);
  EXPECT_EQ(small.run.cluster.bigprob, 1.0);
  EXPECT_EQ(small.run.cluster.smallprob, 1.0);

  // The opposite case: given_mcprobs is set, so 3.0 and 0.5 must survive. They differ from 1.0 and
  // from each other, so an overwrite or a swap would show.
  Settings given = ready();
  given.run.cluster.use_small_move = given.run.cluster.given_mcprobs = true;
  given.run.cluster.bigprob = 3.0;
  given.run.cluster.smallprob = 0.5;
  Captured c = validate(given, st);
  EXPECT_TRUE(c.ok);
  // The exact list proves that the note about missing weights is not printed here.
  EXPECT_EQ(c.lines, (Lines{"Entering validation process.", "Input logic valid, proceeding."}));
  EXPECT_EQ(given.run.cluster.bigprob, 3.0);
  EXPECT_EQ(given.run.cluster.smallprob, 0.5);

  // A failed check writes nothing.
  Settings failing = ready();
  failing.run.cluster.use_small_move = true;
  failing.run.cluster.bigprob = 4.0;
  // The zero mcfreq is fatal, and that rule comes before the weights are completed. Without it
  // these settings would pass and bigprob would turn from 4.0 into 1.0.
  failing.run.mcfreq = 0;
  EXPECT_FALSE(validate(failing, st).ok);
  EXPECT_EQ(failing.run.cluster.bigprob, 4.0);
}

// Here the element table is filled but the block flag is not set. The reverse, a block that yields
// no valid element, is a case in FatalRulesInOrder.
TEST(Validation, ElementsNeedBothTheBlockAndATable)
{
  RunState st;
  st.inputstructure.elements.push_back(Element("zn", -1, 1.2));
  st.bondspec.push_back(Bondspec{"zn", {"o"}, 2.0});
  // given_output is unset as well, yet no output warning is expected: the element rule comes first
  // and ends the check.
  Settings noblock;
  noblock.given_bond = true;
  Captured c = validate(noblock, st);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.lines, (Lines{"Entering validation process.", "FATAL: No elements given.", "Quorvane multipass."}));
}
