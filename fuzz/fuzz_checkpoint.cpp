// Checkpoint bytes through the reader with their checksum line made again,
// so that mutations reach the words and values rather than stopping at the
// checksum; a checkpoint read is written and read back to the same text,
// checked as a resume checks it, and one that passes has its energy summed
// and its neighbours searched, as the resumed run would.
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include <vornax/core/archive.h>
#include <vornax/core/linefile.h>
#include <vornax/mc/checkpoint.h>
#include <vornax/mc/energy.h>

using namespace vornax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = fuzzscratch("checkpoint", ".checkpoint");
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.rfind("\nchecksum ");
  if (cut != std::string::npos) text.resize(cut + 1);
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += "checksum " + hex64(fnv1a(fnv1abasis, text.data(), text.size())) + "\n";
  writeinput(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  SilencedErr quiet;
  Checkpoint cp;
  if (!readcheckpoint(quiet.log, path, cp)) return 0;
  const std::string again = checkpointtext(cp);
  writeinput(path, reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
  Checkpoint back;
  if (!readcheckpoint(quiet.log, path, back) || checkpointtext(back) != again) __builtin_trap();
  if (!checkcheckpoint(quiet.log, path, cp)) return 0;
  MCPotentials potentials;
  mcnopotentials(cp.structure, potentials);
  (void)mcenergy(cp.structure, potentials);
  for (const Cluster& c : cp.structure.clusters) (void)mc_moving_energy(c.members, cp.structure, potentials);
  for (std::size_t i = 0; i < cp.structure.atoms.size() && i < 8; ++i)
    (void)cp.structure.nearlist(static_cast<int>(i), 2.0 * cp.settings.maxradius + 1.0);
  return 0;
}
