// The frames table: MCNAME.frames beside a run's frames (see frametable.h).
#include "frametable.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

#include "../core/numbers.h"

namespace vornax {

namespace {

const char* const header = "# trial energy file\n";

// Checked at every flush; the message names the system's reason, as the
// other files' do.
bool written(Messages& log, FrameTable& table)
{
  if (table.file.out) return true;
  const int reason = errno;
  if (reason != 0)
    say(log, "ERROR: cannot write file ", table.name, ": ", std::strerror(reason));
  else
    say(log, "ERROR: cannot write file ", table.name);
  return false;
}

}  // namespace

std::string frametablename(const std::string& mcname) { return mcname + ".frames"; }

std::string frametableline(std::int64_t trial, double energy, const std::string& frame)
{
  std::ostringstream line;
  line << std::setprecision(17) << trial << ' ' << energy << ' ' << frame << '\n';
  return line.str();
}

bool openframetable(Messages& log, FrameTable& table, const std::string& mcname)
{
  return openframetable(log, table, mcname, "");
}

bool openframetable(Messages& log, FrameTable& table, const std::string& mcname, const std::string& columns)
{
  table.name = frametablename(mcname);
  table.columns = columns;
  if (!openstream(log, table.file, table.name)) return false;
  if (columns.empty())
    table.file.out << header << std::flush;
  else
    table.file.out << "# trial energy file " << columns << '\n' << std::flush;
  return written(log, table);
}

bool resumeframetable(Messages& log, FrameTable& table, const std::string& mcname, std::int64_t trial,
                      const std::string& columns)
{
  const std::string name = frametablename(mcname);
  std::vector<std::string> kept;
  {
    std::ifstream in(name);
    std::string line;
    while (std::getline(in, line)) {
      // Only whole lines of frames up to the trial: a last line without its
      // line end was cut short. The header is written anew.
      if (in.eof() || line.empty() || line[0] == '#' || !beginswithdigit(line)) continue;
      if (leadingint(line) <= trial) kept.push_back(line + '\n');
    }
  }
  if (!openframetable(log, table, mcname, columns)) return false;
  for (const std::string& line : kept) table.file.out << line;
  table.file.out << std::flush;
  return written(log, table);
}

bool addframeline(Messages& log, FrameTable& table, std::int64_t trial, double energy, const std::string& frame,
                  const std::string& extra)
{
  std::string line = frametableline(trial, energy, frame);
  if (!extra.empty()) line.insert(line.size() - 1, " " + extra);
  table.file.out << line << std::flush;
  return written(log, table);
}

bool closeframetable(Messages& log, FrameTable& table)
{
  return closeoutput(log, table.file, table.name);
}

}  // namespace vornax
