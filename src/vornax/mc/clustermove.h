// The cluster trial, single and collective, as a move of the run: its row in
// the table of moves (run.h). Its settings, counters and buffers and the
// moves and clash tests it makes are moves.h.
#pragma once

#include "movetable.h"

namespace vornax {

// One cluster trial: a cluster drawn (with a collective trial, the group
// grown from it), moved, tested for clashes and links, and judged by the
// Metropolis rule on the energy of the moving atoms, all on one line after
// the trial's "Trial" piece. False when the group cannot be joined into one
// cluster (said).
bool mcclustertrial(TrialWork& work);

extern const MoveRow clustermove;

}  // namespace vornax
