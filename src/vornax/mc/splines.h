// The spline tables of the run's sums: each potential's spline with an index
// over its keypoints, so that a distance's interval is found in a step or
// two instead of a search, and then evaluated as MCPot::pot evaluates it.
#pragma once

#include <cstddef>
#include <vector>

#include "potentials.h"

namespace vornax {

// A potential's spline with an index over its keypoints: the interval of a
// distance is found from a table of uniform bins and a step or two, and then
// evaluated as MCPot::pot evaluates it, so the value is the same double.
struct PackedSpline {
  bool usable = false;   // false: evaluate with MCPot::pot itself
  bool onestep = false;  // every bin holds at most one keypoint
  double first = 0.0, last = 0.0, below = 0.0;  // dist[0], dist[top], energy[0]
  double binscale = 0.0;
  double bins = 0.0;                  // binstart.size()
  std::size_t top = 0;                // the last keypoint
  std::vector<double> dist;           // keypoint distances
  // Per interval k, side by side so that one line of memory holds what a
  // value reads: dist[k], dist[k + 1] - dist[k], hconst, hlin, hquad, hcube;
  // then dist[top] alone.
  std::vector<double> table;
  std::vector<int> binstart;          // per bin: an interval at or below every distance in the bin
};

// Doubles per interval of PackedSpline::table.
constexpr std::size_t splinestride = 6;

PackedSpline packedspline(const MCPot& pot);

// True when the index finds r's interval: first <= r < last (not NaN).
inline bool splineinside(const PackedSpline& sp, double r) { return sp.usable && r >= sp.first && r < sp.last; }

// The interval of r (splineinside): the last one that starts at or below r,
// as the keypoint search of MCPot::pot finds it. The bin names the interval
// of its lower edge; a distance rounded into the bin above or holding the
// bin's one keypoint is a step away.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline std::size_t splineinterval(const PackedSpline& sp, double r)
{
  const double binpos = (r - sp.first) * sp.binscale;
  const std::size_t b = binpos < sp.bins ? static_cast<std::size_t>(binpos) : sp.binstart.size() - 1;
  std::size_t k = static_cast<std::size_t>(sp.binstart[b]);
  const double* d = sp.table.data();
  const std::size_t top = sp.top;
  if (sp.onestep) {
    k += static_cast<std::size_t>(k + 1 < top && d[splinestride * (k + 1)] <= r);
    k -= static_cast<std::size_t>(k > 0 && d[splinestride * k] > r);
  } else {
    while (k > 0 && d[splinestride * k] > r) --k;
    while (k + 1 < top && d[splinestride * (k + 1)] <= r) ++k;
  }
  return k;
}

// MCPot::pot of the potential the spline was made from, at r inside it (splineinside).
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline double splineinner(const PackedSpline& sp, double r)
{
  const double* h = sp.table.data() + splinestride * splineinterval(sp, r);
  const double t = (r - h[0]) / h[1];
  return h[2] + h[3] * t + h[4] * t * t + h[5] * t * t * t;
}

// MCPot::pot of the potential the spline was made from, at r.
inline double splineat(const PackedSpline& sp, const MCPot& pot, double r)
{
  if (!sp.usable) return pot.pot(r);
  if (r >= sp.last) return 0.0;
  if (r < sp.first) return sp.below;
  if (r != r) return pot.pot(r);
  return splineinner(sp, r);
}

// MCPot::pot at r of the potential the spline was made from: a term of the
// sums. Kept inline in the terms' loop, where a call would hold back the
// next candidate's loads behind its own.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline double splineterm(const PackedSpline& sp, const MCPot& pot, double r)
{
  return splineinside(sp, r) ? splineinner(sp, r) : splineat(sp, pot, r);
}

}  // namespace vornax
