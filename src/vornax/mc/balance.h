// Rest values balanced at the crystal: the bonded model's stretch lengths
// and bend angles shifted, by as little as will do, so that the crystal a
// run starts from is at rest in the whole model (pair sums and bonded
// terms): no net force or torque on any cluster and no stress on the cell.
// Taken from the crystal as they are, the rest values leave the pair sums'
// pull at the crystal unbalanced, and the cell gives way to it.
#pragma once

#include <cstddef>
#include <vector>

#include "../core/messages.h"
#include "potentials.h"
#include "topology.h"
#include "../structure/Structure.h"

namespace vornax {

// Above this many rest values, one shift per kind of term (its elements)
// instead of one per term: the normal equations are dense in the shifts.
inline constexpr std::size_t balancepertermlimit = 3000;

// The derivative of the energy of s by its generalised coordinates: per
// cluster the three components of the net gradient on its atoms and the
// three of the torque about its centre, then the six of the cell's strain
// (dE/de for e_xx, e_yy, e_zz, e_yz, e_xz, e_xy of a symmetric strain that
// carries the clusters' centres and keeps their shapes, as a volume trial
// does), in kJ/mol per angstrom, per radian and per unit strain.
struct GeneralisedGradient {
  std::vector<double> clusters;  // 6 per cluster
  double cell[6] = {};
};

// What the balance did: the pair sums' pressure at the crystal, the largest
// shifts and the largest net force on a cluster before and after.
struct BalanceReport {
  double pairpressure = 0.0;   // GPa: -(1/3V) tr dE/de of the pair sums less the excluded terms
  double largeststretch = 0.0; // angstrom
  double largestbend = 0.0;    // degrees
  double forcebefore = 0.0, forceafter = 0.0;  // kJ/mol/A, the largest net force on a cluster
  double pressureafter = 0.0;  // GPa, of the whole model
  std::size_t shifts = 0;      // the shifts solved for (terms, or kinds of term)
  // Balanced at the relaxed crystal (balancerelaxed) only:
  double relaxedbefore = 0.0;    // GPa, of the relaxed structure after the first round (the first order's fit)
  double relaxedpressure = 0.0;  // GPa, of the relaxed structure with the shifts kept
  double relaxedforce = 0.0;     // kJ/mol/A, the largest force or torque over radius that relaxation left
  double largestmove = 0.0;      // angstrom, the largest move of a cluster's centre in that relaxation
  int rounds = 0;                // fits, each followed by a relaxation
  int relaxsteps = 0;            // the relaxations' steps, all rounds
};

// The whole model's generalised gradient at s: the pair sums, the model's
// excluded terms taken away and its stretches and bends added.
GeneralisedGradient modelgradient(const Structure& s, const MCPotentials& potentials, const Topology& t);

// The pressure (GPa) a generalised gradient puts on the cell of s.
double gradientpressure(const GeneralisedGradient& g, const Structure& s);
// The largest net force (kJ/mol/A) on one cluster.
double largestclusterforce(const GeneralisedGradient& g);

// Relaxes the clusters of s at its cell (the cell held) to a minimum of the
// whole model, each cluster moved and turned about its centre, until no
// cluster's force or torque over its rms radius exceeds 1e-3 kJ/mol/A or
// after 3,000 steps. The atoms' places and the clusters' centres and shapes
// move as a cluster trial moves them, but not the grid: it serves the
// gradient, not a run. Returns the steps taken and sets the largest force
// left.
int relaxclusters(Structure& s, const MCPotentials& potentials, const Topology& t, double& largestforce);

// Shifts the rest values of t's stretches and bends (not of linear bends,
// which have none) so that s, the crystal they were found at, is at rest in
// the whole model, in the least-squares sense with the smallest shifts;
// says what it did. Above pertermlimit rest values, one shift per kind of
// term. False after its message when the equations cannot be solved (the
// terms are left as found).
bool balancetopology(Messages& log, const Structure& s, const MCPotentials& potentials, Topology& t,
                     BalanceReport& report, std::size_t pertermlimit = balancepertermlimit);

// Above this many clusters balancerelaxed refuses: its Hessian is dense in
// the clusters' six coordinates (6,000 of them: 288 MB, and a factor of
// minutes).
inline constexpr std::size_t relaxedclusterlimit = 1000;

// As balancetopology, but so that the crystal holds its volume once its
// clusters relax under the forces the fit leaves: the fit's pressure row is
// the pressure after the clusters relax at the crystal's cell, to first
// order through the whole model's Hessian in the clusters' coordinates (by
// differences of the gradient), then corrected by relaxing them
// (relaxclusters) and measuring what is left, round by round (at most 4,
// until below 1e-3 GPa; the round that leaves the least is kept). The
// crystal itself is left with a small pressure, the relaxation's opposite.
// False after its message above relaxedclusterlimit clusters or when the
// equations cannot be solved (the terms are left as found).
bool balancerelaxed(Messages& log, const Structure& s, const MCPotentials& potentials, Topology& t,
                    BalanceReport& report, std::size_t pertermlimit = balancepertermlimit);

}  // namespace vornax
