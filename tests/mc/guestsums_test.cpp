// The guests' sums against their plain forms. The plain box sum takes the
// boxes of the sums (at least half the cut-off wide, 5 x 5 x 5 about a
// site's box, each once, x outermost) and in each box every framework atom
// in index order, with the image of Cell::wrapcartdel and the table's own
// keypoint search: the sums must be that double, bit for bit, whatever the
// boxes passed over, the arrays, the splines' index and the terms kept for a
// molecule do. The plain all-pairs sum, in atom order, shows the boxes miss
// no term. The sums over the whole of the guests (the whole energy, moving
// framework atoms with every guest, the tail change from the counts) are
// their plain forms bit for bit too. On cubic, small, skewed and narrow
// cells, with sites on and near the faces and the boxes' edges, three
// components (one of two sites, one that meets only some species), guests
// entering, leaving and moving, and framework atoms moving under them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <vornax/mc/guests.h>
#include <vornax/mc/potentials.h>
#include "mc/guesttables.h"
#include "structure/structfixtures.h"
#include "support/capture.h"
#include "support/e2e.h"

using namespace vornax;

namespace {

struct SumCell {
  const char* name;
  std::vector<double> params;
  double cut;
  int atoms;
};

const SumCell cells[] = {
    {"cubic", {30, 30, 30, 90, 90, 90}, 5.5, 900},        // 10 boxes each way
    {"small", {12, 12, 12, 90, 90, 90}, 5.5, 120},        // 4 boxes each way, each visited once
    {"skewed", {21, 23, 26, 70, 80, 65}, 4.6, 700},       // 8 or more boxes each way
    {"narrow", {11.5, 30, 40, 90, 90, 90}, 5.5, 800},     // 4 boxes along a, many along b and c
    {"rhombohedral", {25, 25, 25, 60, 60, 60}, 5.0, 600},
};

// Methane, a two-site nitrogen and argon, which meets c and o but not zn.
bool settings(GuestSettings& g, double cut)
{
  std::ostringstream pots;
  const char* labels[] = {"ch4", "n2", "ar"};
  const double eps[] = {1.23, 0.30, 0.99}, sig[] = {3.73, 3.31, 3.40};
  const char* species[] = {"c", "o", "zn"};
  const double feps[] = {0.44, 0.25, 0.52}, fsig[] = {3.43, 3.12, 2.46};
  for (int a = 0; a < 3; ++a) {
    for (int f = 0; f < 3; ++f)
      if (a != 2 || f != 2)
        pots << ljtable(labels[a], species[f], std::sqrt(eps[a] * feps[f]), 0.5 * (sig[a] + fsig[f]), cut);
    for (int b = a; b < 3; ++b)
      pots << ljtable(labels[a], labels[b], std::sqrt(eps[a] * eps[b]), 0.5 * (sig[a] + sig[b]), cut);
  }
  const std::string potfile = scratchpath("guestsums.pot");
  std::ofstream(potfile) << pots.str();
  CaptureErr quiet;
  g = GuestSettings();
  g.doGuests = true;
  g.potfile = potfile;
  if (!readpotential(quiet.log, potfile, g.pots)) return false;
  const char* files[] = {methaneguest, nitrogenguest, "name argon\nsite ar Ar 39.948 0 0 0\n"};
  for (int c = 0; c < 3; ++c) {
    const std::string path = scratchpath("guestsums" + std::to_string(c) + ".guest");
    std::ofstream(path) << files[c];
    GuestComponent comp;
    std::string problem;
    if (!readguestcomponent(path, comp, problem)) return false;
    g.components.push_back(comp);
  }
  return true;
}

int boxalong(double f, int n) { return std::clamp(static_cast<int>(std::floor(f * n)), 0, n - 1); }

std::array<int, 3> boxof(const Cell& cell, const std::array<int, 3>& bins, const Vector& r)
{
  const Vector f = wrapfracpos(cell.carttofrac(r));
  return {boxalong(f.x, bins[0]), boxalong(f.y, bins[1]), boxalong(f.z, bins[2])};
}

// The boxes of the sums along one axis about box g of n: from -2 up, each once.
std::vector<int> stencil(int g, int n)
{
  std::vector<int> out;
  for (int d = -2; d <= 2; ++d) {
    const int b = ((g + d) % n + n) % n;
    if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  }
  return out;
}

double plainterm(const MCPot* p, double r2, double cut2)
{
  return p != nullptr && r2 < cut2 ? p->pot(std::sqrt(r2)) : 0.0;
}

// The plain box sum of a site of type t at r with the framework.
double plainsite(const GuestTables& t, const Structure& s, int type, const Vector& r)
{
  std::vector<std::vector<std::size_t>> boxes(static_cast<std::size_t>(t.bins[0] * t.bins[1] * t.bins[2]));
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const std::array<int, 3> b = boxof(s.cell, t.bins, s.atoms[i].cart);
    const std::size_t box = static_cast<std::size_t>((b[0] * t.bins[1] + b[1]) * t.bins[2] + b[2]);
    if (t.atomspecies[i] >= 0) boxes[box].push_back(i);
  }
  const std::array<int, 3> own = boxof(s.cell, t.bins, r);
  const double cut2 = t.cut * t.cut;
  double u = 0.0;
  for (int x : stencil(own[0], t.bins[0]))
    for (int y : stencil(own[1], t.bins[1]))
      for (int z : stencil(own[2], t.bins[2]))
        for (std::size_t i : boxes[static_cast<std::size_t>((x * t.bins[1] + y) * t.bins[2] + z)]) {
          const std::size_t species = static_cast<std::size_t>(t.atomspecies[i]);
          const double r2 = sq(s.cell.wrapcartdel(s.atoms[i].cart - r));
          u += plainterm(t.framework[static_cast<std::size_t>(type)][species], r2, cut2);
        }
  return u;
}

// The plain sum of molecule g with the framework and every molecule but skip.
double plainmolecule(const GuestTables& t, const Structure& s, const std::vector<Guest>& molecules, const Guest& g,
                     std::size_t skip)
{
  const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
  const double cut2 = t.cut * t.cut;
  double u = 0.0;
  for (std::size_t k = 0; k < g.sites.size(); ++k) u += plainsite(t, s, types[k], g.sites[k]);
  for (std::size_t m = 0; m < molecules.size(); ++m) {
    if (m == skip) continue;
    const Guest& h = molecules[m];
    const std::vector<int>& htypes = t.sitetype[static_cast<std::size_t>(h.component)];
    double pair = 0.0;
    for (std::size_t k = 0; k < g.sites.size(); ++k)
      for (std::size_t l = 0; l < h.sites.size(); ++l)
        pair += plainterm(t.guest[static_cast<std::size_t>(types[k])][static_cast<std::size_t>(htypes[l])],
                          sq(s.cell.wrapcartdel(h.sites[l] - g.sites[k])), cut2);
    u += pair;
  }
  return u;
}

// The site's sum over every framework atom in index order, no boxes.
double allpairs(const GuestTables& t, const Structure& s, int type, const Vector& r)
{
  double u = 0.0;
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    if (t.atomspecies[i] >= 0)
      u += plainterm(t.framework[static_cast<std::size_t>(type)][static_cast<std::size_t>(t.atomspecies[i])],
                     sq(s.cell.wrapcartdel(s.atoms[i].cart - r)), t.cut * t.cut);
  return u;
}

// Fractional positions on and beside the faces and the boxes' edges, then
// uniform ones; some a little outside the cell, as a molecule's sites may be.
std::vector<Vector> sitesin(const Cell& cell, const std::array<int, 3>& bins, std::mt19937& rng, int uniform)
{
  std::vector<double> special = {0.0, -0.0, 1e-13, 1.0 - 1e-13, 0.5, -0.02, 1.01};
  for (int k = 1; k < bins[0]; ++k) special.push_back(static_cast<double>(k) / bins[0]);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Vector> out;
  for (std::size_t k = 0; k < special.size(); ++k)
    out.push_back(cell.fractocart(Vector(special[k], special[(k * 3 + 1) % special.size()], u(rng))));
  for (double f : special) out.push_back(cell.fractocart(Vector(u(rng), f, f)));
  for (int k = 0; k < uniform; ++k) out.push_back(cell.fractocart(Vector(u(rng), u(rng), u(rng))));
  return out;
}

Guest molecule(const GuestSettings& g, int c, const Vector& centre, Random& random)
{
  Guest m;
  m.component = c;
  m.centre = centre;
  if (g.components[static_cast<std::size_t>(c)].sites.size() > 1) m.q = randomorientation(random);
  placeguest(g.components[static_cast<std::size_t>(c)], m);
  return m;
}

// Every molecule's sum (twice: the second takes its kept framework terms)
// and a test molecule's against the plain sums.
void checkmolecules(GuestTables& t, const Structure& s, const std::vector<Guest>& molecules, const Guest& test)
{
  for (std::size_t m = 0; m < molecules.size(); ++m) {
    const double plain = plainmolecule(t, s, molecules, molecules[m], m);
    ASSERT_EQ(guestenergy(t, s, molecules, molecules[m], m), plain) << "molecule " << m;
    ASSERT_EQ(guestenergy(t, s, molecules, molecules[m], m), plain) << "molecule " << m << " again";
  }
  ASSERT_EQ(guestenergy(t, s, molecules, test, molecules.size()),
            plainmolecule(t, s, molecules, test, molecules.size()));
}

// The plain whole energy: each molecule's framework terms site by site,
// then its pairs with every molecule before it, each pair's own sum.
double plainwhole(const GuestTables& t, const Structure& s, const std::vector<Guest>& molecules)
{
  const double cut2 = t.cut * t.cut;
  double u = 0.0;
  for (std::size_t m = 0; m < molecules.size(); ++m) {
    const Guest& g = molecules[m];
    const std::vector<int>& types = t.sitetype[static_cast<std::size_t>(g.component)];
    for (std::size_t k = 0; k < g.sites.size(); ++k) u += plainsite(t, s, types[k], g.sites[k]);
    for (std::size_t n = 0; n < m; ++n) {
      const Guest& h = molecules[n];
      const std::vector<int>& htypes = t.sitetype[static_cast<std::size_t>(h.component)];
      double pair = 0.0;
      for (std::size_t k = 0; k < g.sites.size(); ++k)
        for (std::size_t l = 0; l < h.sites.size(); ++l)
          pair += plainterm(t.guest[static_cast<std::size_t>(types[k])][static_cast<std::size_t>(htypes[l])],
                            sq(s.cell.wrapcartdel(h.sites[l] - g.sites[k])), cut2);
      u += pair;
    }
  }
  return u;
}

// The plain sum of the moving framework atoms with every guest site, atom
// by atom, molecule by molecule, site by site.
double plainwithatoms(const GuestTables& t, const Structure& s, const std::vector<Guest>& molecules,
                      const std::vector<int>& moving)
{
  double u = 0.0;
  for (int i : moving) {
    const int species = t.atomspecies[static_cast<std::size_t>(i)];
    if (species < 0) continue;
    for (const Guest& g : molecules)
      for (std::size_t k = 0; k < g.sites.size(); ++k)
        u += plainterm(t.framework[static_cast<std::size_t>(t.sitetype[static_cast<std::size_t>(g.component)][k])]
                                  [static_cast<std::size_t>(species)],
                       sq(s.cell.wrapcartdel(s.atoms[static_cast<std::size_t>(i)].cart - g.sites[k])), t.cut * t.cut);
  }
  return u;
}

// The sums over the whole of the guests from their boxes against the plain
// ones: the whole energy, and the guests with framework atoms moving (one,
// a run of neighbours in index order, every fifth, all of them).
void checkwhole(GuestTables& t, const Structure& s, const std::vector<Guest>& molecules)
{
  const double whole = plainwhole(t, s, molecules);
  ASSERT_EQ(guestsenergyboxed(t, s, molecules), whole);
  ASSERT_EQ(totalguestenergy(t, s, molecules), whole);
  std::vector<std::vector<int>> sets = {{static_cast<int>(s.atoms.size() / 2)}, {}, {}, {}};
  for (int i = 0; i < static_cast<int>(s.atoms.size()); ++i) {
    if (i >= 10 && i < 22) sets[1].push_back(i);
    if (i % 5 == 0) sets[2].push_back(i);
    sets[3].push_back(i);
  }
  int met = 0;
  for (const std::vector<int>& moving : sets) {
    const double u = guestswithatoms(t, s, molecules, moving);
    ASSERT_EQ(u, plainwithatoms(t, s, molecules, moving)) << moving.size() << " atoms";
    met += u != 0.0 ? 1 : 0;
  }
  EXPECT_GE(met, 2);  // the atoms meet guests
}

// The tail correction's change from the counts the boxes keep against the
// whole correction before and after, for each component entering and a
// molecule leaving.
void checktail(const GuestSettings& g, const GuestTables& t, const std::vector<Guest>& molecules, Random& random)
{
  const double now = guesttailenergy(t, molecules);
  for (int c = 0; c < 3; ++c) {
    std::vector<Guest> more = molecules;
    more.push_back(molecule(g, c, Vector(1.0, 2.0, 3.0), random));
    ASSERT_EQ(guesttailchange(t, more.back(), 1), guesttailenergy(t, more) - now) << "component " << c;
  }
  if (molecules.empty()) return;
  std::vector<Guest> fewer(molecules.begin() + 1, molecules.end());
  ASSERT_EQ(guesttailchange(t, molecules[0], -1), guesttailenergy(t, fewer) - now);
}

}  // namespace

TEST(GuestSums, SitesWithTheFrameworkAreThePlainBoxSumBitForBit)
{
  for (const SumCell& c : cells) {
    SCOPED_TRACE(c.name);
    const Structure s = randomstructure(c.params, c.atoms, 11);
    GuestSettings g;
    ASSERT_TRUE(settings(g, c.cut));
    const GuestTables t = guesttables(g, s);
    ASSERT_EQ(t.problem, "");
    for (int k = 0; k < 3; ++k) {
      const Vector star = k == 0 ? s.cell.astar : k == 1 ? s.cell.bstar : s.cell.cstar;
      EXPECT_EQ(t.bins[static_cast<std::size_t>(k)],
                std::clamp(static_cast<int>(std::floor(2.0 / std::sqrt(sq(star)) / c.cut)), 1, 64));
    }
    std::mt19937 rng(5);
    int near = 0;
    for (const Vector& r : sitesin(s.cell, t.bins, rng, 150))
      for (int type = 0; type < 3; ++type) {
        const double u = sitewithframework(t, s, type, r);
        ASSERT_EQ(u, plainsite(t, s, type, r)) << "type " << type << " at " << r.x << " " << r.y << " " << r.z;
        EXPECT_NEAR(u, allpairs(t, s, type, r), 1e-9 * std::max(1.0, std::fabs(u)));
        near += u != 0.0 ? 1 : 0;
      }
    EXPECT_GT(near, 100);  // the sites meet atoms
  }
}

TEST(GuestSums, MoleculesEnteringLeavingAndMovingKeepThePlainSums)
{
  for (const SumCell& c : cells) {
    SCOPED_TRACE(c.name);
    const Structure s = randomstructure(c.params, c.atoms / 3, 12);
    GuestSettings g;
    ASSERT_TRUE(settings(g, c.cut));
    // With the tail correction, whose changes are checked as the guests change.
    g.tail = true;
    g.tails = {{"ch4", "ch4", 1.23, 3.73}, {"ch4", "n2", 0.6, 3.5}, {"n2", "n2", 0.3, 3.31},
               {"ar", "c", 0.66, 3.4}, {"ch4", "o", 0.33, 3.4}};
    GuestTables t = guesttables(g, s);
    std::mt19937 rng(7);
    Random random;
    initialiseRandom(random, 3);
    const std::vector<Vector> places = sitesin(s.cell, t.bins, rng, 40);
    std::vector<Guest> molecules;
    for (std::size_t k = 0; k < places.size(); ++k)
      molecules.push_back(molecule(g, static_cast<int>(k % 3), places[k], random));
    guestsboxed(t, s.cell, molecules);
    ASSERT_NO_FATAL_FAILURE(checkmolecules(t, s, molecules, molecule(g, 1, places[3], random)));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int step = 0; step < 60; ++step) {
      const std::size_t m = static_cast<std::size_t>(rng() % molecules.size());
      const Vector place = s.cell.fractocart(Vector(u(rng), u(rng), u(rng)));
      if (step % 3 == 0) {
        // An insertion as a trial makes it: summed first, then put in.
        const Guest in = molecule(g, static_cast<int>(step % 3), place, random);
        ASSERT_EQ(guestenergy(t, s, molecules, in, molecules.size()),
                  plainmolecule(t, s, molecules, in, molecules.size()));
        molecules.push_back(in);
        guestsinsert(t, s.cell, molecules, molecules.size() - 1);
      } else if (step % 3 == 1) {
        guestserase(t, s.cell, molecules, m);
      } else {
        Guest moved = molecules[m];
        moved.centre = place;
        placeguest(g.components[static_cast<std::size_t>(moved.component)], moved);
        ASSERT_EQ(guestenergy(t, s, molecules, moved, m), plainmolecule(t, s, molecules, moved, m));
        const Guest before = molecules[m];
        molecules[m] = moved;
        guestsmoved(t, s.cell, before, molecules, m);
      }
      ASSERT_NO_FATAL_FAILURE(checkmolecules(t, s, molecules, molecule(g, 0, place, random))) << "step " << step;
      if (step % 6 < 3) {
        ASSERT_NO_FATAL_FAILURE(checkwhole(t, s, molecules)) << "step " << step;
      }
      ASSERT_NO_FATAL_FAILURE(checktail(g, t, molecules, random)) << "step " << step;
    }
    EXPECT_NE(guesttailenergy(t, molecules), 0.0);
  }
}

TEST(GuestSums, FrameworkAtomsMovingUnderTheGuestsKeepThePlainSums)
{
  for (const SumCell& c : cells) {
    SCOPED_TRACE(c.name);
    Structure s = randomstructure(c.params, c.atoms / 2, 13);
    GuestSettings g;
    ASSERT_TRUE(settings(g, c.cut));
    GuestTables t = guesttables(g, s);
    std::mt19937 rng(9);
    Random random;
    initialiseRandom(random, 4);
    std::vector<Guest> molecules;
    for (const Vector& r : sitesin(s.cell, t.bins, rng, 20))
      molecules.push_back(molecule(g, static_cast<int>(molecules.size() % 3), r, random));
    guestsboxed(t, s.cell, molecules);
    ASSERT_NO_FATAL_FAILURE(checkmolecules(t, s, molecules, molecules[0]));
    // Atoms moved a little and far, and many into one box, past its room.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int step = 0; step < 40; ++step) {
      const std::size_t i = static_cast<std::size_t>(rng() % s.atoms.size());
      const Vector old = s.atoms[i].cart;
      const Vector f = step % 2 == 0 ? Vector(0.3 + 0.01 * u(rng), 0.4 + 0.01 * u(rng), 0.5 + 0.01 * u(rng))
                                     : Vector(u(rng), u(rng), u(rng));
      s.atoms[i].cart = step % 5 == 4 ? old + Vector(0.1, -0.2, 0.05) : s.cell.fractocart(f);
      guestbinmoved(t, s, static_cast<int>(i), old);
      if (step % 8 == 7) {
        ASSERT_NO_FATAL_FAILURE(checkmolecules(t, s, molecules, molecules[1])) << "step " << step;
      }
      ASSERT_NO_FATAL_FAILURE(checkwhole(t, s, molecules)) << "step " << step;
    }
    for (const Vector& r : sitesin(s.cell, t.bins, rng, 50))
      ASSERT_EQ(sitewithframework(t, s, 0, r), plainsite(t, s, 0, r));
  }
}
