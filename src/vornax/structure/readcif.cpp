// Reading a structure from a CIF file (a small line-based subset) and tying
// its atoms to the element table.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "../core/files.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "../core/text.h"
#include "Structure.h"
#include "cifsymmetry.h"
#include "readcif.h"

namespace vornax {

namespace {

enum class LoopState { outside, inloop, atomheader, atomrows };

// The cell tags, exactly in this case, in the order of params.
const char* const celltags[6] = {"_cell_length_a",   "_cell_length_b",  "_cell_length_c",
                                 "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

int celltagindex(const std::string& word)
{
  for (int i = 0; i < 6; ++i)
    if (word == celltags[i]) return i;
  return -1;
}

// Column positions found in the atom-loop header; -1 while absent.
struct AtomColumns {
  long long symbol = -1, x = -1, y = -1, z = -1;
};

double column(const std::vector<std::string>& words, long long col)
{
  return col >= 0 ? leadingdouble(words[static_cast<std::size_t>(col)]) : 0.0;
}

}  // namespace

// True when the six values give cell vectors of finite length and nonzero
// volume, computed as the cell is made from them (b along y, c in the y-z
// plane): angles that cannot meet in a cell (150, 150, 150), an angle of 180,
// or lengths whose squares overflow would otherwise give vectors of NaN and
// a run that finds nothing without saying why. Angles that meet only in a
// flat cell (120, 120, 120; alpha of 360) leave a volume that is rounding
// noise: a volume below a millionth of a*b*c is taken as flat. The volume
// over a*b*c is (x component of a over a) times sin alpha.
bool makesacell(const std::vector<double>& p)
{
  const double a = p[0];
  const double alpha = p[3] * degtorad, beta = p[4] * degtorad, gamma = p[5] * degtorad;
  const double sinalpha = std::sin(alpha);
  if (sinalpha == 0.0) return false;
  const double ay = a * std::cos(gamma);
  const double az = a * (std::cos(beta) - std::cos(alpha) * std::cos(gamma)) / sinalpha;
  const double ax2 = a * a - ay * ay - az * az;
  if (!(ax2 > 0.0) || !std::isfinite(ax2) || !std::isfinite(p[1] * p[1]) || !std::isfinite(p[2] * p[2])) return false;
  return ax2 / (a * a) * sinalpha * sinalpha > 1e-12;
}

bool cellusable(Messages& log, const std::vector<double>& p, const std::string& source)
{
  const char* const names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  std::string reason;
  for (std::size_t i = 0; i < 3 && reason.empty(); ++i)
    if (!(std::isfinite(p[i]) && p[i] > 0.0)) reason = std::string("the length ") + names[i] + " must be positive and finite.";
  for (std::size_t i = 3; i < 6 && reason.empty(); ++i)
    if (!(p[i] > 0.0 && p[i] < 180.0))
      reason = std::string("the angle ") + names[i] + " must lie strictly between 0 and 180 degrees.";
  if (reason.empty() && !std::isfinite(p[0] * p[1] * p[2])) reason = "its volume is not finite.";
  if (reason.empty() && !makesacell(p)) reason = "its angles form no cell (it would have no volume).";
  if (reason.empty()) {
    // Thinner than this between two faces, every atom would all but touch its
    // own image: no crystal, and a neighbour search would have to walk
    // millions of cell images for each atom.
    constexpr double thinnest = 0.5;
    const double ca = std::cos(p[3] * degtorad), cb = std::cos(p[4] * degtorad), cg = std::cos(p[5] * degtorad);
    const double root = std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
    double width = p[0] * root / std::sin(p[3] * degtorad);
    width = std::min(width, p[1] * root / std::sin(p[4] * degtorad));
    width = std::min(width, p[2] * root / std::sin(p[5] * degtorad));
    if (!(width >= thinnest)) {
      std::ostringstream text;
      text << "it is only " << width << " A thick between two of its faces; a crystal needs at least " << thinnest
           << " A.";
      reason = text.str();
    }
  }
  if (reason.empty()) return true;
  // The values in the default format, whatever the stream's is now.
  std::ostringstream values;
  values << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3] << ' ' << p[4] << ' ' << p[5];
  say(log, "ERROR: the cell of ", source, " (a b c alpha beta gamma = ", values.str(), ") cannot be used: ", reason);
  return false;
}

namespace {

// A row of the wrong length ends the atom loop. When a later line of that
// loop has the loop's full length, the bad row sits inside the atom list and
// ending there would silently lose the atoms after it.
struct Badrow {
  long long line = 0, words = 0, expected = 0;  // the bad row and the loop's length
  bool watching = false;  // the lines since then may still be rows of its loop
  bool lost = false;      // a full-length row came after it
};

}  // namespace

namespace {

// Where the read of a CIF stands, line by line.
struct CifRead {
  LoopState state = LoopState::outside;
  long long lineno = 0;
  Symmetry sym;
  Badrow bad;
  // The tag count and columns are set once for the whole file: only the first
  // atom loop can match its rows, and any later _atom_site loop ends at its
  // first row as malformed.
  long long ntags = 0;
  AtomColumns cols;
  long long farcoordinates = 0;  // coordinates too far out to wrap, read as 0
};

// Beyond 2^53 a double holds no fraction: the place within the cell is lost
// and wrapping gives 0. The first few are named, the rest counted.
constexpr double farcoordinate = 9007199254740992.0;
constexpr long long farnamed = 10;

void makeatomfrom(Messages& log, CifRead& r, Structure& s, const std::vector<std::string>& words,
                  const std::string& filename)
{
  Atom atom = nullatom;
  if (r.cols.symbol >= 0) atom.name = words[static_cast<std::size_t>(r.cols.symbol)];
  for (const long long col : {r.cols.x, r.cols.y, r.cols.z})
    if (std::fabs(column(words, col)) >= farcoordinate && r.farcoordinates++ < farnamed)
      say(log, "WARNING: line ", r.lineno, " of ", filename, ": the fractional coordinate ",
          cutquote(words[static_cast<std::size_t>(col)]), " lies 2^53 cells or more from the cell, where a number "
          "holds no place within a cell; it is read as 0.");
  atom.frac = wrapfracpos(Vector(column(words, r.cols.x), column(words, r.cols.y), column(words, r.cols.z)));
  s.atoms.push_back(atom);
}

// One row of the atom loop; false when it ends the loop.
bool rowline(Messages& log, CifRead& r, Structure& s, const std::vector<std::string>& words,
             const std::string& filename)
{
  if (static_cast<long long>(words.size()) == r.ntags) {
    makeatomfrom(log, r, s, words, filename);
    return true;
  }
  say(log, "Apparently malformed atom line? Ending read.");
  r.state = LoopState::outside;
  // A tag line ends a loop on purpose; any other short or long row may
  // be followed by more atoms.
  if (!r.bad.lost && !words.empty() && words[0][0] != '_')
    r.bad = Badrow{r.lineno, static_cast<long long>(words.size()), r.ntags, true, false};
  return false;
}

// One _atom_site tag of the atom loop's header.
void recognise(Messages& log, CifRead& r, const std::string& lw)
{
  ++r.ntags;
  if (lw == "_atom_site_type_symbol") {
    r.cols.symbol = r.ntags - 1;
    say(log, "Type symbol recognised as item ", r.ntags, " in atom line.");
  } else if (lw == "_atom_site_fract_x") {
    r.cols.x = r.ntags - 1;
    say(log, "X fractional coordinate recognised as item ", r.ntags, " in atom line.");
  } else if (lw == "_atom_site_fract_y") {
    r.cols.y = r.ntags - 1;
    say(log, "Y fractional coordinate recognised as item ", r.ntags, " in atom line.");
  } else if (lw == "_atom_site_fract_z") {
    r.cols.z = r.ntags - 1;
    say(log, "Z fractional coordinate recognised as item ", r.ntags, " in atom line.");
  }
}

// A line outside any loop: a cell parameter when it is one of the six tags.
void cellline(Messages& log, Structure& s, const std::vector<std::string>& words, const std::string& filename)
{
  const std::string& w = words[0];
  const int tag = celltagindex(w);
  if (tag < 0) return;
  double value = 0.0;
  if (words.size() < 2) {
    // The value belongs on the tag's line; without one the parameter
    // stays 0, which the validity test below rejects.
    say(log, "WARNING: no value for ", w, " in ", filename, "; the cell is invalid.");
  } else {
    value = leadingdouble(words[1]);
    if (!std::isfinite(value)) {
      say(log, "WARNING: value ", words[1], " for ", w, " in ", filename,
          " is not a finite number; the cell is invalid.");
      value = 0.0;
    }
  }
  s.cell.params[static_cast<std::size_t>(tag)] = value;
}

// One line of the file, echoed, then taken by the part of the file it is in.
void readline(Messages& log, CifRead& r, Structure& s, std::string line, const std::string& filename)
{
  ++r.lineno;
  chomp(line);
  say(log, cutquote(line));
  const std::vector<std::string> words = chop(line, " \t");
  if (words.empty()) {
    r.state = LoopState::outside;
    r.sym.inoperationloop = false;
    r.bad.watching = false;
    return;
  }
  const std::string& w = words[0];
  const std::string lw = lowerCaseVersion(w);
  const bool underscore = w[0] == '_';
  if (!underscore && lw == "loop_") {
    say(log, "Starting a loop");
    r.state = LoopState::inloop;
    r.sym.inoperationloop = false;
    r.bad.watching = false;
    return;
  }
  spacegrouptag(lw, words, r.sym);
  if (underscore) r.bad.watching = false;
  const bool sitetag = underscore && lw.compare(0, 10, "_atom_site") == 0 && lw.size() >= 10;
  if (r.state == LoopState::inloop) {
    if (underscore && operationtag(lw)) r.sym.inoperationloop = true;
    if (!underscore && r.sym.inoperationloop) ++r.sym.operations;
  }
  if (r.state == LoopState::outside && r.bad.watching && static_cast<long long>(words.size()) == r.bad.expected) {
    r.bad.lost = true;
    r.bad.watching = false;
  }
  switch (r.state) {
    case LoopState::outside:
      cellline(log, s, words, filename);
      break;
    case LoopState::atomrows:
      rowline(log, r, s, words, filename);
      break;
    case LoopState::atomheader:
      if (sitetag)
        recognise(log, r, lw);
      else if (rowline(log, r, s, words, filename))
        r.state = LoopState::atomrows;
      break;
    case LoopState::inloop:
      if (sitetag) {
        recognise(log, r, lw);
        r.state = LoopState::atomheader;
      }
      break;
  }
}

// A file read whole that must still be refused: symmetry beyond P1, or atom
// rows that would be lost after a malformed one.
bool refusedfile(Messages& log, const CifRead& r, const std::string& filename)
{
  const bool symmetric = notp1(r.sym);
  if (symmetric) {
    refusesymmetry(log, r.sym, filename);
    // The companion tool expands the symmetry; name its command with the file.
    std::string stem = filename;
    if (stem.size() > 4 && lowerCaseVersion(stem.substr(stem.size() - 4)) == ".cif") stem.resize(stem.size() - 4);
    say(log, "The P1 form vornax reads is written by: vornax-cif import ", filename, ' ', stem, "-p1.cif");
  }
  if (r.bad.lost)
    say(log, "ERROR: line ", r.bad.line, " of ", filename, " has ", r.bad.words, " words where its atom loop expects ",
        r.bad.expected, "; the atoms listed after that line would be lost.");
  return symmetric || r.bad.lost;
}

// The cell read: six parameters, none zero, that make a cell.
bool validcell(Messages& log, const Structure& s, const std::string& filename)
{
  say(log, "CELL: ", s.cell.printcell());
  bool valid = true;
  for (double p : s.cell.params)
    if (almostEqual(p, 0.0, 1e-4)) valid = false;
  if (valid && !cellusable(log, s.cell.params, filename)) valid = false;
  return valid;
}

}  // namespace

bool readcif(Messages& log, Structure& s, const std::string& filename)
{
  say(log, "Seeking to read structure from ", filename);
  s.atoms.clear();
  s.cell.params.assign(6, 0.0);
  Inputfile in;
  if (!openinput(log, in, filename)) return false;

  CifRead r;
  std::string line;
  while (nextline(in, line)) readline(log, r, s, line, filename);

  // A read error (a folder given as the file, a failing disk) is not the end
  // of the file: the crystal would be silently incomplete.
  if (!inputcomplete(in) || refusedfile(log, r, filename)) {
    s.atoms.clear();
    s.cell.params.assign(6, 0.0);
    return false;
  }
  if (r.farcoordinates > farnamed)
    say(log, "WARNING: ", r.farcoordinates - farnamed, " more fractional coordinates of ", filename,
        " lie 2^53 cells or more from the cell; each is read as 0.");
  const bool valid = validcell(log, s, filename);
  say(log, "Found ", s.atoms.size(), " atom entries.");
  return valid && !s.atoms.empty();
}

namespace {
// The table's name with A-Z lowered equals name: tables are held in lower case
// by the command reader, and one built by hand still matches as if it were.
bool sameelement(const std::string& tablename, const std::string& name)
{
  if (tablename.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = tablename[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}
}  // namespace

bool elecheck(Messages& log, const Structure& s, Atom& atom)
{
  atom.elem = -1;
  for (std::size_t i = 0; i < s.elements.size(); ++i) {
    // The atom's own name is compared as read, so only lower-case symbols in
    // the file match.
    if (sameelement(s.elements[i].name, atom.name)) {
      atom.elem = static_cast<int>(i);
      atom.radius = s.elements[i].radius;
      atom.role = s.elements[i].role;
      return true;
    }
  }
  say(log, "Unrecognised element: ", atom.name);
  // Symbols are compared as written; a capital letter is the usual cause.
  const std::string lower = lowerCaseVersion(atom.name);
  if (lower != atom.name && eletype(s, lower) >= 0) {
    say(log, "NOTE: element names are matched exactly as written; the lower-case form ", lower, " would match.");
    // Capitalised symbols are those of a standard CIF, such as export writes
    // for other programs: import turns one back into the program's form.
    say(log, "A standard CIF (capitalised symbols, as vornax-cif export writes) is read after: ",
        "vornax-cif import IN.cif OUT.cif");
  }
  return false;
}

int eletype(const Structure& s, const std::string& name)
{
  for (std::size_t i = 0; i < s.elements.size(); ++i)
    if (sameelement(s.elements[i].name, name)) return static_cast<int>(i);
  return -1;
}

}  // namespace vornax
