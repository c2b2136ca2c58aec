// The run's packed copy against the plain form: its total and its moving
// sums in walk order bit for bit, as atoms move and the copy follows them,
// and its boxes the grid's lists as boxes move apart and the copy is packed anew.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <vornax/mc/energy.h>
#include <vornax/mc/packedgrid.h>
#include <vornax/mc/potentials.h>
#include "mc/plainsums.h"
#include "support/packedsums.h"

using namespace vornax;
using namespace vornax::plainsums;

TEST(PackedGrid, SumsEqualTheirPlainFormBitForBitAsAtomsMove)
{
  for (const CellCase& cc : cellcases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << cc.what << ", seed " << seed);
      Structure s = randommixed(cc.params, cc.atoms, seed);
      // Some atoms in two clusters, so that the cluster test cannot stop at one.
      const int n = static_cast<int>(s.atoms.size());
      for (int i = 1; i + 4 < n; i += 17) {
        Cluster c;
        c.members = {i, i + 4};
        for (int m : c.members) s.atoms[static_cast<std::size_t>(m)].inclusters.push_back(static_cast<int>(s.clusters.size()));
        s.clusters.push_back(c);
      }
      const MCPotentials p = potentialsfromtext(s, mixedpotentials);
      PackedGrid g;
      packedbuild(g, s, p);
      ASSERT_EQ(packedenergy(g, s, p), plainenergy(s, p));
      std::mt19937 rng(seed + 300);
      std::uniform_real_distribution<double> u(0.0, 1.0);
      for (int step = 0; step < 120; ++step) {
        std::vector<int> moving;
        if (step % 3 != 2 && !s.clusters.empty()) moving = s.clusters[rng() % s.clusters.size()].members;
        else moving = {static_cast<int>(rng() % s.atoms.size())};
        ASSERT_EQ(packedmovingenergy(g, moving, s, p), plainmoving(s, p, moving));
        // Small shifts, shifts across the cell, and landings on box and cell faces.
        const int kind = static_cast<int>(rng() % 3);
        const Vector shift = kind == 0 ? Vector(0.03 * (u(rng) - 0.5), 0.03 * (u(rng) - 0.5), 0.03 * (u(rng) - 0.5))
                                       : Vector(u(rng), u(rng), u(rng));
        for (int m : moving) {
          Vector f = s.atoms[static_cast<std::size_t>(m)].frac + shift;
          if (kind == 2) {
            f.x = std::floor(f.x * s.cell.nx) / s.cell.nx;
            f.z = static_cast<double>(rng() % 2);
          }
          putatom(s, g, m, f);
        }
        ASSERT_EQ(packedmovingenergy(g, moving, s, p), plainmoving(s, p, moving)) << "step " << step;
        std::vector<int> other;
        for (int t = 0; t < 4; ++t) insertIfNotIn(static_cast<int>(rng() % s.atoms.size()), other);
        ASSERT_EQ(packedmovingenergy(g, other, s, p), plainmoving(s, p, other)) << "step " << step;
        if (step % 30 == 29) {
          ASSERT_EQ(packedenergy(g, s, p), plainenergy(s, p)) << "step " << step;
          // A copy made afresh from the moved structure agrees with the one kept in step.
          PackedGrid fresh;
          packedbuild(fresh, s, p);
          ASSERT_EQ(packedmovingenergy(fresh, moving, s, p), packedmovingenergy(g, moving, s, p));
        }
      }
    }
  }
}

TEST(PackedGrid, TheCopysBoxesFollowTheGridAsBoxesMoveApartAndTheCopyIsPackedAnew)
{
  const CellCase& cc = cellcases[0];
  Structure s = randommixed(cc.params, cc.atoms, 5);
  const MCPotentials p = potentialsfromtext(s, mixedpotentials);
  PackedGrid g;
  packedbuild(g, s, p);
  const PackedBoxes<PackedAtom>& boxes = g.copy.boxes;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  bool apart = false, anew = false;
  for (int step = 0; step < 400; ++step) {
    const std::size_t before = boxes.entries.size();
    // Atoms gathered into a few boxes, so that boxes outgrow their places.
    const int i = static_cast<int>(rng() % s.atoms.size());
    putatom(s, g, i, Vector(0.1 * static_cast<double>(rng() % 3) + 0.01 * u(rng), 0.05, 0.05));
    anew = anew || boxes.entries.size() < before;
    for (std::size_t b = 0; b < boxes.count.size(); ++b) {
      apart = apart || boxes.first[b] >= boxes.first.back();
      std::vector<int> want, have;
      for (int q : s.cell.grid[b])
        if (g.pairs.signature[static_cast<std::size_t>(q)] >= 0) want.push_back(q);
      for (std::size_t k = 0; k < boxsize(boxes, b); ++k) {
        const PackedAtom& e = boxbegin(boxes, b)[k];
        have.push_back(e.index);
        const PackedAtom& record = g.copy.atoms[static_cast<std::size_t>(e.index)];
        ASSERT_EQ(e.cx, record.cx);
        ASSERT_EQ(e.cy, record.cy);
        ASSERT_EQ(e.cz, record.cz);
      }
      ASSERT_EQ(have, want) << "box " << b << ", step " << step;
    }
    ASSERT_EQ(boxes.entries.back().index, -1);
    if (step % 50 == 49) {
      ASSERT_EQ(packedenergy(g, s, p), plainenergy(s, p)) << "step " << step;
    }
  }
  EXPECT_TRUE(apart);
  EXPECT_TRUE(anew);
}
