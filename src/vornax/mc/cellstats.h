// The cell's statistics over a constant-pressure run: the mean volume and
// cell lengths with block errors, and the bulk modulus from the volume's
// fluctuations, K = kT <V> / <dV^2>. Gathered after every trial of the
// second half when asked for (OPTION cellstatistics, or the bonded model of
// OPTION forcefield) and the run makes volume trials; the checkpoint holds
// the sums only then, so a checkpoint of any other run is what it was.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "../core/archive.h"
#include "../structure/Structure.h"

namespace vornax {

// Blocks of the second half for the errors.
inline constexpr int cellstatblocks = 10;
// Sums kept per block: samples, V, V^2, a, b, c.
inline constexpr int cellstatsums = 6;

struct CellStatistics {
  bool on = false;           // gathered in this run
  std::vector<double> sums;  // cellstatsums per block, block after block
};

template <class Ar, class R, recordof<R, CellStatistics> = 0>
bool fields(Ar& ar, R& c)
{
  if (!ar.optional("cellstats", c.on)) return ar.ok();
  return ar.reals(c.sums) && ar.endline() &&
         ar.check([&] { return c.sums.size() == static_cast<std::size_t>(cellstatblocks * cellstatsums); },
                  "cellstats");
}

// Sums set to 0 and gathering on.
void startcellstatistics(CellStatistics& c);
// The accepted cell after trial tried of mctrials, counted when it is in
// the second half.
void addcellsample(CellStatistics& c, std::int32_t tried, std::int32_t mctrials, const Cell& cell);
// The closing lines: the trials counted, the mean volume and lengths with
// their errors, K with its error (gasconst J/(mol K), T kelvin).
void writecellstatistics(std::ostream& out, const CellStatistics& c, std::int32_t mctrials, double gasconst,
                         double temperature);

}  // namespace vornax
