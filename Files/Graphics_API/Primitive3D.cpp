/*
 * Builds 3D primitives vertex by vertex in the shared staging record and draws ready-made shapes
 * from them. Begin picks the kind, its vertex limit and the texture; the vertex calls go through
 * Put and Add, which submit a full record and carry on; End hands the record to the sink if one is
 * set, otherwise to the vertex batch. Cylinders and cones bypass the record through
 * ShapePrimitive, writing straight into batch memory. Begin must come first, because it sets the
 * page that texture coordinates are mapped through.
 */
#include "Files/Graphics_API/Primitive3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3DState.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kMinSteps = 3;
// Sizes the Ring tables and keeps the shapes below the limits: at 128 steps a strip has 2 x 129 =
// 258 vertices and a fan 130, both under 1000, so neither is ever split.
constexpr int32_t kMaxSteps = 128;
// Vertices per submission by kind: whole triangles for lists, whole pairs for line lists.
constexpr int32_t kLimits[7] = {0, 1000, 1000, 1000, 999, 1000, 1000};
// These values index kLimits and are passed on as the kind to the batch and the sink, so they
// cannot be renumbered here alone.
constexpr int32_t kTriangleList = 4;
constexpr int32_t kLineStrip = 3;
constexpr int32_t kTriangleStrip = 5;
constexpr int32_t kTriangleFan = 6;

bool IsKind(int32_t kind) { return kind >= 1 && kind <= 6; }

// The draw colour marked as such: bit 0 of red cleared.
uint32_t DrawColour() { return GR_Draw_DeviceColour() & 0xFFFFFFFEu; }
// An explicit script colour: bit 0 of red set.
uint32_t GivenColour(uint32_t colour, float alpha) {
  // The mark is set before the conversion, so a script colour of 0 goes in as 1: it shifts red by
  // one step at most.
  return Colour_ToVertex(colour | 1u, static_cast<uint32_t>(Colour_AlphaToByte(alpha)));
}

// Turns coordinates relative to a page entry into coordinates on the whole page texture. For an
// entry 64 wide at sourceX 128 on a page 256 wide, u 0.5 becomes (32 + 128) / 256 = 0.625. Without
// a page both values stay as they are.
void MapThroughPage(float& u, float& v) {
  const CTexturePage* page = g_graphics3D.staging.page;
  if (!page) return;
  u = (float(page->targetWidth) * u + float(page->sourceX)) / g_graphics3D.staging.pageWidth;
  v = (float(page->targetHeight) * v + float(page->sourceY)) / g_graphics3D.staging.pageHeight;
}

void Split();

// A full primitive splits first (kept apart: the shapes' loops inline only the common case).
[[gnu::noinline]] void AddAfterSplit(const VertexNormalColourUV& vertex) {
  Split();
  // A kind outside 1..6 has no room: it collects nothing.
  if (g_graphics3D.staging.limit == 0) return;
  // There is room for this vertex: Split leaves at most three in the record.
  g_graphics3D.staging.vertices[g_graphics3D.staging.count++] = vertex;
}

// The record is split only when a vertex arrives and finds it full, so a primitive of exactly the
// limit goes out whole at its end.
inline void Add(const VertexNormalColourUV& vertex) {
  if (g_graphics3D.staging.count < g_graphics3D.staging.limit) {
    g_graphics3D.staging.vertices[g_graphics3D.staging.count++] = vertex;
  } else {
    AddAfterSplit(vertex);
  }
}

// Callers without texture coordinates pass mapped as false, which keeps u and v at 0 instead of
// moving them to the corner of the page entry.
void Put(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v, bool mapped) {
  if (mapped) MapThroughPage(u, v);
  Add(VertexNormalColourUV{x, y, z, nx, ny, nz, colour, u, v});
}

// Submits what is staged and restarts the record with the vertices the next part needs to join on
// without a gap. They are copied aside first because they go to the front of the same array they
// come from.
void Split() {
  const int32_t submitted = g_graphics3D.staging.count;
  VertexNormalColourUV keep[3];
  int32_t kept = 0;
  if (submitted > 0) {
    const VertexNormalColourUV& last = g_graphics3D.staging.vertices[submitted - 1];
    switch (g_graphics3D.staging.kind) {
      case kLineStrip:
        // The next segment starts where the last one ended.
        keep[kept++] = last;
        break;
      case kTriangleStrip:
        // A strip continues from its last two vertices. After 1000 vertices, 998 and 999 become 0
        // and 1 and the new vertex becomes 2, so the next triangle still starts at an even index
        // and keeps its winding. The test protects the index submitted - 2 when only one vertex is
        // present.
        if (submitted >= 2) {
          const VertexNormalColourUV& before = g_graphics3D.staging.vertices[submitted - 2];
          // An odd count repeats the first kept vertex: the degenerate triangle keeps the winding.
          if (submitted % 2 != 0) keep[kept++] = before;
          keep[kept++] = before;
        }
        keep[kept++] = last;
        break;
      case kTriangleFan:
        // Every triangle of a fan uses the first vertex, so it is kept along with the last. With a
        // single vertex the two are the same one, kept once.
        keep[kept++] = g_graphics3D.staging.vertices[0];
        if (submitted >= 2) keep[kept++] = last;
        break;
      // The remaining kinds share no vertices between elements, and their limits hold whole
      // elements, so the next part starts empty.
      default:
        break;
    }
  }
  // The end reads the count and leaves it unchanged, so the kept count may only be stored after
  // it.
  GR_3D_PrimitiveEnd();
  g_graphics3D.staging.count = kept;
  std::copy(keep, keep + kept, g_graphics3D.staging.vertices);
}

// The frame of every shape: drawn on its own with texture repeat on, the setting kept.
class ShapeFrame {
 public:
  // The old setting is read before it is changed. The flush must precede the change so that
  // vertices queued earlier are drawn with the setting they were queued under.
  ShapeFrame() : m_repeat(GR_GetTextureRepeat()) {
    GraphicsFlush();
    GR_SetTextureRepeat(true);
  }
  // Flushes while repeat is still on, then restores. Being a destructor, it also covers the early
  // returns of the wall and the floor.
  ~ShapeFrame() {
    GraphicsFlush();
    GR_SetTextureRepeat(m_repeat);
  }
  // A copy would flush and restore a second time when destroyed.
  ShapeFrame(const ShapeFrame&) = delete;
  ShapeFrame& operator=(const ShapeFrame&) = delete;

 private:
  bool m_repeat;
};

// cos and sin of i * 2 pi / steps for i = 0..steps, the last equal to the first.
struct Ring {
  int32_t steps;
  float c[kMaxSteps + 1];
  float s[kMaxSteps + 1];
};

// Out-of-range counts are clamped: 1 becomes 3 and 500 becomes 128. The loop includes i = steps,
// so 4 steps fill five entries, at 0, 90, 180, 270 and 360 degrees, and a strip can close on
// itself with its own last texture coordinate.
void MakeRing(Ring& ring, int32_t steps) {
  ring.steps = std::clamp(steps, kMinSteps, kMaxSteps);
  for (int32_t i = 0; i <= ring.steps; ++i) {
    const float angle = float(i) * 2.0f * kPi / float(ring.steps);
    ring.c[i] = std::cos(angle);
    ring.s[i] = std::sin(angle);
  }
}

// The table of the last step count drawn: shapes drawn in numbers mostly share one count, and the
// table depends on nothing else.
const Ring& RingOf(int32_t steps) {
  // The starting count of 0 matches no clamped count, so the first call builds the table.
  // Comparing the clamped value lets repeated requests for 200 reuse the table for 128. The
  // reference returned is to this one table, which a later call with another count overwrites.
  static Ring ring{0, {}, {}};
  if (ring.steps != std::clamp(steps, kMinSteps, kMaxSteps)) MakeRing(ring, steps);
  return ring;
}

// One primitive of a shape whose vertex count is known before it is written (always within the
// kind's limit): the vertices go straight into the batch's memory, written once, and the last
// primitive of a shape is copied into the staging record, which holds it afterwards as if its
// vertices had been added one by one (a later end submits it again). While a sink takes the
// primitives, or when the batch gives no room, they are written into the staging record and
// ended as usual.
class ShapePrimitive {
 public:
  // Begin comes first because it resolves the texture whose id is looked up here. The caller must
  // write exactly count vertices. Two of these must not be in use at once: both work on the one
  // staging record, and the second Begin replaces the first one's page and count.
  ShapePrimitive(int32_t kind, int32_t texture, int32_t count) : m_count(count) {
    GR_3D_PrimitiveBegin(kind, texture);
    if (!g_graphics3D.staging.sink) {
      Texture* const bound = g_graphics3D.staging.texture >= 0 ? GR_Texture_Get(g_graphics3D.staging.texture) : nullptr;
      m_batch = static_cast<VertexNormalColourUV*>(GR_AllocVerts(kind, bound, kLayoutNormalColourUV, count));
    }
  }
  VertexNormalColourUV* Vertices() { return m_batch ? m_batch : g_graphics3D.staging.vertices; }
  // last: the shape's last primitive, which the staging record keeps.
  void End(bool last) {
    // Set even when the vertices are not copied, because the end called for a sink reads it. For a
    // primitive that is not the last, the next Begin resets it.
    g_graphics3D.staging.count = m_count;
    if (!m_batch) {
      // Without a sink the batch had no room: nothing is drawn, as an end would draw nothing.
      if (g_graphics3D.staging.sink) GR_3D_PrimitiveEnd();
      return;
    }
    if (last)
      std::memcpy(g_graphics3D.staging.vertices, m_batch, sizeof(VertexNormalColourUV) * static_cast<size_t>(m_count));
  }

 private:
  int32_t m_count;
  VertexNormalColourUV* m_batch = nullptr;
};

// Centre and radii of the ellipse filling a rectangle: x1 10 and x2 30 give cx 20 and rx 10, so
// ring entry 0 lies at x 30. Swapped corners give a negative radius, and swapping on just one axis
// reverses the winding.
struct Oval {
  float cx, cy, rx, ry;
  float X(const Ring& ring, int32_t i) const { return ring.c[i] * rx + cx; }
  float Y(const Ring& ring, int32_t i) const { return ring.s[i] * ry + cy; }
};

Oval MakeOval(float x1, float y1, float x2, float y2) {
  return Oval{(x1 + x2) / 2, (y1 + y2) / 2, (x2 - x1) / 2, (y2 - y1) / 2};
}

// The closing fan at z facing down: the centre, then the ring backwards.
void BottomFan(const Ring& ring, const Oval& oval, float z, int32_t texture, uint32_t colour) {
  // The centre plus steps + 1 ring points: 24 steps make 26 vertices. Going backwards gives the
  // opposite winding to the cylinder's top fan, as this face is seen from below.
  ShapePrimitive fan(kTriangleFan, texture, ring.steps + 2);
  float u = 0, v = 0;
  // Must follow the construction of fan, whose Begin sets the page. All vertices share this one
  // coordinate, so the cap takes its colour from a single spot of the texture.
  MapThroughPage(u, v);
  VertexNormalColourUV* out = fan.Vertices();
  *out++ = VertexNormalColourUV{oval.cx, oval.cy, z, 0, 0, -1, colour, u, v};
  for (int32_t i = ring.steps; i >= 0; --i) {
    *out++ = VertexNormalColourUV{oval.X(ring, i), oval.Y(ring, i), z, 0, 0, -1, colour, u, v};
  }
  fan.End(true);
}

// The side's texture coordinates across, i * hrepeat / steps for i = 0..steps, and a v, mapped
// through the page entry of the primitive begun.
void SideU(const Ring& ring, float hrepeat, float* u) {
  // With hrepeat 2 and 4 steps this gives 0, 0.5, 1, 1.5 and 2 before mapping. The v is a
  // throwaway, as the mapping handles each axis independently; u must have room for steps + 1
  // values.
  for (int32_t i = 0; i <= ring.steps; ++i) {
    float v = 0;
    u[i] = float(i) * hrepeat / float(ring.steps);
    MapThroughPage(u[i], v);
  }
}
float MappedV(float v) {
  float u = 0;
  MapThroughPage(u, v);
  return v;
}

}  // namespace

// Starts over without submitting, so vertices staged since the last end are dropped. A kind
// outside 1..6 gets limit 0 and collects nothing.
void GR_3D_PrimitiveBegin(int32_t kind, int32_t texture) {
  g_graphics3D.staging.count = 0;
  g_graphics3D.staging.kind = kind;
  g_graphics3D.staging.limit = kind >= 0 && kind <= 6 ? kLimits[kind] : 0;
  g_graphics3D.staging.texture = -1;
  g_graphics3D.staging.page = nullptr;
  TextureArgument argument;
  // The texture and page were reset above, so a texture that does not resolve leaves the primitive
  // untextured instead of inheriting the previous one.
  if (!TexturePage_ResolvePrimitiveTexture(texture, &argument)) return;
  g_graphics3D.staging.texture = argument.texture;
  // A plain texture has no page, and its coordinates pass through unmapped.
  if (!argument.page) return;
  g_graphics3D.staging.page = argument.page;
  g_graphics3D.staging.pageWidth = static_cast<float>(argument.record->Width());
  g_graphics3D.staging.pageHeight = static_cast<float>(argument.record->Height());
}

// The draw colour is read per vertex, so changing it between two vertices blends across the
// primitive.
void GR_3D_Vertex(float x, float y, float z) { Put(x, y, z, 0, 0, 0, DrawColour(), 0, 0, false); }

void GR_3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  Put(x, y, z, 0, 0, 0, GivenColour(colour, alpha), 0, 0, false);
}

void GR_3D_VertexTexture(float x, float y, float z, float u, float v) {
  Put(x, y, z, 0, 0, 0, DrawColour(), u, v, true);
}

void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  Put(x, y, z, 0, 0, 0, GivenColour(colour, alpha), u, v, true);
}

void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Put(x, y, z, nx, ny, nz, DrawColour(), 0, 0, false);
}

void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
  Put(x, y, z, nx, ny, nz, GivenColour(colour, alpha), 0, 0, false);
}

void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  Put(x, y, z, nx, ny, nz, DrawColour(), u, v, true);
}

void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     uint32_t colour, float alpha) {
  Put(x, y, z, nx, ny, nz, GivenColour(colour, alpha), u, v, true);
}

// Leaves the record as it is: a second call submits the same vertices again, and Split relies on
// the kind and texture surviving. A sink replaces drawing altogether, and if the batch gives no
// memory nothing is drawn.
void GR_3D_PrimitiveEnd() {
  if (!IsKind(g_graphics3D.staging.kind) || g_graphics3D.staging.count < 1) return;
  if (g_graphics3D.staging.sink) {
    g_graphics3D.staging.sink(g_graphics3D.staging.sinkContext, g_graphics3D.staging.kind, g_graphics3D.staging.count,
                              g_graphics3D.staging.vertices);
    return;
  }
  Texture* texture = g_graphics3D.staging.texture >= 0 ? GR_Texture_Get(g_graphics3D.staging.texture) : nullptr;
  void* out = GR_AllocVerts(g_graphics3D.staging.kind, texture, kLayoutNormalColourUV, g_graphics3D.staging.count);
  if (out)
    std::memcpy(out, g_graphics3D.staging.vertices,
                sizeof(VertexNormalColourUV) * static_cast<size_t>(g_graphics3D.staging.count));
}

// Counts what is staged now, not all vertices since Begin: after the 1001st vertex of a triangle
// strip it is 3, two kept by the split and the new one.
int32_t GR_3D_PrimitiveCount() { return g_graphics3D.staging.count; }

void GR_3D_SetPrimitiveSink(Primitive3DSink sink, void* context) {
  g_graphics3D.staging.sink = sink;
  g_graphics3D.staging.sinkContext = sink ? context : nullptr;
}

// ---- Shapes ---------------------------------------------------------------------------------

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                     float vrepeat) {
  // A face holds its normal, four corners in order around the edge, and the texture coordinate of
  // each corner.
  struct Face {
    float n[3];
    float p[4][3];
    float t[4][2];
  };
  const float u = hrepeat, v = vrepeat;
  const Face faces[6] = {
      {{0, 0, -1}, {{x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y1, z1}}, {{0, 0}, {0, v}, {u, v}, {u, 0}}},
      {{0, 0, 1}, {{x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}}, {{0, 0}, {u, 0}, {u, v}, {0, v}}},
      {{0, 1, 0}, {{x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z1}}, {{0, 0}, {0, v}, {u, v}, {u, 0}}},
      {{1, 0, 0}, {{x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z1}}, {{0, 0}, {0, v}, {u, v}, {u, 0}}},
      {{0, -1, 0}, {{x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z1}}, {{0, 0}, {0, v}, {u, v}, {u, 0}}},
      {{-1, 0, 0}, {{x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z1}}, {{0, 0}, {0, v}, {u, v}, {u, 0}}},
  };
  // Cuts each face into the triangles 0-1-2 and 2-3-0, giving 36 vertices for the block, far below
  // the list limit of 999.
  constexpr int kCorners[6] = {0, 1, 2, 2, 3, 0};
  const ShapeFrame frame;
  const uint32_t colour = DrawColour();
  GR_3D_PrimitiveBegin(kTriangleList, texture);
  for (const Face& face : faces) {
    for (const int corner : kCorners) {
      const float* p = face.p[corner];
      Put(p[0], p[1], p[2], face.n[0], face.n[1], face.n[2], colour, face.t[corner][0], face.t[corner][1], true);
    }
  }
  GR_3D_PrimitiveEnd();
}

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                        float vrepeat, bool closed, int32_t steps) {
  const ShapeFrame frame;
  const Ring& ring = RingOf(steps);
  const Oval oval = MakeOval(x1, y1, x2, y2);
  const uint32_t colour = DrawColour();
  const int32_t n = ring.steps;
  if (closed) {
    // Built only when closed, and ended with false because the side always follows it.
    ShapePrimitive fan(kTriangleFan, texture, n + 2);
    float u = 0, v = vrepeat;
    MapThroughPage(u, v);
    VertexNormalColourUV* out = fan.Vertices();
    *out++ = VertexNormalColourUV{oval.cx, oval.cy, z2, 0, 0, 1, colour, u, v};
    for (int32_t i = 0; i <= n; ++i)
      *out++ = VertexNormalColourUV{oval.X(ring, i), oval.Y(ring, i), z2, 0, 0, 1, colour, u, v};
    fan.End(false);
  }
  {
    // Two vertices for each of n + 1 ring points: 24 steps give 50 vertices, or 48 triangles. The
    // last ring point repeats the first position but carries u = hrepeat, so the texture does not
    // run backwards over the final step.
    ShapePrimitive strip(kTriangleStrip, texture, 2 * (n + 1));
    float u[kMaxSteps + 1];
    SideU(ring, hrepeat, u);
    const float top = MappedV(vrepeat), bottom = MappedV(0);
    VertexNormalColourUV* out = strip.Vertices();
    for (int32_t i = 0; i <= n; ++i) {
      const float x = oval.X(ring, i), y = oval.Y(ring, i);
      *out++ = VertexNormalColourUV{x, y, z2, ring.c[i], ring.s[i], 0, colour, u[i], top};
      *out++ = VertexNormalColourUV{x, y, z1, ring.c[i], ring.s[i], 0, colour, u[i], bottom};
    }
    // The side is the last primitive only when no bottom fan follows; then it is the one the
    // staging record keeps.
    strip.End(!closed);
  }
  if (closed) BottomFan(ring, oval, z1, texture, colour);
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                    float vrepeat, bool closed, int32_t steps) {
  const ShapeFrame frame;
  const Ring& ring = RingOf(steps);
  const Oval oval = MakeOval(x1, y1, x2, y2);
  const uint32_t colour = DrawColour();
  const int32_t n = ring.steps;
  {
    ShapePrimitive strip(kTriangleStrip, texture, 2 * (n + 1));
    float u[kMaxSteps + 1];
    SideU(ring, hrepeat, u);
    const float top = MappedV(vrepeat), bottom = MappedV(0);
    VertexNormalColourUV* out = strip.Vertices();
    // The tip is written once per step so that each copy can carry its own u. Half of the strip's
    // triangles therefore have two corners at the tip and no area; the others form the side.
    for (int32_t i = 0; i <= n; ++i) {
      *out++ = VertexNormalColourUV{oval.cx, oval.cy, z2, 0, 0, 1, colour, u[i], top};
      *out++ =
          VertexNormalColourUV{oval.X(ring, i), oval.Y(ring, i), z1, ring.c[i], ring.s[i], 0, colour, u[i], bottom};
    }
    strip.End(!closed);
  }
  if (closed) BottomFan(ring, oval, z1, texture, colour);
}

void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                         float vrepeat, int32_t steps) {
  const ShapeFrame frame;
  const Ring& ring = RingOf(steps);
  const Oval oval = MakeOval(x1, y1, x2, y2);
  const float cz = (z1 + z2) / 2, rz = (z2 - z1) / 2;
  // Rounded up: 24 steps give 12 bands, 25 give 13, and the minimum of 3 gives 2.
  const int32_t bands = (ring.steps + 1) / 2;
  const uint32_t colour = DrawColour();
  for (int32_t k = 0; k < bands; ++k) {
    // The angle runs from 0 at z2 to pi at z1. One band's lower edge and the next one's upper edge
    // come from the same expression, so neighbouring strips meet exactly.
    const float theta[2] = {float(k) * kPi / float(bands), float(k + 1) * kPi / float(bands)};
    GR_3D_PrimitiveBegin(kTriangleStrip, texture);
    for (int32_t i = 0; i <= ring.steps; ++i) {
      const float u = float(i) * hrepeat / float(ring.steps);
      for (int32_t edge = 0; edge < 2; ++edge) {
        const float st = std::sin(theta[edge]), ct = std::cos(theta[edge]);
        // The normal is the point on the unit sphere, taken before the radii stretch it into
        // position.
        const float nx = ring.c[i] * st, ny = ring.s[i] * st;
        // Here v is 0 at z2 and grows to vrepeat at z1, the reverse of the cylinder and cone,
        // where vrepeat is at z2.
        Put(nx * oval.rx + oval.cx, ny * oval.ry + oval.cy, ct * rz + cz, nx, ny, ct, colour, u,
            float(k + edge) * vrepeat / float(bands), true);
      }
    }
    GR_3D_PrimitiveEnd();
  }
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                    float vrepeat) {
  const ShapeFrame frame;
  const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  // The two ends coincide in x and y, so there is no direction to derive a normal from. Returning
  // here avoids dividing by zero and leaves the staging record untouched.
  if (len == 0) return;
  // The wall's direction turned a quarter in the xy plane: from (0, 0) to (3, 4) the length is 5
  // and the normal is (0.8, -0.6).
  const float nx = (y2 - y1) / len, ny = -(x2 - x1) / len;
  const uint32_t colour = DrawColour();
  GR_3D_PrimitiveBegin(kTriangleFan, texture);
  Put(x1, y1, z1, nx, ny, 0, colour, 0, 0, true);
  Put(x2, y2, z1, nx, ny, 0, colour, hrepeat, 0, true);
  Put(x2, y2, z2, nx, ny, 0, colour, hrepeat, vrepeat, true);
  Put(x1, y1, z2, nx, ny, 0, colour, 0, vrepeat, true);
  GR_3D_PrimitiveEnd();
}

void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                     float vrepeat) {
  const ShapeFrame frame;
  // The floor may slope along x: the x1 edge lies at z1 and the x2 edge at z2. The length is that
  // of the slope in the xz plane, and y plays no part in it.
  const float len = std::sqrt((z2 - z1) * (z2 - z1) + (x2 - x1) * (x2 - x1));
  if (len == 0) return;
  // Perpendicular to the slope: x from 0 to 4 with z from 0 to 3 gives (-0.6, 0, 0.8). A level
  // floor with x2 above x1 gets (0, 0, 1); with the two swapped the normal points down.
  const float nx = -(z2 - z1) / len, nz = (x2 - x1) / len;
  const uint32_t colour = DrawColour();
  GR_3D_PrimitiveBegin(kTriangleFan, texture);
  // The corners run along y first, so vrepeat counts repeats along y and hrepeat along x.
  Put(x1, y1, z1, nx, 0, nz, colour, 0, 0, true);
  Put(x1, y2, z1, nx, 0, nz, colour, 0, vrepeat, true);
  Put(x2, y2, z2, nx, 0, nz, colour, hrepeat, vrepeat, true);
  Put(x2, y1, z2, nx, 0, nz, colour, hrepeat, 0, true);
  GR_3D_PrimitiveEnd();
}
