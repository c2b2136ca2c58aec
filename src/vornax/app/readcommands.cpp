// The command file reader: blocks of lines that fill the run settings, the
// element table and the specification lists, each accepted line confirmed on
// the messages.
#include "readcommands.h"

#include <fstream>

#include "../core/text.h"
#include "../core/files.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "../mc/cellstatsoptions.h"
#include "../mc/forcefieldoptions.h"
#include "../mc/options.h"
#include "../mc/run.h"

namespace vornax {

namespace {

// The value none has two uses: the reader is outside a block, and a lookup below found no match.
// The loop in readcommands depends on telling these apart.
enum class Block { none, title, element, input, bond, poly, option, output, ligand };

// One row serves the opening word, the closing word and the name shown in messages, so the three
// cannot drift apart.
struct Blockword {
  const char* name;  // opening word; the closing word is "/" + name
  Block block;
};

// The names are in lower case because they are compared with lowerwords. A new block needs a row
// here, a case in openblock and a case in dataline.
const Blockword blockwords[] = {
    {"title", Block::title},   {"element", Block::element}, {"input", Block::input},
    {"bond", Block::bond},     {"poly", Block::poly},       {"option", Block::option},
    {"output", Block::output}, {"ligand", Block::ligand},
};

// Cuts a line into two parallel word lists, one as typed and one in lower case, so that handlers
// can match keywords in any case and still take file names as written. Only the word lists lose a
// trailing comment: "structure Cell.xtl # old" leaves two words, while lower and shown keep the
// text after the "#".
Commandline splitline(const std::string& text, const std::string& file, long long number)
{
  Commandline line;
  // Only the address is kept, so the file name must outlive the line; in readcommands it is the
  // caller's string, which does.
  line.file = &file;
  line.number = number;
  line.lower = lowerCaseVersion(text);
  line.shown = cutquote(line.lower);
  line.words = chop(text, " \t");
  line.lowerwords = chop(line.lower, " \t");
  // A comment runs from the first word that begins with "#".
  for (std::size_t i = 0; i < line.lowerwords.size(); ++i) {
    // Only the first character of a word is tested, so "c#1" stays a whole word. Both lists are
    // cut at the same index, since handlers use one index for both.
    if (line.lowerwords[i][0] == '#') {
      line.words.resize(i);
      line.lowerwords.resize(i);
      break;
    }
  }
  return line;
}

// Searching backwards from position 0 can match only at the start of the word, so this is a plain
// prefix test.
bool beginswith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }

// A line whose first word is no keyword of its block would otherwise vanish
// without a word: a typo would drop an input or an output from the run.
void unknownkeyword(Messages& log, const char* block, const Commandline& line)
{
  say(log, "WARNING: unknown keyword in ", block, " block, line ignored: ", line.shown);
}

// The whole word must match: "bond" opens a block and "bonds" does not. The word comes from
// lowerwords, so its case in the file does not matter.
Block openingblock(const std::string& word)
{
  for (const Blockword& b : blockwords)
    if (word == b.name) return b.block;
  return Block::none;
}

// The block a closing word belongs to, or none when the word closes nothing.
Block closingblock(const std::string& word)
{
  // The empty test must come first, as word[0] is read after it. "/bond" is looked up as "bond"
  // and gives Block::bond; "/foo" gives none and is then treated as a data line of the open block.
  if (word.empty() || word[0] != '/') return Block::none;
  return openingblock(word.substr(1));
}

// The reverse of openingblock, for messages. The pointer is to a literal of the table, so the
// caller has nothing to free.
const char* blockname(Block block)
{
  for (const Blockword& b : blockwords)
    if (b.block == block) return b.name;
  return "";
}

// State that lives only while one file is read.
struct Reader {
  // Set by openblock and put back to none by the matching closing word; dataline picks the handler
  // from it.
  Block open = Block::none;
  double bondwithin = 2.0;  // distance given to every spec of the open BOND block
};

// Marks the block as open and records that it was given, even if none of its data lines is
// accepted later. Other words on the opening line count only for BOND. A block may be opened
// again: its flag is simply set once more.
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
    // Set anew for each BOND block, so that a distance given to an earlier block does not carry
    // over to this one.
    reader.bondwithin = 2.0;
    const std::vector<std::string>& w = line.lowerwords;
    // Three words are needed: "bond within 1.6" gives 1.6, while "bond within" has two and ends in
    // the warning below. A bare "bond" takes 2.0 with no warning, being the normal way to ask for
    // the default.
    if (w.size() > 2 && w[1] == "within" && beginswithdigit(w[2])) {
      reader.bondwithin = number(log, line, w[2]);
      say(log, "This block: bondwithin set to ", reader.bondwithin);
    } else if (w.size() > 1) {
      // "bond wihtin 1.6" would otherwise give the block 2.0 without a word.
      warnline(log, line, line.shown, ": \"within\" and a distance expected after bond; this block's bonds use the "
               "default distance 2.0.");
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
    // Each LIGAND block starts a Ligand of its own, and ligandline adds atoms to the last one.
    // Without this push, back() there would have nothing to refer to.
    state.ligand.push_back(Ligand{});
    break;
  // Not reached from readcommands, which calls this only with a real block; it keeps the switch
  // complete.
  case Block::none:
    break;
  }
}

// Takes the whole line, not its words, so spacing and any text after a "#" stay in the title. A
// later title line replaces an earlier one. The flag hastitle means a title was read, whereas
// given_title means only that the block was opened.
void titleline(Messages& log, const Commandline& line, Settings& settings)
{
  settings.title = line.lower;
  settings.hastitle = true;
  say(log, "Title: ", line.shown);
}

// Reads a name, a radius and an optional role, as in "Si 1.1 metal". The name is stored in lower
// case, as bondline, polyline and ligandline store theirs, so names agree between blocks whatever
// their case in the file.
void elementline(Messages& log, const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 2) {
    // The element would otherwise be missing later, far from this line.
    warnline(log, line, line.shown, ": an element line is a name and a radius; no element is read from this line.");
    return;
  }
  if (!beginswithdigit(w[1])) {
    say(log, "Skipping line ", line.shown, " in element block.");
    return;
  }
  int role = roleordinary;
  // The first letter decides, so "r", "react" and "reactive" mean the same. The two tests cannot
  // both hold, and their order does not matter.
  if (w.size() > 2 && beginswith(w[2], "r")) role = rolereactive;
  if (w.size() > 2 && beginswith(w[2], "m")) role = rolemetal;
  // A word that names no role ("netal") leaves an ordinary atom; "ordinary"
  // and the words that begin like it say so on purpose.
  if (w.size() > 2 && role == roleordinary && !beginswith(w[2], "o"))
    warnline(log, line, cutquote(w[2]), " is no element role (metal, reactive or ordinary); ", cutquote(w[0]),
             " is read as an ordinary atom.");
  const Element element(w[0], role, number(log, line, w[1]));
  // Elements are kept in file order, and a repeated name adds another entry instead of replacing
  // the first.
  state.inputstructure.elements.push_back(element);
  say(log, "Found element ", element.name, " , ", element.radius);
  if (role == rolereactive) say(log, "Element ", element.name, " is REACTIVE.");
  if (role == rolemetal) say(log, "Element ", element.name, " is METAL.");
}

void inputline(Messages& log, const Commandline& line, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  // File names are taken from the words as typed, because case counts in paths on many systems;
  // keywords are matched in lower case through w.
  const std::vector<std::string>& as = line.words;
  auto skip = [&log, &line] { say(log, "Skipping line ", line.shown, " in input block."); };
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
    // The general check above guarantees two words only, and the file name is the third, so it
    // needs its own check before as[2] is read.
    if (w.size() < 3) {
      skip();
      return;
    }
    settings.given_new_structure = true;
    settings.new_structure_name = as[2];
    say(log, "New structure given in file ", as[2]);
  } else if (w[0] == "new" && w[1] == "cell") {
    // "new cell" and six numbers make eight words, at indices 0 to 7; the loop below reads 2 to 7.
    if (w.size() < 8) {
      skip();
      return;
    }
    say(log, "New cell params from line ", line.shown);
    settings.given_new_cell = true;
    // Cleared first so that a second "new cell" line replaces the six values instead of making
    // twelve.
    settings.generate.newcellparam.clear();
    for (std::size_t i = 2; i < 8; ++i) settings.generate.newcellparam.push_back(number(log, line, w[i]));
  } else if (w[0] != "new") {
    unknownkeyword(log, "INPUT", line);
  }
}

// Turns a line such as "si o o" into a specification for si with the partners o and o. Order and
// repeats are kept.
void bondline(Messages& log, const Commandline& line, const Reader& reader, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 2) {
    warnline(log, line, line.shown, ": a bond line is a name and its partners; no bond is read from this line.");
    return;
  }
  say(log, "Bonding: ", line.shown);
  Bondspec spec;
  spec.name = w[0];
  // The size check above leaves at least one partner in this range.
  spec.partners.assign(w.begin() + 1, w.end());
  // The distance is copied into each specification, so bonds from different BOND blocks can have
  // different ones after the reader has moved on.
  spec.within = reader.bondwithin;
  state.bondspec.push_back(spec);
}

// "tetrahedron si o 1.6" becomes type 1 with centre si, vertex o and length 1.6. The length is
// checked before the shape, so a line with both wrong is reported for its length.
void polyline(Messages& log, const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 4) {
    warnline(log, line, line.shown,
             ": a poly line is a shape, a centre, a vertex and a length; no polyhedron is read from this line.");
    return;
  }
  if (!beginswithdigit(w[3])) {
    say(log, "Skipping line ", line.shown, " in poly block.");
    return;
  }
  struct Kind {
    const char* prefix;
    int type;
    const char* message;
  };
  // The number is what goes into Polyspec::type, so code that reads that field depends on it. The
  // capitals in each message show the letters that count. No prefix begins another, so the order
  // of the rows is free.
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
    spec.length = number(log, line, w[3]);
    state.polyspec.push_back(spec);
    say(log, k.message, line.shown);
    return;
  }
  warnline(log, line, "unknown polyhedron shape ", cutquote(w[0]),
           " (tet, oct, tri, squ or bar); no polyhedron is read from this line.");
}

// The program's OPTION rows; each move brings its own (mc/movetable.h).
// "gener" matches any word it begins, the others the whole word.
bool optionrelax(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.given_relax_command = true;
  say(log, "RELAX option selected.");
  return true;
}

bool optionoverlap(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.run.doOverlaps = true;
  say(log, "OVERLAP option selected.");
  return true;
}

bool optionrdf(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.run.doRDF = true;
  say(log, "RDF option selected.");
  // Shows the bin size and range held at this moment; this option only turns the RDF on and sets
  // neither.
  say(log, "Calculating RDF with bin size ", settings.run.RDFbin, " to range ", settings.run.RDFmax);
  return true;
}

bool optionnodeloc(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.nodeloc = true;
  say(log, "NODELOC option selected; will not unify sp2 centers.");
  return true;
}

bool optiontransform(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.do_mctransform = true;
  say(log, "TRANSFORM option selected; will prepare MC structure from crystal,");
  say(log, "   duplicating and splitting reactive atoms");
  return true;
}

bool optiongener(Messages& log, const Commandline& line, const std::string&, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  settings.do_generate = true;
  say(log, "GENERATE option selected; will generate MC structure,");
  say(log, "   by creating copies of poly and ligand entities.");
  // A second line replaces the counts of the first. The words after the keyword are then added in
  // order, and one that does not begin with a digit is reported and passed over: "gener 2 x 3"
  // gives the counts 2 and 3.
  settings.generate.genN.clear();
  for (std::size_t i = 1; i < w.size(); ++i) {
    std::int32_t count = 0;
    if (!beginswithdigit(w[i]))
      say(log, "Met non-numeric entry instead of number in line ", line.shown);
    else if (!wholenumber(log, line, w[i], count))
      return false;
    else
      settings.generate.genN.push_back(count);
  }
  return true;
}

bool optionmcrun(Messages& log, const Commandline& line, const std::string& arg, Settings& settings)
{
  settings.do_mcrun = true;
  // The false is handed up through optionline and dataline, and readcommands then ends with false,
  // so a trial count that cannot be read never leads to a run with the old one.
  if (!wholenumber(log, line, arg, settings.run.mctrials)) return false;
  say(log, "Activating MCRUN function.");
  say(log, "Setting MCTRIALS to ", settings.run.mctrials);
  return true;
}

bool optionlog(Messages& log, const Commandline& line, const std::string& arg, Settings& settings)
{
  settings.run.dolog = true;
  // The frequency is optional, which is why the row for log asks for no argument: "log 50" sets
  // 50, and "log" alone keeps the value already in logfreq.
  if (beginswithdigit(arg)) {
    if (!wholenumber(log, line, arg, settings.run.logfreq)) return false;
    say(log, "Activating logging with frequency ", settings.run.logfreq);
  } else {
    say(log, "Activating logging with default frequency ", settings.run.logfreq);
  }
  return true;
}

bool optionmcfreq(Messages& log, const Commandline& line, const std::string& arg, Settings& settings)
{
  if (!wholenumber(log, line, arg, settings.run.mcfreq)) return false;
  // Set only once the number is read. It silences the closing note of readcommands about a frame
  // every trial.
  settings.given_mcfreq = true;
  say(log, "Setting MCFREQ to ", settings.run.mcfreq);
  return true;
}

bool optionseed(Messages& log, const Commandline& line, const std::string& arg, Settings& settings)
{
  // The number goes through a local, so run.seed changes only after it has been read.
  std::int32_t seed = 0;
  if (!wholenumber(log, line, arg, seed)) return false;
  settings.run.seed = seed;
  settings.given_seed = true;
  say(log, "Setting SEED to ", settings.run.seed);
  return true;
}

bool optioncheckpoint(Messages& log, const Commandline& line, const std::string& arg, Settings& settings)
{
  if (!wholenumber(log, line, arg, settings.run.checkpointfreq)) return false;
  say(log, "Writing a CHECKPOINT every ", settings.run.checkpointfreq, " trials.");
  return true;
}

bool optioncheb(Messages& log, const Commandline& line, const std::string& arg, Settings& settings)
{
  settings.chebyshev = true;
  // The row's numberorauto rule exists for this word. With "auto" the factor in settings.cheb is
  // left as it was.
  if (arg == "auto") {
    settings.use_auto_chebyshev = true;
    say(log, "Detected AUTO CHEByshev option.");
  } else {
    settings.cheb = number(log, line, arg);
    say(log, "Setting CHEByshev acceleration factor to ", settings.cheb);
  }
  return true;
}

bool optionsmallmis(Messages& log, const Commandline& line, const std::string& arg, Settings& settings)
{
  settings.smallmiscriterion = number(log, line, arg);
  settings.criterion_mis = true;
  say(log, "Activating SMALLMISmatch criterion.");
  say(log, "Setting SMALLMISmatch criterion to ", settings.smallmiscriterion);
  return true;
}

bool optionlabel(Messages& log, const Commandline&, const std::string&, Settings& settings)
{
  settings.do_label = true;
  say(log, "LABEL on: will put atom IDs after coords in xtl output.");
  return true;
}

using Optionrow = OptionRow<Settings>;
// Short names that keep a row to one line. A row with onenumber has its argument checked by
// skipped before its function runs, so that function can use arg directly; a row with any gets an
// arg that may be empty.
constexpr Optionargument any = Optionargument::any, onenumber = Optionargument::number;

// The options that read one number into a field and say so are one line each.
const Optionrow optionrows[] = {
    {"relax", false, any, optionrelax},
    {"overlap", false, any, optionoverlap},
    {"rdf", false, any, optionrdf},
    {"nodeloc", false, any, optionnodeloc},
    {"transform", false, any, optiontransform},
    {"gener", true, any, optiongener},
    {"mcrun", false, onenumber, optionmcrun},
    {"log", false, any, optionlog},
    {"mcfreq", false, onenumber, optionmcfreq},
    {"mct", false, onenumber,
     [](Messages& log, const Commandline& line, const std::string& arg, Settings& s) {
       return setnumber(log, line, arg, s.run.mct, "Setting MCT to ");
     }},
    {"grid", false, onenumber,
     [](Messages& log, const Commandline& line, const std::string& arg, Settings& s) {
       s.given_grid = true;
       return setnumber(log, line, arg, s.gridmin, "Setting GRID box size to ");
     }},
    {"seed", false, onenumber, optionseed},
    {"polypad", false, onenumber,
     [](Messages& log, const Commandline& line, const std::string& arg, Settings& s) {
       return setnumber(log, line, arg, s.polypad, "Setting POLYhedron PADding factor to ");
     }},
    {"checkpoint", false, onenumber, optioncheckpoint},
    {"cheb", false, Optionargument::numberorauto, optioncheb},
    {"smallmove", false, onenumber,
     [](Messages& log, const Commandline& line, const std::string& arg, Settings& s) {
       return setnumber(log, line, arg, s.smallmovecriterion, "Setting SMALLMOVE criterion to ");
     }},
    {"smallmis", false, onenumber, optionsmallmis},
    {"dampclash", false, onenumber,
     [](Messages& log, const Commandline& line, const std::string& arg, Settings& s) {
       // number returns the value itself and no status, so there is no failure to pass on and the
       // row returns true.
       s.dampclash = number(log, line, arg);
       return true;
     }},
    {"jiggle", false, onenumber,
     [](Messages& log, const Commandline& line, const std::string& arg, Settings& s) {
       s.do_jiggle = true;
       return setnumber(log, line, arg, s.jigsize, "Setting JIGGLE size to ");
     }},
    {"label", false, any, optionlabel},
};

// A line without what its option needs is skipped, said.
bool skipped(Messages& log, const Commandline& line, Optionargument argument, Settings& settings)
{
  // A true result means the line is dealt with. In optionline it stands left of ||, so the
  // option's function is not called and reading goes on with the next line.
  if (!optionlacksargument(argument, line.lowerwords)) return false;
  say(log, "Skipping line ", line.shown, " in options block.");
  // The driver then seeds from the clock and says which seed it used.
  if (line.lowerwords[0] == "seed") settings.seedskipped = true;
  return true;
}

// False when reading must stop (said).
bool optionline(Messages& log, const Commandline& line, Settings& settings)
{
  // Looks the first word up in four tables in turn: the program's options, those of the moves, the
  // force field and the cell statistics. The first match wins, so a word added to an earlier table
  // hides the same word in a later one.
  const std::vector<std::string>& w = line.lowerwords;
  // There is a first word because readcommands passes over lines without words.
  const std::string& key = w[0];
  const std::string arg = w.size() > 1 ? w[1] : std::string();
  for (const Optionrow& row : optionrows)
    if (optionmatches(row, key))
      return skipped(log, line, row.argument, settings) || row.apply(log, line, arg, settings);
  // Rows from here on work on MCRunSettings, so they are given settings.run and cannot reach the
  // rest of the settings.
  for (const MoveRow* move : mcmoves())
    for (const OptionRow<MCRunSettings>& row : move->options)
      if (optionmatches(row, key))
        return skipped(log, line, row.argument, settings) || row.apply(log, line, arg, settings.run);
  for (const OptionRow<MCRunSettings>& row : forcefieldoptions())
    if (optionmatches(row, key))
      return skipped(log, line, row.argument, settings) || row.apply(log, line, arg, settings.run);
  for (const OptionRow<MCRunSettings>& row : cellstatsoptions())
    if (optionmatches(row, key))
      return skipped(log, line, row.argument, settings) || row.apply(log, line, arg, settings.run);
  unknownkeyword(log, "OPTION", line);
  // An unknown option is only a warning, and reading continues.
  return true;
}

void outputline(Messages& log, const Commandline& line, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 2) {
    say(log, "Skipping line ", line.shown, " in output block.");
    return;
  }
  const std::string& key = w[0];
  // The word as typed, so that a path keeps its case; key is in lower case for matching.
  const std::string& name = line.words[1];
  if (key == "structure") {
    settings.do_output_structure = true;
    settings.output_structure_name = name;
    say(log, "Will write output structure to ", name);
  } else if (key == "overlap") {
    settings.overlapname = name;
    say(log, "Overlap base name: ", name);
  } else if (key == "mcname") {
    settings.run.mcname = name;
    // Recorded apart from the name because readcommands checks it at the end, when it decides how
    // to name the final RDF files.
    settings.givenmcname = true;
    say(log, "Setting MCNAME to ", name);
  } else if (key == "rdfname") {
    settings.rdfbasename = w[1];
    settings.givenrdfbasename = true;
    say(log, "Setting RDFNAME to ", w[1]);
  } else if (key == "logname") {
    settings.logname = name;
    say(log, "Setting LOGNAME to ", name);
  } else if (key == "bonding") {
    settings.do_output_bonding = true;
    settings.output_bonding_name = name;
    say(log, "Will write output bonding to ", name);
  } else if (beginswith(key, "pol")) {
    // Matched by prefix, so "poly" and "polyhedra" both do. "bonding" and "bonds" are compared
    // whole because they begin alike and ask for different files.
    settings.do_output_poly = true;
    settings.output_poly_name = name;
    say(log, "Will write output polyhedra to ", name);
  } else if (beginswith(key, "clust")) {
    settings.do_output_clusters = true;
    settings.output_clusters_name = name;
    say(log, "Will write output clusters to ", name);
  } else if (key == "bonds" || key == "bondlengths") {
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

void ligandline(Messages& log, const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 4) {
    say(log, "Skipping undersized line ", line.shown, " in ligand block");
    return;
  }
  // Coordinates that fail the digit test are warned about but still read,
  // so that negative ones work.
  for (std::size_t i = 1; i < 4; ++i)
    if (!beginswithdigit(w[i])) say(log, "Skipping malformed line ", line.shown, " in ligand block.");
  // The entry that openblock added for this block. Names and positions grow together, so the same
  // index in both is the same atom; a line must add to both or to neither.
  Ligand& lig = state.ligand.back();
  lig.names.push_back(w[0]);
  const double x = number(log, line, w[1]), y = number(log, line, w[2]), z = number(log, line, w[3]);
  lig.positions.push_back(Vector(x, y, z));
}

// False when reading must stop (said).
bool dataline(Messages& log, const Commandline& line, const Reader& reader, Settings& settings, RunState& state)
{
  // Only an option line can stop the reading from here; the other handlers report a bad line and
  // let the next one be read.
  switch (reader.open) {
  case Block::title: titleline(log, line, settings); break;
  case Block::element: elementline(log, line, state); break;
  case Block::input: inputline(log, line, settings); break;
  case Block::bond: bondline(log, line, reader, state); break;
  case Block::poly: polyline(log, line, state); break;
  case Block::option: return optionline(log, line, settings);
  case Block::output: outputline(log, line, settings); break;
  case Block::ligand: ligandline(log, line, state); break;
  case Block::none: break;
  }
  return true;
}

// MCFREQ defaults to 1: a frame, with its RDF and overlap files, every trial.
void notefrequentframes(Messages& log, const Settings& settings, const RunState& state)
{
  const std::int32_t trials = settings.run.mctrials, freq = settings.run.mcfreq;
  // Without trials there is nothing to note, and a frequency of 0 must not reach the division
  // below.
  if (trials < 1 || freq < 1) return;
  const long long frames = trials / freq;
  const long long elements = static_cast<long long>(state.inputstructure.elements.size());
  // One frame file, then with RDF one total and one file per pair of elements, like pairs
  // included, then one for overlaps. Three elements with both options give 1 + (1 + 6) + 1 = 9, so
  // 1000 trials at frequency 1 make 9000 files and the frames table. The sums are in long long
  // because trials times files can pass 32 bits.
  const long long perframe =
      1 + (settings.run.doRDF ? 1 + elements * (elements + 1) / 2 : 0) + (settings.run.doOverlaps ? 1 : 0);
  const auto count = [](long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // The frames table (MCNAME.frames) beside them is one file more.
  say(log, "NOTE: MCRUN without MCFREQ writes a frame every trial: ", count(frames, "frame", "frames"), " and ",
      count(frames * perframe + 1, "file", "files"), " for ", count(trials, "trial", "trials"),
      " (give mcfreq N for a frame every N trials).");
}

// A run's final RDF would otherwise go to the empty name, as hidden files
// (.total.rdf). It goes beside the frames, named after them, with "final-"
// in front so that it stands apart from the frames' own files (MCNAME...).
// Without an MCNAME validation refuses the RDF of a run.
void namefinalrdf(Messages& log, const std::string& filename, long long rdfline, Settings& settings)
{
  const std::string& mcname = settings.run.mcname;
  const std::size_t slash = mcname.rfind('/');
  // The index where the file name starts, with the slash left in the folder part. "out/run1" gives
  // 4 and the name "out/final-run1"; without a folder it is 0, and "run1" gives "final-run1".
  const std::size_t file = slash == std::string::npos ? 0 : slash + 1;
  settings.rdfbasename = mcname.substr(0, file) + "final-" + mcname.substr(file);
  say(log, "WARNING: ", filename, " line ", rdfline, ": rdf without an rdfname in OUTPUT; the final RDF files are "
      "named after MCNAME: ", settings.rdfbasename, ".total.rdf and ", settings.rdfbasename, ".PAIR.rdf.");
}

}  // namespace

// Reads the file line by line, sending each to the handler of the open block, and makes the checks
// that need the whole file at the end. On false, settings and state keep what was read up to that
// point, so they are then only partly filled.
bool readcommands(Messages& log, const std::string& filename, Settings& settings, RunState& state)
{
  Inputfile in;
  if (!openinput(log, in, filename)) return false;
  // Only the ligands are emptied here; elements, bonds and polyhedra are added to what state
  // already holds.
  state.ligand.clear();

  Reader reader;
  std::string text;
  long long rdfline = 0;  // the last OPTION rdf line
  while (nextline(in, text)) {
    const Commandline line = splitline(text, filename, in.lineno);
    // Blank lines and lines that are all comment end here. The handlers rely on it, since they
    // read the first word without a check.
    if (line.lowerwords.empty()) continue;
    const std::string& first = line.lowerwords[0];
    // Noted before the line is handled, as the handlers do not report back where an option stood;
    // namefinalrdf needs the number for its warning.
    if (reader.open == Block::option && first == "rdf") rdfline = in.lineno;

    // Outside a block only an opening word has an effect, and other text is passed over. Inside
    // one, an opening word is ordinary data: "bond" in an OUTPUT block goes to outputline.
    if (reader.open == Block::none) {
      const Block block = openingblock(first);
      if (block != Block::none) openblock(log, block, line, reader, settings, state);
      continue;
    }
    const Block closes = closingblock(first);
    // The open block is not none here, so a line that closes nothing cannot match by both being
    // none. That is why the test for no open block comes first.
    if (closes == reader.open) {
      reader.open = Block::none;
      continue;
    }
    // The closing word of another block, such as "/bond" inside OPTION, shows that the blocks are
    // out of step. Going on would read the following lines under the wrong block, so this ends the
    // reading.
    if (closes != Block::none) {
      const char* name = blockname(closes);
      say(log, "FATAL: /", name, " keyword, not in ", name, " block.");
      return false;
    }
    if (!dataline(log, line, reader, settings, state)) return false;
  }
  if (!inputcomplete(in)) return false;
  // Done after the last line because blocks may come in any order: mcfreq, the elements and the
  // RDF option, which all enter the count, can follow the mcrun line.
  if (settings.do_mcrun && !settings.given_mcfreq) notefrequentframes(log, settings, state);
  // Waits for the end for the same reason, as OUTPUT may come after OPTION. An rdfname given in
  // the file is left alone, and without an MCNAME there is nothing to build a name from.
  if (settings.run.doRDF && settings.do_mcrun && settings.givenmcname && !settings.givenrdfbasename)
    namefinalrdf(log, filename, rdfline, settings);
  return true;
}

}  // namespace vornax
