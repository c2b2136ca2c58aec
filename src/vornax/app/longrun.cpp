// The pieces of a long run that sit around the Monte Carlo loop.
#include "longrun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <fstream>

#include "../core/files.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "../core/random.h"
#include "../mc/energy.h"
#include "../mc/frametable.h"
#include "../mc/run.h"
#include "../structure/writers.h"

namespace vornax {

std::string lockname(const std::string& file) { return file + ".lock"; }

namespace {

// The process id the holder wrote into its lock file, or "" when there is
// none yet (it writes it right after taking the lock).
std::string lockholder(int fd)
{
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid;
  for (ssize_t k = 0; k < got && text[k] >= '0' && text[k] <= '9'; ++k) pid += text[k];
  return pid;
}

// True when fd is still the file at name: a holder that ends removes its
// file before it lets go, so a lock taken on a file no longer there is
// taken again on the new one.
bool stillnamed(int fd, const std::string& name)
{
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

bool lockrunfile(Messages& log, const std::string& file, RunLock& lock)
{
  lock.name = lockname(file);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(lock.name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const std::string pid = lockholder(fd);
      ::close(fd);
      say(log, "ERROR: another vornax (", pid.empty() ? std::string("its process id not yet written") : "process " + pid,
          ") is running on ", file, ": it holds ", lock.name, ". Wait for it to end, or stop it, before starting "
          "this run again.");
      return false;
    }
    if (!stillnamed(fd, lock.name)) {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Should the id not be written, the lock holds all the same.
    [[maybe_unused]] const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    lock.fd = fd;
    return true;
  }
  // A file removed under the run a hundred times over: runs that end as
  // fast as they start; this one goes on unguarded rather than spin.
  return true;
}

void unlockrunfile(RunLock& lock)
{
  if (lock.fd < 0) return;
  // Removed while still held, so no run can take the old file after this.
  ::unlink(lock.name.c_str());
  ::close(lock.fd);
  lock.fd = -1;
}

bool lockrun(Messages& log, const Settings& settings, std::vector<RunLock>& locks)
{
  std::vector<std::string> files;
  if (settings.run.dolog) files.push_back(settings.logname);
  if (settings.do_mcrun) files.push_back(checkpointname(settings));
  for (const std::string& file : files) {
    if (!locks.empty() && locks.front().name == lockname(file)) continue;
    RunLock lock;
    if (!lockrunfile(log, file, lock)) {
      unlockrun(locks);
      return false;
    }
    locks.push_back(lock);
  }
  return true;
}

void unlockrun(std::vector<RunLock>& locks)
{
  for (RunLock& lock : locks) unlockrunfile(lock);
  locks.clear();
}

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
  // Only a run on the bonded model names its file, so other checkpoints hold
  // the inputs they always held.
  if (settings.run.forcefield.on) add("forcefield", settings.run.forcefield.file);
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

namespace {

// The words of the fields a run never changes, for one atom: what the
// set-up gives from the inputs.
std::string fixedwords(const Atom& a)
{
  WordWriter w;
  w.text(a.name) && w.real(a.radius) && w.integer(a.role, 0, 0) && w.ints(a.bondto, 0, 0) &&
      w.ints(a.inclusters, 0, 0) && w.ints(a.vertexof, 0, 0) && w.integer(a.elem, 0, 0) && w.integer(a.rigid, 0, 0);
  return w.out;
}

// What the set-up gave (given) and the checkpoint holds (held) apart, in
// the fields no trial changes; "" when they agree.
std::string setupunfit(const Structure& given, const Structure& held)
{
  WordWriter a, b;
  for (const Element& e : given.elements) fields(a, e);
  for (const Element& e : held.elements) fields(b, e);
  if (a.out != b.out) return "its elements are not the command file's";
  for (std::size_t i = 0; i < given.atoms.size(); ++i)
    if (fixedwords(given.atoms[i]) != fixedwords(held.atoms[i]))
      return "atom " + std::to_string(i + 1) + " (" + escapedtext(held.atoms[i].name) +
             ") differs from the inputs' in its radius, role, bonds, clusters or rigid mark";
  // A cluster's size is its largest member distance, recomputed (with
  // roundings) as it turns.
  for (std::size_t k = 0; k < given.clusters.size(); ++k)
    if (!(std::fabs(given.clusters[k].size - held.clusters[k].size) <= 1e-6))
      return "cluster " + std::to_string(k + 1) + " is not the size the inputs give it";
  if (given.reactive != held.reactive) return "its reactive atoms are not the inputs'";
  return "";
}

std::string energytext(double e)
{
  std::ostringstream text;
  text.precision(17);
  text << e;
  return text.str();
}

}  // namespace

bool checkpointenergy(Messages& log, const std::string& name, const Structure& structure, double stored,
                      const MCPotentials& potentials, const MCRunSettings& settings,
                      const std::vector<Guest>& guests)
{
  double now = mcenergy(structure, potentials);
  const ForceField& forcefield = settings.forcefield;
  if (forcefield.on) now += topologyenergy(forcefield.topology, structure, potentials);
  now += guestsenergyafresh(settings.guests, structure, guests);
  double scale = std::fabs(now);
  for (const Cluster& c : structure.clusters) scale += std::fabs(mc_moving_energy(c.members, structure, potentials));
  if (std::fabs(now - stored) <= checkpointenergytolerance * (1.0 + scale)) return true;
  say(log, "ERROR: checkpoint ", name, " holds the energy ", energytext(stored), ", but its structure has the energy ",
      energytext(now), ": more apart than rounding makes them.");
  return false;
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
  const std::string unfit = setupunfit(s, c);
  if (!unfit.empty()) return refuse("does not hold the structure these inputs give: " + unfit + ".");
  if (settings.doOverlaps && cp.state.overlapArray.size() != c.clusters.size())
    return refuse("is damaged: no overlap entry for every cluster.");
  // The set-up makes the overlap array and no trial changes it.
  if (cp.state.overlapArray != state.run.overlapArray)
    return refuse("does not hold the structure these inputs give: its overlap array is not the one they give.");
  if (!setrandomstate(state.random, cp.random)) return refuse("is damaged: the generator's state cannot be taken up.");
  if (!checkpointenergy(log, name, c, cp.state.oldenergy, state.potentials, settings, cp.state.guests.molecules))
    return false;
  state.structure = cp.structure;
  state.newstructure = cp.newstructure;
  state.run = cp.state;
  setmessageformat(log, cp.errorformat);
  return true;
}

}  // namespace vornax
