// The neighbour search through the packed grid. The search walks the boxes of
// Structure::nearlist in the same order and tests each listed atom by the
// same operations, so it finds the same atoms in the same order; the
// separations are found two at a time (pairimage.h), each the scalar double.
#include <algorithm>
#include <cmath>

#include "boxwalk.h"
#include "neargrid.h"

namespace vornax {

NearGrid neargrid(const Structure& s)
{
  NearGrid g{PackedBoxes<GridEntry>(), FracFrame(s.cell), s.cell.gridmin, {}};
  const std::size_t natoms = s.atoms.size();
  // The atom records are read once in their own order; the boxes then gather
  // from the compact homes, which a large structure's records would not fit
  // in cache for.
  g.homes.resize(natoms);
  for (std::size_t n = 0; n < natoms; ++n) {
    const Atom& a = s.atoms[n];
    g.homes[n] = {a.frac, a.gridx, a.gridy, a.gridz};
  }
  // Room for every atom at once: grown entry by entry, the list would be copied as it doubles.
  g.boxes.entries.reserve(natoms + 1);
  packboxes(g.boxes, cellshape(s.cell), s.cell.grid.size(), 0, [&](std::size_t b, std::vector<GridEntry>& list) {
    for (int q : s.cell.grid[b]) {
      if (q < 0 || static_cast<std::size_t>(q) >= natoms) continue;
      const Vector& f = g.homes[static_cast<std::size_t>(q)].frac;
      list.push_back({f.x, f.y, f.z, q, 0});
    }
  });
  return g;
}

void nearlist(const NearGrid& g, int p, double range, std::vector<int>& result)
{
  result.clear();
  if (p < 0 || static_cast<std::size_t>(p) >= g.homes.size() || !(range >= 0.0)) return;
  const NearGrid::Home& home = g.homes[static_cast<std::size_t>(p)];
  const double reach = std::ceil(range / g.gridmin);
  const AxisWalk xs = axiswalk(home.gx, reach, g.boxes.shape.nx);
  const AxisWalk ys = axiswalk(home.gy, reach, g.boxes.shape.ny);
  const AxisWalk zs = axiswalk(home.gz, reach, g.boxes.shape.nz);
  const double r2 = range * range;
  const Vector from = home.frac;

  // First the entries of the walk's runs, in walk order, gathered into result
  // (four positions written per run whatever its length, the count moved on
  // by the length); then each tested and, when a neighbour, its atom written
  // back over the front of the same list. Neither step branches on how long
  // a run is or whether an atom is a neighbour, which no predictor can know.
  result.resize(std::max<std::size_t>(result.capacity(), 64));
  std::size_t m = 0;
  const std::vector<int>& first = g.boxes.first;
  const std::size_t nboxes = first.size() - 1;
  forwalkboxruns(xs, ys, zs, g.boxes.shape.ny, g.boxes.shape.nz, nboxes, [&](std::size_t b0, std::size_t b1) {
    // Packed without room: the boxes' entries lie end to end.
    const int k0 = first[b0];
    const std::size_t length = static_cast<std::size_t>(first[b1] - k0);
    if (m + length + 4 > result.size()) result.resize(2 * result.size() + length + 4);
    int* at = result.data() + m;
    for (int t = 0; t < 4; ++t) at[t] = k0 + t;
    for (std::size_t t = 4; t < length; ++t) at[t] = k0 + static_cast<int>(t);
    m += length;
  });
  int* list = result.data();
  // An odd count ends on the spare entry, read but never kept.
  list[m] = static_cast<int>(g.boxes.entries.size()) - 1;
  std::size_t n = 0;
  const FracFrame frame = g.frame;
  for (std::size_t t = 0; t < m; t += 2) {
    const GridEntry& e0 = g.boxes.entries[static_cast<std::size_t>(list[t])];
    const GridEntry& e1 = g.boxes.entries[static_cast<std::size_t>(list[t + 1])];
    int keep = withinaway(frame, from, Vector(e0.x, e0.y, e0.z), Vector(e1.x, e1.y, e1.z), r2);
    keep &= 1 | static_cast<int>(t + 1 < m) << 1;
    // Both entries are read before either write: n never passes t.
    const int q0 = e0.index, q1 = e1.index;
    list[n] = q0;
    n += static_cast<std::size_t>(keep & static_cast<int>(q0 != p));
    list[n] = q1;
    n += static_cast<std::size_t>((keep >> 1) & static_cast<int>(q1 != p));
  }
  result.resize(n);
}

}  // namespace vornax
