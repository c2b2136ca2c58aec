// The cell's statistics over a constant-pressure run: the mean volume and
// cell lengths with block errors, and the bulk modulus from the volume's
// fluctuations, K = kT <V> / <dV^2>; the mean angles, the framework's and
// the guests' energies and the guests' count, each per block too; and the
// samples and visits of two states of the cell told apart by its volume.
// Gathered after every trial of the second half (the state followed from
// the first) when asked for (OPTION cellstatistics or cellstates, or the
// bonded model of OPTION forcefield) and the run makes volume trials; the
// checkpoint holds the sums only then, so a checkpoint of any other run is
// what it was.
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

// Sums kept per block beside those: alpha, beta, gamma, the framework's
// energy, the guests' energy, the guests' count, the samples in the narrow
// and in the wide state.
inline constexpr int cellblocksums = 8;
// After the blocks: the state the cell is in (-1 none yet, 0 narrow, 1
// wide) and the visits to each state.
inline constexpr int cellstatewords = 3;

struct CellStatistics {
  bool on = false;           // gathered in this run
  std::vector<double> sums;  // cellstatsums per block, block after block
  // cellblocksums per block, then the cellstatewords; empty when resumed
  // from a checkpoint written before they were kept.
  std::vector<double> more;
};

inline constexpr std::size_t cellmoresize = static_cast<std::size_t>(cellstatblocks * cellblocksums + cellstatewords);

template <class Ar, class R, recordof<R, CellStatistics> = 0>
bool fields(Ar& ar, R& c)
{
  if (!ar.optional("cellstats", c.on)) return ar.ok();
  if (!(ar.reals(c.sums) && ar.endline() &&
        ar.check([&] { return c.sums.size() == static_cast<std::size_t>(cellstatblocks * cellstatsums); },
                 "cellstats")))
    return false;
  bool more = !c.more.empty();
  if (!ar.optional("cellblocks", more)) return ar.ok();
  return ar.reals(c.more) && ar.endline() && ar.check([&] { return c.more.size() == cellmoresize; }, "cellblocks");
}

// Two states of the cell told apart by its volume (OPTION cellstates LOW
// [HIGH], cubic angstrom): narrow at or below low, wide at or above high;
// between the two the cell stays in the state it was in, so that a cell
// that only trembles about one bound makes no visits.
struct CellStates {
  bool on = false;
  double low = 0.0;
  double high = 0.0;
};

// What a sample holds beside the cell: the framework's energy (the running
// energy less the guests'), the guests' energy and count.
struct CellSample {
  double framework = 0.0;
  double guests = 0.0;
  double count = 0.0;
};

// What the closing lines show beside the cell: the guests' energy and
// count when the run has guests, the visits to the states when asked for.
struct CellReport {
  bool guests = false;
  CellStates states;
};

// Sums set to 0 and gathering on.
void startcellstatistics(CellStatistics& c);
// The accepted cell after trial tried of mctrials, counted when it is in
// the second half; the state of the cell is followed from the first trial.
void addcellsample(CellStatistics& c, std::int32_t tried, std::int32_t mctrials, const Cell& cell,
                   const CellSample& sample = {}, const CellStates& states = {});
// The state of a cell of volume v that was in state was (-1 none yet, 0
// narrow, 1 wide).
int cellstate(const CellStates& states, double v, int was);
// The closing lines: the trials counted, the mean volume and lengths with
// their errors, K with its error (gasconst J/(mol K), T kelvin); then the
// angles and energies, a line per block and the states' visits.
void writecellstatistics(std::ostream& out, const CellStatistics& c, std::int32_t mctrials, double gasconst,
                         double temperature, const CellReport& report = {});

}  // namespace vornax
