// SIGINT, SIGTERM and SIGHUP during a Monte Carlo run: the first asks the
// run to stop at the end of its current trial; a second, while it stops,
// ends the program at once with the signal's usual effect. Before and after
// the run the signals have their usual effect.
#pragma once

namespace vornax {

// From the first trial on: the three signals set the request.
void catchstopsignals();
// The signal that asked for a stop, or 0.
int stopsignal();
// Back to the usual effect. A signal that came after the run last asked is
// raised again now, so it is not lost.
void releasestopsignals();

}  // namespace vornax
