// End-to-end runs of the built vornax in a fresh temporary folder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/text.h"

struct RunResult {
  int status = -1;                 // exit status
  std::string dir;                 // the run's folder
  std::string errtext;             // whole standard error text
  std::vector<std::string> lines;  // standard error, one entry per line
  std::string outtext;             // whole standard output text

  // Contents of a file the run left in its folder ("" when missing).
  std::string file(const std::string& name) const;
  bool exists(const std::string& name) const;
  // True when some stderr line equals the given text exactly.
  bool hasline(const std::string& text) const;
  // Index of the first stderr line equal to text, or -1.
  int lineindex(const std::string& text) const;
};

// Writes the given files (name -> contents) into a new temporary folder and
// runs vornax there with the given arguments, standard input closed.
RunResult runvornax(const std::map<std::string, std::string>& files, const std::vector<std::string>& args);
// The same for any program (the companion tools).
RunResult runprogram(const std::string& program, const std::map<std::string, std::string>& files,
                     const std::vector<std::string>& args);

// Standard output of a shell command; status is the raw status of pclose
// (0 when the command succeeded).
std::string runcommand(const std::string& command, int& status);
// Path of a file under the repository's data folder, e.g. datapath("p1/ZIF-8.cif").
std::string datapath(const std::string& relative);

// A path for a scratch file in a folder of this test process's own (made on
// first use, removed when the process ends), so tests running side by side
// never share a file.
std::string scratchpath(const std::string& leaf);

// A shell command run in a folder, measured: its exit status, the wall time,
// and the largest resident size of the program it ran. The size is the one
// /usr/bin/time writes (put timedprefix() before the program in the command):
// the rusage of a process forked from the test itself would count the test's
// own pages, which a fork copies. maxrsskb stays -1 when nothing measured it.
struct Measured {
  int status = -1;
  double seconds = 0;
  long maxrsskb = -1;
  std::string errtext;  // the folder's err.txt, where the command sends its standard error
};
Measured measurecommand(const std::string& dir, const std::string& command);
// "/usr/bin/time -f %M -o rss.txt ", or "" when /usr/bin/time is not there.
std::string timedprefix();
