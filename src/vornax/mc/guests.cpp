// Guest molecules: the component file, the placing of a rigid molecule and
// the energy sums of guests with the framework and with each other.
//
// Every separation is the nearest image (Cell::wrapcartdel), which is the
// one image within the cut-off as long as the cut-off is at most half the
// cell's narrowest width (guesttables checks it). The framework atoms and
// the guests' sites are kept by box of at least cut / guestreach along each
// cell axis, so the boxes within guestreach of a site's box hold every atom
// within the cut-off; along an axis of fewer boxes each is visited once.
#include "guests.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "../core/random.h"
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

// The boxes about r that hold every point within the cut-off, each once, x
// outermost.
template <class F>
void boxesabout(const GuestTables& t, const Cell& cell, const Vector& r, F each)
{
  const Vector f = wrapfracpos(cell.carttofrac(r));
  int xs[2 * guestreach + 1], ys[2 * guestreach + 1], zs[2 * guestreach + 1];
  const int nx = boxesalong(boxalong(f.x, t.bins[0]), t.bins[0], xs);
  const int ny = boxesalong(boxalong(f.y, t.bins[1]), t.bins[1], ys);
  const int nz = boxesalong(boxalong(f.z, t.bins[2]), t.bins[2], zs);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) each(static_cast<std::size_t>((xs[i] * t.bins[1] + ys[j]) * t.bins[2] + zs[k]));
}

// The framework atom i put into its box, the box kept in atom order.
void boxatom(GuestTables& t, const Structure& framework, int i)
{
  const Atom& a = framework.atoms[static_cast<std::size_t>(i)];
  std::vector<GuestFrameworkEntry>& box = t.box[static_cast<std::size_t>(boxof(t, framework.cell, a.cart))];
  const auto at = std::lower_bound(box.begin(), box.end(), i,
                                   [](const GuestFrameworkEntry& e, int atom) { return e.atom < atom; });
  box.insert(at, GuestFrameworkEntry{a.cart, t.atomspecies[static_cast<std::size_t>(i)], i});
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

double guesttailchange(const GuestTables& t, const std::vector<Guest>& molecules, const Guest& g, int sign)
{
  if (!t.tail) return 0.0;
  const std::vector<double> before = sitecounts(t, molecules);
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
  t.box.assign(static_cast<std::size_t>(t.bins[0] * t.bins[1] * t.bins[2]), {});
  for (std::size_t i = 0; i < framework.atoms.size(); ++i)
    if (t.atomspecies[i] >= 0) boxatom(t, framework, static_cast<int>(i));
  return t;
}

double sitewithframework(const GuestTables& t, const Structure& framework, int type, const Vector& r)
{
  const std::vector<const MCPot*>& pots = t.framework[static_cast<std::size_t>(type)];
  const Cell& cell = framework.cell;
  const double cut2 = t.cut * t.cut;
  double u = 0.0;
  boxesabout(t, cell, r, [&](std::size_t b) {
    for (const GuestFrameworkEntry& e : t.box[b])
      u += pairenergy(pots[static_cast<std::size_t>(e.species)], cell.wrapcartdel(e.cart - r), cut2);
  });
  return u;
}

namespace {

// The energy of the sites of g with those of h.
double pairofguests(const GuestTables& t, const Cell& cell, const Guest& g, const Guest& h)
{
  const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
  const std::vector<int>& htypes = t.sitetype[static_cast<std::size_t>(h.component)];
  const double cut2 = t.cut * t.cut;
  double u = 0.0;
  for (std::size_t k = 0; k < g.sites.size(); ++k) {
    const std::vector<const MCPot*>& pots = t.guest[static_cast<std::size_t>(types[k])];
    for (std::size_t l = 0; l < h.sites.size(); ++l)
      u += pairenergy(pots[static_cast<std::size_t>(htypes[l])], cell.wrapcartdel(h.sites[l] - g.sites[k]), cut2);
  }
  return u;
}

}  // namespace

double guestenergy(GuestTables& t, const Structure& framework, const std::vector<Guest>& molecules, const Guest& g,
                   std::size_t skip)
{
  const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
  double u = 0.0;
  for (std::size_t k = 0; k < g.sites.size(); ++k) u += sitewithframework(t, framework, types[k], g.sites[k]);
  // The partners in molecule order: the terms a partner beyond reach would
  // add are all 0, so this is the sum over every molecule.
  t.near.clear();
  for (const Vector& site : g.sites)
    boxesabout(t, framework.cell, site, [&](std::size_t b) {
      for (const std::pair<int, int>& e : t.guestbox[b]) t.near.push_back(e.first);
    });
  std::sort(t.near.begin(), t.near.end());
  t.near.erase(std::unique(t.near.begin(), t.near.end()), t.near.end());
  for (int m : t.near)
    if (static_cast<std::size_t>(m) != skip)
      u += pairofguests(t, framework.cell, g, molecules[static_cast<std::size_t>(m)]);
  return u;
}

void guestsboxed(GuestTables& t, const Cell& cell, const std::vector<Guest>& molecules)
{
  t.guestbox.assign(t.box.size(), {});
  t.count.assign(t.sitetype.size(), 0);
  for (std::size_t m = 0; m < molecules.size(); ++m) guestsinsert(t, cell, molecules, m);
}

void guestsinsert(GuestTables& t, const Cell& cell, const std::vector<Guest>& molecules, std::size_t m)
{
  const Guest& g = molecules[m];
  ++t.count[static_cast<std::size_t>(g.component)];
  for (std::size_t k = 0; k < g.sites.size(); ++k)
    t.guestbox[static_cast<std::size_t>(boxof(t, cell, g.sites[k]))].push_back(
        {static_cast<int>(m), static_cast<int>(k)});
}

namespace {

void takeout(GuestTables& t, const Cell& cell, const Guest& g, std::size_t m)
{
  for (std::size_t k = 0; k < g.sites.size(); ++k) {
    std::vector<std::pair<int, int>>& box = t.guestbox[static_cast<std::size_t>(boxof(t, cell, g.sites[k]))];
    const auto at = std::find(box.begin(), box.end(), std::pair<int, int>(static_cast<int>(m), static_cast<int>(k)));
    if (at != box.end()) box.erase(at);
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
    for (std::size_t k = 0; k < g.sites.size(); ++k)
      for (std::pair<int, int>& e : t.guestbox[static_cast<std::size_t>(boxof(t, cell, g.sites[k]))])
        if (e.first == static_cast<int>(last) && e.second == static_cast<int>(k)) e.first = static_cast<int>(m);
    molecules[m] = std::move(molecules[last]);
  }
  molecules.pop_back();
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
  double u = 0.0;
  for (std::size_t m = 0; m < molecules.size(); ++m) {
    const Guest& g = molecules[m];
    const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
    for (std::size_t k = 0; k < g.sites.size(); ++k) u += sitewithframework(t, framework, types[k], g.sites[k]);
    for (std::size_t n = 0; n < m; ++n) u += pairofguests(t, framework.cell, g, molecules[n]);
  }
  return u;
}

double guestswithatoms(const GuestTables& t, const Structure& framework, const std::vector<Guest>& molecules,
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

void guestbinmoved(GuestTables& t, const Structure& framework, int i, const Vector& oldcart)
{
  if (t.atomspecies[static_cast<std::size_t>(i)] < 0) return;
  std::vector<GuestFrameworkEntry>& from = t.box[static_cast<std::size_t>(boxof(t, framework.cell, oldcart))];
  const auto at =
      std::find_if(from.begin(), from.end(), [&](const GuestFrameworkEntry& e) { return e.atom == i; });
  if (at != from.end()) from.erase(at);
  boxatom(t, framework, i);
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
  return totalguestenergy(tables, framework, molecules) + guesttailenergy(tables, molecules);
}

}  // namespace vornax
