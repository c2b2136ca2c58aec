// Run settings: every choice that governs a run, with its default. Filled by
// the command file reader, checked by validation, then read-only but for the
// seed, which the driver sets when none was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Settings {
  // Numbers.
  double gridmin = 3.0;        // smallest grid box edge, angstrom
  double polypad = 1.3;        // padding factor on polyhedron bond lengths
  double mcvdwtol = 0.1;       // clash tolerance, angstrom
  std::int32_t mctrials = 2;
  std::int32_t mcfreq = 1;
  double mct = 1.0;            // kelvin
  double gasconst = 8.3144621; // J/(mol K)
  double bigprob = 1.0;
  double smallprob = 1.0;
  double smallmovesize = 0.0;
  double RDFbin = 0.1;
  double RDFmax = 10.0;
  std::int32_t logfreq = 1000;
  double pCollective = 0.5;
  double pLink = 0.5;
  std::int64_t seed = 0;
  std::int32_t checkpointfreq = 0;  // trials between checkpoints; 0 none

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
  bool given_mcprobs = false;
  bool use_small_move = false;
  bool do_mctransform = false;
  bool do_generate = false;
  bool do_mcrun = false;
  bool doCollective = false;
  bool doOverlaps = false;
  bool doRDF = false;
  bool dolog = false;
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
  std::vector<double> newcellparam;  // a, b, c, alpha, beta, gamma
  std::vector<std::int32_t> genN;    // per polyhedron spec, then per ligand template
  std::string output_structure_name;
  std::string output_bonding_name;
  std::string output_poly_name;
  std::string output_clusters_name;
  std::string output_bonds_name;
  std::string output_angles_name;
  std::string output_mismatches_name;
  std::string mcname;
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
