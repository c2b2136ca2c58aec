// vornax-cif supercell: a P1 structure repeated NA x NB x NC times, in any
// cell, written in the program's P1 form. The atoms of the first copy
// come first, in the input's order, so atom k of the input is atom k of the
// supercell; copy (i, j, k) follows, k counting fastest.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <vornax/core/files.h>
#include <vornax/core/messages.h>

#include "readcif.h"
#include "vornaxcif.h"

using namespace vornax;

namespace cif = gemmi::cif;

namespace {

std::string buffer_of(double x)
{
  char b[64];
  std::snprintf(b, sizeof b, "%.10g", x);
  return b;
}

}  // namespace

bool supercellcif(Messages& log, const std::string& in, const std::string& out, int na, int nb, int nc)
{
  cif::Document doc;
  if (!readdocument(log, in, doc)) return false;
  cif::Block* block = siteblock(log, doc, in);
  if (block == nullptr) return false;
  std::array<double, 6> params{};
  std::vector<gemmi::Op> ops;
  std::string symmetry;
  std::vector<CifSite> sites;
  if (!readcell(log, *block, in, params) || !readsymmetry(log, *block, in, ops, symmetry) ||
      !readsites(log, *block, in, sites))
    return false;
  if (ops.size() != 1 || ops[0] != gemmi::Op::identity()) {
    say(log, "ERROR: ", in, " has symmetry (", symmetry,
        "): supercell takes a P1 file that lists every atom; run vornax-cif import on it first.");
    return false;
  }
  const int n[3] = {na, nb, nc};
  const double cell[6] = {params[0] * na, params[1] * nb, params[2] * nc, params[3], params[4], params[5]};
  std::string title = "supercell " + std::to_string(na) + "x" + std::to_string(nb) + "x" + std::to_string(nc) +
                      " of " + std::filesystem::path(in).filename().string();
  for (char& c : title)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The program's P1 layout, with the cell written to 10 digits: the
  // program's own writer keeps 6, which would move the far atoms of a large
  // supercell.
  OutputFile file;
  std::ofstream& o = file.out;
  if (!openoutput(log, file, out)) return false;
  o << "# This CIF file was created from an XTL file " << title << "\n\ndata_" << out << "\n\n";
  const char* tags[6] = {"_cell_length_a          ", "_cell_length_b          ", "_cell_length_c          ",
                         "_cell_angle_alpha       ", "_cell_angle_beta        ", "_cell_angle_gamma       "};
  char buffer[64];
  for (int t = 0; t < 6; ++t) {
    std::snprintf(buffer, sizeof buffer, "%.10g", cell[t]);
    o << tags[t] << buffer << '\n';
  }
  o << "_symmetry_space_group_name_H-M 'P 1'\n_symmetry_Int_Tables_number 1\n\n";
  o << "loop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
       "_atom_site_fract_z\n";
  std::size_t count = 0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < nc; ++k)
        for (const CifSite& s : sites) {
          const double u[3] = {s.frac.x - std::floor(s.frac.x), s.frac.y - std::floor(s.frac.y),
                               s.frac.z - std::floor(s.frac.z)};
          const int shift[3] = {i, j, k};
          o << s.element << ' ' << s.element << '_' << ++count;
          for (int a = 0; a < 3; ++a) {
            std::snprintf(buffer, sizeof buffer, " %12.8f", wrapwritten((u[a] + shift[a]) / n[a]));
            o << buffer;
          }
          o << '\n';
        }
  if (!closeoutput(log, file, out)) return false;
  say(log, "Wrote ", count, " atoms (", sites.size(), " x ", na * nb * nc, ") to ", out, ", cell ", buffer_of(cell[0]),
      " x ", buffer_of(cell[1]), " x ", buffer_of(cell[2]), " A.");
  return true;
}
