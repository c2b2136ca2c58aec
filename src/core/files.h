// Opening and finishing the files the program reads and writes, with the one
// message for each failure. Input: "Problem! Cannot read file NAME" when the
// file cannot be opened, or when reading stops on an error rather than at its
// end (a folder given as a file opens but cannot be read). Output: "ERROR:
// cannot write file NAME: REASON" (the system's reason, such as "No such file
// or directory") when the file cannot be created or written. Each
// returns false after its message; the caller returns false in turn.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <vornax/core/messages.h>

namespace vornax {

// A file being written: the stream, and the partial file it goes to until
// closeoutput gives it its name (empty when it is written in place).
struct OutputFile {
  std::ofstream out;
  std::filesystem::path partial;
};

bool openinput(Messages& log, std::ifstream& in, const std::string& filename);
// After the read loop: true when the file was read to its end.
bool inputcomplete(Messages& log, const std::ifstream& in, const std::string& filename);

// Opened afresh for a file written whole: the text goes to a partial file
// beside it (NAME.vornax-part) and replaces NAME only at closeoutput. An
// existing target that is not a regular file (/dev/null, a pipe) is written
// in place.
bool openoutput(Messages& log, OutputFile& file, const std::string& filename);
// Opened afresh and written in place, for a file that grows while the program
// runs (the log), so that each line is there as soon as it is flushed.
bool openstream(Messages& log, OutputFile& file, const std::string& filename);
// Closes the file and gives it its name; false when anything failed to reach
// it, in which case nothing is left under the name nor beside it.
bool closeoutput(Messages& log, OutputFile& file, const std::string& filename);

// True when a file of this name could be created: its folder exists, is a
// folder, and takes a new file (tried with a scratch file, removed at once),
// and the name is not a folder. False after the output message otherwise.
bool cancreate(Messages& log, const std::string& filename);

}  // namespace vornax
