// The check of the command file's logic, made before any file is opened or any
// structure built. Rules are applied in a fixed order; the first fatal one
// ends the check, so later rules print nothing.
#include "readcommands.h"

#include <cmath>

#include "../core/messages.h"
#include "../mc/acceptance.h"
#include "../mc/run.h"

namespace vornax {

namespace {

// Elements, and something to build clusters from.
bool checkclusterinput(Messages& log, const Settings& settings, const RunState& state)
{
  if (!settings.given_elements || state.inputstructure.elements.empty()) {
    say(log, "FATAL: No elements given.");
    say(log, "Quorvane multipass.");
    return false;
  }
  if (!settings.given_output) say(log, "WARNING: no output requested. Really?");
  if (!settings.given_bond && !settings.given_poly) {
    say(log, "FATAL: No cluster-building information.");
    say(log, "Please provide at least one of: BOND block, POLY block.");
    return false;
  }
  if (settings.given_bond && state.bondspec.empty())
    say(log, "WARNING: BOND block given but I have no bond specifications. Really?");
  if (settings.given_poly && state.polyspec.empty())
    say(log, "WARNING: POLY block given but I have no poly specifications. Really?");
  if (state.bondspec.empty() && state.polyspec.empty()) {
    say(log, "FATAL: no bond or poly specifications given, cannot build clusters!");
    return false;
  }
  return true;
}

// At most one of the three functions.
bool checkfunctions(Messages& log, const Settings& settings)
{
  if (settings.do_generate && settings.do_mcrun) {
    say(log, "FATAL: cannot invoke GENERATE and RUN together.");
    return false;
  }
  if (settings.do_generate && settings.do_mctransform) {
    say(log, "FATAL: cannot invoke GENERATE and TRANSFORM together.");
    return false;
  }
  if (settings.do_mcrun && settings.do_mctransform) {
    say(log, "FATAL: cannot invoke RUN and TRANSFORM together.");
    return false;
  }
  return true;
}

// GENERATE: one count per recipe, a new cell, no copies of an empty template.
bool checkgenerate(Messages& log, const Settings& settings, const RunState& state)
{
  if (settings.do_generate) {
    // One count per polyhedron specification, then one per ligand template.
    const std::size_t kinds = state.polyspec.size() + state.ligand.size();
    say(log, "GENERATE function invoked, checking:");
    say(log, "I am aware of ", state.polyspec.size(), " polyhedral types and ", state.ligand.size(), " ligand types.");
    say(log, "I am aware of ", settings.generate.genN.size(), " numbers to make.");
    if (settings.generate.genN.size() != kinds) {
      say(log, "FATAL: cannot get numbers for generation.");
      return false;
    }
    if (!settings.given_new_cell) {
      say(log, "FATAL: GENERATE function requires NEW CELL in input to create box.");
      return false;
    }
    // An empty template is kept, but no copy of it could ever hold an atom.
    for (std::size_t j = 0; j < state.ligand.size(); ++j) {
      const std::int32_t count = settings.generate.genN[state.polyspec.size() + j];
      if (count > 0 && state.ligand[j].positions.empty()) {
        say(log, "FATAL: ligand spec ", j + 1, " has no atoms; GENERATE cannot make ", count, " copies of it.");
        return false;
      }
    }
  }
  return true;
}

// The names the run and the RDF files need, and the move weights.
bool checknames(Messages& log, const Settings& settings)
{
  if (settings.do_mcrun && !settings.givenmcname) say(log, "WARNING: no MCNAME given to name file output?");
  if (settings.do_mcrun && settings.run.mcfreq > settings.run.mctrials)
    say(log, "WARNING: MCFREQ exceeds MCTRIALS, really?");

  // During a run the RDF files are named after the frames, otherwise after RDFNAME.
  if (settings.run.doRDF && !settings.do_mcrun && !settings.givenrdfbasename) {
    say(log, "ERROR: I need an RDFNAME for RDF output files.");
    return false;
  }
  if (settings.run.doRDF && settings.do_mcrun && !settings.givenmcname) {
    say(log, "ERROR: need an MCNAME for RDF output files during MC run.");
    return false;
  }
  if (settings.run.cluster.given_mcprobs && !settings.run.cluster.use_small_move) {
    say(log, "FATAL: must specify mcsmall option if giving big and small weights.");
    return false;
  }
  return true;
}

// Values that no run can use.
bool checkvalues(Messages& log, const Settings& settings)
{
  // Values that pass the reader's digit test but that no run can use: the
  // run divides by the two frequencies, counts trials up to MCRUN and sizes
  // its grid searches by GRID. The options only accept words that begin with
  // a digit, so 0 is the one bad value each can hold.
  if (settings.run.mctrials < 1) {
    say(log, "FATAL: MCRUN of ", settings.run.mctrials, " trials cannot run; give at least 1.");
    return false;
  }
  if (settings.run.mcfreq < 1) {
    say(log, "FATAL: MCFREQ of ", settings.run.mcfreq, " trials per frame cannot run; give at least 1.");
    return false;
  }
  if (settings.run.logfreq < 1) {
    say(log, "FATAL: LOG of ", settings.run.logfreq, " trials per line cannot run; give at least 1.");
    return false;
  }
  if (!(settings.gridmin > 0.0)) {
    say(log, "FATAL: GRID box size of ", settings.gridmin, " cannot be used; give a size above 0.");
    return false;
  }
  // The Metropolis factor divides by the temperature: at 0 or infinity it is
  // undefined, and the option only takes words that begin with a digit.
  if (!(settings.run.mct > 0.0) || !std::isfinite(settings.run.mct)) {
    say(log, "FATAL: MCT of ", settings.run.mct, " kelvin cannot be used; give a finite temperature above 0.");
    return false;
  }
  // A temperature this near 0 makes 1000/(R T) infinite, and a dE of 0 would
  // then give a factor of NaN, which no roll accepts.
  if (!std::isfinite(mcbeta(settings.run.gasconst, settings.run.mct))) {
    say(log, "FATAL: MCT of ", settings.run.mct,
        " kelvin is too close to 0: the Metropolis factor 1000/(R T) overflows; give a higher temperature.");
    return false;
  }
  // An infinite step would put every moved atom at NaN.
  if (!std::isfinite(settings.run.cluster.smallmovesize)) {
    say(log, "FATAL: MCSMALL step of ", settings.run.cluster.smallmovesize,
        " angstrom cannot be used; give a finite step size.");
    return false;
  }
  return true;
}

// Each move's own settings, in the order of the table of moves.
bool checkmoves(Messages& log, const Settings& settings)
{
  for (const MoveRow* row : mcmoves())
    if (row->check != nullptr && !row->check(log, settings.run, settings.do_mcrun)) return false;
  return true;
}

}  // namespace

bool validation(Messages& log, Settings& settings, const RunState& state)
{
  say(log, "Entering validation process.");
  if (!checkclusterinput(log, settings, state) || !checkfunctions(log, settings) ||
      !checkgenerate(log, settings, state) || !checknames(log, settings) || !checkvalues(log, settings) ||
      !checkmoves(log, settings))
    return false;

  ClusterMoveSettings& cluster = settings.run.cluster;
  if (cluster.use_small_move && !cluster.given_mcprobs) {
    say(log, "NOTE: no explicit MC big/small probability weights given.");
    say(log, "   Setting equal probability weights for both.");
    cluster.bigprob = 1.0;
    cluster.smallprob = 1.0;
  }

  say(log, "Input logic valid, proceeding.");
  return true;
}

}  // namespace vornax
