// The Metropolis run over rigid clusters: each trial's choice, move, clash and
// link tests and energy test, its one line in the messages, the log lines,
// the frames and the closing statistics.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <string>

#include "../bonding/clusters.h"
#include "../core/messages.h"
#include "../core/random.h"
#include "energy.h"
#include "frametable.h"
#include "moves.h"
#include "overlap.h"
#include "packedgrid.h"
#include "potentials.h"
#include "run.h"
#include "volume.h"
#include "../structure/rdf.h"
#include "../structure/writers.h"

namespace vornax {

namespace {

// What one trial works on, rebuilt at its start. The run keeps one and reuses
// its buffers (and those of the atom and cluster records in it), so that a
// trial does not allocate them afresh.
struct MCTrial {
  int m = 0;                           // chosen cluster, 0-based
  bool collective = false;
  std::vector<int> group;              // clusters moving together; group[0] is m
  std::vector<Cluster> groupclusters;  // their records before the move, group order
  std::vector<int> moving;             // moving atoms, cluster by cluster, members in order
  std::vector<Atom> saved;             // their records before the move
  std::vector<Atom> trialatoms;        // the same after the move
  Cluster movingcluster;               // cluster m, or the group's composite
};

// Puts atom i of s where record says, keeping its place in the grid in step:
// out of the box it is listed in, the record replaced, into the box the new
// record names (at the end of that box's list).
void placeatom(Structure& s, int i, const Atom& record)
{
  s.gridremove(i);
  s.atoms[static_cast<std::size_t>(i)] = record;
  s.gridreplace(i);
}

// placeatom on the working structure, whose packed copy follows it.
void placeworking(Structure& s, PackedGrid& packed, int i, const Atom& record)
{
  placeatom(s, i, record);
  packedmove(packed, s, i);
}

// The cluster index of a draw; a draw of exactly 1 would name one past the
// last cluster and is drawn again.
int choosecluster(Random& random, int nclusters)
{
  for (;;) {
    const int m = static_cast<int>(getRandom(random) * nclusters);
    if (m != nclusters) return m;
  }
}

// The group and its moving atoms. False when the group's atoms cannot
// be joined into one cluster (its failure report has been written).
bool buildgroup(Messages& log, Random& random, const MCRunSettings& settings, const Structure& newstructure,
                MCRunState& state, MCTrial& trial)
{
  if (trial.collective) {
    trial.group = linkedCluster(log, random, state.overlapArray, trial.m, settings.pLink);
  } else {
    trial.group.clear();
    trial.group.push_back(trial.m);
  }
  // Records are assigned over the previous trial's, which keeps their buffers.
  trial.groupclusters.resize(trial.group.size());
  trial.moving.clear();
  std::size_t k = 0;
  for (std::size_t j = 0; j < trial.group.size(); ++j) {
    const Cluster& c = newstructure.clusters[static_cast<std::size_t>(trial.group[j])];
    trial.groupclusters[j] = c;
    for (int a : c.members) {
      trial.moving.push_back(a);
      if (k == trial.saved.size()) trial.saved.emplace_back();
      trial.saved[k++] = newstructure.atoms[static_cast<std::size_t>(a)];
    }
  }
  trial.saved.resize(k);
  trial.trialatoms = trial.saved;
  if (!trial.collective) {
    trial.movingcluster = newstructure.clusters[static_cast<std::size_t>(trial.m)];
    return true;
  }
  // The composite starts as a fresh cluster of the group's atoms.
  Cluster& composite = trial.movingcluster;
  composite.members = trial.moving;
  composite.centre = nullvec;
  composite.shape.clear();
  composite.size = 0.0;
  composite.oversized = false;
  if (!newformcluster(log, newstructure, composite)) return false;
  const std::size_t s = trial.group.size();
  while (state.groupsMade.size() <= s) {
    state.groupsMade.push_back(0);
    state.groupsAccepted.push_back(0);
  }
  ++state.groupsMade[s];
  return true;
}

// A big or a small move of the moving cluster into the trial atoms.
void movecluster(Random& random, const MCRunSettings& settings, const Structure& newstructure, MCTrial& trial,
                 std::int64_t& big, std::int64_t& small)
{
  bool bigmove = true;
  if (settings.use_small_move) bigmove = getRandom(random) * (settings.smallprob + settings.bigprob) < settings.bigprob;
  if (bigmove) {
    mcbigrandom(random, trial.movingcluster, trial.trialatoms, newstructure);
    ++big;
  } else {
    mcsmallrandom(random, trial.movingcluster, trial.trialatoms, newstructure, settings.smallmovesize);
    ++small;
  }
}

// The group's overlap entries recomputed from s.
void refreshoverlaps(const MCTrial& trial, const Structure& s, MCRunState& state)
{
  removeFromOverlap(trial.group, state.overlapArray);
  addToOverlap(trial.group, s, state.overlapArray);
}

// False when the links the group would make reject it.
bool linktest(Messages& log, Random& random, const MCRunSettings& settings, const MCTrial& trial, MCRunState& state)
{
  const int nL = countEdges(trial.group, state.overlapArray);
  double pNoLink = 1.0;
  for (int i = 0; i < nL; ++i) pNoLink *= 1.0 - settings.pLink;
  saypart(log, "nL: ", nL, " p!L: ", pNoLink, " ");
  const double r = getRandom(random);
  if (r > pNoLink) {
    say(log, "Roll: ", r, " , rejecting.");
    ++state.rejected;
    ++state.linkrejected;
    return false;
  }
  saypart(log, "Roll: ", r, " , good; ");
  return true;
}

// The Metropolis test on the energy change; counts the outcome.
bool metropolis(Messages& log, Random& random, const MCRunSettings& settings, double dE, MCRunState& state)
{
  saypart(log, "dE: ", std::setw(10), dE, " ");
  if (dE < 0.0) {
    ++state.accepted;
    say(log, "Accepting.");
    return true;
  }
  // gasconst is per joule, energies are in kJ/mol.
  const double x = (1000.0 / (settings.gasconst * settings.mct)) * dE;
  const double met = std::exp(-x);
  saypart(log, "Met: ", met, " ");
  const double r = getRandom(random);
  if (met > r) {
    ++state.accepted;
    say(log, "Roll: ", r, " , accepting.");
    return true;
  }
  ++state.rejected;
  say(log, "Roll: ", r, " , rejecting.");
  return false;
}

// One log line; with volume trials the cell follows the counters.
void logline(const MCRunSettings& settings, const MCRunState& state, const Structure& structure, std::ostream& log)
{
  log << state.tried << ' ' << state.oldenergy << ' ' << state.accepted << ' ' << state.clashrejected << ' '
      << state.linkrejected << ' ' << state.rejected << ' ';
  if (settings.doVolume) {
    log << cellvolume(structure.cell) << ' ';
    for (double p : structure.cell.params) log << p << ' ';
  }
  if (settings.doCollective) {
    log << "Collective: ";
    for (std::size_t s = 1; s < state.groupsMade.size(); ++s)
      log << s << ':' << state.groupsMade[s] << ':' << state.groupsAccepted[s] << ' ';
  }
  log << '\n';
}

// At every frame the run's overlap array is rebuilt from the accepted
// structure: the collective moves after the frame grow their groups from the
// new array, and the frame's overlap-filtered file is cut by its filter.
void renewoverlaps(const MCRunSettings& settings, const Structure& structure, MCRunState& state)
{
  if (settings.doOverlaps) state.overlapFilter = rebuildoverlaps(structure, state.overlapArray);
}

// The frame of structure with its RDF and overlap-filtered files.
// False when a file cannot be written (its writer has said so).
bool writeframe(Messages& log, const MCRunSettings& settings, const Structure& structure, const MCRunState& state)
{
  say(log, "Reporting structure ", state.tried);
  const std::string name = mcfilename(settings.mcname, state.tried, mcframewidth(settings.mctrials));
  say(log, "Writing ", name);
  if (!writecif(log, structure, name, "MC frame " + std::to_string(state.tried))) return false;
  if (settings.doRDF) {
    RDF rdf;
    if (!computeRDF(log, structure, settings.RDFbin, settings.RDFmax, rdf) || !reportRDF(log, rdf, name)) return false;
  }
  if (settings.doOverlaps &&
      !filteredcif(log, structure, name + "overlap.cif", name + " overlap-filtered file", state.overlapFilter))
    return false;
  return true;
}

// The closing block, the same in the messages and in the log.
void writestats(std::ostream& out, const MCRunSettings& settings, const MCRunState& state, std::time_t end)
{
  const std::int64_t big = state.bigmoves, small = state.smallmoves;
  out << "End MCRUN time:" << end << '\n';
  out << "Elapsed run time " << end - state.starttime << '\n';
  out << "SEED was: " << settings.seed << '\n';
  out << "MCRUN stats for you:" << '\n';
  out << "Accepted: " << state.accepted << '\n';
  out << "Clash-rejected: " << state.clashrejected << '\n';
  out << "Link-rejected: " << state.linkrejected << '\n';
  out << "Total rejected: " << state.rejected << '\n';
  if (settings.use_small_move) out << "Big and small moves: " << big << " , " << small << '\n';
  if (settings.doVolume)
    out << "Volume trials: " << state.volumetried << " Accepted: " << state.volumeaccepted
        << " Clash-rejected: " << state.volumeclash << " Cell-rejected: " << state.volumecell << '\n';
  if (settings.doCollective && state.groupsMade.size() > 1) {
    out << "Collective move statistics report:" << '\n';
    for (std::size_t s = 1; s < state.groupsMade.size(); ++s)
      out << " Size " << s << " Made: " << state.groupsMade[s] << " Accepted: " << state.groupsAccepted[s] << '\n';
    out << "End of collective move statistics." << '\n';
  }
  out << "Thank you and goodnight." << '\n';
}


// A long run's progress on standard output, which carries nothing else: the
// error stream stays as scripts read it. Rates count this process's trials.
void progressline(const MCRunSettings& settings, const MCRunState& state, std::int32_t firsttried,
                  std::chrono::steady_clock::time_point since)
{
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  const double done = static_cast<double>(state.tried - firsttried);
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  const double left = static_cast<double>(settings.mctrials - state.tried);
  char line[200];
  if (rate > 0.0)
    std::snprintf(line, sizeof line, "progress: trial %d of %d, %.0f trials/s, %.0f s left\n", state.tried,
                  settings.mctrials, rate, left / rate);
  else
    std::snprintf(line, sizeof line, "progress: trial %d of %d\n", state.tried, settings.mctrials);
  std::fputs(line, stdout);
  std::fflush(stdout);
}

const char* signalword(int sig)
{
  switch (sig) {
    case 1: return "SIGHUP";
    case 2: return "SIGINT";
    case 15: return "SIGTERM";
    default: return "a signal";
  }
}

// A write of the error stream that failed (a redirected stream on a full
// disk) ends the run like any other file that cannot be written.
bool messageswritten(Messages& log)
{
  flushmessages(log);
  const int reason = messagewritefailure(log);
  if (reason == 0) return true;
  say(log, "ERROR: cannot write file ", errorstreamname(), ": ", std::strerror(reason));
  return false;
}

}  // namespace

int mcframewidth(std::int32_t mctrials)
{
  if (mctrials < 100000000) return 8;
  return static_cast<int>(std::log10(mctrials)) + 3;
}

bool mcrun(Messages& log, Random& random, const MCRunSettings& settings, Structure& structure, Structure& newstructure,
           const MCPotentials& potentials, MCRunState& state, std::ostream* logstream, const MCTrialHook& aftertrial,
           MCRunControl* control)
{
  const int nclusters = static_cast<int>(newstructure.clusters.size());
  if (nclusters == 0) {
    say(log, "FATAL: the structure has no clusters; a Monte Carlo run needs at least one cluster to move.");
    return false;
  }
  std::ostream* logfile = settings.dolog ? logstream : nullptr;
  MCRunControl none;
  MCRunControl& steer = control != nullptr ? *control : none;

  say(log, "Hello, I'm the MCRUN function.");
  // The energy sums read the working structure through its packed copy and
  // pair lists, which every placement below keeps in step. Their order of
  // terms depends only on the structure, so a run resumed from its
  // structures sums as the uninterrupted one.
  PackedGrid packed;
  packedbuild(packed, newstructure, potentials);
  listbuild(packed, newstructure, pairlistskin);
  if (steer.resumed) {
    // The energy is the one the run had reached, sums of accepted
    // differences, not a fresh total: the rest of the run adds to it.
    say(log, "MCRUN start time ", state.starttime);
    say(log, "Resuming from checkpoint ", steer.resumedfrom, " after trial ", state.tried, " of ", settings.mctrials,
        "; energy ", state.oldenergy);
  } else {
    state.starttime = static_cast<std::int64_t>(std::time(nullptr));
    state.bigmoves = 0;
    state.smallmoves = 0;
    say(log, "MCRUN start time ", state.starttime);
    state.oldenergy = listenergy(packed, newstructure, potentials);
    say(log, "Starting energy: ", state.oldenergy);
  }
  // The frames table beside the frames, begun with the first frame: the
  // trial and energy of each. A resumed run takes up the table it finds,
  // without the lines of frames after the checkpoint (written again below).
  FrameTable frames;
  if (steer.resumed && std::filesystem::exists(frametablename(settings.mcname)) &&
      !resumeframetable(log, frames, settings.mcname, state.tried))
    return false;

  // Closing statistics after a write failed: the error stream is the one
  // place left for them.
  const auto failed = [&]() {
    releasemessages(log, true);
    writestats(*log.out, settings, state, std::time(nullptr));
    flushmessages(log);
    return false;
  };

  const std::int32_t firsttried = state.tried;
  const auto since = std::chrono::steady_clock::now();
  if (settings.doVolume) {
    const double need = mcvolumeneed(newstructure, potentials.maxr, settings.maxradius);
    if (newstructure.cell.crossdist < need)
      say(log, "NOTE: shortest cross-cell distance ", newstructure.cell.crossdist, " is below the ", need,
          " volume trials keep; only cells that reach it are accepted.");
  }
  // The steps after every trial, cluster or volume: the log line, the
  // frame, the checkpoint, the hook and a stop asked for.
  enum { aftertrialgoon, aftertrialfailed, aftertrialstopped };
  const auto finishtrial = [&]() {
    if (state.tried % settings.logfreq == 0) {
      if (logfile != nullptr) {
        say(log, "Outputting to logfile.");
        logline(settings, state, structure, *logfile);
        // The log's writer has named the file and the reason.
        if (!logfile->flush()) return aftertrialfailed;
      }
      // Someone following the run sees it at least this often.
      if (!messageswritten(log)) return aftertrialfailed;
      if (steer.progress) progressline(settings, state, firsttried, since);
    }
    if (state.tried % settings.mcfreq == 0) {
      renewoverlaps(settings, structure, state);
      if (!writeframe(log, settings, structure, state)) return aftertrialfailed;
      const std::string frame = mcfilename(settings.mcname, state.tried, mcframewidth(settings.mctrials));
      if (!frames.file.out.is_open() && !openframetable(log, frames, settings.mcname)) return aftertrialfailed;
      if (!addframeline(log, frames, state.tried, state.oldenergy, frame)) return aftertrialfailed;
      if (!messageswritten(log)) return aftertrialfailed;
    }
    const bool checkpointdue = steer.checkpoint && steer.checkpointfreq > 0 && state.tried % steer.checkpointfreq == 0;
    if (checkpointdue && !steer.checkpoint(structure, newstructure, state)) return aftertrialfailed;
    if (aftertrial) aftertrial(structure, newstructure, state);

    // A stop asked for during the trial takes effect now that it is whole.
    const int sig = steer.stoprequest ? steer.stoprequest() : 0;
    if (sig != 0) {
      steer.stoppedby = sig;
      if (steer.checkpoint && !checkpointdue && !steer.checkpoint(structure, newstructure, state)) return aftertrialfailed;
      const std::time_t end = std::time(nullptr);
      writestats(*log.out, settings, state, end);
      say(log, "Run stopped at trial ", state.tried, " of ", settings.mctrials, " by ", signalword(sig), ".");
      if (logfile != nullptr) {
        writestats(*logfile, settings, state, end);
        *logfile << "Run stopped at trial " << state.tried << " of " << settings.mctrials << " by "
                 << signalword(sig) << ".\n";
        if (!logfile->flush()) return aftertrialfailed;
      }
      if (frames.file.out.is_open() && !closeframetable(log, frames)) return aftertrialfailed;
      return aftertrialstopped;
    }
    return aftertrialgoon;
  };

  // Radii stay as they are through a run, so the clash tests' bound is found once.
  const ClashRadii radii = clashradii(newstructure);
  MCTrial trial;
  while (state.tried < settings.mctrials) {
    if (steer.quiet) holdmessages(log);
    ++state.tried;
    saypart(log, "Trial ", std::setw(10), state.tried, " ");
    setmessagefixed(log);
    if (state.tried == settings.mctrials) say(log, "All of ", state.tried, " trials: last round.");
    if (settings.doVolume && mcchoosevolume(random, settings)) {
      mcvolumetrial(log, random, settings, structure, newstructure, potentials, packed, state);
      if (steer.quiet) releasemessages(log, false);
      switch (finishtrial()) {
        case aftertrialfailed: return failed();
        case aftertrialstopped: return messageswritten(log);
        default: continue;
      }
    }

    trial.m = choosecluster(random, nclusters);
    trial.collective = settings.doCollective && getRandom(random) < settings.pCollective;
    saypart(log, trial.collective ? "Cluster@" : "Cluster ", std::setw(10), trial.m + 1, " ");
    if (!buildgroup(log, random, settings, newstructure, state, trial)) {
      releasemessages(log, true);
      return false;
    }

    const bool oversized = trial.movingcluster.oversized;
    if (oversized) say(log, "Rejecting PROBLEMATIC (oversized) cluster.");
    const double Eold = listmovingenergy(packed, trial.moving, newstructure, potentials);
    if (!oversized) movecluster(random, settings, newstructure, trial, state.bigmoves, state.smallmoves);

    // An oversized cluster counts as a clash without being tested.
    bool clash = oversized;
    for (std::size_t k = 0; !clash && k < trial.trialatoms.size(); ++k)
      clash = mcinsertclash(log, trial.trialatoms[k], newstructure, trial.moving, settings.maxradius,
                            settings.mcvdwtol, radii);
    if (clash) {
      ++state.rejected;
      ++state.clashrejected;
    } else {
      for (std::size_t k = 0; k < trial.moving.size(); ++k)
        placeworking(newstructure, packed, trial.moving[k], trial.trialatoms[k]);
      if (trial.collective) {
        for (std::size_t j = 0; j < trial.group.size(); ++j) {
          Cluster c = trial.groupclusters[j];
          formcluster(newstructure, c);
          newstructure.clusters[static_cast<std::size_t>(trial.group[j])] = c;
        }
      } else {
        newstructure.clusters[static_cast<std::size_t>(trial.m)] = trial.movingcluster;
      }
    }
    if (settings.doOverlaps) refreshoverlaps(trial, newstructure, state);

    bool accepted = false;
    double Enew = Eold;
    if (!clash && (!trial.collective || linktest(log, random, settings, trial, state))) {
      Enew = listmovingenergy(packed, trial.moving, newstructure, potentials);
      accepted = metropolis(log, random, settings, Enew - Eold, state);
    }

    if (accepted) {
      for (int g : trial.group)
        structure.clusters[static_cast<std::size_t>(g)] = newstructure.clusters[static_cast<std::size_t>(g)];
      for (std::size_t k = 0; k < trial.moving.size(); ++k)
        placeatom(structure, trial.moving[k], trial.trialatoms[k]);
      state.oldenergy = state.oldenergy + Enew - Eold;
      if (trial.collective) ++state.groupsAccepted[trial.group.size()];
    } else {
      for (int g : trial.group)
        newstructure.clusters[static_cast<std::size_t>(g)] = structure.clusters[static_cast<std::size_t>(g)];
      for (std::size_t k = 0; k < trial.moving.size(); ++k)
        placeworking(newstructure, packed, trial.moving[k], trial.saved[k]);
      if (settings.doOverlaps) refreshoverlaps(trial, structure, state);
    }
    if (steer.quiet) releasemessages(log, false);

    switch (finishtrial()) {
      case aftertrialfailed: return failed();
      case aftertrialstopped: return messageswritten(log);
      default: break;
    }
  }

  if (frames.file.out.is_open() && !closeframetable(log, frames)) return failed();
  const std::time_t end = std::time(nullptr);
  writestats(*log.out, settings, state, end);
  if (logfile != nullptr) {
    writestats(*logfile, settings, state, end);
    if (!logfile->flush()) {
      flushmessages(log);
      return false;
    }
  }
  return messageswritten(log);
}

}  // namespace vornax
