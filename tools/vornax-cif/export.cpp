// vornax-cif export: a program CIF (an input file or a run's frame) as a
// standard CIF with capitalised element symbols, or a run's frames as one
// extended XYZ trajectory with the cell, for ASE, OVITO and their kind. A
// trajectory leaves out the copies TRANSFORM made, so its formulas are the
// framework's, and carries each frame's trial and energy from the run's
// frames table.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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
  // The file has been read whole already; its first line is read with the
  // same bound as every other line.
  std::ifstream in(filename, std::ios::binary);
  std::string line;
  for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n' && line.size() < longestline; c = in.get())
    line.push_back(static_cast<char>(c));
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

namespace {

// What export needs of a run's command file. Names of files are as the run
// reads them, relative to the folder it runs in, which is taken to be the
// command file's folder.
struct RunFiles {
  std::string folder;
  std::string structure;  // INPUT structure, "" when none
  std::string mcname;     // OUTPUT mcname
  std::vector<std::string> reactive;  // elements marked reactive
};

std::string lowercase(std::string s)
{
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string inrunfolder(const RunFiles& run, const std::string& name)
{
  const std::filesystem::path p(name);
  if (p.is_absolute() || run.folder.empty()) return name;
  return (std::filesystem::path(run.folder) / p).string();
}

// The block structure of a command file: a block opens with its keyword as
// the first word and closes with "/" and the keyword; keywords in any case.
bool readrunfiles(Messages& log, const std::string& filename, RunFiles& run)
{
  Inputfile in;
  if (!openinput(log, in, filename)) return false;
  run.folder = std::filesystem::path(filename).parent_path().string();
  std::string line, block;
  while (nextline(in, line)) {
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string w; split >> w;) words.push_back(w);
    if (words.empty()) continue;
    const std::string key = lowercase(words[0]);
    if (block.empty()) {
      if (key == "input" || key == "output" || key == "element") block = key;
      continue;
    }
    if (key == "/" + block) {
      block.clear();
      continue;
    }
    if (block == "input" && key == "structure" && words.size() > 1) run.structure = words[1];
    if (block == "output" && key == "mcname" && words.size() > 1) run.mcname = words[1];
    if (block == "element" && words.size() > 2 && !lowercase(words[2]).empty() && lowercase(words[2])[0] == 'r')
      run.reactive.push_back(lowercase(words[0]));
  }
  return inputcomplete(in);
}

// One line of a frames table: trial, energy, frame file.
struct TableLine {
  long long trial = 0;
  double energy = 0;
  std::string file;
  std::size_t guests = 0;  // guest components the table names (their atoms follow the framework's)
};

// Reads NAME.frames; false after a message when it cannot be read or a line
// is not "trial energy file". A run with guests names its components after
// "file" in the first line, and each line then ends in their counts.
bool readframetable(Messages& log, const std::string& filename, std::vector<TableLine>& lines)
{
  Inputfile in;
  if (!openinput(log, in, filename)) return false;
  std::string line;
  std::size_t guests = 0;
  const std::string header = "# trial energy file";
  while (nextline(in, line)) {
    const long long number = in.lineno;
    if (number == 1 && line.rfind(header, 0) == 0 && (line.size() == header.size() || line[header.size()] == ' ')) {
      std::istringstream names(line.substr(header.size()));
      for (std::string name; names >> name;) ++guests;
      continue;
    }
    std::istringstream split(line);
    TableLine t;
    std::string trial, energy, extra;
    bool whole = static_cast<bool>(split >> trial >> energy >> t.file);
    for (std::size_t k = 0; k < guests && whole; ++k) whole = (split >> extra) && beginswithdigit(extra);
    if (!whole || (split >> extra) || !beginswithdigit(trial)) {
      say(log, "ERROR: line ", number, " of ", filename, " is not \"trial energy file\": ", cutquote(line));
      return false;
    }
    t.trial = leadingint(trial);
    t.guests = guests;
    char* end = nullptr;
    t.energy = std::strtod(energy.c_str(), &end);
    if (end == energy.c_str() || *end != '\0') {
      say(log, "ERROR: line ", number, " of ", filename, " has no energy: ", cutquote(line));
      return false;
    }
    lines.push_back(t);
  }
  return inputcomplete(in);
}

// The frames table of a frame named PREFIX + digits + ".cif", when there is one.
std::string tablebeside(const std::string& frame)
{
  std::string stem = frame;
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".cif") == 0) stem.resize(stem.size() - 4);
  std::size_t digits = stem.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1]))) --digits;
  if (digits == stem.size()) return "";
  return stem.substr(0, digits) + ".frames";
}

// Atoms of the structure a run starts from that are copies made by an
// earlier TRANSFORM: an atom of a reactive element on the very position of an
// earlier atom of the same element, as TRANSFORM places them (no two atoms of
// a real crystal are that close).
std::vector<bool> transformcopies(const Frame& start, const std::vector<std::string>& reactive)
{
  std::vector<bool> copy(start.sites.size(), false);
  CellBins bins;
  bins.setup(start.cell, 0.01);
  for (std::size_t i = 0; i < start.sites.size(); ++i) {
    const CifSite& s = start.sites[i];
    bool on = false;
    if (std::find(reactive.begin(), reactive.end(), s.element) != reactive.end())
      bins.foreachnear(s.frac, 1e-4, [&](int j, const gemmi::Position&) {
        on = on || start.sites[static_cast<std::size_t>(j)].element == s.element;
      });
    copy[i] = on;
    bins.add(static_cast<int>(i), s.frac);
  }
  return copy;
}

// The frames an export reads, and the frames table that gives their
// energies (empty when there is none): a run's frames from its table, or the
// frames named, with the table beside the first of them.
bool exportframes(Messages& log, const ExportRequest& q, RunFiles& run, std::vector<TableLine>& table,
                  std::string& tablename, std::vector<std::string>& names)
{
  if (!q.run.empty()) {
    if (!readrunfiles(log, q.run, run)) return false;
    if (run.mcname.empty()) {
      say(log, "ERROR: ", q.run, " names no mcname in its OUTPUT block, so it wrote no frames.");
      return false;
    }
    tablename = inrunfolder(run, run.mcname + ".frames");
  } else {
    tablename = tablebeside(q.frames[0]);
    if (!tablename.empty() && !std::filesystem::exists(tablename)) tablename.clear();
  }
  if (!tablename.empty() && !readframetable(log, tablename, table)) return false;
  names = q.frames;
  if (names.empty()) {
    for (const TableLine& t : table) names.push_back(inrunfolder(run, t.file));
    if (names.empty()) {
      say(log, "ERROR: ", tablename, " lists no frames.");
      return false;
    }
  }
  return true;
}

// Every frame read, each holding the atoms of the first, in trial order
// when every one is numbered; numbered says whether they are.
bool readtrajectory(Messages& log, const std::vector<std::string>& names, bool guests, std::vector<Frame>& all,
                    bool& numbered)
{
  all.assign(names.size(), Frame{});
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!readframe(log, names[i], all[i])) return false;
  for (std::size_t i = 1; i < all.size(); ++i) {
    // A run with guests (its table names them) holds them after the
    // framework's atoms, as many as were in the box at each frame: only
    // with its command file can the framework's atoms be checked
    // (atomskept), against the structure it starts from.
    if (guests) break;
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
  numbered = std::all_of(all.begin(), all.end(), [](const Frame& f) { return f.trial >= 0; });
  if (numbered)
    std::stable_sort(all.begin(), all.end(), [](const Frame& a, const Frame& b) { return a.trial < b.trial; });
  else if (all.size() > 1)
    say(log, "NOTE: not every frame has an \"MC frame N\" title; the frames keep the order given.");
  return true;
}

// Which atoms of the frames are written: all of them, or for a run (unless
// the copies are kept) all but those of the structure the run started
// from that TRANSFORM made. (A run cannot TRANSFORM and RUN at once, so its
// frames hold that structure's atoms.)
bool atomskept(Messages& log, const ExportRequest& q, const RunFiles& run, const std::vector<Frame>& all, bool guests,
               std::vector<bool>& keep)
{
  const Frame& first = all[0];
  keep.assign(first.sites.size(), true);
  if (q.run.empty() || q.keepcopies) return true;
  if (run.structure.empty()) {
    say(log, "ERROR: ", q.run, " names no input structure, so the copies cannot be told apart.");
    return false;
  }
  Frame start;
  if (!readframe(log, inrunfolder(run, run.structure), start)) return false;
  const std::size_t n = start.sites.size();
  // Guests follow the framework's atoms in every frame, and are kept.
  bool same = true;
  for (const Frame& f : all) {
    same = same && (n == f.sites.size() || (guests && n <= f.sites.size()));
    for (std::size_t k = 0; same && k < n; ++k) same = start.sites[k].element == f.sites[k].element;
    if (!guests) break;
  }
  if (!same) {
    say(log, "ERROR: the frames do not hold the atoms of ", start.file, ", the structure ", q.run, " starts from.");
    return false;
  }
  const std::vector<bool> copy = transformcopies(start, run.reactive);
  for (std::size_t k = 0; k < n; ++k) keep[k] = !copy[k];
  return true;
}

// The atoms of f written: those keep marks, and every one beyond it (guests).
std::size_t keptof(const Frame& f, const std::vector<bool>& keep)
{
  std::size_t n = 0;
  for (std::size_t k = 0; k < f.sites.size(); ++k) n += k >= keep.size() || keep[k] ? 1 : 0;
  return n;
}

// One extended-XYZ frame: the lattice, the trial and energy when the table
// has them, the kept atoms. True when it carried an energy.
bool writexyzframe(std::ostream& o, const Frame& f, const std::vector<bool>& keep,
                   const std::map<long long, const TableLine*>& energyof)
{
  const gemmi::Mat33& m = f.cell.orth.mat;  // columns are the cell vectors a, b, c
  o << keptof(f, keep) << '\n';
  o << "Lattice=\"";
  for (int v = 0; v < 3; ++v)
    for (int k = 0; k < 3; ++k) o << (v + k > 0 ? " " : "") << number("%.8f", m[k][v]);
  o << "\" Properties=species:S:1:pos:R:3 pbc=\"T T T\"";
  if (f.trial >= 0) o << " trial=" << f.trial;
  const auto e = energyof.find(f.trial);
  const bool withenergy = f.trial >= 0 && e != energyof.end();
  if (withenergy) {
    // "energy" is the key ASE reads as the frame's potential energy (and, in
    // newer versions, moves out of atoms.info); "mc_energy" stays there.
    const std::string value = number("%.17g", e->second->energy);
    o << " energy=" << value << " mc_energy=" << value;
  }
  o << " title=" << quoted(f.title.empty() ? f.name : f.title) << '\n';
  for (std::size_t k = 0; k < f.sites.size(); ++k) {
    if (k < keep.size() && !keep[k]) continue;
    const CifSite& s = f.sites[k];
    const gemmi::Position r = f.cell.orthogonalize(s.frac);
    o << symbolof(s) << ' ' << number("%.8f", r.x) << ' ' << number("%.8f", r.y) << ' ' << number("%.8f", r.z)
      << '\n';
  }
  return withenergy;
}

}  // namespace

bool exportxyz(Messages& log, const ExportRequest& q)
{
  RunFiles run;
  std::vector<TableLine> table;
  std::string tablename;
  std::vector<std::string> names;
  if (!exportframes(log, q, run, table, tablename, names)) return false;
  std::vector<Frame> all;
  bool numbered = false;
  const bool guests = !table.empty() && table[0].guests > 0;
  if (!readtrajectory(log, names, guests, all, numbered)) return false;
  std::vector<bool> keep;
  if (!atomskept(log, q, run, all, guests, keep)) return false;
  const std::size_t kept = keptof(all[0], keep);
  const std::size_t copies = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), false));
  std::size_t fewest = kept, most = kept;
  for (const Frame& f : all) {
    fewest = std::min(fewest, keptof(f, keep));
    most = std::max(most, keptof(f, keep));
  }

  std::map<long long, const TableLine*> energyof;
  for (const TableLine& t : table) energyof[t.trial] = &t;
  int withenergy = 0;
  OutputFile ofile;
  if (!openoutput(log, ofile, q.output)) return false;
  for (const Frame& f : all)
    if (writexyzframe(ofile.out, f, keep, energyof)) ++withenergy;
  if (!closeoutput(log, ofile, q.output)) return false;
  std::ostringstream what;
  what << "Wrote " << all.size() << " frames of ";
  if (fewest == most)
    what << kept;
  else
    what << fewest << " to " << most;
  what << " atoms to " << q.output
       << (numbered ? ", in trial order" : "");
  if (copies > 0) what << "; left out " << copies << " copies made by TRANSFORM";
  if (!tablename.empty()) what << "; energies of " << withenergy << " frames from " << tablename;
  what << '.';
  say(log, what.str());
  return true;
}
