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

// The block's value k of the extra sums over its samples.
double blockmean(const CellStatistics& c, int b, int k)
{
  const double n = c.sums[static_cast<std::size_t>(b * cellstatsums)];
  return c.more[static_cast<std::size_t>(b * cellblocksums + k)] / n;
}

// The mean over the blocks with samples of column k of the extra sums,
// with its block error.
void meanof(const CellStatistics& c, int k, double& mean, double& error)
{
  std::vector<double> values;
  for (int b = 0; b < cellstatblocks; ++b)
    if (c.sums[static_cast<std::size_t>(b * cellstatsums)] > 0.0) values.push_back(blockmean(c, b, k));
  blockerror(values, mean, error);
}

// The first trial of block b of the second half of mctrials.
std::int64_t blockstart(std::int32_t mctrials, int b)
{
  const std::int64_t half = mctrials / 2;
  const std::int64_t span = mctrials - half;
  return half + 1 + (b * span + cellstatblocks - 1) / cellstatblocks;
}

// The closing lines of the extra sums: the mean angles and energies (and
// the guests' count) with block errors, one line per block, and with cell
// states the fraction of the samples in each state and its visits.
void writecellblocks(std::ostream& out, const CellStatistics& c, std::int32_t mctrials, const CellReport& report)
{
  if (c.more.size() != cellmoresize) return;
  double mean[cellblocksums], error[cellblocksums];
  for (int k = 0; k < cellblocksums; ++k) meanof(c, k, mean[k], error[k]);
  out << "Mean cell angles: alpha " << mean[0] << " +- " << error[0] << " beta " << mean[1] << " +- " << error[1]
      << " gamma " << mean[2] << " +- " << error[2] << " deg" << '\n';
  out << "Mean framework energy: " << mean[3] << " +- " << error[3] << " kJ/mol" << '\n';
  if (report.guests) {
    out << "Mean guest energy: " << mean[4] << " +- " << error[4] << " kJ/mol" << '\n';
    out << "Mean guest count: " << mean[5] << " +- " << error[5] << " molecules per box" << '\n';
  }
  for (int b = 0; b < cellstatblocks; ++b) {
    const double* s = &c.sums[static_cast<std::size_t>(b * cellstatsums)];
    if (s[0] == 0.0) continue;
    const std::int64_t last = b + 1 < cellstatblocks ? blockstart(mctrials, b + 1) - 1 : mctrials;
    out << "Cell block " << b + 1 << " trials " << blockstart(mctrials, b) << " to " << last << ": volume "
        << s[1] / s[0] << " A^3 a " << s[3] / s[0] << " b " << s[4] / s[0] << " c " << s[5] / s[0] << " A alpha "
        << blockmean(c, b, 0) << " beta " << blockmean(c, b, 1) << " gamma " << blockmean(c, b, 2)
        << " deg framework energy " << blockmean(c, b, 3) << " kJ/mol";
    if (report.guests) out << " guest energy " << blockmean(c, b, 4) << " kJ/mol guests " << blockmean(c, b, 5);
    out << '\n';
  }
  if (!report.states.on) return;
  const double* visits = &c.more[static_cast<std::size_t>(cellstatblocks * cellblocksums + 1)];
  out << "Cell states: narrow at or below " << report.states.low << " A^3, wide at or above " << report.states.high
      << " A^3" << '\n';
  const char* names[2] = {"Narrow", "Wide"};
  for (int st = 0; st < 2; ++st) {
    double samples = 0.0;
    for (int b = 0; b < cellstatblocks; ++b) samples += c.more[static_cast<std::size_t>(b * cellblocksums + 6 + st)];
    out << names[st] << " state: " << static_cast<long long>(samples) << " samples, fraction " << mean[6 + st]
        << " +- " << error[6 + st] << ", " << static_cast<long long>(visits[st]) << " visits" << '\n';
  }
}

}  // namespace

void startcellstatistics(CellStatistics& c)
{
  c.on = true;
  c.sums.assign(static_cast<std::size_t>(cellstatblocks * cellstatsums), 0.0);
  c.more.assign(cellmoresize, 0.0);
  c.more[static_cast<std::size_t>(cellstatblocks * cellblocksums)] = -1.0;
}

int cellstate(const CellStates& states, double v, int was)
{
  if (v <= states.low) return 0;
  if (v >= states.high) return 1;
  return was;
}

void addcellsample(CellStatistics& c, std::int32_t tried, std::int32_t mctrials, const Cell& cell,
                   const CellSample& sample, const CellStates& states)
{
  const std::int64_t half = mctrials / 2;
  if (!c.on || c.sums.size() != static_cast<std::size_t>(cellstatblocks * cellstatsums)) return;
  const double v = cellvolume(cell);
  const bool more = c.more.size() == cellmoresize;
  double* state = more ? &c.more[static_cast<std::size_t>(cellstatblocks * cellblocksums)] : nullptr;
  const int was = state != nullptr ? static_cast<int>(state[0]) : -1;
  const int now = states.on && state != nullptr ? cellstate(states, v, was) : -1;
  if (state != nullptr) state[0] = now;
  if (tried <= half) return;
  // An entry into a state is a visit; the state the second half starts in
  // is one visit of it.
  if (now >= 0 && (now != was || tried == half + 1)) state[1 + now] += 1.0;
  const std::int64_t span = mctrials - half;
  const std::int64_t block = std::min<std::int64_t>(cellstatblocks - 1, (tried - half - 1) * cellstatblocks / span);
  double* s = &c.sums[static_cast<std::size_t>(block * cellstatsums)];
  s[0] += 1.0;
  s[1] += v;
  s[2] += v * v;
  for (int k = 0; k < 3; ++k) s[3 + k] += cell.params[static_cast<std::size_t>(k)];
  if (!more) return;
  double* m = &c.more[static_cast<std::size_t>(block * cellblocksums)];
  for (int k = 0; k < 3; ++k) m[k] += cell.params[static_cast<std::size_t>(3 + k)];
  m[3] += sample.framework;
  m[4] += sample.guests;
  m[5] += sample.count;
  if (now >= 0) m[6 + now] += 1.0;
}

void writecellstatistics(std::ostream& out, const CellStatistics& c, std::int32_t mctrials, double gasconst,
                         double temperature, const CellReport& report)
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
  writecellblocks(out, c, mctrials, report);
}

}  // namespace vornax
