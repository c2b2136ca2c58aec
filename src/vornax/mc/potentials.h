// Pair potentials: one tabulated potential (a cubic Hermite spline through
// its keypoints), the potential file reader, and the potentials of a run
// with the per-atom tables of which atom carries which.
#pragma once

#include <string>
#include <vector>

#include "../core/messages.h"

namespace vornax {

// Rider codes of a POT line: the two role digits of the atoms a potential
// acts between, 0 ordinary, 1 reactive, 2 reactive virtual (a one-digit code
// has a leading 0). Without a rider the potential takes every pair.
enum : int {
  riderany = 0,
  riderordinaryreactive = 1,
  riderordinaryvirtual = 2,
  riderreactivereactive = 11,
  riderreactivevirtual = 12,
  ridervirtualreactive = 21,
  ridervirtualvirtual = 22
};

// One tabulated pair potential, a cubic Hermite spline through its keypoints.
struct MCPot {
  std::string species1;
  std::string species2;
  int rider = riderany;        // role selector: which atoms take it
  std::vector<double> dist;    // keypoint distances; the last is the range
  std::vector<double> energy;  // keypoint energies, kJ/mol
  std::vector<double> grad;    // energy per angstrom at each keypoint
  std::vector<double> hconst, hlin, hquad, hcube;  // per interval, in t from 0 to 1

  // Gradients and spline coefficients from dist and energy, with its progress lines.
  void makeh(Messages& log);
  // Energy at distance r: e(0) below the first keypoint, 0 from the last on.
  double pot(double r) const;
  // "POT species1 species2[ rider]" and a line end.
  std::string pothead() const;
  // One line "r pot(r)" per 0.1 A from the first keypoint to the last.
  std::string graphpot() const;
};

// Empties pots and appends one potential per finished block of the file.
// False (after its message) when the file cannot be read or holds a bad line.
bool readpotential(Messages& log, const std::string& filename, std::vector<MCPot>& pots);

// The potentials of a run and which atoms carry which: built once before the
// run, read-only after. The per-atom tables follow the atom order of the
// structure they were built for.
struct MCPotentials {
  std::vector<MCPot> mcpot;
  double maxr = 0.0;                       // longest range of any potential
  std::vector<bool> inapot;                // per atom: carries at least one potential
  std::vector<std::vector<int>> whichpot;  // per atom: indices into mcpot, file order
  std::vector<std::vector<int>> partner;   // parallel: element index of the other species, or -1
};

}  // namespace vornax
