// Rest values balanced at the crystal (balance.h). At the crystal the
// bonded terms' gradient is linear in the shifts of their rest values and
// the pair sums' is a fixed vector, so the shifts that put the crystal at
// rest solve a linear least-squares problem: its normal equations, with a
// ridge that picks the smallest shifts where the terms leave a direction
// free, by Cholesky.
#include "balance.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>

namespace vornax {

namespace {

constexpr double gpaperunit = 1.66053906660;  // GPa in one kJ/mol/A^3
// The weight of the cell's six equations against a cluster's, each in
// force units (the strain's over the cell's length). At 1, with no weight
// of its own on the pressure, the fit leaves up to -0.05 GPa of the pair
// sums' pull (ZIF-1); holding all six to 0 (1000) drives the net forces on
// MIL-47's clusters from 0.01 to 69 kJ/mol/A and its vanadyl rest length by
// 0.04 A. At 3, with the pressure held below, the six frameworks of the
// study keep no pressure, with shifts under 0.015 A and a degree.
constexpr double cellweight = 3.0;
// The pressure, the trace of the cell's equations, is held all but exactly:
// it is what makes the volume give way.
constexpr double traceweight = 1e3;
// The ridge, against the largest diagonal of the clusters' part of the
// normal equations: the torques leave the bends' shifts nearly free, and a
// ridge much smaller lets them grow to degrees for a fraction of a kJ/mol/rad.
constexpr double ridge = 1e-2;
constexpr int rounds = 8;

const Atom& atomof(const Structure& s, int i) { return s.atoms[static_cast<std::size_t>(i)]; }

// Per atom its offsets from the centres of its clusters, and from its first
// cluster's (which places it when the cell changes; none: it keeps its
// fractional place, offset 0).
struct Frame {
  std::vector<std::vector<Vector>> offsets;
  std::vector<Vector> first;
  std::size_t nclusters = 0;
};

Frame makeframe(const Structure& s)
{
  Frame f;
  f.nclusters = s.clusters.size();
  f.offsets.resize(s.atoms.size());
  f.first.assign(s.atoms.size(), Vector{0.0, 0.0, 0.0});
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    for (int c : s.atoms[i].inclusters)
      f.offsets[i].push_back(s.cell.wrapcartdel(s.atoms[i].cart - s.clusters[static_cast<std::size_t>(c)].centre));
    if (!f.offsets[i].empty()) f.first[i] = f.offsets[i][0];
  }
  return f;
}

// One term's gradient on its atoms, at their places unwrapped around the
// term's first atom.
struct TermGradient {
  int n = 0;
  int atoms[4] = {};
  Vector x[4];
  Vector g[4];
};

// Adds a term's generalised gradient through add(index, value): each atom's
// gradient to the clusters that carry it (force and torque about the
// centre) and to the cell's strain, which moves the atom with its first
// cluster's centre.
template <class Add>
void project(const Structure& s, const Frame& f, const TermGradient& t, Add&& add)
{
  const int cellrow = static_cast<int>(6 * f.nclusters);
  for (int k = 0; k < t.n; ++k) {
    const std::size_t i = static_cast<std::size_t>(t.atoms[k]);
    const Vector& g = t.g[k];
    const Atom& a = s.atoms[i];
    for (std::size_t m = 0; m < a.inclusters.size(); ++m) {
      const int row = 6 * a.inclusters[m];
      const Vector torque = cross(f.offsets[i][m], g);
      add(row, g.x), add(row + 1, g.y), add(row + 2, g.z);
      add(row + 3, torque.x), add(row + 4, torque.y), add(row + 5, torque.z);
    }
    const Vector base = t.x[k] - f.first[i];
    add(cellrow, g.x * base.x), add(cellrow + 1, g.y * base.y), add(cellrow + 2, g.z * base.z);
    add(cellrow + 3, g.y * base.z + g.z * base.y);
    add(cellrow + 4, g.x * base.z + g.z * base.x);
    add(cellrow + 5, g.x * base.y + g.y * base.x);
  }
}

// A two-atom term with slope dE/dr.
TermGradient pairgradient(const Structure& s, int a, int b, double slope)
{
  TermGradient t;
  const Vector d = s.cell.wrapcartdel(atomof(s, b).cart - atomof(s, a).cart);
  const double r = std::sqrt(sq(d));
  t.n = 2;
  t.atoms[0] = a, t.atoms[1] = b;
  t.x[0] = atomof(s, a).cart, t.x[1] = atomof(s, a).cart + d;
  t.g[1] = r > 0.0 ? d * (slope / r) : Vector{0.0, 0.0, 0.0};
  t.g[0] = -t.g[1];
  return t;
}

// The cosine of a bend's angle, and a bend term with slope dE/dcos t.
double bendcosine(const Structure& s, const BendTerm& b)
{
  const Vector u = s.cell.wrapcartdel(atomof(s, b.a1).cart - atomof(s, b.p1).cart);
  const Vector v = s.cell.wrapcartdel(atomof(s, b.a2).cart - atomof(s, b.p2).cart);
  return std::clamp(dot(u, v) / std::sqrt(sq(u) * sq(v)), -1.0, 1.0);
}

TermGradient bendgradient(const Structure& s, const BendTerm& b, double slope)
{
  TermGradient t;
  const Vector u = s.cell.wrapcartdel(atomof(s, b.a1).cart - atomof(s, b.p1).cart);
  const Vector v = s.cell.wrapcartdel(atomof(s, b.a2).cart - atomof(s, b.p2).cart);
  const Vector w = s.cell.wrapcartdel(atomof(s, b.p2).cart - atomof(s, b.p1).cart);
  const double lu = std::sqrt(sq(u)), lv = std::sqrt(sq(v));
  const Vector uh = u / lu, vh = v / lv;
  const double c = std::clamp(dot(uh, vh), -1.0, 1.0);
  t.n = 4;
  t.atoms[0] = b.p1, t.atoms[1] = b.a1, t.atoms[2] = b.p2, t.atoms[3] = b.a2;
  t.x[0] = atomof(s, b.p1).cart, t.x[1] = t.x[0] + u, t.x[2] = t.x[0] + w, t.x[3] = t.x[2] + v;
  t.g[1] = (vh - c * uh) * (slope / lu);
  t.g[0] = -t.g[1];
  t.g[3] = (uh - c * vh) * (slope / lv);
  t.g[2] = -t.g[3];
  return t;
}

double stretchslope(const Structure& s, const StretchTerm& b)
{
  return b.k * (std::sqrt(sq(s.cell.wrapcartdel(atomof(s, b.b).cart - atomof(s, b.a).cart))) - b.r0);
}

double bendslope(const Structure& s, const BendTerm& b)
{
  if (b.linear) return b.k;
  return b.k * (b.c1 + 4.0 * b.c2 * bendcosine(s, b));
}

GeneralisedGradient emptygradient(const Structure& s)
{
  GeneralisedGradient g;
  g.clusters.assign(6 * s.clusters.size(), 0.0);
  return g;
}

// Adds a term's gradient to a whole generalised gradient.
void addterm(const Structure& s, const Frame& f, const TermGradient& t, GeneralisedGradient& g)
{
  const int cellrow = static_cast<int>(g.clusters.size());
  project(s, f, t, [&](int row, double value) {
    if (row < cellrow) g.clusters[static_cast<std::size_t>(row)] += value;
    else g.cell[row - cellrow] += value;
  });
}

// The pair sums less the model's excluded terms: every pair the sums hold
// (the nearest image within the longest range), each once.
void addpairs(const Structure& s, const MCPotentials& p, const Topology& t, const Frame& f, GeneralisedGradient& g)
{
  const double reach2 = p.maxr * p.maxr;
  const std::size_t n = std::min(s.atoms.size(), p.inapot.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!p.inapot[i]) continue;
    for (std::size_t q = i + 1; q < n; ++q) {
      if (!p.inapot[q] || sq(s.cell.wrapcartdel(s.atoms[q].cart - s.atoms[i].cart)) > reach2) continue;
      const double slope = pairslope(s, p, static_cast<int>(i), static_cast<int>(q));
      if (slope != 0.0) addterm(s, f, pairgradient(s, static_cast<int>(i), static_cast<int>(q), slope), g);
    }
  }
  for (const ExcludedPair& e : t.pairs) {
    const double slope = excludedslope(e, s, p);
    if (slope != 0.0) addterm(s, f, pairgradient(s, e.a, e.b, -e.weight * slope), g);
  }
}

void addbonded(const Structure& s, const Topology& t, const Frame& f, GeneralisedGradient& g)
{
  for (const StretchTerm& b : t.stretches) addterm(s, f, pairgradient(s, b.a, b.b, stretchslope(s, b)), g);
  for (const BendTerm& b : t.bends) addterm(s, f, bendgradient(s, b, bendslope(s, b)), g);
}

// The shifts solved for: per term, or above the limit per kind of term (its
// elements, the ends in order), each unknown with its terms. Linear bends
// have no rest value and take none.
struct Unknowns {
  std::vector<int> ofstretch, ofbend;  // per term its unknown, -1 for none
  std::vector<bool> isbend;            // per unknown
  std::size_t n = 0;
};

Unknowns chooseunknowns(const Structure& s, const Topology& t, std::size_t limit)
{
  Unknowns u;
  std::size_t terms = t.stretches.size();
  for (const BendTerm& b : t.bends) terms += b.linear ? 0 : 1;
  const bool perterm = terms <= limit;
  std::map<std::vector<int>, int> kinds;
  const auto unknown = [&](std::vector<int> key, bool bend) {
    if (!perterm && kinds.count(key) == 1) return kinds[key];
    u.isbend.push_back(bend);
    const int j = static_cast<int>(u.n++);
    if (!perterm) kinds[key] = j;
    return j;
  };
  for (const StretchTerm& b : t.stretches)
    u.ofstretch.push_back(unknown({0, std::min(atomof(s, b.a).elem, atomof(s, b.b).elem),
                                   std::max(atomof(s, b.a).elem, atomof(s, b.b).elem)},
                                  false));
  for (const BendTerm& b : t.bends) {
    const int e1 = atomof(s, b.a1).elem, e2 = atomof(s, b.a2).elem;
    u.ofbend.push_back(b.linear ? -1 : unknown({1, std::min(e1, e2), atomof(s, b.p1).elem, std::max(e1, e2)}, true));
  }
  return u;
}

// The weight of each equation: a cluster's force as it is, its torque over
// the cluster's rms radius (a force at its atoms), the cell's strain over
// the cell's length (a force at the far side), times cellweight.
std::vector<double> rowweights(const Structure& s, const Frame& f)
{
  std::vector<double> w(6 * f.nclusters + 7, 1.0);
  for (std::size_t c = 0; c < f.nclusters; ++c) {
    double r2 = 0.0;
    const Cluster& cluster = s.clusters[c];
    for (int m : cluster.members) {
      const std::vector<int>& in = atomof(s, m).inclusters;
      const std::size_t at = static_cast<std::size_t>(std::find(in.begin(), in.end(), static_cast<int>(c)) - in.begin());
      r2 += sq(f.offsets[static_cast<std::size_t>(m)][at]);
    }
    const double radius = std::max(1.0, std::sqrt(r2 / static_cast<double>(std::max<std::size_t>(1, cluster.members.size()))));
    for (int k = 3; k < 6; ++k) w[6 * c + static_cast<std::size_t>(k)] = 1.0 / radius;
  }
  const double length = std::cbrt(std::fabs(dot(s.cell.avec, cross(s.cell.bvec, s.cell.cvec))));
  for (std::size_t k = 0; k < 6; ++k) w[6 * f.nclusters + k] = cellweight / length;
  w[6 * f.nclusters + 6] = traceweight / length;
  return w;
}

// The columns of the linear problem: per unknown the change of the
// generalised gradient per unit shift (angstrom, radian) at the crystal,
// row by row with the rows' weights, as sparse (row, value) lists.
std::vector<std::vector<std::pair<int, double>>> columns(const Structure& s, const Topology& t, const Frame& f,
                                                         const Unknowns& u, const std::vector<double>& w)
{
  std::vector<std::map<int, double>> sums(u.n);
  const auto addto = [&](std::size_t j, const TermGradient& term) {
    project(s, f, term, [&](int row, double value) { sums[j][row] += value * w[static_cast<std::size_t>(row)]; });
  };
  for (std::size_t k = 0; k < t.stretches.size(); ++k) {
    const StretchTerm& b = t.stretches[k];
    addto(static_cast<std::size_t>(u.ofstretch[k]), pairgradient(s, b.a, b.b, -b.k));
  }
  for (std::size_t k = 0; k < t.bends.size(); ++k) {
    if (u.ofbend[k] < 0) continue;
    const BendTerm& b = t.bends[k];
    const double c = bendcosine(s, b);
    addto(static_cast<std::size_t>(u.ofbend[k]), bendgradient(s, b, b.k / std::sqrt(1.0 - c * c)));
  }
  const int cellrow = static_cast<int>(6 * f.nclusters);
  std::vector<std::vector<std::pair<int, double>>> cols(u.n);
  for (std::size_t j = 0; j < u.n; ++j) {
    double trace = 0.0;
    for (int k = 0; k < 3; ++k) trace += sums[j][cellrow + k] / w[static_cast<std::size_t>(cellrow + k)];
    sums[j][cellrow + 6] = trace * w[static_cast<std::size_t>(cellrow + 6)];
    cols[j].assign(sums[j].begin(), sums[j].end());
  }
  return cols;
}

// The normal matrix A^T A of the weighted columns (dense, n by n), with the
// ridge added to its diagonal.
std::vector<double> normalmatrix(const std::vector<std::vector<std::pair<int, double>>>& cols, std::size_t rows,
                                 double& lambda)
{
  const std::size_t n = cols.size();
  std::vector<std::vector<std::pair<int, double>>> byrow(rows);
  for (std::size_t j = 0; j < n; ++j)
    for (const auto& [row, value] : cols[j]) byrow[static_cast<std::size_t>(row)].emplace_back(static_cast<int>(j), value);
  std::vector<double> a(n * n, 0.0);
  std::vector<double> clusterpart(n, 0.0);
  for (std::size_t r = 0; r < rows; ++r)
    for (const auto& [j, x] : byrow[r]) {
      if (r + 7 < rows) clusterpart[static_cast<std::size_t>(j)] += x * x;
      for (const auto& [k, y] : byrow[r])
        if (k <= j) a[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(k)] += x * y;
    }
  const double largest = n == 0 ? 0.0 : *std::max_element(clusterpart.begin(), clusterpart.end());
  lambda = ridge * std::max(largest, 1e-300);
  for (std::size_t j = 0; j < n; ++j) a[j * n + j] += lambda;
  return a;
}

// In place: the lower triangle of a (n by n) becomes its Cholesky factor.
// False when a is not positive definite.
bool cholesky(std::vector<double>& a, std::size_t n)
{
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 0.0)) return false;
    const double l = std::sqrt(d);
    a[j * n + j] = l;
    for (std::size_t i = j + 1; i < n; ++i) {
      double x = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) x -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = x / l;
    }
  }
  return true;
}

// Solves L L^T x = b in place with the factor of cholesky.
void choleskysolve(const std::vector<double>& l, std::size_t n, std::vector<double>& b)
{
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < i; ++k) b[i] -= l[i * n + k] * b[k];
    b[i] /= l[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t k = i + 1; k < n; ++k) b[i] -= l[k * n + i] * b[k];
    b[i] /= l[i * n + i];
  }
}

// Equation r of a generalised gradient: a cluster's, the cell's, or the
// trace of the cell's.
double rowvalue(const GeneralisedGradient& g, std::size_t r)
{
  if (r < g.clusters.size()) return g.clusters[r];
  if (r < g.clusters.size() + 6) return g.cell[r - g.clusters.size()];
  return g.cell[0] + g.cell[1] + g.cell[2];
}

// The terms with the shifts applied to the crystal's rest values.
void applyshifts(const Topology& crystal, const Unknowns& u, const std::vector<double>& shift, Topology& t)
{
  for (std::size_t k = 0; k < t.stretches.size(); ++k)
    t.stretches[k].r0 = crystal.stretches[k].r0 + shift[static_cast<std::size_t>(u.ofstretch[k])];
  for (std::size_t k = 0; k < t.bends.size(); ++k)
    if (u.ofbend[k] >= 0) setbendminimum(t.bends[k], crystal.bends[k].theta0 + shift[static_cast<std::size_t>(u.ofbend[k])]);
}

}  // namespace

GeneralisedGradient modelgradient(const Structure& s, const MCPotentials& potentials, const Topology& t)
{
  const Frame f = makeframe(s);
  GeneralisedGradient g = emptygradient(s);
  addpairs(s, potentials, t, f, g);
  addbonded(s, t, f, g);
  return g;
}

double gradientpressure(const GeneralisedGradient& g, const Structure& s)
{
  const double volume = std::fabs(dot(s.cell.avec, cross(s.cell.bvec, s.cell.cvec)));
  return -(g.cell[0] + g.cell[1] + g.cell[2]) / (3.0 * volume) * gpaperunit;
}

double largestclusterforce(const GeneralisedGradient& g)
{
  double largest = 0.0;
  for (std::size_t c = 0; c + 5 < g.clusters.size(); c += 6)
    largest = std::max(largest, std::sqrt(g.clusters[c] * g.clusters[c] + g.clusters[c + 1] * g.clusters[c + 1] +
                                          g.clusters[c + 2] * g.clusters[c + 2]));
  return largest;
}

bool balancetopology(Messages& log, const Structure& s, const MCPotentials& potentials, Topology& t,
                     BalanceReport& report, std::size_t pertermlimit)
{
  const Frame f = makeframe(s);
  GeneralisedGradient pairs = emptygradient(s);
  addpairs(s, potentials, t, f, pairs);
  report.pairpressure = gradientpressure(pairs, s);
  report.forcebefore = largestclusterforce(pairs);
  const Unknowns u = chooseunknowns(s, t, pertermlimit);
  const std::vector<double> w = rowweights(s, f);
  const std::vector<std::vector<std::pair<int, double>>> cols = columns(s, t, f, u, w);
  double lambda = 0.0;
  std::vector<double> l = normalmatrix(cols, w.size(), lambda);
  if (!cholesky(l, u.n)) {
    say(log, "FATAL: the force field's rest values cannot be balanced at the crystal (the equations are singular).");
    return false;
  }
  const Topology crystal = t;
  std::vector<double> shift(u.n, 0.0);
  GeneralisedGradient g = pairs;
  for (int round = 0; round < rounds; ++round) {
    applyshifts(crystal, u, shift, t);
    g = pairs;
    addbonded(s, t, f, g);
    // A Gauss-Newton step of |W g|^2 + lambda |shift|^2; g is linear in
    // the stretches' shifts, and nearly so in the bends'.
    std::vector<double> step(u.n, 0.0);
    for (std::size_t j = 0; j < u.n; ++j) {
      for (const auto& [row, value] : cols[j]) {
        const std::size_t r = static_cast<std::size_t>(row);
        const double gr = rowvalue(g, r);
        step[j] -= value * w[r] * gr;
      }
      step[j] -= lambda * shift[j];
    }
    choleskysolve(l, u.n, step);
    double largest = 0.0;
    for (std::size_t j = 0; j < u.n; ++j) {
      shift[j] += step[j];
      largest = std::max(largest, std::fabs(step[j]));
    }
    if (largest < 1e-12) break;
  }
  applyshifts(crystal, u, shift, t);
  g = pairs;
  addbonded(s, t, f, g);
  report.pressureafter = gradientpressure(g, s);
  report.forceafter = largestclusterforce(g);
  report.shifts = u.n;
  for (std::size_t j = 0; j < u.n; ++j) {
    if (u.isbend[j]) report.largestbend = std::max(report.largestbend, std::fabs(shift[j]) * 180.0 / std::numbers::pi);
    else report.largeststretch = std::max(report.largeststretch, std::fabs(shift[j]));
  }
  say(log, "Force field balanced at the crystal: ", u.n, " rest values shifted, stretches by up to ",
      report.largeststretch, " A and bends by up to ", report.largestbend, " degrees; pressure ",
      report.pairpressure, " GPa before, ", report.pressureafter, " GPa after; largest force on a cluster ",
      report.forcebefore, " kJ/mol/A before, ", report.forceafter, " after.");
  return true;
}

}  // namespace vornax
