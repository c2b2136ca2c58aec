// vornax-cif supercell: a P1 structure repeated NA x NB x NC times, in any
// cell, written by the program's own CIF writer. The atoms of the first copy
// come first, in the input's order, so atom k of the input is atom k of the
// supercell; copy (i, j, k) follows, k counting fastest.
#include <cmath>
#include <filesystem>

#include "core/messages.h"
#include "readcif.h"
#include "structure/Structure.h"
#include "vornaxcif.h"

namespace cif = gemmi::cif;

bool supercellcif(const std::string& in, const std::string& out, int na, int nb, int nc)
{
  cif::Document doc;
  if (!readdocument(in, doc)) return false;
  cif::Block* block = siteblock(doc, in);
  if (block == nullptr) return false;
  std::array<double, 6> params{};
  std::vector<gemmi::Op> ops;
  std::string symmetry;
  std::vector<CifSite> sites;
  if (!readcell(*block, in, params) || !readsymmetry(*block, in, ops, symmetry) || !readsites(*block, in, sites))
    return false;
  if (ops.size() != 1 || ops[0] != gemmi::Op::identity()) {
    say("ERROR: ", in, " has symmetry (", symmetry,
        "): supercell takes a P1 file that lists every atom; run vornax-cif import on it first.");
    return false;
  }
  const int n[3] = {na, nb, nc};
  Structure st;
  st.cell.params = {params[0] * na, params[1] * nb, params[2] * nc, params[3], params[4], params[5]};
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < nc; ++k)
        for (const CifSite& s : sites) {
          Atom atom;
          atom.name = s.element;
          const double u[3] = {s.frac.x - std::floor(s.frac.x), s.frac.y - std::floor(s.frac.y),
                               s.frac.z - std::floor(s.frac.z)};
          atom.frac = Vector(wrapwritten((u[0] + i) / n[0]), wrapwritten((u[1] + j) / n[1]),
                             wrapwritten((u[2] + k) / n[2]));
          st.atoms.push_back(atom);
        }
  std::string title = "supercell " + std::to_string(na) + "x" + std::to_string(nb) + "x" + std::to_string(nc) +
                      " of " + std::filesystem::path(in).filename().string();
  for (char& c : title)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!st.writecif(out, title)) return false;
  say("Wrote ", st.atoms.size(), " atoms (", sites.size(), " x ", na * nb * nc, ") to ", out, ", cell ",
      st.cell.params[0], " ", st.cell.params[1], " ", st.cell.params[2], " A.");
  return true;
}
