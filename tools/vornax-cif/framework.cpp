// The framework analysis behind import's suggestions: bonds by covalent
// radii, metal shells, the clusters vornax will form from the suggested
// lines after TRANSFORM, and contact radii from the distances between
// clusters.
#include "framework.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include <gemmi/elem.hpp>

bool ismetal(const std::string& element) { return gemmi::Element(element).is_metal(); }
double covalentradius(const std::string& element) { return gemmi::Element(element).covalent_r(); }

std::pair<std::string, std::string> pairkey(const Framework& f, const std::string& a, const std::string& b)
{
  const auto ia = std::find(f.elements.begin(), f.elements.end(), a);
  const auto ib = std::find(f.elements.begin(), f.elements.end(), b);
  return ia <= ib ? std::make_pair(a, b) : std::make_pair(b, a);
}

namespace {

bool isbond(const std::string& a, const std::string& b, double d)
{
  if (ismetal(a) && ismetal(b)) return false;
  return d < bondfactor * (covalentradius(a) + covalentradius(b));
}

double round2(double x) { return std::round(100.0 * x) / 100.0; }
double floor2(double x) { return std::floor(100.0 * x + 1e-9) / 100.0; }

void findneighbours(Framework& f)
{
  CellBins bins;
  bins.setup(f.cell, reportreach);
  for (std::size_t i = 0; i < f.atoms.size(); ++i) bins.add(static_cast<int>(i), f.atoms[i].frac);
  f.near.assign(f.atoms.size(), {});
  for (std::size_t i = 0; i < f.atoms.size(); ++i)
    bins.foreachnear(f.atoms[i].frac, reportreach, [&](int j, const gemmi::Position& r) {
      if (r.length_sq() > 1e-12) f.near[i].push_back({j, r});
    });
}

void pairdistances(Framework& f)
{
  for (std::size_t i = 0; i < f.atoms.size(); ++i)
    for (const Neighbour& nb : f.near[i]) {
      const std::string& a = f.atoms[i].element;
      const std::string& b = f.atoms[static_cast<std::size_t>(nb.atom)].element;
      const double d = nb.r.length();
      PairStats& p = f.pairs[pairkey(f, a, b)];
      p.shortest = std::min(p.shortest, d);
      if (isbond(a, b, d)) {
        p.bondmin = std::min(p.bondmin, d);
        p.bondmax = std::max(p.bondmax, d);
        ++p.bonded;
      } else {
        p.next = std::min(p.next, d);
      }
    }
}

// The first shell of every metal, and the line that reproduces it: a POLY
// line when every centre has the same count of one ligand element and one of
// the program's shapes fits, else a BOND line around the metal.
void metalshells(Framework& f, double polypad)
{
  for (const std::string& m : f.elements) {
    if (!ismetal(m)) continue;
    MetalShell s;
    s.metal = m;
    double sum = 0, widest = 0;
    int ligands = 0;
    for (std::size_t i = 0; i < f.atoms.size(); ++i) {
      if (f.atoms[i].element != m) continue;
      std::map<std::string, int> around;
      std::vector<gemmi::Position> vecs;
      for (const Neighbour& nb : f.near[i]) {
        const std::string& b = f.atoms[static_cast<std::size_t>(nb.atom)].element;
        const double d = nb.r.length();
        if (!isbond(m, b, d)) continue;
        ++around[b];
        sum += d;
        s.lo = std::min(s.lo, d);
        s.hi = std::max(s.hi, d);
        ++ligands;
        vecs.push_back(nb.r);
        if (std::find(s.ligands.begin(), s.ligands.end(), b) == s.ligands.end()) s.ligands.push_back(b);
      }
      for (std::size_t u = 0; u < vecs.size(); ++u)
        for (std::size_t v = u + 1; v < vecs.size(); ++v)
          widest = std::max(widest, gemmi::deg(std::acos(std::clamp(
                                        vecs[u].dot(vecs[v]) / (vecs[u].length() * vecs[v].length()), -1.0, 1.0))));
      std::string shell;
      for (const auto& [b, k] : around) {
        if (!shell.empty()) shell += ' ';
        shell += std::to_string(k) + ' ' + b;
      }
      ++s.shells[shell];
    }
    if (ligands == 0) {
      f.metals.push_back(s);
      continue;
    }
    s.mean = sum / ligands;
    for (const std::string& b : s.ligands) s.next = std::min(s.next, f.pairs[pairkey(f, m, b)].next);
    if (s.shells.size() == 1 && s.ligands.size() == 1) {
      const int k = std::atoi(s.shells.begin()->first.c_str());
      s.kind = k == 6 ? "oct" : k == 3 ? "tri" : k == 4 ? (widest > 150 ? "squ" : "tet") : "";
    }
    // The POLY cut-off is length x polypad; it must take the whole shell and
    // nothing beyond it.
    const double cut = std::round(1000.0 * s.mean) / 1000.0 * polypad;
    if (!s.kind.empty() && !(cut > s.hi && cut < s.next)) s.kind.clear();
    if (s.kind.empty() && s.next > s.hi) s.within = round2(0.5 * (s.hi + s.next));
    s.usable = !s.kind.empty() || s.within > 0;
    f.metals.push_back(s);
  }
}

const MetalShell* shellof(const Framework& f, const std::string& metal)
{
  for (const MetalShell& s : f.metals)
    if (s.metal == metal) return &s;
  return nullptr;
}

// The suggested bonds: every non-metal pair within its covalent reach and
// every first-shell bond of a metal that gets a line.
void suggestedbonds(Framework& f)
{
  f.bonds.assign(f.atoms.size(), {});
  for (std::size_t i = 0; i < f.atoms.size(); ++i)
    for (const Neighbour& nb : f.near[i]) {
      const std::string& a = f.atoms[i].element;
      const std::string& b = f.atoms[static_cast<std::size_t>(nb.atom)].element;
      if (!isbond(a, b, nb.r.length())) continue;
      const std::string& metal = ismetal(a) ? a : b;
      if (ismetal(a) || ismetal(b)) {
        const MetalShell* s = shellof(f, metal);
        if (s == nullptr || !s->usable) continue;
      }
      f.bonds[i].push_back(nb.atom);
    }
}

// Non-metal partners per element, and one within that separates those bonds
// from the non-bonded pairs of the same elements.
void nonmetalblock(Framework& f)
{
  for (std::size_t ia = 0; ia < f.elements.size(); ++ia) {
    const std::string& a = f.elements[ia];
    if (ismetal(a)) continue;
    for (const std::string& b : f.elements) {
      if (ismetal(b)) continue;
      const auto it = f.pairs.find(pairkey(f, a, b));
      if (it == f.pairs.end() || it->second.bonded == 0) continue;
      f.partners[a].push_back(b);
      f.longestbond = std::max(f.longestbond, it->second.bondmax);
      f.nearestnonbond = std::min(f.nearestnonbond, it->second.next);
    }
  }
  if (f.partners.empty()) return;
  if (f.nearestnonbond > 1e8)
    f.bondwithin = round2(f.longestbond + 0.3);
  else if (f.longestbond < f.nearestnonbond)
    f.bondwithin = round2(0.5 * (f.longestbond + f.nearestnonbond));
}

// An element is reactive when one of its atoms is a vertex of a metal's
// cluster and also belongs to a linker or to another metal: TRANSFORM then
// gives each metal its own copy.
void reactiveelements(Framework& f)
{
  for (std::size_t i = 0; i < f.atoms.size(); ++i) {
    const std::string& e = f.atoms[i].element;
    if (ismetal(e)) continue;
    int metals = 0, others = 0;
    for (int j : f.bonds[i]) (ismetal(f.atoms[static_cast<std::size_t>(j)].element) ? metals : others) += 1;
    if (metals > 0 && (metals + others) > 1) f.reactive[e] = true;
  }
}

// The root of an atom's set, halving the path on the way.
int find(std::vector<int>& parent, int i)
{
  while (parent[static_cast<std::size_t>(i)] != i) {
    int& up = parent[static_cast<std::size_t>(i)];
    up = parent[static_cast<std::size_t>(up)];
    i = up;
  }
  return i;
}

// Member positions, each placed by its bonds from the first member, so a
// cluster of any extent comes out whole.
std::vector<gemmi::Position> unwrapped(const Framework& f, const std::vector<int>& members)
{
  std::map<int, std::size_t> slot;
  for (std::size_t k = 0; k < members.size(); ++k) slot.emplace(members[k], k);
  std::vector<gemmi::Position> at(members.size());
  std::vector<bool> placed(members.size(), false);
  std::vector<std::size_t> todo{0};
  placed[0] = true;
  at[0] = f.cell.orthogonalize(f.atoms[static_cast<std::size_t>(members[0])].frac);
  while (!todo.empty()) {
    const std::size_t k = todo.back();
    todo.pop_back();
    const int i = members[k];
    for (const Neighbour& nb : f.near[static_cast<std::size_t>(i)]) {
      const auto it = slot.find(nb.atom);
      if (it == slot.end() || placed[it->second]) continue;
      if (std::find(f.bonds[static_cast<std::size_t>(i)].begin(), f.bonds[static_cast<std::size_t>(i)].end(),
                    nb.atom) == f.bonds[static_cast<std::size_t>(i)].end())
        continue;
      placed[it->second] = true;
      at[it->second] = at[k] + nb.r;
      todo.push_back(it->second);
    }
  }
  return at;
}

void measure(const Framework& f, ExpectedCluster& c)
{
  c.at = unwrapped(f, c.members);
  const std::vector<gemmi::Position>& at = c.at;
  gemmi::Position centre(0, 0, 0);
  for (const gemmi::Position& p : at) centre += p;
  centre /= static_cast<double>(at.size());
  std::array<double, 3> lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
  for (const gemmi::Position& p : at) {
    c.size = std::max(c.size, p.dist(centre));
    const gemmi::Fractional u = f.cell.fractionalize(p);
    const double w[3] = {u.x, u.y, u.z};
    for (int a = 0; a < 3; ++a) {
      lo[static_cast<std::size_t>(a)] = std::min(lo[static_cast<std::size_t>(a)], w[a]);
      hi[static_cast<std::size_t>(a)] = std::max(hi[static_cast<std::size_t>(a)], w[a]);
    }
  }
  for (std::size_t a = 0; a < 3; ++a) c.span[a] = hi[a] - lo[a];
}

// The clusters vornax forms from the suggested lines once TRANSFORM has split
// the reactive atoms: one per metal that has a line (with its shell), one per
// connected set of bonded non-metal atoms.
void expectedclusters(Framework& f)
{
  const std::size_t n = f.atoms.size();
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<bool> inlinker(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (ismetal(f.atoms[i].element)) continue;
    for (int j : f.bonds[i]) {
      if (ismetal(f.atoms[static_cast<std::size_t>(j)].element)) continue;
      inlinker[i] = true;
      parent[static_cast<std::size_t>(find(parent, static_cast<int>(i)))] = find(parent, j);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& e = f.atoms[i].element;
    if (!ismetal(e)) continue;
    const MetalShell* s = shellof(f, e);
    if (s == nullptr || !s->usable) continue;
    ExpectedCluster c;
    c.metal = true;
    c.polyhedron = !s->kind.empty();
    c.members.push_back(static_cast<int>(i));
    for (int j : f.bonds[i]) c.members.push_back(j);
    f.clusters.push_back(c);
  }
  std::map<int, std::size_t> root;
  for (std::size_t i = 0; i < n; ++i) {
    if (!inlinker[i]) continue;
    const int r = find(parent, static_cast<int>(i));
    const auto it = root.find(r);
    if (it == root.end()) {
      root.emplace(r, f.clusters.size());
      ExpectedCluster c;
      c.members.push_back(static_cast<int>(i));
      f.clusters.push_back(c);
    } else {
      f.clusters[it->second].members.push_back(static_cast<int>(i));
    }
  }
  for (ExpectedCluster& c : f.clusters) measure(f, c);
}

// Contact radii. After TRANSFORM the atoms the run tests for clashes are the
// metals, the linker atoms and any vertex owned by one metal alone; the
// copies TRANSFORM makes never clash. Two such atoms of different clusters
// must stay apart: each element's radius is half the shortest distance from
// one of its atoms to an atom of another cluster, less the margin, so that
// any two radii add up to at most that distance less the margin.
void contactradii(Framework& f)
{
  const std::size_t n = f.atoms.size();
  std::vector<int> owner(n, -1);  // cluster of a tested atom; -1 for a copy; -2 - i for an atom in none
  for (std::size_t i = 0; i < n; ++i) owner[i] = -2 - static_cast<int>(i);
  for (std::size_t c = 0; c < f.clusters.size(); ++c) {
    const ExpectedCluster& cl = f.clusters[c];
    for (std::size_t k = 0; k < cl.members.size(); ++k) {
      const int a = cl.members[k];
      const bool vertex = cl.metal && k > 0;
      if (vertex && f.reactive[f.atoms[static_cast<std::size_t>(a)].element]) {
        // The source atom stays with its linker, or, bonded to metals only,
        // becomes a copy itself.
        if (owner[static_cast<std::size_t>(a)] < -1) {
          bool linker = false;
          for (int j : f.bonds[static_cast<std::size_t>(a)])
            linker = linker || !ismetal(f.atoms[static_cast<std::size_t>(j)].element);
          if (!linker) owner[static_cast<std::size_t>(a)] = -1;
        }
        continue;
      }
      owner[static_cast<std::size_t>(a)] = static_cast<int>(c);
    }
  }
  // Where each tested atom sits in its cluster: an atom of the same cluster
  // met at another image is a neighbour of another cluster in a supercell.
  std::vector<gemmi::Position> at(n);
  for (const ExpectedCluster& cl : f.clusters)
    for (std::size_t k = 0; k < cl.members.size(); ++k)
      if (owner[static_cast<std::size_t>(cl.members[k])] >= 0 &&
          &f.clusters[static_cast<std::size_t>(owner[static_cast<std::size_t>(cl.members[k])])] == &cl)
        at[static_cast<std::size_t>(cl.members[k])] = cl.at[k];
  std::map<std::string, double> shortest;
  for (std::size_t i = 0; i < n; ++i) {
    if (owner[i] == -1) continue;
    for (const Neighbour& nb : f.near[i]) {
      const std::size_t j = static_cast<std::size_t>(nb.atom);
      if (owner[j] == -1) continue;
      if (owner[j] == owner[i] && (owner[i] < 0 || (at[j] - at[i] - nb.r).length() < 1e-3)) continue;
      const std::string& e = f.atoms[i].element;
      const double d = nb.r.length();
      if (!shortest.count(e) || d < shortest[e]) shortest[e] = d;
    }
  }
  for (const std::string& e : f.elements) {
    const auto it = shortest.find(e);
    const double d = it == shortest.end() ? 1e9 : it->second;
    f.radiusfrom[e] = d;
    f.radius[e] = std::clamp(floor2(0.5 * (d - contactmargin)), 0.05, largestcontactradius);
  }
}

}  // namespace

double crossdistance(const gemmi::UnitCell& cell, int na, int nb, int nc)
{
  return 0.5 * std::min({na / cell.ar, nb / cell.br, nc / cell.cr});
}

bool toolarge(const ExpectedCluster& c, const gemmi::UnitCell& cell, int na, int nb, int nc)
{
  if (c.size > 0.9 * crossdistance(cell, na, nb, nc)) return true;
  const int n[3] = {na, nb, nc};
  for (std::size_t a = 0; a < 3; ++a)
    if (c.span[a] / n[a] >= 0.5) return true;
  return false;
}

std::array<int, 3> freeingsupercell(const Framework& f)
{
  std::array<int, 3> best{0, 0, 0};
  int bestcount = 0, bestspread = 0;
  for (int na = 1; na <= 4; ++na)
    for (int nb = 1; nb <= 4; ++nb)
      for (int nc = 1; nc <= 4; ++nc) {
        bool fits = true;
        for (const ExpectedCluster& c : f.clusters) fits = fits && !toolarge(c, f.cell, na, nb, nc);
        if (!fits) continue;
        const int count = na * nb * nc, spread = std::max({na, nb, nc}) - std::min({na, nb, nc});
        if (best[0] == 0 || count < bestcount || (count == bestcount && spread < bestspread)) {
          best = {na, nb, nc};
          bestcount = count;
          bestspread = spread;
        }
      }
  return best;
}

void analyseframework(const gemmi::UnitCell& cell, const std::vector<CifAtom>& atoms, Framework& f)
{
  f.cell = cell;
  f.atoms = atoms;
  for (const CifAtom& a : atoms)
    if (f.count[a.element]++ == 0) f.elements.push_back(a.element);
  f.crossdist = crossdistance(cell, 1, 1, 1);
  findneighbours(f);
  pairdistances(f);
  metalshells(f, 1.3);
  suggestedbonds(f);
  nonmetalblock(f);
  reactiveelements(f);
  expectedclusters(f);
  contactradii(f);
}
