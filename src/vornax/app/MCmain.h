// The program driver: one batch job as a fixed sequence of phases.
#pragma once

#include "RunState.h"
#include "Settings.h"
#include "../core/messages.h"

namespace vornax {

// Runs the whole job and returns the program's exit status, every message
// written and flushed: 0 after the closing message, 1 at the first fatal
// condition, 2 for an unknown option, 128 + the signal for a run stopped by
// SIGINT, SIGTERM or SIGHUP. "--help" or "-h" and "--version" as the first
// argument print the usage text or the version on the standard output
// instead, status 0. Nothing in the library ends the program: main exits
// with this status.
int vornaxmain(int argc, char** argv);

// The phases after the command line, on explicit settings and state, with
// their messages to log; the exit status as above.
int runvornax(Messages& log, Settings& settings, RunState& state);

}  // namespace vornax
