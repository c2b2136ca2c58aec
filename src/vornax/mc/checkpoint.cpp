// Writing and reading checkpoints: the first line, the field lists of the
// records (checkpoint.h) walked by the word writer or reader, and the
// checksum line. The reader goes by the words alone and checks every label,
// count and index.
#include "checkpoint.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>

#include "../core/files.h"
#include "../core/linefile.h"
#include "../core/messages.h"

namespace vornax {

namespace {

const char* const magic = "VORNAX checkpoint";

bool refused(Messages& log, const std::string& filename, const std::string& why)
{
  say(log, "ERROR: checkpoint ", filename, " ", why);
  return false;
}

}  // namespace

std::string runsettingsline(const MCRunSettings& s)
{
  WordWriter w;
  fields(w, s);
  return w.out;
}

std::string checkpointtext(const Checkpoint& cp)
{
  WordWriter w;
  w.out = std::string(magic) + " " + std::to_string(checkpointversion) + "\n";
  fields(w, cp);
  const std::uint64_t sum = fnv1a(fnv1abasis, w.out.data(), w.out.size());
  w.out += "checksum " + hex64(sum) + "\n";
  return w.out;
}

bool writecheckpoint(Messages& log, const std::string& filename, const Checkpoint& cp)
{
  OutputFile file;
  if (!openoutput(log, file, filename)) return false;
  file.out << checkpointtext(cp);
  return closeoutput(log, file, filename);
}

bool readcheckpoint(Messages& log, const std::string& filename, Checkpoint& cp)
{
  // Only a file has an end to read to (not a device or a pipe); said before
  // the open, which would refuse a device in its own words.
  std::error_code ec;
  if (std::filesystem::exists(filename, ec) && !std::filesystem::is_regular_file(filename, ec))
    return refused(log, filename, "is not a regular file.");
  std::ifstream in;
  if (!openinput(log, in, filename)) return false;
  if (!std::filesystem::is_regular_file(filename, ec)) return refused(log, filename, "is not a regular file.");
  // The first line tells what the file is before anything else is read;
  // it is read no further than a checkpoint's first line could go.
  const std::string head = std::string(magic) + " ";
  std::string first;
  for (char c = 0; first.size() < 64 && in.get(c) && c != '\n';) first += c;
  if (first.rfind(head, 0) != 0) return refused(log, filename, "is not a VORNAX checkpoint.");
  const std::string version = first.substr(head.size());
  if (version != std::to_string(checkpointversion))
    return refused(log, filename, "has format version " + escapedtext(version.substr(0, 40)) +
                                 "; this vornax reads version " + std::to_string(checkpointversion) + ".");
  std::string all = first + "\n";
  all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!inputcomplete(log, in, filename)) return false;
  // The last line is the checksum of everything before it.
  const std::string tail = "checksum ";
  const std::size_t cut = all.size() >= 2 ? all.rfind('\n', all.size() - 2) : std::string::npos;
  const std::string damaged = "is damaged: its checksum does not match its contents.";
  if (cut == std::string::npos || all.back() != '\n') return refused(log, filename, damaged);
  const std::string last = all.substr(cut + 1, all.size() - cut - 2);
  if (last.size() != tail.size() + 16 || last.rfind(tail, 0) != 0) return refused(log, filename, damaged);
  const std::string_view text(all.data(), cut + 1);
  if (hex64(fnv1a(fnv1abasis, text.data(), text.size())) != last.substr(tail.size()))
    return refused(log, filename, damaged);
  WordReader words;
  words.body = text.substr(first.size() + 1);
  if (!fields(words, cp) || !words.atend())
    return refused(log, filename, "is damaged: unexpected " + words.bad + ".");
  return true;
}

bool filechecksum(const std::string& filename, std::uint64_t& checksum)
{
  // A pipe or a device would be used up or never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filename, ec)) return false;
  std::ifstream in(filename, std::ios::in | std::ios::binary);
  if (!in) return false;
  std::uint64_t h = fnv1abasis;
  char chunk[1 << 16];
  while (in) {
    in.read(chunk, sizeof chunk);
    h = fnv1a(h, chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return false;
  checksum = h;
  return true;
}

StreamFormat messageformat(const Messages& log)
{
  const std::ios::fmtflags f = log.out->flags();
  StreamFormat s;
  s.fixed = (f & std::ios::fixed) != 0;
  s.scientific = (f & std::ios::scientific) != 0;
  s.showpoint = (f & std::ios::showpoint) != 0;
  s.precision = static_cast<int>(log.out->precision());
  return s;
}

void setmessageformat(Messages& log, const StreamFormat& s)
{
  std::ostream& out = *log.out;
  out.unsetf(std::ios::floatfield | std::ios::showpoint);
  if (s.fixed) out.setf(std::ios::fixed);
  if (s.scientific) out.setf(std::ios::scientific);
  if (s.showpoint) out.setf(std::ios::showpoint);
  out.precision(s.precision);
}

}  // namespace vornax
