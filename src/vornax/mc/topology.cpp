// The bonded model: its file, its terms built from the crystal a run starts
// from, and its addition to the pair sums (topology.h).
#include "topology.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include "../core/files.h"
#include "../core/numbers.h"
#include "../core/text.h"
#include "balance.h"
#include "energy.h"

namespace vornax {

namespace {

constexpr double kcal = 4.184;       // kJ per kcal
constexpr double uffconstant = 664.12;  // kcal/mol A, UFF's force constant scale
constexpr double linearsin2 = 1e-3;  // sin^2 t0 below which a joint is linear

const Atom& atomof(const Structure& s, int i) { return s.atoms[static_cast<std::size_t>(i)]; }

Vector separation(const Structure& s, int from, int to)
{
  return s.cell.wrapcartdel(atomof(s, to).cart - atomof(s, from).cart);
}

// The points of the graph: each atom's point, the smallest index of the atoms
// at its place. Only reactive atoms have copies, so only they are compared.
std::vector<int> findpoints(const Structure& s)
{
  std::vector<int> point(s.atoms.size());
  std::iota(point.begin(), point.end(), 0);
  std::vector<int> reactive;
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    if (s.atoms[i].role == rolereactive || s.atoms[i].role == rolereactivevirtual) reactive.push_back(static_cast<int>(i));
  const double near2 = forcefieldsameplace * forcefieldsameplace;
  for (std::size_t x = 0; x < reactive.size(); ++x) {
    const int i = reactive[x];
    if (point[static_cast<std::size_t>(i)] != i) continue;
    for (std::size_t y = x + 1; y < reactive.size(); ++y) {
      const int j = reactive[y];
      if (point[static_cast<std::size_t>(j)] != j || atomof(s, j).elem != atomof(s, i).elem) continue;
      if (sq(separation(s, i, j)) < near2) point[static_cast<std::size_t>(j)] = i;
    }
  }
  return point;
}

// The potentials the sums give atoms i and q (none when they share a
// cluster or either carries nothing): those of i's lists for q's element
// that the two roles pass, in i's list order. Clusters, roles and elements
// stay as they are through a run, so only the distance is left to test.
std::vector<int> pairpots(const Structure& s, const MCPotentials& p, int i, int q)
{
  std::vector<int> pots;
  const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(q);
  if (a >= p.inapot.size() || b >= p.inapot.size() || !p.inapot[a] || !p.inapot[b]) return pots;
  if (bonded(atomof(s, i), atomof(s, q))) return pots;
  for (std::size_t n = 0; n < p.partner[a].size(); ++n) {
    if (p.partner[a][n] != atomof(s, q).elem || p.partner[a][n] < 0) continue;
    const MCPot& pot = p.mcpot[static_cast<std::size_t>(p.whichpot[a][n])];
    if (riderpairs(pot.rider, atomof(s, i).role, atomof(s, q).role)) pots.push_back(p.whichpot[a][n]);
  }
  return pots;
}

// True when atom v is reactive virtual and one of its clusters holds another
// atom of its role and element, so that the sums' shadow test can pass over
// a pair of it.
bool haslikes(const Structure& s, int v)
{
  const Atom& a = atomof(s, v);
  if (a.role != rolereactivevirtual) return false;
  for (int c : a.inclusters) {
    if (c < 0 || static_cast<std::size_t>(c) >= s.clusters.size()) continue;
    for (int m : s.clusters[static_cast<std::size_t>(c)].members)
      if (m != v && m >= 0 && static_cast<std::size_t>(m) < s.atoms.size() && atomof(s, m).role == a.role &&
          atomof(s, m).elem == a.elem)
        return true;
  }
  return false;
}

// The excluded and scaled pairs: for each point, the points one to three
// bonds away (breadth first, so the shortest path counts).
void findpairs(const Structure& s, const MCPotentials& p, const std::vector<int>& point,
               const std::vector<std::vector<int>>& members, double scale14, Topology& t)
{
  const std::size_t n = s.atoms.size();
  std::vector<std::vector<int>> next(n);
  for (std::size_t i = 0; i < n; ++i)
    for (int j : s.atoms[i].bondto) {
      const int a = point[i], b = point[static_cast<std::size_t>(j)];
      if (a != b && !isin(b, next[static_cast<std::size_t>(a)])) next[static_cast<std::size_t>(a)].push_back(b);
      if (a != b && !isin(a, next[static_cast<std::size_t>(b)])) next[static_cast<std::size_t>(b)].push_back(a);
    }
  std::vector<int> depth(n, -1);
  for (std::size_t start = 0; start < n; ++start) {
    if (point[start] != static_cast<int>(start)) continue;
    std::vector<int> reached{static_cast<int>(start)};
    depth[start] = 0;
    for (std::size_t k = 0; k < reached.size(); ++k) {
      const int from = reached[k];
      if (depth[static_cast<std::size_t>(from)] == 3) continue;
      for (int to : next[static_cast<std::size_t>(from)]) {
        if (depth[static_cast<std::size_t>(to)] >= 0) continue;
        depth[static_cast<std::size_t>(to)] = depth[static_cast<std::size_t>(from)] + 1;
        reached.push_back(to);
      }
    }
    for (int q : reached) {
      const int d = depth[static_cast<std::size_t>(q)];
      depth[static_cast<std::size_t>(q)] = -1;
      if (q <= static_cast<int>(start)) continue;  // each pair of points once
      const double weight = d <= 2 ? 1.0 : 1.0 - scale14;
      if (weight == 0.0) continue;
      for (int a : members[start])
        for (int b : members[static_cast<std::size_t>(q)]) {
          std::vector<int> pots = pairpots(s, p, std::min(a, b), std::max(a, b));
          if (!pots.empty())
            t.pairs.push_back(
                {std::min(a, b), std::max(a, b), weight, std::move(pots), haslikes(s, a) || haslikes(s, b)});
        }
    }
  }
}

const ForceFieldElement* elementdata(const ForceField& ff, const Structure& s, int atom)
{
  const int e = atomof(s, atom).elem;
  if (e < 0 || static_cast<std::size_t>(e) >= s.elements.size()) return nullptr;
  for (const ForceFieldElement& d : ff.elements)
    if (d.name == s.elements[static_cast<std::size_t>(e)].name) return &d;
  return nullptr;
}

bool needdata(Messages& log, const ForceField& ff, const Structure& s, int atom, const ForceFieldElement*& d)
{
  d = elementdata(ff, s, atom);
  if (d != nullptr) return true;
  say(log, "FATAL: force-field file ", ff.file, " gives no element line for ", atomof(s, atom).name, " (atom ",
      atom + 1, "), which takes a bonded term.");
  return false;
}

// The bonds of a point to atoms outside it: (joint atom, partner).
std::vector<std::pair<int, int>> jointbonds(const Structure& s, const std::vector<int>& point,
                                            const std::vector<int>& members)
{
  std::vector<std::pair<int, int>> bonds;
  for (int p : members)
    for (int a : atomof(s, p).bondto)
      if (point[static_cast<std::size_t>(a)] != point[static_cast<std::size_t>(p)]) bonds.emplace_back(p, a);
  return bonds;
}

// The stretches of one point: each metal bond of one of its atoms, to the
// point's atom in another cluster that the linker holds (or, at a point held
// by metals only, to each other copy, sharing one constant).
bool pointstretches(Messages& log, const ForceField& ff, const Structure& s,
                    const std::vector<std::pair<int, int>>& bonds, const std::vector<int>& members, Topology& t)
{
  std::vector<int> linker;
  for (const auto& [p, a] : bonds)
    if (atomof(s, a).role != rolemetal && !isin(p, linker)) linker.push_back(p);
  for (const auto& [p, a] : bonds) {
    if (atomof(s, a).role != rolemetal) continue;
    std::vector<int> ends;
    for (int x : linker.empty() ? members : linker)
      if (x != p && !bonded(atomof(s, x), atomof(s, a))) ends.push_back(x);
    const ForceFieldElement *da = nullptr, *dp = nullptr;
    if (ends.empty()) continue;
    if (!needdata(log, ff, s, a, da) || !needdata(log, ff, s, p, dp)) return false;
    const double k = uffstretch(*da, *dp) / static_cast<double>(ends.size());
    for (int x : ends) t.stretches.push_back({a, x, std::sqrt(sq(separation(s, a, x))), k});
  }
  return true;
}

// The bends of one point: each pair of its bonds from two of its atoms that
// no cluster holds together.
bool pointbends(Messages& log, const ForceField& ff, const Structure& s, const std::vector<int>& point,
                const std::vector<std::pair<int, int>>& bonds, Topology& t)
{
  for (std::size_t x = 0; x < bonds.size(); ++x)
    for (std::size_t y = x + 1; y < bonds.size(); ++y) {
      const auto [p1, a1] = bonds[x];
      const auto [p2, a2] = bonds[y];
      if (p1 == p2 || bonded(atomof(s, p1), atomof(s, p2))) continue;
      if (point[static_cast<std::size_t>(a1)] == point[static_cast<std::size_t>(a2)]) continue;
      const ForceFieldElement *di = nullptr, *dj = nullptr, *dk = nullptr;
      if (!needdata(log, ff, s, a1, di) || !needdata(log, ff, s, p1, dj) || !needdata(log, ff, s, a2, dk))
        return false;
      const Vector u = separation(s, p1, a1), v = separation(s, p2, a2);
      const double c = std::clamp(dot(u, v) / std::sqrt(sq(u) * sq(v)), -1.0, 1.0);
      BendTerm b{a1, p1, a2, p2, std::acos(c), 0.0, 0.0, 0.0, 0.0, false};
      b.k = uffbend(*di, *dj, *dk, b.theta0);
      const double sin2 = 1.0 - c * c;
      b.linear = sin2 < linearsin2;
      if (!b.linear) {
        b.c2 = 1.0 / (4.0 * sin2);
        b.c1 = -4.0 * b.c2 * c;
        b.c0 = b.c2 * (2.0 * c * c + 1.0);
      }
      t.bends.push_back(b);
    }
  return true;
}

void indexterms(std::size_t natoms, Topology& t)
{
  t.atpairs.assign(natoms, {});
  t.atstretches.assign(natoms, {});
  t.atbends.assign(natoms, {});
  const auto add = [](std::vector<std::vector<int>>& lists, int atom, std::size_t term) {
    std::vector<int>& list = lists[static_cast<std::size_t>(atom)];
    if (!isin(static_cast<int>(term), list)) list.push_back(static_cast<int>(term));
  };
  for (std::size_t k = 0; k < t.pairs.size(); ++k)
    for (int a : {t.pairs[k].a, t.pairs[k].b}) add(t.atpairs, a, k);
  for (std::size_t k = 0; k < t.stretches.size(); ++k)
    for (int a : {t.stretches[k].a, t.stretches[k].b}) add(t.atstretches, a, k);
  for (std::size_t k = 0; k < t.bends.size(); ++k)
    for (int a : {t.bends[k].a1, t.bends[k].p1, t.bends[k].a2, t.bends[k].p2}) add(t.atbends, a, k);
}

// Each atom's one cluster, and whether every atom of a term has one.
void markclusters(const Structure& s, Topology& t)
{
  t.clusterof.assign(s.atoms.size(), -1);
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    if (s.atoms[i].inclusters.size() == 1) t.clusterof[i] = s.atoms[i].inclusters[0];
  t.byclusters = true;
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const bool interm = !t.atpairs[i].empty() || !t.atstretches[i].empty() || !t.atbends[i].empty();
    if (interm && t.clusterof[i] < 0) t.byclusters = false;
  }
}

double stretchenergy(const StretchTerm& b, const Structure& s)
{
  const double d = std::sqrt(sq(separation(s, b.a, b.b))) - b.r0;
  return 0.5 * b.k * d * d;
}

double bendenergy(const BendTerm& b, const Structure& s)
{
  const Vector u = separation(s, b.p1, b.a1), v = separation(s, b.p2, b.a2);
  const double c = std::clamp(dot(u, v) / std::sqrt(sq(u) * sq(v)), -1.0, 1.0);
  if (b.linear) return b.k * (1.0 + c);
  return b.k * (b.c0 + b.c1 * c + b.c2 * (2.0 * c * c - 1.0));
}

// True when another like atom (same role and element) of one of v's clusters
// lies strictly nearer to the partner than v does, at d2: the sums' shadow
// test of a reactive virtual atom.
bool shadowedby(const Structure& s, int v, const Atom& partner, double d2)
{
  const Atom& a = atomof(s, v);
  for (int c : a.inclusters) {
    if (c < 0 || static_cast<std::size_t>(c) >= s.clusters.size()) continue;
    for (int m : s.clusters[static_cast<std::size_t>(c)].members) {
      if (m == v || m < 0 || static_cast<std::size_t>(m) >= s.atoms.size()) continue;
      const Atom& like = atomof(s, m);
      if (like.role != a.role || like.elem != a.elem) continue;
      if (sq(s.cell.wrapcartdel(partner.cart - like.cart)) < d2) return true;
    }
  }
  return false;
}

bool shadowedpair(const Structure& s, int i, int q, double d2)
{
  const Atom& a = atomof(s, i);
  const Atom& b = atomof(s, q);
  return (a.role == rolereactivevirtual && shadowedby(s, i, b, d2)) ||
         (b.role == rolereactivevirtual && shadowedby(s, q, a, d2));
}

// The slope of a table at r by a central difference, one-sided at its first
// keypoint (below which the table is flat) and at 0; a spring at its
// minimum, r = 0, has none.
double potslope(const MCPot& pot, double r)
{
  constexpr double h = 1e-5;
  if (!(r > 0.0)) return 0.0;
  if (r <= h) return (pot.pot(r + h) - pot.pot(r)) / h;
  return (pot.pot(r + h) - pot.pot(r - h)) / (2.0 * h);
}

// The pair term of an excluded pair, through its potentials found once.
// An excluded or scaled pair's terms, each potential j of it taken through
// of(j, pot, r) (its value, or its slope), within range and unshadowed as
// the pair sums take it.
template <class Of>
double excludedterms(const ExcludedPair& e, const Structure& s, const MCPotentials& p, Of of)
{
  const double d2 = sq(s.cell.wrapcartdel(atomof(s, e.b).cart - atomof(s, e.a).cart));
  double total = 0.0;
  int shadow = -1;
  for (int j : e.pots) {
    const MCPot& pot = p.mcpot[static_cast<std::size_t>(j)];
    const double range = pot.dist.empty() ? 0.0 : pot.dist.back();
    if (!(d2 <= range * range)) continue;
    if (shadow < 0) shadow = e.shadow && shadowedpair(s, e.a, e.b, d2) ? 1 : 0;
    if (shadow == 1) continue;
    total += of(static_cast<std::size_t>(j), pot, std::sqrt(d2));
  }
  return total;
}

double excludedterm(const Topology& t, const ExcludedPair& e, const Structure& s, const MCPotentials& p)
{
  return excludedterms(e, s, p, [&t](std::size_t k, const MCPot& pot, double r) {
    return k < t.splines.size() ? splineat(t.splines[k], pot, r) : pot.pot(r);
  });
}

// Which atoms a trial's rigid move carries: by their one cluster when every
// atom of a term has one (a trial moves whole clusters), otherwise by a
// search of the moving list.
struct Moving {
  const std::vector<int>& atoms;
  const Topology& t;
  bool byclusters = false;
  int clusters[16] = {};
  int n = 0;

  Moving(const std::vector<int>& list, const Topology& topology) : atoms(list), t(topology)
  {
    byclusters = t.byclusters;
    for (std::size_t k = 0; byclusters && k < atoms.size(); ++k) {
      const int c = t.clusterof[static_cast<std::size_t>(atoms[k])];
      if (n > 0 && clusters[n - 1] == c) continue;
      if (std::find(clusters, clusters + n, c) != clusters + n) continue;
      if (c < 0 || n == 16) byclusters = false;
      else clusters[n++] = c;
    }
  }
  bool moves(int atom) const
  {
    if (byclusters) {
      const int c = t.clusterof[static_cast<std::size_t>(atom)];
      return std::find(clusters, clusters + n, c) != clusters + n;
    }
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
  }
};

// True when the term of these atoms is counted from moving atom x: it has
// atoms that stay, and x is its first atom that moves.
template <std::size_t N>
bool countedat(const Moving& m, const int (&atoms)[N], int x)
{
  int first = -1;
  bool stays = false;
  for (int a : atoms) {
    if (!m.moves(a)) stays = true;
    else if (first < 0) first = a;
  }
  return stays && first == x;
}

bool readelementline(Messages& log, const std::vector<std::string>& w, const std::string& where, ForceField& ff)
{
  ForceFieldElement e;
  e.name = lowerCaseVersion(w[1]);
  double* fields[] = {&e.radius, &e.zeff, &e.chi};
  for (std::size_t k = 0; k < 3; ++k) {
    if (!beginswithdigit(w[k + 2])) {
      say(log, "ERROR: ", where, ": \"", w[k + 2], "\" is not a number (element NAME RADIUS ZEFF CHI).");
      return false;
    }
    *fields[k] = leadingdouble(w[k + 2]);
  }
  if (!(e.radius > 0.0) || !(e.zeff > 0.0) || !(e.chi > 0.0)) {
    say(log, "ERROR: ", where, ": the radius, charge and electronegativity must be above 0.");
    return false;
  }
  ff.elements.push_back(e);
  return true;
}

bool readforcefieldline(Messages& log, const std::string& line, const std::string& where, ForceField& ff)
{
  std::istringstream words(line.substr(0, line.find('#')));
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  if (w.empty()) return true;
  const std::string key = lowerCaseVersion(w[0]);
  if (key == "element" && w.size() == 5) return readelementline(log, w, where, ff);
  if (key == "balance" && (w.size() == 1 || (w.size() == 2 && lowerCaseVersion(w[1]) == "relaxed"))) {
    ff.balance = true;
    ff.relaxed = w.size() == 2;
    return true;
  }
  if (key == "scale14" && w.size() == 2 && beginswithdigit(w[1])) {
    ff.scale14 = leadingdouble(w[1]);
    if (ff.scale14 >= 0.0 && ff.scale14 <= 1.0) return true;
    say(log, "ERROR: ", where, ": scale14 must lie from 0 to 1.");
    return false;
  }
  say(log, "ERROR: ", where, " is neither \"scale14 S\" nor \"element NAME RADIUS ZEFF CHI\".");
  return false;
}

}  // namespace

bool readforcefield(Messages& log, ForceField& ff)
{
  Inputfile file;
  if (!openinput(log, file, ff.file)) return false;
  ff.elements.clear();
  ff.scale14 = forcefieldscale14default;
  ff.balance = false;
  ff.relaxed = false;
  std::string line;
  for (long long number = 1; nextline(file, line); ++number)
    if (!readforcefieldline(log, line, "line " + std::to_string(number) + " of " + ff.file, ff)) return false;
  return inputcomplete(file);
}

bool buildtopology(Messages& log, const Structure& s, const MCPotentials& potentials, ForceField& ff)
{
  Topology t;
  const std::vector<int> point = findpoints(s);
  std::vector<std::vector<int>> members(s.atoms.size());
  for (std::size_t i = 0; i < s.atoms.size(); ++i) members[static_cast<std::size_t>(point[i])].push_back(static_cast<int>(i));
  findpairs(s, potentials, point, members, ff.scale14, t);
  std::size_t joints = 0;
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    if (members[i].size() < 2) continue;
    ++joints;
    const std::vector<std::pair<int, int>> bonds = jointbonds(s, point, members[i]);
    if (!pointstretches(log, ff, s, bonds, members[i], t) || !pointbends(log, ff, s, point, bonds, t)) return false;
  }
  indexterms(s.atoms.size(), t);
  markclusters(s, t);
  for (const MCPot& pot : potentials.mcpot) t.splines.push_back(packedspline(pot));
  std::size_t scaled = 0;
  for (const ExcludedPair& e : t.pairs) scaled += e.weight < 1.0 ? 1 : 0;
  say(log, "Force field: ", joints, " joints; ", t.pairs.size() - scaled, " pairs excluded, ", scaled,
      " scaled by ", ff.scale14, "; ", t.stretches.size(), " stretches, ", t.bends.size(), " bends.");
  BalanceReport report;
  if (ff.balance && !(ff.relaxed ? balancerelaxed(log, s, potentials, t, report)
                                 : balancetopology(log, s, potentials, t, report)))
    return false;
  ff.topology = std::move(t);
  return true;
}

namespace {

// The pair sums' terms of atoms i and q, each potential of theirs taken
// through of (its value, or its slope), under the rules the sums keep:
// bonded atoms, riders, the range and the shadow of a nearer copy.
template <class Of>
double pairterms(const Structure& s, const MCPotentials& p, int i, int q, Of of)
{
  const std::size_t ia = static_cast<std::size_t>(i), qa = static_cast<std::size_t>(q);
  if (qa >= p.inapot.size() || ia >= p.partner.size() || !p.inapot[qa]) return 0.0;
  const Atom& a = atomof(s, i);
  const Atom& b = atomof(s, q);
  if (bonded(a, b)) return 0.0;
  double total = 0.0;
  const double d2 = sq(s.cell.wrapcartdel(b.cart - a.cart));
  int shadow = -1;
  for (std::size_t n = 0; n < p.partner[ia].size(); ++n) {
    if (p.partner[ia][n] != b.elem || p.partner[ia][n] < 0) continue;
    const MCPot& pot = p.mcpot[static_cast<std::size_t>(p.whichpot[ia][n])];
    if (!riderpairs(pot.rider, a.role, b.role)) continue;
    const double range = pot.dist.empty() ? 0.0 : pot.dist.back();
    if (!(d2 <= range * range)) continue;
    if (shadow < 0) shadow = shadowedpair(s, i, q, d2) ? 1 : 0;
    if (shadow == 1) continue;
    total += of(pot, std::sqrt(d2));
  }
  return total;
}

}  // namespace

double pairterm(const Structure& s, const MCPotentials& p, int i, int q)
{
  return pairterms(s, p, i, q, [](const MCPot& pot, double r) { return pot.pot(r); });
}

double pairslope(const Structure& s, const MCPotentials& p, int i, int q)
{
  return pairterms(s, p, i, q, [](const MCPot& pot, double r) { return potslope(pot, r); });
}

double excludedslope(const ExcludedPair& e, const Structure& s, const MCPotentials& p)
{
  return excludedterms(e, s, p, [](std::size_t, const MCPot& pot, double r) { return potslope(pot, r); });
}

void setbendminimum(BendTerm& b, double theta0)
{
  const double c = std::cos(theta0);
  b.theta0 = theta0;
  b.c2 = 1.0 / (4.0 * (1.0 - c * c));
  b.c1 = -4.0 * b.c2 * c;
  b.c0 = b.c2 * (2.0 * c * c + 1.0);
}

double topologyenergy(const Topology& t, const Structure& s, const MCPotentials& potentials)
{
  double total = 0.0;
  for (const ExcludedPair& e : t.pairs) total -= e.weight * excludedterm(t, e, s, potentials);
  for (const StretchTerm& b : t.stretches) total += stretchenergy(b, s);
  for (const BendTerm& b : t.bends) total += bendenergy(b, s);
  return total;
}

double topologymovingenergy(const Topology& t, const std::vector<int>& moving, const Structure& s,
                            const MCPotentials& potentials)
{
  double total = 0.0;
  if (t.atpairs.size() < s.atoms.size()) return total;
  const Moving m(moving, t);
  for (std::size_t k = 0; k < moving.size(); ++k) {
    const std::size_t x = static_cast<std::size_t>(moving[k]);
    const int place = moving[k];
    for (int n : t.atpairs[x]) {
      const ExcludedPair& e = t.pairs[static_cast<std::size_t>(n)];
      const int atoms[] = {e.a, e.b};
      if (countedat(m, atoms, place)) total -= e.weight * excludedterm(t, e, s, potentials);
    }
    for (int n : t.atstretches[x]) {
      const StretchTerm& b = t.stretches[static_cast<std::size_t>(n)];
      const int atoms[] = {b.a, b.b};
      if (countedat(m, atoms, place)) total += stretchenergy(b, s);
    }
    for (int n : t.atbends[x]) {
      const BendTerm& b = t.bends[static_cast<std::size_t>(n)];
      const int atoms[] = {b.a1, b.p1, b.a2, b.p2};
      if (countedat(m, atoms, place)) total += bendenergy(b, s);
    }
  }
  return total;
}

double uffbondlength(const ForceFieldElement& i, const ForceFieldElement& j)
{
  // Single bonds: no bond-order term; the electronegativity correction of
  // O'Keeffe and Brese as UFF takes it.
  const double d = std::sqrt(i.chi) - std::sqrt(j.chi);
  const double en = i.radius * j.radius * d * d / (i.chi * i.radius + j.chi * j.radius);
  return i.radius + j.radius - en;
}

double uffstretch(const ForceFieldElement& i, const ForceFieldElement& j)
{
  const double r = uffbondlength(i, j);
  return kcal * uffconstant * i.zeff * j.zeff / (r * r * r);
}

double uffbend(const ForceFieldElement& i, const ForceFieldElement& j, const ForceFieldElement& k, double t0)
{
  const double rij = uffbondlength(i, j), rjk = uffbondlength(j, k);
  const double c = std::cos(t0);
  const double rik2 = rij * rij + rjk * rjk - 2.0 * rij * rjk * c;
  const double rik5 = rik2 * rik2 * std::sqrt(rik2);
  return kcal * uffconstant * i.zeff * k.zeff / rik5 * (3.0 * rij * rjk * (1.0 - c * c) - rik2 * c);
}

}  // namespace vornax
