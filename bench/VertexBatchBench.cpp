// The vertex batch on the null device: 100,000 textured quads a frame, each allocated with
// GR_AllocVerts, filled with its six 24-byte vertices and drawn at the flushes the batch makes
// (a full ring buffer, the end of the frame), against the floor of copying the same vertex bytes
// into a block of the ring buffer's size, a ring's worth at a time: the same bytes read, the same
// bytes written, into as much memory as the engine's default method writes into. The ratio is
// the batch's time over the copy's (the aim is at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "bench/BenchSupport.h"
#include "host/gpu/null/NullDevice.h"

namespace {

constexpr int kQuadsPerFrame = 100000;
constexpr int kVerticesPerQuad = 6;

struct Quad {
  VertexColourUV v[kVerticesPerQuad];
};

std::vector<Quad> PreparedQuads() {
  std::vector<Quad> quads(kQuadsPerFrame);
  for (int i = 0; i < kQuadsPerFrame; ++i) {
    const float x = static_cast<float>(i % 640), y = static_cast<float>(i / 640);
    const VertexColourUV tl{x, y, 0, 0xFFFFFFFFu, 0, 0}, tr{x + 16, y, 0, 0xFFFFFFFFu, 1, 0},
        br{x + 16, y + 16, 0, 0xFFFFFFFFu, 1, 1}, bl{x, y + 16, 0, 0xFFFFFFFFu, 0, 1};
    quads[i] = Quad{{tl, tr, br, br, bl, tl}};
  }
  return quads;
}

void BM_BatchQuadsPerFrame(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  GR_Batch_SetMethod(method);
  const uint32_t white = 0xFFFFFFFFu;
  TextureSize size;
  Texture* texture = GR_D3D_CreateTextureFromPixels(&white, 1, 1, &size);
  const std::vector<Quad> quads = PreparedQuads();
  // The ring's size as the batch starts it (it grows only for a batch larger than itself).
  std::vector<uint8_t> ring(static_cast<size_t>(GR_Batch_SingleSize()));
  Start_Frame();

  // No warming run: the draw calls counted are those of the measured frames.
  const bench::PairTimes times = bench::TimePair(
      state,
      [&] {
        for (const Quad& quad : quads) {
          void* at = GR_AllocVerts(4, texture, kLayoutColourUV, kVerticesPerQuad);
          std::memcpy(at, quad.v, sizeof quad.v);
        }
        GraphicsFlush();
        GR_BatchEndFrame();
      },
      [&] {
        const auto* from = reinterpret_cast<const uint8_t*>(quads.data());
        const size_t total = quads.size() * sizeof(Quad);
        for (size_t done = 0; done < total; done += ring.size()) {
          std::memcpy(ring.data(), from + done, std::min(ring.size(), total - done));
          benchmark::DoNotOptimize(ring.data());
        }
      });
  bench::ReportPair(state, times, kQuadsPerFrame, {"batch", "memcpy", "quad"});
  state.counters["draw_calls_per_frame"] =
      static_cast<double>(GR_Batch_DrawCalls()) / static_cast<double>(state.iterations());
  GR_Batch_ResetDrawCalls();

  End_Frame(false);
  GR_Batch_ForgetTexture(texture);
  GR_D3D_FreeTexture(texture);
  GR_D3D_Shutdown();
  GR_Batch_SetMethod(VertexBufferMethod_SingleRing);
}
// Argument: the storage method (0 single ring buffer, 1 buffer pool, 2 system memory).
BENCHMARK(BM_BatchQuadsPerFrame)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
