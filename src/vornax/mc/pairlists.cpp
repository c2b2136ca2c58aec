// The pair lists of the run's sums and the two sums in the canonical order:
// the lists' set-up and mending, and each owner's partners by index, from
// its list or (while it moves) from the grid.
#include "packedgrid.h"

#include "pairsums.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace vornax {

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
  const PackedAtom& a = g.copy.atoms[n];
  const PairLists& l = g.lists;
  const double d2 = frame.image2(Vector(a.cx - l.refx[n], a.cy - l.refy[n], a.cz - l.refz[n]));
  return !(d2 <= l.halfskin2);
}

// Every carrying atom j of the boxes around atom k (where it now is, within
// sqrt(walk2) by some image: reach boxes) whose reference may lie within
// sqrt(listlimit2) of k's by some image, in walk order.
template <class Take>
void listsearch(const PackedGrid& g, const Structure& s, int k, double reach, double walk2, Take&& take)
{
  const std::size_t n = static_cast<std::size_t>(k);
  const Atom& owner = s.atoms[n];
  const PackedAtom& a = g.copy.atoms[n];
  const PairLists& l = g.lists;
  const Vector from = l.reffrac[n];
  forneighbourboxindiceswithin(s.cell, owner.gridx, owner.gridy, owner.gridz, reach, Vector(a.fx, a.fy, a.fz), walk2,
                               g.copy.metric, [&](std::size_t box) {
                                 const PackedAtom* atoms = boxbegin(g.copy.boxes, box);
                                 for (std::size_t t = 0; t < boxsize(g.copy.boxes, box); ++t) {
                                   const PackedAtom& b = atoms[t];
                                   if (b.index != k &&
                                       imagebound(g.copy.metric, from, l.reffrac[static_cast<std::size_t>(b.index)]) <=
                                           l.listlimit2)
                                     take(b.index);
                                 }
                               });
}

// Atom n's reference: where it is now.
void setreference(PackedGrid& g, std::size_t n)
{
  const PackedAtom& a = g.copy.atoms[n];
  PairLists& l = g.lists;
  l.refx[n] = a.cx;
  l.refy[n] = a.cy;
  l.refz[n] = a.cz;
  l.reffrac[n] = Vector(a.fx, a.fy, a.fz);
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
  PairLists& l = g.lists;
  std::vector<int>& own = l.lists[n];
  for (int j : own) erasesorted(l.lists[static_cast<std::size_t>(j)], k);
  own.clear();
  setreference(g, n);
  // The others' references lie within half the skin of where they are.
  listsearch(g, s, k, l.refreshreach, l.refreshlimit2, [&](int j) { own.push_back(j); });
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (int j : own) insertsorted(l.lists[static_cast<std::size_t>(j)], k);
  ++l.refreshed;
}

// The candidates' source of an owner's list: its partners' positions, asked
// for a few pairs ahead. Their full records are not: the terms read them only
// for the rare pairs that need a bond or shadow test.
struct ListSource {
  const int* in;
  std::size_t listed;
  const PackedAtom* atoms;
  const PackedPosition* positions;
  Vector at(std::size_t k) const
  {
    const PackedPosition& b = positions[in[k]];
    return Vector(b.x, b.y, b.z);
  }
  const PackedAtom* atom(std::size_t k) const { return atoms + in[k]; }
  int index(std::size_t k) const { return in[k]; }
  void classof(std::size_t k, PackedCandidate& c) const
  {
    const PackedPosition& b = positions[in[k]];
    c.kind = b.kind;
    c.cluster = b.cluster;
  }
  void ahead(std::size_t k) const
  {
#if defined(__GNUC__) || defined(__clang__)
    if (k + 8 < listed) {
      __builtin_prefetch(positions + in[k + 8]);
      __builtin_prefetch(positions + in[k + 9]);
    }
#else
    (void)k;
#endif
  }
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VORNAX_GATHER_LANES 1

// One component of four separations wrapped as wrapimagelanes wraps two;
// false in a lane at or beyond 2^51 (or NaN), which the scalar form takes.
__attribute__((target("avx2"))) inline __m256d wrap4(__m256d c, __m256d& near)
{
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), c);
  near = _mm256_and_pd(near, _mm256_cmp_pd(magnitude, _mm256_set1_pd(2251799813685248.0), _CMP_LT_OQ));
  const __m256d rounder = _mm256_set1_pd(6755399441055744.0);
  const __m256d r = _mm256_sub_pd(c, _mm256_sub_pd(_mm256_add_pd(c, rounder), rounder));
  return _mm256_sub_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, _mm256_set1_pd(0.5), _CMP_GE_OQ), _mm256_set1_pd(1.0)));
}

// candidates() of a list in a cell with right angles, four partners at a
// time in AVX2 lanes, each lane OrthoFrame::image2 bit for bit; the group of
// four goes to the scalar form where a lane cannot wrap. Kept as the list
// gather keeps: within limit and not marked as moving.
__attribute__((target("avx2"))) std::size_t orthocandidates(PackedCandidate* out, const OrthoFrame& f,
                                                            const PackedAtom& a, double limit, const int* in,
                                                            std::size_t listed, const PackedAtom* atoms,
                                                            const PackedPosition* positions, const unsigned* mark,
                                                            unsigned serial)
{
  const __m256d ax = _mm256_set1_pd(a.cx), ay = _mm256_set1_pd(a.cy), az = _mm256_set1_pd(a.cz);
  const __m256d ia = _mm256_set1_pd(f.ia), ib = _mm256_set1_pd(f.ib), ic = _mm256_set1_pd(f.ic);
  const __m256d fa = _mm256_set1_pd(f.a), fb = _mm256_set1_pd(f.b), fc = _mm256_set1_pd(f.c);
  const Vector at = cartof(a);
  std::size_t n = 0, k = 0;
  alignas(32) double d2[4];
  for (; k + 4 <= listed; k += 4) {
    if (k + 11 < listed)
      for (std::size_t m = k + 8; m < k + 12; ++m) __builtin_prefetch(positions + in[m]);
    const PackedPosition* p[4] = {positions + in[k], positions + in[k + 1], positions + in[k + 2], positions + in[k + 3]};
    // x, y and z of the four, from their records read whole.
    const __m256d r0 = _mm256_load_pd(&p[0]->x), r1 = _mm256_load_pd(&p[1]->x);
    const __m256d r2 = _mm256_load_pd(&p[2]->x), r3 = _mm256_load_pd(&p[3]->x);
    const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
    const __m256d px = _mm256_permute2f128_pd(lo01, lo23, 0x20), py = _mm256_permute2f128_pd(hi01, hi23, 0x20);
    const __m256d pz = _mm256_permute2f128_pd(lo01, lo23, 0x31);
    __m256d near = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d u = wrap4(_mm256_mul_pd(_mm256_sub_pd(px, ax), ia), near);
    const __m256d v = wrap4(_mm256_mul_pd(_mm256_sub_pd(py, ay), ib), near);
    const __m256d w = wrap4(_mm256_mul_pd(_mm256_sub_pd(pz, az), ic), near);
    const __m256d x = _mm256_mul_pd(u, fa), y = _mm256_mul_pd(v, fb), z = _mm256_mul_pd(w, fc);
    _mm256_store_pd(d2, _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)), _mm256_mul_pd(z, z)));
    if (_mm256_movemask_pd(near) != 15)
      for (int l = 0; l < 4; ++l) d2[l] = f.image2(Vector(p[l]->x, p[l]->y, p[l]->z) - at);
    for (int l = 0; l < 4; ++l) {
      const int i = in[k + static_cast<std::size_t>(l)];
      out[n].d2 = d2[l];
      out[n].atom = atoms + i;
      out[n].kind = p[l]->kind;
      out[n].cluster = p[l]->cluster;
      n += static_cast<std::size_t>((d2[l] <= limit) & (mark[i] != serial));
    }
  }
  for (; k < listed; ++k) {
    const int i = in[k];
    const PackedPosition& b = positions[i];
    out[n].d2 = f.image2(Vector(b.x, b.y, b.z) - at);
    out[n].atom = atoms + i;
    out[n].kind = b.kind;
    out[n].cluster = b.cluster;
    n += static_cast<std::size_t>((out[n].d2 <= limit) & (mark[i] != serial));
  }
  return n;
}
#endif

// The candidates of owner a from its list, in index order, as gather finds
// them from the boxes: the same separations, kept when within the owner's
// longest range and admitted by keep. The moving sums' keep (not marked as
// moving) takes the lanes in a cell with right angles where the processor
// has them.
template <class Frame, class Keep>
std::size_t listgather(PackedGrid& g, const Frame& frame, const PackedAtom& a, int sig, std::size_t base,
                       Keep&& keep, bool markedkeep = false)
{
  const std::vector<int>& list = g.lists.lists[static_cast<std::size_t>(a.index)];
  const std::size_t listed = list.size();
  std::vector<PackedCandidate>& found = g.scratch.found;
  if (found.size() < base + listed + 2) found.resize(2 * (base + listed) + 2);
  const double limit = g.pairs.ownerrange2[static_cast<std::size_t>(sig)];
#if defined(VORNAX_GATHER_LANES)
  if constexpr (std::is_same_v<Frame, OrthoFrame>)
    if (markedkeep && termlanes())
      return orthocandidates(found.data() + base, frame, a, limit, list.data(), listed, g.copy.atoms.data(),
                             g.copy.positions.data(), g.scratch.mark.data(), g.scratch.serial);
#endif
  return candidates(found.data() + base, frame, a, limit, listed,
                    ListSource{list.data(), listed, g.copy.atoms.data(), g.copy.positions.data()}, keep);
}

// gather's candidates put in index order.
template <class Frame, class Keep>
std::size_t sortedgather(PackedGrid& g, const Structure& s, const Frame& frame, int i, const PackedAtom& a,
                         int sig, std::size_t base, Keep&& keep)
{
  const std::size_t found = gather(g, s, frame, s.atoms[static_cast<std::size_t>(i)], a, sig, base, keep);
  std::vector<PackedCandidate>& out = g.scratch.found;
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(base), out.begin() + static_cast<std::ptrdiff_t>(base + found),
            [](const PackedCandidate& x, const PackedCandidate& y) { return x.atom->index < y.atom->index; });
  return found;
}

// The total in the canonical order with the separations of frame.
template <class Frame>
double listtotal(PackedGrid& g, const Structure& s, const MCPotentials& p, const Frame& frame)
{
  freshserial(g.scratch);
  double total = 0.0;
  const std::size_t natoms = std::min(s.atoms.size(), g.copy.atoms.size());
  for (std::size_t n = 0; n < natoms; ++n) {
    const int sig = g.pairs.signature[n];
    if (sig < 0) continue;
    const PackedAtom& a = g.copy.atoms[n];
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
  PairLists& l = g.lists;
  std::size_t kept = 0;
  bool partnerstale = false;
  for (int t : l.touched) {
    const std::size_t n = static_cast<std::size_t>(t);
    if (!stale(g, frame, n)) {
      l.istouched[n] = 0;
      continue;
    }
    l.touched[kept++] = t;
    if (g.scratch.mark[n] != g.scratch.serial) partnerstale = true;
  }
  l.touched.resize(kept);
  if (partnerstale) {
    for (int t : l.touched) {
      listrefresh(g, s, t);
      l.istouched[static_cast<std::size_t>(t)] = 0;
    }
    l.touched.clear();
  }
}

// The candidates of the moving owners through the lists with the separations of frame.
template <class Frame>
std::size_t listfound(PackedGrid& g, const std::vector<int>& moving, const Structure& s, const ImageFrame& general,
                      const Frame& frame)
{
  const unsigned serial = g.scratch.serial;
  const auto keep = [&](int b) { return g.scratch.mark[static_cast<std::size_t>(b)] != serial; };
  std::size_t found = 0;
  for (int m : moving) {
    if (!carries(g, m) || static_cast<std::size_t>(m) >= s.atoms.size()) continue;
    const std::size_t n = static_cast<std::size_t>(m);
    const PackedAtom& a = g.copy.atoms[n];
    const int sig = g.pairs.signature[n];
    found += !g.lists.on || (g.lists.istouched[n] && stale(g, general, n)) ? sortedgather(g, s, frame, m, a, sig, 0, keep)
                                                                          : listgather(g, frame, a, sig, 0, keep, true);
  }
  return found;
}

// The moving sum through the lists with the separations of frame.
template <class Frame>
double listmoving(PackedGrid& g, const std::vector<int>& moving, const Structure& s, const MCPotentials& p,
                  const ImageFrame& general, const Frame& frame)
{
  return movingsum(g, moving, s, p, frame, [&](int m, const PackedAtom& a, int sig, std::size_t base, const auto& keep) {
    if (!g.lists.on ||
        (g.lists.istouched[static_cast<std::size_t>(m)] && stale(g, general, static_cast<std::size_t>(m))))
      return sortedgather(g, s, frame, m, a, sig, base, keep);
    return listgather(g, frame, a, sig, base, keep, true);
  });
}

}  // namespace

void listbuild(PackedGrid& g, const Structure& s, double skin)
{
  const std::size_t natoms = g.copy.atoms.size();
  PairLists& l = g.lists;
  l.on = true;
  l.skin = skin;
  l.halfskin2 = 0.25 * skin * skin;
  double range2 = 0.0;
  for (double r2 : g.pairs.ownerrange2) range2 = std::max(range2, r2);
  // Two atoms are in each other's lists when their references (where each
  // was when its list was last made) lie within range + skin of each other.
  // Each atom stays within half the skin of its reference, or gets a new one
  // before a list that holds it is read, so a pair within range is in both
  // lists. The relation is the same from both sides, so the lists mend
  // symmetrically.
  const double take = std::sqrt(range2) + skin + 1e-6;
  l.listlimit2 = withslack(take * take);
  l.listreach = std::ceil(take / s.cell.gridmin);
  const double wider = take + 0.5 * skin;
  l.refreshlimit2 = withslack(wider * wider);
  l.refreshreach = std::ceil(wider / s.cell.gridmin);
  l.lists.assign(natoms, {});
  l.refx.assign(natoms, 0.0);
  l.refy.assign(natoms, 0.0);
  l.refz.assign(natoms, 0.0);
  l.reffrac.assign(natoms, Vector());
  l.touched.clear();
  l.istouched.assign(natoms, 0);
  l.refreshed = 0;
  l.unlisted = 0;
  const std::size_t tabled = std::min(natoms, s.atoms.size());
  for (std::size_t n = 0; n < tabled; ++n)
    if (carries(g, static_cast<int>(n))) setreference(g, n);
  for (std::size_t n = 0; n < tabled; ++n) {
    if (!carries(g, static_cast<int>(n))) continue;
    const int k = static_cast<int>(n);
    // Each pair found once, from its lower index, and put in both lists;
    // every reference is where its atom is.
    listsearch(g, s, k, l.listreach, l.listlimit2, [&](int j) {
      if (j <= k) return;
      l.lists[n].push_back(j);
      l.lists[static_cast<std::size_t>(j)].push_back(k);
    });
  }
  for (std::vector<int>& list : l.lists) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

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
  if (!g.lists.on && ++g.lists.unlisted >= (g.pairs.carrying + 1) / 2) listbuild(g, s, pairlistskin);
  markmoving(g.scratch, moving);
  const ImageFrame frame(s.cell);
  if (g.lists.on) listmend(g, s, frame);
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
  markmoving(g.scratch, {i});
  const std::size_t n = static_cast<std::size_t>(i);
  const unsigned serial = g.scratch.serial;
  const auto keep = [&](int b) { return g.scratch.mark[static_cast<std::size_t>(b)] != serial; };
  const PackedAtom& a = g.copy.atoms[n];
  const int sig = g.pairs.signature[n];
  const std::size_t found = orthoframefits(s.cell) ? listgather(g, OrthoFrame(s.cell), a, sig, 0, keep, true)
                                                   : listgather(g, ImageFrame(s.cell), a, sig, 0, keep, true);
  for (std::size_t k = 0; k < found; ++k) partners.push_back(g.scratch.found[k].atom->index);
  return partners;
}

std::size_t listcandidates(PackedGrid& g, const std::vector<int>& moving, const Structure& s)
{
  if (!g.lists.on && ++g.lists.unlisted >= (g.pairs.carrying + 1) / 2) listbuild(g, s, pairlistskin);
  markmoving(g.scratch, moving);
  const ImageFrame frame(s.cell);
  if (g.lists.on) listmend(g, s, frame);
  if (orthoframefits(s.cell)) return listfound(g, moving, s, frame, OrthoFrame(s.cell));
  return listfound(g, moving, s, frame, frame);
}

}  // namespace vornax
