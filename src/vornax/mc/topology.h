// The bonded model of a run, off unless a force-field file is named
// (OPTION forcefield FILE): pairs of atoms that are first or second
// neighbours through the bond graph take no pair term, third neighbours a
// scaled one, and the joints between clusters hold their geometry with a
// stretch per metal bond and a bend per angle across a joint. The pair sums
// stay as they are; this is an addition to them: it takes away the terms of
// the excluded pairs (and the unscaled share of the third neighbours') and
// adds the bonded terms. An atom and the copies TRANSFORM made of it (atoms
// of one element at one place) are one point of the graph.
#pragma once

#include <string>
#include <vector>

#include "../core/messages.h"
#include "potentials.h"
#include "splines.h"
#include "../structure/Structure.h"

namespace vornax {

// The scale of a third neighbour's pair term when the file gives none.
inline constexpr double forcefieldscale14default = 0.5;
// Atoms of one element closer than this (angstrom) are one point: TRANSFORM
// puts its copies exactly on the atom, and no two atoms of a crystal are
// nearly this close.
inline constexpr double forcefieldsameplace = 0.01;

// The UFF data of one element the force constants are made from.
struct ForceFieldElement {
  std::string name;    // lower case, as the atoms' names
  double radius = 0;   // bond radius r_I, angstrom
  double zeff = 0;     // effective charge Z*_I
  double chi = 0;      // GMP electronegativity chi_I
};

// A pair term the sums hold and the model takes away: weight 1 for first and
// second neighbours, 1 - scale14 for third ones.
struct ExcludedPair {
  int a = 0, b = 0;
  double weight = 1.0;
  std::vector<int> pots;  // the potentials the sums give the pair (riders and elements passed), in a's list order
  bool shadow = false;    // a reactive virtual atom of it has like atoms in its clusters: the shadow test applies
};

// E = k/2 (r - r0)^2 between atoms a and b, kJ/mol.
struct StretchTerm {
  int a = 0, b = 0;
  double r0 = 0.0, k = 0.0;
};

// The angle between the bonds p1 -> a1 and p2 -> a2, whose joint atoms p1
// and p2 are one point held by different clusters: UFF's cosine form
// E = K (c0 + c1 cos t + c2 cos 2t) with its minimum at t0, or K (1 + cos t)
// for a linear joint.
struct BendTerm {
  int a1 = 0, p1 = 0, a2 = 0, p2 = 0;
  double theta0 = 0.0, k = 0.0, c0 = 0.0, c1 = 0.0, c2 = 0.0;
  bool linear = false;
};

// The model's terms, built once from the structure a run starts from, and
// per atom the terms it takes part in.
struct Topology {
  std::vector<ExcludedPair> pairs;
  std::vector<StretchTerm> stretches;
  std::vector<BendTerm> bends;
  std::vector<std::vector<int>> atpairs, atstretches, atbends;
  // Per atom its one cluster (-1 for none or several), and whether every
  // atom of a term has one: a trial then tells moving atoms by cluster.
  std::vector<int> clusterof;
  bool byclusters = false;
  std::vector<PackedSpline> splines;  // per potential, as the sums evaluate it
};

// The run's force-field setting: the file, what it gives, and the terms.
struct ForceField {
  bool on = false;
  std::string file;
  double scale14 = forcefieldscale14default;
  bool balance = false;  // the file's "balance" line: rest values balanced at the crystal (balance.h)
  bool relaxed = false;  // "balance relaxed": at the crystal once its clusters relax (balancerelaxed)
  std::vector<ForceFieldElement> elements;
  Topology topology;
};

// Reads the force-field file named in ff.file into ff (scale14, elements).
// False after its message when the file cannot be used.
bool readforcefield(Messages& log, ForceField& ff);

// The terms of structure s (the crystal a run starts from, with its bonds and
// clusters) under the potentials; says how many of each, and with the
// file's "balance" line shifts their rest values so that s is at rest in the
// whole model (balance.h). False after its message when a bonded element has
// no data in the file or the balance cannot be solved.
bool buildtopology(Messages& log, const Structure& s, const MCPotentials& potentials, ForceField& ff);

// The model's addition to the pair sum of s: every excluded pair's term
// taken away with its weight, the bonded terms added.
double topologyenergy(const Topology& t, const Structure& s, const MCPotentials& potentials);
// The part of it that a rigid move of the listed atoms can change: the terms
// with some but not all of their atoms listed.
double topologymovingenergy(const Topology& t, const std::vector<int>& moving, const Structure& s,
                            const MCPotentials& potentials);

// The pair term the sums give atoms i and q of s (0 when they share a
// cluster, carry nothing for each other, are out of range or shadowed).
double pairterm(const Structure& s, const MCPotentials& potentials, int i, int q);

// The slope dE/dr of the pair term the sums give atoms i and q of s at their
// distance (0 where pairterm is 0), and of an excluded pair's term through
// its potentials, unweighted.
double pairslope(const Structure& s, const MCPotentials& potentials, int i, int q);
double excludedslope(const ExcludedPair& e, const Structure& s, const MCPotentials& potentials);

// Moves a bend's minimum to theta0 (radians), its curvature there kept.
void setbendminimum(BendTerm& b, double theta0);

// UFF's stretch constant (kJ/mol/A^2) and natural length of a single bond.
double uffbondlength(const ForceFieldElement& i, const ForceFieldElement& j);
double uffstretch(const ForceFieldElement& i, const ForceFieldElement& j);
// UFF's bend constant (kJ/mol/rad^2) of the angle I-J-K at t0 (radians).
double uffbend(const ForceFieldElement& i, const ForceFieldElement& j, const ForceFieldElement& k, double t0);

}  // namespace vornax
