// The moving sum of the packed copy in walk order, which the run does not
// take (it sums in the canonical order, through its pair lists): the tests
// hold it against mc_moving_energy bit for bit, and the benchmarks measure
// the lists against it.
#pragma once

#include <vector>

#include <vornax/mc/packedgrid.h>
#include <vornax/mc/pairsums.h>

namespace vornax {

// mc_moving_energy(moving, s, potentials) from the copy of s, bit for bit.
inline double packedmovingenergy(PackedGrid& g, const std::vector<int>& moving, const Structure& s,
                                 const MCPotentials& p)
{
  markmoving(g.scratch, moving);
  const ImageFrame frame(s.cell);
  return movingsum(g, moving, s, p, frame, [&](int m, const PackedAtom& a, int sig, std::size_t base, const auto& keep) {
    return gather(g, s, frame, s.atoms[static_cast<std::size_t>(m)], a, sig, base, keep);
  });
}

}  // namespace vornax
