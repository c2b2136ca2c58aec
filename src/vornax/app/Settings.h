// Run settings: every choice that governs a run, with its default, the
// run's and generation's own records among them. Filled by the command file
// reader, checked by validation, then read-only but for the seed, which the
// driver sets when none was given, and the values the driver derives from the
// structure (the largest radius, the grid box of generation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../mc/generate.h"
#include "../mc/run.h"

namespace vornax {

struct Settings {
  // What the Monte Carlo run and GENERATE read, filled here by the command
  // file reader; each option has its one default in its record.
  MCRunSettings run;
  MCGenerateSettings generate;

  // Numbers.
  double gridmin = 3.0;        // smallest grid box edge, angstrom
  double polypad = 1.3;        // padding factor on polyhedron bond lengths

  // Switches.
  bool given_elements = false;
  bool given_bond = false;
  bool given_poly = false;
  bool given_output = false;
  bool given_structure = false;
  bool given_bond_input = false;
  bool given_mcpot = false;
  bool given_new_cell = false;
  bool given_seed = false;
  bool given_mcfreq = false;
  bool seedskipped = false;  // a seed line was skipped: the clock seed is then worth a warning
  bool do_mctransform = false;
  bool do_generate = false;
  bool do_mcrun = false;
  bool givenmcname = false;
  bool givenrdfbasename = false;
  bool do_output_structure = false;
  bool do_output_bonding = false;
  bool do_output_poly = false;
  bool do_output_clusters = false;
  bool do_output_bonds = false;
  bool do_output_angles = false;
  bool do_output_mismatches = false;

  // From the command line.
  bool quiet = false;        // --quiet: no per-trial lines
  bool progress = false;     // --progress: progress lines on standard output
  std::string resumefrom;    // --resume CHECKPOINT, or empty

  // Names and lists.
  std::string inpfilename;
  std::string title;
  std::string input_structure_name;
  std::string input_bonding_name;
  std::string mcpotname;
  std::string output_structure_name;
  std::string output_bonding_name;
  std::string output_poly_name;
  std::string output_clusters_name;
  std::string output_bonds_name;
  std::string output_angles_name;
  std::string output_mismatches_name;
  std::string rdfbasename;
  std::string logname = "MClog.txt";
  std::string overlapname = "overlap";

  // Recorded only: accepted and confirmed, read by nothing else.
  bool given_title = false;
  bool hastitle = false;
  bool given_input = false;
  bool given_option = false;
  bool given_ligand = false;
  bool given_grid = false;
  bool given_new_structure = false;
  std::string new_structure_name;
  bool given_relax_command = false;
  bool nodeloc = false;
  bool do_label = false;
  bool do_jiggle = false;
  double jigsize = 0.1;
  bool chebyshev = false;
  bool use_auto_chebyshev = false;
  double cheb = 1.0;
  double smallmovecriterion = 1e-06;
  bool criterion_mis = false;
  double smallmiscriterion = 0.001;
  double dampclash = 0.5;
};

}  // namespace vornax
