// Checks of a structure after a change of cell, shared by the volume tests:
// the structure agrees with itself, and the working copy equals the accepted
// one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <vornax/structure/Structure.h>

namespace vornax {

// The structure agrees with itself after a change of cell: each atom's
// cartesian and fractional positions describe one point, its grid box is the
// box its fractional coordinates name and lists it, and every cluster's
// members sit at centre + shape (nearest image).
inline void expectconsistent(const Structure& s, int trial)
{
  SCOPED_TRACE(testing::Message() << "after trial " << trial);
  std::size_t listed = 0;
  for (const std::vector<int>& box : s.cell.grid) listed += box.size();
  ASSERT_EQ(listed, s.atoms.size());
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& a = s.atoms[i];
    const Vector d = s.cell.fractocart(a.frac) - a.cart;
    ASSERT_LT(sq(d), 1e-18 * std::max(1.0, sq(a.cart))) << "atom " << i + 1;
    ASSERT_EQ(a.gridx, s.cell.fracNx(a.frac.x));
    ASSERT_EQ(a.gridy, s.cell.fracNy(a.frac.y));
    ASSERT_EQ(a.gridz, s.cell.fracNz(a.frac.z));
    const std::vector<int>& box = s.cell.grid[static_cast<std::size_t>(s.cell.Ngrid(a.gridx, a.gridy, a.gridz))];
    ASSERT_NE(std::find(box.begin(), box.end(), static_cast<int>(i)), box.end()) << "atom " << i + 1;
  }
  for (std::size_t c = 0; c < s.clusters.size(); ++c) {
    const Cluster& cl = s.clusters[c];
    for (std::size_t k = 0; k < cl.members.size(); ++k) {
      const Atom& a = s.atoms[static_cast<std::size_t>(cl.members[k])];
      const Vector off = s.cell.wrapcartdel(a.cart - cl.centre - cl.shape[k]);
      ASSERT_LT(sq(off), 1e-16) << "cluster " << c + 1 << " member " << k + 1;
    }
  }
}

inline void expectequal(const Structure& a, const Structure& b)
{
  ASSERT_EQ(a.cell.params, b.cell.params);
  // Box lists as sets: a rejected cluster trial puts its atoms back at the
  // end of their boxes' lists in the working copy only.
  ASSERT_EQ(a.cell.grid.size(), b.cell.grid.size());
  for (std::size_t k = 0; k < a.cell.grid.size(); ++k) {
    std::vector<int> p = a.cell.grid[k], q = b.cell.grid[k];
    std::sort(p.begin(), p.end());
    std::sort(q.begin(), q.end());
    ASSERT_EQ(p, q) << "box " << k;
  }
  for (std::size_t i = 0; i < a.atoms.size(); ++i) {
    ASSERT_TRUE(a.atoms[i].cart.x == b.atoms[i].cart.x && a.atoms[i].cart.y == b.atoms[i].cart.y &&
                a.atoms[i].cart.z == b.atoms[i].cart.z)
        << "atom " << i + 1;
  }
}

}  // namespace vornax
