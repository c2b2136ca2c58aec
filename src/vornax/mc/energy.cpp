// The Monte Carlo energy: which atoms carry which potentials (set up once,
// before the run), and the two pair sums of a run, the whole structure's and
// the one between a moving set and the rest.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "../core/messages.h"
#include "energy.h"
#include "potentials.h"
#include "../structure/boxwalk.h"
#include "../structure/readcif.h"

namespace vornax {

namespace {

// True when the rider keeps an atom of this role from carrying the potential
// at all, so that the pair test below never meets it as an owner.
bool riderexcludes(int rider, int role)
{
  switch (rider) {
    case riderordinaryreactive:
    case riderreactivereactive: return role == rolereactivevirtual;
    case riderordinaryvirtual: return role == rolereactive;
    case riderreactivevirtual:
    case ridervirtualreactive: return role == roleordinary;
    case ridervirtualvirtual: return role <= rolereactive;
    default: return false;
  }
}

// The reach of the sums in grid boxes; a whole number kept as a double, so a
// huge range over a small box needs no integer that could overflow.
double reachof(double maxr, const Cell& cell) { return std::ceil(maxr / cell.gridmin); }

// A pair's separation as the atoms' stored fractional positions give it,
// found without the cartesian round trip. It serves only to pass over pairs
// that are plainly out of range: the terms themselves use the minimum image
// of the cartesian difference (wrapcartdel), so they come out bit for bit as
// from wrapcartdel alone. Both positions name the same point of an atom (cart
// is made from frac, or frac from cart, whenever either moves), so the two
// agree to rounding; a component near half a cell, where the two could pick
// different images, is left to the exact test.
struct QuickSeparation {
  double d2 = 0.0;
  bool sure = false;  // false: near an image boundary, or positions not in [0, 1]
};

// What the pair terms of one structure need, gathered once per sum so that
// the innermost loop reads plain arrays.
struct PairContext {
  const Structure& s;
  const MCPotentials& p;
  std::vector<double> range2;   // per potential: the square of its range
  std::vector<double> outside;  // per potential: withslack(range2), beyond which the quick test passes a pair over
  std::size_t tabled = 0;       // atoms both in s and in every per-atom table
  Vector avec, bvec, cvec;
  BoxDistance metric;  // bounds the distance to a box, so boxes beyond an owner's reach are passed over
  bool orthogonal = false;  // the bound of metric is as sharp as the image itself
  mutable std::vector<int> candidates;  // one owner's neighbours in walk order, kept for its capacity

  PairContext(const Structure& sin, const MCPotentials& pin)
      : s(sin), p(pin), avec(sin.cell.avec), bvec(sin.cell.bvec), cvec(sin.cell.cvec), metric(boxdistance(sin.cell))
  {
    orthogonal = metric.lowest > 1.0 - 1e-6;
    tabled = std::min({s.atoms.size(), p.inapot.size(), p.whichpot.size(), p.partner.size()});
    range2.reserve(p.mcpot.size());
    for (const MCPot& pot : p.mcpot) {
      const double r = pot.dist.empty() ? 0.0 : pot.dist.back();
      range2.push_back(r * r);
      outside.push_back(withslack(r * r));
    }
  }

  // The atoms of owner a's neighbourhood that keep(q) admits, in walk order.
  // The walk reads only the box lists; the atom records it names lie all
  // over a large structure's memory, so each is asked for before the first
  // is used and the loads overlap instead of waiting one by one.
  template <class Keep>
  const std::vector<int>& neighbours(const Atom& a, double reach, double widest, Keep&& keep) const
  {
    candidates.clear();
    forneighbouratomswithin(s, a, reach, widest, metric, [&](int q) {
      if (keep(q)) candidates.push_back(q);
    });
    for (int q : candidates) {
      const Atom& b = s.atoms[static_cast<std::size_t>(q)];
#if defined(__GNUC__) || defined(__clang__)
      __builtin_prefetch(&b.frac);
      __builtin_prefetch(&b.elem);
#else
      (void)b;
#endif
    }
    return candidates;
  }

  bool carries(int q) const
  {
    return q >= 0 && static_cast<std::size_t>(q) < tabled && p.inapot[static_cast<std::size_t>(q)];
  }

  // The widest reach of the owner's potentials, with slack: any pair beyond it
  // by the quick separation gives no term.
  double ownerreach(int i) const
  {
    double widest = 0.0;
    for (int j : p.whichpot[static_cast<std::size_t>(i)])
      if (j >= 0 && static_cast<std::size_t>(j) < outside.size())
        widest = std::max(widest, outside[static_cast<std::size_t>(j)]);
    return widest;
  }

  // A lower bound on the squared length of every periodic image of to - from,
  // from the stored fractional positions (the bound of BoxDistance for two
  // points): cheap, without branches, and for an orthogonal cell as sharp as
  // the image itself.
  double nearest2(const Atom& from, const Atom& to) const
  {
    const double f[3] = {to.frac.x - from.frac.x, to.frac.y - from.frac.y, to.frac.z - from.frac.z};
    double spread = 0.0, widest = 0.0;
    for (int k = 0; k < 3; ++k) {
      double g = std::fabs(f[k]);
      // The periodic gap, less a margin for rounding between frac and cart; NaN gives 0.
      g = std::min(g, 1.0 - g) - 1e-9;
      g = g > 0.0 ? g * g : 0.0;
      spread += g * metric.edge2[k];
      widest = std::max(widest, g * metric.width2[k]);
    }
    return std::max(metric.lowest * spread, widest);
  }

  // False when atom b lies beyond widest (squared, with slack) from owner a by
  // a sure test; otherwise near is what terms needs of their separation.
  bool maybewithin(const Atom& a, const Atom& b, double widest, QuickSeparation& near) const
  {
    near.d2 = nearest2(a, b);
    near.sure = true;
    if (near.d2 > widest) return false;
    // In an orthogonal cell the bound is the image's own length; in a skewed
    // one the image found by the fractional wrap is the sharper test.
    if (orthogonal) return true;
    const QuickSeparation image = quick(a, b);
    if (image.sure) near = image;
    return !(near.sure && near.d2 > widest);
  }

  QuickSeparation quick(const Atom& from, const Atom& to) const
  {
    constexpr double edge = 0.5 - 1e-9;
    double f[3] = {to.frac.x - from.frac.x, to.frac.y - from.frac.y, to.frac.z - from.frac.z};
    QuickSeparation q;
    for (double& c : f) {
      // Without branches: between neighbouring boxes the sign is anyone's guess.
      c -= static_cast<double>(c >= 0.5);
      c += static_cast<double>(c < -0.5);
      if (!(std::fabs(c) < edge)) return q;  // NaN too
    }
    q.d2 = sq(f[0] * avec + f[1] * bvec + f[2] * cvec);
    q.sure = true;
    return q;
  }

  // Squared length of the one periodic image of to - from.
  double separation2(const Atom& from, const Atom& to) const { return sq(s.cell.wrapcartdel(to.cart - from.cart)); }

  // True when some other like atom (same role and element) of one of v's
  // clusters lies strictly nearer to the partner than v does, at d2.
  bool shadowed(int v, const Atom& partner, double d2) const
  {
    const Atom& a = s.atoms[static_cast<std::size_t>(v)];
    for (int c : a.inclusters) {
      if (c < 0 || static_cast<std::size_t>(c) >= s.clusters.size()) continue;
      for (int m : s.clusters[static_cast<std::size_t>(c)].members) {
        if (m == v || m < 0 || static_cast<std::size_t>(m) >= s.atoms.size()) continue;
        const Atom& like = s.atoms[static_cast<std::size_t>(m)];
        if (like.role != a.role || like.elem != a.elem) continue;
        if (separation2(like, partner) < d2) return true;
      }
    }
    return false;
  }

  // Every term of owner i and atom q, added in the order of i's lists, given
  // their quick separation. The exact separation, the cluster test and the
  // shadow test are found once, when a term first needs them.
  double terms(int i, int q, const QuickSeparation& near) const
  {
    const Atom& a = s.atoms[static_cast<std::size_t>(i)];
    const Atom& b = s.atoms[static_cast<std::size_t>(q)];
    const std::vector<int>& partners = p.partner[static_cast<std::size_t>(i)];
    const std::vector<int>& which = p.whichpot[static_cast<std::size_t>(i)];
    double total = 0.0;
    double d2 = -1.0;  // not yet found
    int shadow = -1;   // -1 not yet tested, 0 clear, 1 shadowed
    bool checkedbond = false;
    for (std::size_t n = 0; n < partners.size(); ++n) {
      if (partners[n] != b.elem || partners[n] < 0) continue;
      const std::size_t j = static_cast<std::size_t>(which[n]);
      if (near.sure && near.d2 > outside[j]) continue;
      const MCPot& pot = p.mcpot[j];
      if (!riderpairs(pot.rider, a.role, b.role)) continue;
      if (!checkedbond) {
        if (bonded(a, b)) return 0.0;
        checkedbond = true;
      }
      if (d2 < 0.0) d2 = separation2(a, b);
      // NaN, like a pair beyond the range, gives nothing; exactly at the range is evaluated.
      if (!(d2 <= range2[j])) continue;
      if (shadow < 0)
        shadow = ((a.role == rolereactivevirtual && shadowed(i, b, d2)) ||
                  (b.role == rolereactivevirtual && shadowed(q, a, d2)))
                     ? 1
                     : 0;
      if (shadow == 1) continue;
      total += pot.pot(std::sqrt(d2));
    }
    return total;
  }
};

}  // namespace

bool riderpairs(int rider, int a, int b)
{
  switch (rider) {
    // Role sums: ordinary 0 + reactive 1, ordinary 0 + virtual 2, reactive 1 + virtual 2.
    case riderordinaryreactive: return a != rolereactivevirtual && b != rolereactivevirtual && a + b == 1;
    case riderordinaryvirtual: return a != rolereactive && b != rolereactive && a + b == 2;
    case riderreactivereactive: return a == rolereactive && b == rolereactive;
    case riderreactivevirtual:
    case ridervirtualreactive: return a + b == 3;
    case ridervirtualvirtual: return a == rolereactivevirtual && b == rolereactivevirtual;
    default: return true;
  }
}

bool mcpotentialsetup(Messages& log, const std::string& mcpotname, const Structure& structure, double gridmin,
                      MCPotentials& potentials)
{
  potentials = MCPotentials();
  say(log, "Attempting to read potentials.");
  if (!readpotential(log, mcpotname, potentials.mcpot)) return false;
  say(log, "Read potentials successfully.");
  say(log, "I have read ", potentials.mcpot.size(), " MC potentials.");

  for (const MCPot& p : potentials.mcpot)
    if (!p.dist.empty()) potentials.maxr = std::max(potentials.maxr, p.dist.back());
  say(log, "Maximum interaction range: ", potentials.maxr);
  // Only reported; a GRID near zero must not overflow the integer.
  const double g = std::ceil(potentials.maxr / gridmin);
  const std::int32_t search = !(g == g) ? 0
                              : g >= 2147483647.0 ? INT32_MAX
                              : g <= -2147483648.0 ? INT32_MIN
                                                   : static_cast<std::int32_t>(g);
  say(log, "Grid search parameter: ", search);

  const std::size_t natoms = structure.atoms.size();
  potentials.inapot.assign(natoms, false);
  potentials.whichpot.assign(natoms, {});
  potentials.partner.assign(natoms, {});
  for (std::size_t i = 0; i < natoms; ++i) {
    const Atom& atom = structure.atoms[i];
    for (std::size_t j = 0; j < potentials.mcpot.size(); ++j) {
      const MCPot& p = potentials.mcpot[j];
      const std::string* other = nullptr;
      if (atom.name == p.species1)
        other = &p.species2;
      else if (atom.name == p.species2)
        other = &p.species1;
      else
        continue;
      if (riderexcludes(p.rider, atom.role)) continue;
      potentials.inapot[i] = true;
      potentials.whichpot[i].push_back(static_cast<int>(j));
      potentials.partner[i].push_back(eletype(structure, *other));
    }
  }
  // A species the structure lacks (a typo, an element left out) leaves the
  // pair without its potential while the run goes on.
  for (const MCPot& p : potentials.mcpot) {
    if (structure.atoms.empty()) break;
    const auto present = [&](const std::string& species) {
      for (const Atom& atom : structure.atoms)
        if (atom.name == species) return true;
      return false;
    };
    const bool first = present(p.species1), second = p.species1 == p.species2 ? first : present(p.species2);
    if (first && second) continue;
    const std::string missing = !first && !second && p.species1 != p.species2
                                    ? p.species1 + " or " + p.species2
                                    : (!first ? p.species1 : p.species2);
    say(log, "NOTE: potential ", p.species1, " ", p.species2, " acts on no pair: the structure has no atom of species ",
        missing, ".");
  }
  return true;
}

void mcnopotentials(const Structure& structure, MCPotentials& potentials)
{
  potentials = MCPotentials();
  const std::size_t natoms = structure.atoms.size();
  potentials.inapot.assign(natoms, false);
  potentials.whichpot.assign(natoms, {});
  potentials.partner.assign(natoms, {});
}

double mcenergy(const Structure& s, const MCPotentials& potentials)
{
  const PairContext pairs(s, potentials);
  const double reach = reachof(potentials.maxr, s.cell);
  double total = 0.0;
  for (std::size_t n = 0; n < s.atoms.size(); ++n) {
    const int i = static_cast<int>(n);
    if (!pairs.carries(i)) continue;
    const Atom& a = s.atoms[n];
    const double widest = pairs.ownerreach(i);
    for (int q : pairs.neighbours(a, reach, widest, [&](int q) { return q > i && pairs.carries(q); })) {
      QuickSeparation near;
      if (!pairs.maybewithin(a, s.atoms[static_cast<std::size_t>(q)], widest, near)) continue;
      total += pairs.terms(i, q, near);
    }
  }
  return total;
}

// Which atoms are in the moving list. A trial moves a cluster or a group of
// clusters whose atoms mostly lie close together in index, so marks over the
// list's index span serve; a list spread too widely is searched in a sorted copy.
class MovingSet {
 public:
  explicit MovingSet(const std::vector<int>& moving) : sorted(moving)
  {
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) return;
    lo = sorted.front();
    const long long span = static_cast<long long>(sorted.back()) - lo + 1;
    if (span > 4096 && span > 8 * static_cast<long long>(sorted.size())) return;
    marks.assign(static_cast<std::size_t>(span), 0);
    for (int m : sorted) marks[static_cast<std::size_t>(m - lo)] = 1;
  }

  bool has(int q) const
  {
    if (marks.empty()) return std::binary_search(sorted.begin(), sorted.end(), q);
    const long long k = static_cast<long long>(q) - lo;
    return k >= 0 && k < static_cast<long long>(marks.size()) && marks[static_cast<std::size_t>(k)] != 0;
  }

 private:
  std::vector<int> sorted;
  int lo = 0;
  std::vector<char> marks;  // empty: search sorted instead
};

double mc_moving_energy(const std::vector<int>& moving, const Structure& s, const MCPotentials& potentials)
{
  const PairContext pairs(s, potentials);
  const double reach = reachof(potentials.maxr, s.cell);
  const MovingSet inmotion(moving);
  double total = 0.0;
  for (int m : moving) {
    if (!pairs.carries(m)) continue;
    const Atom& a = s.atoms[static_cast<std::size_t>(m)];
    const double widest = pairs.ownerreach(m);
    for (int q : pairs.neighbours(a, reach, widest, [&](int q) { return q != m && pairs.carries(q); })) {
      QuickSeparation near;
      if (!pairs.maybewithin(a, s.atoms[static_cast<std::size_t>(q)], widest, near)) continue;
      if (inmotion.has(q)) continue;
      total += pairs.terms(m, q, near);
    }
  }
  return total;
}

}  // namespace vornax
