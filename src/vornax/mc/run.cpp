// The Metropolis run: a driver over the table of moves. Each trial draws its
// move, the move makes its trial and writes its line, and the driver ends
// every trial the same way: the log line, the frame with the frames table,
// the checkpoint, the hook and a stop asked for. The closing statistics are
// the totals and each move's lines.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <string>

#include "../core/messages.h"
#include "../core/random.h"
#include "acceptance.h"
#include "clustermove.h"
#include "energy.h"
#include "forcefieldoptions.h"
#include "frametable.h"
#include "guestmoves.h"
#include "overlap.h"
#include "packedgrid.h"
#include "run.h"
#include "volumemove.h"
#include "../structure/rdf.h"
#include "../structure/writers.h"

namespace vornax {

namespace {

// The table of moves. The first row takes the trials the others leave.
const MoveRow* const movetable[] = {
    &clustermove,
    &volumemove,
    &guestinsertmove,
    &guestdeletemove,
    &guesttranslatemove,
    &guestrotatemove,
    &guestreinsertmove,
    &widommove,
};

// The move of this trial. With one move in use there is no draw; otherwise
// one draw against the sum of the weights in use (the first row's first),
// the rows after the first taking their shares in table order and the first
// row the rest. A first row not in use (a rigid framework) leaves the
// trials to the last row in use.
const MoveRow& choosemove(Random& random, const MCRunSettings& settings)
{
  double total = 0.0;
  int inuse = 0;
  const MoveRow* last = movetable[0];
  for (const MoveRow* row : movetable)
    if (row->inuse(settings)) {
      total += row->weight(settings);
      ++inuse;
      last = row;
    }
  if (inuse < 2) return *last;
  const double r = getRandom(random) * total;
  double upto = 0.0;
  for (std::size_t k = 1; k < std::size(movetable); ++k) {
    if (!movetable[k]->inuse(settings)) continue;
    upto += movetable[k]->weight(settings);
    if (r < upto) return *movetable[k];
  }
  return movetable[0]->inuse(settings) ? *movetable[0] : *last;
}

// One log line: the totals, then each move's columns and tails.
void logline(const MCRunSettings& settings, const MCRunState& state, const Structure& structure, std::ostream& log)
{
  log << state.tried << ' ' << state.oldenergy << ' ' << state.accepted << ' ' << state.clashrejected << ' '
      << state.linkrejected << ' ' << state.rejected << ' ';
  for (const MoveRow* row : movetable)
    if (row->logcolumns != nullptr) row->logcolumns(log, settings, state, structure);
  for (const MoveRow* row : movetable)
    if (row->logtail != nullptr) row->logtail(log, settings, state);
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
  const std::string title = "MC frame " + std::to_string(state.tried);
  if (!(state.guests.active ? writecif(log, structure, name, title, guestatoms(settings.guests, state.guests, structure.cell))
                            : writecif(log, structure, name, title)))
    return false;
  if (settings.doRDF) {
    RDF rdf;
    if (!computeRDF(log, structure, settings.RDFbin, settings.RDFmax, rdf) || !reportRDF(log, rdf, name)) return false;
    if (state.guests.active &&
        !reportguestRDF(log, settings.guests, state.guests, structure, settings.RDFbin, settings.RDFmax, name))
      return false;
  }
  if (settings.doOverlaps &&
      !filteredcif(log, structure, name + "overlap.cif", name + " overlap-filtered file", state.overlapFilter))
    return false;
  return true;
}

// What the cell's statistics take from a trial beside the cell: the running
// energy holds the framework's and the guests', kept apart here.
CellSample cellsample(const MCRunState& state)
{
  if (!state.guests.active) return CellSample{state.oldenergy, 0.0, 0.0};
  return CellSample{state.oldenergy - state.guests.energy, state.guests.energy,
                    static_cast<double>(state.guests.molecules.size())};
}

// The closing block, the same in the messages and in the log.
void writestats(std::ostream& out, const MCRunSettings& settings, const MCRunState& state, std::time_t end)
{
  out << "End MCRUN time:" << end << '\n';
  out << "Elapsed run time " << end - state.starttime << '\n';
  out << "SEED was: " << settings.seed << '\n';
  out << "MCRUN stats for you:" << '\n';
  out << "Accepted: " << state.accepted << '\n';
  out << "Clash-rejected: " << state.clashrejected << '\n';
  out << "Link-rejected: " << state.linkrejected << '\n';
  out << "Total rejected: " << state.rejected << '\n';
  for (const MoveRow* row : movetable)
    if (row->closinglines != nullptr) row->closinglines(out, settings, state);
  writecellstatistics(out, state.cellstats, settings.mctrials, settings.gasconst, settings.mct,
                      CellReport{settings.guests.doGuests, settings.cellstates});
  for (const MoveRow* row : movetable)
    if (row->closingblock != nullptr) row->closingblock(out, settings, state);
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

// What the shared end of a trial reads and writes.
struct RunLoop {
  Messages& log;
  const MCRunSettings& settings;
  MCRunState& state;
  const Structure& structure;
  const Structure& newstructure;
  MCRunControl& steer;
  std::ostream* logfile;  // null without a log
  const MCTrialHook& aftertrial;
  FrameTable frames;
  std::int32_t firsttried = 0;
  std::chrono::steady_clock::time_point since;
};

enum class Afterward { goon, failed, stopped };

// Closing statistics after a write failed: the error stream is the one
// place left for them.
bool failedrun(RunLoop& run)
{
  releasemessages(run.log, true);
  writestats(*run.log.out, run.settings, run.state, std::time(nullptr));
  flushmessages(run.log);
  return false;
}

// A stop asked for by signal sig, taken now that the trial is whole: the
// checkpoint (unless one was just written), the closing statistics with the
// reason, and the frames table closed.
Afterward stoprun(RunLoop& run, int sig, bool checkpointdue)
{
  MCRunControl& steer = run.steer;
  const MCRunSettings& settings = run.settings;
  steer.stoppedby = sig;
  if (steer.checkpoint && !checkpointdue && !steer.checkpoint(run.structure, run.newstructure, run.state))
    return Afterward::failed;
  const std::time_t end = std::time(nullptr);
  writestats(*run.log.out, settings, run.state, end);
  say(run.log, "Run stopped at trial ", run.state.tried, " of ", settings.mctrials, " by ", signalword(sig), ".");
  if (run.logfile != nullptr) {
    writestats(*run.logfile, settings, run.state, end);
    *run.logfile << "Run stopped at trial " << run.state.tried << " of " << settings.mctrials << " by "
                 << signalword(sig) << ".\n";
    if (!run.logfile->flush()) return Afterward::failed;
  }
  if (run.frames.file.out.is_open() && !closeframetable(run.log, run.frames)) return Afterward::failed;
  return Afterward::stopped;
}

// The steps after every trial, whatever its move: the log line, the frame,
// the checkpoint, the hook and a stop asked for.
Afterward finishtrial(RunLoop& run)
{
  Messages& log = run.log;
  const MCRunSettings& settings = run.settings;
  MCRunState& state = run.state;
  if (state.tried % settings.logfreq == 0) {
    if (run.logfile != nullptr) {
      say(log, "Outputting to logfile.");
      logline(settings, state, run.structure, *run.logfile);
      // The log's writer has named the file and the reason.
      if (!run.logfile->flush()) return Afterward::failed;
    }
    // Someone following the run sees it at least this often.
    if (!messageswritten(log)) return Afterward::failed;
    if (run.steer.progress) progressline(settings, state, run.firsttried, run.since);
  }
  if (state.tried % settings.mcfreq == 0) {
    renewoverlaps(settings, run.structure, state);
    if (!writeframe(log, settings, run.structure, state)) return Afterward::failed;
    const std::string frame = mcfilename(settings.mcname, state.tried, mcframewidth(settings.mctrials));
    if (!run.frames.file.out.is_open() &&
        !openframetable(log, run.frames, settings.mcname, guestframecolumns(settings.guests)))
      return Afterward::failed;
    if (!addframeline(log, run.frames, state.tried, state.oldenergy, frame, guestframecounts(settings.guests, state.guests)))
      return Afterward::failed;
    if (!messageswritten(log)) return Afterward::failed;
  }
  MCRunControl& steer = run.steer;
  const bool checkpointdue =
      steer.checkpoint && settings.checkpointfreq > 0 && state.tried % settings.checkpointfreq == 0;
  if (checkpointdue && !steer.checkpoint(run.structure, run.newstructure, state)) return Afterward::failed;
  if (run.aftertrial) run.aftertrial(run.structure, run.newstructure, state);

  // A stop asked for during the trial takes effect now that it is whole.
  const int sig = steer.stoprequest ? steer.stoprequest() : 0;
  if (sig != 0) return stoprun(run, sig, checkpointdue);
  return Afterward::goon;
}

// The run's opening lines and its energy: a fresh run's total, or the one a
// resumed run had reached (sums of accepted differences, not a fresh total:
// the rest of the run adds to them).
void startrun(Messages& log, const MCRunSettings& settings, const MCRunControl& steer, TrialWork& work)
{
  MCRunState& state = work.state;
  if (steer.resumed) {
    say(log, "MCRUN start time ", state.starttime);
    say(log, "Resuming from checkpoint ", steer.resumedfrom, " after trial ", state.tried, " of ", settings.mctrials,
        "; energy ", state.oldenergy);
  } else {
    state.starttime = static_cast<std::int64_t>(std::time(nullptr));
    say(log, "MCRUN start time ", state.starttime);
    state.oldenergy = listenergy(work.packed, work.newstructure, work.potentials);
    if (settings.forcefield.on)
      state.oldenergy += topologyenergy(settings.forcefield.topology, work.newstructure, work.potentials);
    say(log, "Starting energy: ", state.oldenergy);
  }
}

// The trials, until the last or a stop; false when the run cannot go on.
bool trials(RunLoop& run, TrialWork& work)
{
  Messages& log = run.log;
  const MCRunSettings& settings = run.settings;
  MCRunState& state = run.state;
  while (state.tried < settings.mctrials) {
    if (run.steer.quiet) holdmessages(log);
    ++state.tried;
    saypart(log, "Trial ", std::setw(10), state.tried, " ");
    setmessagefixed(log);
    if (state.tried == settings.mctrials) say(log, "All of ", state.tried, " trials: last round.");
    if (!choosemove(work.random, settings).trial(work)) {
      releasemessages(log, true);
      return false;
    }
    if (run.steer.quiet) releasemessages(log, false);
    addcellsample(state.cellstats, state.tried, settings.mctrials, work.structure.cell, cellsample(state),
                  settings.cellstates);
    switch (finishtrial(run)) {
      case Afterward::failed: return failedrun(run);
      case Afterward::stopped: return messageswritten(log);
      case Afterward::goon: break;
    }
  }
  if (run.frames.file.out.is_open() && !closeframetable(log, run.frames)) return failedrun(run);
  const std::time_t end = std::time(nullptr);
  writestats(*log.out, settings, state, end);
  if (run.logfile != nullptr) {
    writestats(*run.logfile, settings, state, end);
    if (!run.logfile->flush()) {
      flushmessages(log);
      return false;
    }
  }
  return messageswritten(log);
}

}  // namespace

std::span<const MoveRow* const> mcmoves() { return movetable; }

bool mcrun(Messages& log, Random& random, const MCRunSettings& settings, Structure& structure, Structure& newstructure,
           const MCPotentials& potentials, MCRunState& state, std::ostream* logstream, const MCTrialHook& aftertrial,
           MCRunControl* control)
{
  // The cluster trial, which takes the trials the other moves leave, needs a cluster.
  if (newstructure.clusters.empty() && movetable[0]->inuse(settings)) {
    say(log, "FATAL: the structure has no clusters; a Monte Carlo run needs at least one cluster to move.");
    return false;
  }
  MCRunControl none;
  MCRunControl& steer = control != nullptr ? *control : none;

  say(log, "Hello, I'm the MCRUN function.");
  // The energy sums read the working structure through its packed copy and
  // pair lists, which every placement keeps in step. Their order of terms
  // depends only on the structure, so a run resumed from its structures sums
  // as the uninterrupted one.
  PackedGrid packed;
  packedbuild(packed, newstructure, potentials);
  listbuild(packed, newstructure, pairlistskin);
  TrialWork work{log,    random, settings, state, structure, newstructure, potentials, packed,
                 mcbeta(settings.gasconst, settings.mct), clashradii(newstructure), {}, {}};
  if (!steer.resumed && cellstatisticsasked(settings)) startcellstatistics(state.cellstats);
  startrun(log, settings, steer, work);

  RunLoop run{log, settings, state, structure, newstructure, steer, settings.dolog ? logstream : nullptr, aftertrial,
              {}, state.tried, {}};
  // The frames table beside the frames, begun with the first frame: the
  // trial and energy of each. A resumed run takes up the table it finds,
  // without the lines of frames after the checkpoint (written again below).
  if (steer.resumed && std::filesystem::exists(frametablename(settings.mcname)) &&
      !resumeframetable(log, run.frames, settings.mcname, state.tried, guestframecolumns(settings.guests)))
    return false;
  run.since = std::chrono::steady_clock::now();
  for (const MoveRow* row : movetable)
    if (row->begin != nullptr) row->begin(work, steer.resumed);
  return trials(run, work);
}

}  // namespace vornax
