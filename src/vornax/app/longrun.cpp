// The pieces of a long run that sit around the Monte Carlo loop.
#include "longrun.h"

#include <filesystem>
#include <fstream>

#include "../core/files.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "../core/random.h"
#include "../mc/frametable.h"
#include "../mc/run.h"
#include "../structure/writers.h"

namespace vornax {

std::string checkpointname(const Settings& settings) { return settings.run.mcname + ".checkpoint"; }

std::vector<CheckpointInput> runinputs(const Settings& settings)
{
  std::vector<CheckpointInput> inputs;
  const auto add = [&](const char* part, const std::string& name) {
    CheckpointInput f;
    f.part = part;
    f.name = name;
    if (!filechecksum(name, f.checksum)) f.checksum = 0;
    inputs.push_back(f);
  };
  add("command", settings.inpfilename);
  if (settings.given_structure) add("structure", settings.input_structure_name);
  if (settings.given_bond_input) add("bonds", settings.input_bonding_name);
  if (settings.given_mcpot) add("potentials", settings.mcpotname);
  return inputs;
}

bool inputsunchanged(Messages& log, const std::string& name, const Checkpoint& checkpoint)
{
  for (const CheckpointInput& f : checkpoint.inputs) {
    std::uint64_t now = 0;
    std::error_code ec;
    if (std::filesystem::exists(f.name, ec) && !std::filesystem::is_regular_file(f.name, ec)) {
      say(log, "ERROR: checkpoint ", name, " was made from ", f.name, ", which is no regular file and cannot be checked.");
      return false;
    }
    if (!filechecksum(f.name, now)) {
      say(log, "ERROR: checkpoint ", name, " was made from ", f.name, ", which cannot be read here.");
      return false;
    }
    if (now != f.checksum) {
      say(log, "ERROR: checkpoint ", name, " was made from other inputs: ", f.name, " has changed (checksum ",
          hex64(f.checksum), ", now ", hex64(now), ").");
      return false;
    }
  }
  return true;
}

bool runoutputswritable(Messages& log, const Settings& settings, std::int32_t tried)
{
  // The frames to come, if any; their RDF and overlap files go beside them.
  const MCRunSettings& run = settings.run;
  const std::int64_t nextframe = (static_cast<std::int64_t>(tried) / run.mcfreq + 1) * run.mcfreq;
  if (nextframe <= run.mctrials && !cancreate(log, mcfilename(run.mcname, nextframe, mcframewidth(run.mctrials))))
    return false;
  if (run.checkpointfreq > 0 && !cancreate(log, checkpointname(settings))) return false;
  return true;
}

void noteresumedframes(Messages& log, const Settings& settings, std::int32_t tried)
{
  const MCRunSettings& run = settings.run;
  const std::int64_t written = tried / run.mcfreq;
  if (written == 0) return;
  const int width = mcframewidth(run.mctrials);
  std::int64_t missing = 0;
  std::string first;
  std::error_code ec;
  for (std::int64_t k = 1; k <= written; ++k) {
    const std::string frame = mcfilename(run.mcname, k * run.mcfreq, width);
    if (std::filesystem::exists(frame, ec)) continue;
    if (missing++ == 0) first = frame;
  }
  if (missing > 0)
    say(log, "WARNING: resuming after trial ", tried, ": ", missing, " of the ", written,
        " frames written before it are missing (the first ", first, "); the run does not write them again.");
  const std::string table = frametablename(run.mcname);
  if (!std::filesystem::exists(table, ec)) {
    say(log, "WARNING: resuming after trial ", tried, ": the frames table ", table, " is missing; a new one lists "
        "only the frames from here on, not the ", written, " before.");
    return;
  }
  std::ifstream in(table);
  std::int64_t listed = 0;
  std::string line;
  while (std::getline(in, line))
    if (!in.eof() && beginswithdigit(line) && leadingint(line) <= tried) ++listed;
  if (listed < written)
    say(log, "WARNING: resuming after trial ", tried, ": the frames table ", table, " lists ", listed, " of the ",
        written, " frames before it; the run does not write the others again.");
}

void noteoversized(Messages& log, const Structure& structure)
{
  for (std::size_t k = 0; k < structure.clusters.size(); ++k) {
    const Cluster& c = structure.clusters[k];
    if (!c.oversized) continue;
    say(log, "NOTE: cluster ", k + 1, " (", c.members.size(), " atoms, radius ", c.size,
        " A) is larger than the cell allows (0.9 of half the narrowest cell width, ", 0.9 * structure.cell.crossdist,
        " A): no trial can move it. A supercell gives it room: vornax-cif supercell IN OUT NA NB NC");
  }
}

bool takeupcheckpoint(Messages& log, const std::string& name, const Checkpoint& cp,
                      const MCRunSettings& settings, const std::vector<CheckpointInput>& inputs, RunState& state)
{
  const auto refuse = [&](const std::string& why) {
    say(log, "ERROR: checkpoint ", name, " ", why);
    return false;
  };
  if (inputs.size() != cp.inputs.size()) return refuse("was made from other inputs.");
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].part != cp.inputs[i].part || inputs[i].name != cp.inputs[i].name ||
        inputs[i].checksum != cp.inputs[i].checksum)
      return refuse("was made from other inputs: " + escapedtext(inputs[i].name) + ".");
  if (runsettingsline(settings) != runsettingsline(cp.settings))
    return refuse("was made with other settings.");
  const Structure& s = state.structure;
  const Structure& c = cp.structure;
  // Volume trials change the cell, and with it the number of grid boxes.
  bool same = s.atoms.size() == c.atoms.size() && s.clusters.size() == c.clusters.size() &&
              s.elements.size() == c.elements.size() &&
              (settings.volume.doVolume || s.cell.grid.size() == c.cell.grid.size());
  for (std::size_t i = 0; same && i < s.atoms.size(); ++i)
    same = s.atoms[i].name == c.atoms[i].name && s.atoms[i].elem == c.atoms[i].elem;
  for (std::size_t k = 0; same && k < s.clusters.size(); ++k) same = s.clusters[k].members == c.clusters[k].members;
  if (!same) return refuse("does not hold the structure these inputs give.");
  if (settings.doOverlaps && cp.state.overlapArray.size() != c.clusters.size())
    return refuse("is damaged: no overlap entry for every cluster.");
  if (!setrandomstate(state.random, cp.random)) return refuse("is damaged: the generator's state cannot be taken up.");
  state.structure = cp.structure;
  state.newstructure = cp.newstructure;
  state.run = cp.state;
  setmessageformat(log, cp.errorformat);
  return true;
}

}  // namespace vornax
