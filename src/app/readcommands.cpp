// The command file reader: blocks of lines that fill the run settings, the
// element table and the specification lists, each accepted line confirmed on
// the error stream.
#include "app/readcommands.h"

#include <fstream>

#include "core/basic_utils.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/numbers.h"

namespace {

enum class Block { none, title, element, input, bond, poly, option, output, ligand };

struct Blockword {
  const char* name;  // opening word; the closing word is "/" + name
  Block block;
};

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

Commandline splitline(const std::string& text)
{
  Commandline line;
  line.lower = lowerCaseVersion(text);
  line.words = chop(text, " \t");
  line.lowerwords = chop(line.lower, " \t");
  // A comment runs from the first word that begins with "#".
  for (std::size_t i = 0; i < line.lowerwords.size(); ++i) {
    if (line.lowerwords[i][0] == '#') {
      line.words.resize(i);
      line.lowerwords.resize(i);
      break;
    }
  }
  return line;
}

bool beginswith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }

// A line whose first word is no keyword of its block would otherwise vanish
// without a word: a typo would drop an input or an output from the run.
void unknownkeyword(const char* block, const Commandline& line)
{
  say("WARNING: unknown keyword in ", block, " block, line ignored: ", line.lower);
}

Block openingblock(const std::string& word)
{
  for (const Blockword& b : blockwords)
    if (word == b.name) return b.block;
  return Block::none;
}

// The block a closing word belongs to, or none when the word closes nothing.
Block closingblock(const std::string& word)
{
  if (word.empty() || word[0] != '/') return Block::none;
  return openingblock(word.substr(1));
}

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

void openblock(Block block, const Commandline& line, Reader& reader, Settings& settings, RunState& state)
{
  reader.open = block;
  switch (block) {
  case Block::title:
    say("Found TITLE block.");
    settings.given_title = true;
    break;
  case Block::element:
    say("Found ELEMENT block.");
    settings.given_elements = true;
    break;
  case Block::input:
    say("Found INPUT block.");
    settings.given_input = true;
    break;
  case Block::bond: {
    say("Found BOND block.");
    settings.given_bond = true;
    reader.bondwithin = 2.0;
    const std::vector<std::string>& w = line.lowerwords;
    if (w.size() > 2 && w[1] == "within" && beginswithdigit(w[2])) {
      reader.bondwithin = leadingdouble(w[2]);
      say("This block: bondwithin set to ", reader.bondwithin);
    }
    break;
  }
  case Block::poly:
    say("Found POLY block.");
    settings.given_poly = true;
    break;
  case Block::option:
    say("Found OPTION block.");
    settings.given_option = true;
    break;
  case Block::output:
    say("Found OUTPUT block.");
    settings.given_output = true;
    break;
  case Block::ligand:
    say("Found LIGAND block.");
    settings.given_ligand = true;
    state.ligand.push_back(Ligand{});
    break;
  case Block::none:
    break;
  }
}

void titleline(const Commandline& line, Settings& settings)
{
  settings.title = line.lower;
  settings.hastitle = true;
  say("Title: ", line.lower);
}

void elementline(const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 2) return;
  if (!beginswithdigit(w[1])) {
    say("Skipping line ", line.lower, " in element block.");
    return;
  }
  int role = roleordinary;
  if (w.size() > 2 && beginswith(w[2], "r")) role = rolereactive;
  if (w.size() > 2 && beginswith(w[2], "m")) role = rolemetal;
  const Element element(w[0], role, leadingdouble(w[1]));
  state.inputstructure.elements.push_back(element);
  say("Found element ", element.name, " , ", element.radius);
  if (role == rolereactive) say("Element ", element.name, " is REACTIVE.");
  if (role == rolemetal) say("Element ", element.name, " is METAL.");
}

void inputline(const Commandline& line, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  const std::vector<std::string>& as = line.words;
  auto skip = [&line] { say("Skipping line ", line.lower, " in input block."); };
  if (w.size() < 2) {
    skip();
    return;
  }
  if (w[0] == "structure") {
    settings.given_structure = true;
    settings.input_structure_name = as[1];
    say("Will read input structure from ", as[1]);
  } else if (w[0] == "bonding") {
    settings.given_bond_input = true;
    settings.input_bonding_name = as[1];
    say("Will read input bonding from ", as[1]);
  } else if (w[0] == "mcpot") {
    settings.given_mcpot = true;
    settings.mcpotname = as[1];
    say("Will read MC potential from ", as[1]);
  } else if (w[0] == "new" && w[1] == "structure") {
    if (w.size() < 3) {
      skip();
      return;
    }
    settings.given_new_structure = true;
    settings.new_structure_name = as[2];
    say("New structure given in file ", as[2]);
  } else if (w[0] == "new" && w[1] == "cell") {
    if (w.size() < 8) {
      skip();
      return;
    }
    say("New cell params from line ", line.lower);
    settings.given_new_cell = true;
    settings.newcellparam.clear();
    for (std::size_t i = 2; i < 8; ++i) settings.newcellparam.push_back(leadingdouble(w[i]));
  } else if (w[0] != "new") {
    unknownkeyword("INPUT", line);
  }
}

void bondline(const Commandline& line, const Reader& reader, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 2) return;
  say("Bonding: ", line.lower);
  Bondspec spec;
  spec.name = w[0];
  spec.partners.assign(w.begin() + 1, w.end());
  spec.within = reader.bondwithin;
  state.bondspec.push_back(spec);
}

void polyline(const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 4) return;
  if (!beginswithdigit(w[3])) {
    say("Skipping line ", line.lower, " in poly block.");
    return;
  }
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
    say(k.message, line.lower);
    return;
  }
}

// The OPTION words that take exactly one number; "cheb" only when not "auto".
bool takesonenumber(const std::string& word, const std::vector<std::string>& w)
{
  static const char* const names[] = {"mcrun", "mcfreq",  "mct",      "mcsmall",   "grid",   "seed",
                                      "polypad", "smallmove", "smallmis", "dampclash", "jiggle", "checkpoint"};
  for (const char* n : names)
    if (word == n) return true;
  return word == "cheb" && !(w.size() > 1 && w[1] == "auto");
}

void optionline(const Commandline& line, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  const std::string& key = w[0];
  if (takesonenumber(key, w) && (w.size() < 2 || !beginswithdigit(w[1]))) {
    say("Skipping line ", line.lower, " in options block.");
    return;
  }
  const std::string arg = w.size() > 1 ? w[1] : std::string();

  if (key == "relax") {
    settings.given_relax_command = true;
    say("RELAX option selected.");
  } else if (key == "overlap") {
    settings.doOverlaps = true;
    say("OVERLAP option selected.");
  } else if (key == "collective") {
    settings.doCollective = true;
    settings.doOverlaps = true;
    say("COLLECTIVE option selected.");
    say("OVERLAP option activated also.");
    if (w.size() > 1) {
      const double p = leadingdouble(w[1]);
      if (p >= 0.0 && p <= 1.0) {
        settings.pCollective = p;
        settings.pLink = p;
      } else {
        say("Inappropriate probability ", p, " on COLLECTIVE option, ignoring.");
      }
    }
    if (w.size() > 2) {
      const double q = leadingdouble(w[2]);
      if (q >= 0.0 && q <= 1.0)
        settings.pLink = q;
      else
        say("Inappropriate link probability ", q, " on COLLECTIVE option, ignoring.");
    }
    say("COLLECTIVE MOVE probability ", settings.pCollective, " and COLLECTIVE LINK probability ", settings.pLink);
  } else if (key == "rdf") {
    settings.doRDF = true;
    say("RDF option selected.");
    say("Calculating RDF with bin size ", settings.RDFbin, " to range ", settings.RDFmax);
  } else if (key == "nodeloc") {
    settings.nodeloc = true;
    say("NODELOC option selected; will not unify sp2 centers.");
  } else if (key == "transform") {
    settings.do_mctransform = true;
    say("TRANSFORM option selected; will prepare MC structure from crystal,");
    say("   duplicating and splitting reactive atoms");
  } else if (beginswith(key, "gener")) {
    settings.do_generate = true;
    say("GENERATE option selected; will generate MC structure,");
    say("   by creating copies of poly and ligand entities.");
    settings.genN.clear();
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (beginswithdigit(w[i]))
        settings.genN.push_back(leadingint(w[i]));
      else
        say("Met non-numeric entry instead of number in line ", line.lower);
    }
  } else if (key == "mcrun") {
    settings.do_mcrun = true;
    settings.mctrials = leadingint(arg);
    say("Activating MCRUN function.");
    say("Setting MCTRIALS to ", settings.mctrials);
  } else if (key == "log") {
    settings.dolog = true;
    if (beginswithdigit(arg)) {
      settings.logfreq = leadingint(arg);
      say("Activating logging with frequency ", settings.logfreq);
    } else {
      say("Activating logging with default frequency ", settings.logfreq);
    }
  } else if (key == "mcfreq") {
    settings.mcfreq = leadingint(arg);
    say("Setting MCFREQ to ", settings.mcfreq);
  } else if (key == "mct") {
    settings.mct = leadingdouble(arg);
    say("Setting MCT to ", settings.mct);
  } else if (key == "mcsmall") {
    settings.smallmovesize = leadingdouble(arg);
    settings.use_small_move = true;
    say("Using small MC moves; setting small move size to ", settings.smallmovesize);
  } else if (key == "mcprob") {
    if (w.size() < 3 || !beginswithdigit(w[1]) || !beginswithdigit(w[2])) {
      say("Skipping line ", line.lower, " in options block.");
      return;
    }
    settings.bigprob = leadingdouble(w[1]);
    settings.smallprob = leadingdouble(w[2]);
    settings.given_mcprobs = true;
    say("Setting MC big and small move weights to: ", settings.bigprob, " , ", settings.smallprob);
  } else if (key == "grid") {
    settings.gridmin = leadingdouble(arg);
    settings.given_grid = true;
    say("Setting GRID box size to ", settings.gridmin);
  } else if (key == "seed") {
    settings.seed = leadingint(arg);
    settings.given_seed = true;
    say("Setting SEED to ", settings.seed);
  } else if (key == "checkpoint") {
    settings.checkpointfreq = leadingint(arg);
    say("Writing a CHECKPOINT every ", settings.checkpointfreq, " trials.");
  } else if (key == "polypad") {
    settings.polypad = leadingdouble(arg);
    say("Setting POLYhedron PADding factor to ", settings.polypad);
  } else if (key == "cheb") {
    settings.chebyshev = true;
    if (arg == "auto") {
      settings.use_auto_chebyshev = true;
      say("Detected AUTO CHEByshev option.");
    } else {
      settings.cheb = leadingdouble(arg);
      say("Setting CHEByshev acceleration factor to ", settings.cheb);
    }
  } else if (key == "smallmove") {
    settings.smallmovecriterion = leadingdouble(arg);
    say("Setting SMALLMOVE criterion to ", settings.smallmovecriterion);
  } else if (key == "smallmis") {
    settings.smallmiscriterion = leadingdouble(arg);
    settings.criterion_mis = true;
    say("Activating SMALLMISmatch criterion.");
    say("Setting SMALLMISmatch criterion to ", settings.smallmiscriterion);
  } else if (key == "dampclash") {
    settings.dampclash = leadingdouble(arg);
  } else if (key == "jiggle") {
    settings.jigsize = leadingdouble(arg);
    settings.do_jiggle = true;
    say("Setting JIGGLE size to ", settings.jigsize);
  } else if (key == "label") {
    settings.do_label = true;
    say("LABEL on: will put atom IDs after coords in xtl output.");
  } else {
    unknownkeyword("OPTION", line);
  }
}

void outputline(const Commandline& line, Settings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 2) {
    say("Skipping line ", line.lower, " in output block.");
    return;
  }
  const std::string& key = w[0];
  const std::string& name = line.words[1];
  if (key == "structure") {
    settings.do_output_structure = true;
    settings.output_structure_name = name;
    say("Will write output structure to ", name);
  } else if (key == "overlap") {
    settings.overlapname = name;
    say("Overlap base name: ", name);
  } else if (key == "mcname") {
    settings.mcname = name;
    settings.givenmcname = true;
    say("Setting MCNAME to ", name);
  } else if (key == "rdfname") {
    settings.rdfbasename = w[1];
    settings.givenrdfbasename = true;
    say("Setting RDFNAME to ", w[1]);
  } else if (key == "logname") {
    settings.logname = name;
    say("Setting LOGNAME to ", name);
  } else if (key == "bonding") {
    settings.do_output_bonding = true;
    settings.output_bonding_name = name;
    say("Will write output bonding to ", name);
  } else if (beginswith(key, "pol")) {
    settings.do_output_poly = true;
    settings.output_poly_name = name;
    say("Will write output polyhedra to ", name);
  } else if (beginswith(key, "clust")) {
    settings.do_output_clusters = true;
    settings.output_clusters_name = name;
    say("Will write output clusters to ", name);
  } else if (key == "bonds" || key == "bondlengths") {
    settings.do_output_bonds = true;
    settings.output_bonds_name = name;
    say("Will write bond lengths to ", name);
  } else if (key == "angles") {
    settings.do_output_angles = true;
    settings.output_angles_name = name;
  } else if (key == "mismatch" || key == "clash") {
    settings.do_output_mismatches = true;
    settings.output_mismatches_name = name;
    say("Will write MISMATCH and CLASH info to ", name);
  } else {
    unknownkeyword("OUTPUT", line);
  }
}

void ligandline(const Commandline& line, RunState& state)
{
  const std::vector<std::string>& w = line.lowerwords;
  if (w.size() < 4) {
    say("Skipping undersized line ", line.lower, " in ligand block");
    return;
  }
  // Coordinates that fail the digit test are warned about but still read,
  // so that negative ones work.
  for (std::size_t i = 1; i < 4; ++i)
    if (!beginswithdigit(w[i])) say("Skipping malformed line ", line.lower, " in ligand block.");
  Ligand& lig = state.ligand.back();
  lig.names.push_back(w[0]);
  lig.positions.push_back(Vector(leadingdouble(w[1]), leadingdouble(w[2]), leadingdouble(w[3])));
}

void dataline(const Commandline& line, const Reader& reader, Settings& settings, RunState& state)
{
  switch (reader.open) {
  case Block::title: titleline(line, settings); break;
  case Block::element: elementline(line, state); break;
  case Block::input: inputline(line, settings); break;
  case Block::bond: bondline(line, reader, state); break;
  case Block::poly: polyline(line, state); break;
  case Block::option: optionline(line, settings); break;
  case Block::output: outputline(line, settings); break;
  case Block::ligand: ligandline(line, state); break;
  case Block::none: break;
  }
}

}  // namespace

bool readcommands(const std::string& filename, Settings& settings, RunState& state)
{
  std::ifstream in;
  if (!openinput(in, filename)) return false;
  state.ligand.clear();

  Reader reader;
  bool crlf = false;
  std::string text;
  while (std::getline(in, text)) {
    if (!crlf && !text.empty() && text.back() == '\r') {
      crlf = true;
      say("NOTE: ", filename, " has CR LF (Windows) line ends; each carriage return is read as part of the last "
          "word of its line, so a keyword, block word or file name that ends a line does not match "
          "(dos2unix converts the file).");
    }
    const Commandline line = splitline(text);
    if (line.lowerwords.empty()) continue;
    const std::string& first = line.lowerwords[0];

    if (reader.open == Block::none) {
      const Block block = openingblock(first);
      if (block != Block::none) openblock(block, line, reader, settings, state);
      continue;
    }
    const Block closes = closingblock(first);
    if (closes == reader.open) {
      reader.open = Block::none;
      continue;
    }
    if (closes != Block::none) {
      const char* name = blockname(closes);
      say("FATAL: /", name, " keyword, not in ", name, " block.");
      return false;
    }
    dataline(line, reader, settings, state);
  }
  return inputcomplete(in, filename);
}
