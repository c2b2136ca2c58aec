// A text file that grows in whole lines while the program runs (the Monte
// Carlo log). Text collects in memory and reaches the file only when the
// stream is flushed, in one write; a write that fails or is cut short (a full
// disk) is taken back by cutting the file to its last whole flush, so the
// file never ends in half a line. The first failure writes "ERROR: cannot
// write file NAME: REASON" (the system's reason) and leaves the stream bad;
// nothing more reaches the file after it.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "messages.h"

namespace vornax {

// The buffer under a LineFile's stream; see LineFile.
class LineFileBuffer : public std::streambuf {
 public:
  std::string name;
  Messages* log = nullptr;   // where the failure is said
  int fd = -1;
  std::uint64_t length = 0;  // bytes in the file after the last whole flush
  std::uint64_t hash = 0;    // FNV-1a 64 of those bytes
  std::string pending;       // written since the last flush
  int error = 0;             // errno of the first failed write, 0 when none

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
};

struct LineFile {
  LineFileBuffer buffer;
  std::ostream stream{&buffer};  // default number format, like any fresh stream
};

// Opened afresh: any earlier content is discarded.
bool openlinefile(Messages& log, LineFile& file, const std::string& filename);
// Opened to go on after its first length bytes, which must be there and hash
// to hash (FNV-1a 64); what follows them is cut off. False after a message
// naming the file when it cannot be opened, is shorter, or differs.
bool reopenlinefile(Messages& log, LineFile& file, const std::string& filename, std::uint64_t length, std::uint64_t hash);
// Flushes and closes; false when anything failed to reach the file.
bool closelinefile(LineFile& file);

// FNV-1a 64, continued from hash over the bytes.
std::uint64_t fnv1a(std::uint64_t hash, const char* bytes, std::size_t n);
inline constexpr std::uint64_t fnv1abasis = 14695981039346656037ULL;

}  // namespace vornax
