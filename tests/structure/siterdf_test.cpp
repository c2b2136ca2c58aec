// The sites of a structure: atoms of one element on one place are one site
// (across the cell's faces too), another element on the same place is a site
// of its own, and every site is counted by the RDF, reactive virtual or not.
#include <gtest/gtest.h>

#include <vector>

#include <vornax/structure/rdf.h>
#include <vornax/structure/siterdf.h>
#include "structfixtures.h"
#include "support/capture.h"

using namespace vornax;

TEST(SiteRdf, OneAtomPerSiteOfOneElement)
{
  // 10 A cube. Atoms 1-3 o on one place (one 0.03 A off), 4 an o 1 A away,
  // 5 and 6 o across the face x = 0 (0.002 A apart), 7 a zn on the o's place.
  Structure s = smallstructure({10, 10, 10, 90, 90, 90},
                               {makeatom("o", 0.2, 0, 0), makeatom("o", 0.2, 0, 0), makeatom("o", 0.203, 0, 0),
                                makeatom("o", 0.3, 0, 0), makeatom("o", 0.9999, 0.5, 0.5),
                                makeatom("o", 0.0001, 0.5, 0.5), makeatom("zn", 0.2, 0, 0)});
  // TRANSFORM's copies are reactive virtual: the run's RDF skips them.
  s.atoms[1].role = rolereactivevirtual;
  s.atoms[4].role = rolereactivevirtual;
  s.atoms[5].role = rolereactivevirtual;
  std::vector<int> siteof;
  const Structure sites = sitesof(s, sitetolerance, siteof);
  EXPECT_EQ(siteof, (std::vector<int>{0, 0, 0, 1, 2, 2, 3}));
  ASSERT_EQ(sites.atoms.size(), 4u);
  for (const Atom& a : sites.atoms) EXPECT_NE(a.role, rolereactivevirtual);
  EXPECT_EQ(sites.atoms[3].role, rolemetal);
  EXPECT_EQ(sites.atoms[2].cart.x, s.atoms[4].cart.x);  // at its first atom

  // Site pairs below 2 A: o-o 1 A (sites 0, 1), o-zn 0 A and 1 A (site 3
  // with 0 and 1). The run's RDF of s: its o 1, 3, 4 (three o on two places
  // at 0.03 A, 1 A and 0.97 A) and zn, without the virtual copies.
  CaptureErr quiet;
  RDF site, plain;
  ASSERT_TRUE(computesiteRDF(quiet.log, s, 0.1, 2.0, site));
  ASSERT_TRUE(computeRDF(quiet.log, s, 0.1, 2.0, plain));
  const auto pairs = [](const std::vector<int>& counts) {
    int n = 0;
    for (int k : counts) n += k;
    return n;
  };
  EXPECT_EQ(pairs(site.total), 3);
  EXPECT_EQ(site.total[0], 1);   // zn on its o
  EXPECT_EQ(site.total[10], 2);  // the 1 A pairs
  EXPECT_EQ(pairs(plain.total), 6);
}
