// What a long run needs around the Monte Carlo loop: the locks that keep a
// second vornax off its outputs, the names and checksums of its inputs, the
// checks made before its first trial (outputs that can be written, clusters
// that can never move), and taking up the state of a checkpoint to resume
// from it.
#pragma once

#include <string>
#include <vector>

#include "RunState.h"
#include "Settings.h"
#include "../core/messages.h"
#include "../mc/checkpoint.h"
#include "../mc/potentials.h"
#include "../mc/runrecords.h"
#include "../mc/topology.h"

namespace vornax {

// An advisory lock (flock) on the file NAME.lock beside a file the run
// writes, held for the run's whole life: the system lets go of it when the
// process ends, however it ends, so a killed run's lock goes with it and
// only its file stays (the next run takes it over). The file holds the
// holder's process id, for the refusal of a second run.
struct RunLock {
  std::string name;  // the lock file
  int fd = -1;       // open while held
};

// The lock file of a file the run writes: its name followed by ".lock".
std::string lockname(const std::string& file);
// Takes the lock of file, or says "ERROR: another vornax (process PID) is
// running on FILE: it holds FILE.lock. ..." and returns false. A lock file
// that cannot be made (no such folder, none that can be written) is left
// untaken without a word: the run's own outputs in that folder then fail
// in their own words.
bool lockrunfile(Messages& log, const std::string& file, RunLock& lock);
// The lock file removed and the lock let go.
void unlockrunfile(RunLock& lock);
// The locks of a run: its log when it writes one, and its checkpoint's name
// (which guards the frames of the same prefix too) when it makes trials.
bool lockrun(Messages& log, const Settings& settings, std::vector<RunLock>& locks);
void unlockrun(std::vector<RunLock>& locks);

// The checkpoint's name: the frame name prefix (folder included) followed by
// ".checkpoint".
std::string checkpointname(const Settings& settings);

// The files the run reads, with the checksums of their bytes now (0 for a
// file that cannot be read, its reader will say so, or for a pipe, which is
// left for its reader).
std::vector<CheckpointInput> runinputs(const Settings& settings);
// True when every input of the checkpoint is there with the same checksum;
// false after a message naming the first that is not.
bool inputsunchanged(Messages& log, const std::string& name, const Checkpoint& checkpoint);

// Before the first trial: every file the run will write (frames with their
// RDF and overlap files, checkpoint) can be created, after trial tried. False
// after the file and the reason.
bool runoutputswritable(Messages& log, const Settings& settings, std::int32_t tried);
// On resuming after trial tried: a WARNING when frames written before it are
// gone, or the frames table is gone or lists fewer of them, since the run
// writes neither again (the table starts afresh at its next frame).
void noteresumedframes(Messages& log, const Settings& settings, std::int32_t tried);
// A NOTE for each cluster too large for the cell, which no trial can move.
void noteoversized(Messages& log, const Structure& structure);

// The energy a checkpoint holds is the run's sum of accepted differences;
// recomputed from its structure it may differ by the roundings of those
// sums, bounded by this fraction of the energies' scale (see
// docs/checkpoint.md).
inline constexpr double checkpointenergytolerance = 1e-6;
// True when stored is the energy of structure to rounding: within the
// tolerance of 1 plus the scale, the magnitude of the total and of each
// cluster's energy with the rest summed. Otherwise "ERROR: checkpoint NAME
// holds the energy E, but its structure has the energy F: ..." and false.
// The energy includes the bonded model's addition when it is on, and the
// guests' energy (guests, a GuestState's molecules) when the run has guests.
bool checkpointenergy(Messages& log, const std::string& name, const Structure& structure, double stored,
                      const MCPotentials& potentials, const MCRunSettings& settings,
                      const std::vector<Guest>& guests);

// Takes up the checkpoint's state (structures, counters, overlap array, the
// generator and the error stream's format) when it fits the run set up from
// the same inputs: the same settings, the same atoms and clusters in all
// that no trial changes, and the energy of its structure. False after a
// message otherwise.
bool takeupcheckpoint(Messages& log, const std::string& name, const Checkpoint& checkpoint,
                      const MCRunSettings& settings, const std::vector<CheckpointInput>& inputs, RunState& state);

}  // namespace vornax
