// The guests in the trial cell of a volume trial: they follow the cell as
// the framework's clusters do (each molecule's centre keeps its fractional
// coordinates, its shape and orientation stay), and their sums are made
// again for the new cell. The trial itself is volumemove.h.
#pragma once

#include <vector>

#include "guests.h"

namespace vornax {

// What the guests are in a trial cell: the molecules moved into it, the
// tables of the sums for the framework in that cell with the molecules in
// their boxes, and the guests' whole energy there (every term and the tail
// correction, summed afresh).
struct GuestsInCell {
  std::vector<Guest> molecules;
  GuestTables tables;
  double energy = 0.0;
};

// The longest range of the guest potentials (angstrom): a trial cell must
// keep its cross-cell distance at least this long for the guests' sums.
double guestcutoff(const GuestSettings& settings);

// The molecules of a cell old put into the framework's cell (framework is
// already in it), with the tables and the energy there.
GuestsInCell guestsincell(const GuestSettings& settings, const std::vector<Guest>& molecules, const Cell& old,
                          const Structure& framework);

}  // namespace vornax
