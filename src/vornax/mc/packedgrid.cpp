// The packed grid of the energy sums: its set-up from a structure, its upkeep
// as atoms move, and the two sums read from it.
#include "packedgrid.h"

#include "../structure/pairimage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace vornax {


namespace {

// The most bins a spline's index gets; a finer table keeps the keypoint search.
constexpr std::size_t maxbins = 1 << 16;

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

bool carries(const PackedGrid& g, int q)
{
  return q >= 0 && static_cast<std::size_t>(q) < g.signature.size() && g.signature[static_cast<std::size_t>(q)] >= 0;
}

// The packed box b: the carrying atoms of the grid's list, in its order.
void copybox(PackedGrid& g, const Structure& s, int b)
{
  if (b < 0 || static_cast<std::size_t>(b) >= g.boxes.size()) return;
  std::vector<PackedAtom>& box = g.boxes[static_cast<std::size_t>(b)];
  box.clear();
  for (int q : s.cell.grid[static_cast<std::size_t>(b)])
    if (carries(g, q)) box.push_back(g.atoms[static_cast<std::size_t>(q)]);
}

// The squared separation of the sums: the image of to.cart - from.cart.
template <class Frame>
inline double image2(const Frame& frame, const PackedAtom& from, const PackedAtom& to)
{
  return frame.image2(Vector(to.cx, to.cy, to.cz) - Vector(from.cx, from.cy, from.cz));
}

// True when some like atom of v's clusters lies strictly nearer to the
// partner than d2.
template <class Frame>
bool shadowed(const PackedGrid& g, const Frame& frame, int v, const PackedAtom& partner, double d2)
{
  const std::vector<int>& likes = g.likes[static_cast<std::size_t>(v)];
  const std::size_t n = likes.size();
  std::size_t k = 0;
#if defined(__SSE2__)
  // Two like atoms at a time, each lane the scalar separation bit for bit.
  const ImageLanes px = imagelanes(partner.cx), py = imagelanes(partner.cy), pz = imagelanes(partner.cz);
  for (; k + 1 < n; k += 2) {
    const PackedAtom& m0 = g.atoms[static_cast<std::size_t>(likes[k])];
    const PackedAtom& m1 = g.atoms[static_cast<std::size_t>(likes[k + 1])];
    double d0, d1;
    if (!image2pair(frame, px - ImageLanes{_mm_set_pd(m1.cx, m0.cx)}, py - ImageLanes{_mm_set_pd(m1.cy, m0.cy)},
                    pz - ImageLanes{_mm_set_pd(m1.cz, m0.cz)}, d0, d1)) {
      d0 = image2(frame, m0, partner);
      d1 = image2(frame, m1, partner);
    }
    if (d0 < d2 || d1 < d2) return true;
  }
#endif
  for (; k < n; ++k)
    if (image2(frame, g.atoms[static_cast<std::size_t>(likes[k])], partner) < d2) return true;
  return false;
}

// The squared separation of a moving like atom m (an owner of the same class
// as a) from candidate b, read from m's own candidates: true with d2 set when
// m's list holds b, true with d2 infinite when it cannot (b lies beyond the
// class's longest range from m, which no separation of a term exceeds), false
// when m's list gives no answer.
bool likeseparation(const PackedGrid& g, int m, const PackedAtom& a, const PackedAtom& b, double& d2)
{
  const std::size_t n = static_cast<std::size_t>(m);
  if (g.slotstamp[n] != g.serial || g.signature[n] != g.signature[static_cast<std::size_t>(a.index)]) return false;
  const PackedOwner& o = g.owners[static_cast<std::size_t>(g.slotof[n])];
  if (o.hashsize == 0) return false;
  const std::size_t mask = o.hashsize - 1;
  for (std::size_t h = (static_cast<std::size_t>(b.index) * 2654435761u) & mask;; h = (h + 1) & mask) {
    const int key = g.hashkeys[o.hashfirst + h];
    if (key == b.index) {
      d2 = g.hashd2[o.hashfirst + h];
      return true;
    }
    if (key < 0) {
      d2 = HUGE_VAL;
      return true;
    }
  }
}

// shadowed(a's index, b, d2) for a moving owner a: the separations of its like
// atoms from b come from their own candidate lists where they are owners of
// the same call, and are found afresh otherwise.
template <class Frame>
bool ownershadowed(const PackedGrid& g, const Frame& frame, const PackedAtom& a, const PackedAtom& b, double d2)
{
  for (int m : g.likes[static_cast<std::size_t>(a.index)]) {
    double dm;
    if (!likeseparation(g, m, a, b, dm)) dm = image2(frame, g.atoms[static_cast<std::size_t>(m)], b);
    if (dm < d2) return true;
  }
  return false;
}

// Every term of owner a (class sig) with its candidates g.found[base, base +
// found), added into total in their order, each candidate's terms in the order
// of the owner's lists and first summed among themselves, as the plain sum
// adds them. A candidate is taken whole before the next: no term is stored,
// and the processor overlaps the square roots, divisions and cubics of
// successive candidates by itself, the running total the only chain between
// them. Only a reactive virtual owner or partner needs a shadow test.
template <class Frame>
void addterms(PackedGrid& g, const Structure& s, const MCPotentials& p, const Frame& frame, const PackedAtom& a,
              int sig, std::size_t base, std::size_t found, double& total)
{
  const PackedCandidate* candidates = g.found.data() + base;
  const std::size_t row = static_cast<std::size_t>(sig) * static_cast<std::size_t>(g.kinds);
  const int* paircount = g.paircount.data() + row;
  const int* pairfirst = g.pairfirst.data() + row;
  const int* pairpots = g.pairpots.data();
  const double* range2 = g.range2.data();
  const PackedSpline* splines = g.splines.data();
  const bool ownervirtual = a.role == rolereactivevirtual;
  for (std::size_t k = 0; k < found; ++k) {
    const PackedCandidate& c = candidates[k];
    const PackedAtom& b = *c.atom;
    const int count = paircount[b.kind];
    if (count == 0) continue;
    if (a.cluster >= 0 && a.cluster == b.cluster) continue;
    if ((a.cluster == -2 || b.cluster == -2) &&
        bonded(s.atoms[static_cast<std::size_t>(a.index)], s.atoms[static_cast<std::size_t>(b.index)]))
      continue;
    const int* pots = pairpots + pairfirst[b.kind];
    const double r = std::sqrt(c.d2);
    const auto value = [&](std::size_t j) {
      return splineinside(splines[j], r) ? splineinner(splines[j], r) : splineat(splines[j], p.mcpot[j], r);
    };
    double sum = 0.0;
    if (count == 1) {
      // The common pair of one potential, without the loop.
      const std::size_t j = static_cast<std::size_t>(pots[0]);
      // NaN, like a pair beyond the range, gives nothing; exactly at the range is evaluated.
      if (!(c.d2 <= range2[j])) continue;
      sum += value(j);
    } else {
      bool any = false;
      for (int n = 0; n < count; ++n) {
        const std::size_t j = static_cast<std::size_t>(pots[n]);
        if (!(c.d2 <= range2[j])) continue;
        sum += value(j);
        any = true;
      }
      if (!any) continue;
    }
    // A shadowed candidate's terms are all left out.
    if (ownervirtual && ownershadowed(g, frame, a, b, c.d2)) continue;
    if (b.role == rolereactivevirtual && shadowed(g, frame, b.index, a, c.d2)) continue;
    total += sum;
  }
}


// The candidates of owner a in walk order into g.found from base on, with their squared
// separations: every packed atom of the boxes that can hold one within the
// owner's longest range, kept when it lies within that range and keep(b)
// admits it. The boxes' atoms are listed first; then the separation is found
// for every one of them, two at a time where the processor has two lanes,
// without a branch per atom, and the list is compacted as it goes.
template <class Frame, class Keep>
std::size_t gather(PackedGrid& g, const Structure& s, const Frame& frame, const Atom& owner, const PackedAtom& a,
                   int sig, std::size_t base, Keep&& keep)
{
  const double limit = g.ownerrange2[static_cast<std::size_t>(sig)];
  std::size_t listed = 0;
  forneighbourboxindiceswithin(s.cell, owner.gridx, owner.gridy, owner.gridz, g.reach, Vector(a.fx, a.fy, a.fz),
                               g.ownerreach[static_cast<std::size_t>(sig)], g.metric, [&](std::size_t box) {
                                 const std::vector<PackedAtom>& atoms = g.boxes[box];
                                 if (g.listed.size() < listed + atoms.size())
                                   g.listed.resize(2 * (listed + atoms.size()));
                                 const PackedAtom** out = g.listed.data() + listed;
#if defined(__GNUC__) || defined(__clang__)
                                 // Asked for now, read after the whole list: the loads overlap.
                                 if (!atoms.empty()) __builtin_prefetch(atoms.data());
#endif
                                 for (const PackedAtom& b : atoms) *out++ = &b;
                                 listed += atoms.size();
                               });
  if (g.found.size() < base + listed + 2) g.found.resize(2 * (base + listed) + 2);
  PackedCandidate* out = g.found.data() + base;
  const PackedAtom* const* in = g.listed.data();
  const Vector from(a.cx, a.cy, a.cz);
  std::size_t n = 0, k = 0;
#if defined(__SSE2__)
  const ImageLanes fx = imagelanes(a.cx), fy = imagelanes(a.cy), fz = imagelanes(a.cz);
  for (; k + 1 < listed; k += 2) {
    const PackedAtom& b0 = *in[k];
    const PackedAtom& b1 = *in[k + 1];
    double d0, d1;
    if (!image2pair(frame, ImageLanes{_mm_set_pd(b1.cx, b0.cx)} - fx, ImageLanes{_mm_set_pd(b1.cy, b0.cy)} - fy,
                    ImageLanes{_mm_set_pd(b1.cz, b0.cz)} - fz, d0, d1)) {
      d0 = frame.image2(Vector(b0.cx, b0.cy, b0.cz) - from);
      d1 = frame.image2(Vector(b1.cx, b1.cy, b1.cz) - from);
    }
    out[n].d2 = d0;
    out[n].atom = &b0;
    n += static_cast<std::size_t>((d0 <= limit) & keep(b0.index));
    out[n].d2 = d1;
    out[n].atom = &b1;
    n += static_cast<std::size_t>((d1 <= limit) & keep(b1.index));
  }
#endif
  for (; k < listed; ++k) {
    const PackedAtom& b = *in[k];
    const double d2 = frame.image2(Vector(b.cx, b.cy, b.cz) - from);
    out[n].d2 = d2;
    out[n].atom = &b;
    n += static_cast<std::size_t>((d2 <= limit) & keep(b.index));
  }
  return n;
}

// A serial no mark or owner slot holds yet (all cleared when it wraps), and no owners.
void freshserial(PackedGrid& g)
{
  if (++g.serial == 0) {
    std::fill(g.mark.begin(), g.mark.end(), 0u);
    std::fill(g.slotstamp.begin(), g.slotstamp.end(), 0u);
    g.serial = 1;
  }
  g.owners.clear();
}

}  // namespace

PackedSpline packedspline(const MCPot& pot)
{
  PackedSpline sp;
  const std::size_t n = pot.hconst.size() + 1;
  if (pot.dist.size() < n || n < 2 || pot.hlin.size() + 1 < n || pot.hquad.size() + 1 < n ||
      pot.hcube.size() + 1 < n || pot.energy.empty())
    return sp;
  const std::size_t top = n - 1;
  double narrowest = HUGE_VAL;
  for (std::size_t k = 1; k <= top; ++k) {
    if (!(pot.dist[k] > pot.dist[k - 1])) return sp;  // the index needs increasing distances
    narrowest = std::min(narrowest, pot.dist[k] - pot.dist[k - 1]);
  }
  sp.first = pot.dist[0];
  sp.last = pot.dist[top];
  sp.below = pot.energy[0];
  const double span = sp.last - sp.first;
  if (!(span > 0.0) || !std::isfinite(span)) return sp;
  sp.dist.assign(pot.dist.begin(), pot.dist.begin() + static_cast<std::ptrdiff_t>(n));
  sp.top = top;
  for (std::size_t k = 0; k < top; ++k)
    sp.table.insert(sp.table.end(),
                    {pot.dist[k], pot.dist[k + 1] - pot.dist[k], pot.hconst[k], pot.hlin[k], pot.hquad[k], pot.hcube[k]});
  sp.table.push_back(pot.dist[top]);
  // Bins at most half the narrowest interval wide hold at most one keypoint
  // each, rounding of a distance into its bin included, so the interval is
  // the bin's own or the next. Too many bins for that and the index only
  // says where to start the keypoint search.
  const double wanted = std::ceil(2.0 * span / narrowest) + 1.0;
  sp.onestep = wanted <= static_cast<double>(maxbins);
  const std::size_t bins = sp.onestep ? static_cast<std::size_t>(wanted) : maxbins;
  sp.binscale = static_cast<double>(bins) / span;
  sp.bins = static_cast<double>(bins);
  sp.binstart.resize(bins);
  std::size_t k = 0;
  for (std::size_t b = 0; b < bins; ++b) {
    const double edge = sp.first + static_cast<double>(b) / sp.binscale;
    while (k + 1 < top && sp.dist[k + 1] <= edge) ++k;
    sp.binstart[b] = static_cast<int>(k);
  }
  sp.usable = true;
  return sp;
}

void packedbuild(PackedGrid& g, const Structure& s, const MCPotentials& p)
{
  g = PackedGrid();
  const std::size_t natoms = s.atoms.size();
  const std::size_t tabled = std::min({natoms, p.inapot.size(), p.whichpot.size(), p.partner.size()});
  g.reach = std::ceil(p.maxr / s.cell.gridmin);
  g.metric = boxdistance(s.cell);
  g.orthogonal = g.metric.lowest > 1.0 - 1e-6;

  for (const MCPot& pot : p.mcpot) {
    const double r = pot.dist.empty() ? 0.0 : pot.dist.back();
    g.range2.push_back(r * r);
    g.splines.push_back(packedspline(pot));
  }

  // Partner kinds: one per (element, role) pair met.
  std::map<std::pair<int, int>, int> kinds;
  std::vector<int> kindof(natoms);
  for (std::size_t i = 0; i < natoms; ++i) {
    const Atom& a = s.atoms[i];
    kindof[i] = kinds.emplace(std::make_pair(a.elem, a.role), static_cast<int>(kinds.size())).first->second;
  }
  g.kinds = static_cast<int>(kinds.size());

  // Owner classes: one per (potentials, partners, role) carried.
  std::map<std::tuple<std::vector<int>, std::vector<int>, int>, int> owners;
  std::vector<const std::vector<int>*> classwhich, classpartner;
  std::vector<int> classrole;
  g.signature.assign(natoms, -1);
  for (std::size_t i = 0; i < tabled; ++i) {
    if (!p.inapot[i]) continue;
    const auto key = std::make_tuple(p.whichpot[i], p.partner[i], s.atoms[i].role);
    const auto found = owners.emplace(key, static_cast<int>(owners.size()));
    if (found.second) {
      classwhich.push_back(&p.whichpot[i]);
      classpartner.push_back(&p.partner[i]);
      classrole.push_back(s.atoms[i].role);
    }
    g.signature[i] = found.first->second;
    ++g.carrying;
  }
  const std::size_t nclasses = owners.size();
  g.ownerreach.assign(nclasses, 0.0);
  g.ownerrange2.assign(nclasses, 0.0);
  g.pairfirst.assign(nclasses * static_cast<std::size_t>(g.kinds), 0);
  g.paircount.assign(nclasses * static_cast<std::size_t>(g.kinds), 0);
  for (std::size_t c = 0; c < nclasses; ++c) {
    const std::vector<int>& which = *classwhich[c];
    const std::vector<int>& partners = *classpartner[c];
    for (int j : which)
      if (j >= 0 && static_cast<std::size_t>(j) < g.range2.size())
      {
        g.ownerreach[c] = std::max(g.ownerreach[c], withslack(g.range2[static_cast<std::size_t>(j)]));
        g.ownerrange2[c] = std::max(g.ownerrange2[c], g.range2[static_cast<std::size_t>(j)]);
      }
    for (const auto& [kind, k] : kinds) {
      const std::size_t slot = c * static_cast<std::size_t>(g.kinds) + static_cast<std::size_t>(k);
      g.pairfirst[slot] = static_cast<int>(g.pairpots.size());
      for (std::size_t n = 0; n < partners.size() && n < which.size(); ++n) {
        const int j = which[n];
        if (partners[n] < 0 || partners[n] != kind.first) continue;
        if (j < 0 || static_cast<std::size_t>(j) >= p.mcpot.size()) continue;
        if (!riderpairs(p.mcpot[static_cast<std::size_t>(j)].rider, classrole[c], kind.second)) continue;
        g.pairpots.push_back(j);
        ++g.paircount[slot];
      }
    }
  }

  g.atoms.resize(natoms);
  g.positions.resize(natoms);
  g.boxof.assign(natoms, -1);
  for (std::size_t i = 0; i < natoms; ++i) {
    const PackedAtom& a = g.atoms[i] = packedatom(s.atoms[i], static_cast<int>(i), kindof[i]);
    g.positions[i] = PackedPosition{a.cx, a.cy, a.cz};
    g.boxof[i] = listedbox(s.cell, s.atoms[i]);
  }
  // Like atoms of the reactive virtual ones, for the shadow test.
  g.likes.assign(natoms, {});
  for (std::size_t v = 0; v < natoms; ++v) {
    const Atom& a = s.atoms[v];
    if (a.role != rolereactivevirtual) continue;
    for (int c : a.inclusters) {
      if (c < 0 || static_cast<std::size_t>(c) >= s.clusters.size()) continue;
      for (int m : s.clusters[static_cast<std::size_t>(c)].members) {
        if (m == static_cast<int>(v) || m < 0 || static_cast<std::size_t>(m) >= natoms) continue;
        const Atom& like = s.atoms[static_cast<std::size_t>(m)];
        if (like.role == a.role && like.elem == a.elem) g.likes[v].push_back(m);
      }
    }
  }
  g.boxes.assign(s.cell.grid.size(), {});
  for (std::size_t b = 0; b < s.cell.grid.size(); ++b) copybox(g, s, static_cast<int>(b));
  g.mark.assign(natoms, 0);
  g.slotstamp.assign(natoms, 0);
  g.slotof.assign(natoms, 0);
}

void packedmove(PackedGrid& g, const Structure& s, int i)
{
  if (i < 0 || static_cast<std::size_t>(i) >= g.atoms.size() || static_cast<std::size_t>(i) >= s.atoms.size()) return;
  const std::size_t n = static_cast<std::size_t>(i);
  const Atom& a = s.atoms[n];
  PackedAtom& p = g.atoms[n];
  p.fx = a.frac.x;
  p.fy = a.frac.y;
  p.fz = a.frac.z;
  p.cx = a.cart.x;
  p.cy = a.cart.y;
  p.cz = a.cart.z;
  g.positions[n] = PackedPosition{p.cx, p.cy, p.cz};
  const int before = g.boxof[n];
  const int after = listedbox(s.cell, a);
  g.boxof[n] = after;
  if (!carries(g, i)) return;
  copybox(g, s, before);
  if (after != before) copybox(g, s, after);
  if (g.listson && !g.istouched[n]) {
    g.istouched[n] = 1;
    g.touched.push_back(i);
  }
}

double packedenergy(PackedGrid& g, const Structure& s, const MCPotentials& p)
{
  // No owner slots: every shadow test finds its separations afresh.
  freshserial(g);
  const ImageFrame frame(s.cell);
  double total = 0.0;
  const std::size_t natoms = std::min(s.atoms.size(), g.atoms.size());
  for (std::size_t n = 0; n < natoms; ++n) {
    const int sig = g.signature[n];
    if (sig < 0) continue;
    const PackedAtom& a = g.atoms[n];
    const int i = static_cast<int>(n);
    const std::size_t found = gather(g, s, frame, s.atoms[n], a, sig, 0, [&](int b) { return b > i; });
    addterms(g, s, p, frame, a, sig, 0, found, total);
  }
  return total;
}

namespace {

// The moving sum with each owner's candidates from gatherfor(owner index,
// owner, class, base, keep), which fills g.found from base and returns their number.
template <class Frame, class GatherFor>
double movingsum(PackedGrid& g, const std::vector<int>& moving, const Structure& s, const MCPotentials& p,
                 const Frame& frame, GatherFor&& gatherfor)
{
  const unsigned serial = g.serial;
  const unsigned* mark = g.mark.data();
  const auto keep = [&](int b) { return mark[static_cast<std::size_t>(b)] != serial; };
  // First every owner's candidates, each list kept; the lists of reactive
  // virtual owners with like atoms also as a table by atom, where their like
  // owners' shadow tests read them.
  g.owners.clear();
  g.hashkeys.clear();
  g.hashd2.clear();
  std::size_t base = 0;
  for (int m : moving) {
    if (!carries(g, m) || static_cast<std::size_t>(m) >= s.atoms.size()) continue;
    const std::size_t n = static_cast<std::size_t>(m);
    const int sig = g.signature[n];
    const PackedAtom& a = g.atoms[n];
    PackedOwner o;
    o.atom = m;
    o.first = base;
    o.count = gatherfor(m, a, sig, base, keep);
    base += o.count;
    if (g.slotstamp[n] != serial) {
      g.slotstamp[n] = serial;
      g.slotof[n] = static_cast<int>(g.owners.size());
      if (a.role == rolereactivevirtual && !g.likes[n].empty()) {
        o.hashsize = 16;
        while (o.hashsize < 2 * o.count) o.hashsize *= 2;
        o.hashfirst = g.hashkeys.size();
        g.hashkeys.resize(o.hashfirst + o.hashsize, -1);
        g.hashd2.resize(o.hashfirst + o.hashsize, 0.0);
        const std::size_t mask = o.hashsize - 1;
        for (std::size_t k = o.first; k < o.first + o.count; ++k) {
          const int key = g.found[k].atom->index;
          std::size_t h = (static_cast<std::size_t>(key) * 2654435761u) & mask;
          while (g.hashkeys[o.hashfirst + h] >= 0) h = (h + 1) & mask;
          g.hashkeys[o.hashfirst + h] = key;
          g.hashd2[o.hashfirst + h] = g.found[k].d2;
        }
      }
    }
    g.owners.push_back(o);
  }
  double total = 0.0;
  for (const PackedOwner& o : g.owners) {
    const std::size_t n = static_cast<std::size_t>(o.atom);
    addterms(g, s, p, frame, g.atoms[n], g.signature[n], o.first, o.count, total);
  }
  return total;
}

void markmoving(PackedGrid& g, const std::vector<int>& moving)
{
  freshserial(g);
  for (int m : moving)
    if (m >= 0 && static_cast<std::size_t>(m) < g.mark.size()) g.mark[static_cast<std::size_t>(m)] = g.serial;
}

}  // namespace

double packedmovingenergy(PackedGrid& g, const std::vector<int>& moving, const Structure& s, const MCPotentials& p)
{
  markmoving(g, moving);
  const ImageFrame frame(s.cell);
  return movingsum(g, moving, s, p, frame, [&](int m, const PackedAtom& a, int sig, std::size_t base, const auto& keep) {
    return gather(g, s, frame, s.atoms[static_cast<std::size_t>(m)], a, sig, base, keep);
  });
}


// ---------------------------------------------------------------- pair lists and the canonical order

namespace {

// A lower bound on the squared length of every periodic image of the
// separation of two fractional positions (the bound of BoxDistance for two
// points), less a margin for the rounding between frac and cart; NaN gives 0.
double imagebound(const BoxDistance& metric, const Vector& a, const Vector& b)
{
  const double f[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  double spread = 0.0, widest = 0.0;
  for (int k = 0; k < 3; ++k) {
    double g = std::fabs(f[k]);
    g -= std::floor(g);
    g = std::min(g, 1.0 - g) - 1e-9;
    g = g > 0.0 ? g * g : 0.0;
    spread += g * metric.edge2[k];
    widest = std::max(widest, g * metric.width2[k]);
  }
  return std::max(metric.lowest * spread, widest);
}

// True when atom n lies farther than half the skin from where its list was made.
bool stale(const PackedGrid& g, const ImageFrame& frame, std::size_t n)
{
  const PackedAtom& a = g.atoms[n];
  const double d2 = frame.image2(Vector(a.cx - g.refx[n], a.cy - g.refy[n], a.cz - g.refz[n]));
  return !(d2 <= g.halfskin2);
}

// Every carrying atom j of the boxes around atom k (where it now is, within
// sqrt(walk2) by some image: reach boxes) whose reference may lie within
// sqrt(listlimit2) of k's by some image, in walk order.
template <class Take>
void listsearch(const PackedGrid& g, const Structure& s, int k, double reach, double walk2, Take&& take)
{
  const std::size_t n = static_cast<std::size_t>(k);
  const Atom& owner = s.atoms[n];
  const PackedAtom& a = g.atoms[n];
  const Vector from = g.reffrac[n];
  forneighbourboxindiceswithin(s.cell, owner.gridx, owner.gridy, owner.gridz, reach, Vector(a.fx, a.fy, a.fz), walk2,
                               g.metric, [&](std::size_t box) {
                                 for (const PackedAtom& b : g.boxes[box])
                                   if (b.index != k &&
                                       imagebound(g.metric, from, g.reffrac[static_cast<std::size_t>(b.index)]) <=
                                           g.listlimit2)
                                     take(b.index);
                               });
}

// Atom n's reference: where it is now.
void setreference(PackedGrid& g, std::size_t n)
{
  const PackedAtom& a = g.atoms[n];
  g.refx[n] = a.cx;
  g.refy[n] = a.cy;
  g.refz[n] = a.cz;
  g.reffrac[n] = Vector(a.fx, a.fy, a.fz);
}

void insertsorted(std::vector<int>& list, int k)
{
  const auto at = std::lower_bound(list.begin(), list.end(), k);
  if (at == list.end() || *at != k) list.insert(at, k);
}

void erasesorted(std::vector<int>& list, int k)
{
  const auto at = std::lower_bound(list.begin(), list.end(), k);
  if (at != list.end() && *at == k) list.erase(at);
}

// A new list for atom k where it now is: out of the lists of its old
// partners, into those of its new ones. Every list holding k is in k's own
// list and the other way round, so the mending finds them all.
void listrefresh(PackedGrid& g, const Structure& s, int k)
{
  const std::size_t n = static_cast<std::size_t>(k);
  std::vector<int>& own = g.lists[n];
  for (int j : own) erasesorted(g.lists[static_cast<std::size_t>(j)], k);
  own.clear();
  setreference(g, n);
  // The others' references lie within half the skin of where they are.
  listsearch(g, s, k, g.refreshreach, g.refreshlimit2, [&](int j) { own.push_back(j); });
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (int j : own) insertsorted(g.lists[static_cast<std::size_t>(j)], k);
  ++g.refreshed;
}

// The candidates of owner a from its list, in index order, as gather finds
// them from the boxes: the same separations, kept when within the owner's
// longest range and admitted by keep.
template <class Frame, class Keep>
std::size_t listgather(PackedGrid& g, const Frame& frame, const PackedAtom& a, int sig, std::size_t base,
                       Keep&& keep)
{
  const double limit = g.ownerrange2[static_cast<std::size_t>(sig)];
  const std::vector<int>& list = g.lists[static_cast<std::size_t>(a.index)];
  const std::size_t listed = list.size();
  if (g.found.size() < base + listed + 2) g.found.resize(2 * (base + listed) + 2);
  PackedCandidate* out = g.found.data() + base;
  const int* in = list.data();
  const PackedAtom* atoms = g.atoms.data();
  const PackedPosition* at = g.positions.data();
  const Vector from(a.cx, a.cy, a.cz);
  std::size_t n = 0, k = 0;
#if defined(__SSE2__)
  const ImageLanes fx = imagelanes(a.cx), fy = imagelanes(a.cy), fz = imagelanes(a.cz);
  for (; k + 1 < listed; k += 2) {
#if defined(__GNUC__) || defined(__clang__)
    if (k + 8 < listed) {
      __builtin_prefetch(at + in[k + 8]);
      __builtin_prefetch(at + in[k + 9]);
      // The records the terms will read of the candidates among them.
      __builtin_prefetch(atoms + in[k + 8]);
      __builtin_prefetch(atoms + in[k + 9]);
    }
#endif
    const int j0 = in[k], j1 = in[k + 1];
    const PackedPosition& b0 = at[j0];
    const PackedPosition& b1 = at[j1];
    double d0, d1;
    if (!image2pair(frame, ImageLanes{_mm_set_pd(b1.x, b0.x)} - fx, ImageLanes{_mm_set_pd(b1.y, b0.y)} - fy,
                    ImageLanes{_mm_set_pd(b1.z, b0.z)} - fz, d0, d1)) {
      d0 = frame.image2(Vector(b0.x, b0.y, b0.z) - from);
      d1 = frame.image2(Vector(b1.x, b1.y, b1.z) - from);
    }
    out[n].d2 = d0;
    out[n].atom = atoms + j0;
    n += static_cast<std::size_t>((d0 <= limit) & keep(j0));
    out[n].d2 = d1;
    out[n].atom = atoms + j1;
    n += static_cast<std::size_t>((d1 <= limit) & keep(j1));
  }
#endif
  for (; k < listed; ++k) {
    const int j = in[k];
    const PackedPosition& b = at[j];
    const double d2 = frame.image2(Vector(b.x, b.y, b.z) - from);
    out[n].d2 = d2;
    out[n].atom = atoms + j;
    n += static_cast<std::size_t>((d2 <= limit) & keep(j));
  }
  return n;
}

// gather's candidates put in index order.
template <class Frame, class Keep>
std::size_t sortedgather(PackedGrid& g, const Structure& s, const Frame& frame, int i, const PackedAtom& a,
                         int sig, std::size_t base, Keep&& keep)
{
  const std::size_t found = gather(g, s, frame, s.atoms[static_cast<std::size_t>(i)], a, sig, base, keep);
  std::sort(g.found.begin() + static_cast<std::ptrdiff_t>(base), g.found.begin() + static_cast<std::ptrdiff_t>(base + found),
            [](const PackedCandidate& x, const PackedCandidate& y) { return x.atom->index < y.atom->index; });
  return found;
}

}  // namespace

void listbuild(PackedGrid& g, const Structure& s, double skin)
{
  const std::size_t natoms = g.atoms.size();
  g.listson = true;
  g.skin = skin;
  g.halfskin2 = 0.25 * skin * skin;
  double range2 = 0.0;
  for (double r2 : g.ownerrange2) range2 = std::max(range2, r2);
  // Two atoms are in each other's lists when their references (where each
  // was when its list was last made) lie within range + skin of each other.
  // Each atom stays within half the skin of its reference, or gets a new one
  // before a list that holds it is read, so a pair within range is in both
  // lists. The relation is the same from both sides, so the lists mend
  // symmetrically.
  const double take = std::sqrt(range2) + skin + 1e-6;
  g.listlimit2 = withslack(take * take);
  g.listreach = std::ceil(take / s.cell.gridmin);
  const double wider = take + 0.5 * skin;
  g.refreshlimit2 = withslack(wider * wider);
  g.refreshreach = std::ceil(wider / s.cell.gridmin);
  g.lists.assign(natoms, {});
  g.refx.assign(natoms, 0.0);
  g.refy.assign(natoms, 0.0);
  g.refz.assign(natoms, 0.0);
  g.reffrac.assign(natoms, Vector());
  g.touched.clear();
  g.istouched.assign(natoms, 0);
  g.refreshed = 0;
  g.unlisted = 0;
  const std::size_t tabled = std::min(natoms, s.atoms.size());
  for (std::size_t n = 0; n < tabled; ++n)
    if (carries(g, static_cast<int>(n))) setreference(g, n);
  for (std::size_t n = 0; n < tabled; ++n) {
    if (!carries(g, static_cast<int>(n))) continue;
    const int k = static_cast<int>(n);
    // Each pair found once, from its lower index, and put in both lists;
    // every reference is where its atom is.
    listsearch(g, s, k, g.listreach, g.listlimit2, [&](int j) {
      if (j <= k) return;
      g.lists[n].push_back(j);
      g.lists[static_cast<std::size_t>(j)].push_back(k);
    });
  }
  for (std::vector<int>& list : g.lists) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

namespace {

// The total in the canonical order with the separations of frame.
template <class Frame>
double listtotal(PackedGrid& g, const Structure& s, const MCPotentials& p, const Frame& frame)
{
  freshserial(g);
  double total = 0.0;
  const std::size_t natoms = std::min(s.atoms.size(), g.atoms.size());
  for (std::size_t n = 0; n < natoms; ++n) {
    const int sig = g.signature[n];
    if (sig < 0) continue;
    const PackedAtom& a = g.atoms[n];
    const int i = static_cast<int>(n);
    const std::size_t found = sortedgather(g, s, frame, i, a, sig, 0, [&](int b) { return b > i; });
    addterms(g, s, p, frame, a, sig, 0, found, total);
  }
  return total;
}

// The atoms placed since they were last checked. When a partner of the
// coming sum has gone beyond half the skin, every such atom gets its new list
// now (a list is made only while every other atom lies within half the skin
// of its reference). Otherwise the moving ones that have keep their old
// lists: a rejected trial puts them back, and while they move no list needs
// them as a partner.
void listmend(PackedGrid& g, const Structure& s, const ImageFrame& frame)
{
  std::size_t kept = 0;
  bool partnerstale = false;
  for (int t : g.touched) {
    const std::size_t n = static_cast<std::size_t>(t);
    if (!stale(g, frame, n)) {
      g.istouched[n] = 0;
      continue;
    }
    g.touched[kept++] = t;
    if (g.mark[n] != g.serial) partnerstale = true;
  }
  g.touched.resize(kept);
  if (partnerstale) {
    for (int t : g.touched) {
      listrefresh(g, s, t);
      g.istouched[static_cast<std::size_t>(t)] = 0;
    }
    g.touched.clear();
  }
}

// The moving sum through the lists with the separations of frame.
template <class Frame>
double listmoving(PackedGrid& g, const std::vector<int>& moving, const Structure& s, const MCPotentials& p,
                  const ImageFrame& general, const Frame& frame)
{
  return movingsum(g, moving, s, p, frame, [&](int m, const PackedAtom& a, int sig, std::size_t base, const auto& keep) {
    if (!g.listson || (g.istouched[static_cast<std::size_t>(m)] && stale(g, general, static_cast<std::size_t>(m))))
      return sortedgather(g, s, frame, m, a, sig, base, keep);
    return listgather(g, frame, a, sig, base, keep);
  });
}

}  // namespace

double listenergy(PackedGrid& g, const Structure& s, const MCPotentials& p)
{
  if (orthoframefits(s.cell)) return listtotal(g, s, p, OrthoFrame(s.cell));
  return listtotal(g, s, p, ImageFrame(s.cell));
}

double listmovingenergy(PackedGrid& g, const std::vector<int>& moving, const Structure& s, const MCPotentials& p)
{
  // Without lists (a packed copy just made, as after an accepted volume
  // trial, which moves every atom) the owners' partners come from the grid,
  // sorted by index: the same candidates in the same order, so the sums are
  // the same doubles either way. The lists are made once that has cost about
  // what making them costs, half a moving sum per carrying atom, so that a
  // run whose volume trials come often does not make them for every one.
  if (!g.listson && ++g.unlisted >= (g.carrying + 1) / 2) listbuild(g, s, pairlistskin);
  markmoving(g, moving);
  const ImageFrame frame(s.cell);
  if (g.listson) listmend(g, s, frame);
  // A cell with right angles takes the short form of the separations; every
  // sum of the run on that cell takes the same form, so the order and the
  // values of the terms still depend on nothing but the structure.
  if (orthoframefits(s.cell)) return listmoving(g, moving, s, p, frame, OrthoFrame(s.cell));
  return listmoving(g, moving, s, p, frame, frame);
}

std::vector<int> listpartners(PackedGrid& g, const Structure& s, int i)
{
  std::vector<int> partners;
  if (!carries(g, i)) return partners;
  listmovingenergy(g, {}, s, MCPotentials());
  markmoving(g, {i});
  const std::size_t n = static_cast<std::size_t>(i);
  const unsigned serial = g.serial;
  const auto keep = [&](int b) { return g.mark[static_cast<std::size_t>(b)] != serial; };
  const std::size_t found = orthoframefits(s.cell) ? listgather(g, OrthoFrame(s.cell), g.atoms[n], g.signature[n], 0, keep)
                                                   : listgather(g, ImageFrame(s.cell), g.atoms[n], g.signature[n], 0, keep);
  for (std::size_t k = 0; k < found; ++k) partners.push_back(g.found[k].atom->index);
  return partners;
}

}  // namespace vornax
