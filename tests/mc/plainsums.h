// The plain form of the pair sums and the fixtures of their tests: every
// candidate of the box walk (walk order, list order within a box) given its
// terms with the image of wrapcartdel and pot, nothing passed over early;
// structures of mixed roles on cubic, orthorhombic, skewed and narrow cells.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

#include <vornax/core/text.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/packedgrid.h>
#include <vornax/mc/potentials.h>
#include <vornax/structure/boxwalk.h>
#include "structure/structfixtures.h"
#include "support/potentialtext.h"

namespace vornax::plainsums {


// ---------------------------------------------------------------- the plain form

inline double image2(const Structure& s, const Atom& from, const Atom& to) { return sq(s.cell.wrapcartdel(to.cart - from.cart)); }

inline bool plainshadowed(const Structure& s, int v, const Atom& partner, double d2)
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
inline double plainterms(const Structure& s, const MCPotentials& p, int i, int q)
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

inline double plainreach(const Structure& s, const MCPotentials& p) { return std::ceil(p.maxr / s.cell.gridmin); }

inline double plainenergy(const Structure& s, const MCPotentials& p)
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

inline double plainmoving(const Structure& s, const MCPotentials& p, const std::vector<int>& moving)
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
inline const char* mixedpotentials =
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
inline double coordinate(std::mt19937& rng, int boxes)
{
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (rng() % 4 != 0) return u(rng);
  const int face = static_cast<int>(rng() % static_cast<unsigned>(boxes + 1));
  const double nudge[] = {0.0, 1e-15, -1e-15, 1e-12};
  return wrapfracposcomponent(static_cast<double>(face) / boxes + nudge[rng() % 4]);
}

inline Structure randommixed(const std::vector<double>& params, int n, unsigned seed)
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


// ---------------------------------------------------------------- the run's packed grid


// Puts atom i at fractional position f (wrapped into the cell as a move
// leaves it), its grid box and the packed copy kept in step as the run keeps them.
inline void putatom(Structure& s, PackedGrid& g, int i, const Vector& f)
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


// ---------------------------------------------------------------- pair lists and the canonical order


// a and b agree to 1e-10 relative (exactly when b is 0).
inline ::testing::AssertionResult agrees(double a, double b)
{
  if (a == b || std::fabs(a - b) <= 1e-10 * std::fabs(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::setprecision(17) << a << " against the plain " << b;
}

// Every carrying atom within owner i's longest range by the image of the sums,
// by index: a scan over all atoms.
inline std::vector<int> brutepartners(const Structure& s, const MCPotentials& p, int i)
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
inline Structure doublyclustered(const CellCase& cc, unsigned seed)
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


}  // namespace vornax::plainsums
