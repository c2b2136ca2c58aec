// Writers: the structure as a P1 CIF (whole or filtered), the cluster list,
// and the numbered names of Monte Carlo frame files.
#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "../core/files.h"
#include "../core/messages.h"
#include "Structure.h"
#include "writers.h"

namespace vornax {

namespace {

// A run with neither an input structure nor a generated one has no cell, and
// a CIF without its six cell values would be neither true nor readable.
bool hascell(Messages& log, const Structure& s, const std::string& filename)
{
  if (s.cell.params.size() >= 6) return true;
  say(log, "ERROR: no crystal structure to write to ", filename,
      " (the run has neither an INPUT structure nor GENERATE).");
  return false;
}

bool ciffile(Messages& log, const Structure& s, const std::string& filename, const std::string& title,
             const std::vector<bool>* filter, const std::vector<Atom>* more = nullptr)
{
  if (!hascell(log, s, filename)) return false;
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  if (!openoutput(log, outfile, filename)) return false;
  const std::vector<double>& p = s.cell.params;
  out << "# This CIF file was created from an XTL file " << title << "\n\n";
  out << "data_" << filename << "\n\n";
  out << "_cell_length_a          " << p[0] << '\n';
  out << "_cell_length_b          " << p[1] << '\n';
  out << "_cell_length_c          " << p[2] << '\n';
  out << "_cell_angle_alpha       " << p[3] << '\n';
  out << "_cell_angle_beta        " << p[4] << '\n';
  out << "_cell_angle_gamma       " << p[5] << '\n';
  out << "_symmetry_space_group_name_H-M 'P 1'\n";
  out << "_symmetry_Int_Tables_number 1\n\n";
  out << "loop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n";
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    // A filter shorter than the atom list leaves the rest out.
    if (filter != nullptr && (i >= filter->size() || !(*filter)[i])) continue;
    const Atom& a = s.atoms[i];
    out << a.name << ' ' << a.name << '_' << i + 1 << ' ' << a.frac << '\n';
  }
  if (more != nullptr)
    for (std::size_t k = 0; k < more->size(); ++k) {
      const Atom& a = (*more)[k];
      out << a.name << ' ' << a.name << '_' << s.atoms.size() + k + 1 << ' ' << a.frac << '\n';
    }
  return closeoutput(log, outfile, filename);
}

}  // namespace

bool writecif(Messages& log, const Structure& s, const std::string& filename, const std::string& title)
{
  return ciffile(log, s, filename, title, nullptr);
}

bool writecif(Messages& log, const Structure& s, const std::string& filename, const std::string& title,
              const std::vector<Atom>& more)
{
  return ciffile(log, s, filename, title, nullptr, &more);
}

bool filteredcif(Messages& log, const Structure& s, const std::string& filename, const std::string& title,
                            const std::vector<bool>& filter)
{
  return ciffile(log, s, filename, title, &filter);
}

bool writeclusters(Messages& log, const Structure& s, const std::string& filename)
{
  say(log, "Writing molecular clusters to ", filename);
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  if (!openoutput(log, outfile, filename)) return false;
  out << "Molecular cluster information for " << filename << '\n';
  for (const Cluster& c : s.clusters) {
    out << "CLUSTER with atoms: ";
    for (int m : c.members) out << ' ' << std::setw(6) << m + 1;
    out << '\n';
    for (std::size_t k = 0; k < c.members.size(); ++k) {
      const int m = c.members[k];
      const bool known = m >= 0 && static_cast<std::size_t>(m) < s.atoms.size();
      // centre + shape is the member's own unwrapped position, which may lie outside the cell.
      const Vector offset = k < c.shape.size() ? c.shape[k] : nullvec;
      out << (known ? s.atoms[static_cast<std::size_t>(m)].name : std::string()) << ' ' << c.centre + offset << '\n';
    }
  }
  out << "END\n";
  return closeoutput(log, outfile, filename);
}

int mcframewidth(std::int32_t mctrials)
{
  if (mctrials < 100000000) return 8;
  return static_cast<int>(std::log10(mctrials)) + 3;
}

std::string mcfilename(const std::string& mcname, long long n, int width)
{
  std::ostringstream name;
  name << mcname << std::setfill('0') << std::internal << std::setw(width) << n << ".cif";
  return name.str();
}

}  // namespace vornax
