// The row a move gives the run's table of moves: whether it is in use and
// its weight, its trial, its start, its log columns and closing lines, the
// check of its settings and its OPTION rows. The run (run.h) walks the table;
// a move is its own files and one row. A row is plain function pointers over
// the run's records: no move knows another.
#pragma once

#include <iosfwd>
#include <span>

#include "../core/messages.h"
#include "../core/random.h"
#include "guests.h"
#include "moves.h"
#include "options.h"
#include "packedgrid.h"
#include "potentials.h"
#include "runrecords.h"
#include "../structure/Structure.h"

namespace vornax {

// What a trial works on, set up once per run by the driver and handed to
// every trial: the accepted structure and its working copy (equal at the
// start and end of every trial), the packed copy of the working structure the
// energy sums read, and the values found once per run.
struct TrialWork {
  Messages& log;
  Random& random;
  const MCRunSettings& settings;
  MCRunState& state;
  Structure& structure;
  Structure& newstructure;
  const MCPotentials& potentials;
  PackedGrid& packed;
  double beta;                  // 1000/(R T), from mcbeta
  ClashRadii radii;             // radii stay as they are through a run
  ClusterTrialBuffers cluster;  // kept from trial to trial, so a trial does not allocate
  GuestTables guests;           // the guests' sums, made by their first row's begin
};

struct MoveRow {
  const char* name;
  // In use in this run, and its weight against the others in use.
  bool (*inuse)(const MCRunSettings& settings);
  double (*weight)(const MCRunSettings& settings);
  // One trial after the driver's "Trial N " piece: its line, its counts in
  // the run's totals and its own, the working copy back equal to the
  // accepted structure. False when the run cannot go on (said).
  bool (*trial)(TrialWork& work);
  // Before the first trial of a run (resumed: from a checkpoint); may be null.
  void (*begin)(TrialWork& work, bool resumed);
  // The log line: fixed columns after the totals, then variable tails, each
  // in table order; each writes nothing when its move is not in use.
  void (*logcolumns)(std::ostream& out, const MCRunSettings& settings, const MCRunState& state,
                     const Structure& structure);
  void (*logtail)(std::ostream& out, const MCRunSettings& settings, const MCRunState& state);
  // The closing statistics: lines after the totals, then blocks, each in
  // table order.
  void (*closinglines)(std::ostream& out, const MCRunSettings& settings, const MCRunState& state);
  void (*closingblock)(std::ostream& out, const MCRunSettings& settings, const MCRunState& state);
  // The check of its settings before anything is read (mcrun: a run is asked
  // for); false after its FATAL. May be null.
  bool (*check)(Messages& log, const MCRunSettings& settings, bool mcrun);
  // Its OPTION rows, which fill the run's settings.
  std::span<const OptionRow<MCRunSettings>> options;
};

}  // namespace vornax
