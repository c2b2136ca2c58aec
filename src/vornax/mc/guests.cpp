// Guest molecules: the component file, the placing of a rigid molecule and
// the energy sums of guests with the framework and with each other.
//
// Every separation is the nearest image (Cell::wrapcartdel), which is the
// one image within the cut-off as long as the cut-off is at most half the
// cell's narrowest width (guesttables checks it). The framework atoms and
// the guests' sites are kept by box of at least cut / guestreach along each
// cell axis, so the boxes within guestreach of a site's box hold every atom
// within the cut-off; along an axis of fewer boxes each is visited once.
// The order of the sums is that of those boxes and, within a box, of the
// atoms' indices; a box or an atom beyond the cut-off would add an exact 0
// and is passed over, which changes no sum by a bit.
#include "guests.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "../core/random.h"
#include "../structure/pairimage.h"
#include "eos.h"

namespace vornax {

namespace {

// The tabulated energy at r, as MCPot::pot finds it but by bisection: the
// tables of guests are long, and the first keypoint beyond r is the same.
double tabled(const MCPot& p, double r)
{
  const std::size_t n = p.hconst.size() + 1;
  if (p.dist.size() < n || n < 2) return 0.0;
  const std::size_t top = n - 1;
  if (r >= p.dist[top]) return 0.0;
  if (r < p.dist[0]) return p.energy[0];
  const auto first = p.dist.begin() + 1, last = p.dist.begin() + static_cast<std::ptrdiff_t>(top);
  const std::size_t j = static_cast<std::size_t>(std::upper_bound(first, last, r) - p.dist.begin());
  const std::size_t k = j - 1;
  const double t = (r - p.dist[k]) / (p.dist[k + 1] - p.dist[k]);
  return p.hconst[k] + p.hlin[k] * t + p.hquad[k] * t * t + p.hcube[k] * t * t * t;
}

double pairenergy(const MCPot* p, const Vector& d, double cut2)
{
  if (p == nullptr) return 0.0;
  const double r2 = sq(d);
  return r2 < cut2 ? tabled(*p, std::sqrt(r2)) : 0.0;
}

int indexof(std::vector<std::string>& names, const std::string& name)
{
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k);
  names.push_back(name);
  return static_cast<int>(names.size() - 1);
}

const MCPot* findpot(const std::vector<MCPot>& pots, const std::string& a, const std::string& b)
{
  for (const MCPot& p : pots)
    if ((p.species1 == a && p.species2 == b) || (p.species1 == b && p.species2 == a)) return &p;
  return nullptr;
}

int boxalong(double f, int n)
{
  const int k = static_cast<int>(std::floor(f * n));
  return std::clamp(k, 0, n - 1);
}

int boxof(const GuestTables& t, const Cell& cell, const Vector& r)
{
  const Vector f = wrapfracpos(cell.carttofrac(r));
  return (boxalong(f.x, t.bins[0]) * t.bins[1] + boxalong(f.y, t.bins[1])) * t.bins[2] + boxalong(f.z, t.bins[2]);
}

// Along one axis, the boxes within guestreach of box g, from -reach up, each
// once (a cell of few boxes wraps onto boxes already named).
int boxesalong(int g, int n, int out[2 * guestreach + 1])
{
  int count = 0;
  for (int d = -guestreach; d <= guestreach; ++d) {
    const int b = ((g + d) % n + n) % n;
    if (std::find(out, out + count, b) == out + count) out[count++] = b;
  }
  return count;
}

// The least fractional distance along an axis, over the periodic images,
// from s to box i of n (0 for s's own box), less a margin far beyond the
// roundings of the positions and of the boxes they were put in.
double gapalong(double s, int i, int own, int n)
{
  if (i == own) return 0.0;
  const double lo = static_cast<double>(i) / n, hi = static_cast<double>(i + 1) / n;
  const auto around = [](double x) { return std::fabs(x - std::nearbyint(x)); };
  return std::max(0.0, std::min(around(lo - s), around(hi - s)) - 1e-9);
}

// The most boxes about a site.
constexpr int mostnear = (2 * guestreach + 1) * (2 * guestreach + 1) * (2 * guestreach + 1);

// The boxes about r that hold every point within the cut-off, each once, x
// outermost, less those no point of which lies within the cut-off: their
// indices in list, their number returned.
int boxesabout(const GuestTables& t, const Cell& cell, const Vector& r, std::size_t list[mostnear])
{
  int count = 0;
  const Vector f = wrapfracpos(cell.carttofrac(r));
  const double fs[3] = {f.x, f.y, f.z};
  const double cut2 = t.cut * t.cut;
  int boxes[3][2 * guestreach + 1], n[3];
  double wide[3][2 * guestreach + 1], lng[3][2 * guestreach + 1];
  for (int k = 0; k < 3; ++k) {
    const int own = boxalong(fs[k], t.bins[k]);
    n[k] = boxesalong(own, t.bins[k], boxes[k]);
    for (int i = 0; i < n[k]; ++i) {
      const double g = gapalong(fs[k], boxes[k][i], own, t.bins[k]);
      wide[k][i] = g * g * t.width2[k];
      lng[k][i] = g * g * t.length2[k];
    }
  }
  // A box is passed over when a lower bound on its squared distance from
  // r reaches the cut-off: the larger of the distances to the planes of
  // the other two axes (the squared gap times the squared width) and the
  // sum over the axes of the squared gaps times the squared lengths, less
  // what the angles between the vectors can take off it. Either only grows
  // with another axis, so a row beyond reach is passed over whole.
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j) {
      const double plane = std::max(wide[0][i], wide[1][j]), sum = lng[0][i] + lng[1][j] - t.skew;
      if (std::max(plane, sum) >= cut2) continue;
      const std::size_t row = static_cast<std::size_t>((boxes[0][i] * t.bins[1] + boxes[1][j]) * t.bins[2]);
      for (int k = 0; k < n[2]; ++k)
        if (std::max(std::max(plane, wide[2][k]), sum + lng[2][k]) < cut2)
          list[count++] = row + static_cast<std::size_t>(boxes[2][k]);
    }
  return count;
}

// Asks for the lines of memory of box b's framework atoms ahead of their use.
inline void prefetchbox(const GuestTables& t, std::size_t b)
{
#if defined(__GNUC__) || defined(__clang__)
  const std::size_t from = static_cast<std::size_t>(t.boxstart[b]);
  const std::size_t to = from + static_cast<std::size_t>(t.boxcount[b]);
  for (std::size_t j = from; j < to; j += 8) {
    __builtin_prefetch(t.atomx.data() + j);
    __builtin_prefetch(t.atomy.data() + j);
    __builtin_prefetch(t.atomz.data() + j);
    __builtin_prefetch(t.atomtype.data() + j);
  }
  if (to > from) {
    __builtin_prefetch(t.atomx.data() + to - 1);
    __builtin_prefetch(t.atomy.data() + to - 1);
    __builtin_prefetch(t.atomz.data() + to - 1);
  }
#else
  (void)t, (void)b;
#endif
}

// Room a box of this many atoms keeps for atoms moving in.
int roomfor(int atoms) { return atoms / 8 + 4; }

// The starts of the boxes of these counts, side by side; with room, each
// box has some beyond its atoms and box grow more.
std::vector<int> boxstarts(const std::vector<int>& counts, bool room, std::size_t grow)
{
  std::vector<int> start(counts.size() + 1, 0);
  for (std::size_t b = 0; b < counts.size(); ++b)
    start[b + 1] = start[b] + counts[b] + (room ? roomfor(counts[b]) : 0) + (b == grow ? roomfor(counts[b]) : 0);
  return start;
}

// The grid laid out again with room in every box and more in box grow:
// each box's atoms stay in their order. A fresh grid has no room (a rigid
// framework's sums read fewer lines of memory); the first atom that moves
// into a full box makes it for all.
void relaygrid(GuestTables& t, std::size_t grow)
{
  const std::size_t nb = t.boxcount.size();
  std::vector<int> start = boxstarts(t.boxcount, true, grow);
  const std::size_t total = static_cast<std::size_t>(start[nb]);
  std::vector<double> x(total), y(total), z(total);
  std::vector<int> type(total, -1), index(total, -1);
  for (std::size_t b = 0; b < nb; ++b)
    for (int k = 0; k < t.boxcount[b]; ++k) {
      const std::size_t from = static_cast<std::size_t>(t.boxstart[b] + k), to = static_cast<std::size_t>(start[b] + k);
      x[to] = t.atomx[from], y[to] = t.atomy[from], z[to] = t.atomz[from];
      type[to] = t.atomtype[from], index[to] = t.atomindex[from];
    }
  t.boxstart = std::move(start);
  t.atomx = std::move(x), t.atomy = std::move(y), t.atomz = std::move(z);
  t.atomtype = std::move(type), t.atomindex = std::move(index);
}

// Every framework atom that meets the guests put into its box, each box in
// atom order.
void gridatoms(GuestTables& t, const Structure& framework)
{
  const std::size_t nb = static_cast<std::size_t>(t.bins[0] * t.bins[1] * t.bins[2]);
  std::vector<int> boxes(framework.atoms.size(), -1);
  t.boxcount.assign(nb, 0);
  for (std::size_t i = 0; i < framework.atoms.size(); ++i)
    if (t.atomspecies[i] >= 0) {
      boxes[i] = boxof(t, framework.cell, framework.atoms[i].cart);
      ++t.boxcount[static_cast<std::size_t>(boxes[i])];
    }
  t.boxstart = boxstarts(t.boxcount, false, nb);
  const std::size_t total = static_cast<std::size_t>(t.boxstart[nb]);
  t.atomx.assign(total, 0.0), t.atomy.assign(total, 0.0), t.atomz.assign(total, 0.0);
  t.atomtype.assign(total, -1), t.atomindex.assign(total, -1);
  std::vector<int> filled(nb, 0);
  for (std::size_t i = 0; i < framework.atoms.size(); ++i) {
    if (boxes[i] < 0) continue;
    const std::size_t b = static_cast<std::size_t>(boxes[i]);
    const std::size_t at = static_cast<std::size_t>(t.boxstart[b] + filled[b]++);
    const Vector& r = framework.atoms[i].cart;
    t.atomx[at] = r.x, t.atomy[at] = r.y, t.atomz[at] = r.z;
    t.atomtype[at] = t.atomspecies[i];
    t.atomindex[at] = static_cast<int>(i);
  }
}

// The site placed by q: q body q*.
Vector rotated(const std::array<double, 4>& q, const Vector& v)
{
  const double w = q[0];
  const Vector u(q[1], q[2], q[3]);
  const Vector t = 2.0 * cross(u, v);
  return v + w * t + cross(u, t);
}

bool readsite(std::istringstream& words, GuestSite& s)
{
  return static_cast<bool>(words >> s.label >> s.element >> s.mass >> s.body.x >> s.body.y >> s.body.z);
}

// The integral of 4 pi r^2 4 eps ((s/r)^12 - (s/r)^6) from rc to infinity.
double tailintegral(double eps, double sigma, double rc)
{
  const double s3 = std::pow(sigma / rc, 3.0);
  return 16.0 * M_PI * eps * sigma * sigma * sigma * (s3 * s3 * s3 / 9.0 - s3 / 3.0);
}

// The tail of a pair of species: its tail line and the end of its table.
double pairtail(const GuestSettings& settings, const MCPot* p, const std::string& a, const std::string& b)
{
  if (p == nullptr || p->dist.empty()) return 0.0;
  for (const GuestSettings::Tail& t : settings.tails)
    if ((t.a == a && t.b == b) || (t.a == b && t.b == a)) return tailintegral(t.eps, t.sigma, p->dist.back());
  return 0.0;
}

void tailtables(const GuestSettings& settings, GuestTables& t)
{
  const std::size_t nt = t.labels.size();
  std::vector<double> count(t.species.size(), 0.0);
  for (int s : t.atomspecies)
    if (s >= 0) count[static_cast<std::size_t>(s)] += 1.0;
  t.tailguest.assign(nt, std::vector<double>(nt, 0.0));
  t.tailframework.assign(nt, 0.0);
  for (std::size_t a = 0; a < nt; ++a) {
    for (std::size_t b = 0; b < nt; ++b)
      t.tailguest[a][b] = pairtail(settings, t.guest[a][b], t.labels[a], t.labels[b]);
    for (std::size_t s = 0; s < t.species.size(); ++s)
      t.tailframework[a] += count[s] * pairtail(settings, t.framework[a][s], t.labels[a], t.species[s]);
  }
}

// Sites of each type among the molecules.
std::vector<double> sitecounts(const GuestTables& t, const std::vector<Guest>& molecules)
{
  std::vector<double> n(t.labels.size(), 0.0);
  for (const Guest& g : molecules)
    for (int type : t.sitetype[static_cast<std::size_t>(g.component)]) n[static_cast<std::size_t>(type)] += 1.0;
  return n;
}

double tailof(const GuestTables& t, const std::vector<double>& n)
{
  double u = 0.0;
  for (std::size_t a = 0; a < n.size(); ++a) {
    for (std::size_t b = 0; b < n.size(); ++b) u += n[a] * n[b] * t.tailguest[a][b] / (2.0 * t.volume);
    u += n[a] * t.tailframework[a] / t.volume;
  }
  return u;
}

}  // namespace

double guesttailenergy(const GuestTables& t, const std::vector<Guest>& molecules)
{
  return t.tail ? tailof(t, sitecounts(t, molecules)) : 0.0;
}

double guesttailchange(const GuestTables& t, const Guest& g, int sign)
{
  if (!t.tail) return 0.0;
  // The sites of each type from the molecules kept per component: whole
  // numbers, the same doubles as sitecounts finds one molecule at a time.
  std::vector<double> before(t.labels.size(), 0.0);
  for (std::size_t c = 0; c < t.sitetype.size() && c < t.count.size(); ++c)
    for (int type : t.sitetype[c]) before[static_cast<std::size_t>(type)] += static_cast<double>(t.count[c]);
  std::vector<double> after = before;
  for (int type : t.sitetype[static_cast<std::size_t>(g.component)]) after[static_cast<std::size_t>(type)] += sign;
  return tailof(t, after) - tailof(t, before);
}

bool readguesttails(const std::string& filename, std::vector<GuestSettings::Tail>& tails)
{
  std::ifstream in(filename);
  if (!in) return false;
  tails.clear();
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    GuestSettings::Tail t;
    if (!(words >> key) || key != "tail") continue;
    if (!(words >> t.a >> t.b >> t.eps >> t.sigma)) return false;
    std::transform(t.a.begin(), t.a.end(), t.a.begin(), [](unsigned char ch) { return std::tolower(ch); });
    std::transform(t.b.begin(), t.b.end(), t.b.begin(), [](unsigned char ch) { return std::tolower(ch); });
    tails.push_back(t);
  }
  return true;
}

bool readguestcomponent(const std::string& filename, GuestComponent& c, std::string& problem)
{
  std::ifstream in(filename);
  if (!in) {
    problem = "cannot read guest file " + filename + ".";
    return false;
  }
  c.name.clear();
  c.sites.clear();
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    bool good = true;
    if (key == "name") {
      good = static_cast<bool>(words >> c.name);
    } else if (key == "site") {
      GuestSite s;
      good = readsite(words, s) && s.mass > 0.0;
      std::transform(s.label.begin(), s.label.end(), s.label.begin(),
                     [](unsigned char ch) { return std::tolower(ch); });
      c.sites.push_back(s);
    } else if (key == "critical") {
      good = static_cast<bool>(words >> c.Tc >> c.Pc >> c.omega) && c.Tc > 0.0 && c.Pc > 0.0;
      c.givencritical = true;
    } else {
      good = false;
    }
    std::string extra;
    if (!good || (words >> extra)) {
      problem = "guest file " + filename + " line " + std::to_string(lineno) + " \"" + line +
                "\" is not name NAME, site LABEL ELEMENT MASS X Y Z or critical TC PC OMEGA.";
      return false;
    }
  }
  if (c.name.empty() || c.sites.empty()) {
    problem = "guest file " + filename + " needs a name and at least one site.";
    return false;
  }
  Vector centre;
  for (const GuestSite& s : c.sites) centre += s.mass * s.body;
  centre /= guestmass(c);
  for (GuestSite& s : c.sites) s.body -= centre;
  return true;
}

double guestmass(const GuestComponent& c)
{
  double m = 0.0;
  for (const GuestSite& s : c.sites) m += s.mass;
  return m;
}

void placeguest(const GuestComponent& c, Guest& g)
{
  g.sites.resize(c.sites.size());
  for (std::size_t k = 0; k < c.sites.size(); ++k) g.sites[k] = g.centre + rotated(g.q, c.sites[k].body);
}

// Uniform on the unit quaternions (Shoemake's construction).
std::array<double, 4> randomorientation(Random& random)
{
  const double u1 = getRandom(random), u2 = getRandom(random), u3 = getRandom(random);
  const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
  const double twopi = 2.0 * M_PI;
  return {a * std::sin(twopi * u2), a * std::cos(twopi * u2), b * std::sin(twopi * u3), b * std::cos(twopi * u3)};
}

std::array<double, 4> turned(const std::array<double, 4>& q, const Vector& axis, double angle)
{
  const double s = std::sin(0.5 * angle);
  const std::array<double, 4> d{std::cos(0.5 * angle), s * axis.x, s * axis.y, s * axis.z};
  std::array<double, 4> r{d[0] * q[0] - d[1] * q[1] - d[2] * q[2] - d[3] * q[3],
                          d[0] * q[1] + d[1] * q[0] + d[2] * q[3] - d[3] * q[2],
                          d[0] * q[2] - d[1] * q[3] + d[2] * q[0] + d[3] * q[1],
                          d[0] * q[3] + d[1] * q[2] - d[2] * q[1] + d[3] * q[0]};
  const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
  for (double& x : r) x /= n;
  return r;
}

namespace {

// The pairs of the sums with their splines, from the tables found.
void pairtables(GuestTables& t)
{
  const std::size_t nt = t.labels.size(), ns = t.species.size();
  const auto pair = [](const MCPot* p) {
    GuestPair g;
    g.pot = p;
    if (p != nullptr) g.spline = packedspline(*p);
    return g;
  };
  t.frameworkpair.clear();
  t.guestpair.clear();
  for (std::size_t a = 0; a < nt; ++a) {
    for (std::size_t s = 0; s < ns; ++s) t.frameworkpair.push_back(pair(t.framework[a][s]));
    for (std::size_t b = 0; b < nt; ++b) t.guestpair.push_back(pair(t.guest[a][b]));
  }
}

// The cell's part in the bound on a box's distance (GuestTables::width2),
// and the cell kept parts are summed for.
void boundtables(GuestTables& t, const Cell& cell)
{
  const Vector stars[3] = {cell.astar, cell.bstar, cell.cstar}, axes[3] = {cell.avec, cell.bvec, cell.cvec};
  for (int k = 0; k < 3; ++k) {
    t.width2[static_cast<std::size_t>(k)] = 1.0 / sq(stars[k]);
    t.length2[static_cast<std::size_t>(k)] = sq(axes[k]);
  }
  // |d|^2 = sum f_j f_k a_j.a_k with each |f| at most 1/2 in the nearest
  // image: the cross terms take at most this much off the squares.
  t.skew = 0.5 * (std::fabs(dot(axes[0], axes[1])) + std::fabs(dot(axes[0], axes[2])) +
                  std::fabs(dot(axes[1], axes[2])));
  t.avec = cell.avec, t.bvec = cell.bvec, t.cvec = cell.cvec;
}

}  // namespace

GuestTables guesttables(const GuestSettings& settings, const Structure& framework)
{
  GuestTables t;
  for (const GuestComponent& c : settings.components) {
    std::vector<int> types;
    for (const GuestSite& s : c.sites) types.push_back(indexof(t.labels, s.label));
    t.sitetype.push_back(types);
  }
  // A reactive virtual atom is a copy that sits on its atom: the guests
  // meet the atom once.
  for (const Atom& a : framework.atoms) {
    std::string name = a.name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    t.atomspecies.push_back(a.role == rolereactivevirtual ? -1 : indexof(t.species, name));
  }
  const std::size_t nt = t.labels.size();
  t.framework.assign(nt, std::vector<const MCPot*>(t.species.size(), nullptr));
  t.guest.assign(nt, std::vector<const MCPot*>(nt, nullptr));
  for (std::size_t a = 0; a < nt; ++a) {
    for (std::size_t s = 0; s < t.species.size(); ++s)
      t.framework[a][s] = findpot(settings.pots, t.labels[a], t.species[s]);
    for (std::size_t b = 0; b < nt; ++b) t.guest[a][b] = findpot(settings.pots, t.labels[a], t.labels[b]);
  }
  pairtables(t);
  for (const MCPot& p : settings.pots)
    if (!p.dist.empty()) t.cut = std::max(t.cut, p.dist.back());
  const Cell& cell = framework.cell;
  const double widths[3] = {1.0 / std::sqrt(sq(cell.astar)), 1.0 / std::sqrt(sq(cell.bstar)),
                            1.0 / std::sqrt(sq(cell.cstar))};
  if (2.0 * t.cut > *std::min_element(widths, widths + 3)) {
    std::ostringstream why;
    why << "the guest potentials reach " << t.cut << " A, beyond half the cell's narrowest width "
        << *std::min_element(widths, widths + 3) << " A; give a larger cell (a supercell) or shorter potentials.";
    t.problem = why.str();
  }
  t.tail = settings.tail;
  t.volume = std::fabs(dot(cell.avec, cross(cell.bvec, cell.cvec)));
  if (t.tail) tailtables(settings, t);
  // Boxes at least cut / guestreach wide: guestreach boxes each way hold
  // every point within the cut-off.
  t.binned = true;
  for (int k = 0; k < 3; ++k) {
    const double boxes = t.cut > 0.0 ? std::floor(widths[k] * guestreach / t.cut) : 1.0;
    t.bins[k] = static_cast<int>(std::clamp(boxes, 1.0, 64.0));
    if (t.bins[k] < 2 * guestreach + 1) t.binned = false;
  }
  boundtables(t, cell);
  gridatoms(t, framework);
  return t;
}

namespace {

// A pair's term at squared distance r2 within the cut-off: its table at
// r, by the spline's index where that finds the interval (the same double
// as the search), else by the search.
inline double pairterm(const GuestPair& p, double r2)
{
  const double r = std::sqrt(r2);
  if (splineinside(p.spline, r)) return splineinner(p.spline, r);
  return tabled(*p.pot, r);
}

// The framework terms of a site, gathered box by box in the order of the
// sum and summed a batch at a time: first the separations, two at a time
// (each the double Cell::wrapcartdel gives), with the atoms within the
// cut-off written down in order, then their terms, in a loop that does not
// wait on a guess of which atoms are near.
struct SiteTerms {
  static constexpr std::size_t batch = 256;
  const GuestTables& t;
  const ImageFrame frame;
  const GuestPair* row;
  Vector r;
  double cut2;
  double u = 0.0;
  std::size_t n = 0;
  double r2[batch + 2];
  int type[batch + 2];

  SiteTerms(const GuestTables& tables, const Cell& cell, int sitetype, const Vector& at)
      : t(tables), frame(cell),
        row(tables.frameworkpair.data() + static_cast<std::size_t>(sitetype) * tables.species.size()), r(at),
        cut2(tables.cut * tables.cut)
  {
  }

  void flush()
  {
    for (std::size_t k = 0; k < n; ++k) u += pairterm(row[type[k]], r2[k]);
    n = 0;
  }

  // Atom j at squared separation d written down when it counts.
  void note(std::size_t j, double d)
  {
    const int s = t.atomtype[j];
    r2[n] = d;
    type[n] = s;
    n += static_cast<std::size_t>((d < cut2) & (row[s].pot != nullptr));
  }

  void box(std::size_t b)
  {
    std::size_t j = static_cast<std::size_t>(t.boxstart[b]);
    const std::size_t end = j + static_cast<std::size_t>(t.boxcount[b]);
    const double *x = t.atomx.data(), *y = t.atomy.data(), *z = t.atomz.data();
    for (; j + 1 < end; j += 2) {
      double d0 = 0.0, d1 = 0.0;
      bool done = false;
#if defined(__SSE2__)
      const ImageLanes dx{_mm_sub_pd(_mm_loadu_pd(x + j), _mm_set1_pd(r.x))};
      const ImageLanes dy{_mm_sub_pd(_mm_loadu_pd(y + j), _mm_set1_pd(r.y))};
      const ImageLanes dz{_mm_sub_pd(_mm_loadu_pd(z + j), _mm_set1_pd(r.z))};
      done = image2pair(frame, dx, dy, dz, d0, d1);
#endif
      if (!done) {
        d0 = frame.image2(Vector(x[j], y[j], z[j]) - r);
        d1 = frame.image2(Vector(x[j + 1], y[j + 1], z[j + 1]) - r);
      }
      note(j, d0);
      note(j + 1, d1);
      if (n >= batch) flush();
    }
    if (j < end) note(j, frame.image2(Vector(x[j], y[j], z[j]) - r));
  }
};

}  // namespace

namespace {

// The framework terms of a site at r of this type, from the boxes about it.
double siteterms(const GuestTables& t, const Cell& cell, int type, const Vector& r, const std::size_t* boxes, int n)
{
  SiteTerms terms(t, cell, type, r);
  // The atoms of a box a few ahead are fetched while these are summed.
  constexpr int ahead = 4;
  for (int k = 0; k < std::min(ahead, n); ++k) prefetchbox(t, boxes[k]);
  for (int k = 0; k < n; ++k) {
    if (k + ahead < n) prefetchbox(t, boxes[k + ahead]);
    terms.box(boxes[k]);
  }
  terms.flush();
  return terms.u;
}

}  // namespace

double sitewithframework(const GuestTables& t, const Structure& framework, int type, const Vector& r)
{
  std::size_t boxes[mostnear];
  const int n = boxesabout(t, framework.cell, r, boxes);
  return siteterms(t, framework.cell, type, r, boxes, n);
}

namespace {

// The energy of the sites of g with those of h.
double pairofguests(const GuestTables& t, const ImageFrame& frame, const Guest& g, const Guest& h)
{
  const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
  const std::vector<int>& htypes = t.sitetype[static_cast<std::size_t>(h.component)];
  const double cut2 = t.cut * t.cut;
  double u = 0.0;
  for (std::size_t k = 0; k < g.sites.size(); ++k) {
    const GuestPair* row = t.guestpair.data() + static_cast<std::size_t>(types[k]) * t.labels.size();
    for (std::size_t l = 0; l < h.sites.size(); ++l) {
      const GuestPair& p = row[htypes[l]];
      const double r2 = frame.image2(h.sites[l] - g.sites[k]);
      if (r2 < cut2 && p.pot != nullptr) u += pairterm(p, r2);
    }
  }
  return u;
}

bool samebits(const Vector& a, const Vector& b) { return std::memcmp(&a, &b, sizeof(Vector)) == 0; }

bool sameplace(int component, const std::vector<Vector>& sites, const Guest& g)
{
  if (component != g.component || sites.size() != g.sites.size()) return false;
  for (std::size_t k = 0; k < sites.size(); ++k)
    if (!samebits(sites[k], g.sites[k])) return false;
  return true;
}

// The tables serve the cell they were made for: a part kept holds there.
bool madefor(const GuestTables& t, const Cell& cell)
{
  return samebits(t.avec, cell.avec) && samebits(t.bvec, cell.bvec) && samebits(t.cvec, cell.cvec);
}

// The guests' sites of box b.
inline const GuestSiteEntry* guestsitesin(const GuestTables& t, std::size_t b)
{
  return t.guestsites.data() + t.gueststart[b];
}

// The starts of the guests' boxes of these counts, each with room for a
// few more sites, box grow for more still.
std::vector<int> guestroom(const std::vector<int>& counts, std::size_t grow)
{
  std::vector<int> start(counts.size() + 1, 0);
  for (std::size_t b = 0; b < counts.size(); ++b)
    start[b + 1] = start[b] + counts[b] + counts[b] / 2 + 2 + (b == grow ? counts[b] + 2 : 0);
  return start;
}

// The guests' boxes laid out again with room, box grow given more.
void relayguests(GuestTables& t, std::size_t grow)
{
  std::vector<int> start = guestroom(t.guestcount, grow);
  std::vector<GuestSiteEntry> sites(static_cast<std::size_t>(start.back()));
  for (std::size_t b = 0; b < t.guestcount.size(); ++b)
    std::copy_n(t.guestsites.begin() + t.gueststart[b], t.guestcount[b], sites.begin() + start[b]);
  t.gueststart = std::move(start);
  t.guestsites = std::move(sites);
}

// Where the framework terms of g are kept: in the part of molecule skip
// when g stands where that molecule does, else as the trial's; known when
// they were summed for g's sites in this framework.
GuestFrameworkPart& partof(GuestTables& t, const Structure& framework, const std::vector<Guest>& molecules,
                           const Guest& g, std::size_t skip, bool& known)
{
  const bool inplace = skip < molecules.size() && skip < t.frameworkpart.size() &&
                       sameplace(molecules[skip].component, molecules[skip].sites, g);
  GuestFrameworkPart& part = inplace ? t.frameworkpart[skip] : t.trialpart;
  known = madefor(t, framework.cell) && part.state == t.frameworkstate && sameplace(part.component, part.sites, g);
  return part;
}

// The pairs of site k of g with the guests' sites in these boxes within
// the cut-off, of molecules below below but skip, written down in
// t.partners.
void partnersof(GuestTables& t, const ImageFrame& frame, const Guest& g, std::size_t k, std::size_t skip,
                std::size_t below, const std::size_t* boxes, int n)
{
  const double cut2 = t.cut * t.cut;
  const int type = t.sitetype[static_cast<std::size_t>(g.component)][k];
  const GuestPair* row = t.guestpair.data() + static_cast<std::size_t>(type) * t.labels.size();
  for (int b = 0; b < n; ++b)
    for (const GuestSiteEntry *e = guestsitesin(t, boxes[b]), *end = e + t.guestcount[boxes[b]]; e < end; ++e) {
      const std::size_t m = static_cast<std::size_t>(e->molecule);
      if (m == skip || m >= below || row[e->type].pot == nullptr) continue;
      const double r2 = frame.image2(e->r - g.sites[k]);
      if (r2 < cut2) t.partners.push_back({e->molecule, static_cast<int>(k), e->site, e->type, r2});
    }
}

// u with the pairs in t.partners added as the sum over every molecule takes
// them: partner by partner in molecule order, each partner's terms summed
// on their own, site by site (the summed molecule's sites, of these types,
// outer). A partner with no pair within the cut-off would add an exact 0.
double withpartners(GuestTables& t, const std::vector<int>& types, double u)
{
  std::sort(t.partners.begin(), t.partners.end(), [](const GuestPartnerTerm& a, const GuestPartnerTerm& b) {
    return a.molecule != b.molecule ? a.molecule < b.molecule : a.site != b.site ? a.site < b.site : a.other < b.other;
  });
  for (std::size_t i = 0; i < t.partners.size();) {
    double pair = 0.0;
    const int m = t.partners[i].molecule;
    for (; i < t.partners.size() && t.partners[i].molecule == m; ++i) {
      const GuestPartnerTerm& e = t.partners[i];
      pair += pairterm(t.guestpair[static_cast<std::size_t>(types[static_cast<std::size_t>(e.site)]) * t.labels.size() +
                                   static_cast<std::size_t>(e.type)],
                       e.r2);
    }
    u += pair;
  }
  return u;
}

}  // namespace

double guestenergy(GuestTables& t, const Structure& framework, const std::vector<Guest>& molecules, const Guest& g,
                   std::size_t skip)
{
  // The framework terms site by site (unless kept), then the pairs of sites
  // within the cut-off, found in the same boxes about each site and summed
  // partner by partner in molecule order and, within a partner, site by
  // site as pairofguests takes them: the pairs and the partners beyond
  // reach would add exact 0s, so this is the sum over every molecule.
  bool known = false;
  GuestFrameworkPart& part = partof(t, framework, molecules, g, skip, known);
  double u = known ? part.energy : 0.0;
  const ImageFrame frame(framework.cell);
  const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
  t.partners.clear();
  std::size_t boxes[mostnear];
  for (std::size_t k = 0; k < g.sites.size(); ++k) {
    const int n = boxesabout(t, framework.cell, g.sites[k], boxes);
    if (!known) u += siteterms(t, framework.cell, types[k], g.sites[k], boxes, n);
    partnersof(t, frame, g, k, skip, SIZE_MAX, boxes, n);
  }
  if (!known) {
    part.state = madefor(t, framework.cell) ? t.frameworkstate : 0;
    part.component = g.component;
    part.sites = g.sites;
    part.energy = u;
  }
  return withpartners(t, types, u);
}

void guestsboxed(GuestTables& t, const Cell& cell, const std::vector<Guest>& molecules)
{
  t.guestcount.assign(t.boxcount.size(), 0);
  t.gueststart = guestroom(t.guestcount, t.guestcount.size());
  t.guestsites.assign(static_cast<std::size_t>(t.gueststart.back()), GuestSiteEntry());
  t.count.assign(t.sitetype.size(), 0);
  t.frameworkpart.assign(molecules.size(), GuestFrameworkPart());
  for (std::size_t m = 0; m < molecules.size(); ++m) guestsinsert(t, cell, molecules, m);
}

void guestsinsert(GuestTables& t, const Cell& cell, const std::vector<Guest>& molecules, std::size_t m)
{
  const Guest& g = molecules[m];
  ++t.count[static_cast<std::size_t>(g.component)];
  // The molecule takes the trial's framework part when it is the molecule
  // the trial summed (an accepted insertion or move).
  if (t.frameworkpart.size() < molecules.size()) t.frameworkpart.resize(molecules.size());
  GuestFrameworkPart& part = t.frameworkpart[m];
  if (t.trialpart.state != 0 && sameplace(t.trialpart.component, t.trialpart.sites, g))
    part = t.trialpart;
  else
    part.state = 0;
  const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
  for (std::size_t k = 0; k < g.sites.size(); ++k) {
    const std::size_t b = static_cast<std::size_t>(boxof(t, cell, g.sites[k]));
    if (t.gueststart[b] + t.guestcount[b] == t.gueststart[b + 1]) relayguests(t, b);
    t.guestsites[static_cast<std::size_t>(t.gueststart[b] + t.guestcount[b]++)] =
        GuestSiteEntry{g.sites[k], static_cast<int>(m), static_cast<int>(k), types[k]};
  }
}

namespace {

void takeout(GuestTables& t, const Cell& cell, const Guest& g, std::size_t m)
{
  for (std::size_t k = 0; k < g.sites.size(); ++k) {
    // The box's order does not matter (partners are summed in molecule
    // order): the last entry takes the place of the one taken out.
    const std::size_t b = static_cast<std::size_t>(boxof(t, cell, g.sites[k]));
    GuestSiteEntry* const first = t.guestsites.data() + t.gueststart[b];
    GuestSiteEntry* const end = first + t.guestcount[b];
    GuestSiteEntry* const at = std::find_if(first, end, [&](const GuestSiteEntry& e) {
      return e.molecule == static_cast<int>(m) && e.site == static_cast<int>(k);
    });
    if (at == end) continue;
    *at = *(end - 1);
    --t.guestcount[b];
  }
}

}  // namespace

void guestserase(GuestTables& t, const Cell& cell, std::vector<Guest>& molecules, std::size_t m)
{
  takeout(t, cell, molecules[m], m);
  --t.count[static_cast<std::size_t>(molecules[m].component)];
  const std::size_t last = molecules.size() - 1;
  if (m != last) {
    const Guest& g = molecules[last];
    for (std::size_t k = 0; k < g.sites.size(); ++k) {
      const std::size_t b = static_cast<std::size_t>(boxof(t, cell, g.sites[k]));
      GuestSiteEntry* e = t.guestsites.data() + t.gueststart[b];
      for (GuestSiteEntry* const end = e + t.guestcount[b]; e < end; ++e)
        if (e->molecule == static_cast<int>(last) && e->site == static_cast<int>(k)) e->molecule = static_cast<int>(m);
    }
    molecules[m] = std::move(molecules[last]);
    if (last < t.frameworkpart.size()) std::swap(t.frameworkpart[m], t.frameworkpart[last]);
  }
  molecules.pop_back();
  if (t.frameworkpart.size() > molecules.size()) t.frameworkpart.resize(molecules.size());
}

void guestsmoved(GuestTables& t, const Cell& cell, const Guest& before, const std::vector<Guest>& molecules,
                 std::size_t m)
{
  takeout(t, cell, before, m);
  --t.count[static_cast<std::size_t>(before.component)];
  guestsinsert(t, cell, molecules, m);
}

double totalguestenergy(const GuestTables& t, const Structure& framework, const std::vector<Guest>& molecules)
{
  const ImageFrame frame(framework.cell);
  double u = 0.0;
  for (std::size_t m = 0; m < molecules.size(); ++m) {
    const Guest& g = molecules[m];
    const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
    for (std::size_t k = 0; k < g.sites.size(); ++k) u += sitewithframework(t, framework, types[k], g.sites[k]);
    for (std::size_t n = 0; n < m; ++n) u += pairofguests(t, frame, g, molecules[n]);
  }
  return u;
}

double guestsenergyboxed(GuestTables& t, const Structure& framework, const std::vector<Guest>& molecules)
{
  if (!t.problem.empty()) return totalguestenergy(t, framework, molecules);
  // totalguestenergy's sum: each molecule's framework terms site by site,
  // then its pairs with the molecules before it, found in the boxes about
  // its sites and summed as pairofguests takes them molecule by molecule.
  const ImageFrame frame(framework.cell);
  double u = 0.0;
  std::size_t boxes[mostnear];
  for (std::size_t m = 0; m < molecules.size(); ++m) {
    const Guest& g = molecules[m];
    const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
    t.partners.clear();
    for (std::size_t k = 0; k < g.sites.size(); ++k) {
      const int n = boxesabout(t, framework.cell, g.sites[k], boxes);
      u += siteterms(t, framework.cell, types[k], g.sites[k], boxes, n);
      partnersof(t, frame, g, k, m, m, boxes, n);
    }
    u = withpartners(t, types, u);
  }
  return u;
}

namespace {

// guestswithatoms over every guest: a cell too narrow for the boxes (whose
// run stops at its first guest trial) takes this.
double withatomsplain(const GuestTables& t, const Structure& framework, const std::vector<Guest>& molecules,
                      const std::vector<int>& moving)
{
  const double cut2 = t.cut * t.cut;
  double u = 0.0;
  for (int i : moving) {
    const Atom& a = framework.atoms[static_cast<std::size_t>(i)];
    const int species = t.atomspecies[static_cast<std::size_t>(i)];
    if (species < 0) continue;
    for (const Guest& g : molecules) {
      const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
      for (std::size_t k = 0; k < g.sites.size(); ++k)
        u += pairenergy(t.framework[static_cast<std::size_t>(types[k])][static_cast<std::size_t>(species)],
                        framework.cell.wrapcartdel(a.cart - g.sites[k]), cut2);
    }
  }
  return u;
}

// A guest site near a moving framework atom: whose it is, its table and
// their squared separation.
struct AtomPartner {
  int molecule = 0, site = 0;
  const MCPot* pot = nullptr;
  double r2 = 0.0;
};

}  // namespace

double guestswithatoms(const GuestTables& t, const Structure& framework, const std::vector<Guest>& molecules,
                       const std::vector<int>& moving)
{
  if (!t.problem.empty()) return withatomsplain(t, framework, molecules, moving);
  // The sum over every guest site, atom by atom and within an atom in
  // molecule and site order, of terms within the cut-off: the sites found
  // in the guests' boxes about the atom, with the separation and the table
  // search of the sum over every guest; those beyond reach add exact 0s.
  const double cut2 = t.cut * t.cut;
  double u = 0.0;
  std::vector<AtomPartner> near;
  std::size_t boxes[mostnear];
  for (int i : moving) {
    const Atom& a = framework.atoms[static_cast<std::size_t>(i)];
    const int species = t.atomspecies[static_cast<std::size_t>(i)];
    if (species < 0) continue;
    near.clear();
    const int n = boxesabout(t, framework.cell, a.cart, boxes);
    for (int b = 0; b < n; ++b)
      for (const GuestSiteEntry *e = guestsitesin(t, boxes[b]), *end = e + t.guestcount[boxes[b]]; e < end; ++e) {
        const MCPot* p = t.framework[static_cast<std::size_t>(e->type)][static_cast<std::size_t>(species)];
        if (p == nullptr) continue;
        const double r2 = sq(framework.cell.wrapcartdel(a.cart - e->r));
        if (r2 < cut2) near.push_back({e->molecule, e->site, p, r2});
      }
    std::sort(near.begin(), near.end(), [](const AtomPartner& x, const AtomPartner& y) {
      return x.molecule != y.molecule ? x.molecule < y.molecule : x.site < y.site;
    });
    for (const AtomPartner& e : near) u += tabled(*e.pot, std::sqrt(e.r2));
  }
  return u;
}

namespace {

// The slot in box b of framework atom i, or -1.
int slotof(const GuestTables& t, std::size_t b, int i)
{
  const int from = t.boxstart[b], to = from + t.boxcount[b];
  for (int j = from; j < to; ++j)
    if (t.atomindex[static_cast<std::size_t>(j)] == i) return j;
  return -1;
}

// Framework atom i taken out of its box (found from where it was, else
// searched for).
void takeatom(GuestTables& t, const Cell& cell, int i, const Vector& oldcart)
{
  std::size_t b = static_cast<std::size_t>(boxof(t, cell, oldcart));
  int j = slotof(t, b, i);
  for (std::size_t other = 0; j < 0 && other < t.boxcount.size(); ++other) {
    j = slotof(t, other, i);
    b = other;
  }
  if (j < 0) return;
  const int last = t.boxstart[b] + t.boxcount[b] - 1;
  for (std::size_t k = static_cast<std::size_t>(j); k < static_cast<std::size_t>(last); ++k) {
    t.atomx[k] = t.atomx[k + 1], t.atomy[k] = t.atomy[k + 1], t.atomz[k] = t.atomz[k + 1];
    t.atomtype[k] = t.atomtype[k + 1], t.atomindex[k] = t.atomindex[k + 1];
  }
  --t.boxcount[b];
}

}  // namespace

void guestbinmoved(GuestTables& t, const Structure& framework, int i, const Vector& oldcart)
{
  if (t.atomspecies[static_cast<std::size_t>(i)] < 0) return;
  ++t.frameworkstate;
  takeatom(t, framework.cell, i, oldcart);
  const Atom& a = framework.atoms[static_cast<std::size_t>(i)];
  const std::size_t b = static_cast<std::size_t>(boxof(t, framework.cell, a.cart));
  if (t.boxstart[b] + t.boxcount[b] == t.boxstart[b + 1]) relaygrid(t, b);
  // Into the box in atom order: the atoms after it move up one.
  const std::size_t from = static_cast<std::size_t>(t.boxstart[b]);
  std::size_t at = from + static_cast<std::size_t>(t.boxcount[b]);
  for (; at > from && t.atomindex[at - 1] > i; --at) {
    t.atomx[at] = t.atomx[at - 1], t.atomy[at] = t.atomy[at - 1], t.atomz[at] = t.atomz[at - 1];
    t.atomtype[at] = t.atomtype[at - 1], t.atomindex[at] = t.atomindex[at - 1];
  }
  t.atomx[at] = a.cart.x, t.atomy[at] = a.cart.y, t.atomz[at] = a.cart.z;
  t.atomtype[at] = t.atomspecies[static_cast<std::size_t>(i)];
  t.atomindex[at] = i;
  ++t.boxcount[b];
}

bool guestfugacity(const GuestComponent& c, double T, double& fugacity, double& phi)
{
  phi = 1.0;
  if (!c.ideal) {
    const CriticalConstants* table = findcritical(c.name);
    if (!c.givencritical && table == nullptr) return false;
    const CriticalConstants own{"", c.Tc, c.Pc, c.omega};
    const CriticalConstants& k = c.givencritical ? own : *table;
    phi = pengrobinsonphi(T, c.pressure, k.Tc, k.Pc, k.omega);
  }
  fugacity = phi * c.pressure;
  return true;
}

std::vector<Atom> guestatoms(const GuestSettings& settings, const GuestState& guests, const Cell& cell)
{
  std::vector<Atom> atoms;
  for (const Guest& g : guests.molecules) {
    const GuestComponent& c = settings.components[static_cast<std::size_t>(g.component)];
    for (std::size_t k = 0; k < g.sites.size() && k < c.sites.size(); ++k) {
      Atom a;
      a.name = c.sites[k].element;
      a.cart = g.sites[k];
      a.frac = wrapfracpos(cell.carttofrac(g.sites[k]));
      atoms.push_back(a);
    }
  }
  return atoms;
}

std::int64_t guestcount(const std::vector<Guest>& molecules, int c)
{
  std::int64_t n = 0;
  for (const Guest& g : molecules) n += g.component == c ? 1 : 0;
  return n;
}

double guestsenergyafresh(const GuestSettings& settings, const Structure& framework, std::vector<Guest> molecules)
{
  if (!settings.doGuests) return 0.0;
  for (Guest& m : molecules) placeguest(settings.components[static_cast<std::size_t>(m.component)], m);
  GuestTables tables = guesttables(settings, framework);
  guestsboxed(tables, framework.cell, molecules);
  return guestsenergyboxed(tables, framework, molecules) + guesttailenergy(tables, molecules);
}

}  // namespace vornax
