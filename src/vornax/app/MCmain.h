// The program driver: one batch job as a fixed sequence of phases.
#pragma once

#include "RunState.h"
#include "Settings.h"
#include "../core/messages.h"

namespace vornax {

// Runs the whole job and ends the program: status 0 after the closing
// message, 1 at the first fatal condition. "--help" or "-h" and "--version"
// as the first argument print the usage text or the version on the standard
// output instead, status 0.
[[noreturn]] void vornaxmain(int argc, char** argv);

// The phases after the command line, on explicit settings and state, with
// their messages to log.
[[noreturn]] void runvornax(Messages& log, Settings& settings, RunState& state);

}  // namespace vornax
