// Volume trials of a run at constant pressure: the cell changes (all lengths
// scaled together, or the six free components of the cell matrix each moved a
// little), cluster centres keep their fractional coordinates, cluster shapes
// stay rigid, the grid is rebuilt, and the isothermal-isobaric Metropolis rule
// on the full energy decides.
#pragma once

#include <cstdint>

#include "../core/messages.h"
#include "../core/random.h"
#include "packedgrid.h"
#include "potentials.h"
#include "../structure/Structure.h"

namespace vornax {

struct MCRunSettings;
struct MCRunState;

// P dV in kJ/mol from P in MPa and dV in cubic angstrom:
// 1e6 Pa * 1e-30 m^3 * N_A / 1000, with N_A = 6.02214076e23 / mol (exact).
inline constexpr double mcpvfactor = 6.02214076e-4;

// The default weight of a volume trial against one cluster trial.
inline constexpr double mcvolumeweightdefault = 0.02;

// Volume of a cell from its three vectors.
double cellvolume(const Cell& cell);

// The shortest cross-cell distance (half the smallest perpendicular width) a
// trial cell must keep: the energy sums take only the nearest image of a pair
// within the longest potential range, the clash test of two atoms within
// twice the largest radius, and no cluster may become oversized (its size
// above 0.9 of the distance).
double mcvolumeneed(const Structure& s, double maxr, double maxradius);

// True when this trial is a volume trial (one draw).
bool mcchoosevolume(Random& random, const MCRunSettings& settings);

// Gives cell the three vectors (in the program's orientation: b along y, c in
// the y-z plane) with the lengths and angles they make, its reciprocal
// vectors and its cross-cell distance; the grid is left alone.
void setcellvectors(Cell& cell, const Vector& a, const Vector& b, const Vector& c);

// Puts s into the cell newcell (its grid box edge kept): every cluster centre
// keeps its fractional coordinates and its members sit at centre + shape,
// an atom of several clusters by the first of them; an atom of no cluster
// keeps its own fractional coordinates. The grid is made again and filled.
void mcrescale(Structure& s, const Cell& newcell);

// One volume trial on newstructure (equal to structure at the start, and
// again at the end): the cell drawn, the checks, the energy and the
// acceptance, all on one line after the trial's "Trial" piece; counts in
// state. packed is the packed copy of newstructure the run's sums read: it is
// replaced by the new cell's copy when the trial is accepted and left as it
// was (pair lists included) when the trial is rejected.
void mcvolumetrial(Messages& log, Random& random, const MCRunSettings& settings, Structure& structure,
                   Structure& newstructure, const MCPotentials& potentials, PackedGrid& packed, MCRunState& state);

// The first clash of two atoms of s that share no cluster (reactive virtual
// atoms never clash), as 0-based indices; false when there is none.
bool mcfirstclash(const Structure& s, double maxradius, double mcvdwtol, int& first, int& second);

}  // namespace vornax
