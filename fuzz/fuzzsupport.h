// What the fuzz targets share: the error stream silenced while an input runs,
// and scratch files of the process's own for readers that take a file name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <vornax/core/messages.h>

// Discards everything written to it.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A message sink that discards everything (the readers echo files and
// complain at length).
class SilencedErr {
 public:
  SilencedErr() : discard(&null), log(discard) {}
  SilencedErr(const SilencedErr&) = delete;
  SilencedErr& operator=(const SilencedErr&) = delete;

 private:
  NullBuffer null;
  std::ostream discard;

 public:
  vornax::Messages log;
};

namespace fuzzscratchfiles {
inline std::vector<std::string>& made()
{
  static std::vector<std::string> names;
  return names;
}
inline void removeall()
{
  for (const std::string& name : made()) std::remove(name.c_str());
}
}  // namespace fuzzscratchfiles

// A new scratch file for the whole session, named "vornax-fuzz-TAG-XXXXXX"
// then `suffix` (e.g. ".cif"), removed when the process ends. It lives in
// memory where the system has it (/dev/shm): a disk file per input is slow.
// Call it once per file and keep the name.
inline std::string fuzzscratch(const std::string& tag, const std::string& suffix)
{
  for (const char* folder : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(folder) + "/vornax-fuzz-" + tag + "-XXXXXX" + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) continue;
    close(fd);
    if (fuzzscratchfiles::made().empty()) std::atexit(fuzzscratchfiles::removeall);
    fuzzscratchfiles::made().push_back(pattern);
    return pattern;
  }
  std::abort();
}

// The input's bytes as the whole content of the file at path.
inline void writeinput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
