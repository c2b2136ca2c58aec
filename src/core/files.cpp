// Opening and finishing input and output files, with their failure messages.
#include "core/files.h"

#include <cerrno>
#include <cstring>

#include "core/messages.h"

namespace {
bool cannotread(const std::string& filename)
{
  say("Problem! Cannot read file ", filename);
  return false;
}

// With the system's reason, which tells a missing folder from a full disk.
// A failure that left no reason gives the message alone.
bool cannotwrite(const std::string& filename)
{
  const int reason = errno;
  if (reason != 0)
    say("ERROR: cannot write file ", filename, ": ", std::strerror(reason));
  else
    say("ERROR: cannot write file ", filename);
  return false;
}
}  // namespace

bool openinput(std::ifstream& in, const std::string& filename)
{
  in.open(filename, std::ios::in | std::ios::binary);
  if (!in) return cannotread(filename);
  return true;
}

bool inputcomplete(const std::ifstream& in, const std::string& filename)
{
  if (in.bad()) return cannotread(filename);
  return true;
}

bool openoutput(std::ofstream& out, const std::string& filename)
{
  out.open(filename, std::ios::out | std::ios::trunc);
  if (!out) return cannotwrite(filename);
  return true;
}

bool closeoutput(std::ofstream& out, const std::string& filename)
{
  out.close();
  if (out.fail()) return cannotwrite(filename);
  return true;
}
