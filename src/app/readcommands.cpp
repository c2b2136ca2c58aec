// The command file reader: blocks of lines that fill the run settings, the
// element table and the specification lists, each accepted line confirmed on
// the messages.
#include <vornax/app/readcommands.h>

#include <fstream>

#include <vornax/core/text.h>
#include <vornax/core/files.h>
#include <vornax/core/messages.h>
#include <vornax/core/numbers.h>

namespace vornax {

namespace {

// The value none has two uses: no block is open, and a word that neither opens nor closes one.
enum class Block { none, title, element, input, bond, poly, option, output, ligand };

struct Blockword {
  const char* name;  // opening word; the closing word is "/" + name
  Block block;
};

// Searched by word in openingblock and by value in blockname. Closing words come from the same
// rows, so a new block needs one row here, plus a case in openblock and in dataline.
const Blockword blockwords[] = {
    {"title", Block::title},   {"element", Block::element}, {"input", Block::input},
    {"bond", Block::bond},     {"poly", Block::poly},       {"option", Block::option},
    {"output", Block::output}, {"ligand", Block::ligand},
};

// One command line in both forms. The two word lists match one to one, since
// lowering changes no separator.
struct Commandline {
  std::string lower;                    // the whole line, A-Z lowered; quoted by messages
  std::vector<std::string> words;       // as written (file names)
  std::vector<std::string> lowerwords;  // keywords and names
};

// Only the word lists lose a trailing comment. The lower member keeps the full text, so messages
// and the stored title still show whatever follows a "#".
Commandline splitline(const std::string& text)
{
  Commandline line;
  line.lower = lowerCaseVersion(text);
  line.words = chop(text, " \t");
  line.lowerwords = chop(line.lower, " \t");
  // A comment runs from the first word that begins with "#".
  for (std::size_t i = 0; i < line.lowerwords.size(); ++i) {
    // Only a "#" at the start of a word counts: "mct 300 # warm" leaves the words mct and 300,
    // while "run#2" stays whole. A line that is all comment ends up with no words, and
    // readcommands skips it.
    if (line.lowerwords[i][0] == '#') {
      // Both lists are cut at the same index, so a keyword at position i in one still has its
      // as-written form at i in the other.
      line.words.resize(i);
      line.lowerwords.resize(i);
      break;
    }
  }
  return line;
}

// With a start position of 0, rfind can match nowhere but at the front, so this is a plain prefix
// test that does not search the rest of the word.
bool beginswith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }

// A line whose first word is no keyword of its block would otherwise vanish
// without a word: a typo would drop an input or an output from the run.
void unknownkeyword(Messages& log, const char* block, const Commandline& line)
{
  say(log, "WARNING: unknown keyword in ", block, " block, line ignored: ", line.lower);
}

// The whole word must match, so "bonds" opens nothing. Callers pass the lowered word, which makes
// BOND and bond the same.
Block openingblock(const std::string& word)
{
  for (const Blockword& b : blockwords)
    if (word == b.name) return b.block;
  return Block::none;
}

// The block a closing word belongs to, or none when the word closes nothing.
Block closingblock(const std::string& word)
{
  // The empty test guards the look at the first character. "/bond" is stripped to "bond" and found
  // in the table; a lone "/" or an unknown name such as "/foo" gives none, and readcommands then
  // treats the line as data.
  if (word.empty() || word[0] != '/') return Block::none;
  return openingblock(word.substr(1));
}

// Turns a block back into its word for messages. The table has no row for none, so that value
// gives an empty string.
const char* blockname(Block block)
{
  for (const Blockword& b : blockwords)
    if (b.block == block) return b.name;
  return "";
}

// State that lives only while one file is read.
struct Reader {
  Block open = Block::none;
  double bondwithin = 2.0;  // distance given to every spec of the open BOND block
};

// Marks the block as open, so that readcommands sends the following lines to dataline, and records
// that it was seen. Further words on the opening line matter for BOND alone, where "within" and a
// number may follow.
void openblock(Messages& log, Block block, const Commandline& line, Reader& reader, Settings& settings, RunState& state)
{
  reader.open = block;
  switch (block) {
  case Block::title:
    say(log, "Found TITLE block.");
    settings.given_title = true;
    break;
  case Block::element:
    say(log, "Found ELEMENT block.");
    settings.given_elements = true;
    break;
  case Block::input:
    say(log, "Found INPUT block.");
    settings.given_input = true;
    break;
  case Block::bond: {
    say(log, "Found BOND block.");
    settings.given_bond = true;
    // Put back to the default at each BOND block, so a distance given to one block does not carry
    // over: after "bond within 1.8" and its "/bond", a plain "bond" uses 2.0 again.
    reader.bondwithin = 2.0;
    const std::vector<std::string>& w = line.lowerwords;
    // The size test comes first because w[1] and w[2] are read after it. If any part fails, the
    // default distance stands.
    if (w.size() > 2 && w[1] == "within" && beginswithdigit(w[2])) {
      reader.bondwithin = leadingdouble(w[2]);
      say(log, "This block: bondwithin set to ", reader.bondwithin);
    }
    break;
  }
  case Block::poly:
    say(log, "Found POLY block.");
    settings.given_poly = true;
    break;
  case Block::option:
    say(log, "Found OPTION block.");
    settings.given_option = true;
    break;
  case Block::output:
    say(log, "Found OUTPUT block.");
    settings.given_output = true;
    break;
  case Block::ligand:
    say(log, "Found LIGAND block.");
    settings.given_ligand = true;
    // Each LIGAND block starts its own template here, before any of its lines are read. ligandline
    // relies on this, since it adds atoms to the last template in the list.
    state.ligand.push_back(Ligand{});
    break;
  case Block::none:
    break;
  }
}

void titleline(Messages& log, const Commandline& line, Settings& settings)
{
  // Each line of the block replaces the title, so the last one stays. The text is the lowered form
  // of the line.
  settings.title = line.lower;
  settings.hastitle = true;
  say(log, "Title: ", line.lower);
}

// Reads "name radius" with an optional role word, so "zn 1.2 metal" gives the element zn, radius
// 1.2, as a metal. Elements are appended in file order, with no check for a name already present.
void elementline(Messages& log, const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 2) return;
  if (!beginswithdigit(w[1])) {
    say(log, "Skipping line ", line.lower, " in element block.");
    return;
  }
  int role = roleordinary;
  // One letter decides the role: r for reactive, m for metal. A word cannot begin with both, so
  // the order of the two tests does not matter; other words leave the role ordinary.
  if (w.size() > 2 && beginswith(w[2], "r")) role = rolereactive;
  if (w.size() > 2 && beginswith(w[2], "m")) role = rolemetal;
  const Element element(w[0], role, leadingdouble(w[1]));
  state.inputstructure.elements.push_back(element);
  say(log, "Found element ", element.name, " , ", element.radius);
  if (role == rolereactive) say(log, "Element ", element.name, " is REACTIVE.");
  if (role == rolemetal) say(log, "Element ", element.name, " is METAL.");
}

// Keywords are compared in lowered form, but file names are taken from the words as written,
// because case can matter in a file name. The same index serves both lists.
void inputline(Messages& log, const Commandline& line, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  const std::vector<std::string>& as = line.words;
  auto skip = [&log, &line] { say(log, "Skipping line ", line.lower, " in input block."); };
  // Every branch below may read the second word, so a shorter line must stop here.
  if (w.size() < 2) {
    skip();
    return;
  }
  if (w[0] == "structure") {
    settings.given_structure = true;
    settings.input_structure_name = as[1];
    say(log, "Will read input structure from ", as[1]);
  } else if (w[0] == "bonding") {
    settings.given_bond_input = true;
    settings.input_bonding_name = as[1];
    say(log, "Will read input bonding from ", as[1]);
  } else if (w[0] == "mcpot") {
    settings.given_mcpot = true;
    settings.mcpotname = as[1];
    say(log, "Will read MC potential from ", as[1]);
  } else if (w[0] == "new" && w[1] == "structure") {
    // The file name is the third word on this line, one further than the general length test
    // covers.
    if (w.size() < 3) {
      skip();
      return;
    }
    settings.given_new_structure = true;
    settings.new_structure_name = as[2];
    say(log, "New structure given in file ", as[2]);
  } else if (w[0] == "new" && w[1] == "cell") {
    // Eight words are needed: "new", "cell" and six numbers, which are words 2 to 7 counting from
    // 0.
    if (w.size() < 8) {
      skip();
      return;
    }
    say(log, "New cell params from line ", line.lower);
    settings.given_new_cell = true;
    // Emptied first so that a second "new cell" line replaces the six values instead of adding six
    // more.
    settings.generate.newcellparam.clear();
    for (std::size_t i = 2; i < 8; ++i) settings.generate.newcellparam.push_back(leadingdouble(w[i]));
  } else if (w[0] != "new") {
    unknownkeyword(log, "INPUT", line);
  }
}

// The first word is the name and all later words are its partners. In a block opened with "bond
// within 1.8", the line "si o n" gives name si, partners o and n, and distance 1.8.
void bondline(Messages& log, const Commandline& line, const Reader& reader, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 2) return;
  say(log, "Bonding: ", line.lower);
  Bondspec spec;
  spec.name = w[0];
  spec.partners.assign(w.begin() + 1, w.end());
  // Copied into the spec because the reader's value is reset when the next BOND block opens.
  spec.within = reader.bondwithin;
  state.bondspec.push_back(spec);
}

// Reads shape, centre, vertex and bond length in that order: "tet si o 1.61" stores type 1, centre
// si, vertex o and length 1.61. Words after the fourth are not used.
void polyline(Messages& log, const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 4) return;
  if (!beginswithdigit(w[3])) {
    say(log, "Skipping line ", line.lower, " in poly block.");
    return;
  }
  // Ties the first letters of a shape word to the type number stored in the spec. Matching by
  // prefix lets both "tet" and "tetrahedron" pass, and no prefix here begins another, so the row
  // order is free.
  struct Kind {
    const char* prefix;
    int type;
    const char* message;
  };
  static const Kind kinds[] = {
      {"tet", 1, "Found TETrahedron on line: "}, {"oct", 2, "Found OCTrahedron on line: "},
      {"tri", 3, "Found TRIangle on line: "},    {"squ", 4, "Found SQUare on line: "},
      {"bar", 5, "Found BAR on line: "},
  };
  for (const Kind& k : kinds) {
    if (!beginswith(w[0], k.prefix)) continue;
    Polyspec spec;
    spec.type = k.type;
    spec.centrename = w[1];
    spec.vertexname = w[2];
    spec.length = leadingdouble(w[3]);
    state.polyspec.push_back(spec);
    say(log, k.message, line.lower);
    return;
  }
}

// The OPTION words, each with what it does; "gener" matches any word it
// begins, the others the whole word.
void optionrelax(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.given_relax_command = true;
  say(log, "RELAX option selected.");
}

void optionoverlap(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.run.doOverlaps = true;
  say(log, "OVERLAP option selected.");
}

// Takes up to two probabilities. "collective 0.3" sets both the move and the link probability to
// 0.3, while "collective 0.3 0.8" sets them to 0.3 and 0.8.
void optioncollective(Messages& log, const Commandline& line, const std::string&, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  settings.run.doCollective = true;
  // Selecting this option turns the overlap switch on too, so a separate "overlap" line is not
  // needed.
  settings.run.doOverlaps = true;
  say(log, "COLLECTIVE option selected.");
  say(log, "OVERLAP option activated also.");
  if (w.size() > 1) {
    const double p = leadingdouble(w[1]);
    // Both ends of the range are allowed. A value outside it is reported and the earlier setting
    // stays: from the defaults, "collective 1.5 0.2" leaves the move probability at 0.5 and sets
    // the link probability to 0.2.
    if (p >= 0.0 && p <= 1.0) {
      settings.run.pCollective = p;
      settings.run.pLink = p;
    } else {
      say(log, "Inappropriate probability ", p, " on COLLECTIVE option, ignoring.");
    }
  }
  // Must come after the first number is handled, because that step also writes the link
  // probability and would overwrite this one.
  if (w.size() > 2) {
    const double q = leadingdouble(w[2]);
    if (q >= 0.0 && q <= 1.0)
      settings.run.pLink = q;
    else
      say(log, "Inappropriate link probability ", q, " on COLLECTIVE option, ignoring.");
  }
  say(log, "COLLECTIVE MOVE probability ", settings.run.pCollective, " and COLLECTIVE LINK probability ",
      settings.run.pLink);
}

void optionrdf(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.run.doRDF = true;
  say(log, "RDF option selected.");
  // No command word read here sets the bin size or the range, so this line reports the values
  // already held in the settings.
  say(log, "Calculating RDF with bin size ", settings.run.RDFbin, " to range ", settings.run.RDFmax);
}

void optionnodeloc(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.nodeloc = true;
  say(log, "NODELOC option selected; will not unify sp2 centers.");
}

void optiontransform(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.do_mctransform = true;
  say(log, "TRANSFORM option selected; will prepare MC structure from crystal,");
  say(log, "   duplicating and splitting reactive atoms");
}

void optiongener(Messages& log, const Commandline& line, const std::string&, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  settings.do_generate = true;
  say(log, "GENERATE option selected; will generate MC structure,");
  say(log, "   by creating copies of poly and ligand entities.");
  // A later line replaces the counts of an earlier one. The position of a count carries its
  // meaning, so they are kept in the order written.
  settings.generate.genN.clear();
  for (std::size_t i = 1; i < w.size(); ++i) {
    // A word that is not a number is reported and takes no place in the list: "generate 4 x 2"
    // stores 4 and 2.
    if (beginswithdigit(w[i]))
      settings.generate.genN.push_back(leadingint(w[i]));
    else
      say(log, "Met non-numeric entry instead of number in line ", line.lower);
  }
}

// One line both turns the run on and sets its length. optionline has already made sure that arg
// begins with a digit, as it does for every word listed in takesonenumber.
void optionmcrun(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.do_mcrun = true;
  settings.run.mctrials = leadingint(arg);
  say(log, "Activating MCRUN function.");
  say(log, "Setting MCTRIALS to ", settings.run.mctrials);
}

void optionlog(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.run.dolog = true;
  // The number is optional, which is why "log" is not listed in takesonenumber. Without one,
  // logging is still turned on and the frequency keeps its current value, 1000 unless an earlier
  // line changed it.
  if (beginswithdigit(arg)) {
    settings.run.logfreq = leadingint(arg);
    say(log, "Activating logging with frequency ", settings.run.logfreq);
  } else {
    say(log, "Activating logging with default frequency ", settings.run.logfreq);
  }
}

void optionmcfreq(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.run.mcfreq = leadingint(arg);
  say(log, "Setting MCFREQ to ", settings.run.mcfreq);
}

void optionmct(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.run.mct = leadingdouble(arg);
  say(log, "Setting MCT to ", settings.run.mct);
}

void optionmcsmall(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.run.smallmovesize = leadingdouble(arg);
  // Giving a size is what turns small moves on; there is no separate switch word.
  settings.run.use_small_move = true;
  say(log, "Using small MC moves; setting small move size to ", settings.run.smallmovesize);
}

void optionmcprob(Messages& log, const Commandline& line, const std::string&, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  // This word needs two numbers, more than takesonenumber checks for, so it tests them itself.
  // Both are checked before either is stored, so a bad line changes nothing.
  if (w.size() < 3 || !beginswithdigit(w[1]) || !beginswithdigit(w[2])) {
    say(log, "Skipping line ", line.lower, " in options block.");
    return;
  }
  settings.run.bigprob = leadingdouble(w[1]);
  settings.run.smallprob = leadingdouble(w[2]);
  settings.given_mcprobs = true;
  say(log, "Setting MC big and small move weights to: ", settings.run.bigprob, " , ", settings.run.smallprob);
}

void optiongrid(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.gridmin = leadingdouble(arg);
  settings.given_grid = true;
  say(log, "Setting GRID box size to ", settings.gridmin);
}

void optionseed(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.run.seed = leadingint(arg);
  // The flag, not the value, records that a seed was chosen, so "seed 0" can be told from no seed
  // line at all.
  settings.given_seed = true;
  say(log, "Setting SEED to ", settings.run.seed);
}

void optioncheckpoint(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  // Zero passes the digit test and stands for no checkpoints, the same as the default.
  settings.checkpointfreq = leadingint(arg);
  say(log, "Writing a CHECKPOINT every ", settings.checkpointfreq, " trials.");
}

void optionpolypad(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.polypad = leadingdouble(arg);
  say(log, "Setting POLYhedron PADding factor to ", settings.polypad);
}

void optioncheb(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.chebyshev = true;
  // With "auto" the stored factor is left alone and only the switches change. Anything else
  // reaching this point begins with a digit, because takesonenumber exempts "auto" alone.
  if (arg == "auto") {
    settings.use_auto_chebyshev = true;
    say(log, "Detected AUTO CHEByshev option.");
  } else {
    settings.cheb = leadingdouble(arg);
    say(log, "Setting CHEByshev acceleration factor to ", settings.cheb);
  }
}

void optionsmallmove(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.smallmovecriterion = leadingdouble(arg);
  say(log, "Setting SMALLMOVE criterion to ", settings.smallmovecriterion);
}

void optionsmallmis(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.smallmiscriterion = leadingdouble(arg);
  settings.criterion_mis = true;
  say(log, "Activating SMALLMISmatch criterion.");
  say(log, "Setting SMALLMISmatch criterion to ", settings.smallmiscriterion);
}

void optiondampclash(Messages&, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.dampclash = leadingdouble(arg);
}

void optionjiggle(Messages& log, const Commandline&, const std::string& arg, Settings& settings)
{
  settings.jigsize = leadingdouble(arg);
  settings.do_jiggle = true;
  say(log, "Setting JIGGLE size to ", settings.jigsize);
}

void optionlabel(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.do_label = true;
  say(log, "LABEL on: will put atom IDs after coords in xtl output.");
}

struct Optionword {
  const char* word;
  // True when the word need only begin the keyword, so that "gener", "generate" and "generation"
  // all match; false when the two must be equal.
  bool prefix;
  // All handlers share this signature so that one table can hold them. Those that need a single
  // value use arg; those that take several or optional words read them from line.
  void (*apply)(Messages& log, const Commandline& line, const std::string& arg, Settings& settings);
};

// optionline runs the first row that matches. A new word that requires a number must also be
// listed in takesonenumber, or its handler could be given an empty or non-numeric arg.
const Optionword optionwords[] = {
    {"relax", false, optionrelax},
    {"overlap", false, optionoverlap},
    {"collective", false, optioncollective},
    {"rdf", false, optionrdf},
    {"nodeloc", false, optionnodeloc},
    {"transform", false, optiontransform},
    {"gener", true, optiongener},
    {"mcrun", false, optionmcrun},
    {"log", false, optionlog},
    {"mcfreq", false, optionmcfreq},
    {"mct", false, optionmct},
    {"mcsmall", false, optionmcsmall},
    {"mcprob", false, optionmcprob},
    {"grid", false, optiongrid},
    {"seed", false, optionseed},
    {"polypad", false, optionpolypad},
    {"checkpoint", false, optioncheckpoint},
    {"cheb", false, optioncheb},
    {"smallmove", false, optionsmallmove},
    {"smallmis", false, optionsmallmis},
    {"dampclash", false, optiondampclash},
    {"jiggle", false, optionjiggle},
    {"label", false, optionlabel},
};

// The OPTION words that take exactly one number; "cheb" only when not "auto".
bool takesonenumber(const std::string& word, const std::vector<std::string>& w)
{
  static const char* const names[] = {"mcrun", "mcfreq",  "mct",      "mcsmall",   "grid",   "seed",
                                      "polypad", "smallmove", "smallmis", "dampclash", "jiggle", "checkpoint"};
  for (const char* n : names)
    if (word == n) return true;
  // A bare "cheb" still counts as needing a number, so optionline skips it; only "cheb auto" gets
  // through without one.
  return word == "cheb" && !(w.size() > 1 && w[1] == "auto");
}

void optionline(Messages& log, const Commandline& line, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  // There is always a first word, because readcommands drops lines without any before they get
  // this far.
  const std::string& key = w[0];
  // Done before the table search so that the handlers can convert arg without testing it. "mct"
  // alone is skipped, and so is "mct -5", since a leading minus sign fails the digit test.
  if (takesonenumber(key, w) && (w.size() < 2 || !beginswithdigit(w[1]))) {
    say(log, "Skipping line ", line.lower, " in options block.");
    return;
  }
  // Empty when the keyword stands alone, as in "overlap" or a plain "log".
  const std::string arg = w.size() > 1 ? w[1] : std::string();

  for (const Optionword& o : optionwords)
    if (o.prefix ? beginswith(key, o.word) : key == o.word) {
      o.apply(log, line, arg, settings);
      return;
    }
  unknownkeyword(log, "OPTION", line);
}

void outputline(Messages& log, const Commandline& line, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  // Each output keyword needs a name after it, and both word lists are read at index 1 below.
  if (w.size() < 2) {
    say(log, "Skipping line ", line.lower, " in output block.");
    return;
  }
  const std::string& key = w[0];
  const std::string& name = line.words[1];
  if (key == "structure") {
    settings.do_output_structure = true;
    settings.output_structure_name = name;
    say(log, "Will write output structure to ", name);
  } else if (key == "overlap") {
    // Sets the name only. The overlap work itself is turned on by the "overlap" or "collective"
    // word in an OPTION block.
    settings.overlapname = name;
    say(log, "Overlap base name: ", name);
  } else if (key == "mcname") {
    settings.run.mcname = name;
    settings.givenmcname = true;
    say(log, "Setting MCNAME to ", name);
  } else if (key == "rdfname") {
    settings.rdfbasename = w[1];
    settings.givenrdfbasename = true;
    say(log, "Setting RDFNAME to ", w[1]);
  } else if (key == "logname") {
    // Likewise only a name: logging starts with the "log" option, and "MClog.txt" is used if this
    // line is absent.
    settings.logname = name;
    say(log, "Setting LOGNAME to ", name);
  } else if (key == "bonding") {
    settings.do_output_bonding = true;
    settings.output_bonding_name = name;
    say(log, "Will write output bonding to ", name);
  } else if (beginswith(key, "pol")) {
    // A prefix test, so "poly" and "polyhedra" are both accepted.
    settings.do_output_poly = true;
    settings.output_poly_name = name;
    say(log, "Will write output polyhedra to ", name);
  } else if (beginswith(key, "clust")) {
    settings.do_output_clusters = true;
    settings.output_clusters_name = name;
    say(log, "Will write output clusters to ", name);
  } else if (key == "bonds" || key == "bondlengths") {
    // Whole words are compared here because a prefix test on "bond" would also take in "bonding",
    // which names a different output.
    settings.do_output_bonds = true;
    settings.output_bonds_name = name;
    say(log, "Will write bond lengths to ", name);
  } else if (key == "angles") {
    settings.do_output_angles = true;
    settings.output_angles_name = name;
  } else if (key == "mismatch" || key == "clash") {
    settings.do_output_mismatches = true;
    settings.output_mismatches_name = name;
    say(log, "Will write MISMATCH and CLASH info to ", name);
  } else {
    unknownkeyword(log, "OUTPUT", line);
  }
}

// Reads one atom as a name and three coordinates, and adds it to the template of the block now
// open.
void ligandline(Messages& log, const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 4) {
    say(log, "Skipping undersized line ", line.lower, " in ligand block");
    return;
  }
  // Coordinates that fail the digit test are warned about but still read,
  // so that negative ones work.
  for (std::size_t i = 1; i < 4; ++i)
    if (!beginswithdigit(w[i])) say(log, "Skipping malformed line ", line.lower, " in ligand block.");
  // The list cannot be empty here: openblock added a template when this block was opened.
  Ligand& lig = state.ligand.back();
  // Name and position are added together, so entry i of one list belongs to entry i of the other.
  lig.names.push_back(w[0]);
  lig.positions.push_back(Vector(leadingdouble(w[1]), leadingdouble(w[2]), leadingdouble(w[3])));
}

// Sends a line to the handler of the open block. Opening and closing words have been dealt with by
// readcommands, which calls this only while a block is open.
void dataline(Messages& log, const Commandline& line, const Reader& reader, Settings& settings, RunState& state)
{
  switch (reader.open) {
  case Block::title: titleline(log, line, settings); break;
  case Block::element: elementline(log, line, state); break;
  case Block::input: inputline(log, line, settings); break;
  case Block::bond: bondline(log, line, reader, state); break;
  case Block::poly: polyline(log, line, state); break;
  case Block::option: optionline(log, line, settings); break;
  case Block::output: outputline(log, line, settings); break;
  case Block::ligand: ligandline(log, line, state); break;
  case Block::none: break;
  }
}

}  // namespace

// Reads the file line by line, either looking for an opening word or feeding the open block.
// Returns false if the file cannot be opened or a closing word belongs to another block, and
// otherwise what inputcomplete reports. Settings and lists filled before a failure are not undone.
bool readcommands(Messages& log, const std::string& filename, Settings& settings, RunState& state)
{
  std::ifstream in;
  if (!openinput(log, in, filename)) return false;
  // Comes after the open, so a file that cannot be opened leaves the earlier templates in place.
  state.ligand.clear();

  Reader reader;
  // Keeps the note to one per file, however many lines end in a carriage return.
  bool crlf = false;
  std::string text;
  while (std::getline(in, text)) {
    // getline removes only the line feed, so a carriage return is still the last character. The
    // empty test is needed because back() must not be called on an empty string.
    if (!crlf && !text.empty() && text.back() == '\r') {
      crlf = true;
      say(log, "NOTE: ", filename, " has CR LF (Windows) line ends; each carriage return is read as part of the last "
          "word of its line, so a keyword, block word or file name that ends a line does not match "
          "(dos2unix converts the file).");
    }
    const Commandline line = splitline(text);
    // Blank and comment-only lines stop here. The first word read next, and the w[0] used by the
    // handlers, depend on it.
    if (line.lowerwords.empty()) continue;
    const std::string& first = line.lowerwords[0];

    // Between blocks, a line that does not start with an opening word is passed over without a
    // message.
    if (reader.open == Block::none) {
      const Block block = openingblock(first);
      if (block != Block::none) openblock(log, block, line, reader, settings, state);
      continue;
    }
    // Tested before the line is treated as data, so a closing word works in every block, TITLE
    // included. Opening words are not tested here: "poly" inside an open BOND block is read as a
    // bond line.
    const Block closes = closingblock(first);
    // Some block is open at this point, so a result of none, meaning an ordinary line, cannot
    // match.
    if (closes == reader.open) {
      reader.open = Block::none;
      continue;
    }
    // The closing word of a different block means the blocks are out of step, for example "/poly"
    // while BOND is open, so reading stops rather than filing later lines under the wrong block.
    if (closes != Block::none) {
      const char* name = blockname(closes);
      say(log, "FATAL: /", name, " keyword, not in ", name, " block.");
      return false;
    }
    dataline(log, line, reader, settings, state);
  }
  // The loop ends in the same way at the end of the file and on a read error, so the stream is
  // handed on for the final result.
  return inputcomplete(log, in, filename);
}

}  // namespace vornax
