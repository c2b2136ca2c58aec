// Monte Carlo records and functions: pair potentials and the crystal transformation.
#pragma once

#include <string>
#include <vector>

#include "structure/Structure.h"

// One tabulated pair potential, spline through its keypoints.
struct MCPot {
  std::string species1;
  std::string species2;
  int rider = 0;               // role selector, 0 when absent
  std::vector<double> dist;    // keypoint distances; the last is the range
  std::vector<double> energy;  // keypoint energies
  std::vector<double> grad;
  std::vector<double> hconst, hlin, hquad, hcube;
};

// Splits every reactive atom shared by several metals into coincident
// duplicates, one per metal, then rebuilds cell and grid with gridmin.
void mctransform(Structure& structure, double gridmin);
