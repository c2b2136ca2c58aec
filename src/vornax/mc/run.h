// The Metropolis run: its settings, its counters and collective
// bookkeeping, and the run loop over structure and its working copy.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "../core/messages.h"
#include "../core/random.h"
#include "moves.h"
#include "overlap.h"
#include "potentials.h"
#include "volume.h"
#include "runcontrol.h"
#include "../structure/Structure.h"

namespace vornax {

// The settings the run reads: the command file reader fills the record the
// program's settings hold; the driver adds maxradius.
struct MCRunSettings {
  std::int32_t mctrials = 2;
  std::int32_t mcfreq = 1;
  double mct = 1.0;             // kelvin
  double gasconst = 8.3144621;  // J/(mol K)
  bool use_small_move = false;
  double bigprob = 1.0;
  double smallprob = 1.0;
  double smallmovesize = 0.0;   // angstrom
  bool doCollective = false;
  double pCollective = 0.5;
  double pLink = 0.5;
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
  // Volume trials at constant pressure (MCVOLUME); off, the run keeps its cell.
  bool doVolume = false;
  double pressure = 0.0;        // MPa
  double volumestep = 0.0;      // iso: largest change of ln V; aniso: of a cell component over volumelength
  double volumeweight = mcvolumeweightdefault;  // against 1 for a cluster trial
  bool volumeaniso = false;
  double volumelength = 0.0;    // cube root of the input cell's volume; the driver sets it
};

// The run's counters and collective bookkeeping; the driver owns one.
struct MCRunState {
  std::int32_t tried = 0;
  std::int32_t accepted = 0;
  std::int32_t rejected = 0;
  std::int32_t clashrejected = 0;  // clashes and oversized clusters
  std::int32_t linkrejected = 0;
  double oldenergy = 0.0;          // energy of structure, kept by accepted differences
  std::vector<std::int32_t> groupsMade;      // entry s: collective trials with s clusters
  std::vector<std::int32_t> groupsAccepted;  // entry s: those accepted
  OverlapArray overlapArray;
  std::vector<bool> overlapFilter;
  std::int32_t volumetried = 0;     // volume trials, counted in the totals above too
  std::int32_t volumeaccepted = 0;
  std::int32_t volumeclash = 0;     // also in clashrejected
  std::int32_t volumecell = 0;      // refused for a cell too narrow (or none)
  std::int64_t bigmoves = 0;       // moves made, for the closing statistics
  std::int64_t smallmoves = 0;
  std::int64_t starttime = 0;      // calendar seconds at the run's first start
};

// Called after every trial with structure, newstructure and the counters, so
// that checks of the run's invariants can watch it from outside.
using MCTrialHook = std::function<void(const Structure&, const Structure&, const MCRunState&)>;

// Digits of the trial number in frame names: 8, or from 10^8 trials on the
// integer part of log10(mctrials) + 3.
int mcframewidth(std::int32_t mctrials);

// The Metropolis run on structure (accepted) and newstructure (working copy),
// equal at the start. logstream is the open log file, or null without one.
// False when the run cannot go on (it has said why, and given the closing
// statistics when a write failed); the caller ends the program. control, when
// given, steers it (quiet, progress, checkpoints, stop, resume); a stop on
// request returns true with control->stoppedby set.
bool mcrun(Messages& log, Random& random, const MCRunSettings& settings, Structure& structure, Structure& newstructure,
           const MCPotentials& potentials, MCRunState& state, std::ostream* logstream,
           const MCTrialHook& aftertrial = {}, MCRunControl* control = nullptr);

}  // namespace vornax
