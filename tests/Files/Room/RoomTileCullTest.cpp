/*
 * Checks that narrowing a room's tiles down to those near a view loses none that the draw would
 * show. Build divides a tile array into runs of equal depth, and Candidates picks from one run the
 * tiles a view might meet, as indices into the array. The result may hold too many tiles but not
 * too few, so it is compared with an exact test made tile by tile. Both calls take the same
 * unchanged array, because the runs hold indices and not tiles.
 */
#include "Files/Room/RoomTileCull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The draw's own test of a tile against a view rectangle.
bool Meets(const RoomTile& tile, double left, double top, double right, double bottom) {
  // A negative scale puts the far edge before the near one, hence the min and max below: x 100,
  // width 20 and scale -1.5 give 70, so the tile covers 70 to 100.
  const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  // Touching edges count as meeting. Comparisons with NaN are false, so a NaN position rules
  // nothing out and such a tile must stay a candidate.
  return !(std::min(tile.x, x2) > static_cast<float>(right) || std::min(tile.y, y2) > static_cast<float>(bottom) ||
           std::max(tile.x, x2) < static_cast<float>(left) || std::max(tile.y, y2) < static_cast<float>(top));
}

// Runs of several depths (one long enough to be bucketed), tiles of every size, some turned by
// negative scales, some hidden, a huge one and one at a position that is not finite.
std::vector<RoomTile> MixedTiles() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-3000.0f, 9000.0f);
  std::vector<RoomTile> tiles;
  const float depths[] = {500.0f, 100.0f, 100.0f, 0.0f, -0.0f, -50.0f};
  const int counts[] = {3, 4000, 200, 70, 70, 30};
  for (int d = 0; d < 6; ++d) {
    for (int i = 0; i < counts[d]; ++i) {
      RoomTile tile;
      tile.depth = depths[d];
      tile.x = place(random);
      tile.y = place(random);
      tile.width = 1 + static_cast<int32_t>(random() % 200);
      tile.height = 1 + static_cast<int32_t>(random() % 200);
      if (i % 7 == 0) tile.xscale = -1.5f;
      if (i % 11 == 0) tile.yscale = -0.5f;
      // Hides the first tile of each batch, so a run's first visible tile is not simply its
      // beginning.
      tile.visible = i % 13 != 0;
      tiles.push_back(tile);
    }
  }
  tiles[1000].width = 50000;  // larger than any bucket
  tiles[1001].x = INFINITY;
  tiles[1002].y = NAN;
  return tiles;
}

TEST(RoomTileCullTest, RunsFollowTheArrayAndSplitWhereTheDepthsBitsDiffer) {
  const std::vector<RoomTile> tiles = MixedTiles();
  CRoomTileCull cull;
  cull.Build(tiles.data(), static_cast<int32_t>(tiles.size()));
  ASSERT_EQ(cull.Runs().size(), 5u) << "the two runs of depth 100 meet; 0 and -0 stay apart";
  int32_t next = 0;
  for (const CRoomTileCull::Run& run : cull.Runs()) {
    EXPECT_EQ(run.begin, next);
    // 0 and -0 compare equal, so the sign bit is what tells those two runs apart.
    for (int32_t t = run.begin; t < run.end; ++t) EXPECT_EQ(std::signbit(tiles[t].depth), std::signbit(run.depth));
    EXPECT_TRUE(tiles[run.firstVisible].visible);
    next = run.end;
  }
  EXPECT_EQ(next, static_cast<int32_t>(tiles.size()));
}

TEST(RoomTileCullTest, CandidatesHoldEveryVisibleTileTheViewMeetsInTheArraysOrder) {
  const std::vector<RoomTile> tiles = MixedTiles();
  CRoomTileCull cull;
  cull.Build(tiles.data(), static_cast<int32_t>(tiles.size()));
  struct View {
    double left, top, right, bottom;
  };
  const View views[] = {
      {0, 0, 1920, 1080},   {-5000, -5000, -4000, -4000}, {8500, 8500, 12000, 12000},     {-10000, -10000, 1e6, 1e6},
      {300, 300, 300, 300}, {4000, -2000, 4100, 9000},    {1e9, 1e9, 1e9 + 10, 1e9 + 10},
  };
  std::vector<int32_t> candidates;
  size_t fewer = 0;
  for (const View& v : views) {
    for (const CRoomTileCull::Run& run : cull.Runs()) {
      // The vector is reused, so a call has to replace its content: indices left from another run
      // would fail the range check below.
      cull.Candidates(tiles.data(), run, v.left, v.top, v.right, v.bottom, &candidates);
      EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
      for (const int32_t t : candidates) {
        EXPECT_TRUE(t >= run.begin && t < run.end && tiles[t].visible) << t;
      }
      for (int32_t t = run.begin; t < run.end; ++t) {
        if (!tiles[t].visible || !Meets(tiles[t], v.left, v.top, v.right, v.bottom)) continue;
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), t))
            << "tile " << t << " meets view " << v.left << "," << v.top;
      }
      // Of the runs, just the one of depth 100 is longer than 1000. It has 4200 tiles, so fewer
      // than 1050 candidates count as a real saving.
      if (run.end - run.begin > 1000 && candidates.size() < static_cast<size_t>(run.end - run.begin) / 4) ++fewer;
    }
  }
  EXPECT_GE(fewer, 4u) << "a small view of a long run looks at a part of it";
}

}  // namespace
