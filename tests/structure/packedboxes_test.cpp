// The packed grid type: boxes packed from lists, refilled in place or, when a
// box outgrows its room, with the whole grid packed anew or the box moved
// apart; the fitted shape and the box of a fractional component.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <vornax/structure/packedboxes.h>
#include "structfixtures.h"

using namespace vornax;

namespace {

std::vector<int> indices(const PackedBoxes<GridEntry>& g, std::size_t b)
{
  std::vector<int> out;
  for (std::size_t k = 0; k < boxsize(g, b); ++k) out.push_back(boxbegin(g, b)[k].index);
  return out;
}

PackedBoxes<GridEntry> packed(const std::vector<std::vector<int>>& lists, int room)
{
  PackedBoxes<GridEntry> g;
  packboxes(g, GridShape{1, 1, static_cast<int>(lists.size())}, lists.size(), room,
            [&](std::size_t b, std::vector<GridEntry>& list) {
              for (int q : lists[b]) list.push_back({0.1 * q, 0.0, 0.0, q, 0});
            });
  return g;
}

}  // namespace

TEST(PackedBoxes, BoxesHoldTheirListsInOrderEndToEndWithoutRoom)
{
  const std::vector<std::vector<int>> lists = {{4, 2}, {}, {7, 1, 3}, {0}};
  for (int room : {0, 3}) {
    const PackedBoxes<GridEntry> g = packed(lists, room);
    ASSERT_EQ(g.first.size(), lists.size() + 1);
    for (std::size_t b = 0; b < lists.size(); ++b) {
      EXPECT_EQ(indices(g, b), lists[b]) << "box " << b;
      EXPECT_EQ(g.first[b + 1] - g.first[b], static_cast<int>(lists[b].size()) + room);
    }
    // One spare entry in no box, after the last.
    EXPECT_EQ(g.entries.size(), static_cast<std::size_t>(g.first.back()) + 1);
    EXPECT_EQ(g.entries.back().index, -1);
  }
}

TEST(PackedBoxes, ARefilledBoxChangesAloneWhetherItFitsItsRoomOrNot)
{
  const std::vector<std::vector<int>> lists = {{4, 2}, {5}, {7, 1, 3}};
  PackedBoxes<GridEntry> g = packed(lists, 1);
  std::vector<GridEntry> scratch;
  const auto fill = [](std::vector<int> qs) {
    return [qs](std::vector<GridEntry>& list) {
      for (int q : qs) list.push_back({0.0, 0.0, 0.0, q, 0});
    };
  };
  // Within its room: in place.
  refillbox(g, 1, scratch, fill({5, 6}));
  EXPECT_EQ(g.room, 1);
  EXPECT_EQ(indices(g, 1), (std::vector<int>{5, 6}));
  // Beyond it: the grid packed anew with more room, the other boxes kept.
  refillbox(g, 0, scratch, fill({9, 8, 4, 2, 11}));
  EXPECT_EQ(g.room, 2);
  EXPECT_EQ(indices(g, 0), (std::vector<int>{9, 8, 4, 2, 11}));
  EXPECT_EQ(indices(g, 1), (std::vector<int>{5, 6}));
  EXPECT_EQ(indices(g, 2), (std::vector<int>{7, 1, 3}));
  // Emptied, and a box the grid does not hold left alone.
  refillbox(g, 2, scratch, fill({}));
  EXPECT_TRUE(indices(g, 2).empty());
  refillbox(g, 3, scratch, fill({1}));
  EXPECT_EQ(g.count.size(), 3u);
}

TEST(PackedBoxes, AMovedBoxGoesApartUntilTheBoxesApartOutweighThePackedOnes)
{
  const std::vector<std::vector<int>> lists = {{4, 2}, {5}, {7, 1, 3}, {0, 6}};
  PackedBoxes<GridEntry> g = packed(lists, 0);
  std::vector<GridEntry> scratch;
  const auto fill = [](std::vector<int> qs) {
    return [qs](std::vector<GridEntry>& list) {
      for (int q : qs) list.push_back({0.0, 0.0, 0.0, q, 0});
    };
  };
  // Beyond its places: box 1 moves to the end, with places for twice its
  // entries, and the spare entry follows it; the others stay where they are.
  movebox(g, 1, scratch, fill({5, 8}));
  EXPECT_EQ(g.first[1], 8);
  EXPECT_EQ(g.capacity[1], 4);
  EXPECT_EQ(indices(g, 1), (std::vector<int>{5, 8}));
  EXPECT_EQ(g.entries.size(), 8u + 4u + 1u);
  EXPECT_EQ(g.entries.back().index, -1);
  for (std::size_t b : {0u, 2u, 3u}) EXPECT_EQ(indices(g, b), lists[b]) << "box " << b;
  // Within its new places: in place.
  movebox(g, 1, scratch, fill({5, 8, 9}));
  EXPECT_EQ(g.first[1], 8);
  EXPECT_EQ(indices(g, 1), (std::vector<int>{5, 8, 9}));
  // Box 0 apart too would take more places than the packed boxes: the grid
  // is packed anew as it stands, end to end.
  movebox(g, 0, scratch, fill({4, 2, 10}));
  const std::vector<std::vector<int>> now = {{4, 2, 10}, {5, 8, 9}, {7, 1, 3}, {0, 6}};
  for (std::size_t b = 0; b < now.size(); ++b) {
    EXPECT_EQ(indices(g, b), now[b]) << "box " << b;
    EXPECT_EQ(g.first[b + 1] - g.first[b], static_cast<int>(now[b].size()));
  }
  EXPECT_EQ(g.entries.size(), 11u + 1u);
  // A box the grid does not hold is left alone.
  movebox(g, 4, scratch, fill({1}));
  EXPECT_EQ(g.count.size(), 4u);
}

TEST(PackedBoxes, FittedShapeAndAxisBox)
{
  // A cubic cell 20 wide, range 5: two boxes to the range across gives 8.
  const Structure s = randomstructure({20, 20, 20, 90, 90, 90}, 4, 3);
  const GridShape g = fittedshape(s.cell, 5.0, {2.0, 2.0, 16.0}, {64, 64, 6});
  EXPECT_EQ(g.nx, 8);
  EXPECT_EQ(g.ny, 8);
  EXPECT_EQ(g.nz, 6);  // capped
  EXPECT_EQ(boxcount(g), 384u);
  EXPECT_EQ(boxat(g, 1, 2, 3), 3 + 6 * (2 + 8 * 1));
  // A range wider than the cell: one box.
  EXPECT_EQ(fittedshape(s.cell, 100.0, {2.0, 2.0, 16.0}, {64, 64, 256}).nx, 1);
  struct Case {
    double u;
    int n, box;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {Case{0.0, 4, 0}, Case{0.26, 4, 1}, Case{0.999, 4, 3}, Case{1.3, 4, 1}, Case{-0.1, 4, 3},
                        Case{nan, 4, 0}})
    EXPECT_EQ(axisbox(c.u, c.n), c.box) << c.u;
}
