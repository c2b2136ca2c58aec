// The Metropolis run: the driver over the table of moves, and the shared end
// of every trial (log line, frame, frames table, checkpoint, stop).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>

#include "../core/messages.h"
#include "../core/random.h"
#include "movetable.h"
#include "potentials.h"
#include "runcontrol.h"
#include "runrecords.h"
#include "../structure/Structure.h"

namespace vornax {

// Called after every trial with structure, newstructure and the counters, so
// that checks of the run's invariants can watch it from outside.
using MCTrialHook = std::function<void(const Structure&, const Structure&, const MCRunState&)>;

// The run's moves, in table order: the first, the cluster trial, takes the
// trials the others leave.
std::span<const MoveRow* const> mcmoves();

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
