// The guests' part of a volume trial.
#include "guestvolume.h"

#include <algorithm>

namespace vornax {

double guestcutoff(const GuestSettings& settings)
{
  double cut = 0.0;
  for (const MCPot& p : settings.pots)
    if (!p.dist.empty()) cut = std::max(cut, p.dist.back());
  return cut;
}

GuestsInCell guestsincell(const GuestSettings& settings, const std::vector<Guest>& molecules, const Cell& old,
                          const Structure& framework)
{
  GuestsInCell in;
  const Cell& cell = framework.cell;
  in.molecules = molecules;
  for (Guest& g : in.molecules) {
    // Wrapped again: the round trip through the old cell's reciprocal
    // vectors may leave a coordinate a rounding below 0.
    g.centre = cell.fractocart(wrapfracpos(old.carttofrac(g.centre)));
    placeguest(settings.components[static_cast<std::size_t>(g.component)], g);
  }
  in.tables = guesttables(settings, framework);
  guestsboxed(in.tables, cell, in.molecules);
  in.energy = guestsenergyboxed(in.tables, framework, in.molecules) + guesttailenergy(in.tables, in.molecules);
  return in;
}

}  // namespace vornax
