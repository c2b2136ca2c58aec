// The cell geometry of volume trials at constant pressure (the cell
// changes, cluster centres keep their fractional coordinates, cluster shapes
// stay rigid, the grid is rebuilt) and the volume trial's settings and
// counters, which the run's records hold. The trial itself is volumemove.h.
#pragma once

#include <cstdint>
#include <string>

#include "../core/archive.h"
#include "../core/messages.h"
#include "../structure/Structure.h"

namespace vornax {

// P dV in kJ/mol from P in MPa and dV in cubic angstrom:
// 1e6 Pa * 1e-30 m^3 * N_A / 1000, with N_A = 6.02214076e23 / mol (exact).
inline constexpr double mcpvfactor = 6.02214076e-4;

// The default weight of a volume trial against one cluster trial.
inline constexpr double mcvolumeweightdefault = 0.02;

// The volume trial's settings (MCVOLUME); off, the run keeps its cell.
struct VolumeMoveSettings {
  bool doVolume = false;
  double pressure = 0.0;        // MPa
  double volumestep = 0.0;      // iso: largest change of ln V; aniso: of a cell component over volumelength
  double volumeweight = mcvolumeweightdefault;  // against 1 for a cluster trial
  bool volumeaniso = false;
  double volumelength = 0.0;    // cube root of the input cell's volume; the driver sets it
  std::string problem;          // what is wrong with the MCVOLUME line; empty when nothing
};

// The volume trial's counters; its trials count in the run's totals too.
struct VolumeMoveCounters {
  std::int32_t volumetried = 0;
  std::int32_t volumeaccepted = 0;
  std::int32_t volumeclash = 0;     // also in clashrejected
  std::int32_t volumecell = 0;      // refused for a cell too narrow (or none)
};

// The checkpoint's words of the volume trial: present only when the run
// makes them, so a checkpoint of a run without them is what it was before
// they existed. The settings close the settings line; the counters follow
// the common ones (tried: the run's trials, which include them).
template <class Ar, class R, recordof<R, VolumeMoveSettings> = 0>
bool fields(Ar& ar, R& s)
{
  if (!ar.optional("volume", s.doVolume)) return ar.ok();
  return ar.label("pressure") && ar.real(s.pressure, positive) && ar.label("step") &&
         ar.real(s.volumestep, aboveuptoone) && ar.label("weight") && ar.real(s.volumeweight, positive) &&
         ar.label("aniso") && ar.flag(s.volumeaniso) && ar.label("length") && ar.real(s.volumelength, positive);
}

template <class Ar, class R, recordof<R, VolumeMoveCounters> = 0>
bool fields(Ar& ar, R& c, bool present, std::int64_t tried)
{
  const bool read = !present || (ar.label("volumetrials") && ar.integer(c.volumetried, 0, INT32_MAX) &&
                                 ar.integer(c.volumeaccepted, 0, INT32_MAX) &&
                                 ar.integer(c.volumeclash, 0, INT32_MAX) &&
                                 ar.integer(c.volumecell, 0, INT32_MAX) && ar.endline());
  return read && ar.check(
                     [&] {
                       return c.volumeaccepted + static_cast<std::int64_t>(c.volumeclash) + c.volumecell <=
                                  c.volumetried &&
                              c.volumetried <= tried;
                     },
                     "volumetrials");
}

// Volume of a cell from its three vectors.
double cellvolume(const Cell& cell);

// The shortest cross-cell distance (half the smallest perpendicular width) a
// trial cell must keep: the energy sums take only the nearest image of a pair
// within the longest potential range, the clash test of two atoms within
// twice the largest radius, and no cluster may become oversized (its size
// above 0.9 of the distance).
double mcvolumeneed(const Structure& s, double maxr, double maxradius);

// Gives cell the three vectors (in the program's orientation: b along y, c in
// the y-z plane) with the lengths and angles they make, its reciprocal
// vectors and its cross-cell distance; the grid is left alone.
void setcellvectors(Cell& cell, const Vector& a, const Vector& b, const Vector& c);

// Puts s into the cell newcell (its grid box edge kept): every cluster centre
// keeps its fractional coordinates and its members sit at centre + shape,
// an atom of several clusters by the first of them; an atom of no cluster
// keeps its own fractional coordinates. The grid is made again and filled.
void mcrescale(Structure& s, const Cell& newcell);

// The first clash of two atoms of s that share no cluster (reactive virtual
// atoms never clash), as 0-based indices; false when there is none.
bool mcfirstclash(const Structure& s, double maxradius, double mcvdwtol, int& first, int& second);

}  // namespace vornax
