// The program driver: banner, command file, validation, seed, the crystal and
// its bonds, polyhedra and clusters, the working copies, the final reports.
#include "app/MCmain.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "app/longrun.h"
#include "app/readcommands.h"
#include "app/signals.h"
#include "bonding/Geometry.h"
#include "core/basic_utils.h"
#include "core/messages.h"
#include "core/files.h"
#include "core/linefile.h"
#include "mc/MCcontrol.h"
#include "mc/checkpoint.h"

namespace {

// Ends the run after a fatal condition; whatever was written stays.
[[noreturn]] void stop()
{
  // The message buffer is emptied before the exit, so that the reason for the stop, said just
  // before, still reaches the error stream. std::exit unwinds no stack: locals of the callers,
  // such as the log file in runvornax, are not destroyed.
  flushmessages();
  std::exit(1);
}

// Says each argument as a message of its own, in order, by a fold over the comma operator, then
// stops. A call without arguments picks the plain stop() above, because a non-template is
// preferred to a template with an empty pack, so the last line is not a recursion.
template <class... Lines>
[[noreturn]] void stop(const Lines&... lines)
{
  (say(lines), ...);
  stop();
}

// What the run reads, from the program's settings.
MCRunSettings mcrunsettings(const Settings& settings, double maxradius)
{
  // This copy is what mcrun reads, what each checkpoint stores and what takeupcheckpoint is given
  // on a resume. A new setting that the run depends on has to be copied here to reach any of them.
  MCRunSettings run;
  run.mctrials = settings.mctrials;
  run.mcfreq = settings.mcfreq;
  run.mct = settings.mct;
  run.gasconst = settings.gasconst;
  run.use_small_move = settings.use_small_move;
  run.bigprob = settings.bigprob;
  run.smallprob = settings.smallprob;
  run.smallmovesize = settings.smallmovesize;
  run.doCollective = settings.doCollective;
  run.pCollective = settings.pCollective;
  run.pLink = settings.pLink;
  run.doOverlaps = settings.doOverlaps;
  run.dolog = settings.dolog;
  run.logfreq = settings.logfreq;
  run.doRDF = settings.doRDF;
  run.RDFbin = settings.RDFbin;
  run.RDFmax = settings.RDFmax;
  run.mcname = settings.mcname;
  // runvornax has settled the seed by now, so a seed taken from the clock is also recorded in the
  // checkpoints and can be taken up again.
  run.seed = settings.seed;
  // The one value that does not come from the settings: the largest radius is worked out from the
  // input structure in runvornax.
  run.maxradius = maxradius;
  run.mcvdwtol = settings.mcvdwtol;
  return run;
}

// The Monte Carlo run with its checkpoints, signals, quiet and progress
// switches. Ends the program when the run fails; otherwise the number of the
// signal that stopped it, or 0 when it ran to its end.
int longrun(const Settings& settings, const MCRunSettings& run, RunState& state, LineFile* log)
{
  const std::string name = checkpointname(settings);
  MCRunControl control;
  control.quiet = settings.quiet;
  control.progress = settings.progress;
  control.resumed = state.resuming;
  control.resumedfrom = settings.resumefrom;
  control.checkpointfreq = settings.checkpointfreq;
  control.stoprequest = stopsignal;
  // With a frequency of 0 the callback stays unset, and a run stopped by a signal ends with the
  // note below that it cannot be resumed.
  if (settings.checkpointfreq > 0) {
    // The callback captures by reference, which holds because control, name and the arguments of
    // longrun all outlive the call of mcrun. The structures and the counters come from mcrun as
    // parameters, the rest from the surroundings. The result of the write goes back to mcrun.
    control.checkpoint = [&](const Structure& structure, const Structure& newstructure, const MCRunState& now) {
      Checkpoint cp;
      cp.inputs = state.inputs;
      cp.settings = run;
      cp.checkpointfreq = settings.checkpointfreq;
      cp.state = now;
      cp.structure = structure;
      cp.newstructure = newstructure;
      // The random generator and the format of the error stream are not held in the run state, so
      // both are read at the moment the checkpoint is made.
      cp.random = randomstate();
      cp.errorformat = errorstreamformat();
      // The length and hash of the log at this moment let runvornax reopen it at the same point:
      // if it stood at length 5000 here and grew to 5600 before the process ended, a resume goes
      // on from 5000. Without a log both fields keep their defaults.
      if (log != nullptr) {
        cp.loglength = log->buffer.length;
        cp.loghash = log->buffer.hash;
      }
      return writecheckpoint(name, cp);
    };
  }
  // The signals are caught only around the run itself; set-up before it and reports after it lie
  // outside this pair of calls. When the run fails, stop() ends the process before the release is
  // reached.
  catchstopsignals();
  const bool ran = mcrun(run, state.structure, state.newstructure, state.potentials, state.run,
                         log != nullptr ? &log->stream : nullptr, {}, &control);
  if (!ran) stop();
  if (control.stoppedby != 0) {
    if (settings.checkpointfreq > 0)
      say("Checkpoint written to ", name, "; to go on: vornax --resume ", name);
    else
      say("NOTE: no checkpoint written (OPTION checkpoint N writes one); the run cannot be resumed.");
  }
  releasestopsignals();
  return control.stoppedby;
}

// Ends the program after --help or --version has been answered.
[[noreturn]] void answered()
{
  // Flushed before the stream is tested, since buffered text may fail only when it is really
  // written, for example to a full disk. Without the flush such a failure could still end with
  // status 0.
  std::cout.flush();
  if (std::cout) std::exit(0);
  say("ERROR: cannot write the standard output.");
  stop();
}

// Adjacent literals join into one string, so each line carries its own newline. The options and
// exit statuses described here are set in vornaxmain, stop and runvornax, and have to be changed
// together with them.
const char* const usagetext =
    "Usage: vornax [--quiet] [--progress] [COMMANDFILE]\n"
    "       vornax [--quiet] [--progress] --resume CHECKPOINT\n"
    "\n"
    "VORNAX, experimental Monte Carlo code for metal-organic frameworks. It reads a\n"
    "crystal given as a P1 CIF file (every atom of the cell listed) or generates one,\n"
    "finds its bonds, polyhedra and rigid clusters, runs Metropolis Monte Carlo on\n"
    "the clusters if asked, and writes the structures, frames, log and geometry\n"
    "reports the command file names. The command file (vnx.inp when none is given) steers\n"
    "the whole run; README.md describes it (\"A first command file\" for a start,\n"
    "\"Command file\" for every block and keyword). Messages go to the standard\n"
    "error stream; the exit status is 0 when the run ends normally and 1 when it\n"
    "stops on bad input.\n"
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

}  // namespace

// Turns the arguments into a command file name, which a resumed run takes from its checkpoint, and
// hands over to runvornax. That function ends the process itself, so control does not come back
// here.
void vornaxmain(int argc, char** argv)
{
  Settings settings;
  RunState state;

  // Asked for help or the version, the program does nothing else and answers
  // on the standard output. Any other argument names the command file.
  if (argc >= 2) {
    const std::string arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      std::cout << usagetext;
      answered();
    }
    if (arg == "--version") {
      std::cout << "vornax " << VORNAX_VERSION << '\n';
      answered();
    }
  }

  // Leading options; the first other argument names the command file and
  // any after it are ignored.
  int first = 1;
  bool resume = false;
  for (; first < argc; ++first) {
    const std::string arg = argv[first];
    if (arg == "--quiet") {
      settings.quiet = true;
    } else if (arg == "--progress") {
      settings.progress = true;
    } else if (arg == "--resume") {
      resume = true;
      // The extra increment consumes the checkpoint name. For "vornax --quiet --resume a.chk",
      // argc is 4: first is 2 at --resume, 3 after taking the name and 4 when the loop ends, so no
      // command file is left. If --resume comes last, resumefrom stays empty and is refused below.
      if (first + 1 < argc) settings.resumefrom = argv[++first];
    } else {
      break;
    }
  }

  // Comes after the help and version answers, which need no buffer. From here on each way out has
  // to call flushmessages before std::exit.
  buffermessages();

  say("Welcome to VORNAX, experimental MOF Monte Carlo code.");
  say("");
  if (resume) {
    if (settings.resumefrom.empty()) stop("ERROR: --resume needs the name of a checkpoint.");
    if (first < argc)
      stop("ERROR: --resume takes no command file: the checkpoint names the one its run was made from.");
    say("Resuming the run of checkpoint ", settings.resumefrom);
    if (!readcheckpoint(settings.resumefrom, state.resume)) stop();
    // The first recorded input must be the command file, because its name is used below as the
    // file to read. The test for an empty list comes first, as front() on an empty vector is
    // undefined.
    if (state.resume.inputs.empty() || state.resume.inputs.front().part != "command") {
      say("ERROR: checkpoint ", settings.resumefrom, " names no command file.");
      stop();
    }
    if (!inputsunchanged(settings.resumefrom, state.resume)) stop();
    // Set only once the checkpoint has been read and its inputs compared. runvornax relies on it
    // to choose the seed, the way the log is opened and whether the checkpoint is taken up.
    state.resuming = true;
    settings.inpfilename = state.resume.inputs.front().name;
    say("Reading input from file ", settings.inpfilename);
  } else if (first >= argc) {
    say("No filename given; seeking default file vnx.inp");
    settings.inpfilename = "vnx.inp";
  } else {
    settings.inpfilename = argv[first];
    say("Reading input from file ", settings.inpfilename);
  }
  runvornax(settings, state);
}

// Carries out the whole job in a fixed order and ends the process. Generation, reading, bonding
// and clustering all work on state.inputstructure, which is then copied to state.structure and
// state.newstructure; a later change to the input would reach neither copy.
void runvornax(Settings& settings, RunState& state)
{
  if (!readcommands(settings.inpfilename, settings, state)) stop("Input not found. Goodbye, cruel world.");

  say("Input okay, continuing.");
  if (!validation(settings, state))
    stop("Stopping execution due to invalid input logic.", "Cretans are liars, said Pheristos the Cretan.");

  // The inputs as they are now, for the checkpoints; a resumed run must
  // read the same.
  state.inputs = runinputs(settings);
  // A resumed run goes on with its own seed, even a clock seed.
  if (state.resuming) {
    settings.seed = state.resume.settings.seed;
    // Keeps the clock test that follows from replacing the seed just taken from the checkpoint.
    settings.given_seed = true;
  }
  // The clock counts whole seconds, so two runs started within the same second get the same seed.
  // The next message reports the value used.
  if (!settings.given_seed) settings.seed = static_cast<std::int64_t>(std::time(nullptr));
  say("Initiating Mersenne Twister with seed ", settings.seed);
  // Comes before generation and the Monte Carlo run, which both follow below. The cast wraps a
  // negative seed modulo 2^64: -1 becomes 18446744073709551615.
  initialiseRandom(static_cast<std::uint64_t>(settings.seed));

  Structure& input = state.inputstructure;

  if (!state.ligand.empty()) {
    say("Found ", state.ligand.size(), " ligand specifications.");
    for (std::size_t i = 0; i < state.ligand.size(); ++i) {
      Ligand& lig = state.ligand[i];
      say("Ligand spec ", i + 1, ":");
      saypart(lig);
      if (lig.positions.empty()) say("WARNING: empty ligand spec!");
      // The ligand gets the same element table as the crystal, and gets it before its cluster is
      // formed and its bonds are searched.
      lig.elements = input.elements;
      if (!lig.ligandcluster()) {
        say("Failed in initialising ligand spec ", i + 1);
        stop();
      }
      say("Initialised ligand spec ", i + 1);
      lig.ligbondfind(state.bondspec);
    }
  }

  state.maxradius = input.maxrad();

  if (settings.do_generate) {
    MCGenerateSettings generate;
    generate.newcellparam = settings.newcellparam;
    generate.genN = settings.genN;
    generate.gridmin = settings.gridmin;
    generate.maxradius = state.maxradius;
    generate.mcvdwtol = settings.mcvdwtol;
    if (!mcgenerate(input, generate, state.polyspec, state.ligand, state.MCpoly, state.bondline)) stop();
  }

  if (settings.given_structure) {
    // The crystal is read after generation and replaces the generated
    // structure whole: its clusters and polyhedra would otherwise stay in
    // front of the crystal's own, naming atoms that are no longer theirs.
    if (settings.do_generate) {
      say("NOTE: the structure read from ", settings.input_structure_name, " replaces the generated one.");
      // Clearing the structure would also lose its element table, so a copy is kept and put back;
      // initialise below checks the atoms against it. input is a reference, so the reset clears
      // state.inputstructure itself.
      const std::vector<Element> elements = input.elements;
      input = Structure{};
      input.elements = elements;
    }
    if (!input.readcif(settings.input_structure_name))
      stop("Stopping execution due to invalid cif input.", "I require flawless crystals.");
    if (input.atoms.empty()) stop("Problem - no atoms in input!");
    say("Read ", input.atoms.size(), " atoms.");
    if (!input.initialise(settings.gridmin))
      stop("Sadly, we have choked on an unknown element. Please call an alchemist.");

    // A bonding file replaces the search for bonds altogether. POLY and BOND specifications are
    // still used further down, to recognise polyhedra and to collect clusters from the bonds that
    // were read.
    if (settings.given_bond_input) {
      if (!readbonds(settings.input_bonding_name, state.bondline))
        stop("Stopping execution due to invalid bonding input. Better bondage please.");
      if (!input.bondsintoatoms(state.bondline)) stop();
    } else {
      if (settings.given_poly) input.polybondfind(state.polyspec, settings.polypad);
      if (settings.given_bond) input.bondbondfind(state.bondspec);
    }

    // Placed after the bonds are known and before the bond lines, polyhedra and clusters are
    // formed, so those are all formed from the transformed crystal.
    if (settings.do_mctransform) mctransform(input, settings.gridmin);

    input.formbondlines(state.bondline);
    input.allrigidcheck();
    input.setvirtual();

    if (settings.given_poly) {
      say("Parsing polyhedra.");
      input.parsepoly(state.polyspec);
    }
    say("Found ", input.polys.size(), " polyhedra.");

    if (settings.given_bond) {
      std::vector<Cluster> candidates = input.candidatecluster(state.bondspec);
      say("Found ", candidates.size(), " non-poly clusters.");
      std::vector<Cluster> unified = input.unifyclusters(candidates);
      // Each cluster is appended to both lists, so a ghost starts as a copy of its cluster and the
      // two lists grow in step. This has to be finished before prepclustersandghosts, which works
      // on the complete lists.
      for (const Cluster& c : unified) {
        input.clusters.push_back(c);
        input.ghosts.push_back(c);
      }
    }
    say("Found ", input.clusters.size(), " total clusters.");
    input.prepclustersandghosts();
    input.labelvertices();
  }

  // Reached by both routes: a generated structure arrives as mcgenerate left it, without the bond
  // and cluster steps above.
  state.structure = input;

  if (settings.doOverlaps) {
    findOverlap(state.structure, state.run.overlapArray);
    state.run.groupsMade = {0};
    state.run.groupsAccepted = {0};
  }

  state.newstructure = state.structure;
  setmessageprecision();

  // A potential file that is named is read even when no run is asked for, so a bad one stops the
  // program either way.
  if (settings.given_mcpot) {
    if (!mcpotentialsetup(settings.mcpotname, state.structure, settings.gridmin, state.potentials))
      stop("FATAL: Potential read failed. Pfft.");
  } else if (settings.do_mcrun) {
    // Without a potential file the run is geometric: no atom carries a potential.
    say("NOTE: no potential file given (MCPOT in INPUT); every energy is 0 and moves are judged by clashes alone.");
    mcnopotentials(state.structure, state.potentials);
  }

  // The log grows line by line during the run, so it is written in place,
  // in whole lines. A resumed run goes on from where its checkpoint was
  // made: lines written after it are cut off and written again.
  LineFile logfile;
  if (settings.dolog) {
    const bool open = state.resuming && settings.do_mcrun
                          ? reopenlinefile(logfile, settings.logname, state.resume.loglength, state.resume.loghash)
                          : openlinefile(logfile, settings.logname);
    if (!open) stop();
  }

  if (settings.do_mcrun) {
    // Every trial starts by choosing a cluster.
    if (state.structure.clusters.empty())
      stop("FATAL: the structure has no clusters; a Monte Carlo run needs at least one cluster to move.");
    const MCRunSettings run = mcrunsettings(settings, state.maxradius);
    // Precedes the output check below, which takes the count of trials already made from
    // state.run.
    if (state.resuming &&
        !takeupcheckpoint(settings.resumefrom, state.resume, run, settings.checkpointfreq, state.inputs, state))
      stop();
    if (!runoutputswritable(settings, state.run.tried))
      stop("Stopping before the first trial: the run cannot write its output.");
    noteoversized(state.structure);
    const int stopped = longrun(settings, run, state, settings.dolog ? &logfile : nullptr);
    // A run stopped by a signal skips the reports below. Its exit status is 128 plus the signal's
    // number, for example 130 for SIGINT (2), unless closing the log fails, which gives 1.
    if (stopped != 0) {
      if (settings.dolog && !closelinefile(logfile)) stop();
      flushmessages();
      std::exit(128 + stopped);
    }
  } else if (state.resuming) {
    say("ERROR: checkpoint ", settings.resumefrom, " belongs to a Monte Carlo run, and ", settings.inpfilename,
        " asks for none.");
    stop();
  }

  // The result of closing is checked too, because buffered lines may fail to be written only at
  // this point.
  if (settings.dolog && !closelinefile(logfile)) stop();

  // Two names for one object: a read-only view for most writers, and a writable one for the
  // mismatch and RDF calls. The word final is special only in class and virtual function
  // declarations, so it is a valid variable name.
  const Structure& s = state.structure;
  Structure& final = state.structure;
  if (settings.do_output_structure && !settings.do_mcrun)
    if (!s.writecif(settings.output_structure_name, settings.title)) stop();
  // These are the bond lines formed during set-up; mcrun is not given them, so a run leaves them
  // as they were.
  if (settings.do_output_bonding)
    if (!writebonding(settings.output_bonding_name, state.bondline)) stop();
  if (settings.do_output_poly)
    if (!s.writepol(settings.output_poly_name)) stop();
  if (settings.do_output_clusters)
    if (!s.writeclusters(settings.output_clusters_name)) stop();
  if (settings.do_output_angles)
    if (!s.writeangles(settings.output_angles_name)) stop();
  if (settings.do_output_bonds)
    if (!s.writebondlengths(settings.output_bonds_name)) stop();
  if (settings.do_output_mismatches)
    if (!final.writemismatches(settings.output_mismatches_name)) stop();
  if (settings.doRDF) {
    // The order matters: the counts are set up for this bin width, range and number of elements,
    // then filled with the same width and range, then reported.
    if (!final.initialiseRDF(settings.RDFbin, settings.RDFmax, static_cast<int>(final.elements.size()))) stop();
    final.getRDF(settings.RDFbin, settings.RDFmax);
    if (!final.reportRDF(settings.rdfbasename)) stop();
  }
  // After a run its frames carry the overlap-filtered files instead.
  if (settings.doOverlaps && !settings.do_mcrun) {
    findOverlap(s, state.run.overlapArray);
    state.run.overlapFilter = getFilter(s, state.run.overlapArray);
    if (!s.filteredcif(settings.overlapname + ".cif", "overlap-filtered file", state.run.overlapFilter)) stop();
  }

  say("I am going to- or I am about to- die; either expression is correct.");
  flushmessages();
  std::exit(0);
}
