// vornax-cif export: a program CIF (an input file or a run's frame) as a
// standard CIF with capitalised element symbols, or a run's frames as one
// extended XYZ trajectory with the cell, for ASE, OVITO and their kind.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gemmi/elem.hpp>

#include <vornax/core/files.h>
#include <vornax/core/messages.h>
#include <vornax/core/numbers.h>
#include "readcif.h"
#include "vornaxcif.h"

using namespace vornax;

namespace cif = gemmi::cif;

namespace {

// One program CIF as read back.
struct Frame {
  std::string file;
  std::string name;   // data block name
  std::string title;  // what follows the writer's first-line preamble; "" when absent
  long long trial = -1;  // from a title "MC frame N"
  std::array<double, 6> params{};
  gemmi::UnitCell cell;
  std::vector<CifSite> sites;
};

std::string firstline(const std::string& filename)
{
  std::ifstream in(filename, std::ios::binary);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool readframe(Messages& log, const std::string& filename, Frame& f)
{
  cif::Document doc;
  if (!readdocument(log, filename, doc)) return false;
  cif::Block* block = siteblock(log, doc, filename);
  if (block == nullptr) return false;
  std::vector<gemmi::Op> ops;
  std::string symmetry;
  if (!readcell(log, *block, filename, f.params) || !readsymmetry(log, *block, filename, ops, symmetry) ||
      !readsites(log, *block, filename, f.sites))
    return false;
  // A file with symmetry does not list every atom of its cell; exporting its
  // sites as they stand would lose atoms.
  if (ops.size() != 1 || ops[0] != gemmi::Op::identity()) {
    say(log, "ERROR: ", filename, " has symmetry (", symmetry,
        "): export takes a P1 file that lists every atom; run vornax-cif import on it first.");
    return false;
  }
  for (std::size_t i = 0; i < f.sites.size(); ++i) {
    const CifSite& s = f.sites[i];
    std::string lower = s.symbol;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower != s.element) {
      say(log, "ERROR: atom ", i + 1, " of ", filename, " is named ", s.symbol,
          ", which is not an element symbol: other programs could not tell its element.");
      return false;
    }
  }
  f.file = filename;
  f.name = block->name;
  f.cell.set(f.params[0], f.params[1], f.params[2], f.params[3], f.params[4], f.params[5]);
  const std::string preamble = "# This CIF file was created from an XTL file ";
  const std::string line = firstline(filename);
  if (line.compare(0, preamble.size(), preamble) == 0) f.title = line.substr(preamble.size());
  const std::string framehead = "MC frame ";
  if (f.title.compare(0, framehead.size(), framehead) == 0 && f.title.size() > framehead.size() &&
      beginswithdigit(f.title.substr(framehead.size())))
    f.trial = leadingint(f.title.substr(framehead.size()));
  return true;
}

std::string symbolof(const CifSite& s) { return gemmi::Element(s.element).name(); }

std::string number(const char* format, double x)
{
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x + 0.0);  // never -0
  return buffer;
}

// A value for an extended XYZ comment line: quoted, without inner quotes.
std::string quoted(std::string text)
{
  std::replace(text.begin(), text.end(), '"', '\'');
  return '"' + text + '"';
}

}  // namespace

bool exportcif(Messages& log, const std::string& in, const std::string& out)
{
  Frame f;
  if (!readframe(log, in, f)) return false;
  OutputFile ofile;
  std::ofstream& o = ofile.out;
  if (!openoutput(log, ofile, out)) return false;
  o << "# " << (f.title.empty() ? "structure" : f.title) << ", exported by vornax-cif from " << in << "\n\n";
  o << "data_" << f.name << "\n\n";
  const char* tags[6] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                         "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  for (int i = 0; i < 6; ++i) o << tags[i] << ' ' << number("%.10g", f.params[static_cast<std::size_t>(i)]) << '\n';
  o << "_space_group_name_H-M_alt 'P 1'\n_space_group_IT_number 1\n_symmetry_space_group_name_H-M 'P 1'\n\n";
  o << "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n\n";
  o << "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
       "_atom_site_fract_z\n_atom_site_occupancy\n";
  // Labels keep the program's one-based atom numbers.
  for (std::size_t i = 0; i < f.sites.size(); ++i) {
    const CifSite& s = f.sites[i];
    const std::string symbol = symbolof(s);
    o << symbol << i + 1 << ' ' << symbol << ' ' << number("%.8f", s.frac.x) << ' ' << number("%.8f", s.frac.y)
      << ' ' << number("%.8f", s.frac.z) << " 1\n";
  }
  if (!closeoutput(log, ofile, out)) return false;
  say(log, "Wrote ", f.sites.size(), " atoms of ", in, " to ", out, " as a standard CIF.");
  return true;
}

bool exportxyz(Messages& log, const std::vector<std::string>& frames, const std::string& out)
{
  std::vector<Frame> all(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (!readframe(log, frames[i], all[i])) return false;
  for (std::size_t i = 1; i < all.size(); ++i) {
    bool same = all[i].sites.size() == all[0].sites.size();
    for (std::size_t k = 0; same && k < all[i].sites.size(); ++k)
      same = all[i].sites[k].element == all[0].sites[k].element;
    if (!same) {
      say(log, "ERROR: ", all[i].file, " does not hold the same atoms as ", all[0].file,
          ": a trajectory takes the frames of one run.");
      return false;
    }
  }
  // Frames of a run carry their trial number in the title; a shell's sorting
  // of the names can disagree with it once the numbers outgrow their width.
  const bool numbered = std::all_of(all.begin(), all.end(), [](const Frame& f) { return f.trial >= 0; });
  if (numbered)
    std::stable_sort(all.begin(), all.end(), [](const Frame& a, const Frame& b) { return a.trial < b.trial; });
  else if (all.size() > 1)
    say(log, "NOTE: not every frame has an \"MC frame N\" title; the frames keep the order given.");

  OutputFile ofile;
  std::ofstream& o = ofile.out;
  if (!openoutput(log, ofile, out)) return false;
  for (const Frame& f : all) {
    const gemmi::Mat33& m = f.cell.orth.mat;  // columns are the cell vectors a, b, c
    o << f.sites.size() << '\n';
    o << "Lattice=\"";
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) o << (v + k > 0 ? " " : "") << number("%.8f", m[k][v]);
    o << "\" Properties=species:S:1:pos:R:3 pbc=\"T T T\"";
    if (f.trial >= 0) o << " trial=" << f.trial;
    o << " title=" << quoted(f.title.empty() ? f.name : f.title) << '\n';
    for (const CifSite& s : f.sites) {
      const gemmi::Position r = f.cell.orthogonalize(s.frac);
      o << symbolof(s) << ' ' << number("%.8f", r.x) << ' ' << number("%.8f", r.y) << ' ' << number("%.8f", r.z)
        << '\n';
    }
  }
  if (!closeoutput(log, ofile, out)) return false;
  say(log, "Wrote ", all.size(), " frames of ", all[0].sites.size(), " atoms to ", out,
      numbered ? ", in trial order." : ".");
  return true;
}
