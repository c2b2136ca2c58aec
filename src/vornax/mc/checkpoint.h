// Checkpoints of a Monte Carlo run: everything the run needs to go on after
// a trial, in a versioned text file that is written whole or not at all, and
// the reader that refuses a file of another kind or version, a damaged one,
// or one whose contents do not fit together. Reals are written as the 16 hex
// digits of their IEEE-754 bits, so they come back bit for bit. The format
// is described in docs/checkpoint.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../core/messages.h"
#include "run.h"
#include "../structure/Structure.h"

namespace vornax {

inline constexpr int checkpointversion = 1;

// An input file the run was made from: its part ("command", "structure",
// "bonds", "potentials"), its name as the run opened it, and the FNV-1a 64
// checksum of its bytes.
struct CheckpointInput {
  std::string part;
  std::string name;
  std::uint64_t checksum = 0;
};

// The number format of the error stream, which the trial lines follow.
struct StreamFormat {
  bool fixed = false;
  bool scientific = false;
  bool showpoint = false;
  int precision = 6;
};

struct Checkpoint {
  std::vector<CheckpointInput> inputs;
  MCRunSettings settings;
  MCRunState state;
  Structure structure;     // the accepted state
  Structure newstructure;  // the working copy (equal to it between trials)
  std::string random;      // the generator's state (randomstate)
  StreamFormat errorformat;
  // The log as it stood: bytes and FNV-1a 64 of them. (The frames table is
  // taken up by trial number: its lines of later frames are dropped.)
  std::uint64_t loglength = 0, loghash = 0;
};

// The file's whole text, its checksum line last.
std::string checkpointtext(const Checkpoint& checkpoint);
// Written whole or not at all; false after "ERROR: cannot write file ...".
bool writecheckpoint(Messages& log, const std::string& filename, const Checkpoint& checkpoint);
// False after its message: the file cannot be read, is no checkpoint, has
// another version, is damaged (checksum) or holds entries that do not fit.
bool readcheckpoint(Messages& log, const std::string& filename, Checkpoint& checkpoint);

// The settings as one line of text, the same for the same settings bit for
// bit; a resumed run's settings must give the checkpoint's line.
std::string runsettingsline(const MCRunSettings& settings);

// FNV-1a 64 of a file's bytes; false when it cannot be read or is no
// regular file (a pipe is left unread).
bool filechecksum(const std::string& filename, std::uint64_t& checksum);
// The checksum as 16 lower-case hex digits.
std::string hex64(std::uint64_t value);

// The number format of the sink's stream now, and set back.
StreamFormat messageformat(const Messages& log);
void setmessageformat(Messages& log, const StreamFormat& format);

}  // namespace vornax
