// Drawing vector sprites: the sprite transform, clipping entries through the stencil, and each
// entry's shape as triangle lists in the vertex batch (solid, gradient and bitmap fills, strokes
// and the anti-aliasing fringe).
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteModuleState.h"
#include "Files/Sprite/SpriteVector.h"

namespace {

// Engine render-state values (the device's comparison and stencil-operation codes).
constexpr int32_t kCompareEqual = 3, kCompareAlways = 8;
// Adding a clipping entry draws its shape with increment and dropping it draws the same shape with
// decrement. Counting from a stencil of 0, a pixel's value is then the number of live clips that
// cover it.
constexpr int32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
// A list shares no vertices between triangles, so vertex counts here are multiples of 3 and
// vertices / 3 gives the triangle count.
constexpr int32_t kTriangleList = 4;
// A part uses at most this many points of each kind.
constexpr int32_t kScratchPoints = 65536;
// Vertices per batch allocation: a multiple of 3 and of 6 below the batch's largest.
constexpr int32_t kChunkVertices = 65532;

// Three parallel tables, index i naming the same point in each. 65536 entries cover each value a
// 16-bit index can take, so the index lists can address the tables directly.
struct Scratch {
  std::vector<VectorPoint> inner = std::vector<VectorPoint>(kScratchPoints);
  std::vector<VectorPoint> fringe = std::vector<VectorPoint>(kScratchPoints);
  std::vector<VectorPoint> fringeShape = std::vector<VectorPoint>(kScratchPoints);  // untransformed + offset x k
};

// Allocated at the first draw and then reused. Place overwrites the contents for each part, so
// EmitPart has to write its vertices out before the next part is placed.
Scratch& Tables() {
  static Scratch scratch;
  return scratch;
}

// k counts from the lowest byte: in an ARGB colour 0 is blue and 3 is alpha, so Byte(0x80FF0000,
// 3) is 0x80.
uint32_t Byte(uint32_t colour, int k) { return (colour >> (8 * k)) & 0xFF; }

// Works channel by channel: fill times tint, then the entry's multiply with 256 as a factor of
// one, then the entry's add. Full white stays just below 255: 255 * 255 >> 8 is 254, and 256 * 254
// >> 8 is 254 again.
uint32_t SolidColour(const VectorDisplayEntry& e, uint32_t fill, uint32_t tint, const int32_t* add) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    // The 64-bit product leaves room for a large multiply. The sum can still leave 0 to 255 on
    // either side, so it is clamped before the shift, or it would spill into the neighbouring
    // channels.
    const int64_t v = add[k] + ((int64_t{e.multiply[k]} * ((Byte(fill, k) * Byte(tint, k)) >> 8)) >> 8);
    out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << (8 * k);
  }
  return out;
}

// There is no fill colour here because the texture supplies it; the result is the vertex colour
// that goes with it. A tint of 255 with a multiply of 256 stays exactly 255. The division rounds
// toward zero, where SolidColour's shift rounds down: -1 / 256 is 0, but -1 >> 8 is -1.
uint32_t TextureColour(const VectorDisplayEntry& e, uint32_t tint, const int32_t* add) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const int64_t v = add[k] + int64_t{Byte(tint, k)} * e.multiply[k] / 256;
    out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << (8 * k);
  }
  return out;
}

// What one part's vertices need beyond their positions and colours. The texture and layout go to
// the allocation, and the layout also decides which vertex struct Put writes, so the two must
// agree.
struct Emitter {
  Texture* texture = nullptr;
  uint32_t layout = kLayoutColour;
  bool textured = false;  // texture coordinates from the texture matrix, else (0, 0)
  Matrix44 textureMatrix{};
  float z = 0;
  int32_t triangles = 0;

  // The vertex count has to be a multiple of 3 for the triangle count to be exact. EmitPart passes
  // 6 per edge or a whole number of triangles. The result may be null, which callers test.
  uint8_t* Alloc(int32_t vertices) {
    triangles += vertices / 3;
    return static_cast<uint8_t*>(GR_AllocVerts(kTriangleList, texture, layout, vertices));
  }
};

// One vertex of the emitter's layout: 16 bytes untextured, else 24 with texture coordinates
// from the untransformed shape point (or (0, 0) on the white texture).
template <bool kUV>
inline void Put(uint8_t*& out, const Emitter& em, const VectorPoint& p, uint32_t colour, const VectorPoint& shape) {
  // The layout is chosen at compile time, so the inner loop has no test for it. The output pointer
  // is taken by reference and moves on by one vertex, so successive calls fill the allocation
  // without gaps.
  if constexpr (!kUV) {
    *reinterpret_cast<VertexColour*>(out) = {p.x, p.y, em.z, colour};
    out += sizeof(VertexColour);
  } else {
    float u = 0, v = 0;
    if (em.textured) {
      const Matrix44& t = em.textureMatrix;
      // Points are row vectors, with the translation in row 3. The coordinates come from the shape
      // point before the sprite transform, so the fill moves, turns and scales with the shape.
      u = t.At(0, 0) * shape.x + t.At(1, 0) * shape.y + t.At(3, 0);
      v = t.At(0, 1) * shape.x + t.At(1, 1) * shape.y + t.At(3, 1);
    }
    *reinterpret_cast<VertexColourUV*>(out) = {p.x, p.y, em.z, colour, u, v};
    out += sizeof(VertexColourUV);
  }
}

// Transforms the first points of a part (at most the scratch size) by M, and with fringe offsets
// the fringe points too; returns how many points were placed.
int32_t Place(const Matrix44& m, const std::vector<VectorPoint>& points, const std::vector<VectorPoint>& offsets,
              bool fringe, bool shapes, float k, Scratch& s) {
  const auto n = static_cast<int32_t>(std::min<size_t>(points.size(), kScratchPoints));
  // The six terms of a flat transform: a, b and tx make x, while c, d and ty make y. Depth is left
  // out because Put takes it from the emitter.
  const float a = m.At(0, 0), b = m.At(1, 0), c = m.At(0, 1), d = m.At(1, 1), tx = m.At(3, 0), ty = m.At(3, 1);
  for (int32_t i = 0; i < n; ++i) {
    const VectorPoint p = points[i];
    s.inner[i] = {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty};
  }
  // Offsets are read only past this point, so a part without a fringe may have none.
  if (!fringe) return n;
  for (int32_t i = 0; i < n; ++i) {
    // An offset is a direction, so it goes through the linear terms without tx and ty; the inner
    // point already contains the translation. The result equals transforming the point p + offset
    // * k.
    const float dx = offsets[i].x * k, dy = offsets[i].y * k;
    s.fringe[i] = {s.inner[i].x + a * dx + b * dy, s.inner[i].y + c * dx + d * dy};
    // Only textured fills need the moved shape point. Otherwise the table keeps values from an
    // earlier part, which does no harm because Put ignores the shape point when the emitter is not
    // textured.
    if (shapes) s.fringeShape[i] = {points[i].x + dx, points[i].y + dy};
  }
  return n;
}

// The indices (groups of `group`) that name only placed points: all of them, unless the part has
// more points than the scratch tables hold.
const std::vector<uint16_t>& Usable(const std::vector<uint16_t>& indices, size_t group, int32_t placed, size_t points,
                                    std::vector<uint16_t>& kept) {
  // The usual case hands back the caller's own list without copying. Otherwise the result refers
  // to kept, so it lasts only until kept is filled again.
  if (static_cast<size_t>(placed) >= points) return indices;
  kept.clear();
  // A group is kept or dropped whole, since losing one index would shift the groups after it. An
  // incomplete group at the end is left out.
  for (size_t at = 0; at + group <= indices.size(); at += group) {
    bool inside = true;
    for (size_t k = 0; k < group; ++k) inside = inside && indices[at + k] < placed;
    if (inside)
      kept.insert(kept.end(), indices.begin() + static_cast<std::ptrdiff_t>(at),
                  indices.begin() + static_cast<std::ptrdiff_t>(at + group));
  }
  return kept;
}

// The fringe (when given) and then the triangles of one point set.
template <bool kUV>
void EmitPart(Emitter& em, const std::vector<VectorPoint>& points, const std::vector<uint16_t>& triangles,
              const std::vector<uint16_t>& edges, const std::vector<VectorPoint>& offsets, bool antiAlias, float k,
              const Matrix44& m, uint32_t inner, uint32_t outer) {
  Scratch& s = Tables();
  // Place reads one offset per point, so a list shorter than the points turns the fringe off
  // instead of being read past its end.
  const bool fringe = antiAlias && !edges.empty() && !offsets.empty() && offsets.size() >= points.size();
  const int32_t n = Place(m, points, offsets, fringe, em.textured, k, s);
  std::vector<uint16_t> kept;
  if (fringe) {
    // Edges naming points past the scratch tables are skipped.
    const std::vector<uint16_t>& use = Usable(edges, 2, n, points.size(), kept);
    // An edge is a pair of indices; the division drops an odd one at the end.
    const size_t count = use.size() / 2;
    // An edge takes 6 vertices, so one allocation holds 65532 / 6 = 10922 edges and longer lists
    // continue in further allocations.
    for (size_t first = 0; first < count; first += kChunkVertices / 6) {
      const size_t here = std::min<size_t>(count - first, kChunkVertices / 6);
      uint8_t* out = em.Alloc(static_cast<int32_t>(here * 6));
      if (!out) return;
      for (size_t e = first; e < first + here; ++e) {
        const uint16_t i = use[2 * e], j = use[2 * e + 1];
        // Each edge becomes a quad of two triangles: inner i, inner j, fringe i, then fringe i,
        // inner j, fringe j. The inner side has the fill's colour and the outer side the fringe
        // colour, so interpolation fades the border out.
        Put<kUV>(out, em, s.inner[i], inner, points[i]);
        Put<kUV>(out, em, s.inner[j], inner, points[j]);
        Put<kUV>(out, em, s.fringe[i], outer, s.fringeShape[i]);
        Put<kUV>(out, em, s.fringe[i], outer, s.fringeShape[i]);
        Put<kUV>(out, em, s.inner[j], inner, points[j]);
        Put<kUV>(out, em, s.fringe[j], outer, s.fringeShape[j]);
      }
    }
  }
  // The filtered edge list is out of use by now, so kept can be filled again for the triangles.
  const std::vector<uint16_t>& use = Usable(triangles, 3, n, points.size(), kept);
  // Rounding down to whole triangles keeps each chunk a multiple of 3. With 70000 indices the
  // count is 69999, drawn as 65532 and then 4467.
  const size_t count = use.size() / 3 * 3;
  for (size_t first = 0; first < count; first += kChunkVertices) {
    const size_t here = std::min<size_t>(count - first, kChunkVertices);
    uint8_t* out = em.Alloc(static_cast<int32_t>(here));
    if (!out) return;
    for (size_t v = first; v < first + here; ++v) Put<kUV>(out, em, s.inner[use[v]], inner, points[use[v]]);
  }
}

// Turns the run-time layout into the template argument. Choosing by the layout and not by the
// textured flag matters for solid fills on the white texture, which need texture coordinates
// although they have no texture matrix.
void EmitPart(Emitter& em, const std::vector<VectorPoint>& points, const std::vector<uint16_t>& triangles,
              const std::vector<uint16_t>& edges, const std::vector<VectorPoint>& offsets, bool antiAlias, float k,
              const Matrix44& m, uint32_t inner, uint32_t outer) {
  if (em.layout == kLayoutColour) {
    EmitPart<false>(em, points, triangles, edges, offsets, antiAlias, k, m, inner, outer);
  } else {
    EmitPart<true>(em, points, triangles, edges, offsets, antiAlias, k, m, inner, outer);
  }
}

// The values that stay the same for all entries of one DrawVector call, including the second
// drawing of a clip shape when it is taken out of the stencil.
struct DrawContext {
  const CSprite* sprite;
  Matrix44 spriteMatrix;
  Matrix44 gradientMatrix;
  uint32_t fillTint, fringeTint;
};

// Draws one display entry and returns its triangle count. An absent entry, an item index out of
// range, or an item that is not a shape with sub-shapes draws nothing and returns 0.
int32_t DrawEntry(const DrawContext& c, const VectorDisplayEntry& e, bool antiAlias) {
  const VectorSprite& v = *c.sprite->vector;
  if (!e.present || e.itemIndex < 0 || static_cast<size_t>(e.itemIndex) >= v.items.size()) return 0;
  const VectorItem& item = v.items[e.itemIndex];
  if (item.type != VECTOR_ITEM_SHAPE || item.subShapes.empty()) return 0;
  Matrix44 m;
  // The entry's own placement applies first, in shape units, and the sprite's transform after it.
  Matrix_Multiply(m, e.matrix, c.spriteMatrix);
  const float z = GR_3D_GetDepth();

  float k = g_spriteModule.vectorAntiAliasLevel;
  // Finds how far one shape unit reaches on screen, so that the fringe keeps its width in pixels
  // whatever the sprite's scale and the camera are.
  if (antiAlias) {
    Matrix44 world, view, projection, full;
    GR_D3D_GetMatrix(MatrixSlot_World, world);
    GR_D3D_GetMatrix(MatrixSlot_View, view);
    GR_D3D_GetMatrix(MatrixSlot_Projection, projection);
    // From here the result matrix is also an input, so this relies on Matrix_Multiply allowing its
    // output to be one of its operands.
    Matrix_Multiply(full, m, world);
    Matrix_Multiply(full, full, view);
    Matrix_Multiply(full, full, projection);
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewport(vx, vy, vw, vh);
    // Scales by the full viewport size without adding its origin, since only differences between
    // projected points are used. A w of 0 gives 0 instead of a division by zero.
    const auto project = [&](float x, float y, float& sx, float& sy) {
      const Matrix44& f = full;
      const float px = f.At(0, 0) * x + f.At(1, 0) * y + f.At(2, 0) * z + f.At(3, 0);
      const float py = f.At(0, 1) * x + f.At(1, 1) * y + f.At(2, 1) * z + f.At(3, 1);
      const float pw = f.At(0, 3) * x + f.At(1, 3) * y + f.At(2, 3) * z + f.At(3, 3);
      sx = pw != 0 ? px / pw * static_cast<float>(vw) : 0;
      sy = pw != 0 ? py / pw * static_cast<float>(vh) : 0;
    };
    float x0, y0, x1, y1, x2, y2;
    project(0, 0, x0, y0);
    project(1, 0, x1, y1);
    project(0, 1, x2, y2);
    // The more stretched axis decides. Normalised coordinates span 2 units across the viewport, so
    // s / 2 is the length in pixels of one shape unit.
    const float s = std::max(std::hypot(x1 - x0, y1 - y0), std::hypot(x2 - x0, y2 - y0));
    // Example: s = 0.1 means 0.05 pixels per unit, so level 1 gives k = 20, and an offset of
    // length 1 then covers 20 * 0.05 = 1 pixel. If the shape collapses to a point, the plain level
    // avoids dividing by zero.
    k = s / 2 > 0 ? g_spriteModule.vectorAntiAliasLevel * 2 / s : g_spriteModule.vectorAntiAliasLevel;
  }

  Emitter plain;
  plain.z = z;
  const int32_t white = GR_D3D_WhiteTextureId();
  // With a shader current, solid fills and strokes use the white texture and the layout with
  // coordinates, so a shader that samples its texture reads white and the vertex colour decides.
  if (Shader_Current() && GR_Texture_Exists(white)) {
    plain.texture = GR_Texture_Get(white);
    plain.layout = kLayoutColourUV;
  }
  int32_t triangles = 0;
  for (const VectorSubShape& sub : item.subShapes) {
    for (const VectorShapePart& p : sub.parts) {
      // A negative or out-of-range style means this part has no fill; its stroke is still tried
      // below.
      if (p.fillStyle >= 0 && static_cast<size_t>(p.fillStyle) < sub.fills.size() && !p.fillTriangles.empty()) {
        const VectorFill& f = sub.fills[p.fillStyle];
        if (f.type == VECTOR_FILL_SOLID) {
          Emitter em = plain;
          EmitPart(em, p.fillPoints, p.fillTriangles, p.fillFringeEdges, p.fillFringeOffsets, antiAlias, k, m,
                   SolidColour(e, f.colour, c.fillTint, e.add), SolidColour(e, f.colour, c.fringeTint, e.fringeAdd));
          triangles += em.triangles;
        } else if (f.type == VECTOR_FILL_GRADIENT || f.type == VECTOR_FILL_BITMAP) {
          Emitter em;
          em.z = z;
          em.layout = kLayoutColourUV;
          em.textured = true;
          // Gradients keep 1. Bitmaps take 1 for kinds 1 and 3 and 0 for the others. The value
          // goes to both sampler states, which DrawVector puts back at the end.
          int32_t address = 1;
          if (f.type == VECTOR_FILL_GRADIENT) {
            em.texture = GR_Texture_Get(f.textureId);
            Matrix_Multiply(em.textureMatrix, f.matrix, c.gradientMatrix);
          } else if (f.itemIndex >= 0 && static_cast<size_t>(f.itemIndex) < v.items.size()) {
            const int32_t id = v.items[f.itemIndex].textureId;
            em.texture = GR_Texture_Get(id);
            if (const TextureEntry* entry = GR_Texture_Entry(id)) {
              // Scales bitmap coordinates from texels to the 0 to 1 range: with an inverse width
              // of 1/64, x = 32 becomes 0.5.
              Matrix44 size{};
              size.At(0, 0) = entry->inverseWidth;
              size.At(1, 1) = entry->inverseHeight;
              size.At(2, 2) = size.At(3, 3) = 1;
              Matrix_Multiply(em.textureMatrix, f.matrix, size);
            }
            address = (f.kind == 1 || f.kind == 3) ? 1 : 0;
          }
          if (em.texture) {
            GPUState::SetSamplerState(0, 2, address);
            GPUState::SetSamplerState(0, 3, address);
            EmitPart(em, p.fillPoints, p.fillTriangles, p.fillFringeEdges, p.fillFringeOffsets, antiAlias, k, m,
                     TextureColour(e, c.fillTint, e.add), TextureColour(e, c.fringeTint, e.fringeAdd));
            triangles += em.triangles;
          }
        }
      }
      // The stroke comes after the fill of the same part, so it lies on top of it.
      if (p.lineStyle >= 0 && static_cast<size_t>(p.lineStyle) < sub.lineColours.size()) {
        const uint32_t line = sub.lineColours[p.lineStyle];
        Emitter em = plain;
        EmitPart(em, p.strokePoints, p.strokeTriangles, p.strokeFringeEdges, p.strokeFringeOffsets, antiAlias, k, m,
                 SolidColour(e, line, c.fillTint, e.add), SolidColour(e, line, c.fringeTint, e.fringeAdd));
        triangles += em.triangles;
      }
    }
  }
  return triangles;
}

}  // namespace

void Vector_SetAntiAlias(bool on) { g_spriteModule.vectorAntiAlias = on; }
bool Vector_GetAntiAlias() { return g_spriteModule.vectorAntiAlias; }
void Vector_SetAntiAliasLevel(float level) {
  // Limits the level to 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. A NaN fails both comparisons and
  // also becomes 0.
  g_spriteModule.vectorAntiAliasLevel = level > 1.0f ? 1.0f : level >= 0.0f ? level : 0.0f;
}
float Vector_GetAntiAliasLevel() { return g_spriteModule.vectorAntiAliasLevel; }

// Builds the transform and tints once, then walks the frame's entries in order while keeping a
// list of live clips in step with the stencil. The render and sampler states it changes are saved
// first and restored last.
void CSprite::DrawVector(int32_t frame, float xo, float yo, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha) const {
  if (!vector || vector->items.empty() || vector->frames.empty()) return;
  const int32_t frames = static_cast<int32_t>(vector->frames.size());
  // Wraps the frame in both directions. In C++ the remainder keeps the sign, so frame -1 of 10
  // gives -1 and the addition makes it 9. The check for empty frames above also rules out a zero
  // divisor.
  int32_t f = frame % frames;
  if (f < 0) f += frames;
  const VectorFrame& current = vector->frames[f];

  // The order matters: the colour and depth write states are read back from positions 4 and 5
  // below.
  static const int32_t kSaved[] = {GPURS_StencilRef,  GPURS_StencilEnable,     GPURS_StencilFunc,
                                   GPURS_StencilPass, GPURS_ColourWriteEnable, GPURS_ZWriteEnable};
  int32_t saved[6];
  for (int i = 0; i < 6; ++i) saved[i] = GPUState::GetRenderState(kSaved[i]);
  const int32_t savedU = GPUState::GetSamplerState(0, 2), savedV = GPUState::GetSamplerState(0, 3);
  const int32_t colourWrite = saved[4], depthWrite = saved[5];

  DrawContext c{this, {}, {}, 0, 0};
  Matrix44 step;
  // Shape units are 20 to a pixel, so the origin is scaled up before it is subtracted. The steps
  // run origin, scale, rotation, position: with xo = 16 and xscale = 2, x = 340 becomes 20, then 2
  // pixels, before rotation.
  Matrix_Translation(c.spriteMatrix, -20.0f * xo, -20.0f * yo, 0);
  Matrix_Scaling(step, 0.05f * xscale, 0.05f * yscale, 1);
  Matrix_Multiply(c.spriteMatrix, c.spriteMatrix, step);
  Matrix_RotationZ(step, angle);
  Matrix_Multiply(c.spriteMatrix, c.spriteMatrix, step);
  Matrix_Translation(step, x, y, 0);
  Matrix_Multiply(c.spriteMatrix, c.spriteMatrix, step);
  Matrix_Identity(c.gradientMatrix);
  // Maps gradient space from -16384 to 16384 onto 0 to 1: -16384 / 32768 + 0.5 is 0.
  c.gradientMatrix.At(0, 0) = c.gradientMatrix.At(1, 1) = 1.0f / 32768.0f;
  c.gradientMatrix.At(3, 0) = c.gradientMatrix.At(3, 1) = 0.5f;
  c.fillTint = GR_ColourToARGB(colour, alpha);
  // The same colour with alpha 0, so the fringe's outer side fades out unless the entry's
  // fringeAdd raises it.
  c.fringeTint = c.fillTint & 0x00FFFFFFu;

  // Sets up drawing into the stencil alone: colour and depth writes are off, and each covered
  // pixel passes the stencil test and is counted up or down.
  const auto marking = [](int32_t pass) {
    GPUState::SetRenderState(GPURS_StencilFunc, kCompareAlways);
    GPUState::SetRenderState(GPURS_StencilPass, pass);
    GPUState::SetRenderState(GPURS_ColourWriteEnable, 0);
    GPUState::SetRenderState(GPURS_ZWriteEnable, 0);
  };
  // Sets up normal drawing inside the clips. Equality with the number of live clips holds only
  // where all of them overlap, and the caller's own colour and depth write settings return.
  const auto testing = [&](size_t clips) {
    GPUState::SetRenderState(GPURS_StencilRef, static_cast<int32_t>(clips));
    GPUState::SetRenderState(GPURS_StencilFunc, kCompareEqual);
    GPUState::SetRenderState(GPURS_StencilPass, kStencilKeep);
    GPUState::SetRenderState(GPURS_ColourWriteEnable, colourWrite);
    GPUState::SetRenderState(GPURS_ZWriteEnable, depthWrite);
  };

  std::vector<const VectorDisplayEntry*> clips;
  for (const VectorDisplayEntry& e : current.entries) {
    for (size_t i = 0; i < clips.size();) {
      // A clip covers entries up to and including its clip depth: with clip depth 5, an entry at
      // depth 5 is still clipped and one at depth 6 ends the clip.
      if (clips[i]->clipDepth < e.depth) {
        marking(kStencilDecrement);
        // The same shape is drawn again, without a fringe as before, so that it takes back exactly
        // the pixels it counted.
        DrawEntry(c, *clips[i], false);
        // The clip is still in the list here, hence the minus one. After the erase the next clip
        // moves to index i, so i stays as it is.
        testing(clips.size() - 1);
        clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    const bool clipping = e.clipDepth >= 1;
    if (clipping) {
      clips.push_back(&e);
      GPUState::SetRenderState(GPURS_StencilEnable, 1);
      // The increment ignores the other clips, so the new shape is counted in full. The equality
      // test afterwards forms the intersection.
      marking(kStencilIncrement);
    }
    if (clips.empty()) GPUState::SetRenderState(GPURS_StencilEnable, 0);
    // Clip shapes go without the fringe: its pixels would count fully in the stencil and widen the
    // clip.
    DrawEntry(c, e, g_spriteModule.vectorAntiAlias && !clipping);
    if (clipping) testing(clips.size());
  }
  // Clips that reach the end of the frame are counted back down too, so that their marks do not
  // stay in the stencil for later drawing.
  if (!clips.empty()) {
    marking(kStencilDecrement);
    for (const VectorDisplayEntry* clip : clips) DrawEntry(c, *clip, false);
  }

  for (int i = 0; i < 6; ++i) GPUState::SetRenderState(kSaved[i], saved[i]);
  GPUState::SetSamplerState(0, 2, savedU);
  GPUState::SetSamplerState(0, 3, savedV);
}
