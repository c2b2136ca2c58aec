// Rest values balanced at the crystal (balance.h). At the crystal the
// bonded terms' gradient is linear in the shifts of their rest values and
// the pair sums' is a fixed vector, so the shifts that put the crystal at
// rest solve a linear least-squares problem: its normal equations, with a
// ridge that picks the smallest shifts where the terms leave a direction
// free, by Cholesky.
#include "balance.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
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
// (the nearest image within the longest range), each once; with a list,
// only the pairs it names (the relaxation's, found once with a margin).
void addpairs(const Structure& s, const MCPotentials& p, const Topology& t, const Frame& f, GeneralisedGradient& g,
              const std::vector<std::pair<int, int>>* list = nullptr)
{
  const double reach2 = p.maxr * p.maxr;
  const auto addpair = [&](int i, int q) {
    if (sq(s.cell.wrapcartdel(atomof(s, q).cart - atomof(s, i).cart)) > reach2) return;
    const double slope = pairslope(s, p, i, q);
    if (slope != 0.0) addterm(s, f, pairgradient(s, i, q, slope), g);
  };
  if (list != nullptr) {
    for (const auto& [i, q] : *list) addpair(i, q);
  } else {
    const std::size_t n = std::min(s.atoms.size(), p.inapot.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (!p.inapot[i]) continue;
      for (std::size_t q = i + 1; q < n; ++q)
        if (p.inapot[q]) addpair(static_cast<int>(i), static_cast<int>(q));
    }
  }
  for (const ExcludedPair& e : t.pairs) {
    const double slope = excludedslope(e, s, p);
    if (slope != 0.0) addterm(s, f, pairgradient(s, e.a, e.b, -e.weight * slope), g);
  }
}

// The pairs of atoms with potentials within the longest range and a margin.
std::vector<std::pair<int, int>> nearpairs(const Structure& s, const MCPotentials& p, double margin)
{
  std::vector<std::pair<int, int>> list;
  const double reach2 = (p.maxr + margin) * (p.maxr + margin);
  const std::size_t n = std::min(s.atoms.size(), p.inapot.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!p.inapot[i]) continue;
    for (std::size_t q = i + 1; q < n; ++q)
      if (p.inapot[q] && sq(s.cell.wrapcartdel(s.atoms[q].cart - s.atoms[i].cart)) <= reach2)
        list.emplace_back(static_cast<int>(i), static_cast<int>(q));
  }
  return list;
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

// A cluster's rms radius about its centre, at least 1 A: a turn times it
// is a move of its atoms, a torque over it a force at them.
double clusterradius(const Structure& s, const Frame& f, std::size_t c)
{
  double r2 = 0.0;
  const Cluster& cluster = s.clusters[c];
  for (int m : cluster.members) {
    const std::vector<int>& in = atomof(s, m).inclusters;
    const std::size_t at = static_cast<std::size_t>(std::find(in.begin(), in.end(), static_cast<int>(c)) - in.begin());
    r2 += sq(f.offsets[static_cast<std::size_t>(m)][at]);
  }
  return std::max(1.0, std::sqrt(r2 / static_cast<double>(std::max<std::size_t>(1, cluster.members.size()))));
}

// The weight of each equation: a cluster's force as it is, its torque over
// the cluster's rms radius (a force at its atoms), the cell's strain over
// the cell's length (a force at the far side), times cellweight.
std::vector<double> rowweights(const Structure& s, const Frame& f)
{
  std::vector<double> w(6 * f.nclusters + 7, 1.0);
  for (std::size_t c = 0; c < f.nclusters; ++c) {
    const double radius = clusterradius(s, f, c);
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
double rowvalue(const GeneralisedGradient& g, std::size_t r, const std::vector<double>& z, double offset = 0.0)
{
  if (r < g.clusters.size()) return g.clusters[r];
  if (r < g.clusters.size() + 6) return g.cell[r - g.clusters.size()];
  double trace = g.cell[0] + g.cell[1] + g.cell[2];
  for (std::size_t k = 0; k < z.size(); ++k) trace -= z[k] * g.clusters[k];
  return trace + offset;
}

// The terms with the shifts applied to the crystal's rest values.
void applyshifts(const Topology& crystal, const Unknowns& u, const std::vector<double>& shift, Topology& t)
{
  for (std::size_t k = 0; k < t.stretches.size(); ++k)
    t.stretches[k].r0 = crystal.stretches[k].r0 + shift[static_cast<std::size_t>(u.ofstretch[k])];
  for (std::size_t k = 0; k < t.bends.size(); ++k)
    if (u.ofbend[k] >= 0) setbendminimum(t.bends[k], crystal.bends[k].theta0 + shift[static_cast<std::size_t>(u.ofbend[k])]);
}

// Moves cluster c of s by d and turns it about its centre by the rotation
// vector a (radians), as a cluster trial moves it: its shape turned, each
// atom placed from the centre and its shape (an atom of two clusters by
// its first, as the cell's strain has it).
void turncluster(Structure& s, std::size_t c, const Vector& d, const Vector& a)
{
  Cluster& cluster = s.clusters[c];
  cluster.centre = cluster.centre + d;
  const double angle = std::sqrt(sq(a));
  const Vector axis = angle > 0.0 ? a / angle : Vector{0.0, 0.0, 0.0};
  const double cosine = std::cos(angle), sine = std::sin(angle);
  for (std::size_t k = 0; k < cluster.members.size() && k < cluster.shape.size(); ++k) {
    const Vector v = cluster.shape[k];
    cluster.shape[k] = v * cosine + cross(axis, v) * sine + axis * (dot(axis, v) * (1.0 - cosine));
    Atom& atom = s.atoms[static_cast<std::size_t>(cluster.members[k])];
    if (atom.inclusters.empty() || atom.inclusters[0] != static_cast<int>(c)) continue;
    atom.cart = s.cell.wrapcartpos(cluster.centre + cluster.shape[k]);
    atom.frac = s.cell.carttofrac(atom.cart);
  }
}

// The whole model's gradient at s through the relaxation's pair list.
GeneralisedGradient listgradient(const Structure& s, const MCPotentials& p, const Topology& t,
                                 const std::vector<std::pair<int, int>>& list)
{
  const Frame f = makeframe(s);
  GeneralisedGradient g = emptygradient(s);
  addpairs(s, p, t, f, g, &list);
  addbonded(s, t, f, g);
  return g;
}

// The relaxation's limits: a step moves no cluster's atoms further than
// maxmove; it stops when no cluster's force or torque (over its radius)
// exceeds tolerance, or after maxsteps. The pair list is found again every
// relistevery steps, with the margin, far more than the moves between.
constexpr double maxmove = 0.02;          // angstrom
constexpr double tolerance = 1e-3;        // kJ/mol/A
constexpr int maxsteps = 3000;
constexpr int relistevery = 200;
constexpr double listmargin = 1.0;        // angstrom

}  // namespace

// Damped dynamics that drops its speed whenever it runs uphill (the fast
// inertial relaxation engine), in the clusters' shifts and their turns times
// their radii, both in angstrom.
int relaxclusters(Structure& s, const MCPotentials& p, const Topology& t, double& largestforce)
{
  const std::size_t n = s.clusters.size();
  std::vector<double> radius(n, 1.0), v(6 * n, 0.0), force(6 * n, 0.0);
  {
    const Frame f = makeframe(s);
    for (std::size_t c = 0; c < n; ++c) radius[c] = clusterradius(s, f, c);
  }
  std::vector<std::pair<int, int>> list;
  double dt = 0.01, alpha = 0.1;
  int uphillfree = 0, step = 0;
  for (; step < maxsteps; ++step) {
    if (step % relistevery == 0) list = nearpairs(s, p, listmargin);
    const GeneralisedGradient g = listgradient(s, p, t, list);
    largestforce = 0.0;
    double power = 0.0, vv = 0.0, ff = 0.0;
    for (std::size_t r = 0; r < 6 * n; ++r) {
      force[r] = -g.clusters[r] / (r % 6 < 3 ? 1.0 : radius[r / 6]);
      largestforce = std::max(largestforce, std::fabs(force[r]));
      power += force[r] * v[r], vv += v[r] * v[r], ff += force[r] * force[r];
    }
    if (largestforce < tolerance) break;
    if (power > 0.0) {
      const double mix = ff > 0.0 ? alpha * std::sqrt(vv / ff) : 0.0;
      for (std::size_t r = 0; r < 6 * n; ++r) v[r] = (1.0 - alpha) * v[r] + mix * force[r];
      if (++uphillfree > 5) dt = std::min(dt * 1.1, 0.05), alpha *= 0.99;
    } else {
      std::fill(v.begin(), v.end(), 0.0);
      dt *= 0.5, alpha = 0.1, uphillfree = 0;
    }
    for (std::size_t c = 0; c < n; ++c) {
      Vector d, a;
      double* parts[6] = {&d.x, &d.y, &d.z, &a.x, &a.y, &a.z};
      double largest = 0.0;
      for (std::size_t k = 0; k < 6; ++k) {
        v[6 * c + k] += force[6 * c + k] * dt;
        *parts[k] = v[6 * c + k] * dt;
        largest = std::max(largest, std::fabs(*parts[k]));
      }
      const double scale = largest > maxmove ? maxmove / largest : 1.0;
      turncluster(s, c, d * scale, a * (scale / radius[c]));
    }
  }
  return step;
}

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

namespace {

// What one fit needs, found once at the crystal: its frame, the pair sums'
// fixed gradient, the unknowns, the rows' weights, the columns, and the
// normal equations' factor.
struct Fit {
  Frame f;
  GeneralisedGradient pairs;
  Unknowns u;
  std::vector<double> w;
  std::vector<std::vector<std::pair<int, double>>> cols;
  std::vector<double> l;
  double lambda = 0.0;
  // Relaxed: the trace row is the trace once the clusters relax to first
  // order, trace - z . (clusters' gradient), z = H^-1 dtrace/dq.
  std::vector<double> z;
  double traceoffset = 0.0;  // what the relaxation measured beyond the first order
};

// The trace row of every column made the relaxed trace's: its trace less
// z . its clusters' rows, all unweighted.
void relaxtracerow(Fit& fit)
{
  const std::size_t cellrow = fit.pairs.clusters.size();
  for (auto& col : fit.cols) {
    double value = 0.0;
    for (const auto& [row, x] : col) {
      const std::size_t r = static_cast<std::size_t>(row);
      if (r < cellrow) value -= fit.z[r] * x / fit.w[r];
      else if (r < cellrow + 3) value += x / fit.w[r];
    }
    col.erase(std::remove_if(col.begin(), col.end(), [&](const auto& e) { return e.first == static_cast<int>(cellrow + 6); }),
              col.end());
    col.emplace_back(static_cast<int>(cellrow + 6), value * fit.w[cellrow + 6]);
  }
}

bool makefit(Messages& log, const Structure& s, const MCPotentials& potentials, const Topology& t,
             std::size_t pertermlimit, Fit& fit)
{
  fit.f = makeframe(s);
  fit.pairs = emptygradient(s);
  addpairs(s, potentials, t, fit.f, fit.pairs);
  fit.u = chooseunknowns(s, t, pertermlimit);
  fit.w = rowweights(s, fit.f);
  fit.cols = columns(s, t, fit.f, fit.u, fit.w);
  if (!fit.z.empty()) relaxtracerow(fit);
  fit.l = normalmatrix(fit.cols, fit.w.size(), fit.lambda);
  if (cholesky(fit.l, fit.u.n)) return true;
  say(log, "FATAL: the force field's rest values cannot be balanced at the crystal (the equations are singular).");
  return false;
}

// The shifts, from those given, that put the cell's trace at trace (the
// pressure the crystal is to keep: 0, or what the relaxation takes away)
// and the rest of the crystal at rest; t holds them after.
void solveshifts(const Structure& s, const Fit& fit, const Topology& crystal, double trace, std::vector<double>& shift,
                 Topology& t)
{
  for (int round = 0; round < rounds; ++round) {
    applyshifts(crystal, fit.u, shift, t);
    GeneralisedGradient g = fit.pairs;
    addbonded(s, t, fit.f, g);
    // The hydrostatic part of the target goes to the diagonal of the strain
    // as well, so that the cell's rows do not pull against the trace's.
    for (int k = 0; k < 3; ++k) g.cell[k] -= trace / 3.0;
    // A Gauss-Newton step of |W g|^2 + lambda |shift|^2; g is linear in
    // the stretches' shifts, and nearly so in the bends'.
    std::vector<double> step(fit.u.n, 0.0);
    for (std::size_t j = 0; j < fit.u.n; ++j) {
      for (const auto& [row, value] : fit.cols[j]) {
        const std::size_t r = static_cast<std::size_t>(row);
        step[j] -= value * fit.w[r] * rowvalue(g, r, fit.z, fit.traceoffset);
      }
      step[j] -= fit.lambda * shift[j];
    }
    choleskysolve(fit.l, fit.u.n, step);
    double largest = 0.0;
    for (std::size_t j = 0; j < fit.u.n; ++j) {
      shift[j] += step[j];
      largest = std::max(largest, std::fabs(step[j]));
    }
    if (largest < 1e-12) break;
  }
  applyshifts(crystal, fit.u, shift, t);
}

// The report of the shifts found and of the whole model's gradient with them.
void reportshifts(const Structure& s, const Topology& t, const Fit& fit, const std::vector<double>& shift,
                  BalanceReport& report)
{
  GeneralisedGradient g = fit.pairs;
  addbonded(s, t, fit.f, g);
  report.pressureafter = gradientpressure(g, s);
  report.forceafter = largestclusterforce(g);
  report.shifts = fit.u.n;
  report.largeststretch = report.largestbend = 0.0;
  for (std::size_t j = 0; j < fit.u.n; ++j) {
    if (fit.u.isbend[j]) report.largestbend = std::max(report.largestbend, std::fabs(shift[j]) * 180.0 / std::numbers::pi);
    else report.largeststretch = std::max(report.largeststretch, std::fabs(shift[j]));
  }
}

}  // namespace

bool balancetopology(Messages& log, const Structure& s, const MCPotentials& potentials, Topology& t,
                     BalanceReport& report, std::size_t pertermlimit)
{
  Fit fit;
  if (!makefit(log, s, potentials, t, pertermlimit, fit)) return false;
  report.pairpressure = gradientpressure(fit.pairs, s);
  report.forcebefore = largestclusterforce(fit.pairs);
  const Topology crystal = t;
  std::vector<double> shift(fit.u.n, 0.0);
  solveshifts(s, fit, crystal, 0.0, shift, t);
  reportshifts(s, t, fit, shift, report);
  say(log, "Force field balanced at the crystal: ", fit.u.n, " rest values shifted, stretches by up to ",
      report.largeststretch, " A and bends by up to ", report.largestbend, " degrees; pressure ",
      report.pairpressure, " GPa before, ", report.pressureafter, " GPa after; largest force on a cluster ",
      report.forcebefore, " kJ/mol/A before, ", report.forceafter, " after.");
  return true;
}

namespace {

// The relaxation's rounds: each relaxes the clusters with the shifts found,
// and the pressure it leaves beyond the first order's corrects the fit's.
constexpr int relaxedrounds = 4;
constexpr double relaxedpressuretolerance = 1e-3;  // GPa

// The terms of the model that touch each cluster's atoms: moving the
// cluster changes these alone, so a column of the Hessian needs only them.
struct ClusterTerms {
  std::vector<int> pairs, excluded, stretches, bends;
};

std::vector<ClusterTerms> clusterterms(const Structure& s, const Topology& t,
                                       const std::vector<std::pair<int, int>>& list)
{
  std::vector<ClusterTerms> terms(s.clusters.size());
  const auto clusterof = [&](int atom) {
    const std::vector<int>& in = atomof(s, atom).inclusters;
    return in.empty() ? -1 : in[0];
  };
  // Each term once per cluster it touches, whichever of its atoms do.
  const auto add = [&](std::vector<int> ClusterTerms::*which, int term, std::initializer_list<int> atoms) {
    int seen[4] = {-1, -1, -1, -1};
    int k = 0;
    for (int a : atoms) {
      const int c = clusterof(a);
      if (c < 0 || std::find(seen, seen + k, c) != seen + k) continue;
      seen[k++] = c;
      (terms[static_cast<std::size_t>(c)].*which).push_back(term);
    }
  };
  for (std::size_t k = 0; k < list.size(); ++k) add(&ClusterTerms::pairs, static_cast<int>(k), {list[k].first, list[k].second});
  for (std::size_t k = 0; k < t.pairs.size(); ++k) add(&ClusterTerms::excluded, static_cast<int>(k), {t.pairs[k].a, t.pairs[k].b});
  for (std::size_t k = 0; k < t.stretches.size(); ++k)
    add(&ClusterTerms::stretches, static_cast<int>(k), {t.stretches[k].a, t.stretches[k].b});
  for (std::size_t k = 0; k < t.bends.size(); ++k) {
    const BendTerm& b = t.bends[k];
    add(&ClusterTerms::bends, static_cast<int>(k), {b.a1, b.p1, b.a2, b.p2});
  }
  return terms;
}

// The generalised gradient of the terms of one cluster's list alone.
GeneralisedGradient partgradient(const Structure& s, const MCPotentials& p, const Topology& t,
                                 const std::vector<std::pair<int, int>>& list, const ClusterTerms& terms)
{
  const Frame f = makeframe(s);
  GeneralisedGradient g = emptygradient(s);
  const double reach2 = p.maxr * p.maxr;
  for (int k : terms.pairs) {
    const auto [i, q] = list[static_cast<std::size_t>(k)];
    if (sq(s.cell.wrapcartdel(atomof(s, q).cart - atomof(s, i).cart)) > reach2) continue;
    const double slope = pairslope(s, p, i, q);
    if (slope != 0.0) addterm(s, f, pairgradient(s, i, q, slope), g);
  }
  for (int k : terms.excluded) {
    const ExcludedPair& e = t.pairs[static_cast<std::size_t>(k)];
    const double slope = excludedslope(e, s, p);
    if (slope != 0.0) addterm(s, f, pairgradient(s, e.a, e.b, -e.weight * slope), g);
  }
  for (int k : terms.stretches) {
    const StretchTerm& b = t.stretches[static_cast<std::size_t>(k)];
    addterm(s, f, pairgradient(s, b.a, b.b, stretchslope(s, b)), g);
  }
  for (int k : terms.bends) {
    const BendTerm& b = t.bends[static_cast<std::size_t>(k)];
    addterm(s, f, bendgradient(s, b, bendslope(s, b)), g);
  }
  return g;
}

// z = H^-1 dtrace/dq at s: H the whole model's Hessian in the clusters'
// shifts and turns and dtrace/dq the cell trace's derivative by them, both
// by central differences of the gradient of the terms each cluster touches;
// a ridge, grown tenfold until H factors, stands for the rigid translations
// it leaves free.
bool relaxationvector(const Structure& s, const MCPotentials& p, const Topology& t, std::vector<double>& z)
{
  constexpr double h = 1e-4;  // angstrom and radian
  const std::size_t n = 6 * s.clusters.size();
  const std::vector<std::pair<int, int>> list = nearpairs(s, p, listmargin);
  const std::vector<ClusterTerms> terms = clusterterms(s, t, list);
  std::vector<double> hessian(n * n, 0.0), dtrace(n, 0.0);
  Structure moved = s;
  for (std::size_t r = 0; r < n; ++r) {
    GeneralisedGradient g[2];
    for (int side = 0; side < 2; ++side) {
      Vector d, a;
      double* parts[6] = {&d.x, &d.y, &d.z, &a.x, &a.y, &a.z};
      *parts[r % 6] = side == 0 ? h : -h;
      turncluster(moved, r / 6, d, a);
      g[side] = partgradient(moved, p, t, list, terms[r / 6]);
      moved.clusters[r / 6] = s.clusters[r / 6];
      for (int m : s.clusters[r / 6].members) moved.atoms[static_cast<std::size_t>(m)] = s.atoms[static_cast<std::size_t>(m)];
    }
    for (std::size_t k = 0; k < n; ++k) hessian[r * n + k] = (g[0].clusters[k] - g[1].clusters[k]) / (2.0 * h);
    dtrace[r] = (g[0].cell[0] + g[0].cell[1] + g[0].cell[2] - g[1].cell[0] - g[1].cell[1] - g[1].cell[2]) / (2.0 * h);
  }
  double largest = 0.0;
  for (std::size_t r = 0; r < n; ++r) largest = std::max(largest, std::fabs(hessian[r * n + r]));
  if (!(largest > 0.0)) {  // no term holds a cluster: none moves, the trace stays
    z.assign(n, 0.0);
    return true;
  }
  for (double ridgeused = 1e-8 * largest; ridgeused < largest; ridgeused *= 10.0) {
    std::vector<double> l(n * n, 0.0);
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t k = 0; k <= r; ++k) l[r * n + k] = 0.5 * (hessian[r * n + k] + hessian[k * n + r]) + (r == k ? ridgeused : 0.0);
    if (!cholesky(l, n)) continue;
    z = dtrace;
    choleskysolve(l, n, z);
    return true;
  }
  return false;
}

}  // namespace

bool balancerelaxed(Messages& log, const Structure& s, const MCPotentials& potentials, Topology& t,
                    BalanceReport& report, std::size_t pertermlimit)
{
  if (s.clusters.size() > relaxedclusterlimit) {
    say(log, "FATAL: the force field's rest values cannot be balanced at the relaxed crystal (", s.clusters.size(),
        " clusters, more than ", relaxedclusterlimit, ").");
    return false;
  }
  const Topology crystal = t;
  Fit plain;
  if (!makefit(log, s, potentials, t, pertermlimit, plain)) return false;
  report.pairpressure = gradientpressure(plain.pairs, s);
  report.forcebefore = largestclusterforce(plain.pairs);
  std::vector<double> shift(plain.u.n, 0.0);
  solveshifts(s, plain, crystal, 0.0, shift, t);
  Fit fit;
  if (!relaxationvector(s, potentials, t, fit.z)) {
    say(log, "FATAL: the force field's rest values cannot be balanced at the relaxed crystal (the Hessian is singular).");
    t = crystal;
    return false;
  }
  t = crystal;
  if (!makefit(log, s, potentials, t, pertermlimit, fit)) return false;
  const double volume = std::fabs(dot(s.cell.avec, cross(s.cell.bvec, s.cell.cvec)));
  std::fill(shift.begin(), shift.end(), 0.0);
  // Each round relaxes from the crystal: the relaxed minimum is not unique
  // (the clusters' soft turns), and one started from the last round's can
  // be another, which sends the corrections astray. The round whose
  // relaxed pressure is smallest is kept.
  std::vector<double> best;
  double bestpressure = 0.0;
  int bestround = 0;
  double lastmiss = 0.0, laststep = 0.0;
  for (report.rounds = 1;; ++report.rounds) {
    solveshifts(s, fit, crystal, 0.0, shift, t);
    Structure relaxed = s;
    double largestforce = 0.0;
    report.relaxsteps += relaxclusters(relaxed, potentials, t, largestforce);
    const double pressure = gradientpressure(modelgradient(relaxed, potentials, t), relaxed);
    if (report.rounds == 1) report.relaxedbefore = pressure;
    if (bestround == 0 || std::fabs(pressure) < std::fabs(bestpressure)) {
      best = shift, bestpressure = pressure, bestround = report.rounds;
      report.relaxedforce = largestforce;
      report.largestmove = 0.0;
      for (std::size_t c = 0; c < s.clusters.size(); ++c)
        report.largestmove = std::max(report.largestmove, std::sqrt(sq(relaxed.clusters[c].centre - s.clusters[c].centre)));
    }
    if (std::fabs(pressure) < relaxedpressuretolerance || report.rounds == relaxedrounds) break;
    GeneralisedGradient g = fit.pairs;
    addbonded(s, t, fit.f, g);
    const double predicted = rowvalue(g, fit.pairs.clusters.size() + 6, fit.z, fit.traceoffset);
    // The miss, in the trace's units; the first round corrects by it, the
    // later ones by the secant through the last two (the relaxation takes
    // back part of each correction), at most three misses.
    const double miss = -3.0 * volume * pressure / gpaperunit - predicted;
    double step = miss;
    if (report.rounds > 1 && lastmiss != miss) step = std::clamp(-miss * laststep / (miss - lastmiss), -3.0 * std::fabs(miss), 3.0 * std::fabs(miss));
    fit.traceoffset += step;
    lastmiss = miss, laststep = step;
  }
  shift = best;
  applyshifts(crystal, fit.u, shift, t);
  report.relaxedpressure = bestpressure;
  reportshifts(s, t, fit, shift, report);
  say(log, "Force field balanced at the relaxed crystal: ", fit.u.n, " rest values shifted, stretches by up to ",
      report.largeststretch, " A and bends by up to ", report.largestbend, " degrees; pressure ",
      report.pairpressure, " GPa before, ", report.pressureafter, " GPa at the crystal after and ",
      report.relaxedpressure, " GPa relaxed (clusters moved by up to ", report.largestmove, " A; ", report.rounds,
      " rounds, ", report.relaxsteps, " relaxation steps); largest force on a cluster ", report.forcebefore,
      " kJ/mol/A before, ", report.forceafter, " after.");
  return true;
}

}  // namespace vornax
