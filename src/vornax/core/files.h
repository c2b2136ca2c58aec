// Opening and finishing the files the program reads and writes, with the one
// message for each failure. Input: "Problem! Cannot read file NAME" when the
// file cannot be opened, or when reading stops on an error rather than at its
// end (a folder given as a file opens but cannot be read). Output: "ERROR:
// cannot write file NAME: REASON" (the system's reason, such as "No such file
// or directory") when the file cannot be created or written. Each
// returns false after its message; the caller returns false in turn.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "messages.h"

namespace vornax {

// A file being written: the stream, and the partial file it goes to until
// closeoutput gives it its name (empty when it is written in place).
struct OutputFile {
  std::ofstream out;
  std::filesystem::path partial;
};

// A folder or a device (/dev/zero, a terminal) is refused here with
// "Problem! Cannot read file NAME: not a regular file": it has no end, or no
// lines. A pipe (a fifo, /dev/stdin fed by one) is read like a file.
bool openinput(Messages& log, std::ifstream& in, const std::string& filename);
// After the read loop: true when the file was read to its end.
bool inputcomplete(Messages& log, const std::ifstream& in, const std::string& filename);

// The longest line any reader takes, line end excluded: 1 MiB. A longer line
// (a binary file, a file with no line ends) is refused as soon as the reader
// holds this much of it, so no input makes the program hold more.
inline constexpr std::size_t longestline = std::size_t{1} << 20;

// A text file read line by line, the one way every reader of the program
// reads its input. A line ends at a line feed or at the end of the file; a
// carriage return just before the line feed is dropped, so a file with CR LF
// (Windows) line ends reads exactly as its LF form, with one NOTE for the
// file. A carriage return anywhere else stays in its line. The messages go
// to the sink given at openinput.
struct Inputfile {
  std::ifstream in;
  std::string name;
  Messages* log = nullptr;
  long long lineno = 0;  // number of the line last read, from 1
  bool crlf = false;     // a CR LF line end was met (and the NOTE written)
  bool refused = false;  // reading stopped on a line too long (and said so)
};

bool openinput(Messages& log, Inputfile& file, const std::string& filename);
// The next line, without its line end; false at the end of the file, on a
// read error and on a line longer than longestline ("ERROR: line N of FILE is
// longer than 1048576 bytes (1 MiB), the longest line VORNAX reads.").
bool nextline(Inputfile& file, std::string& line);
// After the read loop: true when the file was read to its end; false, with
// its message said, when reading stopped on an error or a refused line.
bool inputcomplete(const Inputfile& file);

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
