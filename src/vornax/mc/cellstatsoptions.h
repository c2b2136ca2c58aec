// The OPTION row of the cell's two states, which fills the run's settings;
// the command file reader looks it up after the bonded model's rows.
#pragma once

#include <span>

#include "options.h"
#include "runrecords.h"

namespace vornax {

std::span<const OptionRow<MCRunSettings>> cellstatsoptions();

}  // namespace vornax
