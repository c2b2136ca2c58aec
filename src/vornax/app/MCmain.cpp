// The program driver: banner, command file, validation, seed, the crystal and
// its bonds, polyhedra and clusters, the working copies, the final reports.
#include "MCmain.h"

#include <cmath>

#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>

#include "longrun.h"
#include "readcommands.h"
#include "signals.h"
#include "../bonding/bonds.h"
#include "../bonding/clusters.h"
#include "../bonding/ligands.h"
#include "../bonding/polyhedra.h"
#include "../bonding/records.h"
#include "../core/files.h"
#include "../core/linefile.h"
#include "../core/messages.h"
#include "../core/random.h"
#include "../mc/checkpoint.h"
#include "../mc/energy.h"
#include "../mc/generate.h"
#include "../mc/overlap.h"
#include "../mc/run.h"
#include "../mc/transform.h"
#include "../shapes/ghosts.h"
#include "../shapes/reports.h"
#include "../structure/rdf.h"
#include "../structure/readcif.h"
#include "../structure/writers.h"

namespace vornax {

namespace {

// After a fatal condition: whatever was written reaches the stream, and the
// caller ends the program with status 1. Always false, so a phase returns it.
bool stopped(Messages& log)
{
  flushmessages(log);
  return false;
}

// The same after writing each text as a line of its own (not pieces of one
// line, as say takes them).
bool stoplines(Messages& log, std::initializer_list<std::string_view> lines)
{
  for (const std::string_view line : lines) say(log, line);
  return stopped(log);
}

// The status after --help or --version has been answered: 0, or 1 when the
// standard output cannot take the answer.
int answered(Messages& log)
{
  std::cout.flush();
  if (std::cout) return 0;
  say(log, "ERROR: cannot write the standard output.");
  stopped(log);
  return 1;
}

const char* const usagetext =
    "Usage: vornax [--quiet] [--progress] [COMMANDFILE]\n"
    "       vornax [--quiet] [--progress] --resume CHECKPOINT\n"
    "\n"
    "VORNAX, experimental Monte Carlo code for metal-organic frameworks. It reads a\n"
    "crystal given as a P1 CIF file (every atom of the cell listed) or generates one,\n"
    "finds its bonds, polyhedra and rigid clusters, runs Metropolis Monte Carlo on\n"
    "the clusters if asked, and writes the structures, frames, log and geometry\n"
    "reports the command file names. The command file (vnx.inp when none is given) steers\n"
    "the whole run; README.md shows a first one (\"A first command file\") and\n"
    "docs/reference.md (\"Command file\") gives every block and keyword. Messages\n"
    "go to the standard error stream; the exit status is 0 when the run ends\n"
    "normally and 1 when it\n"
    "stops on bad input, 2 when the command line holds an unknown option. A\n"
    "command file whose name begins with - is given as ./NAME or after --.\n"
    "\n"
    "  -h, --help             show this text\n"
    "  --version              show the version\n"
    "  --quiet                leave out the per-trial lines of a Monte Carlo run\n"
    "  --progress             report trials done, trials per second and the time\n"
    "                         left on the standard output at every log interval\n"
    "  --resume CHECKPOINT    continue the run a checkpoint (OPTION checkpoint N)\n"
    "                         was written for, in the folder it ran in\n"
    "\n"
    "SIGINT, SIGTERM or SIGHUP during a run stop it after its current trial, with\n"
    "its closing statistics and (with OPTION checkpoint N) a checkpoint; the exit\n"
    "status is then 128 plus the signal's number (143 for SIGTERM).\n";

// An argument that looks like an option but is none ("-v", "--frobnicate"):
// the usage text on the error stream and status 2, the usual status of a
// command line the program cannot take.
int unknownoption(Messages& log, const std::string& arg)
{
  say(log, "vornax: unknown option ", arg);
  saypart(log, usagetext);
  flushmessages(log);
  return 2;
}

// Two atoms of one element this close are one atom listed twice; the first
// few pairs are named, the rest counted.
void warnduplicates(Messages& log, const Structure& s, const std::string& filename)
{
  constexpr double within = 0.01;  // the messages name it as text, whatever the stream's number format
  constexpr std::size_t named = 10;
  const std::vector<std::pair<int, int>> pairs = duplicatedatoms(s, within);
  for (std::size_t k = 0; k < pairs.size() && k < named; ++k)
    say(log, "WARNING: atoms ", pairs[k].first + 1, " and ", pairs[k].second + 1, " of ", filename, ", both ",
        s.atoms[static_cast<std::size_t>(pairs[k].first)].name,
        ", stand within 0.01 A of each other: one atom listed twice?");
  if (pairs.size() > named)
    say(log, "WARNING: ", pairs.size() - named, " more pairs of atoms of ", filename,
        " stand within 0.01 A of each other.");
}

// The command file read and checked, and the generator seeded. Each phase
// returns false once it has stopped the run (said and flushed).
bool readinput(Messages& log, Settings& settings, RunState& state)
{
  if (!readcommands(log, settings.inpfilename, settings, state))
    return stoplines(log, {"Input not found. Goodbye, cruel world."});

  say(log, "Input okay, continuing.");
  if (!validation(log, settings, state))
    return stoplines(log, {"Stopping execution due to invalid input logic.",
                           "Cretans are liars, said Pheristos the Cretan."});

  // The inputs as they are now, for the checkpoints; a resumed run must
  // read the same.
  state.inputs = runinputs(settings);
  // A resumed run goes on with its own seed, even a clock seed; a seed the
  // command file gives is the checkpoint's.
  if (state.resuming && settings.given_seed && settings.run.seed != state.resume.settings.seed) {
    say(log, "ERROR: checkpoint ", settings.resumefrom, " was made with other settings: seed ",
        state.resume.settings.seed, ", where ", settings.inpfilename, " gives seed ", settings.run.seed, ".");
    return stopped(log);
  }
  if (state.resuming) {
    settings.run.seed = state.resume.settings.seed;
    settings.given_seed = true;
  }
  if (!settings.given_seed) {
    settings.run.seed = static_cast<std::int64_t>(std::time(nullptr));
    // Without a word a run from the clock cannot be repeated.
    if (settings.seedskipped)
      say(log, "WARNING: no usable seed line; this run uses the clock seed ", settings.run.seed, " (give seed ",
          settings.run.seed, " to repeat it).");
  }
  say(log, "Initiating Mersenne Twister with seed ", settings.run.seed);
  initialiseRandom(state.random, static_cast<std::uint64_t>(settings.run.seed));
  return true;
}

// Ligand templates completed: atoms, cluster and bonds from their blocks.
bool prepareligands(Messages& log, RunState& state)
{
  Structure& input = state.inputstructure;
  if (!state.ligand.empty()) {
    say(log, "Found ", state.ligand.size(), " ligand specifications.");
    for (std::size_t i = 0; i < state.ligand.size(); ++i) {
      Ligand& lig = state.ligand[i];
      say(log, "Ligand spec ", i + 1, ":");
      saypart(log, lig);
      if (lig.positions.empty()) say(log, "WARNING: empty ligand spec!");
      lig.elements = input.elements;
      if (!ligandcluster(log, lig)) {
        say(log, "Failed in initialising ligand spec ", i + 1);
        return stopped(log);
      }
      say(log, "Initialised ligand spec ", i + 1);
      ligbondfind(log, lig, state.bondspec);
    }
  }
  return true;
}

// GENERATE: a new cell filled with copies of the polyhedra and ligands.
bool generatestructure(Messages& log, Settings& settings, RunState& state)
{
  MCGenerateSettings& generate = settings.generate;
  generate.gridmin = settings.gridmin;
  generate.maxradius = state.maxradius;
  if (!mcgenerate(log, state.random, state.inputstructure, generate, state.polyspec, state.ligand, state.MCpoly,
                  state.bondline))
    return stopped(log);
  return true;
}

// The crystal read and prepared: cell and grid, bonds, TRANSFORM, polyhedra,
// clusters, ghosts, and every atom's clusters.
bool preparecrystal(Messages& log, Settings& settings, RunState& state)
{
  Structure& input = state.inputstructure;
  // The crystal is read after generation and replaces the generated
  // structure whole: its clusters and polyhedra would otherwise stay in
  // front of the crystal's own, naming atoms that are no longer theirs.
  if (settings.do_generate) {
    say(log, "NOTE: the structure read from ", settings.input_structure_name, " replaces the generated one.");
    const std::vector<Element> elements = input.elements;
    input = Structure{};
    input.elements = elements;
  }
  if (!readcif(log, input, settings.input_structure_name))
    return stoplines(log, {"Stopping execution due to invalid cif input.", "I require flawless crystals."});
  if (input.atoms.empty()) return stoplines(log, {"Problem - no atoms in input!"});
  say(log, "Read ", input.atoms.size(), " atoms.");
  if (!input.initialise(log, settings.gridmin))
    return stoplines(log, {"Sadly, we have choked on an unknown element. Please call an alchemist."});
  warnduplicates(log, input, settings.input_structure_name);

  if (settings.given_bond_input) {
    if (!readbonds(log, settings.input_bonding_name, state.bondline))
      return stoplines(log, {"Stopping execution due to invalid bonding input. Better bondage please."});
    if (!bondsintoatoms(log, input, state.bondline)) return stopped(log);
  } else {
    if (settings.given_poly) polybondfind(input, state.polyspec, settings.polypad);
    if (settings.given_bond) bondbondfind(input, state.bondspec);
  }

  if (settings.do_mctransform) mctransform(log, input, settings.gridmin);

  formbondlines(input, state.bondline);
  allrigidcheck(input);
  setvirtual(log, input);

  if (settings.given_poly) {
    say(log, "Parsing polyhedra.");
    parsepoly(log, input, state.polyspec);
  }
  say(log, "Found ", input.polys.size(), " polyhedra.");

  if (settings.given_bond) {
    std::vector<Cluster> candidates = candidatecluster(input, state.bondspec);
    say(log, "Found ", candidates.size(), " non-poly clusters.");
    std::vector<Cluster> unified = unifyclusters(log, input, candidates);
    for (const Cluster& c : unified) {
      input.clusters.push_back(c);
      input.ghosts.push_back(c);
    }
  }
  say(log, "Found ", input.clusters.size(), " total clusters.");
  prepclustersandghosts(input);
  labelvertices(input);
  return true;
}

// The accepted and working structures, the overlap array and the potentials.
bool prepareworking(Messages& log, Settings& settings, RunState& state)
{
  const Structure& input = state.inputstructure;
  state.structure = input;

  if (settings.run.doOverlaps) {
    findOverlap(state.structure, state.run.overlapArray);
    state.run.cluster.groupsMade = {0};
    state.run.cluster.groupsAccepted = {0};
  }

  state.newstructure = state.structure;
  setmessageprecision(log);

  if (settings.given_mcpot) {
    if (!mcpotentialsetup(log, settings.mcpotname, state.structure, settings.gridmin, state.potentials))
      return stoplines(log, {"FATAL: Potential read failed. Pfft."});
  } else if (settings.do_mcrun) {
    // Without a potential file the run is geometric: no atom carries a potential.
    say(log,
        "NOTE: no potential file given (MCPOT in INPUT); every energy is 0 and moves are judged by clashes alone.");
    mcnopotentials(state.structure, state.potentials);
  }
  // The bonded model is built from the crystal as read, which a resumed run
  // reads again: its equilibrium values are those of the run's start.
  ForceField& ff = settings.run.forcefield;
  if (ff.on && settings.do_mcrun &&
      (!readforcefield(log, ff) || !buildtopology(log, state.inputstructure, state.potentials, ff)))
    return stoplines(log, {"FATAL: the force-field file cannot be used."});
  return true;
}

// The Monte Carlo run with its checkpoints, signals, quiet and progress
// switches. False when the run failed (stopped); otherwise stoppedby is the
// number of the signal that stopped it, or 0 when it ran to its end.
bool longrun(Messages& log, const Settings& settings, RunState& state, LineFile* logfile, int& stoppedby)
{
  const std::string name = checkpointname(settings);
  MCRunControl control;
  control.quiet = settings.quiet;
  control.progress = settings.progress;
  control.resumed = state.resuming;
  control.resumedfrom = settings.resumefrom;
  control.stoprequest = stopsignal;
  if (settings.run.checkpointfreq > 0) {
    control.checkpoint = [&](const Structure& structure, const Structure& newstructure, const MCRunState& now) {
      Checkpoint cp;
      cp.inputs = state.inputs;
      cp.settings = settings.run;
      cp.state = now;
      cp.structure = structure;
      cp.newstructure = newstructure;
      cp.random = randomstate(state.random);
      cp.errorformat = messageformat(log);
      if (logfile != nullptr) {
        cp.loglength = logfile->buffer.length;
        cp.loghash = logfile->buffer.hash;
      }
      return writecheckpoint(log, name, cp);
    };
  }
  catchstopsignals();
  const bool ran = mcrun(log, state.random, settings.run, state.structure, state.newstructure, state.potentials,
                         state.run, logfile != nullptr ? &logfile->stream : nullptr, {}, &control);
  if (!ran) return stopped(log);
  if (control.stoppedby != 0) {
    if (settings.run.checkpointfreq > 0)
      say(log, "Checkpoint written to ", name, "; to go on: vornax --resume ", name);
    else
      say(log, "NOTE: no checkpoint written (OPTION checkpoint N writes one); the run cannot be resumed.");
  }
  releasestopsignals();
  stoppedby = control.stoppedby;
  return true;
}

// The Monte Carlo run with its log file, when one is asked for. False when
// the program ends here with status: 1 after a failure, 128 + the signal for
// a run stopped by one.
bool runmontecarlo(Messages& log, Settings& settings, RunState& state, int& status)
{
  status = 1;
  // The log grows line by line during the run, so it is written in place,
  // in whole lines. A resumed run goes on from where its checkpoint was
  // made: lines written after it are cut off and written again.
  LineFile logfile;
  if (settings.run.dolog) {
    const bool open =
        state.resuming && settings.do_mcrun
            ? reopenlinefile(log, logfile, settings.logname, state.resume.loglength, state.resume.loghash)
            : openlinefile(log, logfile, settings.logname);
    if (!open) return stopped(log);
  }

  if (settings.do_mcrun) {
    // Every cluster trial starts by choosing a cluster; a rigid framework has none.
    if (state.structure.clusters.empty() && !settings.run.guests.rigidframework)
      return stoplines(
          log, {"FATAL: the structure has no clusters; a Monte Carlo run needs at least one cluster to move."});
    settings.run.maxradius = state.maxradius;
    // The scale of anisotropic cell steps is fixed by the input cell, so the
    // walk is the same from every cell it reaches (a resumed run reads the
    // same input files).
    settings.run.volume.volumelength = std::cbrt(cellvolume(state.inputstructure.cell));
    if (state.resuming &&
        !takeupcheckpoint(log, settings.resumefrom, state.resume, settings.run, state.inputs, state))
      return stopped(log);
    if (state.resuming) noteresumedframes(log, settings, state.run.tried);
    if (!runoutputswritable(log, settings, state.run.tried))
      return stoplines(log, {"Stopping before the first trial: the run cannot write its output."});
    noteoversized(log, state.structure);
    int stoppedby = 0;
    if (!longrun(log, settings, state, settings.run.dolog ? &logfile : nullptr, stoppedby)) return false;
    if (stoppedby != 0) {
      if (settings.run.dolog && !closelinefile(logfile)) return stopped(log);
      flushmessages(log);
      status = 128 + stoppedby;
      return false;
    }
  } else if (state.resuming) {
    say(log, "ERROR: checkpoint ", settings.resumefrom, " belongs to a Monte Carlo run, and ", settings.inpfilename,
        " asks for none.");
    return stopped(log);
  }

  if (settings.run.dolog && !closelinefile(logfile)) return stopped(log);
  return true;
}

// The final reports, from the accepted structure.
bool writereports(Messages& log, const Settings& settings, RunState& state)
{
  const Structure& s = state.structure;
  Structure& final = state.structure;
  if (settings.do_output_structure && !settings.do_mcrun)
    if (!writecif(log, s, settings.output_structure_name, settings.title)) return stopped(log);
  if (settings.do_output_bonding)
    if (!writebonding(log, settings.output_bonding_name, state.bondline)) return stopped(log);
  if (settings.do_output_poly)
    if (!writepol(log, s, settings.output_poly_name)) return stopped(log);
  if (settings.do_output_clusters)
    if (!writeclusters(log, s, settings.output_clusters_name)) return stopped(log);
  if (settings.do_output_angles)
    if (!writeangles(log, s, settings.output_angles_name)) return stopped(log);
  if (settings.do_output_bonds)
    if (!writebondlengths(log, s, settings.output_bonds_name)) return stopped(log);
  if (settings.do_output_mismatches)
    if (!writemismatches(log, final, settings.output_mismatches_name)) return stopped(log);
  if (settings.run.doRDF) {
    RDF rdf;
    if (!computeRDF(log, s, settings.run.RDFbin, settings.run.RDFmax, rdf) ||
        !reportRDF(log, rdf, settings.rdfbasename))
      return stopped(log);
  }
  // After a run its frames carry the overlap-filtered files instead.
  if (settings.run.doOverlaps && !settings.do_mcrun) {
    state.run.overlapFilter = rebuildoverlaps(s, state.run.overlapArray);
    if (!filteredcif(log, s, settings.overlapname + ".cif", "overlap-filtered file", state.run.overlapFilter))
      return stopped(log);
  }
  return true;
}

// The banner and the command file's name: the one given, vnx.inp, or the one
// the checkpoint to resume names (read and checked here). False after
// stopping.
bool namecommandfile(Messages& log, Settings& settings, RunState& state, bool resume, int first, int argc,
                     char** argv)
{
  say(log, "Welcome to VORNAX, experimental MOF Monte Carlo code.");
  say(log, "");
  if (resume) {
    if (settings.resumefrom.empty()) return stoplines(log, {"ERROR: --resume needs the name of a checkpoint."});
    if (first < argc)
      return stoplines(
          log, {"ERROR: --resume takes no command file: the checkpoint names the one its run was made from."});
    say(log, "Resuming the run of checkpoint ", settings.resumefrom);
    if (!readcheckpoint(log, settings.resumefrom, state.resume) ||
        !checkcheckpoint(log, settings.resumefrom, state.resume))
      return stopped(log);
    if (state.resume.inputs.empty() || state.resume.inputs.front().part != "command") {
      say(log, "ERROR: checkpoint ", settings.resumefrom, " names no command file.");
      return stopped(log);
    }
    if (!inputsunchanged(log, settings.resumefrom, state.resume)) return stopped(log);
    state.resuming = true;
    settings.inpfilename = state.resume.inputs.front().name;
    say(log, "Reading input from file ", settings.inpfilename);
  } else if (first >= argc) {
    say(log, "No filename given; seeking default file vnx.inp");
    settings.inpfilename = "vnx.inp";
  } else {
    settings.inpfilename = argv[first];
    say(log, "Reading input from file ", settings.inpfilename);
  }
  return true;
}

}  // namespace

int vornaxmain(int argc, char** argv)
{
  // The run's message sink: the error stream, under a large buffer once the
  // run has begun. It lives until the program ends.
  Messages log;
  Settings settings;
  RunState state;

  // Leading options; the first other argument names the command file and
  // any after it are ignored. Asked for help or the version, the program
  // does nothing else and answers on the standard output. "--" ends the
  // options; any other word beginning with "-" is refused rather than read
  // as a command file's name.
  int first = 1;
  bool resume = false;
  for (; first < argc; ++first) {
    const std::string arg = argv[first];
    if (arg == "--help" || arg == "-h") {
      std::cout << usagetext;
      return answered(log);
    } else if (arg == "--version") {
      std::cout << "vornax " << VORNAX_VERSION << '\n';
      return answered(log);
    } else if (arg == "--quiet") {
      settings.quiet = true;
    } else if (arg == "--progress") {
      settings.progress = true;
    } else if (arg == "--resume") {
      resume = true;
      if (first + 1 < argc) settings.resumefrom = argv[++first];
    } else if (arg == "--") {
      ++first;
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return unknownoption(log, arg);
    } else {
      break;
    }
  }

  buffermessages(log);
  if (!namecommandfile(log, settings, state, resume, first, argc, argv)) return 1;
  return runvornax(log, settings, state);
}

namespace {

// Everything after the command file, while the run holds its locks.
int runlocked(Messages& log, Settings& settings, RunState& state)
{
  if (!prepareligands(log, state)) return 1;
  state.maxradius = state.inputstructure.maxrad();
  if (settings.do_generate && !generatestructure(log, settings, state)) return 1;
  if (settings.given_structure && !preparecrystal(log, settings, state)) return 1;
  if (!prepareworking(log, settings, state)) return 1;
  int status = 0;
  if (!runmontecarlo(log, settings, state, status)) return status;
  if (!writereports(log, settings, state)) return 1;
  say(log, "I am going to- or I am about to- die; either expression is correct.");
  flushmessages(log);
  return 0;
}

}  // namespace

int runvornax(Messages& log, Settings& settings, RunState& state)
{
  if (!readinput(log, settings, state)) return 1;
  // Before anything is written: a second vornax on the same log or
  // checkpoint would write every line twice. Let go at every end.
  std::vector<RunLock> locks;
  if (!lockrun(log, settings, locks)) {
    stopped(log);
    return 1;
  }
  const int status = runlocked(log, settings, state);
  unlockrun(locks);
  return status;
}

}  // namespace vornax
