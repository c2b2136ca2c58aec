// The packed grid and the neighbour search through it. The search walks the
// boxes of Structure::nearlist in the same order and tests each listed atom by
// the same operations, so it finds the same atoms in the same order; the
// separations are found two at a time in SSE2 lanes, each lane bit for bit
// the scalar double (see pairimage.h).
#include <algorithm>
#include <cmath>

#include "boxwalk.h"
#include "neargrid.h"
#include "pairimage.h"

namespace vornax {

NearGrid neargrid(const Structure& s)
{
  NearGrid g;
  g.avec = s.cell.avec;
  g.bvec = s.cell.bvec;
  g.cvec = s.cell.cvec;
  g.gridmin = s.cell.gridmin;
  g.nx = s.cell.nx;
  g.ny = s.cell.ny;
  g.nz = s.cell.nz;
  const std::size_t natoms = s.atoms.size();
  const std::size_t nboxes = s.cell.grid.size();
  g.first.assign(nboxes + 1, 0);
  std::size_t entries = 0;
  for (std::size_t b = 0; b < nboxes; ++b) {
    for (int q : s.cell.grid[b])
      if (q >= 0 && static_cast<std::size_t>(q) < natoms) ++entries;
    g.first[b + 1] = static_cast<int>(entries);
  }
  // The atom records are read once in their own order; the boxes then gather
  // from the compact homes, which a large structure's records would not fit
  // in cache for.
  g.homes.resize(natoms);
  for (std::size_t n = 0; n < natoms; ++n) {
    const Atom& a = s.atoms[n];
    g.homes[n] = {a.frac, a.gridx, a.gridy, a.gridz};
  }
  // One more entry at the end, never listed by a box: the search may read it
  // in the place of a last, missing partner of a pair.
  g.entries.resize(entries + 1);
  std::size_t k = 0;
  for (std::size_t b = 0; b < nboxes; ++b)
    for (int q : s.cell.grid[b]) {
      if (q < 0 || static_cast<std::size_t>(q) >= natoms) continue;
      const Vector& f = g.homes[static_cast<std::size_t>(q)].frac;
      g.entries[k++] = {f.x, f.y, f.z, q};
    }
  return g;
}

namespace {

// The squared separation of nearlist for the fractional difference d.
inline double separation2(const NearGrid& g, const Vector& d)
{
  const Vector f = wrapfracdel(d);
  return sq(f.x * g.avec + f.y * g.bvec + f.z * g.cvec);
}

}  // namespace

void nearlist(const NearGrid& g, int p, double range, std::vector<int>& result)
{
  result.clear();
  if (p < 0 || static_cast<std::size_t>(p) >= g.homes.size() || !(range >= 0.0)) return;
  const NearGrid::Home& home = g.homes[static_cast<std::size_t>(p)];
  const double reach = std::ceil(range / g.gridmin);
  const AxisWalk xs = axiswalk(home.gx, reach, g.nx);
  const AxisWalk ys = axiswalk(home.gy, reach, g.ny);
  const AxisWalk zs = axiswalk(home.gz, reach, g.nz);
  const double r2 = range * range;
  const Vector from = home.frac;

  // First the entries of the walk's runs, in walk order, gathered into result
  // (four positions written per run whatever its length, the count moved on
  // by the length); then each tested and, when a neighbour, its atom written
  // back over the front of the same list. Neither step branches on how long
  // a run is or whether an atom is a neighbour, which no predictor can know.
  result.resize(std::max<std::size_t>(result.capacity(), 64));
  std::size_t m = 0;
  const std::size_t nboxes = g.first.size() - 1;
  forwalkboxruns(xs, ys, zs, g.ny, g.nz, nboxes, [&](std::size_t b0, std::size_t b1) {
    const int k0 = g.first[b0];
    const std::size_t length = static_cast<std::size_t>(g.first[b1] - k0);
    if (m + length + 4 > result.size()) result.resize(2 * result.size() + length + 4);
    int* at = result.data() + m;
    for (int t = 0; t < 4; ++t) at[t] = k0 + t;
    for (std::size_t t = 4; t < length; ++t) at[t] = k0 + static_cast<int>(t);
    m += length;
  });
  int* list = result.data();
  // An odd count ends on the sentinel entry, read but never kept.
  list[m] = static_cast<int>(g.entries.size()) - 1;
  std::size_t n = 0;
#if defined(__SSE2__)
  const __m128d fromx = _mm_set1_pd(from.x), fromy = _mm_set1_pd(from.y), fromz = _mm_set1_pd(from.z);
  const ImageLanes ax = imagelanes(g.avec.x), ay = imagelanes(g.avec.y), az = imagelanes(g.avec.z);
  const ImageLanes bx = imagelanes(g.bvec.x), by = imagelanes(g.bvec.y), bz = imagelanes(g.bvec.z);
  const ImageLanes cx = imagelanes(g.cvec.x), cy = imagelanes(g.cvec.y), cz = imagelanes(g.cvec.z);
  const __m128d limit = _mm_set1_pd(r2);
  for (std::size_t t = 0; t < m; t += 2) {
    const NearGrid::Entry& e0 = g.entries[static_cast<std::size_t>(list[t])];
    const NearGrid::Entry& e1 = g.entries[static_cast<std::size_t>(list[t + 1])];
    ImageLanes u{_mm_sub_pd(fromx, _mm_set_pd(e1.x, e0.x))};
    ImageLanes v{_mm_sub_pd(fromy, _mm_set_pd(e1.y, e0.y))};
    ImageLanes w{_mm_sub_pd(fromz, _mm_set_pd(e1.z, e0.z))};
    int keep;
    if (wrapimagelanes(u) & wrapimagelanes(v) & wrapimagelanes(w)) {
      const ImageLanes x = u * ax + v * bx + w * cx;
      const ImageLanes y = u * ay + v * by + w * cy;
      const ImageLanes z = u * az + v * bz + w * cz;
      const ImageLanes d2 = x * x + y * y + z * z;
      keep = _mm_movemask_pd(_mm_cmplt_pd(d2.v, limit));
    } else {
      // A component beyond the lanes' wrap (or NaN): the scalar form.
      keep = static_cast<int>(separation2(g, from - Vector(e0.x, e0.y, e0.z)) < r2) |
             static_cast<int>(separation2(g, from - Vector(e1.x, e1.y, e1.z)) < r2) << 1;
    }
    keep &= 1 | static_cast<int>(t + 1 < m) << 1;
    // Both entries are read before either write: n never passes t.
    const int q0 = e0.index, q1 = e1.index;
    list[n] = q0;
    n += static_cast<std::size_t>(keep & static_cast<int>(q0 != p));
    list[n] = q1;
    n += static_cast<std::size_t>((keep >> 1) & static_cast<int>(q1 != p));
  }
#else
  for (std::size_t t = 0; t < m; ++t) {
    const NearGrid::Entry& e = g.entries[static_cast<std::size_t>(list[t])];
    list[n] = e.index;
    n += static_cast<std::size_t>(e.index != p && separation2(g, from - Vector(e.x, e.y, e.z)) < r2);
  }
#endif
  result.resize(n);
}

}  // namespace vornax
