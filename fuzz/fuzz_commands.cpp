// Fuzz target: the command file reader and then validation on arbitrary
// bytes, with the error stream silenced.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "app/readcommands.h"

namespace {

// Discards everything written to it.
struct Nullbuffer : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// One scratch file for the whole session, in memory where the system has it
// (the reader takes a file name, and a disk file per input is slow).
std::string scratchname;

void removescratch() { std::remove(scratchname.c_str()); }

const std::string& inputpath()
{
  if (scratchname.empty()) {
    for (const char* folder : {"/dev/shm", "/tmp"}) {
      std::string pattern = std::string(folder) + "/vornax-fuzz-commands-XXXXXX";
      const int fd = mkstemp(pattern.data());
      if (fd < 0) continue;
      close(fd);
      scratchname = pattern;
      std::atexit(removescratch);
      break;
    }
    if (scratchname.empty()) std::abort();
  }
  return scratchname;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  {
    std::ofstream out(inputpath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static Nullbuffer sink;
  std::streambuf* old = std::cerr.rdbuf(&sink);
  Settings settings;
  RunState state;
  if (readcommands(inputpath(), settings, state)) validation(settings, state);
  std::cerr.rdbuf(old);
  return 0;
}
