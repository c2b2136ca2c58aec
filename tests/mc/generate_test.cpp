// The generated structure in-process: every copy an ideal shape of its length
// in the vertex order of its template, bonds and cluster records in the
// structure's numbering, polyhedra equal to their clusters, every atom inside
// the cell and in its grid box, no two copies closer than the clash distance
// (checked against every pair), and the roles of labelled atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <vornax/bonding/ligands.h>
#include <vornax/bonding/records.h>
#include <vornax/core/random.h>
#include <vornax/mc/generate.h>
#include "support/capture.h"

using namespace vornax;

namespace {

struct Recipe {
  std::vector<Polyspec> polyspec;
  std::vector<Ligand> ligand;
  MCGenerateSettings settings;
};

std::vector<Element> elementtable()
{
  return {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("c", 0, 0.7), Element("n", 1, 0.7),
          Element("cu", -1, 1.1)};
}

// An imidazolate-like five-ring, completed as the driver completes templates.
Ligand imidazolate()
{
  Ligand lig;
  lig.names = {"n", "c", "n", "c", "c"};
  lig.positions = {{-1.092, 0.355, 0}, {0, 1.148, 0}, {1.092, 0.355, 0}, {0.675, -0.929, 0}, {-0.675, -0.929, 0}};
  lig.elements = elementtable();
  Bondspec nc, cnc;
  nc.name = "n";
  nc.partners = {"c"};
  nc.within = 1.6;
  cnc.name = "c";
  cnc.partners = {"n", "c"};
  cnc.within = 1.6;
  CaptureErr quiet;
  EXPECT_TRUE(ligandcluster(quiet.log, lig));
  ligbondfind(quiet.log, lig, {nc, cnc});
  return lig;
}

Ligand loneatom(const char* name)
{
  Ligand lig;
  lig.names = {name};
  lig.positions = {{0.5, 0.5, 0.5}};
  lig.elements = elementtable();
  CaptureErr quiet;
  EXPECT_TRUE(ligandcluster(quiet.log, lig));
  ligbondfind(quiet.log, lig, {});
  return lig;
}

bool generate(const Recipe& recipe, std::uint64_t seed, Structure& s, std::vector<Poly>& MCpoly,
              std::vector<Bondline>& bonds)
{
  Random random;
  s = Structure{};
  s.elements = elementtable();
  initialiseRandom(random, seed);
  CaptureErr quiet;
  return mcgenerate(quiet.log, random, s, recipe.settings, recipe.polyspec, recipe.ligand, MCpoly, bonds);
}

// The member's place relative to the centre atom, by nearest image.
Vector offset(const Structure& s, int centre, int member)
{
  const Cell& c = s.cell;
  const Atom& a = s.atoms[static_cast<std::size_t>(centre)];
  const Atom& b = s.atoms[static_cast<std::size_t>(member)];
  return c.fractocart(wrapfracdel(b.frac - a.frac));
}

// The checks of the ideal shape on the vertex offsets e[1..n-1] from the
// centre (e[0] zero) of a shape of the given type and length L, in the
// template's vertex order.
void expectideal(int type, double L, const std::vector<Vector>& e)
{
  const double tol = 1e-9 * (1 + L * L);
  if (type == shapebar) {
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(std::sqrt(sq(e[1])), L, 1e-9);  // e[1] from member 0 to member 1
    return;
  }
  for (std::size_t j = 1; j < e.size(); ++j) EXPECT_NEAR(sq(e[j]), L * L, tol) << "vertex " << j;
  switch (type) {
    case shapetet:
      ASSERT_EQ(e.size(), 5u);
      for (std::size_t i = 1; i < 5; ++i)
        for (std::size_t j = i + 1; j < 5; ++j) EXPECT_NEAR(dot(e[i], e[j]), -L * L / 3, tol) << i << " " << j;
      // Vertex 3 on the side of 1 x 2, vertex 4 on the other.
      EXPECT_GT(dot(cross(e[1], e[2]), e[3]), 0.0);
      EXPECT_LT(dot(cross(e[1], e[2]), e[4]), 0.0);
      break;
    case shapeoct:
      ASSERT_EQ(e.size(), 7u);
      for (std::size_t j = 1; j <= 3; ++j) EXPECT_NEAR(sq(e[j] + e[j + 3]), 0.0, tol) << j;
      EXPECT_NEAR(dot(e[1], e[2]), 0.0, tol);
      EXPECT_NEAR(sq(cross(e[1], e[2]) / L - e[3]), 0.0, tol);  // w = u x v
      break;
    case shapetri:
      ASSERT_EQ(e.size(), 4u);
      EXPECT_NEAR(sq(e[1] + e[2] + e[3]), 0.0, tol);
      EXPECT_NEAR(dot(e[1], e[2]), -L * L / 2, tol);
      break;
    case shapesqu:
      ASSERT_EQ(e.size(), 5u);
      EXPECT_NEAR(sq(e[1] + e[3]), 0.0, tol);
      EXPECT_NEAR(sq(e[2] + e[4]), 0.0, tol);
      EXPECT_NEAR(dot(e[1], e[2]), 0.0, tol);
      break;
    default: FAIL() << "type " << type;
  }
}

Recipe fullrecipe()
{
  Recipe r;
  r.polyspec = {Polyspec{"zn", "o", shapetet, 1.95}, Polyspec{"cu", "o", shapeoct, 2.05},
                Polyspec{"c", "o", shapetri, 1.3}, Polyspec{"cu", "n", shapesqu, 2.0},
                Polyspec{"o", "o", shapebar, 1.2}};
  r.ligand = {imidazolate(), loneatom("n"), loneatom("o")};
  r.settings.newcellparam = {24, 26, 28, 80, 95, 105};
  r.settings.genN = {10, 6, 8, 5, 7, 12, 9, 0};
  r.settings.gridmin = 3.0;
  r.settings.maxradius = 1.2;
  r.settings.mcvdwtol = 0.1;
  return r;
}

}  // namespace

TEST(Generate, EveryCopyIdealWholeAndApartFromTheOthers)
{
  const Recipe recipe = fullrecipe();
  Structure s;
  std::vector<Poly> MCpoly;
  std::vector<Bondline> bonds;
  ASSERT_TRUE(generate(recipe, 42, s, MCpoly, bonds));

  ASSERT_EQ(MCpoly.size(), recipe.polyspec.size());
  const std::size_t npoly = 10 + 6 + 8 + 5 + 7;
  ASSERT_EQ(s.polys.size(), npoly);
  ASSERT_EQ(s.clusters.size(), npoly + 12 + 9);
  EXPECT_TRUE(s.ghosts.empty());
  EXPECT_TRUE(s.reactive.empty());

  // Copies follow the recipe, each numbering on from the last.
  int next = 0;
  std::size_t k = 0;
  for (std::size_t i = 0; i < recipe.polyspec.size(); ++i) {
    const Polyspec& spec = recipe.polyspec[i];
    for (int copy = 0; copy < recipe.settings.genN[i]; ++copy, ++k) {
      SCOPED_TRACE(testing::Message() << "poly spec " << i + 1 << " copy " << copy + 1);
      const Cluster& c = s.clusters[k];
      const Poly& p = s.polys[k];
      const std::size_t n = MCpoly[i].shape.size();
      ASSERT_EQ(c.members.size(), n);
      for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(c.members[j], next + static_cast<int>(j));
      EXPECT_EQ(p.members, c.members);
      EXPECT_EQ(p.type, spec.type);
      EXPECT_EQ(p.length, spec.length);
      EXPECT_EQ(p.centrename, spec.centrename);
      EXPECT_NEAR(sq(p.centre - c.centre), 0.0, 0.0);
      ASSERT_EQ(p.shape.size(), n);
      for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(sq(p.shape[j] - c.shape[j]), 0.0);

      std::vector<Vector> e;
      for (std::size_t j = 0; j < n; ++j) e.push_back(offset(s, next, next + static_cast<int>(j)));
      expectideal(spec.type, spec.length, e);
      // The cluster's own offsets agree with the atoms' places.
      for (std::size_t j = 0; j < n; ++j) EXPECT_NEAR(sq(c.shape[j] - c.shape[0] - e[j]), 0.0, 1e-18);

      const Atom& centre = s.atoms[static_cast<std::size_t>(next)];
      EXPECT_EQ(centre.name, spec.centrename);
      EXPECT_EQ(centre.inclusters, std::vector<int>{static_cast<int>(k)});
      EXPECT_EQ(centre.rigid, 0);
      std::vector<int> vertices;
      for (std::size_t j = 1; j < n; ++j) {
        const Atom& v = s.atoms[static_cast<std::size_t>(next) + j];
        vertices.push_back(next + static_cast<int>(j));
        EXPECT_EQ(v.name, spec.vertexname);
        EXPECT_EQ(v.bondto, std::vector<int>{next});
        EXPECT_EQ(v.inclusters, std::vector<int>{static_cast<int>(k)});
        EXPECT_EQ(v.vertexof, std::vector<int>{static_cast<int>(j)});
        EXPECT_EQ(v.rigid, 1);
        // Reactive vertices: virtual around a metal, still reactive around c and o.
        const int elementrole = s.elements[static_cast<std::size_t>(v.elem)].role;
        const int expected =
            elementrole == rolereactive && centre.role == rolemetal ? rolereactivevirtual : elementrole;
        EXPECT_EQ(v.role, expected) << v.name << " at " << centre.name;
      }
      EXPECT_EQ(centre.bondto, vertices);
      next += static_cast<int>(n);
    }
  }
  for (std::size_t j = 0; j < recipe.ligand.size(); ++j) {
    const Ligand& lig = recipe.ligand[j];
    for (int copy = 0; copy < recipe.settings.genN[recipe.polyspec.size() + j]; ++copy, ++k) {
      SCOPED_TRACE(testing::Message() << "ligand spec " << j + 1 << " copy " << copy + 1);
      const Cluster& c = s.clusters[k];
      ASSERT_EQ(c.members.size(), lig.atoms.size());
      for (std::size_t m = 0; m < lig.atoms.size(); ++m) {
        EXPECT_EQ(c.members[m], next + static_cast<int>(m));
        const Atom& a = s.atoms[static_cast<std::size_t>(next) + m];
        std::vector<int> bondto = lig.atoms[m].bondto;
        for (int& b : bondto) b += next;
        EXPECT_EQ(a.bondto, bondto);
        EXPECT_EQ(a.inclusters, std::vector<int>{static_cast<int>(k)});
        // Ring N bonded to C stay reactive; a lone reactive atom becomes virtual.
        EXPECT_EQ(a.role, lig.atoms[m].role == rolereactive && lig.atoms[m].bondto.empty() ? rolereactivevirtual
                                                                                         : lig.atoms[m].role);
        // A rigid body: distances as in the template.
        for (std::size_t q = 0; q < lig.atoms.size(); ++q)
          EXPECT_NEAR(sq(offset(s, next + static_cast<int>(q), next + static_cast<int>(m))),
                      sq(lig.positions[m] - lig.positions[q]), 1e-9);
      }
      next += static_cast<int>(lig.atoms.size());
    }
  }
  ASSERT_EQ(s.atoms.size(), static_cast<std::size_t>(next));

  // Inside the cell, in the box the grid lists it in, exactly once.
  std::vector<int> listed(s.atoms.size(), 0);
  for (std::size_t b = 0; b < s.cell.grid.size(); ++b)
    for (int a : s.cell.grid[b]) {
      const Atom& atom = s.atoms[static_cast<std::size_t>(a)];
      EXPECT_EQ(static_cast<int>(b), s.cell.Ngrid(atom.gridx, atom.gridy, atom.gridz));
      ++listed[static_cast<std::size_t>(a)];
    }
  for (std::size_t a = 0; a < s.atoms.size(); ++a) {
    const Atom& atom = s.atoms[a];
    EXPECT_EQ(listed[a], 1) << a;
    for (double f : {atom.frac.x, atom.frac.y, atom.frac.z}) {
      EXPECT_GE(f, 0.0);
      EXPECT_LE(f, 1.0);
    }
    EXPECT_EQ(atom.gridx, s.cell.fracNx(atom.frac.x));
    EXPECT_EQ(atom.gridy, s.cell.fracNy(atom.frac.y));
    EXPECT_EQ(atom.gridz, s.cell.fracNz(atom.frac.z));
    EXPECT_NEAR(sq(atom.cart - s.cell.fractocart(atom.frac)), 0.0, 1e-18);
  }

  // Every pair of atoms of different copies, by brute force: none closer
  // than the clash distance, reactive virtual atoms aside.
  for (std::size_t a = 0; a < s.atoms.size(); ++a)
    for (std::size_t b = a + 1; b < s.atoms.size(); ++b) {
      const Atom& x = s.atoms[a];
      const Atom& y = s.atoms[b];
      if (x.inclusters == y.inclusters || x.role == rolereactivevirtual || y.role == rolereactivevirtual) continue;
      const double D = x.radius + y.radius - recipe.settings.mcvdwtol;
      EXPECT_GE(sq(offset(s, static_cast<int>(a), static_cast<int>(b))), D * D) << a + 1 << " " << b + 1;
    }

  // The bond list from the atoms: one line per bond, lower atom first.
  std::size_t ends = 0;
  for (const Atom& a : s.atoms) ends += a.bondto.size();
  EXPECT_EQ(bonds.size() * 2, ends);
}

TEST(Generate, ACopyIsKeptWholeOrNotAtAll)
{
  Random random;
  // A small cell: many copies fail; every failure must leave nothing behind.
  Recipe r;
  r.polyspec = {Polyspec{"zn", "o", shapeoct, 2.0}};
  r.ligand = {imidazolate()};
  r.settings.newcellparam = {11, 11, 11, 90, 90, 90};
  r.settings.genN = {4, 6};
  r.settings.maxradius = 1.2;
  Structure s;
  std::vector<Poly> MCpoly;
  std::vector<Bondline> bonds;
  std::string text;
  {
    CaptureErr capture;
    s.elements = elementtable();
    initialiseRandom(random, 9);
    ASSERT_TRUE(mcgenerate(capture.log, random, s, r.settings, r.polyspec, r.ligand, MCpoly, bonds));
    text = capture.str();
  }
  EXPECT_NE(text.find("Failed insertion attempt"), std::string::npos) << "the cell should be tight";
  EXPECT_EQ(s.atoms.size(), 4u * 7 + 6u * 5);
  std::size_t gridded = 0;
  for (const auto& box : s.cell.grid) gridded += box.size();
  EXPECT_EQ(gridded, s.atoms.size());
  EXPECT_EQ(s.clusters.size(), 10u);
  EXPECT_EQ(s.polys.size(), 4u);
}

TEST(Generate, TheSameSeedGivesTheSameStructure)
{
  const Recipe recipe = fullrecipe();
  Structure a, b;
  std::vector<Poly> pa, pb;
  std::vector<Bondline> ba, bb;
  ASSERT_TRUE(generate(recipe, 7, a, pa, ba));
  ASSERT_TRUE(generate(recipe, 7, b, pb, bb));
  ASSERT_EQ(a.atoms.size(), b.atoms.size());
  for (std::size_t j = 0; j < a.atoms.size(); ++j) EXPECT_EQ(sq(a.atoms[j].frac - b.atoms[j].frac), 0.0);
}
