// vornax-cif import: a crystal from any CIF gemmi reads, expanded by its
// symmetry into the P1 form vornax reads, with a report on standard output of
// what was found and suggested command-file lines to start from.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include <gemmi/elem.hpp>

#include <vornax/core/messages.h>
#include "readcif.h"
#include <vornax/structure/Structure.h>
#include <vornax/structure/writers.h>
#include "vornaxcif.h"

using namespace vornax;

namespace cif = gemmi::cif;

namespace {

std::string fixed3(double x)
{
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(3);
  s << x;
  return s.str();
}

// At most 3 significant digits, as a radius is written in a command file.
std::string general3(double x)
{
  std::ostringstream s;
  s.precision(3);
  s << x;
  return s.str();
}

// Pairs within this reach are reported (angstrom): past every first shell of
// a framework and its nearest non-bonded neighbours.
constexpr double reportreach = 4.0;
// A pair closer than this factor times the sum of covalent radii counts as
// bonded in the report.
constexpr double bondfactor = 1.25;
// No two atoms of a sound crystal are closer than this (angstrom): the
// shortest bonds, X-H, are about 0.93.
constexpr double clashdistance = 0.7;

double covalent(const std::string& element) { return gemmi::Element(element).covalent_r(); }
bool metal(const std::string& element) { return gemmi::Element(element).is_metal(); }

struct PairStats {
  double bondmin = 1e9, bondmax = 0, next = 1e9, shortest = 1e9;
  long long bonded = 0;  // ordered pairs: each bond counted from both ends
};

struct Neighbour {
  int atom;
  gemmi::Position r;
};

}  // namespace

bool importcif(Messages& log, const std::string& in, const std::string& out, double tolerance)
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
  gemmi::UnitCell cell;
  cell.set(params[0], params[1], params[2], params[3], params[4], params[5]);

  std::vector<CifAtom> candidates;
  std::vector<int> copiesof(sites.size(), 0);
  for (std::size_t s = 0; s < sites.size(); ++s)
    for (const gemmi::Op& op : ops) {
      const std::array<double, 3> f = op.apply_to_xyz({sites[s].frac.x, sites[s].frac.y, sites[s].frac.z});
      candidates.push_back({sites[s].element,
                            gemmi::Fractional(wrapwritten(f[0]), wrapwritten(f[1]), wrapwritten(f[2])),
                            static_cast<int>(s)});
    }
  std::vector<CifAtom> atoms;
  double largest = 0.0;
  const int merged = mergecopies(cell, candidates, tolerance, atoms, largest);
  for (const CifAtom& a : atoms) ++copiesof[static_cast<std::size_t>(a.site)];

  Structure st;
  st.cell.params.assign(params.begin(), params.end());
  for (const CifAtom& a : atoms) {
    Atom atom;
    atom.name = a.element;
    atom.frac = Vector(a.frac.x, a.frac.y, a.frac.z);
    st.atoms.push_back(atom);
  }
  // The title is kept in lower case, as vornax keeps a TITLE, so a run that
  // reads this file and writes it back under the same name and title gives
  // the same file.
  std::string title = "imported from " + std::filesystem::path(in).filename().string();
  for (char& c : title)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!writecif(log, st, out, title)) return false;

  std::ostream& o = std::cout;
  o << "Read " << in << ", data block " << block->name << ": " << sites.size() << " sites; symmetry: " << symmetry
    << ".\n";
  o << "Expanded to " << candidates.size() << " positions; merged " << merged
    << " copies closer than " << tolerance << " A to an atom of the same element";
  if (merged > 0) o << " (largest separation " << fixed3(largest) << " A)";
  o << "; wrote " << atoms.size() << " atoms to " << out << ".\n";

  // Composition, in order of first appearance.
  std::vector<std::string> elements;
  std::map<std::string, int> count;
  for (const CifAtom& a : atoms) {
    if (count[a.element]++ == 0) elements.push_back(a.element);
  }
  o << "Atoms per element:";
  for (const std::string& e : elements) o << ' ' << e << ' ' << count[e];
  o << '\n';

  // Partial occupancy and disorder are kept as listed, but never quietly.
  int partial = 0;
  for (std::size_t s = 0; s < sites.size(); ++s) {
    const CifSite& site = sites[s];
    const bool part = site.occupancy < 0.999;
    if (!part && site.disorder.empty()) continue;
    ++partial;
    std::ostringstream what;
    what << "site " << site.label << " of " << in << " has";
    if (part) what << " occupancy " << site.occupancy;
    if (part && !site.disorder.empty()) what << " and";
    if (!site.disorder.empty()) what << " disorder " << site.disorder;
    const int positions = static_cast<int>(ops.size());
    what << "; kept as " << copiesof[s] << " atoms (" << positions - copiesof[s] << " of its " << positions
         << " positions merged into nearby atoms of the same element).";
    say(log, "WARNING: ", what.str());
  }
  if (partial > 0)
    o << partial << " sites have partial occupancy or disorder and are kept whole (see the warnings): "
      << "remove the alternatives you do not want before a run.\n";
  else
    o << "No site has partial occupancy or disorder.\n";

  // Every pair within the report's reach, each image once.
  CellBins bins;
  bins.setup(cell, reportreach);
  for (std::size_t i = 0; i < atoms.size(); ++i) bins.add(static_cast<int>(i), atoms[i].frac);
  std::vector<std::vector<Neighbour>> near(atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i)
    bins.foreachnear(atoms[i].frac, reportreach, [&](int j, const gemmi::Position& r) {
      if (r.length_sq() > 1e-12) near[i].push_back({j, r});
    });
  std::map<std::pair<std::string, std::string>, PairStats> pairs;
  const auto key = [&](const std::string& a, const std::string& b) {
    const auto ia = std::find(elements.begin(), elements.end(), a), ib = std::find(elements.begin(), elements.end(), b);
    return ia <= ib ? std::make_pair(a, b) : std::make_pair(b, a);
  };
  int clashes = 0;
  std::string closest;
  double closestd = 1e9;
  for (std::size_t i = 0; i < atoms.size(); ++i)
    for (const Neighbour& nb : near[i]) {
      const CifAtom& a = atoms[i];
      const CifAtom& b = atoms[static_cast<std::size_t>(nb.atom)];
      const double d = nb.r.length();
      PairStats& p = pairs[key(a.element, b.element)];
      p.shortest = std::min(p.shortest, d);
      if (d < bondfactor * (covalent(a.element) + covalent(b.element))) {
        p.bondmin = std::min(p.bondmin, d);
        p.bondmax = std::max(p.bondmax, d);
        ++p.bonded;
      } else {
        p.next = std::min(p.next, d);
      }
      if (d < clashdistance && static_cast<int>(i) < nb.atom) {
        ++clashes;
        if (d < closestd - 1e-9) {  // ties go to the first pair met
          closestd = d;
          closest = a.element + "_" + std::to_string(i + 1) + " and " + b.element + "_" + std::to_string(nb.atom + 1);
        }
      }
    }
  if (clashes > 0)
    say(log, "WARNING: ", clashes, " pairs of atoms in ", out, " are closer than ", clashdistance, " A (closest ",
        closest, " at ", fixed3(closestd), " A): disorder kept whole, or a wrong symmetry?");

  o << "Distances between element pairs up to " << reportreach << " A (bonded: below " << bondfactor
    << " x the sum of covalent radii; next: the shortest beyond that):\n";
  for (std::size_t ia = 0; ia < elements.size(); ++ia)
    for (std::size_t ib = ia; ib < elements.size(); ++ib) {
      const auto it = pairs.find({elements[ia], elements[ib]});
      if (it == pairs.end()) continue;
      const PairStats& p = it->second;
      o << "  " << elements[ia] << '-' << elements[ib];
      if (p.bonded > 0)
        o << "  bonded " << fixed3(p.bondmin) << " to " << fixed3(p.bondmax) << " (" << p.bonded / 2 << " pairs)";
      else
        o << "  shortest " << fixed3(p.shortest);
      if (p.bonded > 0 && p.next < 1e8) o << ", next " << fixed3(p.next);
      o << '\n';
    }

  // Suggested command-file lines. An element is reactive when some atom of it
  // bonds both to a metal and to a non-metal: the vertex a polyhedron shares
  // with its linker.
  const auto isbond = [&](std::size_t i, const Neighbour& nb) {
    const std::string& a = atoms[i].element;
    const std::string& b = atoms[static_cast<std::size_t>(nb.atom)].element;
    return nb.r.length() < bondfactor * (covalent(a) + covalent(b));
  };
  std::map<std::string, bool> reactive;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (metal(atoms[i].element)) continue;
    bool tometal = false, toother = false;
    for (const Neighbour& nb : near[i]) {
      if (!isbond(i, nb)) continue;
      (metal(atoms[static_cast<std::size_t>(nb.atom)].element) ? tometal : toother) = true;
    }
    if (tometal && toother) reactive[atoms[i].element] = true;
  }
  o << "\nSuggested command-file lines to start from (radii are covalent radii):\n";
  o << "element\n";
  for (const std::string& e : elements) {
    o << e << ' ' << general3(covalent(e));
    if (metal(e))
      o << " metal";
    else if (reactive[e])
      o << " reactive";
    o << '\n';
  }
  o << "/element\n";

  std::ostringstream poly;
  for (const std::string& m : elements) {
    if (!metal(m)) continue;
    // Coordination of every centre of this metal by non-metal neighbours.
    std::map<std::string, int> shells;  // "4 o" -> how many centres
    double sum = 0, lo = 1e9, hi = 0, widest = 0;
    int ligands = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      if (atoms[i].element != m) continue;
      std::map<std::string, int> around;
      std::vector<gemmi::Position> vecs;
      for (const Neighbour& nb : near[i]) {
        const std::string& b = atoms[static_cast<std::size_t>(nb.atom)].element;
        if (metal(b) || !isbond(i, nb)) continue;
        ++around[b];
        const double d = nb.r.length();
        sum += d;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
        ++ligands;
        vecs.push_back(nb.r);
      }
      for (std::size_t u = 0; u < vecs.size(); ++u)
        for (std::size_t v = u + 1; v < vecs.size(); ++v)
          widest = std::max(widest, gemmi::deg(std::acos(std::clamp(
                                        vecs[u].dot(vecs[v]) / (vecs[u].length() * vecs[v].length()), -1.0, 1.0))));
      std::string shell;
      for (const auto& [b, k] : around) {
        if (!shell.empty()) shell += ' ';
        shell += std::to_string(k);
        shell += ' ';
        shell += b;
      }
      ++shells[shell];
    }
    if (shells.size() == 1 && ligands > 0) {
      const std::string shell = shells.begin()->first;
      std::istringstream words(shell);
      int k = 0;
      std::string ligand, extra;
      words >> k >> ligand;
      const bool one = !(words >> extra);
      const char* kind = k == 6 ? "oct" : k == 3 ? "tri" : k == 4 ? (widest > 150 ? "squ" : "tet") : nullptr;
      if (one && kind != nullptr) {
        poly << kind << ' ' << m << ' ' << ligand << ' ' << fixed3(sum / ligands) << "   # every " << m << " has "
             << shell << " at " << fixed3(lo) << " to " << fixed3(hi) << " A\n";
        continue;
      }
    }
    poly << "# " << m << ": no single polyhedron fits; its centres have";
    for (const auto& [shell, centres] : shells) poly << " [" << (shell.empty() ? "none" : shell) << "] x" << centres;
    poly << '\n';
  }
  if (!poly.str().empty()) o << "poly\n" << poly.str() << "/poly\n";

  // Bonds between non-metals, each pair once, under the element met first; a
  // single within distance works when the longest of these bonds is shorter
  // than the shortest non-bonded distance of the same pairs (pairs that are
  // never bonded, such as h-h, are not in the block and do not matter).
  double longest = 0, nearest = 1e9;
  std::ostringstream bonds;
  for (std::size_t ia = 0; ia < elements.size(); ++ia) {
    if (metal(elements[ia])) continue;
    std::string partners;
    for (std::size_t ib = 0; ib < elements.size(); ++ib) {
      if (metal(elements[ib])) continue;
      const auto it = pairs.find(key(elements[ia], elements[ib]));
      if (it == pairs.end()) continue;
      const PairStats& p = it->second;
      if (p.bonded == 0 || ib < ia) continue;
      longest = std::max(longest, p.bondmax);
      nearest = std::min(nearest, p.next);
      partners += ' ' + elements[ib];
    }
    if (!partners.empty()) bonds << elements[ia] << partners << '\n';
  }
  if (!bonds.str().empty()) {
    if (nearest > 1e8)
      o << "bond within " << general3(std::round(100.0 * (longest + 0.3)) / 100.0) << "   # bonds up to "
        << fixed3(longest) << " A; these pairs have no non-bonded distance within " << reportreach << " A\n";
    else if (longest < nearest)
      o << "bond within " << general3(std::round(50.0 * (longest + nearest)) / 100.0) << "   # bonds up to "
        << fixed3(longest) << " A, nearest non-bonded pair " << fixed3(nearest) << " A\n";
    else
      o << "bond   # no single distance separates bonds (up to " << fixed3(longest)
        << " A) from non-bonded pairs (from " << fixed3(nearest) << " A): split the block\n";
    o << bonds.str() << "/bond\n";
  }
  return true;
}
