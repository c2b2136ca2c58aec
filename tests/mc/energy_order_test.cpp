// The pair sums against their plain form: every candidate of the box walk
// (walk order, list order within a box) given its terms with the image of
// wrapcartdel and pot, nothing passed over early. Whatever the sums skip to
// save time must leave the same doubles, summed in the same order, on cubic,
// orthorhombic, skewed and narrow cells, with atoms on box faces too; the
// run's sums in index order through pair lists agree with them to rounding
// and depend on nothing but the structure as it is (the packed copy's and the
// lists' own tests are packedgrid_test.cpp and pairlists_test.cpp).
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
#include "support/potentialtext.h"

#include "mc/plainsums.h"

using namespace vornax;
using namespace vornax::plainsums;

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
