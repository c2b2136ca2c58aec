// Opening and finishing input and output files, with their failure messages.
// Output files are written whole or not at all: the text goes to a partial
// file beside the target and takes the target's name only once it is
// complete, so a run stopped mid-write never leaves half a file under the
// name, and a file that cannot be written leaves nothing behind.
#include "files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "messages.h"

namespace vornax {

namespace {
bool cannotread(Messages& log, const std::string& filename)
{
  say(log, "Problem! Cannot read file ", filename);
  return false;
}

// With the system's reason, which tells a missing folder from a full disk.
// A failure that left no reason gives the message alone.
bool cannotwrite(Messages& log, const std::string& filename)
{
  const int reason = errno;
  if (reason != 0)
    say(log, "ERROR: cannot write file ", filename, ": ", std::strerror(reason));
  else
    say(log, "ERROR: cannot write file ", filename);
  return false;
}

namespace fs = std::filesystem;

// Where the finished text goes: the target itself, or the file a symbolic
// link names, so the link stays a link.
fs::path finaltarget(const std::string& filename)
{
  std::error_code ec;
  const fs::path target(filename);
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) return resolved;
  }
  return target;
}

// Fixed, so a partial file left by a killed run is reused by the next one
// instead of piling up. A name with too little room left for the suffix
// (most file systems take 255 bytes a name) keeps its head and a hash of the
// whole name instead, so the partial is still a name the folder takes.
fs::path partialname(const fs::path& target)
{
  constexpr std::size_t longestname = 255;
  const std::string suffix = ".vornax-part";
  const std::string leaf = target.filename().string();
  if (leaf.size() + suffix.size() <= longestname) return fs::path(target.string() + suffix);
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a: the same partial for the same name, every run
  for (const unsigned char c : leaf) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  std::string digits(16, '0');
  for (std::size_t k = 16; k-- > 0; hash >>= 4) digits[k] = "0123456789abcdef"[hash & 15U];
  const std::string head = leaf.substr(0, longestname - suffix.size() - digits.size() - 1);
  return target.parent_path() / (head + "-" + digits + suffix);
}

}  // namespace

bool openinput(Messages& log, std::ifstream& in, const std::string& filename)
{
  std::error_code ec;
  const fs::file_status status = fs::status(filename, ec);
  if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_fifo(status)) {
    say(log, "Problem! Cannot read file ", filename, ": not a regular file");
    return false;
  }
  in.open(filename, std::ios::in | std::ios::binary);
  if (!in) return cannotread(log, filename);
  return true;
}

bool inputcomplete(Messages& log, const std::ifstream& in, const std::string& filename)
{
  if (in.bad()) return cannotread(log, filename);
  return true;
}

bool openinput(Messages& log, Inputfile& file, const std::string& filename)
{
  file.name = filename;
  file.log = &log;
  file.lineno = 0;
  file.crlf = false;
  file.refused = false;
  return openinput(log, file.in, filename);
}

bool nextline(Inputfile& file, std::string& line)
{
  line.clear();
  if (file.refused || !file.in.good()) return false;
  std::streambuf& buffer = *file.in.rdbuf();
  bool ended = false;  // by a line feed rather than by the end of the file
  for (;;) {
    const int c = buffer.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      file.in.setstate(std::ios::eofbit);
      if (line.empty()) return false;
      break;
    }
    if (c == '\n') {
      ended = true;
      break;
    }
    if (line.size() >= longestline) {
      say(*file.log, "ERROR: line ", file.lineno + 1, " of ", file.name, " is longer than ", longestline,
          " bytes (1 MiB), the longest line VORNAX reads.");
      file.refused = true;
      line.clear();
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
  ++file.lineno;
  if (ended && !line.empty() && line.back() == '\r') {
    line.pop_back();
    if (!file.crlf) {
      file.crlf = true;
      say(*file.log, "NOTE: ", file.name, " has CR LF (Windows) line ends; each line is read without its carriage return.");
    }
  }
  return true;
}

bool inputcomplete(const Inputfile& file)
{
  if (file.refused) return false;
  return inputcomplete(*file.log, file.in, file.name);
}

bool openstream(Messages& log, OutputFile& file, const std::string& filename)
{
  file.partial.clear();
  std::ofstream& out = file.out;
  out.open(filename, std::ios::out | std::ios::trunc);
  if (!out) return cannotwrite(log, filename);
  return true;
}

bool openoutput(Messages& log, OutputFile& file, const std::string& filename)
{
  file.partial.clear();
  std::ofstream& out = file.out;
  const fs::path target = finaltarget(filename);
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  // A device or a pipe (/dev/null, a fifo) is written in place: it cannot be
  // replaced, and replacing it would be wrong.
  if (fs::exists(status) && !fs::is_regular_file(status)) return openstream(log, file, filename);
  if (fs::exists(status)) {
    // A file the user may not write stays refused, as an in-place write
    // would be; opening for appending tests that without touching it.
    std::ofstream probe(target, std::ios::out | std::ios::app);
    if (!probe) return cannotwrite(log, filename);
  }
  const fs::path partial = partialname(target);
  out.open(partial, std::ios::out | std::ios::trunc);
  if (!out) {
    // A folder that takes no new files but holds a writable target.
    out.clear();
    if (fs::exists(status)) return openstream(log, file, filename);
    return cannotwrite(log, filename);
  }
  // The finished file keeps the permissions an existing target had.
  if (fs::exists(status)) fs::permissions(partial, status.permissions(), ec);
  file.partial = partial;
  return true;
}

bool closeoutput(Messages& log, OutputFile& file, const std::string& filename)
{
  std::ofstream& out = file.out;
  out.close();
  if (file.partial.empty()) {
    if (out.fail()) return cannotwrite(log, filename);
    return true;
  }
  const fs::path partial = file.partial;
  file.partial.clear();
  std::error_code ec;
  if (!out.fail()) {
    fs::rename(partial, finaltarget(filename), ec);
    if (!ec) return true;
  }
  fs::remove(partial, ec);
  return cannotwrite(log, filename);
}

bool cancreate(Messages& log, const std::string& filename)
{
  std::error_code ec;
  const fs::path target(filename);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    errno = ENOENT;
    return cannotwrite(log, filename);
  }
  if (!fs::is_directory(status)) {
    errno = ENOTDIR;
    return cannotwrite(log, filename);
  }
  if (fs::is_directory(fs::status(target, ec))) {
    errno = EISDIR;
    return cannotwrite(log, filename);
  }
  std::string probe = (folder / ".vornax-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return cannotwrite(log, filename);
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace vornax
