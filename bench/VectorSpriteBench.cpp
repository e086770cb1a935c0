// Vector sprites on the null device: a sprite of 200 shapes, each of four parts that are fans of
// 50 fill triangles with a fringe edge and offset per outline point (40,000 fill triangles and
// 40,800 fringe edges a draw), drawn 100 times a frame with anti-aliasing into the vertex batch
// (CSprite::DrawVector: the entry matrices, the scratch tables, the colour transform, 16-byte
// fringe and fill vertices through GR_AllocVerts), against the floor of a plain loop that
// transforms the same points with the same matrices and writes the same vertices and colours
// into a buffer. The figure is microseconds per draw; the ratio is the engine's over the loop's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteVector.h"
#include "bench/BenchSupport.h"
#include "host/gpu/null/NullDevice.h"
#include "tools/DataWriter/VectorData.h"

namespace {

constexpr int kShapes = 200, kPartsPerShape = 4, kFanTriangles = 50, kDrawsPerFrame = 100;

// A fan of kFanTriangles around (cx, cy): the centre and kFanTriangles + 1 rim points, the rim
// edges with outward offsets.
DataWriter::VectorPart Fan(float cx, float cy, float radius) {
  DataWriter::VectorPart p;
  p.fillStyle = 0;
  p.fillPoints = {cx, cy};
  p.fillFringeOffsets = {0, 0};
  for (int i = 0; i <= kFanTriangles; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kFanTriangles;
    p.fillPoints.insert(p.fillPoints.end(), {cx + radius * std::cos(a), cy + radius * std::sin(a)});
    p.fillFringeOffsets.insert(p.fillFringeOffsets.end(), {std::cos(a), std::sin(a)});
  }
  for (uint32_t i = 1; i <= kFanTriangles; ++i) p.fillTriangles.insert(p.fillTriangles.end(), {0, i, i + 1});
  // Every rim point begins an edge (the last closes the ring at the first rim point).
  for (uint32_t i = 1; i <= kFanTriangles + 1; ++i) {
    p.fillFringeEdges.insert(p.fillFringeEdges.end(), {i, i <= kFanTriangles ? i + 1 : 1});
  }
  return p;
}

DataWriter::VectorSpriteDesc Scene() {
  DataWriter::VectorSpriteDesc s;
  DataWriter::VectorFrameDesc frame;
  for (int i = 0; i < kShapes; ++i) {
    DataWriter::VectorItemDesc item;
    item.id = i;
    DataWriter::VectorSubShapeDesc sub;
    sub.fills = {DataWriter::VectorFillStyle{1, 0xFF000000u | static_cast<uint32_t>(i * 997)}};
    for (int p = 0; p < kPartsPerShape; ++p) sub.parts.push_back(Fan(100.0f * p, 50.0f * p, 300.0f));
    item.subShapes = {sub};
    s.items.push_back(item);
    DataWriter::VectorEntryDesc e;
    e.item = i;
    e.depth = i + 1;
    e.matrix = {1, 0.1f, 20.0f * (i % 20), -0.1f, 1, 30.0f * (i / 20), 0, 0, 1};
    frame.entries.push_back(e);
  }
  s.frames = {frame};
  s.right = s.bottom = 20000;
  return s;
}

// The plain side: the same transforms, fringe points, colours and vertices, written into one
// buffer.
struct PlainScene {
  struct Part {
    std::vector<VectorPoint> points, offsets;
    std::vector<uint16_t> triangles, edges;
  };
  std::vector<Matrix44> matrices;  // one per entry, before the sprite matrix
  std::vector<std::vector<Part>> parts;
  std::vector<uint32_t> colours;
  std::vector<VertexColour> out;
  std::vector<VectorPoint> inner, outer;

  explicit PlainScene(const VectorSprite& v) {
    for (const VectorDisplayEntry& e : v.frames[0].entries) {
      matrices.push_back(e.matrix);
      const VectorItem& item = v.items[e.itemIndex];
      std::vector<Part> shape;
      for (const VectorShapePart& p : item.subShapes[0].parts) {
        shape.push_back(Part{p.fillPoints, p.fillFringeOffsets, p.fillTriangles, p.fillFringeEdges});
      }
      parts.push_back(shape);
      colours.push_back(item.subShapes[0].fills[0].colour);
    }
    size_t vertices = 0;
    for (const auto& shape : parts) {
      for (const Part& p : shape) vertices += p.triangles.size() + p.edges.size() * 3;
    }
    out.resize(vertices);
    inner.resize(65536);
    outer.resize(65536);
  }

  void Draw(const Matrix44& sprite, float k) {
    VertexColour* o = out.data();
    for (size_t e = 0; e < parts.size(); ++e) {
      Matrix44 m;
      Matrix_Multiply(m, matrices[e], sprite);
      const uint32_t colour = colours[e], fringe = colour & 0x00FFFFFFu;
      for (const Part& p : parts[e]) {
        for (size_t i = 0; i < p.points.size(); ++i) {
          const VectorPoint q = p.points[i];
          inner[i] = {m.At(0, 0) * q.x + m.At(1, 0) * q.y + m.At(3, 0),
                      m.At(0, 1) * q.x + m.At(1, 1) * q.y + m.At(3, 1)};
          const float dx = p.offsets[i].x * k, dy = p.offsets[i].y * k;
          outer[i] = {inner[i].x + m.At(0, 0) * dx + m.At(1, 0) * dy, inner[i].y + m.At(0, 1) * dx + m.At(1, 1) * dy};
        }
        for (size_t j = 0; j + 1 < p.edges.size(); j += 2) {
          const uint16_t a = p.edges[j], b = p.edges[j + 1];
          *o++ = {inner[a].x, inner[a].y, 0, colour};
          *o++ = {inner[b].x, inner[b].y, 0, colour};
          *o++ = {outer[a].x, outer[a].y, 0, fringe};
          *o++ = {outer[a].x, outer[a].y, 0, fringe};
          *o++ = {inner[b].x, inner[b].y, 0, colour};
          *o++ = {outer[b].x, outer[b].y, 0, fringe};
        }
        for (const uint16_t t : p.triangles) *o++ = {inner[t].x, inner[t].y, 0, colour};
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
};

void BM_VectorSpriteDraw(benchmark::State& state) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  const std::vector<uint8_t> data = DataWriter::BuildVectorData(Scene());
  CSprite sprite;
  if (!sprite.LoadVectorData(data.data(), static_cast<int64_t>(data.size()), 0, 0, nullptr)) {
    state.SkipWithError("the scene does not load");
    return;
  }
  PlainScene plain(*sprite.vector);
  Matrix44 spriteMatrix, scale;
  Matrix_Scaling(scale, 0.05f, 0.05f, 1);
  Matrix_Translation(spriteMatrix, 10, 10, 0);
  Matrix_Multiply(spriteMatrix, scale, spriteMatrix);
  Vector_SetAntiAlias(true);
  Start_Frame();
  bench::Compare(
      state, {"draw", "loop", "draw"}, kDrawsPerFrame,
      [&] {
        for (int i = 0; i < kDrawsPerFrame; ++i) sprite.DrawVector(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        GraphicsFlush();
        GR_BatchEndFrame();
      },
      [&] {
        for (int i = 0; i < kDrawsPerFrame; ++i) plain.Draw(spriteMatrix, 20.0f);
      });
  // Microseconds per draw, as the README reports them.
  state.counters["draw_us"] = state.counters["draw_ns_per_draw"] / 1000.0;
  state.counters["loop_us"] = state.counters["loop_ns_per_draw"] / 1000.0;
  End_Frame(false);
  Vector_SetAntiAlias(false);
  sprite.Clear();
  GR_D3D_Shutdown();
}
BENCHMARK(BM_VectorSpriteDraw)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
