// Overlap groups: the rebuild and the incremental update of the overlap
// array, removal, group growth with its draws and text, the link count and
// the per-atom filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <vornax/core/random.h>
#include <vornax/core/text.h>
#include <vornax/mc/overlap.h>
#include "structure/structfixtures.h"

using namespace vornax;

namespace {

// Clusters given as member lists added to s; inclusters and the reactive
// list follow.
void addclusters(Structure& s, const std::vector<std::vector<int>>& clusters)
{
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    Cluster c;
    c.members = clusters[k];
    for (int a : c.members) s.atoms[static_cast<std::size_t>(a)].inclusters.push_back(static_cast<int>(k));
    s.clusters.push_back(c);
  }
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    if (s.atoms[i].role == 1) s.reactive.push_back(static_cast<int>(i));
}

// Atoms named c (ordinary), o (reactive) or zn (metal) in a cubic cell, with
// clusters given as member lists; inclusters and the reactive list follow.
Structure withclusters(double edge, const std::vector<Atom>& atoms, const std::vector<std::vector<int>>& clusters)
{
  Structure s = smallstructure({edge, edge, edge, 90, 90, 90}, atoms);
  addclusters(s, clusters);
  return s;
}

// Entries compared as sets: the order found is checked where it is known.
std::vector<std::set<int>> assets(const OverlapArray& array)
{
  std::vector<std::set<int>> out;
  for (const std::vector<int>& e : array) out.emplace_back(e.begin(), e.end());
  return out;
}

void expectsymmetric(const OverlapArray& array)
{
  for (std::size_t k = 0; k < array.size(); ++k) {
    const std::vector<int>& e = array[k];
    EXPECT_EQ(std::set<int>(e.begin(), e.end()).size(), e.size()) << "repeat in entry " << k;
    for (int d : e) {
      ASSERT_GE(d, 0);
      ASSERT_LT(static_cast<std::size_t>(d), array.size());
      EXPECT_TRUE(isin(static_cast<int>(k), array[static_cast<std::size_t>(d)])) << k << " lists " << d;
    }
  }
}

std::string grown(Random& random, const OverlapArray& array, int m, double pLink, std::vector<int>& group)
{
  CaptureErr err;
  group = linkedCluster(err.log, random, array, m, pLink);
  return err.str();
}

}  // namespace

TEST(Overlap, CloserThanHalfAnAngstromStrictly)
{
  // Reactive atoms of two clusters 0.49 A apart overlap; 0.5 A (exact: 1/16 of 8 A) do not.
  struct Case {
    double apart;
    bool overlap;
  };
  for (const Case& c : {Case{0.49, true}, Case{0.5, false}, Case{0.0, true}, Case{0.51, false}}) {
    SCOPED_TRACE(testing::Message() << c.apart << " A");
    const Structure s = withclusters(
        8.0, {makeatom("zn", 0.25, 0.5, 0.5), makeatom("o", 0.5, 0.5, 0.5), makeatom("o", 0.5 + c.apart / 8.0, 0.5, 0.5)},
        {{0, 1}, {2}});
    const OverlapArray want = c.overlap ? OverlapArray{{1}, {0}} : OverlapArray{{}, {}};
    OverlapArray rebuilt;
    findOverlap(s, rebuilt);
    EXPECT_EQ(rebuilt, want);
    OverlapArray incremental(2);
    addToOverlap({1}, s, incremental);
    EXPECT_EQ(incremental, want);
  }
}

TEST(Overlap, OrdinaryAtomsNeverOverlap)
{
  // Reactive atom 1 on top of ordinary atoms 2 and 3, all in different
  // clusters: no pair holds two non-ordinary atoms, so nothing overlaps.
  const Structure s = withclusters(8.0,
                                   {makeatom("zn", 0.1, 0.1, 0.1), makeatom("o", 0.5, 0.5, 0.5),
                                    makeatom("c", 0.5, 0.5, 0.5), makeatom("c", 0.5, 0.5, 0.5)},
                                   {{0, 1}, {2}, {3}});
  OverlapArray array;
  findOverlap(s, array);
  EXPECT_EQ(array, OverlapArray(3));
  addToOverlap({0, 1, 2}, s, array);
  EXPECT_EQ(array, OverlapArray(3));
}

TEST(Overlap, RebuildSeesOnlyPairsFromAReactiveLowerAtom)
{
  // Metal 0 (cluster 0) sits on reactive 1 (cluster 1), and metal 2 (cluster 2)
  // on metal 3 (cluster 3). The rebuild starts from reactive atoms and looks
  // upward only, so it finds neither pair; the incremental rule takes every
  // non-ordinary member and every index, and finds both.
  const Structure s = withclusters(8.0,
                                   {makeatom("zn", 0.5, 0.5, 0.5), makeatom("o", 0.5, 0.5, 0.5),
                                    makeatom("zn", 0.1, 0.1, 0.1), makeatom("zn", 0.1, 0.1, 0.12)},
                                   {{0}, {1}, {2}, {3}});
  OverlapArray rebuilt;
  findOverlap(s, rebuilt);
  EXPECT_EQ(rebuilt, OverlapArray(4));
  OverlapArray incremental(4);
  addToOverlap({1, 2}, s, incremental);
  EXPECT_EQ(incremental, (OverlapArray{{1}, {0}, {3}, {2}}));
}

TEST(Overlap, EntriesInTheOrderFound)
{
  // Reactive atom 0 is shared by clusters 0 and 1 and sits on reactive atoms
  // 1 (cluster 2) and 2 (clusters 3 and 2).
  const Structure s = withclusters(
      8.0, {makeatom("o", 0.5, 0.5, 0.5), makeatom("o", 0.5, 0.5, 0.51), makeatom("o", 0.5, 0.5, 0.52)},
      {{0}, {0}, {1, 2}, {2}});
  OverlapArray array;
  findOverlap(s, array);
  // Pairs (0,1) then (0,2), then (1,2): atoms 1 and 2 share cluster 2, which so lists itself.
  EXPECT_EQ(array, (OverlapArray{{2, 3}, {2, 3}, {0, 1, 2, 3}, {0, 1, 2}}));
  expectsymmetric(array);
}

TEST(Overlap, RandomStructuresAgainstAPlainPairScan)
{
  // Many reactive and metal atoms packed so that some pairs fall within 0.5 A,
  // random clusters of one to four atoms (some atoms in two clusters).
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Structure base = randomstructure({7.0, 8.0, 9.0, 80, 100, 95}, 300, seed);
    std::mt19937 rng(seed);
    std::vector<std::vector<int>> clusters;
    for (int a = 0; a < 300;) {
      const int n = 1 + static_cast<int>(rng() % 4);
      std::vector<int> members;
      for (int i = 0; i < n && a < 300; ++i) members.push_back(a++);
      if (rng() % 5 == 0) members.push_back(static_cast<int>(rng() % 300));
      std::sort(members.begin(), members.end());
      members.erase(std::unique(members.begin(), members.end()), members.end());
      clusters.push_back(members);
    }
    Structure t = base;
    addclusters(t, clusters);

    std::vector<std::set<int>> wantall(clusters.size()), wantrebuild(clusters.size());
    for (std::size_t a = 0; a < t.atoms.size(); ++a)
      for (std::size_t b = 0; b < t.atoms.size(); ++b) {
        if (a == b || t.atoms[a].role == 0 || t.atoms[b].role == 0) continue;
        const Vector d = t.cell.fractocart(wrapfracdel(t.atoms[a].frac - t.atoms[b].frac));
        if (!(sq(d) < 0.25)) continue;
        for (int k1 : t.atoms[a].inclusters)
          for (int k2 : t.atoms[b].inclusters) {
            wantall[static_cast<std::size_t>(k1)].insert(k2);
            if (a < b && t.atoms[a].role == 1) {
              wantrebuild[static_cast<std::size_t>(k1)].insert(k2);
              wantrebuild[static_cast<std::size_t>(k2)].insert(k1);
            }
          }
      }
    std::size_t links = 0;
    for (const std::set<int>& e : wantall) links += e.size();
    ASSERT_GT(links, 10u) << "the fixture should hold overlaps";

    OverlapArray rebuilt;
    findOverlap(t, rebuilt);
    EXPECT_EQ(assets(rebuilt), wantrebuild);
    expectsymmetric(rebuilt);

    std::vector<int> everyone(clusters.size());
    for (std::size_t k = 0; k < everyone.size(); ++k) everyone[k] = static_cast<int>(k);
    OverlapArray incremental(clusters.size());
    addToOverlap(everyone, t, incremental);
    EXPECT_EQ(assets(incremental), wantall);
    expectsymmetric(incremental);

    // Taking a random group out and putting it back from the same structure
    // restores the full incremental array (as sets), symmetric throughout.
    for (int round = 0; round < 20; ++round) {
      std::vector<int> group;
      for (int i = 0; i < 3; ++i) insertIfNotIn(static_cast<int>(rng() % clusters.size()), group);
      removeFromOverlap(group, incremental);
      expectsymmetric(incremental);
      for (int k : group) {
        EXPECT_TRUE(incremental[static_cast<std::size_t>(k)].empty());
        for (const std::vector<int>& e : incremental) EXPECT_FALSE(isin(k, e));
      }
      addToOverlap(group, t, incremental);
      expectsymmetric(incremental);
    }
    EXPECT_EQ(assets(incremental), wantall);
  }
}

TEST(Overlap, EntriesInTheOrderOfTheFullNeighbourSearch)
{
  // Pairs astride the faces of the grid boxes and of the cell, in a skewed
  // cell: the entries, order included (the group draws follow it), are those
  // that s.nearlist over the whole neighbourhood gives.
  for (unsigned seed : {7u, 8u, 9u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0), tiny(-0.005, 0.005);
    const char* names[] = {"o", "zn", "c"};
    std::vector<Atom> atoms;
    std::vector<std::vector<int>> clusters;
    for (int k = 0; k < 120; ++k) {
      // A face of the 3x3x3 grid along one axis, with one atom up to 0.45 A
      // before it and the other just past it, so that some pairs reach across
      // the face only from deep in a box.
      Vector f(u(rng), u(rng), u(rng));
      const int axis = static_cast<int>(rng() % 3);
      Vector g = f + Vector(tiny(rng), tiny(rng), tiny(rng));
      double& c = axis == 0 ? f.x : axis == 1 ? f.y : f.z;
      double& d = axis == 0 ? g.x : axis == 1 ? g.y : g.z;
      c = static_cast<double>(rng() % 3) / 3.0;
      d = c + 0.01 * u(rng);
      c -= 0.05 * u(rng);
      f = wrapfracpos(f);
      g = wrapfracpos(g);
      const int a = static_cast<int>(atoms.size());
      atoms.push_back(makeatom(names[rng() % 3], f.x, f.y, f.z));
      atoms.push_back(makeatom(names[rng() % 3], g.x, g.y, g.z));
      clusters.push_back({a});
      clusters.push_back({a + 1});
    }
    Structure s = withclusters(9.0, atoms, clusters);
    Structure t = smallstructure({9.0, 9.5, 10.0, 75, 105, 80}, atoms);
    addclusters(t, clusters);
    for (const Structure* st : {&s, &t}) {
      OverlapArray want(clusters.size()), wantall(clusters.size());
      for (int a : st->reactive)
        for (int b : st->nearlist(a, 0.5)) {
          if (b <= a || st->atoms[static_cast<std::size_t>(b)].role == 0) continue;
          for (int k1 : st->atoms[static_cast<std::size_t>(a)].inclusters)
            for (int k2 : st->atoms[static_cast<std::size_t>(b)].inclusters) {
              insertIfNotIn(k1, want[static_cast<std::size_t>(k2)]);
              insertIfNotIn(k2, want[static_cast<std::size_t>(k1)]);
            }
        }
      for (std::size_t k = 0; k < clusters.size(); ++k)
        for (int a : st->clusters[k].members) {
          if (st->atoms[static_cast<std::size_t>(a)].role == 0) continue;
          for (int b : st->nearlist(a, 0.5)) {
            if (st->atoms[static_cast<std::size_t>(b)].role == 0) continue;
            for (int k2 : st->atoms[static_cast<std::size_t>(b)].inclusters) {
              insertIfNotIn(k2, wantall[k]);
              insertIfNotIn(static_cast<int>(k), wantall[static_cast<std::size_t>(k2)]);
            }
          }
        }
      std::size_t links = 0;
      for (const std::vector<int>& e : wantall) links += e.size();
      ASSERT_GT(links, 20u) << "the fixture should hold overlaps";
      OverlapArray rebuilt;
      findOverlap(*st, rebuilt);
      EXPECT_EQ(rebuilt, want);
      std::vector<int> everyone(clusters.size());
      for (std::size_t k = 0; k < everyone.size(); ++k) everyone[k] = static_cast<int>(k);
      OverlapArray incremental(clusters.size());
      addToOverlap(everyone, *st, incremental);
      EXPECT_EQ(incremental, wantall);
    }
  }
}

TEST(Overlap, RemovingAClusterClearsItFromEveryEntry)
{
  OverlapArray array{{1, 2, 0}, {0, 2}, {0, 1}, {}};
  removeFromOverlap(0, array);
  EXPECT_EQ(array, (OverlapArray{{}, {2}, {1}, {}}));
  removeFromOverlap(7, array);   // names no cluster: nothing happens
  removeFromOverlap(-1, array);
  EXPECT_EQ(array, (OverlapArray{{}, {2}, {1}, {}}));
  OverlapArray chain{{1}, {0, 2}, {1, 3}, {2}};
  removeFromOverlap(std::vector<int>{1, 3}, chain);
  EXPECT_EQ(chain, (OverlapArray{{}, {}, {}, {}}));
}

TEST(Overlap, LinkOfOneTakesTheWholeConnectedSet)
{
  Random random;
  // A triangle 0-1-2 with a tail 2-3, a pair 4-5 and a loner 6.
  const OverlapArray array{{1, 2}, {0, 2}, {0, 1, 3}, {2}, {5}, {4}, {}};
  initialiseRandom(random, 11);
  std::vector<double> u;
  for (int i = 0; i < 9; ++i) u.push_back(getRandom(random));
  initialiseRandom(random, 11);
  std::vector<int> group;
  EXPECT_EQ(grown(random, array, 0, 1.0, group), "2 3 4 ");
  EXPECT_EQ(group, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(countEdges(group, array), 0);
  // One draw per listed neighbour of every member: 2 + 2 + 3 + 1.
  EXPECT_EQ(getRandom(random), u[8]);

  EXPECT_EQ(grown(random, array, 5, 1.0, group), "5 ");
  EXPECT_EQ(group, (std::vector<int>{5, 4}));
  EXPECT_EQ(countEdges(group, array), 0);

  initialiseRandom(random, 11);
  EXPECT_EQ(grown(random, array, 6, 1.0, group), "(00) ");
  EXPECT_EQ(group, std::vector<int>{6});
  EXPECT_EQ(countEdges(group, array), 0);
  EXPECT_EQ(getRandom(random), u[0]) << "a cluster without overlaps draws nothing";
}

TEST(Overlap, ANeighbourJoinsWhenItsDrawIsNotAboveTheLinkProbability)
{
  Random random;
  // A star: 0 lists 1, 2, 3; each lists 0. The three draws for 0's entry
  // decide who joins; each member that joins draws once more (for 0, already
  // in the group).
  const OverlapArray array{{1, 2, 3}, {0}, {0}, {0}};
  for (std::uint64_t seed : {3u, 9u, 27u, 81u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    initialiseRandom(random, seed);
    std::vector<double> u;
    for (int i = 0; i < 7; ++i) u.push_back(getRandom(random));
    for (double pLink : {0.5, u[0], std::nextafter(u[0], 0.0), 0.0}) {
      SCOPED_TRACE(testing::Message() << "pLink " << pLink);
      std::vector<int> want{0};
      std::string text;
      for (int i = 0; i < 3; ++i)
        if (u[static_cast<std::size_t>(i)] <= pLink) {
          want.push_back(i + 1);
          text += std::to_string(i + 2) + " ";  // cluster i + 1, shown from 1
        }
      initialiseRandom(random, seed);
      std::vector<int> group;
      EXPECT_EQ(grown(random, array, 0, pLink, group), text);
      EXPECT_EQ(group, want);
      EXPECT_EQ(getRandom(random), u[3 + (want.size() - 1)]);
      EXPECT_EQ(countEdges(group, array), static_cast<int>(4 - want.size()));
    }
  }
}

TEST(Overlap, LinkOfZeroNeverGrowsAGroup)
{
  Random random;
  const OverlapArray array{{1, 2}, {0, 2}, {0, 1}};
  initialiseRandom(random, 2024);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<int> group;
    const int m = trial % 3;
    EXPECT_EQ(grown(random, array, m, 0.0, group), "");
    ASSERT_EQ(group, std::vector<int>{m});
    EXPECT_EQ(countEdges(group, array), 2);
  }
}

TEST(Overlap, CountEdgesCountsEveryLinkLeavingTheGroup)
{
  // 0 and 1 overlap only each other; 2 and 3 both overlap 4.
  const OverlapArray array{{1}, {0}, {3, 4}, {2, 4}, {2, 3}};
  EXPECT_EQ(countEdges({0, 1}, array), 0);
  EXPECT_EQ(countEdges({0}, array), 1);
  EXPECT_EQ(countEdges({2, 3}, array), 2);  // 4 counts once from each
  EXPECT_EQ(countEdges({4}, array), 2);
  EXPECT_EQ(countEdges({2, 3, 4}, array), 0);
}

TEST(Overlap, FilterFlagsEveryAtomOfAnOverlappingCluster)
{
  // Clusters 0 and 1 meet at their reactive atoms; cluster 2 overlaps nothing;
  // atom 6 is in no cluster; atom 2 belongs to clusters 1 and 2.
  const Structure s = withclusters(8.0,
                                   {makeatom("zn", 0.2, 0.2, 0.2), makeatom("o", 0.5, 0.5, 0.5),
                                    makeatom("c", 0.7, 0.5, 0.5), makeatom("o", 0.5, 0.5, 0.52),
                                    makeatom("c", 0.9, 0.9, 0.1), makeatom("zn", 0.1, 0.9, 0.9),
                                    makeatom("c", 0.3, 0.3, 0.9)},
                                   {{0, 1}, {3, 2}, {4, 5, 2}});
  OverlapArray array;
  findOverlap(s, array);
  ASSERT_EQ(array, (OverlapArray{{1}, {0}, {}}));
  EXPECT_EQ(getFilter(s, array), (std::vector<bool>{true, true, true, true, false, false, false}));
  EXPECT_EQ(getFilter(s, OverlapArray(3)), std::vector<bool>(7, false));
}
