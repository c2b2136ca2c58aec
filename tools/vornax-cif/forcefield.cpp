// The force-field file (forcefield.h): the exclusion rule, the third
// neighbours' scale and the UFF bond data of each element, with the formulas
// vornax applies to them written beside them.
#include "forcefield.h"

#include <sstream>

#include <vornax/core/files.h>

using namespace vornax;

// Parses a compiled-in text table of per-element bond data into rows, and writes a force-field
// file from those rows for a given list of elements. The writer looks each element up through the
// case-blind search, which in turn loads the table on first use. The whole file is composed in
// memory before the output is opened, so an element without data ends the call with no output
// touched.
extern const char* const uffbondtext;  // data/uff-bonded.txt, compiled in

const std::vector<UffBondElement>& uffbondtable()
{
  // The lambda runs once, on the first call. The vector is const and lives until the program ends,
  // so references and pointers into it stay valid.
  static const std::vector<UffBondElement> table = [] {
    std::vector<UffBondElement> rows;
    std::istringstream in(uffbondtext);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      UffBondElement e;
      // A row is kept only when all five fields parse; a line of blanks gets past the test above
      // but is dropped here.
      if (words >> e.symbol >> e.type >> e.radius >> e.zeff >> e.chi) rows.push_back(e);
    }
    return rows;
  }();
  return table;
}

// Folds both sides to lower case, ASCII letters only, so "ZN", "Zn" and "zn" find the same row;
// the first match wins. The caller must not free the pointer, which points into the static table.
const UffBondElement* uffbondelement(const std::string& symbol)
{
  std::string lower;
  for (char c : symbol) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const UffBondElement& e : uffbondtable()) {
    std::string name;
    for (char c : e.symbol) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == lower) return &e;
  }
  return nullptr;
}

bool writeforcefield(Messages& log, const std::string& structure, const std::vector<std::string>& elements,
                     double scale14, bool balance, bool relaxed, const std::string& output)
{
  // Default stream formatting keeps six significant digits: a scale14 of 0.12345678 is written as
  // 0.123457.
  std::ostringstream o;
  // relaxed counts only together with balance; with balance false neither the notes nor the
  // keyword appear.
  o << "# Bonded model for the elements of " << structure << ", written by vornax-cif potentials --forcefield.\n"
    << "# vornax reads it through OPTION forcefield FILE (docs/forcefield.md). From the bonds of the run and the\n"
    << "# crystal it starts from (an atom and the copies TRANSFORM made of it are one point of the bond graph):\n"
    << "# - pairs one or two bonds apart take no pair term; pairs three bonds apart take scale14 times theirs;\n"
    << "# - each bond of a metal to a joint atom, a stretch k/2 (r - r0)^2 with k = 664.12 Z1_i Z1_j / r_ij^3\n"
    << "#   kcal/mol/A^2, r_ij = r1_i + r1_j - r_EN (single bond), r0 the crystal's length;\n"
    << "# - each angle across a joint (metal-X-C, or metal-X-metal at an atom shared by metals), UFF's cosine\n"
    << "#   form with its minimum at the crystal's angle and UFF's constant K_IJK.\n"
    << (balance ? "# - balance: the stretches' lengths and the bends' angles shifted, by as little as will do, so\n"
                  "#   that the crystal is at rest in the whole model (pair sums and bonded terms); without the\n"
                  "#   line they are the crystal's own.\n"
                : "")
    << (balance && relaxed ? "#   relaxed: shifted so that the crystal's cell holds no pressure once its clusters relax\n"
                             "#   (slower to start: the clusters are relaxed at the run's start).\n"
                           : "")
    << "# Element lines: element NAME r1 Z1 Xi, from UFF (A. K. Rappe et al., J. Am. Chem. Soc. 114, 10024\n"
    << "# (1992), Table 1), the atom type named in the comment.\n"
    << "scale14 " << scale14 << "\n"
    << (!balance ? "" : relaxed ? "balance relaxed\n" : "balance\n");
  for (const std::string& e : elements) {
    const UffBondElement* d = uffbondelement(e);
    if (d == nullptr) {
      say(log, "ERROR: element ", e, " of ", structure, " has no UFF bond data (data/uff-bonded.txt) for --forcefield.");
      return false;
    }
    // The name is written as the caller spelled it, not as the table does, and a repeated element
    // gives a repeated line.
    o << "element " << e << ' ' << d->radius << ' ' << d->zeff << ' ' << d->chi << "  # UFF " << d->type << "\n";
  }
  OutputFile f;
  if (!openoutput(log, f, output)) return false;
  f.out << o.str();
  // Buffered text may fail to reach the disk until the close, so success is reported only after
  // it.
  if (!closeoutput(log, f, output)) return false;
  say(log, "Wrote the bonded model (scale14 ", scale14, ", ", elements.size(), " elements) to ", output, ".");
  return true;
}
