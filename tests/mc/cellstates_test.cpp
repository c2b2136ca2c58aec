// The cell's two states: which state a volume puts the cell in, the visits
// and samples counted on a fixed walk of volumes, and the checkpoint's words
// for the extra sums (a checkpoint without them still reads, and its run
// then shows only the cell's first lines).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/core/archive.h>
#include <vornax/mc/cellstats.h>
#include <vornax/mc/volume.h>

using namespace vornax;

namespace {

Cell cubicofvolume(double v)
{
  const double a = std::cbrt(v);
  Cell cell;
  cell.params = {a, a, a, 90.0, 90.0, 90.0};
  setcellvectors(cell, Vector(a, 0, 0), Vector(0, a, 0), Vector(0, 0, a));
  return cell;
}

std::string closing(const CellStatistics& c, int trials, const CellStates& states)
{
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(3);
  writecellstatistics(out, c, trials, 8.3144621, 300.0, CellReport{false, states});
  return out.str();
}

}  // namespace

TEST(CellStates, TheBandKeepsTheStateTheCellWasIn)
{
  const CellStates band{true, 1000.0, 1100.0};
  struct Case {
    double v;
    int was, now;
  } cases[] = {{999.0, -1, 0}, {1000.0, 1, 0}, {1050.0, -1, -1}, {1050.0, 0, 0},
               {1050.0, 1, 1}, {1100.0, 0, 1},  {1200.0, -1, 1}};
  for (const Case& c : cases) EXPECT_EQ(cellstate(band, c.v, c.was), c.now) << c.v << " from " << c.was;
  const CellStates edge{true, 1000.0, 1000.0};  // one bound: no band
  EXPECT_EQ(cellstate(edge, 1000.0, 1), 0);
  EXPECT_EQ(cellstate(edge, 1000.5, 0), 1);
}

TEST(CellStates, VisitsAndSamplesOfAFixedWalk)
{
  // 40 trials; the second half (21 to 40) in 10 blocks of 2. The walk is
  // wide in the first half, then trembles inside the band (no visit), goes
  // narrow at trial 25, wide at 31, narrow at 37.
  std::vector<double> v(40, 1150.0);
  for (int t = 21; t <= 24; ++t) v[static_cast<std::size_t>(t - 1)] = t % 2 ? 1090.0 : 1010.0;
  for (int t = 25; t <= 30; ++t) v[static_cast<std::size_t>(t - 1)] = t % 2 ? 950.0 : 1050.0;
  for (int t = 31; t <= 36; ++t) v[static_cast<std::size_t>(t - 1)] = 1120.0;
  for (int t = 37; t <= 40; ++t) v[static_cast<std::size_t>(t - 1)] = 900.0;
  const CellStates band{true, 1000.0, 1100.0};
  CellStatistics c;
  startcellstatistics(c);
  for (int t = 1; t <= 40; ++t) addcellsample(c, t, 40, cubicofvolume(v[static_cast<std::size_t>(t - 1)]), {}, band);
  const std::string text = closing(c, 40, band);
  // Wide from trial 1, so the second half starts wide (one visit), stays
  // wide through the band (21-24), narrow 25-30 and 37-40, wide 31-36.
  // Fractions per block of 2: wide 1 1 0 0 0 1 1 1 0 0, mean 0.5.
  EXPECT_NE(text.find("Cell states: narrow at or below 1000.000 A^3, wide at or above 1100.000 A^3\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Narrow state: 10 samples, fraction 0.500 +- 0.167, 2 visits\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Wide state: 10 samples, fraction 0.500 +- 0.167, 2 visits\n"), std::string::npos) << text;
  // Without states: the same sums, no state lines.
  EXPECT_EQ(closing(c, 40, CellStates{}).find("state"), std::string::npos);
}

TEST(CellStates, CheckpointWordsOfTheExtraSums)
{
  CellStatistics on;
  startcellstatistics(on);
  addcellsample(on, 10, 10, cubicofvolume(9000.0), CellSample{-5.0, -2.0, 3.0}, CellStates{true, 8000, 8500});
  WordWriter some;
  ASSERT_TRUE(fields(some, on));
  EXPECT_NE(some.out.find("\ncellblocks 83 "), std::string::npos) << some.out;
  CellStatistics back;
  WordReader reader;
  reader.body = some.out;
  ASSERT_TRUE(fields(reader, back));
  EXPECT_EQ(back.more, on.more);
  // The words of a checkpoint from before the extra sums: they read, and
  // the closing lines stop after the bulk modulus.
  CellStatistics old = on;
  old.more.clear();
  WordWriter before;
  ASSERT_TRUE(fields(before, old));
  EXPECT_EQ(before.out.find("cellblocks"), std::string::npos);
  CellStatistics read;
  WordReader oldreader;
  oldreader.body = before.out;
  ASSERT_TRUE(fields(oldreader, read));
  EXPECT_TRUE(read.on);
  EXPECT_TRUE(read.more.empty());
  addcellsample(read, 10, 10, cubicofvolume(9000.0), CellSample{-5.0, -2.0, 3.0}, CellStates{true, 8000, 8500});
  const std::string text = closing(read, 10, CellStates{true, 8000, 8500});
  EXPECT_NE(text.find("Bulk modulus"), std::string::npos);
  EXPECT_EQ(text.find("Mean cell angles"), std::string::npos) << text;
  // A wrong count of extra sums is refused.
  std::string edited = some.out;
  edited.replace(edited.find("cellblocks 83 "), 14, "cellblocks 82 ");
  WordReader bad;
  bad.body = edited;
  CellStatistics refused;
  EXPECT_FALSE(fields(bad, refused) && bad.ok());
}
