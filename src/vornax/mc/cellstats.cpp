// The cell's statistics of a constant-pressure run (cellstats.h).
#include "cellstats.h"

#include <cmath>
#include <ostream>

#include "volume.h"

namespace vornax {

namespace {

constexpr double avogadro = 6.02214076e23;  // per mol

// Mean and standard error of the block values that have samples.
void blockerror(const std::vector<double>& values, double& mean, double& error)
{
  mean = 0.0;
  error = 0.0;
  if (values.empty()) return;
  for (double v : values) mean += v;
  mean /= static_cast<double>(values.size());
  if (values.size() < 2) return;
  double spread = 0.0;
  for (double v : values) spread += (v - mean) * (v - mean);
  const double n = static_cast<double>(values.size());
  error = std::sqrt(spread / (n - 1.0) / n);
}

// kT <V> / <dV^2> in GPa from sums of V and V^2 over n samples (A^3).
double bulkmodulus(double n, double v, double v2, double kT)
{
  const double mean = v / n;
  const double variance = v2 / n - mean * mean;
  return variance > 0.0 ? kT * mean / variance * 1e21 : 0.0;
}

}  // namespace

void startcellstatistics(CellStatistics& c)
{
  c.on = true;
  c.sums.assign(static_cast<std::size_t>(cellstatblocks * cellstatsums), 0.0);
}

void addcellsample(CellStatistics& c, std::int32_t tried, std::int32_t mctrials, const Cell& cell)
{
  const std::int64_t half = mctrials / 2;
  if (!c.on || tried <= half || c.sums.size() != static_cast<std::size_t>(cellstatblocks * cellstatsums)) return;
  const std::int64_t span = mctrials - half;
  const std::int64_t block = std::min<std::int64_t>(cellstatblocks - 1, (tried - half - 1) * cellstatblocks / span);
  double* s = &c.sums[static_cast<std::size_t>(block * cellstatsums)];
  const double v = cellvolume(cell);
  s[0] += 1.0;
  s[1] += v;
  s[2] += v * v;
  for (int k = 0; k < 3; ++k) s[3 + k] += cell.params[static_cast<std::size_t>(k)];
}

void writecellstatistics(std::ostream& out, const CellStatistics& c, std::int32_t mctrials, double gasconst,
                         double temperature)
{
  if (!c.on || c.sums.size() != static_cast<std::size_t>(cellstatblocks * cellstatsums)) return;
  const double kT = gasconst * temperature / avogadro;  // J
  std::vector<double> columns[4];  // per block: V, a, b, c
  double all[cellstatsums] = {};
  for (int b = 0; b < cellstatblocks; ++b) {
    const double* s = &c.sums[static_cast<std::size_t>(b * cellstatsums)];
    for (int k = 0; k < cellstatsums; ++k) all[k] += s[k];
    if (s[0] == 0.0) continue;
    for (int k = 0; k < 4; ++k) columns[k].push_back(s[k == 0 ? 1 : 2 + k] / s[0]);
  }
  double mean[5], error[5];
  for (int k = 0; k < 4; ++k) blockerror(columns[k], mean[k], error[k]);
  // K is a ratio of the sums, so its error is the jackknife's: K of all the
  // blocks but one, for each block. The variance within one short block
  // would miss the slow drifts of the volume.
  std::vector<double> without;
  for (int b = 0; b < cellstatblocks; ++b) {
    const double* s = &c.sums[static_cast<std::size_t>(b * cellstatsums)];
    if (s[0] == 0.0 || all[0] - s[0] == 0.0) continue;
    without.push_back(bulkmodulus(all[0] - s[0], all[1] - s[1], all[2] - s[2], kT));
  }
  blockerror(without, mean[4], error[4]);
  error[4] *= static_cast<double>(without.size() > 1 ? without.size() - 1 : 0);
  out << "Cell statistics over trials " << mctrials / 2 + 1 << " to " << mctrials << ": " << static_cast<long long>(all[0]) << " samples in "
      << columns[0].size() << " blocks, errors from the blocks" << '\n';
  out << "Mean volume: " << mean[0] << " +- " << error[0] << " A^3" << '\n';
  out << "Mean cell lengths: a " << mean[1] << " +- " << error[1] << " b " << mean[2] << " +- " << error[2] << " c "
      << mean[3] << " +- " << error[3] << " A" << '\n';
  const double k = all[0] > 0.0 ? bulkmodulus(all[0], all[1], all[2], kT) : 0.0;
  out << "Bulk modulus kT<V>/<dV^2>: " << k << " +- " << error[4] << " GPa" << '\n';
}

}  // namespace vornax
