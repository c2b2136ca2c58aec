// The spline tables: the index over a potential's keypoints gives the
// potential's own values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <vornax/mc/energy.h>
#include <vornax/mc/packedgrid.h>
#include <vornax/mc/potentials.h>
#include "mc/plainsums.h"
#include <vornax/mc/splinelanes.h>
#include <vornax/mc/splines.h>

using namespace vornax;
using namespace vornax::plainsums;

TEST(Splines, PackedSplineGivesThePotentialsOwnValues)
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

// Two doubles with the same bits (NaNs of either sign alike).
bool samebits(double x, double y)
{
  if (x != x && y != y) return true;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

TEST(Splines, TermBatchGivesEachTermsOwnValueInEveryLane)
{
  // The example's tables and a finely keyed one (the keypoint search), their
  // terms mixed lane by lane; one spline left unusable (the potential itself);
  // separations on keypoints and bin edges, below the first keypoint, beyond
  // the last, negative, infinite and NaN; batches of every length to 4 x 7 + 3
  // so that the tail after the last whole group of four is met too.
  std::string text = mixedpotentials;
  text += "pot c n\n0.5 9\n0.5001 8\n0.6 1\n2 -1\n900 0\nend\n";
  Structure s = randommixed({21, 21, 21, 90, 90, 90}, 40, 1);
  const MCPotentials p = potentialsfromtext(s, text);
  ASSERT_GE(p.mcpot.size(), 4u);
  std::vector<PackedSpline> splines;
  for (const MCPot& pot : p.mcpot) splines.push_back(packedspline(pot));
  splines[1] = PackedSpline();
  std::mt19937 rng(11);
  std::vector<double> d2s = {-1.0, 0.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  for (const MCPot& pot : p.mcpot)
    for (double d : pot.dist)
      for (double r : {std::nextafter(d, -1.0), d, std::nextafter(d, 1e9)}) d2s.push_back(r * r);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  for (int k = 0; k < 4000; ++k) d2s.push_back(u(rng));
  std::shuffle(d2s.begin(), d2s.end(), rng);
  std::uniform_int_distribution<std::size_t> which(0, splines.size() - 1);
  TermBatch batch;
  batch.splines = splines.data();
  batch.pots = p.mcpot.data();
  const SplineLanes lanes = splinelanes(splines);
  batch.lanes = &lanes;
  for (std::size_t n = 0; n <= 31; ++n) {
    for (std::size_t start = 0; start + n <= d2s.size(); start += n + 1) {
      termroom(batch, n);
      for (std::size_t k = 0; k < n; ++k) {
        batch.d2[k] = d2s[start + k];
        batch.which[k] = static_cast<int>(which(rng));
      }
      const auto check = [&](const char* form) {
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t j = static_cast<std::size_t>(batch.which[k]);
          const double want = splineterm(splines[j], p.mcpot[j], std::sqrt(batch.d2[k]));
          ASSERT_TRUE(samebits(batch.value[k], want))
              << form << " length " << n << " term " << k << " d2 " << std::setprecision(17) << batch.d2[k];
        }
      };
      termbatchplain(batch, n);
      check("plain");
      termbatch(batch, n);
      check("chosen");
      if (termlanes()) {
        termbatchlanes(batch, n);
        check("lanes");
      }
      if (n == 0) break;
    }
  }
  if (!termlanes()) std::printf("this processor has no AVX2: only the plain form was checked\n");
}
