// vornax-cif import: a crystal from any CIF gemmi reads, expanded by its
// symmetry into the P1 form vornax reads, with a report on standard output of
// what was found and suggested command-file lines to start from. It runs in
// four phases: expand the sites by the operations, merge the copies, report
// the crystal, suggest the lines.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include <vornax/core/messages.h>
#include <vornax/structure/Structure.h>
#include <vornax/structure/writers.h>

#include "framework.h"
#include "readcif.h"
#include "study.h"
#include "vornaxcif.h"

using namespace vornax;

namespace cif = gemmi::cif;

namespace {

// At most 3 significant digits, as a radius is written in a command file.
std::string general3(double x)
{
  std::ostringstream s;
  s.precision(3);
  s << x;
  return s.str();
}

// A distance, or "beyond" the reach when none was met.
std::string beyond(double d)
{
  return d < 1e8 ? fixed3(d) + " A" : "beyond " + fixed3(reportreach) + " A";
}

// No two atoms of a sound crystal are closer than this (angstrom): the
// shortest bonds, X-H, are about 0.93.
constexpr double clashdistance = 0.7;

// A crystal as read and expanded.
struct Crystal {
  std::string file, block, symmetry;
  std::array<double, 6> params{};
  gemmi::UnitCell cell;
  std::vector<gemmi::Op> ops;
  std::vector<CifSite> sites;
  std::vector<CifAtom> candidates;  // every site under every operation
  std::vector<CifAtom> atoms;       // after merging
  std::vector<int> copiesof;        // per site, atoms kept
  int merged = 0;
  double largest = 0;
};

bool expand(Messages& log, const std::string& in, Crystal& x)
{
  cif::Document doc;
  if (!readdocument(log, in, doc)) return false;
  cif::Block* block = siteblock(log, doc, in);
  if (block == nullptr) return false;
  if (!readcell(log, *block, in, x.params) || !readsymmetry(log, *block, in, x.ops, x.symmetry) ||
      !readsites(log, *block, in, x.sites))
    return false;
  x.file = in;
  x.block = block->name;
  x.cell.set(x.params[0], x.params[1], x.params[2], x.params[3], x.params[4], x.params[5]);
  for (std::size_t s = 0; s < x.sites.size(); ++s)
    for (const gemmi::Op& op : x.ops) {
      const std::array<double, 3> f = op.apply_to_xyz({x.sites[s].frac.x, x.sites[s].frac.y, x.sites[s].frac.z});
      x.candidates.push_back({x.sites[s].element,
                              gemmi::Fractional(wrapwritten(f[0]), wrapwritten(f[1]), wrapwritten(f[2])),
                              static_cast<int>(s)});
    }
  return true;
}

void merge(Crystal& x, double tolerance)
{
  x.merged = mergecopies(x.cell, x.candidates, tolerance, x.atoms, x.largest);
  x.copiesof.assign(x.sites.size(), 0);
  for (const CifAtom& a : x.atoms) ++x.copiesof[static_cast<std::size_t>(a.site)];
}

bool write(Messages& log, const Crystal& x, const std::string& out)
{
  Structure st;
  st.cell.params.assign(x.params.begin(), x.params.end());
  for (const CifAtom& a : x.atoms) {
    Atom atom;
    atom.name = a.element;
    atom.frac = Vector(a.frac.x, a.frac.y, a.frac.z);
    st.atoms.push_back(atom);
  }
  // The title is kept in lower case, as vornax keeps a TITLE, so a run that
  // reads this file and writes it back under the same name and title gives
  // the same file.
  std::string title = "imported from " + std::filesystem::path(x.file).filename().string();
  for (char& c : title)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return writecif(log, st, out, title);
}

// What was read, the composition, disorder, close pairs and the distances of
// every element pair.
void report(Messages& log, const Crystal& x, const Framework& f, const std::string& out, double tolerance,
            std::ostream& o)
{
  o << "Read " << x.file << ", data block " << x.block << ": " << x.sites.size() << " sites; symmetry: "
    << x.symmetry << ".\n";
  o << "Expanded to " << x.candidates.size() << " positions; merged " << x.merged << " copies closer than "
    << tolerance << " A to an atom of the same element";
  if (x.merged > 0) o << " (largest separation " << fixed3(x.largest) << " A)";
  o << "; wrote " << x.atoms.size() << " atoms to " << out << ".\n";
  o << "Atoms per element:";
  for (const std::string& e : f.elements) o << ' ' << e << ' ' << f.count.at(e);
  o << '\n';

  // Partial occupancy and disorder are kept as listed, but never quietly.
  int partial = 0;
  for (std::size_t s = 0; s < x.sites.size(); ++s) {
    const CifSite& site = x.sites[s];
    const bool part = site.occupancy < 0.999;
    if (!part && site.disorder.empty()) continue;
    ++partial;
    std::ostringstream what;
    what << "site " << site.label << " of " << x.file << " has";
    if (part) what << " occupancy " << site.occupancy;
    if (part && !site.disorder.empty()) what << " and";
    if (!site.disorder.empty()) what << " disorder " << site.disorder;
    const int positions = static_cast<int>(x.ops.size());
    what << "; kept as " << x.copiesof[s] << " atoms (" << positions - x.copiesof[s] << " of its " << positions
         << " positions merged into nearby atoms of the same element).";
    say(log, "WARNING: ", what.str());
  }
  if (partial > 0)
    o << partial << " sites have partial occupancy or disorder and are kept whole (see the warnings): "
      << "remove the alternatives you do not want before a run.\n";
  else
    o << "No site has partial occupancy or disorder.\n";

  int clashes = 0;
  std::string closest;
  double closestd = 1e9;
  for (std::size_t i = 0; i < f.atoms.size(); ++i)
    for (const Neighbour& nb : f.near[i]) {
      const double d = nb.r.length();
      if (d < clashdistance && static_cast<int>(i) < nb.atom) {
        ++clashes;
        if (d < closestd - 1e-9) {  // ties go to the first pair met
          closestd = d;
          closest = f.atoms[i].element + "_" + std::to_string(i + 1) + " and " +
                    f.atoms[static_cast<std::size_t>(nb.atom)].element + "_" + std::to_string(nb.atom + 1);
        }
      }
    }
  if (clashes > 0)
    say(log, "WARNING: ", clashes, " pairs of atoms in ", out, " are closer than ", clashdistance, " A (closest ", closest,
        " at ", fixed3(closestd), " A): disorder kept whole, or a wrong symmetry?");

  o << "Distances between element pairs up to " << reportreach << " A (bonded: below " << bondfactor
    << " x the sum of covalent radii, never between two metals; next: the shortest beyond that):\n";
  for (std::size_t ia = 0; ia < f.elements.size(); ++ia)
    for (std::size_t ib = ia; ib < f.elements.size(); ++ib) {
      const auto it = f.pairs.find({f.elements[ia], f.elements[ib]});
      if (it == f.pairs.end()) continue;
      const PairStats& p = it->second;
      o << "  " << f.elements[ia] << '-' << f.elements[ib];
      if (p.bonded > 0)
        o << "  bonded " << fixed3(p.bondmin) << " to " << fixed3(p.bondmax) << " (" << p.bonded / 2 << " pairs)";
      else
        o << "  shortest " << fixed3(p.shortest);
      if (p.bonded > 0 && p.next < 1e8) o << ", next " << fixed3(p.next);
      if (ismetal(f.elements[ia]) && ismetal(f.elements[ib])) o << " (metal-metal contact)";
      o << '\n';
    }
}

std::string words(const std::vector<std::string>& list)
{
  std::string s;
  for (const std::string& w : list) s += (s.empty() ? "" : " ") + w;
  return s;
}

// The elements with a bond in the order their BOND lines are written, most
// partners first. Every element with a bond names all its partners, the
// atom a metal holds included (n c in an imidazolate): unification joins
// candidates whose centres are bonded, so a linker whose chain runs through
// that atom comes out whole.
std::vector<std::string> bondorder(const Framework& f)
{
  std::vector<std::string> order;
  for (const auto& [e, p] : f.partners) order.push_back(e);
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    const auto ia = std::find(f.elements.begin(), f.elements.end(), a);
    const auto ib = std::find(f.elements.begin(), f.elements.end(), b);
    const std::size_t na = f.partners.at(a).size(), nb = f.partners.at(b).size();
    return na != nb ? na > nb : ia < ib;
  });
  return order;
}

bool transforms(const Framework& f)
{
  return std::any_of(f.reactive.begin(), f.reactive.end(), [](const auto& r) { return r.second; });
}

// The suggested command-file lines themselves.
void suggestedlines(const Framework& f, std::ostream& o)
{
  o << "\nSuggested command-file lines to start from:\n";
  o << "element\n";
  for (const std::string& e : f.elements) {
    o << e << ' ' << general3(f.radius.at(e));
    if (ismetal(e))
      o << " metal";
    else if (f.reactive.count(e) && f.reactive.at(e))
      o << " reactive";
    o << '\n';
  }
  o << "/element\n";

  std::ostringstream poly, metalbonds;
  for (const MetalShell& s : f.metals) {
    if (!s.kind.empty())
      poly << s.kind << ' ' << s.metal << ' ' << s.ligands[0] << ' ' << fixed3(s.mean) << '\n';
    else if (s.within > 0)
      metalbonds << "bond within " << general3(s.within) << '\n'
                 << s.metal << ' ' << words(s.ligands) << "\n/bond\n";
  }
  if (!poly.str().empty()) o << "poly\n" << poly.str() << "/poly\n";
  o << metalbonds.str();
  const std::vector<std::string> order = bondorder(f);
  if (!order.empty() && f.bondwithin > 0) {
    o << "bond within " << general3(f.bondwithin) << '\n';
    for (const std::string& e : order) o << e << ' ' << words(f.partners.at(e)) << '\n';
    o << "/bond\n";
  }
  const bool transform = transforms(f);
  if (transform) o << "option\ntransform\n/option\n";
  o << "End of suggested lines.\n\n";
}

// How each suggested line was chosen, and the radii.
void explainsuggestion(const Framework& f, std::ostream& o)
{
  const std::vector<std::string> order = bondorder(f);
  for (const MetalShell& s : f.metals) {
    o << s.metal << ": centres have";
    for (const auto& [shell, centres] : s.shells) o << " [" << (shell.empty() ? "none" : shell) << "] x" << centres;
    if (!s.kind.empty())
      o << "; " << s.kind << " at " << fixed3(s.lo) << " to " << fixed3(s.hi) << " A, next " << beyond(s.next)
        << ".\n";
    else if (s.within > 0)
      o << "; no shape of the program fits, so a BOND line keeps each " << s.metal
        << " with its shell (up to " << fixed3(s.hi) << " A, next " << beyond(s.next) << ").\n";
    else
      o << "; no line separates the shell from the next neighbours: " << s.metal << " stays in no cluster.\n";
  }
  if (!order.empty()) {
    if (f.bondwithin > 0)
      o << "Non-metal bonds up to " << fixed3(f.longestbond) << " A; nearest non-bonded pair of those elements "
        << (f.nearestnonbond < 1e8 ? fixed3(f.nearestnonbond) + " A" : "beyond " + fixed3(reportreach) + " A")
        << ".\n";
    else
      o << "No single distance separates the non-metal bonds (up to " << fixed3(f.longestbond)
        << " A) from non-bonded pairs (from " << fixed3(f.nearestnonbond) << " A): split the BOND block by hand.\n";
  }
  if (transforms(f))
    o << "TRANSFORM gives every metal its own copy of each shared ligand atom, so each polyhedron and each linker "
         "owns its atoms.\n";
  o << "Radii are contact radii, not covalent radii: half the shortest distance from an atom of the element to an "
       "atom of another cluster (as after TRANSFORM, the copies aside), less "
    << contactmargin << " A, so no two atoms of different clusters clash and a small move of 0.1 A makes none:\n";
  for (const std::string& e : f.elements) {
    o << "  " << e << ' ' << general3(f.radius.at(e));
    if (f.radiusfrom.at(e) < 1e8)
      o << " (shortest " << fixed3(f.radiusfrom.at(e)) << " A)\n";
    else
      o << " (no atom of another cluster within " << reportreach << " A)\n";
  }
}

// The clusters the suggested lines give, and a NOTE when one is too large
// for the cell, with the supercell that frees them.
void suggestedclusters(const Framework& f, const std::string& out, std::ostream& o)
{
  int polys = 0, metals = 0, linkers = 0;
  std::map<std::size_t, int> linkersizes;
  for (const ExpectedCluster& c : f.clusters) {
    if (c.polyhedron) ++polys;
    if (c.metal) ++metals;
    else {
      ++linkers;
      ++linkersizes[c.members.size()];
    }
  }
  o << "These lines give " << polys << " polyhedra and " << f.clusters.size() << " clusters (" << metals
    << " around metals, " << linkers << " of bonded non-metal atoms";
  for (const auto& [atoms, k] : linkersizes) o << "; " << k << " of " << atoms << " atoms";
  o << ").\n";

  double worst = 0;
  int large = 0;
  for (const ExpectedCluster& c : f.clusters)
    if (toolarge(c, f.cell, 1, 1, 1)) {
      ++large;
      worst = std::max(worst, c.size);
    }
  if (large > 0) {
    const std::array<int, 3> n = freeingsupercell(f);
    std::ostringstream what;
    what << large << " clusters (up to " << fixed3(worst) << " A from their centre) are larger than the cell "
         << "allows (0.9 x the cross-cell distance " << fixed3(f.crossdist)
         << " A, and less than half the cell along each axis): the run would reject or fold them.";
    if (n[0] > 0) {
      std::string stem = out;
      if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".cif") == 0) stem.resize(stem.size() - 4);
      what << " The supercell " << n[0] << " x " << n[1] << " x " << n[2] << " frees them: vornax-cif supercell "
           << out << ' ' << stem << '-' << n[0] << 'x' << n[1] << 'x' << n[2] << ".cif " << n[0] << ' ' << n[1]
           << ' ' << n[2];
    } else {
      what << " No supercell of up to 4 x 4 x 4 frees them.";
    }
    o << "NOTE: " << what.str() << '\n';
  }
}

// The suggested command-file lines, how they were chosen, the clusters they
// give, and a NOTE when a cluster is too large for the cell (with the rest
// of the report, so a report sent to a file keeps it).
void suggest(const Framework& f, const std::string& out, std::ostream& o)
{
  suggestedlines(f, o);
  explainsuggestion(f, o);
  suggestedclusters(f, out, o);
}

}  // namespace

std::string fixed3(double x)
{
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(3);
  s << x;
  return s.str();
}

bool importcrystal(Messages& log, const std::string& in, const std::string& out, double tolerance, std::ostream& o,
                   Framework& f)
{
  Crystal x;
  if (!expand(log, in, x)) return false;
  merge(x, tolerance);
  if (!write(log, x, out)) return false;
  analyseframework(x.cell, x.atoms, f);
  report(log, x, f, out, tolerance, o);
  suggest(f, out, o);
  return true;
}

namespace {

// The supercell for runs at constant pressure: it holds the clusters and the
// cut-off, with room for the cell to shrink, as the study's does.
void tellpressuresupercell(const Framework& f, const std::string& out, double cutoff, std::ostream& o)
{
  const SupercellChoice c = choosesupercell(f, cutoff);
  o << "For constant pressure with pair potentials cut at " << cutoff << " A (--cutoff R for another), volume "
    << "trials keep a cross-cell distance of " << fixed3(c.need) << " A; with room to shrink, " << fixed3(c.want)
    << " A: ";
  if (c.n[0] == 0) {
    o << "no supercell of up to " << studymaxcopies << " x " << studymaxcopies << " x " << studymaxcopies
      << " reaches it; give a shorter cut-off.\n";
  } else if (c.n[0] * c.n[1] * c.n[2] == 1) {
    o << "the cell itself reaches it (" << fixed3(c.crossdist) << " A).\n";
  } else {
    // The NOTE above, when there is one, gives the command line for the
    // clusters alone; this one names its arguments for a constant-pressure
    // run, so that the two are not taken for each other.
    o << "the supercell " << c.n[0] << " x " << c.n[1] << " x " << c.n[2] << " reaches it (" << fixed3(c.crossdist)
      << " A): vornax-cif supercell of " << out << " with NA NB NC = " << c.n[0] << ' ' << c.n[1] << ' ' << c.n[2]
      << " (import --study makes it and the study on it).\n";
  }
}

}  // namespace

bool importcif(Messages& log, const std::string& in, const std::string& out, double tolerance, double cutoff)
{
  Framework f;
  if (!importcrystal(log, in, out, tolerance, std::cout, f)) return false;
  tellpressuresupercell(f, out, cutoff, std::cout);
  return true;
}
