// The pair sums against their plain form: every candidate of the box walk
// (walk order, list order within a box) given its terms with the image of
// wrapcartdel and pot, nothing passed over early. Whatever the sums skip to
// save time must leave the same doubles, summed in the same order, on cubic,
// orthorhombic, skewed and narrow cells, with atoms on box faces too; the
// run's sums in index order through pair lists agree with them to rounding
// and depend on nothing but the structure as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <vornax/core/text.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/packedgrid.h>
#include <vornax/mc/potentials.h>
#include <vornax/structure/boxwalk.h>
#include <vornax/structure/readcif.h>
#include "structure/structfixtures.h"
#include "support/capture.h"
#include "support/e2e.h"
#include "support/packedsums.h"
#include "support/potentialtext.h"

using namespace vornax;

namespace {

// ---------------------------------------------------------------- the plain form

double image2(const Structure& s, const Atom& from, const Atom& to) { return sq(s.cell.wrapcartdel(to.cart - from.cart)); }

bool plainshadowed(const Structure& s, int v, const Atom& partner, double d2)
{
  const Atom& a = s.atoms[static_cast<std::size_t>(v)];
  if (a.role != rolereactivevirtual) return false;
  for (int c : a.inclusters)
    for (int m : s.clusters[static_cast<std::size_t>(c)].members) {
      const Atom& like = s.atoms[static_cast<std::size_t>(m)];
      if (m != v && like.role == a.role && like.elem == a.elem && image2(s, like, partner) < d2) return true;
    }
  return false;
}

// The terms of owner i with atom q, in the order of i's lists.
double plainterms(const Structure& s, const MCPotentials& p, int i, int q)
{
  const Atom& a = s.atoms[static_cast<std::size_t>(i)];
  const Atom& b = s.atoms[static_cast<std::size_t>(q)];
  if (bonded(a, b)) return 0.0;
  double total = 0.0;
  const std::vector<int>& partners = p.partner[static_cast<std::size_t>(i)];
  for (std::size_t n = 0; n < partners.size(); ++n) {
    if (partners[n] < 0 || partners[n] != b.elem) continue;
    const MCPot& pot = p.mcpot[static_cast<std::size_t>(p.whichpot[static_cast<std::size_t>(i)][n])];
    if (!riderpairsbylist(pot.rider, a.role, b.role)) continue;
    const double d2 = image2(s, a, b);
    if (!(d2 <= pot.dist.back() * pot.dist.back())) continue;
    if (plainshadowed(s, i, b, d2) || plainshadowed(s, q, a, d2)) continue;
    total += pot.pot(std::sqrt(d2));
  }
  return total;
}

double plainreach(const Structure& s, const MCPotentials& p) { return std::ceil(p.maxr / s.cell.gridmin); }

double plainenergy(const Structure& s, const MCPotentials& p)
{
  double total = 0.0;
  for (std::size_t n = 0; n < s.atoms.size(); ++n) {
    if (!p.inapot[n]) continue;
    const int i = static_cast<int>(n);
    forneighbouratoms(s, s.atoms[n], plainreach(s, p), [&](int q) {
      if (q > i && p.inapot[static_cast<std::size_t>(q)]) total += plainterms(s, p, i, q);
    });
  }
  return total;
}

double plainmoving(const Structure& s, const MCPotentials& p, const std::vector<int>& moving)
{
  double total = 0.0;
  for (int m : moving) {
    if (!p.inapot[static_cast<std::size_t>(m)]) continue;
    forneighbouratoms(s, s.atoms[static_cast<std::size_t>(m)], plainreach(s, p), [&](int q) {
      if (q != m && p.inapot[static_cast<std::size_t>(q)] && !isin(q, moving)) total += plainterms(s, p, m, q);
    });
  }
  return total;
}

// ---------------------------------------------------------------- fixtures


// Ranges from 1.5 to 12 A, so that owners reach very different distances,
// with riders, a species (h) that pairs with one other only, and one (n)
// that carries nothing.
const char* mixedpotentials =
    "pot c c\n0.8 40\n1.5 -2\n3 -1\n12 0\nend\n"
    "pot c o 1\n1 10\n2 -3\n7 0\nend\n"
    "pot c o 2\n1 12\n2.5 -4\n6.5 0\nend\n"
    "pot o o 22\n1 5\n3 -6\n5 0\nend\n"
    "pot o zn\n1.5 30\n2 -20\n4 -2\n8 0\nend\n"
    "pot zn zn 0\n2 8\n7.5 0\nend\n"
    "pot o o 12\n1 3\n6 0\nend\n"
    "pot h h\n0.5 3\n1.0 -1\n1.5 0\nend\n";

// A coordinate drawn at random, or (one time in four) on a face of a grid
// box or of the cell, where rounding decides the box and the image.
double coordinate(std::mt19937& rng, int boxes)
{
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (rng() % 4 != 0) return u(rng);
  const int face = static_cast<int>(rng() % static_cast<unsigned>(boxes + 1));
  const double nudge[] = {0.0, 1e-15, -1e-15, 1e-12};
  return wrapfracposcomponent(static_cast<double>(face) / boxes + nudge[rng() % 4]);
}

Structure randommixed(const std::vector<double>& params, int n, unsigned seed)
{
  std::mt19937 rng(seed);
  const char* names[] = {"c", "o", "zn", "h", "n"};
  Structure probe;
  probe.cell.params = params;
  {
    CaptureErr quiet;
    probe.cell.makecell(quiet.log);
    probe.cell.makestar(quiet.log);
    probe.cell.makegrid(quiet.log);
  }
  std::vector<Atom> atoms;
  for (int i = 0; i < n; ++i) {
    const double x = coordinate(rng, probe.cell.nx), y = coordinate(rng, probe.cell.ny);
    const double z = coordinate(rng, probe.cell.nz);
    atoms.push_back(makeatom(names[rng() % 5], x, y, z));
  }
  Structure s;
  s.elements = {Element("c", 0, 0.7), Element("o", 1, 0.6), Element("zn", -1, 1.2), Element("h", 0, 0.3),
                Element("n", 1, 0.7)};
  s.cell.params = params;
  s.atoms = atoms;
  {
    CaptureErr quiet;
    EXPECT_TRUE(s.initialise(quiet.log, 3.0)) << quiet.str();
  }
  for (Atom& a : s.atoms)
    if (a.role == 1 && rng() % 2 == 0) a.role = 2;
  for (int i = 0; i + 2 < n; i += 3)
    if (rng() % 3 != 0) {
      Cluster c;
      c.members = {i, i + 1, i + 2};
      for (int m : c.members) s.atoms[static_cast<std::size_t>(m)].inclusters.push_back(static_cast<int>(s.clusters.size()));
      s.clusters.push_back(c);
    }
  return s;
}

struct CellCase {
  const char* what;
  std::vector<double> params;
  int atoms;
};

const CellCase cellcases[] = {
    {"cubic", {21, 21, 21, 90, 90, 90}, 400},
    {"orthorhombic", {13, 27, 18.5, 90, 90, 90}, 400},
    {"monoclinic", {16, 19, 14, 90, 117, 90}, 350},
    {"skewed triclinic", {17, 19, 23, 70, 110, 125}, 400},
    {"very skewed triclinic", {15, 16, 30, 60, 62, 58}, 300},
    {"narrow orthogonal", {4.5, 5, 6.5, 90, 90, 90}, 40},
    {"narrow triclinic", {5.5, 4, 7, 75, 100, 110}, 40},
    {"long thin", {3.5, 4, 40, 90, 90, 90}, 80},
};

}  // namespace

TEST(EnergyOrder, SumsEqualTheirPlainFormBitForBit)
{
  for (const CellCase& cc : cellcases) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(testing::Message() << cc.what << ", seed " << seed);
      Structure s = randommixed(cc.params, cc.atoms, seed);
      const MCPotentials p = potentialsfromtext(s, mixedpotentials);
      const double whole = plainenergy(s, p);
      ASSERT_NE(whole, 0.0);
      EXPECT_EQ(mcenergy(s, p), whole);
      std::mt19937 rng(seed + 100);
      for (int k = 0; k < 6; ++k) {
        std::vector<int> moving;
        // A cluster, a few scattered atoms, or both.
        if (k % 2 == 0 && !s.clusters.empty()) moving = s.clusters[rng() % s.clusters.size()].members;
        for (int t = 0; t < (k % 3) + 1; ++t) insertIfNotIn(static_cast<int>(rng() % s.atoms.size()), moving);
        EXPECT_EQ(mc_moving_energy(moving, s, p), plainmoving(s, p, moving));
      }
    }
  }
}

TEST(EnergyOrder, RealFrameworkSumsEqualTheirPlainForm)
{
  Structure s;
  s.elements = {Element("zn", -1, 1.1), Element("n", 1, 0.8), Element("c", 0, 0.7), Element("h", 0, 0.4)};
  {
    CaptureErr quiet;
    ASSERT_TRUE(readcif(quiet.log, s, datapath("p1/ZIF-8.cif")));
    ASSERT_TRUE(s.initialise(quiet.log, 3.0));
  }
  int nitrogens = 0;
  for (Atom& a : s.atoms)
    if (a.name == "n" && ++nitrogens % 3 == 0) a.role = 2;
  const int n = static_cast<int>(s.atoms.size());
  for (int i = 0; i + 5 < n; i += 6) {
    Cluster c;
    c.members = {i, i + 1, i + 2, i + 3, i + 4, i + 5};
    for (int m : c.members) s.atoms[static_cast<std::size_t>(m)].inclusters.push_back(static_cast<int>(s.clusters.size()));
    s.clusters.push_back(c);
  }
  // The example's short n-n joint beside contacts of 6 and 12 A.
  const MCPotentials p = potentialsfromtext(s,
                               "pot n n 12\n0.0 -100.0\n0.3 -85.0\n0.6 -50.0\n1.0 -15.0\n1.5 0.0\nend\n"
                               "pot h h\n2.2 2.90\n2.5 0.160\n2.886 -0.184\n3.5 -0.0973\n6.0 0.0\nend\n"
                               "pot c c\n3.0 4.87\n3.4 0.104\n3.851 -0.439\n6.0 -0.0590\n12.0 0.0\nend\n"
                               "pot c h\n2.6 3.66\n3.0 0.0\n3.367 -0.284\n6.0 0.0\nend\n"
                               "pot zn n\n1.8 40\n2.0 -30\n3 -5\n6 0\nend\n");
  const double whole = plainenergy(s, p);
  ASSERT_NE(whole, 0.0);
  EXPECT_EQ(mcenergy(s, p), whole);
  for (int first = 0; first + 5 < n; first += 42) {
    const std::vector<int> linker = {first, first + 1, first + 2, first + 3, first + 4, first + 5};
    EXPECT_EQ(mc_moving_energy(linker, s, p), plainmoving(s, p, linker));
  }
}

// ---------------------------------------------------------------- the run's packed grid

namespace {

// Puts atom i at fractional position f (wrapped into the cell as a move
// leaves it), its grid box and the packed copy kept in step as the run keeps them.
void putatom(Structure& s, PackedGrid& g, int i, const Vector& f)
{
  Atom& a = s.atoms[static_cast<std::size_t>(i)];
  s.gridremove(i);
  a.cart = s.cell.wrapcartpos(s.cell.fractocart(f));
  a.frac = s.cell.carttofrac(a.cart);
  a.gridx = s.cell.fracNx(a.frac.x);
  a.gridy = s.cell.fracNy(a.frac.y);
  a.gridz = s.cell.fracNz(a.frac.z);
  s.gridreplace(i);
  packedmove(g, s, i);
}

}  // namespace

TEST(EnergyOrder, PackedGridSumsEqualTheirPlainFormBitForBitAsAtomsMove)
{
  for (const CellCase& cc : cellcases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << cc.what << ", seed " << seed);
      Structure s = randommixed(cc.params, cc.atoms, seed);
      // Some atoms in two clusters, so that the cluster test cannot stop at one.
      const int n = static_cast<int>(s.atoms.size());
      for (int i = 1; i + 4 < n; i += 17) {
        Cluster c;
        c.members = {i, i + 4};
        for (int m : c.members) s.atoms[static_cast<std::size_t>(m)].inclusters.push_back(static_cast<int>(s.clusters.size()));
        s.clusters.push_back(c);
      }
      const MCPotentials p = potentialsfromtext(s, mixedpotentials);
      PackedGrid g;
      packedbuild(g, s, p);
      ASSERT_EQ(packedenergy(g, s, p), plainenergy(s, p));
      std::mt19937 rng(seed + 300);
      std::uniform_real_distribution<double> u(0.0, 1.0);
      for (int step = 0; step < 120; ++step) {
        std::vector<int> moving;
        if (step % 3 != 2 && !s.clusters.empty()) moving = s.clusters[rng() % s.clusters.size()].members;
        else moving = {static_cast<int>(rng() % s.atoms.size())};
        ASSERT_EQ(packedmovingenergy(g, moving, s, p), plainmoving(s, p, moving));
        // Small shifts, shifts across the cell, and landings on box and cell faces.
        const int kind = static_cast<int>(rng() % 3);
        const Vector shift = kind == 0 ? Vector(0.03 * (u(rng) - 0.5), 0.03 * (u(rng) - 0.5), 0.03 * (u(rng) - 0.5))
                                       : Vector(u(rng), u(rng), u(rng));
        for (int m : moving) {
          Vector f = s.atoms[static_cast<std::size_t>(m)].frac + shift;
          if (kind == 2) {
            f.x = std::floor(f.x * s.cell.nx) / s.cell.nx;
            f.z = static_cast<double>(rng() % 2);
          }
          putatom(s, g, m, f);
        }
        ASSERT_EQ(packedmovingenergy(g, moving, s, p), plainmoving(s, p, moving)) << "step " << step;
        std::vector<int> other;
        for (int t = 0; t < 4; ++t) insertIfNotIn(static_cast<int>(rng() % s.atoms.size()), other);
        ASSERT_EQ(packedmovingenergy(g, other, s, p), plainmoving(s, p, other)) << "step " << step;
        if (step % 30 == 29) {
          ASSERT_EQ(packedenergy(g, s, p), plainenergy(s, p)) << "step " << step;
          // A copy made afresh from the moved structure agrees with the one kept in step.
          PackedGrid fresh;
          packedbuild(fresh, s, p);
          ASSERT_EQ(packedmovingenergy(fresh, moving, s, p), packedmovingenergy(g, moving, s, p));
        }
      }
    }
  }
}

TEST(EnergyOrder, PackedSplineGivesThePotentialsOwnValues)
{
  // The example's tables, tables of many uneven keypoints, and one whose
  // narrowest interval is too narrow for a bin per keypoint.
  std::string text = mixedpotentials;
  text += "pot c n\n0.5 9\n0.5001 8\n0.6 1\n2 -1\n900 0\nend\n";
  text += "pot n n\n";
  for (int k = 0; k < 60; ++k) text += std::to_string(1.0 + 0.05 * k + 0.004 * (k % 7)) + " " + std::to_string(std::sin(k) * 3) + "\n";
  text += "8.0 0\nend\n";
  Structure s = randommixed({21, 21, 21, 90, 90, 90}, 40, 1);
  const MCPotentials p = potentialsfromtext(s, text);
  ASSERT_GE(p.mcpot.size(), 10u);
  std::mt19937 rng(5);
  for (const MCPot& pot : p.mcpot) {
    SCOPED_TRACE(pot.pothead());
    const PackedSpline sp = packedspline(pot);
    EXPECT_TRUE(sp.usable);
    std::vector<double> rs = {-1.0, 0.0, pot.dist.back() + 1.0, std::numeric_limits<double>::infinity()};
    for (double d : pot.dist)
      for (double r = std::nextafter(std::nextafter(d, -1.0), -1.0), k = 0; k < 5; ++k, r = std::nextafter(r, 1e9))
        rs.push_back(r);
    const double span = pot.dist.back() - pot.dist.front();
    for (std::size_t b = 0; b <= sp.binstart.size(); ++b) {
      const double edge = pot.dist.front() + static_cast<double>(b) / sp.binscale;
      rs.push_back(edge);
      rs.push_back(std::nextafter(edge, -1.0));
      rs.push_back(std::nextafter(edge, 1e9));
    }
    std::uniform_real_distribution<double> u(pot.dist.front() - 0.1 * span, pot.dist.back() + 0.1 * span);
    for (int k = 0; k < 20000; ++k) rs.push_back(u(rng));
    for (double r : rs) {
      const double want = pot.pot(r), got = splineat(sp, pot, r);
      ASSERT_TRUE(want == got || (want != want && got != got)) << std::setprecision(17) << r;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(splineat(sp, pot, nan)) == std::isnan(pot.pot(nan)));
  }
}

// ---------------------------------------------------------------- pair lists and the canonical order

namespace {

// a and b agree to 1e-10 relative (exactly when b is 0).
::testing::AssertionResult agrees(double a, double b)
{
  if (a == b || std::fabs(a - b) <= 1e-10 * std::fabs(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::setprecision(17) << a << " against the plain " << b;
}

// Every carrying atom within owner i's longest range by the image of the sums,
// by index: a scan over all atoms.
std::vector<int> brutepartners(const Structure& s, const MCPotentials& p, int i)
{
  double range2 = 0.0;
  for (int j : p.whichpot[static_cast<std::size_t>(i)]) {
    const double r = p.mcpot[static_cast<std::size_t>(j)].dist.back();
    range2 = std::max(range2, r * r);
  }
  std::vector<int> found;
  for (std::size_t q = 0; q < s.atoms.size(); ++q)
    if (static_cast<int>(q) != i && p.inapot[q] && image2(s, s.atoms[static_cast<std::size_t>(i)], s.atoms[q]) <= range2)
      found.push_back(static_cast<int>(q));
  return found;
}

// A structure with some atoms in two clusters, as the packed grid test makes it.
Structure doublyclustered(const CellCase& cc, unsigned seed)
{
  Structure s = randommixed(cc.params, cc.atoms, seed);
  const int n = static_cast<int>(s.atoms.size());
  for (int i = 1; i + 4 < n; i += 17) {
    Cluster c;
    c.members = {i, i + 4};
    for (int m : c.members) s.atoms[static_cast<std::size_t>(m)].inclusters.push_back(static_cast<int>(s.clusters.size()));
    s.clusters.push_back(c);
  }
  return s;
}

}  // namespace

TEST(EnergyOrder, ListSumsAgreeWithThePlainFormAndDependOnlyOnTheStructure)
{
  // Skins from a tenth of an angstrom (lists made afresh nearly every step) to the run's own.
  for (double skin : {0.1, 0.4, pairlistskin}) {
    for (const CellCase& cc : cellcases) {
      for (unsigned seed = 1; seed <= (skin == pairlistskin ? 2u : 1u); ++seed) {
        SCOPED_TRACE(testing::Message() << cc.what << ", seed " << seed << ", skin " << skin);
        Structure s = doublyclustered(cc, seed);
        const MCPotentials p = potentialsfromtext(s, mixedpotentials);
        PackedGrid g;
        packedbuild(g, s, p);
        listbuild(g, s, skin);
        ASSERT_TRUE(agrees(listenergy(g, s, p), plainenergy(s, p)));
        std::mt19937 rng(seed + 500);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        long long refreshedbefore = g.lists.refreshed;
        for (int step = 0; step < 60; ++step) {
          std::vector<int> moving;
          if (step % 3 != 2 && !s.clusters.empty()) moving = s.clusters[rng() % s.clusters.size()].members;
          else moving = {static_cast<int>(rng() % s.atoms.size())};
          const double before = listmovingenergy(g, moving, s, p);
          ASSERT_TRUE(agrees(before, plainmoving(s, p, moving))) << "step " << step;
          // Small shifts (within and beyond half the skin), shifts across the
          // cell, landings on box and cell faces; one trial in three is
          // undone, as a rejected trial is.
          const int kind = static_cast<int>(rng() % 3);
          const double small = 0.06 * (u(rng) - 0.5);
          const Vector shift = kind == 0 ? Vector(small, -small, 0.5 * small) : Vector(u(rng), u(rng), u(rng));
          std::vector<Vector> saved;
          for (int m : moving) {
            saved.push_back(s.atoms[static_cast<std::size_t>(m)].frac);
            Vector f = s.atoms[static_cast<std::size_t>(m)].frac + shift;
            if (kind == 2) {
              f.x = std::floor(f.x * s.cell.nx) / s.cell.nx;
              f.z = static_cast<double>(rng() % 2);
            }
            putatom(s, g, m, f);
          }
          const double after = listmovingenergy(g, moving, s, p);
          ASSERT_TRUE(agrees(after, plainmoving(s, p, moving))) << "step " << step;
          // Lists made afresh from the structure as it is give the same doubles.
          if (step % 2 == 0) {
            PackedGrid fresh;
            packedbuild(fresh, s, p);
            listbuild(fresh, s, skin);
            ASSERT_EQ(listmovingenergy(fresh, moving, s, p), after) << "step " << step;
            // So does a copy without lists (partners from the grid), as the
            // run sums after an accepted volume trial.
            PackedGrid bare;
            packedbuild(bare, s, p);
            ASSERT_EQ(listmovingenergy(bare, moving, s, p), after) << "step " << step;
            ASSERT_FALSE(bare.lists.on);
          }
          if (step % 3 == 1)
            for (std::size_t k = 0; k < moving.size(); ++k) putatom(s, g, moving[k], saved[k]);
          std::vector<int> other;
          for (int t = 0; t < 4; ++t) insertIfNotIn(static_cast<int>(rng() % s.atoms.size()), other);
          const double elsewhere = listmovingenergy(g, other, s, p);
          ASSERT_TRUE(agrees(elsewhere, plainmoving(s, p, other))) << "step " << step;
          PackedGrid fresh;
          packedbuild(fresh, s, p);
          listbuild(fresh, s, skin);
          ASSERT_EQ(listmovingenergy(fresh, other, s, p), elsewhere) << "step " << step;
          if (step % 30 == 29) {
            const double whole = listenergy(g, s, p);
            ASSERT_TRUE(agrees(whole, plainenergy(s, p))) << "step " << step;
            ASSERT_EQ(listenergy(fresh, s, p), whole);
            // Every list holds all the partners a scan over all atoms finds.
            for (std::size_t i = 0; i < s.atoms.size(); ++i)
              if (p.inapot[i]) {
                ASSERT_EQ(listpartners(g, s, static_cast<int>(i)), brutepartners(s, p, static_cast<int>(i)))
                    << "atom " << i << ", step " << step;
              }
          }
        }
        // The moves went beyond half the skin, so lists were made afresh on the way.
        EXPECT_GT(g.lists.refreshed, refreshedbefore);
      }
    }
  }
}

TEST(EnergyOrder, ListSumsDoNotDependOnTheOrderOfTheBoxLists)
{
  for (const CellCase& cc : cellcases) {
    SCOPED_TRACE(cc.what);
    Structure s = doublyclustered(cc, 3);
    const MCPotentials p = potentialsfromtext(s, mixedpotentials);
    PackedGrid g;
    packedbuild(g, s, p);
    listbuild(g, s, pairlistskin);
    const double whole = listenergy(g, s, p);
    std::vector<std::vector<int>> sets;
    for (const Cluster& c : s.clusters) sets.push_back(c.members);
    std::vector<double> moving;
    for (const std::vector<int>& set : sets) moving.push_back(listmovingenergy(g, set, s, p));
    // Every box list reversed: the walk meets the atoms in another order.
    Structure reversed = s;
    for (std::vector<int>& box : reversed.cell.grid) std::reverse(box.begin(), box.end());
    PackedGrid r;
    packedbuild(r, reversed, p);
    listbuild(r, reversed, pairlistskin);
    EXPECT_EQ(listenergy(r, reversed, p), whole);
    for (std::size_t k = 0; k < sets.size(); ++k) EXPECT_EQ(listmovingenergy(r, sets[k], reversed, p), moving[k]);
  }
}

TEST(EnergyOrder, ListsMadeAfreshMidwayGiveTheSameEnergiesAsListsKeptThroughout)
{
  // A run's pattern of sums (before the move, after it, undone when rejected)
  // twice over the same moves: once with the lists kept throughout, once with
  // the packed grid and lists made afresh from the structure every 37 trials,
  // as a run resumed from its structures makes them.
  for (const CellCase& cc : cellcases) {
    SCOPED_TRACE(cc.what);
    const Structure start = doublyclustered(cc, 4);
    const MCPotentials p = potentialsfromtext(start, mixedpotentials);
    std::vector<std::vector<double>> energies(2);
    for (int pass = 0; pass < 2; ++pass) {
      Structure s = start;
      PackedGrid g;
      packedbuild(g, s, p);
      listbuild(g, s, pairlistskin);
      std::mt19937 rng(77);
      std::uniform_real_distribution<double> u(-0.5, 0.5);
      for (int trial = 1; trial <= 150; ++trial) {
        if (pass == 1 && trial % 37 == 0) {
          packedbuild(g, s, p);
          listbuild(g, s, pairlistskin);
        }
        const std::vector<int> moving = s.clusters[rng() % s.clusters.size()].members;
        energies[static_cast<std::size_t>(pass)].push_back(listmovingenergy(g, moving, s, p));
        const Vector shift = 0.05 * Vector(u(rng), u(rng), u(rng));
        std::vector<Vector> saved;
        for (int m : moving) {
          saved.push_back(s.atoms[static_cast<std::size_t>(m)].frac);
          putatom(s, g, m, s.atoms[static_cast<std::size_t>(m)].frac + shift);
        }
        energies[static_cast<std::size_t>(pass)].push_back(listmovingenergy(g, moving, s, p));
        if (rng() % 2 == 0)
          for (std::size_t k = 0; k < moving.size(); ++k) putatom(s, g, moving[k], saved[k]);
      }
      energies[static_cast<std::size_t>(pass)].push_back(listenergy(g, s, p));
    }
    ASSERT_EQ(energies[0].size(), energies[1].size());
    for (std::size_t k = 0; k < energies[0].size(); ++k) ASSERT_EQ(energies[0][k], energies[1][k]) << "sum " << k;
  }
}
