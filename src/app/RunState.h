// Program-wide collections and working values, written by one phase and read
// by later ones. The driver owns one and hands it to what needs it.
#pragma once

#include <cstdint>
#include <vector>

#include "bonding/Geometry.h"
#include "mc/MCcontrol.h"
#include "structure/Structure.h"

struct RunState {
  Structure inputstructure;  // being read or generated and prepared
  Structure structure;       // the accepted state
  Structure newstructure;    // the working copy for trial moves

  std::vector<Bondspec> bondspec;
  std::vector<Polyspec> polyspec;
  std::vector<Bondline> bondline;
  std::vector<Ligand> ligand;
  std::vector<MCPot> mcpot;
  std::vector<Poly> MCpoly;

  double maxradius = 0.0;  // largest element radius
  double maxr = 0.0;       // longest potential range
  std::vector<bool> inapot;
  std::vector<std::vector<int>> whichpot;
  std::vector<std::vector<int>> partner;

  std::int32_t tried = 0;
  std::int32_t accepted = 0;
  std::int32_t rejected = 0;
  std::int32_t clashrejected = 0;
  std::int32_t linkrejected = 0;
  double oldenergy = 0.0;
  double tryenergy = 0.0;

  std::vector<std::vector<int>> overlapArray;
  std::vector<bool> overlapFilter;
  std::vector<std::int32_t> groupsMade;
  std::vector<std::int32_t> groupsAccepted;
};
