// Cluster moves (big and small random moves into copies of the atoms) and
// the clash tests of a moved atom.
#pragma once

#include <vector>

#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/structure/Structure.h>

namespace vornax {

// Writes the cluster's member positions (centre + shape, wrapped into the
// cell) into the copies: cart, frac and grid box; nothing else changes.
void mcplacecopies(const Cluster& cluster, std::vector<Atom>& copies, const Cell& cell);
// A random orientation about a random point of the cell (seven draws).
void mcbigrandom(Random& random, Cluster& cluster, std::vector<Atom>& copies, const Structure& s);
// A random shift of up to size and a turn of up to size / sqrt(n) (six draws).
void mcsmallrandom(Random& random, Cluster& cluster, std::vector<Atom>& copies, const Structure& s, double size);
// The clash tolerance of runs and generation, angstrom: two atoms clash when
// closer than the sum of their radii less this.
inline constexpr double mcclashtolerance = 0.1;

// True when atom comes closer than the sum of radii less mcvdwtol to an atom
// of s not in ignore; writes "Rejecting clash with atom N." on a clash.
bool mcinsertclash(Messages& log, const Atom& atom, const Structure& s, const std::vector<int>& ignore,
                   double maxradius, double mcvdwtol);
// The same with nothing ignored; "Rejecting clash with atom N of current structure."
bool mcinsertclash(Messages& log, const Atom& atom, const Structure& s, double maxradius, double mcvdwtol);

}  // namespace vornax
