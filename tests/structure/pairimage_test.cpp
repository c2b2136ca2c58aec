// The separations of the sums: the short form for cells with right angles
// against the general one, and the two-lane forms against their scalar ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>

#include <vornax/structure/pairimage.h>
#include "structfixtures.h"

using namespace vornax;

namespace {

Cell madecell(const std::vector<double>& params)
{
  Cell c;
  c.params = params;
  CaptureErr quiet;
  c.makecell(quiet.log);
  c.makestar(quiet.log);
  return c;
}

bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Separations spread over several cells, with a share placed within a hair
// of half a cell along some axis, where the wrap decides between two images.
std::vector<Vector> separations(const Cell& c, int count, unsigned seed)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> spread(-2.0, 2.0), hair(-1e-12, 1e-12);
  std::vector<Vector> out;
  for (int n = 0; n < count; ++n) {
    double f[3] = {spread(gen), spread(gen), spread(gen)};
    if (n % 4 == 0) f[n % 3] = 0.5 + hair(gen);
    out.push_back(c.fractocart(Vector(f[0], f[1], f[2])));
  }
  return out;
}

}  // namespace

TEST(PairImage, OnlyCellsWithRightAnglesTakeTheShortForm)
{
  EXPECT_TRUE(orthoframefits(madecell({21, 21, 21, 90, 90, 90})));
  EXPECT_TRUE(orthoframefits(madecell({3.5, 4, 40, 90, 90, 90})));
  EXPECT_FALSE(orthoframefits(madecell({16, 19, 14, 90, 117, 90})));
  EXPECT_FALSE(orthoframefits(madecell({17, 19, 23, 70, 110, 125})));
  // A thousandth of a degree off is no right angle.
  EXPECT_FALSE(orthoframefits(madecell({21, 21, 21, 90, 90, 90.001})));
}

TEST(PairImage, ShortFormAgreesWithTheGeneralFormToRounding)
{
  for (const std::vector<double>& params : {std::vector<double>{21, 21, 21, 90, 90, 90},
                                            std::vector<double>{13, 27, 18.5, 90, 90, 90},
                                            std::vector<double>{3.5, 4, 40, 90, 90, 90}}) {
    const Cell c = madecell(params);
    const ImageFrame general(c);
    const OrthoFrame ortho(c);
    double worst = 0.0;
    for (const Vector& d : separations(c, 100000, 11)) {
      const double g = general.image2(d), o = ortho.image2(d);
      // Both wrap to the same image: never a difference of a cell.
      ASSERT_LE(std::fabs(g - o), 1e-12 * std::max(g, 1.0)) << std::setprecision(17) << d.x << ' ' << d.y << ' ' << d.z;
      // Relative from 1 A on (no potential acts closer). Both forms round
      // the fractional separation before the wrap takes whole cells off it,
      // so each is a few units of the last place of a separation of two
      // cells away from the exact value: that, not the dropped parts, is
      // the difference.
      worst = std::max(worst, std::fabs(g - o) / std::max(g, 1.0));
    }
    EXPECT_LT(worst, 1e-13) << params[0];
  }
}

#if defined(__SSE2__)
TEST(PairImage, TwoLanesGiveTheScalarSeparationsBitForBit)
{
  for (const std::vector<double>& params : {std::vector<double>{13, 27, 18.5, 90, 90, 90},
                                            std::vector<double>{17, 19, 23, 70, 110, 125}}) {
    const Cell c = madecell(params);
    const ImageFrame general(c);
    const OrthoFrame ortho(c);
    const std::vector<Vector> ds = separations(c, 20000, 5);
    for (std::size_t k = 0; k + 1 < ds.size(); k += 2) {
      const ImageLanes dx{_mm_set_pd(ds[k + 1].x, ds[k].x)}, dy{_mm_set_pd(ds[k + 1].y, ds[k].y)},
          dz{_mm_set_pd(ds[k + 1].z, ds[k].z)};
      double g0, g1, o0, o1;
      ASSERT_TRUE(image2pair(general, dx, dy, dz, g0, g1));
      ASSERT_TRUE(image2pair(ortho, dx, dy, dz, o0, o1));
      EXPECT_TRUE(samebits(g0, general.image2(ds[k])) && samebits(g1, general.image2(ds[k + 1])));
      if (orthoframefits(c)) {
        EXPECT_TRUE(samebits(o0, ortho.image2(ds[k])) && samebits(o1, ortho.image2(ds[k + 1])));
      }
    }
  }
}
#endif

TEST(PairImage, TheLanesComparisonKeepsWhatTheScalarOneKeeps)
{
  for (const std::vector<double>& params : {std::vector<double>{13, 27, 18.5, 90, 90, 90},
                                            std::vector<double>{17, 19, 23, 70, 110, 125}}) {
    const Cell c = madecell(params);
    const ImageFrame general(c);
    const ImageFrameLanes lanes(c);
    const std::vector<Vector> ds = separations(c, 20000, 7);
    const Vector from(1.25, -0.5, 3.0);
    int inlanes = 0;
    for (std::size_t k = 0; k + 1 < ds.size(); k += 2) {
      const Vector p0 = from - ds[k], p1 = from - ds[k + 1];
      // A range that keeps about half of them.
      const double r2 = 0.5 * sq(c.avec + c.bvec + c.cvec) / 4.0;
      double d0 = -1.0, d1 = -1.0, e0 = -1.0, e1 = -1.0;
      const int keep = withineitherend(lanes, from, p0, p1, r2, d0, d1);
      const bool either = image2eitherend(general, from, p0, p1, e0, e1);
      ASSERT_EQ(keep >= 0, either);
      if (keep < 0) continue;
      ++inlanes;
      EXPECT_TRUE(samebits(d0, e0) && samebits(d1, e1));
      EXPECT_EQ(keep, static_cast<int>(e0 < r2) | static_cast<int>(e1 < r2) << 1);
    }
#if defined(__SSE2__)
    EXPECT_GT(inlanes, 9000);
#else
    EXPECT_EQ(inlanes, 0);
#endif
  }
}
