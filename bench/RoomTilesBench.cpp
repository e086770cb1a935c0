// A running room's tiles added one by one (as tile_add adds them) against the same records pushed
// onto a std::vector, at 10^4 to 10^6 tiles: the cost of a tile should not grow with the room.
// Both sides' first touches of fresh pages are counted too (page faults a thousand tiles): the
// heap maps large blocks on their own, and on a virtual machine such a fault can cost more than
// everything else a tile takes.
// And the room drawn on the null device through a 1920 x 1080 view over 10^4 to 10^6 tiles of
// 32 pixels (a square of them, the view at its corner: 2,074 tiles in view), against a plain loop
// that draws those in view, and only those, straight through their background: the room's draw
// should cost what the tiles in view cost, whatever the room holds.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "bench/BenchSupport.h"
#include "host/gpu/null/NullDevice.h"

namespace {

// Page faults the calling thread has taken so far (those that found no page to map).
int64_t ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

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
  int64_t engineFaults = 0, plainFaults = 0, runs = 0;
  const auto engine = [&] {
    const int64_t faults = ThreadPageFaults();
    CRoom room;
    for (const RoomTile& tile : tiles) room.AddRuntimeTile(tile);
    engineSum += room.Tile(count - 1)->id - room.Tile(0)->id;
    engineFaults += ThreadPageFaults() - faults;
    ++runs;
  };
  const auto plain = [&] {
    const int64_t faults = ThreadPageFaults();
    std::vector<RoomTile> added;
    int32_t id = 0;
    for (const RoomTile& tile : tiles) {
      added.push_back(tile);
      added.back().id = ++id;
    }
    plainSum += added.back().id - added.front().id;
    plainFaults += ThreadPageFaults() - faults;
  };
  bench::CompareCpu(state, {"room", "vector", "tile"}, count, engine, plain);
  if (engineSum != plainSum) state.SkipWithError("the room and the vector numbered the tiles differently");
  // Every run counts, the untimed first one included: it meets the same fresh blocks.
  const double thousands = static_cast<double>(runs) * static_cast<double>(count) / 1000.0;
  state.counters["room_faults_per_1000"] = static_cast<double>(engineFaults) / thousands;
  state.counters["vector_faults_per_1000"] = static_cast<double>(plainFaults) / thousands;
}
BENCHMARK(BM_RoomTilesAdd)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime();

constexpr int32_t kViewWidth = 1920, kViewHeight = 1080, kTileSide = 32;

void BM_RoomTilesDraw(benchmark::State& state) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, kViewWidth, kViewHeight, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  const int32_t background = Background_AddEmpty();
  Background_Data(background)->CreateColour(kTileSide, kTileSide, 0xFFFFFF, true);
  const auto count = static_cast<int32_t>(state.range(0));
  const auto side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(count))));
  {
    CRoom room;
    room.m_width = side * kTileSide;
    room.m_height = side * kTileSide;
    for (int32_t i = 0; i < count; ++i) {
      RoomTile tile;
      tile.background = background;
      tile.width = tile.height = kTileSide;
      tile.x = static_cast<float>(i % side * kTileSide);
      tile.y = static_cast<float>(i / side * kTileSide);
      tile.depth = 1000.0f;
      room.AddRuntimeTile(tile);
    }
    CRoom* const previous = g_RunRoom;
    g_RunRoom = &room;
    const VisibleRectangle view{0, 0, kViewWidth, kViewHeight};
    // The plain side's list: the tiles the room's own test keeps.
    std::vector<const RoomTile*> inView;
    for (int32_t i = 0; i < room.TileCount(); ++i) {
      const RoomTile& t = *static_cast<const CRoom&>(room).Tile(i);
      if (t.x <= kViewWidth && t.y <= kViewHeight && t.x + kTileSide >= 0 && t.y + kTileSide >= 0) inView.push_back(&t);
    }
    const CBackground* const image = Background_Data(background);
    Start_Frame();
    bench::CompareCpu(
        state, {"room", "loop", "frame"}, 1,
        [&] {
          DrawTheRoom(view);
          GraphicsFlush();
          GR_BatchEndFrame();
        },
        [&] {
          for (const RoomTile* t : inView) {
            image->DrawPart(0, 0, kTileSide, kTileSide, t->x, t->y, 1, 1, 0xFFFFFF, 1);
          }
          GraphicsFlush();
          GR_BatchEndFrame();
        });
    End_Frame(false);
    state.counters["in_view"] = static_cast<double>(inView.size());
    state.counters["room_us"] = state.counters["room_ns_per_frame"] / 1000.0;
    state.counters["loop_us"] = state.counters["loop_ns_per_frame"] / 1000.0;
    g_RunRoom = previous;
  }
  Background_FreeAll();
  GR_D3D_Shutdown();
}
BENCHMARK(BM_RoomTilesDraw)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(200)->UseManualTime();

}  // namespace
