// The pieces the run's sums are made of (packedgrid.cpp, pairlists.cpp): the
// terms of one owner with its candidates, the candidates of an owner from
// its boxes or its list, and the moving sum over a set of owners. Each sum
// composes them with the separations of its frame and the order it keeps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "energy.h"
#include "packedgrid.h"
#include "potentials.h"
#include "splinelanes.h"
#include "splines.h"
#include "../structure/Structure.h"
#include "../structure/boxwalk.h"
#include "../structure/pairimage.h"

namespace vornax {

inline bool carries(const PackedGrid& g, int q)
{
  return q >= 0 && static_cast<std::size_t>(q) < g.pairs.signature.size() &&
         g.pairs.signature[static_cast<std::size_t>(q)] >= 0;
}

// The squared separation of the sums: the image of to.cart - from.cart.
template <class Frame>
inline double image2(const Frame& frame, const PackedAtom& from, const PackedAtom& to)
{
  return frame.image2(Vector(to.cx, to.cy, to.cz) - Vector(from.cx, from.cy, from.cz));
}

inline Vector cartof(const PackedAtom& a) { return Vector(a.cx, a.cy, a.cz); }

// True when some like atom of v's clusters lies strictly nearer to the
// partner than d2.
template <class Frame>
VORNAX_LANES_INLINE bool shadowed(const PackedGrid& g, const Frame& frame, int v, const PackedAtom& partner, double d2)
{
  const std::vector<int>& likes = g.pairs.likes[static_cast<std::size_t>(v)];
  const std::vector<PackedAtom>& atoms = g.copy.atoms;
  const std::size_t n = likes.size();
  const Vector at = cartof(partner);
  std::size_t k = 0;
  for (; k + 1 < n; k += 2) {
    double d0, d1;
    image2away(frame, at, cartof(atoms[static_cast<std::size_t>(likes[k])]),
               cartof(atoms[static_cast<std::size_t>(likes[k + 1])]), d0, d1);
    if (d0 < d2 || d1 < d2) return true;
  }
  for (; k < n; ++k)
    if (image2(frame, atoms[static_cast<std::size_t>(likes[k])], partner) < d2) return true;
  return false;
}

// The squared separation of a moving like atom m (an owner of the same class
// as a) from candidate b, read from m's own candidates: true with d2 set when
// m's list holds b, true with d2 infinite when it cannot (b lies beyond the
// class's longest range from m, which no separation of a term exceeds), false
// when m's list gives no answer.
inline bool likeseparation(const PackedGrid& g, int m, const PackedAtom& a, const PackedAtom& b, double& d2)
{
  const SumScratch& w = g.scratch;
  const std::size_t n = static_cast<std::size_t>(m);
  if (w.slotstamp[n] != w.serial || g.pairs.signature[n] != g.pairs.signature[static_cast<std::size_t>(a.index)])
    return false;
  const PackedOwner& o = w.owners[static_cast<std::size_t>(w.slotof[n])];
  if (o.hashsize == 0) return false;
  const std::size_t mask = o.hashsize - 1;
  for (std::size_t h = (static_cast<std::size_t>(b.index) * 2654435761u) & mask;; h = (h + 1) & mask) {
    const int key = w.hashkeys[o.hashfirst + h];
    if (key == b.index) {
      d2 = w.hashd2[o.hashfirst + h];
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
  for (int m : g.pairs.likes[static_cast<std::size_t>(a.index)]) {
    double dm;
    if (!likeseparation(g, m, a, b, dm)) dm = image2(frame, g.copy.atoms[static_cast<std::size_t>(m)], b);
    if (dm < d2) return true;
  }
  return false;
}

// shadowed(v, a, d2) for a moving owner a and reactive virtual candidate v
// in a cell with right angles, where the owner's own candidates give the
// separations of v's like atoms: each reactive virtual candidate is stamped
// with its separation (likecandidates), and a like atom that carries a
// potential, is not moving and is not a candidate lies beyond the owner's
// longest range, so no nearer than v. The separation of two atoms is the
// same double from either end in such a cell (each axis is wrapped alone,
// and a wrap of exactly half a cell gives half a cell either way), so the
// test decides as shadowed does.
inline bool candidateshadowed(const PackedGrid& g, const OrthoFrame& frame, int v, const PackedAtom& a, double d2)
{
  const SumScratch& w = g.scratch;
  for (int m : g.pairs.likes[static_cast<std::size_t>(v)]) {
    const std::size_t n = static_cast<std::size_t>(m);
    double dm;
    if (w.likestamp[n] == w.likeserial) dm = w.liked2[n];
    else if (w.mark[n] == w.serial || g.pairs.signature[n] < 0)
      dm = frame.image2(cartof(a) - cartof(g.copy.atoms[n]));
    else continue;
    if (dm < d2) return true;
  }
  return false;
}

// Stamps the reactive virtual candidates among candidates[0, found) with
// their separations for candidateshadowed.
inline void likecandidates(PackedGrid& g, const PackedCandidate* candidates, std::size_t found)
{
  SumScratch& w = g.scratch;
  if (++w.likeserial == 0) {
    std::fill(w.likestamp.begin(), w.likestamp.end(), 0u);
    w.likeserial = 1;
  }
  const char* kindvirtual = g.pairs.kindvirtual.data();
  for (std::size_t k = 0; k < found; ++k) {
    const PackedCandidate& c = candidates[k];
    if (!kindvirtual[c.kind]) continue;
    const std::size_t n = static_cast<std::size_t>(c.atom->index);
    w.likestamp[n] = w.likeserial;
    w.liked2[n] = c.d2;
  }
}

// True when the shadow tests of an owner's reactive virtual partners are to
// read its candidates[0, found), which are then stamped. A moving sum's
// candidates are every partner within range that is not moving, so in a cell
// with right angles they hold what those tests ask. Switched with the lanes,
// so that the tests can compare the two forms.
template <class Frame>
bool shadowsfromcandidates(PackedGrid& g, const Frame&, bool moving, const PackedCandidate* candidates,
                           std::size_t found)
{
  if constexpr (std::is_same_v<Frame, OrthoFrame>) {
    if (!moving || !g.pairs.anyvirtual || !termlanes()) return false;
    likecandidates(g, candidates, found);
    return true;
  }
  return false;
}

// The shadow test of owner a's reactive virtual candidate c.
template <class Frame>
bool partnershadowed(const PackedGrid& g, const Frame& frame, bool fromcandidates, const PackedCandidate& c,
                     const PackedAtom& a)
{
  if constexpr (std::is_same_v<Frame, OrthoFrame>)
    if (fromcandidates) return candidateshadowed(g, frame, c.atom->index, a, c.d2);
  return shadowed(g, frame, c.atom->index, a, c.d2);
}

// Every term of owner a (class sig) with its candidates found[base, base +
// found), added into total in their order, each candidate's terms in the order
// of the owner's lists and first summed among themselves, as the plain sum
// adds them. The candidates are sorted first: the pairs of one potential go
// into the batch of terms, whose square roots, intervals and cubics are then
// found together in lanes (termbatch), and the rare pairs of several
// potentials are summed at once. Only then is each kept candidate's sum added
// to the total, in the candidates' order: the same doubles in the same order
// as one candidate at a time. Only a reactive virtual owner or partner needs
// a shadow test, which depends on the separations alone. The common pair (one
// potential, no shadow or bond test) is decided from the partner's kind and
// cluster and its range alone. moving: the candidates are those of a moving
// sum (every carrying partner within range that is not moving).
template <class Frame>
void addterms(PackedGrid& g, const Structure& s, const MCPotentials& p, const Frame& frame, const PackedAtom& a,
              int sig, std::size_t base, std::size_t found, double& total, bool moving = false)
{
  const PairTables& t = g.pairs;
  SumScratch& w = g.scratch;
  termroom(w.terms, found);
  if (w.termat.size() < found) w.termat.resize(2 * found + 8);
  if (w.termsums.size() < found) w.termsums.resize(2 * found + 8);
  const PackedCandidate* candidates = w.found.data() + base;
  const std::size_t row = static_cast<std::size_t>(sig) * static_cast<std::size_t>(t.kinds);
  const int* paircount = t.paircount.data() + row;
  const int* pairfirst = t.pairfirst.data() + row;
  const int* pairsingle = t.pairsingle.data() + row;
  const int* pairpots = t.pairpots.data();
  const double* range2 = t.range2.data();
  const PackedSpline* splines = g.splines.data();
  w.terms.splines = splines;
  w.terms.pots = p.mcpot.data();
  w.terms.lanes = &g.splineindex;
  double* batchd2 = w.terms.d2.data();
  int* batchwhich = w.terms.which.data();
  // The sums made at once, each with its place among the kept candidates;
  // every other kept candidate's sum is the next term of the batch.
  double* made = w.termsums.data();
  std::size_t* madeat = w.termat.data();
  const bool ownervirtual = a.role == rolereactivevirtual;
  const int ownercluster = a.cluster;
  const bool plainowner = !ownervirtual && ownercluster != -2;
  std::size_t batched = 0, kept = 0, summed = 0;
  const bool fromcandidates = shadowsfromcandidates(g, frame, moving, candidates, found);
  for (std::size_t k = 0; k < found; ++k) {
    const PackedCandidate& c = candidates[k];
    const int single = pairsingle[c.kind];
    if (plainowner && single >= 0 && c.cluster != -2) {
      if (ownercluster >= 0 && ownercluster == c.cluster) continue;
      // NaN, like a pair beyond the range, gives nothing; exactly at the range is evaluated.
      if (!(c.d2 <= range2[static_cast<std::size_t>(single)])) continue;
      batchd2[batched] = c.d2;
      batchwhich[batched++] = single;
      ++kept;
      continue;
    }
    const int count = paircount[c.kind];
    if (count == 0) continue;
    if (ownercluster >= 0 && ownercluster == c.cluster) continue;
    if ((ownercluster == -2 || c.cluster == -2) &&
        bonded(s.atoms[static_cast<std::size_t>(a.index)], s.atoms[static_cast<std::size_t>(c.atom->index)]))
      continue;
    const int* pots = pairpots + pairfirst[c.kind];
    if (count == 1) {
      // The common pair of one potential, without the loop.
      const std::size_t j = static_cast<std::size_t>(pots[0]);
      // NaN, like a pair beyond the range, gives nothing; exactly at the range is evaluated.
      if (!(c.d2 <= range2[j])) continue;
    } else {
      bool any = false;
      for (int n = 0; n < count; ++n) any = any || c.d2 <= range2[static_cast<std::size_t>(pots[n])];
      if (!any) continue;
    }
    // A shadowed candidate's terms are all left out.
    if (ownervirtual && ownershadowed(g, frame, a, *c.atom, c.d2)) continue;
    if (t.kindvirtual[static_cast<std::size_t>(c.kind)] && partnershadowed(g, frame, fromcandidates, c, a)) continue;
    if (count == 1) {
      batchd2[batched] = c.d2;
      batchwhich[batched++] = pots[0];
      ++kept;
      continue;
    }
    const double r = std::sqrt(c.d2);
    double sum = 0.0;
    for (int n = 0; n < count; ++n) {
      const std::size_t j = static_cast<std::size_t>(pots[n]);
      if (c.d2 <= range2[j]) sum += splineterm(splines[j], p.mcpot[j], r);
    }
    made[summed] = sum;
    madeat[summed++] = kept++;
  }
  termbatch(w.terms, batched);
  const double* value = w.terms.value.data();
  // The running total held in a register: through the reference every
  // addition would wait on the store of the one before.
  double running = total;
  if (summed == 0) {
    // Every kept candidate a pair of one potential: the batch is the candidates' order.
    for (std::size_t k = 0; k < kept; ++k) running += 0.0 + value[k];
    total = running;
    return;
  }
  std::size_t next = 0, term = 0;
  for (std::size_t k = 0; k < kept; ++k) {
    // A pair of one potential sums its one term from 0 as the loop of several does.
    if (next < summed && madeat[next] == k) running += made[next++];
    else running += 0.0 + value[term++];
  }
  total = running;
}

// The one loop that makes an owner's candidates: for k from 0 to listed, the
// atom from.atom(k) (index from.index(k)) at cartesian position from.at(k),
// written to out with its squared separation from a and kept when within
// limit and admitted by keep(index). The separations are found two at a time
// (pairimage.h), without a branch per atom: each entry is written, and the
// count moves on past the kept ones. from.ahead(k) may ask for what the
// coming pairs will read.
template <class Frame, class Source, class Keep>
VORNAX_LANES_INLINE std::size_t candidates(PackedCandidate* out, const Frame& frame, const PackedAtom& a, double limit,
                                           std::size_t listed, const Source& from, Keep&& keep)
{
  const Vector at = cartof(a);
  std::size_t n = 0, k = 0;
  for (; k + 1 < listed; k += 2) {
    from.ahead(k);
    double d0, d1;
    image2towards(frame, at, from.at(k), from.at(k + 1), d0, d1);
    out[n].d2 = d0;
    out[n].atom = from.atom(k);
    from.classof(k, out[n]);
    n += static_cast<std::size_t>((d0 <= limit) & keep(from.index(k)));
    out[n].d2 = d1;
    out[n].atom = from.atom(k + 1);
    from.classof(k + 1, out[n]);
    n += static_cast<std::size_t>((d1 <= limit) & keep(from.index(k + 1)));
  }
  for (; k < listed; ++k) {
    const double d2 = frame.image2(from.at(k) - at);
    out[n].d2 = d2;
    out[n].atom = from.atom(k);
    from.classof(k, out[n]);
    n += static_cast<std::size_t>((d2 <= limit) & keep(from.index(k)));
  }
  return n;
}

// The candidates' source of an owner's boxes: the packed atoms themselves.
struct BoxSource {
  const PackedAtom* const* in;
  Vector at(std::size_t k) const { return cartof(*in[k]); }
  const PackedAtom* atom(std::size_t k) const { return in[k]; }
  int index(std::size_t k) const { return in[k]->index; }
  void classof(std::size_t k, PackedCandidate& c) const
  {
    c.kind = in[k]->kind;
    c.cluster = in[k]->cluster;
  }
  void ahead(std::size_t) const {}
};

// The candidates of owner a in walk order into the scratch's candidates from
// base on, with their squared separations: every packed atom of the boxes
// that can hold one within the owner's longest range, kept when it lies
// within that range and keep(b) admits it. The boxes' atoms that keep admits
// are listed first (keep depends on the index alone, so the order of those
// kept is the same), then their separations found (candidates): a whole
// structure's sum, which keeps the partners above the owner, finds half the
// separations it would.
template <class Frame, class Keep>
std::size_t gather(PackedGrid& g, const Structure& s, const Frame& frame, const Atom& owner, const PackedAtom& a,
                   int sig, std::size_t base, Keep&& keep)
{
  SumScratch& w = g.scratch;
  const PackedBoxes<PackedAtom>& boxes = g.copy.boxes;
  std::size_t listed = 0;
  forneighbourboxindiceswithin(s.cell, owner.gridx, owner.gridy, owner.gridz, g.copy.reach, Vector(a.fx, a.fy, a.fz),
                               g.pairs.ownerreach[static_cast<std::size_t>(sig)], g.copy.metric, [&](std::size_t box) {
                                 const PackedAtom* atoms = boxbegin(boxes, box);
                                 const std::size_t size = boxsize(boxes, box);
                                 if (w.listed.size() < listed + size) w.listed.resize(2 * (listed + size));
                                 const PackedAtom** out = w.listed.data() + listed;
                                 const PackedAtom** from = out;
                                 for (std::size_t k = 0; k < size; ++k) {
                                   *out = atoms + k;
                                   out += static_cast<std::size_t>(keep(atoms[k].index));
                                 }
                                 listed += static_cast<std::size_t>(out - from);
                               });
  if (w.found.size() < base + listed + 2) w.found.resize(2 * (base + listed) + 2);
  return candidates(w.found.data() + base, frame, a, g.pairs.ownerrange2[static_cast<std::size_t>(sig)], listed,
                    BoxSource{w.listed.data()}, keep);
}

// A serial no mark or owner slot holds yet (all cleared when it wraps), and no owners.
inline void freshserial(SumScratch& w)
{
  if (++w.serial == 0) {
    std::fill(w.mark.begin(), w.mark.end(), 0u);
    std::fill(w.slotstamp.begin(), w.slotstamp.end(), 0u);
    w.serial = 1;
  }
  w.owners.clear();
}

// A fresh serial with the moving atoms marked.
inline void markmoving(SumScratch& w, const std::vector<int>& moving)
{
  freshserial(w);
  for (int m : moving)
    if (m >= 0 && static_cast<std::size_t>(m) < w.mark.size()) w.mark[static_cast<std::size_t>(m)] = w.serial;
}

// The table by atom index of an owner's candidates, where its like owners'
// shadow tests read their separations.
inline void ownertable(SumScratch& w, PackedOwner& o)
{
  o.hashsize = 16;
  while (o.hashsize < 2 * o.count) o.hashsize *= 2;
  o.hashfirst = w.hashkeys.size();
  w.hashkeys.resize(o.hashfirst + o.hashsize, -1);
  w.hashd2.resize(o.hashfirst + o.hashsize, 0.0);
  const std::size_t mask = o.hashsize - 1;
  for (std::size_t k = o.first; k < o.first + o.count; ++k) {
    const int key = w.found[k].atom->index;
    std::size_t h = (static_cast<std::size_t>(key) * 2654435761u) & mask;
    while (w.hashkeys[o.hashfirst + h] >= 0) h = (h + 1) & mask;
    w.hashkeys[o.hashfirst + h] = key;
    w.hashd2[o.hashfirst + h] = w.found[k].d2;
  }
}

// The moving sum (the moving atoms marked) with each owner's candidates from
// gatherfor(owner index, owner, class, base, keep), which fills the scratch's
// candidates from base and returns their number.
template <class Frame, class GatherFor>
double movingsum(PackedGrid& g, const std::vector<int>& moving, const Structure& s, const MCPotentials& p,
                 const Frame& frame, GatherFor&& gatherfor)
{
  SumScratch& w = g.scratch;
  const unsigned serial = w.serial;
  const unsigned* mark = w.mark.data();
  const auto keep = [&](int b) { return mark[static_cast<std::size_t>(b)] != serial; };
  // First every owner's candidates, each list kept; the lists of reactive
  // virtual owners with like atoms also as a table by atom, where their like
  // owners' shadow tests read them.
  w.owners.clear();
  w.hashkeys.clear();
  w.hashd2.clear();
  std::size_t base = 0;
  for (int m : moving) {
    if (!carries(g, m) || static_cast<std::size_t>(m) >= s.atoms.size()) continue;
    const std::size_t n = static_cast<std::size_t>(m);
    const int sig = g.pairs.signature[n];
    const PackedAtom& a = g.copy.atoms[n];
    PackedOwner o;
    o.atom = m;
    o.first = base;
    o.count = gatherfor(m, a, sig, base, keep);
    base += o.count;
    if (w.slotstamp[n] != serial) {
      w.slotstamp[n] = serial;
      w.slotof[n] = static_cast<int>(w.owners.size());
      if (a.role == rolereactivevirtual && !g.pairs.likes[n].empty()) ownertable(w, o);
    }
    w.owners.push_back(o);
  }
  double total = 0.0;
  for (const PackedOwner& o : w.owners) {
    const std::size_t n = static_cast<std::size_t>(o.atom);
    addterms(g, s, p, frame, g.copy.atoms[n], g.pairs.signature[n], o.first, o.count, total, true);
  }
  return total;
}

}  // namespace vornax
