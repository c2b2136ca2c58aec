// The command file reader and the check of its logic.
#pragma once

#include <string>

#include "RunState.h"
#include "Settings.h"
#include "../core/messages.h"

namespace vornax {

// Reads the command file into the settings, the element table of
// inputstructure and the specification lists. False when the file cannot be
// opened or a closing word of another block is met.
bool readcommands(Messages& log, const std::string& filename, Settings& settings, RunState& state);

// Checks that the requests fit together; completes the move weights. False
// when a fatal rule is broken.
bool validation(Messages& log, Settings& settings, const RunState& state);

}  // namespace vornax
