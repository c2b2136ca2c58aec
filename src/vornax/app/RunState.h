// Program-wide collections and working values, written by one phase and read
// by later ones. The driver owns one and hands it to what needs it.
#pragma once

#include <vector>

#include "../bonding/records.h"
#include "../core/random.h"
#include "../mc/checkpoint.h"
#include "../mc/potentials.h"
#include "../mc/run.h"
#include "../structure/Structure.h"

namespace vornax {

struct RunState {
  Structure inputstructure;  // being read or generated and prepared
  Structure structure;       // the accepted state
  Structure newstructure;    // the working copy for trial moves

  std::vector<Bondspec> bondspec;
  std::vector<Polyspec> polyspec;
  std::vector<Bondline> bondline;
  std::vector<Ligand> ligand;
  std::vector<Poly> MCpoly;

  double maxradius = 0.0;  // largest element radius

  MCPotentials potentials;  // mcpot, maxr and the per-atom tables
  MCRunState run;           // counters, oldenergy, overlap array and group statistics
  Random random;            // the run's one generator, seeded once by the driver

  std::vector<CheckpointInput> inputs;  // the files read, with their checksums
  bool resuming = false;                // going on from the checkpoint below
  Checkpoint resume;
};

}  // namespace vornax
