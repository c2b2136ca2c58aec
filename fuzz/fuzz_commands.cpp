// Fuzz target: the command file reader and then validation on arbitrary
// bytes, with the error stream silenced.
#include <cstdint>
#include <string>

#include <vornax/app/readcommands.h>
#include "fuzzsupport.h"

using namespace vornax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = fuzzscratch("commands", "");
  writeinput(path, data, size);
  SilencedErr quiet;
  Settings settings;
  RunState state;
  if (readcommands(quiet.log, path, settings, state)) validation(quiet.log, settings, state);
  return 0;
}
