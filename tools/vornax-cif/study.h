// vornax-cif import IN.cif --study DIR: every file of a study written from
// one CIF, each number chosen printed with its reason.
#pragma once

#include <array>
#include <string>

#include <vornax/core/messages.h>

// The cut-off of the study's pair potentials when none is given (angstrom):
// the documented one of vornax-cif potentials.
constexpr double studycutoff = 8.0;
// A volume trial must leave the cell wide enough for the cut-off; the study's
// cell is chosen wide enough still after shrinking to this fraction of its
// lengths (15% of its volume).
constexpr double studyvolumeroom = 0.95;
// Copies per axis the supercell search goes up to.
constexpr int studymaxcopies = 6;

struct Framework;

// The supercell that holds a framework's clusters and a cut-off in volume
// trials, and what it must hold.
struct SupercellChoice {
  std::array<int, 3> n{0, 0, 0};  // 0 0 0: none up to studymaxcopies per axis
  double need = 0;                // the cross-cell distance vornax needs (angstrom)
  double want = 0;                // need with room for the cell to shrink
  double crossdist = 0;           // of the chosen supercell
  double largest = 0;             // largest cluster, from its centre
  double maxradius = 0;           // largest contact radius
  int polys = 0, clusters = 0;    // in the unit cell
};
// The smallest supercell (fewest copies, then the most even) that frees
// every cluster and whose cross-cell distance reaches want.
SupercellChoice choosesupercell(const Framework& f, double cutoff);

struct StudyRequest {
  std::string cif;     // the crystal, any CIF import reads
  std::string folder;  // made when missing
  double tolerance = 0.5;
  double cutoff = studycutoff;
  long trials = 0;  // 0: chosen from the number of clusters
};
bool writestudy(vornax::Messages& log, const StudyRequest& request);
