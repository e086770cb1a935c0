// Tilemaps and run-time sprites on the null device. (1) A 1,000 x 1,000 tilemap of 16-pixel tiles
// seen through a 1920 x 1080 view (121 x 68 cells, 49,368 vertices) drawn into the vertex batch
// each frame, against a plain loop that writes the same vertices from the same cells and
// animation table into a buffer; the figure is microseconds per frame. (2) sprite_add of a
// 1,024 x 1,024 PNG strip of 16 frames (read, decode, cut, textures, page entries, bounds),
// against reading and decoding the same file alone; the figure is milliseconds per load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics/PngFile.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Layer/Layer.h"
#include "Files/Layer/LayerDraw.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"
#include "bench/BenchSupport.h"
#include "host/gpu/null/NullDevice.h"

namespace {

constexpr int32_t kCells = 1000, kTile = 16, kViewWidth = 1920, kViewHeight = 1080;
constexpr int32_t kTilesInImage = 16, kColumns = 4;

// The plain side: the cells in view, each looked up in the animation table and written as two
// triangles of 24-byte vertices.
struct PlainTilemap {
  const std::vector<uint32_t>& cells;
  const std::vector<uint32_t>& table;
  std::vector<VertexColourUV> out;

  void Draw() {
    const int32_t columns = (kViewWidth + kTile) / kTile, rows = (kViewHeight + kTile) / kTile;
    const float tu = 1.0f / kColumns, tv = 1.0f / (kTilesInImage / kColumns);
    out.resize(static_cast<size_t>(columns * rows * 6));
    VertexColourUV* v = out.data();
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < columns; ++c) {
        const uint32_t t = table[cells[static_cast<size_t>(r) * kCells + c] & 0x7FFFF];
        if (t == 0) continue;
        const float u0 = static_cast<float>(t % kColumns) * tu, v0 = static_cast<float>(t / kColumns) * tv;
        const float x0 = static_cast<float>(c * kTile), y0 = static_cast<float>(r * kTile);
        const float x1 = x0 + kTile, y1 = y0 + kTile;
        v[0] = {x0, y0, 0, 0xFFFFFFFFu, u0, v0};
        v[1] = {x1, y0, 0, 0xFFFFFFFFu, u0 + tu, v0};
        v[2] = {x0, y1, 0, 0xFFFFFFFFu, u0, v0 + tv};
        v[3] = v[2];
        v[4] = v[1];
        v[5] = {x1, y1, 0, 0xFFFFFFFFu, u0 + tu, v0 + tv};
        v += 6;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
};

void BM_TilemapDraw(benchmark::State& state) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, kViewWidth, kViewHeight, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  // A tile set of 16 tiles (4 x 4 on a 64 x 64 texture of its own), each its own image tile.
  const int32_t set = Background_AddEmpty();
  CBackground& tiles = *Background_Data(set);
  tiles.CreateColour(kTile * kColumns, kTile * (kTilesInImage / kColumns), 0xFFFFFF, true);
  const int32_t words[kBackgroundTileWords] = {kTile, kTile, 0, 0, kColumns, 1, kTilesInImage};
  std::copy(std::begin(words), std::end(words), tiles.tileWords);
  std::vector<uint32_t> table(kTilesInImage);
  for (uint32_t i = 0; i < kTilesInImage; ++i) table[i] = i == 0 ? 0 : 1 + (i * 7) % (kTilesInImage - 1);
  tiles.tileData = reinterpret_cast<const uint8_t*>(table.data());
  tiles.tileDataEntries = kTilesInImage;
  std::vector<uint32_t> cells(static_cast<size_t>(kCells) * kCells);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = 1 + static_cast<uint32_t>(i * 2654435761u >> 28) % 15;
  CLayerTilemapElement map;
  map.tileSet = set;
  map.width = map.height = kCells;
  map.cells = cells.data();
  PlainTilemap plain{cells, table, {}};
  VisibleRect = VisibleRectangle{0, 0, kViewWidth, kViewHeight};
  Start_Frame();
  bench::Compare(
      state, {"tilemap", "loop", "frame"}, 1,
      [&] {
        Tilemap_Draw(&map, 0, 0, nullptr);
        GraphicsFlush();
        GR_BatchEndFrame();
      },
      [&] { plain.Draw(); });
  state.counters["tilemap_us"] = state.counters["tilemap_ns_per_frame"] / 1000.0;
  state.counters["loop_us"] = state.counters["loop_ns_per_frame"] / 1000.0;
  End_Frame(false);
  Background_FreeAll();
  GR_D3D_Shutdown();
}
BENCHMARK(BM_TilemapDraw)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SpriteAddPngStrip(benchmark::State& state) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  char folder[] = "/tmp/strip_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folder) + "/strip.png";
  constexpr int32_t kSide = 1024;
  std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 2654435761u) >> 24 | (i % 4 == 3));
  if (!PngFile_Write(path.c_str(), rgba.data(), kSide, kSide)) {
    state.SkipWithError("the strip cannot be written");
    return;
  }
  // The strip beside the program, as a game ships it.
  File_OverrideExecutablePathForTest((std::string(folder) + "/runner").c_str());
  File_SetGameFilePath((std::string(folder) + "/game.win").c_str());
  const int32_t index = Sprite_AddEmpty();
  if (!Sprite_Replace(index, "strip.png", 16, false, false, false, true, 0, 0) ||
      Sprite_Data(index)->frameCount != 16) {
    state.SkipWithError("the strip does not load");
    return;
  }
  bench::Compare(
      state, {"sprite_add", "decode", "load"}, 1,
      [&] { Sprite_Replace(index, "strip.png", 16, false, false, false, true, 0, 0); },
      [&] {
        int64_t size = 0;
        void* const data = LoadSave_ReadFile(path.c_str(), &size);
        int32_t w = 0, h = 0;
        benchmark::DoNotOptimize(PNG_Load(static_cast<const uint8_t*>(data), size, &w, &h, false));
        PNG_Free();
        MEM_FREE(data);
      });
  state.counters["sprite_add_ms"] = state.counters["sprite_add_ns_per_load"] / 1e6;
  state.counters["decode_ms"] = state.counters["decode_ns_per_load"] / 1e6;
  Sprite_FreeAll();
  File_SetGameFilePath(nullptr);
  File_OverrideExecutablePathForTest(nullptr);
  unlink(path.c_str());
  rmdir(folder);
  GR_D3D_Shutdown();
}
BENCHMARK(BM_SpriteAddPngStrip)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
