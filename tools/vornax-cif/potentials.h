// Pair potential tables for vornax from the Lennard-Jones terms of UFF, and
// the joint terms that hold a linker to the metals' copies of its atoms after
// TRANSFORM. The tables are keypoints of vornax's cubic Hermite spline, placed
// densely enough that the spline follows the analytic curve.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <vornax/core/messages.h>

// UFF nonbond parameters of one element: x1, the well distance (angstrom),
// and D1, the well depth (kcal/mol).
struct UffElement {
  std::string symbol;  // as written in the table, "Zn"
  double x = 0, d = 0;
};

// The UFF table compiled in from data/uff-lj.txt (comment lines skipped).
const std::vector<UffElement>& ufftable();
// The entry of an element symbol in any case ("zn", "ZN"); null when none.
const UffElement* uffelement(const std::string& symbol);

constexpr double kjperkcal = 4.184;

// A 12-6 Lennard-Jones pair by Lorentz-Berthelot mixing of two UFF elements:
// the well distance is the mean of the two (the arithmetic rule on sigma,
// which is x / 2^(1/6)), the depth the geometric mean, in kJ/mol.
struct LennardJones {
  double x = 0;    // well distance, angstrom
  double eps = 0;  // well depth, kJ/mol
};
LennardJones mixed(const UffElement& a, const UffElement& b);
// eps [(x/r)^12 - 2 (x/r)^6] - the same at the cut-off, so the curve reaches
// 0 there (cut and shifted).
double ljshifted(const LennardJones& lj, double cutoff, double r);

// The joint: -depth (1 - (r/range)^2)^2 up to range, 0 beyond; flat at 0 and
// at range, with a stiffness 4 depth / range^2 at the bottom.
double jointenergy(double depth, double range, double r);

using Keypoints = std::vector<std::pair<double, double>>;
// vornax's spline through the keypoints, evaluated at r (the same gradients,
// the same Hermite form, 0 at and beyond the last keypoint, the first energy
// below the first).
double splineat(const Keypoints& k, double r);
// Keypoints of a curve on [from, to], rounded as they are written (10
// significant digits), refined until the spline is within tolerance(r) of the
// curve everywhere on [from, to] (checked at 16 points per interval); the
// first guesses are the given points.
Keypoints keypointsfor(const std::function<double(double)>& curve, const std::function<double(double)>& tolerance,
                       std::vector<double> guesses);
// Keypoints of a mixed UFF pair from 0.7 x (55 times the well depth; below it
// vornax holds the first energy) to the cut-off, within 0.4% of the well
// depth (or of the energy itself on the wall) everywhere.
Keypoints ljkeypoints(const LennardJones& lj, double cutoff);
Keypoints jointkeypoints(double depth, double range);

struct PotentialRequest {
  std::string structure;
  double cutoff = 0;
  std::vector<std::string> joints;  // reactive elements, lower case
  double jointdepth = 50.0;         // kJ/mol
  double jointrange = 1.5;          // angstrom
  std::string output;               // "" for standard output
  std::string forcefield;           // the bonded model's file, "" for none
  double scale14 = 0.5;             // third neighbours' share of their pair terms
  bool balance = true;              // the file asks for rest values balanced at the crystal
  bool relaxed = false;             // ... balanced for the crystal once its clusters relax
};
bool writepotentials(vornax::Messages& log, const PotentialRequest& request);
