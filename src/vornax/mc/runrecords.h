// The run's two records: its settings and its counters. The settings and
// counters every trial shares sit here; each move's own are a record of its
// own (moves.h for the cluster trial, volume.h for the volume trial), one
// member each. The moves' trials (clustermove.h, volumemove.h) read these
// records, and the run (run.h) drives them, so includes run one way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cellstats.h"
#include "guests.h"
#include "moves.h"
#include "overlap.h"
#include "topology.h"
#include "volume.h"

namespace vornax {

// The settings the run reads: the command file reader fills the record the
// program's settings hold; the driver adds maxradius and volume.volumelength.
struct MCRunSettings {
  std::int32_t mctrials = 2;
  std::int32_t mcfreq = 1;
  double mct = 1.0;             // kelvin
  double gasconst = 8.3144621;  // J/(mol K)
  bool doOverlaps = false;
  bool dolog = false;
  std::int32_t logfreq = 1000;
  bool doRDF = false;
  double RDFbin = 0.1;
  double RDFmax = 10.0;
  std::string mcname;
  std::int64_t seed = 0;
  double maxradius = 0.0;       // largest element radius
  double mcvdwtol = mcclashtolerance;  // angstrom
  std::int32_t checkpointfreq = 0;     // trials between checkpoints; 0 none
  ClusterMoveSettings cluster;
  VolumeMoveSettings volume;
  ForceField forcefield;  // the bonded model; off unless OPTION forcefield names its file
  bool cellstatistics = false;  // OPTION cellstatistics: the cell's statistics of a constant-pressure run
  CellStates cellstates;        // OPTION cellstates: the cell's two states in those statistics
  GuestSettings guests;
};

// The run's counters and collective bookkeeping; the driver owns one. The
// totals count every trial, whatever its move.
struct MCRunState {
  std::int32_t tried = 0;
  std::int32_t accepted = 0;
  std::int32_t rejected = 0;
  std::int32_t clashrejected = 0;  // clashes and oversized clusters
  std::int32_t linkrejected = 0;
  double oldenergy = 0.0;          // energy of structure, kept by accepted differences
  OverlapArray overlapArray;
  std::vector<bool> overlapFilter;
  std::int64_t starttime = 0;      // calendar seconds at the run's first start
  ClusterMoveCounters cluster;
  VolumeMoveCounters volume;
  CellStatistics cellstats;        // only with cell statistics and volume trials
  GuestState guests;
};

}  // namespace vornax
