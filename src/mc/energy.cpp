// The Monte Carlo energy: which atoms carry which potentials (set up once,
// before the run), and the two pair sums of a run, the whole structure's and
// the one between a moving set and the rest.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/messages.h"
#include "mc/MCcontrol.h"
#include "structure/boxwalk.h"

namespace {

// True when the rider keeps an atom of this role from carrying the potential
// at all, so that the pair test below never meets it as an owner.
bool riderexcludes(int rider, int role)
{
  switch (rider) {
    case 1:
    case 11: return role == rolereactivevirtual;
    case 2: return role == rolereactive;
    case 12:
    case 21: return role == roleordinary;
    case 22: return role <= rolereactive;
    default: return false;
  }
}

// True when a pair with these roles takes a potential with this rider.
bool riderpairs(int rider, int a, int b)
{
  switch (rider) {
    case 1: return a != rolereactivevirtual && b != rolereactivevirtual && a + b == 1;
    case 2: return a != rolereactive && b != rolereactive && a + b == 2;
    case 11: return a == rolereactive && b == rolereactive;
    case 12:
    case 21: return a + b == 3;
    case 22: return a == rolereactivevirtual && b == rolereactivevirtual;
    default: return true;
  }
}

// The reach of the sums in grid boxes; a whole number kept as a double, so a
// huge range over a small box needs no integer that could overflow.
double reachof(double maxr, const Cell& cell) { return std::ceil(maxr / cell.gridmin); }

// What the pair terms of one structure need, gathered once per sum so that
// the innermost loop reads plain arrays.
struct PairContext {
  const Structure& s;
  const MCPotentials& p;
  std::vector<double> range2;  // per potential: the square of its range
  std::size_t tabled = 0;      // atoms both in s and in every per-atom table

  PairContext(const Structure& sin, const MCPotentials& pin) : s(sin), p(pin)
  {
    tabled = std::min({s.atoms.size(), p.inapot.size(), p.whichpot.size(), p.partner.size()});
    range2.reserve(p.mcpot.size());
    for (const MCPot& pot : p.mcpot) {
      const double r = pot.dist.empty() ? 0.0 : pot.dist.back();
      range2.push_back(r * r);
    }
  }

  bool carries(int q) const
  {
    return q >= 0 && static_cast<std::size_t>(q) < tabled && p.inapot[static_cast<std::size_t>(q)];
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

  // Every term of owner i and atom q, added in the order of i's lists. The
  // separation and the shadow test are found once, when a term first needs them.
  double terms(int i, int q) const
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

bool mcpotentialsetup(const std::string& mcpotname, const Structure& structure, double gridmin,
                      MCPotentials& potentials)
{
  potentials = MCPotentials();
  say("Attempting to read potentials.");
  if (!readpotential(mcpotname, potentials.mcpot)) return false;
  say("Read potentials successfully.");
  say("I have read ", potentials.mcpot.size(), " MC potentials.");

  for (const MCPot& p : potentials.mcpot)
    if (!p.dist.empty()) potentials.maxr = std::max(potentials.maxr, p.dist.back());
  say("Maximum interaction range: ", potentials.maxr);
  // Only reported; a GRID near zero must not overflow the integer.
  const double g = std::ceil(potentials.maxr / gridmin);
  const std::int32_t search = !(g == g) ? 0
                              : g >= 2147483647.0 ? INT32_MAX
                              : g <= -2147483648.0 ? INT32_MIN
                                                   : static_cast<std::int32_t>(g);
  say("Grid search parameter: ", search);

  const std::size_t natoms = structure.atoms.size();
  potentials.inapot.assign(natoms, false);
  potentials.whichpot.assign(natoms, {});
  potentials.partner.assign(natoms, {});
  // The element lookup lowers the table's names as it goes; it works on a copy.
  Structure lookup;
  lookup.elements = structure.elements;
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
      potentials.partner[i].push_back(lookup.eletype(*other));
    }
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
    forneighbouratoms(s, s.atoms[n], reach, [&](int q) {
      if (q > i && pairs.carries(q)) total += pairs.terms(i, q);
    });
  }
  return total;
}

double mc_moving_energy(const std::vector<int>& moving, const Structure& s, const MCPotentials& potentials)
{
  const PairContext pairs(s, potentials);
  const double reach = reachof(potentials.maxr, s.cell);
  // Membership by binary search in a sorted copy: the list stays in its own
  // order for the sum, and the test costs no more than the list's logarithm.
  std::vector<int> sorted = moving;
  std::sort(sorted.begin(), sorted.end());
  double total = 0.0;
  for (int a : moving) {
    if (!pairs.carries(a)) continue;
    forneighbouratoms(s, s.atoms[static_cast<std::size_t>(a)], reach, [&](int q) {
      if (q == a || !pairs.carries(q)) return;
      if (std::binary_search(sorted.begin(), sorted.end(), q)) return;
      total += pairs.terms(a, q);
    });
  }
  return total;
}
