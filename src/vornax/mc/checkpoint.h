// Checkpoints of a Monte Carlo run: everything the run needs to go on after
// a trial, in a versioned text file that is written whole or not at all, and
// the reader that refuses a file of another kind or version, a damaged one,
// or one whose contents do not fit together. Reals are written as the 16 hex
// digits of their IEEE-754 bits, so they come back bit for bit. The format
// is described in docs/checkpoint.md; the writer and the reader both walk
// the field lists of the records (here, in runfields.h and beside the
// structure records), so they cannot disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../core/archive.h"
#include "../core/messages.h"
#include "run.h"
#include "runfields.h"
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

// ---------------------------------------------------------------- field lists

template <class Ar, class R, recordof<R, CheckpointInput> = 0>
bool fields(Ar& ar, R& f)
{
  return ar.label("input") && ar.text(f.part) && ar.text(f.name) && ar.hex(f.checksum) && ar.endline();
}

template <class Ar, class R, recordof<R, StreamFormat> = 0>
bool fields(Ar& ar, R& f)
{
  return ar.label("errorstream") && ar.flag(f.fixed) && ar.flag(f.scientific) && ar.flag(f.showpoint) &&
         ar.integer(f.precision, 0, 1000) && ar.endline();
}

// Everything after the first line and before the checksum line. The
// generator's 625 numbers are checked by setrandomstate when used; the
// pieces must fit one another: the same atoms and clusters in both
// structures, an overlap row per cluster naming clusters there are.
template <class Ar, class R, recordof<R, Checkpoint> = 0>
bool fields(Ar& ar, R& cp)
{
  const auto fit = [&] {
    return cp.structure.atoms.size() == cp.newstructure.atoms.size() &&
           cp.structure.clusters.size() == cp.newstructure.clusters.size();
  };
  const auto overlapfits = [&] {
    const auto nclusters = static_cast<int>(cp.structure.clusters.size());
    for (const std::vector<int>& row : cp.state.overlapArray)
      for (int k : row)
        if (k >= nclusters) return false;
    return cp.state.overlapArray.empty() || cp.state.overlapArray.size() == cp.structure.clusters.size();
  };
  return ar.label("inputs") && ar.rows(cp.inputs, [&](auto& f) { return fields(ar, f); }) &&
         fields(ar, cp.settings) && ar.endline() &&
         fields(ar, cp.state, cp.settings.volume.doVolume) &&
         ar.label("log") && ar.integer(cp.loglength, 0, INT64_MAX) && ar.hex(cp.loghash) && ar.endline() &&
         fields(ar, cp.errorformat) &&
         ar.label("random") && ar.joined(cp.random, 625, 0, 4294967295LL) && ar.endline() &&
         ar.label("accepted") && ar.endline() && fields(ar, cp.structure) &&
         ar.label("working") && ar.endline() && fields(ar, cp.newstructure) &&
         ar.label("end") && ar.endline() && ar.check(fit, "working") && ar.check(overlapfits, "overlap");
}

// The file's whole text, its checksum line last.
std::string checkpointtext(const Checkpoint& checkpoint);
// Written whole or not at all; false after "ERROR: cannot write file ...".
bool writecheckpoint(Messages& log, const std::string& filename, const Checkpoint& checkpoint);
// False after its message: the file cannot be read, is no checkpoint, has
// another version, is damaged (checksum) or holds entries that do not fit.
bool readcheckpoint(Messages& log, const std::string& filename, Checkpoint& checkpoint);

// What the reader cannot see word by word, judged as a run's input would
// be: each value within its field's span (WordChecker), and the records
// fitting one another: counters that add up, a trial within the run, a
// cell that is a cell with vectors and grid that follow from it, atoms
// where their fractional positions, grid boxes and clusters put them, each
// listed once in the grid, and the working structure equal to the accepted
// one (as it is between trials). False after "ERROR: checkpoint FILE does
// not hold a state a run can reach: ..." naming what differs. The energy is
// judged against the structure once the potentials are there
// (app/longrun.h).
bool checkcheckpoint(Messages& log, const std::string& filename, const Checkpoint& checkpoint);

// The settings as one line of text, the same for the same settings bit for
// bit; a resumed run's settings must give the checkpoint's line.
std::string runsettingsline(const MCRunSettings& settings);

// FNV-1a 64 of a file's bytes; false when it cannot be read or is no
// regular file (a pipe is left unread).
bool filechecksum(const std::string& filename, std::uint64_t& checksum);
// The checksum as 16 lower-case hex digits: hex64 (core/archive.h).

// The number format of the sink's stream now, and set back.
StreamFormat messageformat(const Messages& log);
void setmessageformat(Messages& log, const StreamFormat& format);

}  // namespace vornax
