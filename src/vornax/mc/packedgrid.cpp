// The packed copy of the run's sums: its set-up from a structure, its upkeep
// as atoms move, and the total in walk order.
#include "packedgrid.h"

#include "pairsums.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace vornax {

namespace {

// The copy is packed without spare places: its boxes hold two atoms or so
// each, and a walk over them reads only the lines their atoms fill. A box
// that an atom moves into and that has no place for it moves apart (movebox).
constexpr int boxroom = 0;

PackedAtom packedatom(const Atom& a, int index, int kind)
{
  PackedAtom p;
  p.fx = a.frac.x;
  p.fy = a.frac.y;
  p.fz = a.frac.z;
  p.cx = a.cart.x;
  p.cy = a.cart.y;
  p.cz = a.cart.z;
  p.index = index;
  p.kind = kind;
  p.cluster = a.inclusters.empty() ? -1 : a.inclusters.size() == 1 ? a.inclusters.front() : -2;
  // A cluster number that names nothing would match nothing in bonded(); -2
  // leaves such an atom to bonded() itself.
  if (p.cluster < -2) p.cluster = -2;
  p.role = a.role;
  return p;
}

// The box of the grid that lists an atom with these box indices, or -1 when
// the indices name none (Cell::replace then lists it nowhere).
int listedbox(const Cell& cell, const Atom& a)
{
  if (a.gridx < 0 || a.gridx >= cell.nx || a.gridy < 0 || a.gridy >= cell.ny || a.gridz < 0 || a.gridz >= cell.nz)
    return -1;
  const int box = cell.Ngrid(a.gridx, a.gridy, a.gridz);
  return box >= 0 && static_cast<std::size_t>(box) < cell.grid.size() ? box : -1;
}

// Box b of the grid's lists: its carrying atoms, in list order.
void listcarrying(const PackedGrid& g, const Structure& s, std::size_t b, std::vector<PackedAtom>& list)
{
  for (int q : s.cell.grid[b])
    if (carries(g, q)) list.push_back(g.copy.atoms[static_cast<std::size_t>(q)]);
}

// The packed box b copied afresh from the grid's list.
void copybox(PackedGrid& g, const Structure& s, int b)
{
  if (b < 0 || static_cast<std::size_t>(b) >= g.copy.boxes.count.size()) return;
  movebox(g.copy.boxes, static_cast<std::size_t>(b), g.copy.refill,
            [&](std::vector<PackedAtom>& list) { listcarrying(g, s, static_cast<std::size_t>(b), list); });
}

// The pair tables of s: partner kinds, owner classes and which potentials
// each class takes with each kind; kindof gets each atom's kind.
void pairtables(PairTables& t, const Structure& s, const MCPotentials& p, std::vector<int>& kindof)
{
  const std::size_t natoms = s.atoms.size();
  const std::size_t tabled = std::min({natoms, p.inapot.size(), p.whichpot.size(), p.partner.size()});
  for (const MCPot& pot : p.mcpot) {
    const double r = pot.dist.empty() ? 0.0 : pot.dist.back();
    t.range2.push_back(r * r);
  }
  // Partner kinds: one per (element, role) pair met.
  std::map<std::pair<int, int>, int> kinds;
  kindof.assign(natoms, 0);
  for (std::size_t i = 0; i < natoms; ++i) {
    const Atom& a = s.atoms[i];
    kindof[i] = kinds.emplace(std::make_pair(a.elem, a.role), static_cast<int>(kinds.size())).first->second;
  }
  t.kinds = static_cast<int>(kinds.size());
  t.kindvirtual.assign(kinds.size(), 0);
  for (const auto& [key, kind] : kinds) t.kindvirtual[static_cast<std::size_t>(kind)] = key.second == rolereactivevirtual;
  t.anyvirtual = std::find(t.kindvirtual.begin(), t.kindvirtual.end(), 1) != t.kindvirtual.end();
  // Owner classes: one per (potentials, partners, role) carried.
  std::map<std::tuple<std::vector<int>, std::vector<int>, int>, int> owners;
  std::vector<const std::vector<int>*> classwhich, classpartner;
  std::vector<int> classrole;
  t.signature.assign(natoms, -1);
  for (std::size_t i = 0; i < tabled; ++i) {
    if (!p.inapot[i]) continue;
    const auto key = std::make_tuple(p.whichpot[i], p.partner[i], s.atoms[i].role);
    const auto found = owners.emplace(key, static_cast<int>(owners.size()));
    if (found.second) {
      classwhich.push_back(&p.whichpot[i]);
      classpartner.push_back(&p.partner[i]);
      classrole.push_back(s.atoms[i].role);
    }
    t.signature[i] = found.first->second;
    ++t.carrying;
  }
  const std::size_t nclasses = owners.size();
  t.ownerreach.assign(nclasses, 0.0);
  t.ownerrange2.assign(nclasses, 0.0);
  t.pairfirst.assign(nclasses * static_cast<std::size_t>(t.kinds), 0);
  t.paircount.assign(nclasses * static_cast<std::size_t>(t.kinds), 0);
  t.pairsingle.assign(nclasses * static_cast<std::size_t>(t.kinds), -1);
  for (std::size_t c = 0; c < nclasses; ++c) {
    const std::vector<int>& which = *classwhich[c];
    const std::vector<int>& partners = *classpartner[c];
    for (int j : which)
      if (j >= 0 && static_cast<std::size_t>(j) < t.range2.size()) {
        t.ownerreach[c] = std::max(t.ownerreach[c], withslack(t.range2[static_cast<std::size_t>(j)]));
        t.ownerrange2[c] = std::max(t.ownerrange2[c], t.range2[static_cast<std::size_t>(j)]);
      }
    for (const auto& [kind, k] : kinds) {
      const std::size_t slot = c * static_cast<std::size_t>(t.kinds) + static_cast<std::size_t>(k);
      t.pairfirst[slot] = static_cast<int>(t.pairpots.size());
      for (std::size_t n = 0; n < partners.size() && n < which.size(); ++n) {
        const int j = which[n];
        if (partners[n] < 0 || partners[n] != kind.first) continue;
        if (j < 0 || static_cast<std::size_t>(j) >= p.mcpot.size()) continue;
        if (!riderpairs(p.mcpot[static_cast<std::size_t>(j)].rider, classrole[c], kind.second)) continue;
        t.pairpots.push_back(j);
        ++t.paircount[slot];
      }
      if (t.paircount[slot] == 1 && !t.kindvirtual[static_cast<std::size_t>(k)]) t.pairsingle[slot] = t.pairpots.back();
    }
  }
}

// Like atoms of the reactive virtual ones, for the shadow test.
void likeatoms(PairTables& t, const Structure& s)
{
  const std::size_t natoms = s.atoms.size();
  t.likes.assign(natoms, {});
  for (std::size_t v = 0; v < natoms; ++v) {
    const Atom& a = s.atoms[v];
    if (a.role != rolereactivevirtual) continue;
    for (int c : a.inclusters) {
      if (c < 0 || static_cast<std::size_t>(c) >= s.clusters.size()) continue;
      for (int m : s.clusters[static_cast<std::size_t>(c)].members) {
        if (m == static_cast<int>(v) || m < 0 || static_cast<std::size_t>(m) >= natoms) continue;
        const Atom& like = s.atoms[static_cast<std::size_t>(m)];
        if (like.role == a.role && like.elem == a.elem) t.likes[v].push_back(m);
      }
    }
  }
}

}  // namespace

void packedbuild(PackedGrid& g, const Structure& s, const MCPotentials& p)
{
  g = PackedGrid();
  const std::size_t natoms = s.atoms.size();
  std::vector<int> kindof;
  pairtables(g.pairs, s, p, kindof);
  likeatoms(g.pairs, s);
  for (const MCPot& pot : p.mcpot) g.splines.push_back(packedspline(pot));
  g.splineindex = splinelanes(g.splines);

  PackedCopy& copy = g.copy;
  copy.reach = std::ceil(p.maxr / s.cell.gridmin);
  copy.metric = boxdistance(s.cell);
  copy.atoms.resize(natoms);
  copy.positions.resize(natoms);
  copy.boxof.assign(natoms, -1);
  for (std::size_t i = 0; i < natoms; ++i) {
    const PackedAtom& a = copy.atoms[i] = packedatom(s.atoms[i], static_cast<int>(i), kindof[i]);
    copy.positions[i] = PackedPosition{a.cx, a.cy, a.cz, a.kind, a.cluster};
    copy.boxof[i] = listedbox(s.cell, s.atoms[i]);
  }
  // Room for the boxes that move apart as well (movebox), so that the copy is never moved.
  copy.boxes.entries.reserve(2 * natoms + 1);
  packboxes(copy.boxes, cellshape(s.cell), s.cell.grid.size(), boxroom,
            [&](std::size_t b, std::vector<PackedAtom>& list) { listcarrying(g, s, b, list); });
  g.scratch.mark.assign(natoms, 0);
  g.scratch.slotstamp.assign(natoms, 0);
  g.scratch.slotof.assign(natoms, 0);
  g.scratch.likestamp.assign(natoms, 0);
  g.scratch.liked2.assign(natoms, 0.0);
}

void packedmove(PackedGrid& g, const Structure& s, int i)
{
  PackedCopy& copy = g.copy;
  if (i < 0 || static_cast<std::size_t>(i) >= copy.atoms.size() || static_cast<std::size_t>(i) >= s.atoms.size()) return;
  const std::size_t n = static_cast<std::size_t>(i);
  const Atom& a = s.atoms[n];
  PackedAtom& p = copy.atoms[n];
  p.fx = a.frac.x;
  p.fy = a.frac.y;
  p.fz = a.frac.z;
  p.cx = a.cart.x;
  p.cy = a.cart.y;
  p.cz = a.cart.z;
  copy.positions[n] = PackedPosition{p.cx, p.cy, p.cz, p.kind, p.cluster};
  const int before = copy.boxof[n];
  const int after = listedbox(s.cell, a);
  copy.boxof[n] = after;
  if (!carries(g, i)) return;
  copybox(g, s, before);
  if (after != before) copybox(g, s, after);
  PairLists& l = g.lists;
  if (l.on && !l.istouched[n]) {
    l.istouched[n] = 1;
    l.touched.push_back(i);
  }
}

double packedenergy(PackedGrid& g, const Structure& s, const MCPotentials& p)
{
  // No owner slots: every shadow test finds its separations afresh.
  freshserial(g.scratch);
  const ImageFrame frame(s.cell);
  double total = 0.0;
  const std::size_t natoms = std::min(s.atoms.size(), g.copy.atoms.size());
  for (std::size_t n = 0; n < natoms; ++n) {
    const int sig = g.pairs.signature[n];
    if (sig < 0) continue;
    const PackedAtom& a = g.copy.atoms[n];
    const int i = static_cast<int>(n);
    const std::size_t found = gather(g, s, frame, s.atoms[n], a, sig, 0, [&](int b) { return b > i; });
    addterms(g, s, p, frame, a, sig, 0, found, total);
  }
  return total;
}

}  // namespace vornax
