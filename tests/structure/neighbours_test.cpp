// Neighbour search through the grid against the plain box walk and against a
// brute-force scan of all pairs; contacts and the common-cluster test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <vornax/structure/neargrid.h>

#include "structfixtures.h"

namespace {

// The plain walk: every (2n+1)^3 box position, indices taken modulo the
// counts, a linear check against repeats. The grid search must give exactly
// this list, in this order.
std::vector<int> plainwalk(const Structure& s, int p, double r)
{
  const Cell& c = s.cell;
  const Atom& a = s.atoms[static_cast<std::size_t>(p)];
  const int n = static_cast<int>(std::ceil(r / c.gridmin));
  const auto wrap = [](int i, int count) { return ((i % count) + count) % count; };
  std::vector<int> result;
  for (int i = a.gridx - n; i <= a.gridx + n; ++i)
    for (int j = a.gridy - n; j <= a.gridy + n; ++j)
      for (int k = a.gridz - n; k <= a.gridz + n; ++k)
        for (int q : c.grid[static_cast<std::size_t>(c.Ngrid(wrap(i, c.nx), wrap(j, c.ny), wrap(k, c.nz)))]) {
          if (q == p) continue;
          const Vector d = c.fractocart(wrapfracdel(a.frac - s.atoms[static_cast<std::size_t>(q)].frac));
          if (sq(d) < r * r && std::find(result.begin(), result.end(), q) == result.end()) result.push_back(q);
        }
  return result;
}

// Every other atom whose single periodic separation is shorter than r, sorted.
std::vector<int> bruteforce(const Structure& s, int p, double r)
{
  std::vector<int> result;
  const Atom& a = s.atoms[static_cast<std::size_t>(p)];
  for (std::size_t q = 0; q < s.atoms.size(); ++q) {
    if (static_cast<int>(q) == p) continue;
    if (sq(s.cell.fractocart(wrapfracdel(a.frac - s.atoms[q].frac))) < r * r) result.push_back(static_cast<int>(q));
  }
  return result;
}

struct SearchCase {
  std::vector<double> params;
  int natoms;
  double range;
};

// Cubic, skewed and thin cells; ranges within one box, several boxes, and
// reaches that wrap the grid more than once.
const SearchCase searchcases[] = {
    {{10, 10, 10, 90, 90, 90}, 120, 2.5},
    {{10, 10, 10, 90, 90, 90}, 120, 7.0},  // 3x3x3 boxes, reach 3
    {{9.7405, 15.266, 14.936, 90, 98.62, 90}, 150, 3.0},
    {{7, 8, 9, 70, 80, 100}, 100, 5.5},
    {{18.266, 18.266, 18.266, 60, 60, 60}, 200, 4.0},
    {{14.7146, 14.7146, 14.7146, 109.4712, 109.4712, 109.4712}, 150, 8.0},
    {{2.5, 12, 20, 90, 90, 90}, 60, 3.2},   // thinner than a box along a
    {{6.8179, 16.143, 13.939, 90, 90, 90}, 80, 12.0},
    {{30, 30, 30, 90, 90, 90}, 300, 2.0},
};

}  // namespace

TEST(Neighbours, GridSearchMatchesPlainWalkAndBruteForce)
{
  unsigned seed = 11;
  for (const SearchCase& c : searchcases) {
    const Structure s = randomstructure(c.params, c.natoms, seed++);
    SCOPED_TRACE(testing::Message() << "cell " << c.params[0] << " range " << c.range << " grid " << s.cell.nx << ","
                                    << s.cell.ny << "," << s.cell.nz);
    const std::vector<std::vector<int>> full = s.fullnearlist(c.range);
    ASSERT_EQ(full.size(), s.atoms.size());
    for (int p = 0; p < static_cast<int>(s.atoms.size()); ++p) {
      const std::vector<int> near = s.nearlist(p, c.range);
      ASSERT_EQ(near, plainwalk(s, p, c.range)) << "atom " << p;
      std::vector<int> pruned{-5};
      s.nearlistpruned(p, c.range, pruned);
      ASSERT_EQ(pruned, near) << "atom " << p;
      std::vector<int> sorted = near;
      std::sort(sorted.begin(), sorted.end());
      ASSERT_EQ(sorted, bruteforce(s, p, c.range)) << "atom " << p;
      std::vector<int> above;
      for (int q : near)
        if (q > p) above.push_back(q);
      ASSERT_EQ(full[static_cast<std::size_t>(p)], above) << "atom " << p;
    }
    EXPECT_TRUE(full.back().empty());
  }
}

// The packed grid's search against the structure's own and the plain walk,
// on every cell of the table and with a list that held something before.
TEST(Neighbours, PackedSearchGivesTheSameAtomsInTheSameOrder)
{
  unsigned seed = 31;
  for (const SearchCase& c : searchcases) {
    const Structure s = randomstructure(c.params, c.natoms, seed++);
    SCOPED_TRACE(testing::Message() << "cell " << c.params[0] << " range " << c.range);
    const NearGrid g = neargrid(s);
    std::vector<int> list(100, -7);
    std::size_t found = 0;
    for (int p = 0; p < static_cast<int>(s.atoms.size()); ++p) {
      nearlist(g, p, c.range, list);
      ASSERT_EQ(list, plainwalk(s, p, c.range)) << "atom " << p;
      ASSERT_EQ(list, s.nearlist(p, c.range)) << "atom " << p;
      found += list.size();
    }
    EXPECT_GT(found, 0u);
  }
}

TEST(Neighbours, PackedSearchAtTheEdges)
{
  Structure s = randomstructure({10, 10, 10, 90, 90, 90}, 80, 7);
  // Moved atoms sit at the end of their box lists; a box may also list an
  // index that names no atom, or an atom twice.
  for (int q : {5, 17, 40}) {
    s.gridremove(q);
    s.gridreplace(q);
  }
  const std::size_t box = static_cast<std::size_t>(s.cell.Ngrid(s.atoms[3].gridx, s.atoms[3].gridy, s.atoms[3].gridz));
  s.cell.grid[box].insert(s.cell.grid[box].begin(), 999);
  s.cell.grid[box].push_back(-2);
  s.cell.grid[box].push_back(11);
  // Positions the lanes cannot wrap (beyond 2^51, NaN) take the scalar form.
  s.atoms[20].frac.x = 3e15;
  s.atoms[21].frac.y = std::numeric_limits<double>::quiet_NaN();
  s.atoms[22].frac.z = -7.25;
  const NearGrid g = neargrid(s);
  std::vector<int> list;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (double r : {0.0, 2.0, 3.0, 4.5, 6.0, 11.0, 1e20, inf, nan, -1.0, -5.0}) {
    for (int p = -1; p <= 81; ++p) {
      list = {-9};
      nearlist(g, p, r, list);
      ASSERT_EQ(list, s.nearlist(p, r)) << "atom " << p << " range " << r;
    }
  }
  // The packed copy answers for the structure as it was packed.
  const Structure before = s;
  for (Atom& a : s.atoms) a.frac = Vector(0.5, 0.5, 0.5);
  s.cell.grid[box].clear();
  for (int p = 0; p < 80; ++p) {
    nearlist(g, p, 4.5, list);
    ASSERT_EQ(list, before.nearlist(p, 4.5)) << "atom " << p;
  }
  // Nothing to search in an empty or ungridded structure.
  Structure empty;
  nearlist(neargrid(empty), 0, 3.0, list);
  EXPECT_TRUE(list.empty());
  empty.atoms = {makeatom("c", 0.1, 0.1, 0.1), makeatom("c", 0.1, 0.1, 0.1)};
  nearlist(neargrid(empty), 0, 3.0, list);
  EXPECT_TRUE(list.empty());
}

TEST(Neighbours, OrderFollowsMovedAtomsInTheirBoxLists)
{
  Structure s = randomstructure({10, 10, 10, 90, 90, 90}, 80, 3);
  // Re-place a few atoms as a move would: they go to the end of their lists.
  for (int q : {5, 17, 40}) {
    s.gridremove(q);
    s.gridreplace(q);
  }
  std::vector<int> pruned;
  for (int p = 0; p < 80; ++p) {
    ASSERT_EQ(s.nearlist(p, 6.0), plainwalk(s, p, 6.0)) << "atom " << p;
    s.nearlistpruned(p, 6.0, pruned);
    ASSERT_EQ(pruned, plainwalk(s, p, 6.0)) << "atom " << p;
  }
}

TEST(Neighbours, RangeEdges)
{
  // 8 angstrom cube: 0.375 of the edge is exactly 3 angstrom.
  const Structure s = smallstructure({8, 8, 8, 90, 90, 90}, {makeatom("c", 0.125, 0.5, 0.5), makeatom("c", 0.5, 0.5, 0.5)});
  EXPECT_TRUE(s.nearlist(0, 3.0).empty());  // strict
  EXPECT_EQ(s.nearlist(0, 3.0000001), std::vector<int>({1}));
  EXPECT_EQ(s.nearlist(1, 3.0000001), std::vector<int>({0}));
  // Never its own neighbour, even with a range far beyond the cell; each
  // other atom once, by its one periodic separation.
  EXPECT_EQ(s.nearlist(0, 1e20), std::vector<int>({1}));
  EXPECT_EQ(s.nearlist(0, std::numeric_limits<double>::infinity()), std::vector<int>({1}));
  EXPECT_TRUE(s.nearlist(0, std::numeric_limits<double>::quiet_NaN()).empty());
  EXPECT_TRUE(s.nearlist(0, -5.0).empty());
  {
    // A negative range is no range, not its square, also where its reach
    // would still cover the atom's own box.
    const Structure close = smallstructure({10, 10, 10, 90, 90, 90},
                                           {makeatom("c", 0.5, 0.5, 0.5), makeatom("c", 0.55, 0.5, 0.5)});
    ASSERT_EQ(close.nearlist(0, 1.0), std::vector<int>({1}));
    EXPECT_TRUE(close.nearlist(0, -1.0).empty());
    EXPECT_EQ(close.fullnearlist(-1.0), std::vector<std::vector<int>>({{}, {}}));
  }
  EXPECT_TRUE(s.nearlist(7, 5.0).empty());  // no such atom
  EXPECT_EQ(s.fullnearlist(4.0), std::vector<std::vector<int>>({{1}, {}}));
  // The pruned search agrees at every edge.
  std::vector<int> pruned;
  for (double r : {3.0, 3.0000001, 1e20, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), -5.0}) {
    for (int p : {0, 1, 7}) {
      pruned = {-5};
      s.nearlistpruned(p, r, pruned);
      EXPECT_EQ(pruned, s.nearlist(p, r)) << "atom " << p << " range " << r;
    }
  }
}

TEST(Neighbours, AcrossACellFace)
{
  const Structure s = smallstructure({10, 10, 10, 90, 90, 90}, {makeatom("c", 0.02, 0.5, 0.5), makeatom("c", 0.98, 0.5, 0.5)});
  EXPECT_EQ(s.nearlist(0, 0.41), std::vector<int>({1}));
  EXPECT_TRUE(s.nearlist(0, 0.39).empty());
}

TEST(Neighbours, EmptyOrUngriddedStructuresGiveNothing)
{
  Structure s;
  EXPECT_TRUE(s.fullnearlist(3.0).empty());
  EXPECT_TRUE(s.nearlist(0, 3.0).empty());
  s.atoms = {makeatom("c", 0.1, 0.1, 0.1), makeatom("c", 0.1, 0.1, 0.1)};  // never gridded
  EXPECT_TRUE(s.nearlist(0, 3.0).empty());
  EXPECT_EQ(s.fullcontact(3.0).size(), 2u);
}

TEST(Contacts, InclusiveSumOfRadiiBothSidesAndClustersExcluded)
{
  // Atoms 0 and 1: 3 angstrom apart with radii 1.5 each (exactly touching).
  // Atoms 2 and 3: 1 angstrom apart but in a common cluster.
  Structure s = smallstructure({8, 8, 8, 90, 90, 90}, {makeatom("c", 0.125, 0.5, 0.5), makeatom("c", 0.5, 0.5, 0.5),
                                                       makeatom("c", 0.125, 0.0, 0.0), makeatom("c", 0.25, 0.0, 0.0)});
  for (Atom& a : s.atoms) a.radius = 1.5;
  s.atoms[2].inclusters = {4, 1};
  s.atoms[3].inclusters = {7, 1};
  const std::vector<std::vector<Contact>> contacts = s.fullcontact(5.0);
  ASSERT_EQ(contacts.size(), 4u);
  ASSERT_EQ(contacts[0].size(), 1u);
  ASSERT_EQ(contacts[1].size(), 1u);
  EXPECT_TRUE(contacts[2].empty());
  EXPECT_TRUE(contacts[3].empty());
  const Contact& f = contacts[0][0];
  const Contact& b = contacts[1][0];
  EXPECT_EQ(f.from, 0);
  EXPECT_EQ(f.to, 1);
  EXPECT_EQ(b.from, 1);
  EXPECT_EQ(b.to, 0);
  EXPECT_EQ(f.sumrad, 3.0);
  EXPECT_NEAR(f.delta.x, 3.0, 1e-12);
  EXPECT_EQ(b.delta.x, -f.delta.x);
  // Shrink one radius a little: no longer a contact.
  s.atoms[1].radius = 1.4999999;
  EXPECT_TRUE(s.fullcontact(5.0)[0].empty());
}

TEST(Contacts, ContactsAgreeWithBruteForceOnARandomStructure)
{
  Structure s = randomstructure({9.7405, 15.266, 14.936, 90, 98.62, 90}, 200, 99);
  for (std::size_t i = 0; i < s.atoms.size(); i += 3) s.atoms[i].inclusters = {static_cast<int>(i % 5)};
  const std::vector<std::vector<Contact>> contacts = s.fullcontact(2.4);
  std::size_t counted = 0, expected = 0;
  for (const auto& list : contacts) counted += list.size();
  for (std::size_t p = 0; p < s.atoms.size(); ++p)
    for (std::size_t q = p + 1; q < s.atoms.size(); ++q) {
      if (bonded(s.atoms[p], s.atoms[q])) continue;
      const Vector d = s.cell.fractocart(wrapfracdel(s.atoms[q].frac - s.atoms[p].frac));
      const double r = s.atoms[p].radius + s.atoms[q].radius;
      if (sq(d) < 2.4 * 2.4 && sq(d) <= r * r) expected += 2;
    }
  EXPECT_EQ(counted, expected);
  EXPECT_GT(expected, 0u);
}

TEST(Contacts, BondedMeansACommonCluster)
{
  Atom a, b;
  EXPECT_FALSE(bonded(a, b));
  a.inclusters = {1, 2};
  EXPECT_FALSE(bonded(a, b));
  b.inclusters = {3, 2};
  EXPECT_TRUE(bonded(a, b));
  b.inclusters = {0};
  EXPECT_FALSE(bonded(a, b));
}
