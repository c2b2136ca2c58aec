// vornax-cif: command line. Status 0 on success (and after --help), 1 on any
// failure (after its message on the standard error stream).
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/core/messages.h>
#include <vornax/core/numbers.h>

#include "guestpotentials.h"
#include "potentials.h"
#include "study.h"
#include "vornaxcif.h"

using namespace vornax;

namespace {

const char* const usagetext =
    "Usage: vornax-cif import IN.cif OUT.cif [--merge TOLERANCE] [--cutoff R]\n"
    "       vornax-cif import IN.cif --study DIR [--cutoff R] [--trials N] [--merge TOLERANCE]\n"
    "       vornax-cif supercell IN.cif OUT.cif NA NB NC\n"
    "       vornax-cif rdf STRUCTURE.cif BASE [--bin W] [--range R]\n"
    "       vornax-cif potentials STRUCTURE.cif --cutoff R [--joints E[,E...]] [--joint-depth D]\n"
    "                  [--joint-range R] [-o OUT.pot] [--forcefield OUT.ff [--scale14 S] [--unbalanced | --relaxed]]\n"
    "       vornax-cif potentials STRUCTURE.cif --cutoff R --guests G[,G...] [--truncated] [-o OUT.pot]\n"
    "       vornax-cif export IN.cif OUT.cif\n"
    "       vornax-cif export [--run RUN.inp] [--keep-copies] [FRAME.cif...] OUT.xyz\n";

const char* const helptext =
    "\n"
    "import      reads any CIF gemmi reads, expands its symmetry into the P1 form vornax reads\n"
    "            (copies closer than TOLERANCE, 0.5 A by default, merged), and reports the\n"
    "            distances and suggested ELEMENT, POLY, BOND and OPTION lines. With --study it\n"
    "            writes a whole study into DIR: the P1 crystal, the supercell that holds the\n"
    "            clusters and the cut-off R (8 A by default) in volume trials, prepare.inp and the\n"
    "            prepared structure (run by the vornax beside it or on the PATH), run.pot,\n"
    "            run.inp and npt.inp (N trials, chosen by default), sweep.toml and a README.\n"
    "supercell   repeats a P1 structure NA x NB x NC times.\n"
    "rdf         the RDF of every site of a structure, one atom per site (TRANSFORM's copies\n"
    "            of a shared atom counted once), as BASE.total.rdf and BASE.A-B.rdf in the form\n"
    "            of a run's RDF files (bin W, 0.1 A by default; range R, 10 A by default).\n"
    "potentials  writes a vornax potential file for the elements of a structure: UFF\n"
    "            Lennard-Jones, Lorentz-Berthelot mixing, cut and shifted to 0 at R (A), in\n"
    "            kJ/mol; --joints adds the joints of the reactive elements named (D kJ/mol deep,\n"
    "            50 by default, R A long, 1.5 by default). Standard output unless -o.\n"
    "            --forcefield writes the bonded model vornax reads with OPTION forcefield: no pair\n"
    "            term one or two bonds apart, S (0.5) of it three apart, UFF stretches and bends,\n"
    "            their rest values balanced at the crystal (at the crystal's own with --unbalanced;\n"
    "            with --relaxed, for the crystal once its clusters relax, slower to start).\n"
    "            With --guests (ch4, n2, ar, kr, xe) it writes the guests' file instead (MCGUESTPOT):\n"
    "            their sites with the structure's elements and with each other, TraPPE and UFF,\n"
    "            Lorentz-Berthelot, cut and shifted at R, or truncated there with --truncated;\n"
    "            he adds the helium probe of MCGUESTHELIUM (10.9 K, 2.64 A).\n"
    "export      writes a standard CIF, or frames as one extended XYZ trajectory. With --run,\n"
    "            the run's command file tells which atoms are copies made by TRANSFORM (left\n"
    "            out unless --keep-copies) and where its frames table is (every frame gets its\n"
    "            trial and energy); without frames it exports every frame of the table.\n";

// Returns 1 itself, so a command can end a misused call with "return usage(log)" and main passes
// that status on.
int usage(Messages& log)
{
  std::string text = usagetext;
  // usagetext ends in a newline because --help prints helptext straight after it. The other
  // messages given to say have none at their end, so it is dropped here.
  text.pop_back();
  say(log, text);
  return 1;
}

bool endswith(const std::string& s, const std::string& tail)
{
  // The size test has to come first: for "a" and ".xyz" the unsigned difference of the sizes would
  // wrap round and compare would throw. The match is case-sensitive, so OUT.XYZ does not count as
  // .xyz.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool positive(const std::string& word, double& value)
{
  // The comparison is negated so that a NaN is refused along with 0 and negative numbers. value is
  // written only on success; until then the caller's default stands.
  if (!beginswithdigit(word) || !(leadingdouble(word) > 0)) return false;
  value = leadingdouble(word);
  return true;
}

// Words "a,b" or "a b" into lower-case element names.
void splitnames(const std::string& word, std::vector<std::string>& names)
{
  std::string name;
  // The added comma closes the last name: "N,O" is read as "N,O," and gives n and o. Empty pieces
  // are dropped, so "n,,o" gives the same two. Names are appended, so an option given twice adds
  // to its list.
  for (char c : word + ",") {
    if (c == ',') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
}

int potentials(Messages& log, std::vector<std::string>& args)
{
  // Both requests are filled in one pass, because --guests may come after options that the two
  // kinds of table share. Whichever options are not given keep the defaults of PotentialRequest.
  PotentialRequest q;
  GuestPotentialRequest guests;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool more = i + 1 < args.size();
    if (a == "--guests" && more) {
      splitnames(args[++i], guests.guests);
    } else if (a == "--truncated") {
      guests.truncated = true;
    } else if (a == "--cutoff" || a == "--joint-depth" || a == "--joint-range") {
      // Three options share one parse. The conditional expression below yields the chosen field
      // itself, so the assignment goes straight into the request. The index moves past the number
      // only once it has been accepted.
      double v = 0;
      if (!more || !positive(args[i + 1], v)) {
        say(log, "ERROR: ", a, " needs a positive number.");
        return 1;
      }
      (a == "--cutoff" ? q.cutoff : a == "--joint-depth" ? q.jointdepth : q.jointrange) = v;
      ++i;
    } else if (a == "--joints") {
      if (!more) {
        say(log, "ERROR: --joints needs the reactive elements, as n or n,o.");
        return 1;
      }
      splitnames(args[++i], q.joints);
    } else if (a == "-o") {
      if (!more) return usage(log);
      q.output = args[++i];
    } else if (a == "--forcefield") {
      if (!more) return usage(log);
      q.forcefield = args[++i];
    } else if (a == "--unbalanced") {
      q.balance = false;
    } else if (a == "--relaxed") {
      q.relaxed = true;
    } else if (a == "--scale14") {
      // Both ends of the range are allowed. The number is read directly into the request, which
      // does no harm on failure because the command then stops without using it.
      if (!more || !(std::istringstream(args[i + 1]) >> q.scale14) || !(q.scale14 >= 0 && q.scale14 <= 1)) {
        say(log, "ERROR: --scale14 needs a number from 0 to 1.");
        return 1;
      }
      ++i;
    } else if (q.structure.empty()) {
      // The first word that no branch above takes is the structure; a second such word ends in the
      // usage text.
      q.structure = a;
    } else {
      return usage(log);
    }
  }
  if (q.structure.empty()) return usage(log);
  // A cut-off of 0 is the default of PotentialRequest and means that none was given, since
  // positive refuses a 0 on the command line. There is no default range for these tables.
  if (!(q.cutoff > 0)) {
    say(log, "ERROR: potentials needs --cutoff R, the range of the tables in angstrom.");
    return 1;
  }
  // The guests' tables are a file of their own (MCGUESTPOT).
  if (!guests.guests.empty()) {
    // Only the structure, the cut-off and the output are carried over to the guests' request. This
    // branch returns, so the two checks below concern the structure's own tables.
    guests.structure = q.structure;
    guests.cutoff = q.cutoff;
    guests.output = q.output;
    return writeguestpotentials(log, guests) ? 0 : 1;
  }
  // Tables written by writepotentials are shifted to 0 at the cut-off, so the option is refused
  // here rather than ignored.
  if (guests.truncated) {
    say(log, "ERROR: --truncated is for the guests' tables (--guests).");
    return 1;
  }
  if (q.relaxed && !q.balance) {
    say(log, "ERROR: --relaxed balances the rest values and --unbalanced leaves them: give one of them.");
    return 1;
  }
  return writepotentials(log, q) ? 0 : 1;
}

int exportcommand(Messages& log, std::vector<std::string>& args)
{
  // The last plain word is the output and those before it are the inputs, in the order given. The
  // options may stand anywhere among them.
  ExportRequest q;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--run") {
      if (i + 1 >= args.size()) return usage(log);
      q.run = args[++i];
    } else if (args[i] == "--keep-copies") {
      q.keepcopies = true;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) return usage(log);
  // This must be a copy: a reference to the last element would dangle after pop_back.
  const std::string out = files.back();
  files.pop_back();
  // The extension of the output selects the format. A trajectory may be asked for without frames
  // only when --run is given, because the run's table then supplies them.
  if (endswith(out, ".xyz")) {
    if (files.empty() && q.run.empty()) return usage(log);
    q.frames = files;
    q.output = out;
    return exportxyz(log, q) ? 0 : 1;
  }
  // A CIF output takes exactly one input and neither of the two options. The hint below is given
  // only for a single input, where one frame was clearly named; with none or several the error
  // stands alone.
  if (files.size() != 1 || !q.run.empty() || q.keepcopies) {
    say(log, "ERROR: several frames go into one .xyz trajectory; a .cif output takes one input file.");
    // Name the command that does what was meant.
    if (files.size() == 1)
      say(log, "One frame as a standard CIF: vornax-cif export ", files[0], ' ', out,
          "; with the run's trial and energy, and without TRANSFORM's copies: vornax-cif export --run ",
          q.run.empty() ? std::string("RUN.inp") : q.run, ' ', files[0], ' ', out.substr(0, out.size() - 4), ".xyz");
    return 1;
  }
  return exportcif(log, files[0], out) ? 0 : 1;
}

int rdfcommand(Messages& log, std::vector<std::string>& args)
{
  std::vector<std::string> files;
  double bin = 0.1, range = 10.0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--bin" || args[i] == "--range") {
      // The conditional passes bin or range by reference, so positive stores into the right one.
      // The test for a following word comes first and keeps args[i + 1] inside the list.
      if (i + 1 >= args.size() || !positive(args[i + 1], args[i] == "--bin" ? bin : range)) {
        say(log, "ERROR: ", args[i], " needs a positive distance in angstrom.");
        return 1;
      }
      ++i;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return usage(log);
  return siterdfcif(log, files[0], files[1], bin, range, std::cout) ? 0 : 1;
}

int importcommand(Messages& log, std::vector<std::string>& args)
{
  StudyRequest q;
  // The tolerance is set here for both forms of the command, with and without --study. The cut-off
  // keeps the default of StudyRequest until --cutoff replaces it.
  q.tolerance = defaultmergetolerance;
  std::vector<std::string> files;
  bool study = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool more = i + 1 < args.size();
    if (a == "--merge" || a == "--cutoff") {
      // v refers to the field that the option sets, so positive fills the request without a
      // further assignment.
      double& v = a == "--merge" ? q.tolerance : q.cutoff;
      if (!more || !positive(args[i + 1], v)) {
        say(log, "ERROR: ", a,
            a == "--merge" ? " needs a positive distance in angstrom." : " needs a positive number.");
        return 1;
      }
      ++i;
    } else if (a == "--trials") {
      const std::string w = more ? args[i + 1] : "";
      // The number is turned back into text and compared with the word, so only plain decimal
      // digits pass: 200 is taken, while 1e3, 010, 2.5 and 200x are refused. A missing word gives
      // 0 and fails the same test.
      q.trials = beginswithdigit(w) ? leadingint(w) : 0;
      if (q.trials < 1 || std::to_string(q.trials) != w) {
        say(log, "ERROR: --trials needs a whole number of at least 1.");
        return 1;
      }
      ++i;
    } else if (a == "--study") {
      if (!more) return usage(log);
      q.folder = args[++i];
      study = true;
    } else {
      files.push_back(a);
    }
  }
  if (study) {
    // A study names its own files inside the folder, so the input is the only plain word allowed.
    if (files.size() != 1) return usage(log);
    q.cif = files[0];
    return writestudy(log, q) ? 0 : 1;
  }
  // q.trials above 0 means that --trials was given. It has a meaning only in a study, so a plain
  // import refuses it.
  if (files.size() != 2 || q.trials > 0) return usage(log);
  return importcif(log, files[0], files[1], q.tolerance, q.cutoff) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  Messages log;  // the error stream
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage(log);
  // Help is looked for among all words before a command starts, so "import a.cif b.cif --help"
  // writes no file. The text goes to standard output with status 0, while usage goes to the error
  // stream with status 1.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::cout << usagetext << helptext;
      return 0;
    }
  const std::string command = args[0];
  // With the command removed, each command counts its own arguments from 0. The name was copied
  // first because erase shifts the words.
  args.erase(args.begin());
  if (command == "import") return importcommand(log, args);
  if (command == "supercell") {
    if (args.size() != 5) return usage(log);
    int n[3];
    for (int k = 0; k < 3; ++k) {
      const std::string& w = args[static_cast<std::size_t>(2 + k)];
      n[k] = beginswithdigit(w) ? leadingint(w) : 0;
      // The same comparison with the text as for --trials: 2 passes, while 02, 2.0 and 2x are
      // refused, as are 0 and 101. The limit of 100 each way keeps the product of the three at or
      // below 1,000,000 cells.
      if (n[k] < 1 || n[k] > 100 || std::to_string(n[k]) != w) {
        say(log, "ERROR: supercell needs three whole numbers from 1 to 100, not ", w, ".");
        return 1;
      }
    }
    return supercellcif(log, args[0], args[1], n[0], n[1], n[2]) ? 0 : 1;
  }
  if (command == "potentials") return potentials(log, args);
  if (command == "rdf") return rdfcommand(log, args);
  if (command == "export") return exportcommand(log, args);
  return usage(log);
}
