// What steers a Monte Carlo run from outside its trials: the quiet and
// progress switches, the periodic checkpoint, the request to stop (a signal)
// and the resumption of a run from a checkpoint. The run knows nothing of
// signals or checkpoint files: the driver hands in what to call.
#pragma once

#include <functional>
#include <string>

namespace vornax {

struct Structure;
struct MCRunState;

struct MCRunControl {
  bool quiet = false;     // the trials' own text left out of the error stream
  bool progress = false;  // a progress line on standard output at every log interval
  // Going on from a checkpoint: the state handed in is the one it held, its
  // energy kept, and tried the number of trials already made.
  bool resumed = false;
  std::string resumedfrom;  // the checkpoint's name, for the message
  // Writes a checkpoint of the run as it stands after a trial; false (after
  // its message) when it cannot. Called every checkpointfreq trials of the
  // run's settings and at a stop, when set.
  std::function<bool(const Structure& structure, const Structure& newstructure, const MCRunState& state)>
      checkpoint;
  // The number of a signal that asked the run to stop, or 0; asked after
  // every trial.
  std::function<int()> stoprequest;
  int stoppedby = 0;  // set by the run when it stopped on a request
};

}  // namespace vornax
