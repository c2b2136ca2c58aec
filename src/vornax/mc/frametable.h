// The frames table a run writes beside its frames, MCNAME.frames: a first
// line "# trial energy file", then one line per frame written, in order: the
// trial number, the accepted energy at that frame with 17 significant
// digits (so the value reads back exactly) and the frame's file name,
// separated by single blanks. Each line is written whole and flushed, so a
// reader following the run never sees half a line. The run begins the table
// with its first frame: a run that writes no frame leaves none. A run with
// guests names its components after "file" in the first line and gives each
// one's count after the frame's name.
#pragma once

#include <cstdint>
#include <string>

#include "../core/files.h"
#include "../core/messages.h"

namespace vornax {

struct FrameTable {
  OutputFile file;
  std::string name;  // MCNAME.frames
  std::string columns;  // after "file" in the first line: the guest components, or empty
};

// The table's name for a run's frame name prefix (folder included).
std::string frametablename(const std::string& mcname);
// One line of the table, line end included.
std::string frametableline(std::int64_t trial, double energy, const std::string& frame);

// Opens the table afresh and writes its first line. False after the message
// of a file that cannot be written.
bool openframetable(Messages& log, FrameTable& table, const std::string& mcname);
// The same with more columns named in the first line (the guests').
bool openframetable(Messages& log, FrameTable& table, const std::string& mcname, const std::string& columns);
// Opens the table of a run that goes on from trial: the lines of frames up to
// that trial stay, later ones (written after the point the run goes on from)
// are dropped, so no frame stands twice. A missing table starts afresh.
bool resumeframetable(Messages& log, FrameTable& table, const std::string& mcname, std::int64_t trial,
                      const std::string& columns = "");
// Appends one frame's line and flushes it. False after a message when it
// cannot be written.
bool addframeline(Messages& log, FrameTable& table, std::int64_t trial, double energy, const std::string& frame,
                  const std::string& extra = "");
// Closes the table; false after a message when anything failed to reach it.
bool closeframetable(Messages& log, FrameTable& table);

}  // namespace vornax
