// The program driver: banner, command file, validation, seed, the crystal and
// its bonds, polyhedra and clusters, the working copies, the final reports.
#include "app/MCmain.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "app/readcommands.h"
#include "bonding/Geometry.h"
#include "core/basic_utils.h"
#include "core/messages.h"
#include "core/files.h"
#include "mc/MCcontrol.h"

namespace {

// Ends the run after a fatal condition; whatever was written stays.
[[noreturn]] void stop()
{
  std::cerr.flush();
  std::exit(1);
}

template <class... Lines>
[[noreturn]] void stop(const Lines&... lines)
{
  (say(lines), ...);
  stop();
}

// Functions this build does not carry yet refuse clearly instead of passing.
[[noreturn]] void notavailable(const char* what)
{
  say("ERROR: ", what, " is not available in this version of VORNAX.");
  stop();
}

// Ends the program after --help or --version has been answered.
[[noreturn]] void answered()
{
  std::cout.flush();
  if (std::cout) std::exit(0);
  say("ERROR: cannot write the standard output.");
  stop();
}

const char* const usagetext =
    "Usage: vornax [COMMANDFILE]\n"
    "\n"
    "VORNAX, experimental Monte Carlo code for metal-organic frameworks. It reads a\n"
    "crystal given as a P1 CIF file (every atom of the cell listed), finds its bonds,\n"
    "polyhedra and clusters as the command file asks, and writes the structure and\n"
    "geometry reports it names. The command file (vnx.inp when none is given) steers\n"
    "the whole run; README.md describes it (\"A first command file\" for a start,\n"
    "\"Command file\" for every block and keyword). Messages go to the standard\n"
    "error stream; the exit status is 0 when the run ends normally and 1 when it\n"
    "stops on bad input.\n"
    "\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";

}  // namespace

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

  say("Welcome to VORNAX, experimental MOF Monte Carlo code.");
  say("");
  if (argc < 2) {
    say("No filename given; seeking default file vnx.inp");
    settings.inpfilename = "vnx.inp";
  } else {
    settings.inpfilename = argv[1];
    say("Reading input from file ", settings.inpfilename);
  }
  runvornax(settings, state);
}

void runvornax(Settings& settings, RunState& state)
{
  if (!readcommands(settings.inpfilename, settings, state)) stop("Input not found. Goodbye, cruel world.");

  say("Input okay, continuing.");
  if (!validation(settings, state))
    stop("Stopping execution due to invalid input logic.", "Cretans are liars, said Pheristos the Cretan.");

  if (!settings.given_seed) settings.seed = static_cast<std::int64_t>(std::time(nullptr));
  say("Initiating Mersenne Twister with seed ", settings.seed);
  initialiseRandom(static_cast<std::uint64_t>(settings.seed));

  Structure& input = state.inputstructure;

  if (!state.ligand.empty()) notavailable("the LIGAND block");

  state.maxradius = input.maxrad();

  if (settings.do_generate) notavailable("the GENERATE function");

  if (settings.given_structure) {
    if (!input.readcif(settings.input_structure_name))
      stop("Stopping execution due to invalid cif input.", "I require flawless crystals.");
    if (input.atoms.empty()) stop("Problem - no atoms in input!");
    say("Read ", input.atoms.size(), " atoms.");
    if (!input.initialise(settings.gridmin))
      stop("Sadly, we have choked on an unknown element. Please call an alchemist.");

    if (settings.given_bond_input) {
      if (!readbonds(settings.input_bonding_name, state.bondline))
        stop("Stopping execution due to invalid bonding input. Better bondage please.");
      if (!input.bondsintoatoms(state.bondline)) stop();
    } else {
      if (settings.given_poly) input.polybondfind(state.polyspec, settings.polypad);
      if (settings.given_bond) input.bondbondfind(state.bondspec);
    }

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
      for (const Cluster& c : unified) {
        input.clusters.push_back(c);
        input.ghosts.push_back(c);
      }
    }
    say("Found ", input.clusters.size(), " total clusters.");
    input.prepclustersandghosts();
    input.labelvertices();
  }

  state.structure = input;

  // COLLECTIVE switches overlaps on too; name what the user asked for.
  if (settings.doCollective) notavailable("the COLLECTIVE option");
  if (settings.doOverlaps) notavailable("the OVERLAP option");

  state.newstructure = state.structure;
  setmessageprecision();

  if (settings.given_mcpot) notavailable("the MC potential input");

  std::ofstream logfile;
  if (settings.dolog && !openoutput(logfile, settings.logname)) stop();

  if (settings.do_mcrun) notavailable("the MCRUN function");

  if (settings.dolog) logfile.close();

  const Structure& s = state.structure;
  Structure& final = state.structure;
  if (settings.do_output_structure && !settings.do_mcrun)
    if (!s.writecif(settings.output_structure_name, settings.title)) stop();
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
    if (!final.initialiseRDF(settings.RDFbin, settings.RDFmax, static_cast<int>(final.elements.size()))) stop();
    final.getRDF(settings.RDFbin, settings.RDFmax);
    if (!final.reportRDF(settings.rdfbasename)) stop();
  }

  say("I am going to- or I am about to- die; either expression is correct.");
  std::cerr.flush();
  std::exit(0);
}
