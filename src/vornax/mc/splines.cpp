// The spline tables: the index over a potential's keypoints.
#include "splines.h"

#include <algorithm>
#include <cmath>

namespace vornax {

namespace {

// The most bins a spline's index gets; a finer table keeps the keypoint search.
constexpr std::size_t maxbins = 1 << 16;

}  // namespace

PackedSpline packedspline(const MCPot& pot)
{
  PackedSpline sp;
  const std::size_t n = pot.hconst.size() + 1;
  if (pot.dist.size() < n || n < 2 || pot.hlin.size() + 1 < n || pot.hquad.size() + 1 < n ||
      pot.hcube.size() + 1 < n || pot.energy.empty())
    return sp;
  const std::size_t top = n - 1;
  double narrowest = HUGE_VAL;
  for (std::size_t k = 1; k <= top; ++k) {
    if (!(pot.dist[k] > pot.dist[k - 1])) return sp;  // the index needs increasing distances
    narrowest = std::min(narrowest, pot.dist[k] - pot.dist[k - 1]);
  }
  sp.first = pot.dist[0];
  sp.last = pot.dist[top];
  sp.below = pot.energy[0];
  const double span = sp.last - sp.first;
  if (!(span > 0.0) || !std::isfinite(span)) return sp;
  sp.dist.assign(pot.dist.begin(), pot.dist.begin() + static_cast<std::ptrdiff_t>(n));
  sp.top = top;
  for (std::size_t k = 0; k < top; ++k)
    sp.table.insert(sp.table.end(),
                    {pot.dist[k], pot.dist[k + 1] - pot.dist[k], pot.hconst[k], pot.hlin[k], pot.hquad[k], pot.hcube[k]});
  sp.table.push_back(pot.dist[top]);
  // Bins at most half the narrowest interval wide hold at most one keypoint
  // each, rounding of a distance into its bin included, so the interval is
  // the bin's own or the next. Too many bins for that and the index only
  // says where to start the keypoint search.
  const double wanted = std::ceil(2.0 * span / narrowest) + 1.0;
  sp.onestep = wanted <= static_cast<double>(maxbins);
  const std::size_t bins = sp.onestep ? static_cast<std::size_t>(wanted) : maxbins;
  sp.binscale = static_cast<double>(bins) / span;
  sp.bins = static_cast<double>(bins);
  sp.binstart.resize(bins);
  std::size_t k = 0;
  for (std::size_t b = 0; b < bins; ++b) {
    const double edge = sp.first + static_cast<double>(b) / sp.binscale;
    while (k + 1 < top && sp.dist[k + 1] <= edge) ++k;
    sp.binstart[b] = static_cast<int>(k);
  }
  sp.usable = true;
  return sp;
}

}  // namespace vornax
