// A running room's tiles added one by one (as tile_add adds them) against the same records pushed
// onto a std::vector, at 10^4 to 10^6 tiles: the cost of a tile should not grow with the room.
#include <benchmark/benchmark.h>

#include <vector>

#include "Files/Room/Room.h"
#include "bench/BenchSupport.h"

namespace {

RoomTile TileNumber(int32_t i) {
  RoomTile tile;
  tile.background = 0;
  tile.width = 32;
  tile.height = 32;
  tile.x = static_cast<float>(i % 1000 * 32);
  tile.y = static_cast<float>(i / 1000 * 32);
  tile.depth = 1000.0f;
  return tile;
}

void BM_RoomTilesAdd(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  std::vector<RoomTile> tiles;
  for (int32_t i = 0; i < count; ++i) tiles.push_back(TileNumber(i));
  int64_t engineSum = 0, plainSum = 0;
  const auto engine = [&] {
    CRoom room;
    for (const RoomTile& tile : tiles) room.AddRuntimeTile(tile);
    engineSum += room.Tile(count - 1)->id - room.Tile(0)->id;
  };
  const auto plain = [&] {
    std::vector<RoomTile> added;
    int32_t id = 0;
    for (const RoomTile& tile : tiles) {
      added.push_back(tile);
      added.back().id = ++id;
    }
    plainSum += added.back().id - added.front().id;
  };
  bench::CompareCpu(state, {"room", "vector", "tile"}, count, engine, plain);
  if (engineSum != plainSum) state.SkipWithError("the room and the vector numbered the tiles differently");
}
BENCHMARK(BM_RoomTilesAdd)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime();

}  // namespace
