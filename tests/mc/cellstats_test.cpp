// The cell's statistics of a constant-pressure run: samples only from the
// second half, the means and block errors, K = kT<V>/<dV^2> with its
// jackknife error, each against the same numbers found here from the
// samples; the checkpoint's words only when gathered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include <vornax/core/archive.h>
#include <vornax/mc/cellstats.h>
#include <vornax/mc/volume.h>

using namespace vornax;

namespace {

Cell cubic(double a)
{
  Cell cell;
  cell.params = {a, a, a, 90.0, 90.0, 90.0};
  setcellvectors(cell, Vector(a, 0, 0), Vector(0, a, 0), Vector(0, 0, a));
  return cell;
}

double square(double x) { return x * x; }

// A fixed function of the trial, so the test can rebuild every sample. The sine spreads the
// volumes, without which <dV^2> would be zero and the modulus would divide by it; the slow drift
// adds to the differences between blocks.
double lengthat(int trial) { return 20.0 + 0.05 * std::sin(0.37 * trial) + 0.0001 * trial; }

}  // namespace

TEST(CellStatistics, MeansErrorsAndBulkModulusOfTheSecondHalf)
{
  const int trials = 400;
  CellStatistics c;
  addcellsample(c, 300, trials, cubic(20.0));  // not gathering: nothing counted
  startcellstatistics(c);
  for (int t = 1; t <= trials; ++t) addcellsample(c, t, trials, cubic(lengthat(t)));
  // The numbers from the samples of trials 201 to 400, 10 blocks of 20.
  std::vector<double> v;
  // Kept in trial order, so block b is entries 20b to 20b + 19: block 0 holds trials 201 to 220.
  for (int t = 201; t <= trials; ++t) v.push_back(std::pow(lengthat(t), 3));
  double sum = 0, sum2 = 0;
  for (double x : v) {
    sum += x;
    sum2 += x * x;
  }
  const double n = static_cast<double>(v.size());
  const double kT = 8.3144621 * 300.0 / 6.02214076e23;
  // Works from a count, a sum and a sum of squares, so it serves the whole set and the set less
  // one block alike. With kT in joules and volumes in A^3 the quotient is in J/A^3, which is 1e30
  // Pa or 1e21 GPa.
  const auto modulus = [&](double s0, double s1, double s2) { return kT * (s1 / s0) / (s2 / s0 - square(s1 / s0)) * 1e21; };
  double blockmeans[10], jack[10], bm = 0, jm = 0;
  for (int b = 0; b < 10; ++b) {
    double s1 = 0, s2 = 0;
    for (int k = 0; k < 20; ++k) {
      s1 += v[static_cast<std::size_t>(20 * b + k)];
      s2 += square(v[static_cast<std::size_t>(20 * b + k)]);
    }
    blockmeans[b] = s1 / 20.0;
    // The modulus of the 180 samples left when block b is taken out.
    jack[b] = modulus(n - 20.0, sum - s1, sum2 - s2);
    bm += blockmeans[b] / 10.0;
    jm += jack[b] / 10.0;
  }
  double be = 0, je = 0;
  for (int b = 0; b < 10; ++b) {
    // Squared error of a mean of ten blocks: the squared deviations over 10 * 9. The jackknife
    // factor is 9/10 instead, because values that share most of their samples differ far less than
    // separate blocks do.
    be += square(blockmeans[b] - bm) / 90.0;
    je += square(jack[b] - jm) * 0.9;
  }
  std::ostringstream out;
  // Enough digits for the printed numbers to be compared to one part in a million.
  out.precision(10);
  writecellstatistics(out, c, trials, 8.3144621, 300.0);
  std::istringstream lines(out.str());
  std::string first, volume, lengths, bulk;
  std::getline(lines, first);
  std::getline(lines, volume);
  std::getline(lines, lengths);
  std::getline(lines, bulk);
  EXPECT_EQ(first, "Cell statistics over trials 201 to 400: 200 samples in 10 blocks, errors from the blocks");
  double mv = 0, ev = 0, k = 0, ek = 0;
  // The label has to match before sscanf can read both numbers, so the wording is checked too.
  ASSERT_EQ(std::sscanf(volume.c_str(), "Mean volume: %lf +- %lf A^3", &mv, &ev), 2) << volume;
  ASSERT_EQ(std::sscanf(bulk.c_str(), "Bulk modulus kT<V>/<dV^2>: %lf +- %lf GPa", &k, &ek), 2) << bulk;
  EXPECT_NEAR(mv, sum / n, 1e-6 * mv);
  EXPECT_NEAR(ev, std::sqrt(be), 1e-6 * ev);
  EXPECT_NEAR(k, modulus(n, sum, sum2), 1e-6 * k);
  EXPECT_NEAR(ek, std::sqrt(je), 1e-6 * ek);
  // Two zero errors would pass the comparison above.
  EXPECT_GT(ek, 0.0);
  EXPECT_EQ(lengths.rfind("Mean cell lengths: a ", 0), 0u);
}

TEST(CellStatistics, CheckpointWordsOnlyWhenGathered)
{
  CellStatistics off;
  WordWriter none;
  ASSERT_TRUE(fields(none, off));
  EXPECT_EQ(none.out, "");
  CellStatistics on;
  startcellstatistics(on);
  // Trial 10 of 10 lies in the second half, so it is counted and the sums have something to carry
  // through the checkpoint.
  addcellsample(on, 10, 10, cubic(21.5));
  WordWriter some;
  ASSERT_TRUE(fields(some, on));
  EXPECT_EQ(some.out.rfind("cellstats 60 ", 0), 0u) << some.out;
  CellStatistics back;
  WordReader reader;
  reader.body = some.out;
  ASSERT_TRUE(fields(reader, back));
  EXPECT_TRUE(back.on);
  EXPECT_EQ(back.sums, on.sums);
}
