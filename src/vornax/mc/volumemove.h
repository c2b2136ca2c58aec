// The volume trial at constant pressure as a move of the run: its row in the
// table of moves (run.h). Its settings and counters and the cell geometry are
// volume.h.
#pragma once

#include "movetable.h"

namespace vornax {

// One volume trial on the working structure (equal to the accepted one at
// the start, and again at the end): the cell drawn, the checks, the energy
// and the acceptance, all on one line after the trial's "Trial" piece; counts
// in the run's totals and the volume counters. The packed copy is replaced
// by the new cell's copy when the trial is accepted and left as it was (pair
// lists included) when the trial is rejected.
bool mcvolumetrial(TrialWork& work);

extern const MoveRow volumemove;

}  // namespace vornax
