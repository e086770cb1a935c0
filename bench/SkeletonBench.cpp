// Skeleton instances on the null device: 100 instances of one skeleton (40 bones in a chain, 30
// region attachments on one page, a looping one-second animation with linear rotate, translate
// and scale keys on every bone), each stepped one frame (CSkeletonInstance::Update: the track's
// time, the timelines, the world transforms and the bounds) and drawn into the vertex batch
// (CSkeletonSprite::DrawSkeleton), against a plain loop that for each of the 100 interpolates the
// same keys, builds the 40 world matrices parent first (sin, cos, a 2 x 3 multiply) and writes the
// same 30 quads. The figures are microseconds per skeleton in processor time; the ratio is the
// engine's over the loop's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Skeleton/Skeleton.h"
#include "bench/BenchSupport.h"
#include "host/gpu/null/NullDevice.h"

namespace {

constexpr int kBones = 40, kRegions = 30, kInstances = 100;

std::string Document() {
  std::string bones = R"({"name": "b0"})", slots, skin, timelines;
  for (int i = 1; i < kBones; ++i) {
    bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) +
             R"(", "x": 5, "rotation": 3})";
  }
  for (int i = 0; i < kRegions; ++i) {
    const std::string n = std::to_string(i);
    slots += std::string(i ? ", " : "") + R"({"name": "s)" + n + R"(", "bone": "b)" + n + R"(", "attachment": "r"})";
    skin += std::string(i ? ", " : "") + R"("s)" + n + R"(": {"r": {"width": 8, "height": 8}})";
  }
  for (int i = 0; i < kBones; ++i) {
    timelines += std::string(i ? ", " : "") + R"("b)" + std::to_string(i) +
                 R"(": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 30}],
                  "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 4, "y": 2}],
                  "scale": [{"time": 0, "x": 1, "y": 1}, {"time": 1, "x": 1.2, "y": 0.8}]})";
  }
  return R"({"bones": [)" + bones + R"(], "slots": [)" + slots + R"(], "skins": {"default": {)" + skin +
         R"(}}, "animations": {"loop": {"bones": {)" + timelines + "}}}}";
}

constexpr const char* kAtlas =
    "p.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "r\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";

// The plain side: the same keys, matrices and quads, written into one buffer. The keys, the
// set-up pose and the corners' UVs are read from memory as the engine reads them (not folded into
// constants); the three timelines of a bone share their key times, so one fraction serves them.
struct PlainSkeleton {
  struct Matrix {
    float a, b, x, c, d, y;
  };
  struct Key {
    float time, angle, x, y, scaleX, scaleY;
  };
  struct Setup {
    float rotation, x, y, scaleX, scaleY;
  };
  std::vector<Key> keys;     // two a bone
  std::vector<Setup> setup;  // one a bone
  std::vector<float> uvs;    // eight a region
  std::vector<Matrix> world = std::vector<Matrix>(kBones);
  std::vector<VertexColourUV> out = std::vector<VertexColourUV>(static_cast<size_t>(kInstances) * kRegions * 6);

  PlainSkeleton() {
    for (int i = 0; i < kBones; ++i) {
      keys.push_back({0, 0, 0, 0, 1, 1});
      keys.push_back({1, 30, 4, 2, 1.2f, 0.8f});
      setup.push_back({i ? 3.0f : 0.0f, i ? 5.0f : 0.0f, 0, 1, 1});
    }
    for (int i = 0; i < kRegions; ++i) uvs.insert(uvs.end(), {0, 0.125f, 0, 0, 0.125f, 0, 0.125f, 0.125f});
  }

  void Step(float start) {
    VertexColourUV* o = out.data();
    for (int n = 0; n < kInstances; ++n) {
      // Each instance at its own time, as each engine instance keeps its own track.
      const float time = std::fmod(start + 0.001f * static_cast<float>(n), 1.0f);
      for (int i = 0; i < kBones; ++i) {
        const Key& k0 = keys[i * 2];
        const Key& k1 = keys[i * 2 + 1];
        const Setup& s = setup[i];
        const float t = (time - k0.time) / (k1.time - k0.time);
        const float rotation = s.rotation + k0.angle + (k1.angle - k0.angle) * t;
        const float tx = s.x + k0.x + (k1.x - k0.x) * t, ty = s.y + k0.y + (k1.y - k0.y) * t;
        const float sx = s.scaleX * (k0.scaleX + (k1.scaleX - k0.scaleX) * t);
        const float sy = s.scaleY * (k0.scaleY + (k1.scaleY - k0.scaleY) * t);
        const float r = rotation * 0.017453292f, cs = std::cos(r), sn = std::sin(r);
        const Matrix local{cs * sx, -sn * sy, tx, sn * sx, cs * sy, ty};
        if (i == 0) {
          world[0] = {local.a, local.b, local.x + 100, local.c, local.d, local.y + 100};
        } else {
          const Matrix& p = world[i - 1];
          world[i] = {p.a * local.a + p.b * local.c,       p.a * local.b + p.b * local.d,
                      p.a * local.x + p.b * local.y + p.x, p.c * local.a + p.d * local.c,
                      p.c * local.b + p.d * local.d,       p.c * local.x + p.d * local.y + p.y};
        }
      }
      for (int i = 0; i < kRegions; ++i) {
        const Matrix& m = world[i];
        const float* const uv = &uvs[static_cast<size_t>(i) * 8];
        const float corners[4][2] = {{-4, -4}, {-4, 4}, {4, 4}, {4, -4}};
        const int order[6] = {1, 2, 3, 3, 0, 1};
        for (const int k : order) {
          const float cx = corners[k][0], cy = corners[k][1];
          *o++ = {cx * m.a + cy * m.b + m.x, cx * m.c + cy * m.d + m.y, 0, 0xFFFFFFFFu, uv[k * 2], uv[k * 2 + 1]};
        }
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
};

void BM_SkeletonStepAndDraw(benchmark::State& state) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  const std::string json = Document();
  const uint8_t noImage[1] = {0};
  CSkeletonSprite sprite;
  sprite.LoadFromData(reinterpret_cast<const uint8_t*>(json.data()), static_cast<uint32_t>(json.size()),
                      reinterpret_cast<const uint8_t*>(kAtlas), static_cast<uint32_t>(std::strlen(kAtlas)), noImage, 1,
                      64, 64);
  if (!sprite.IsValid()) {
    state.SkipWithError("the skeleton does not load");
    return;
  }
  std::vector<std::unique_ptr<CSkeletonInstance>> instances;
  for (int i = 0; i < kInstances; ++i) instances.push_back(std::make_unique<CSkeletonInstance>(sprite));
  PlainSkeleton plain;
  int32_t frame = 0;
  float time = 0;
  Start_Frame();
  const auto step = [&] {
    ++frame;
    for (auto& instance : instances) {
      instance->Update(frame, 100, 100, 1, 1, 0, nullptr);
      CSkeletonSprite::DrawSkeleton(instance->GetSkeleton(), 0xFFFFFF, 1);
    }
    GraphicsFlush();
    GR_BatchEndFrame();
  };
  const auto loop = [&] {
    time = std::fmod(time + 1.0f / 30, 1.0f);
    plain.Step(time);
  };
  // Processor nanoseconds of one call: the machine is shared, and other programs' turns on the
  // core are not the work's (the caches they share still count).
  const auto cpuNs = [](const auto& work) {
    const int64_t start = bench::ThreadCpuNs();
    work();
    benchmark::ClobberMemory();
    return static_cast<double>(bench::ThreadCpuNs() - start);
  };
  // One untimed call of each first (page faults, the batch's first growth); then the two sides
  // take turns to go first, so that both meet the same spells of the machine. The figures are
  // the medians over the iterations.
  step();
  loop();
  std::vector<double> engineNs, loopNs, ratios;
  for (auto _ : state) {
    const bool engineFirst = engineNs.size() % 2 == 0;
    const double before = engineFirst ? 0 : cpuNs(loop);
    const double e = cpuNs(step);
    const double p = engineFirst ? cpuNs(loop) : before;
    engineNs.push_back(e);
    loopNs.push_back(p);
    ratios.push_back(e / p);
    state.SetIterationTime(e * 1e-9);
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  state.counters["skeleton_us"] = median(engineNs) / kInstances / 1000.0;
  state.counters["loop_us"] = median(loopNs) / kInstances / 1000.0;
  state.counters["ratio"] = median(ratios);
  End_Frame(false);
  instances.clear();
  GR_D3D_Shutdown();
}
BENCHMARK(BM_SkeletonStepAndDraw)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
