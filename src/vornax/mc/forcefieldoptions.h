// The OPTION rows of the bonded model and of the cell's statistics, which
// fill the run's settings; the command file reader looks them up after the
// moves' rows.
#pragma once

#include <span>

#include "options.h"
#include "runrecords.h"

namespace vornax {

std::span<const OptionRow<MCRunSettings>> forcefieldoptions();

// The cell's statistics are gathered: asked for (or by the bonded model) in
// a run with volume trials.
inline bool cellstatisticsasked(const MCRunSettings& settings)
{
  return settings.volume.doVolume && (settings.cellstatistics || settings.forcefield.on);
}

}  // namespace vornax
