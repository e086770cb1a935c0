#include "Files/Graphics/TexturePage.h"

#include <algorithm>
#include <cmath>

#include "Files/Camera/CameraServices.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Runner/GameHeader.h"

namespace {

// Primitive kinds of the batch.
constexpr int32_t kTriangleList = 4;
constexpr int32_t kTriangleFan = 6;
// Angles (radians) below which corners are placed without turning them.
constexpr float kTurnThreshold = 0.001f;
constexpr float kTurnThresholdGeneral = 0.01f;
// Scales below this draw no tiles.
constexpr float kSmallestTileScale = 0.0001f;
// Size of an entry given to a texture that claims no size.
constexpr int16_t kEmptyTextureSide = 8;

enum Corner { TopLeft, TopRight, BottomRight, BottomLeft, CornerCount };
// Red and blue low bits of each corner: top-left 0/0, top-right 0/1, bottom-right 1/0,
// bottom-left 1/1.
constexpr uint32_t kCornerIdMask = 0x00010001;
constexpr uint32_t kCornerIdBits[CornerCount] = {0x00000000, 0x00000001, 0x00010000, 0x00010001};

bool g_cornerIds = false;

struct Quad {
  float x[CornerCount];
  float y[CornerCount];
};

struct UVRect {
  float u0, v0, u1, v1;
  float U(Corner c) const { return c == TopRight || c == BottomRight ? u1 : u0; }
  float V(Corner c) const { return c == BottomRight || c == BottomLeft ? v1 : v0; }
};

uint32_t WithCornerId(uint32_t colour, Corner corner) { return (colour & ~kCornerIdMask) | kCornerIdBits[corner]; }

uint32_t DrawAlphaWhite() { return GR_ColourToARGB(0xFFFFFF, GR_Draw_GetAlpha()); }

// Alpha 0..1 to a byte, limited to 0..255 and rounded to nearest.
uint32_t AlphaByteRounded(float alpha) {
  const float scaled = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
  return std::isnan(scaled) ? 0u : static_cast<uint32_t>(std::lrint(scaled));
}

// The rectangle (left, top)-(right, bottom), offsets from the anchor (x, y), turned by angle
// about the anchor: an offset (px, py) lands at x + px cos a + py sin a, y - px sin a + py cos a.
Quad PlaceQuad(float x, float y, float left, float top, float right, float bottom, float angle, float threshold) {
  const float px[CornerCount] = {left, right, right, left};
  const float py[CornerCount] = {top, top, bottom, bottom};
  Quad quad;
  if (std::fabs(angle) < threshold) {
    for (int c = 0; c < CornerCount; ++c) {
      quad.x[c] = x + px[c];
      quad.y[c] = y + py[c];
    }
    return quad;
  }
  const float cs = std::cos(angle);
  const float sn = std::sin(angle);
  for (int c = 0; c < CornerCount; ++c) {
    quad.x[c] = x + px[c] * cs + py[c] * sn;
    quad.y[c] = y - px[c] * sn + py[c] * cs;
  }
  return quad;
}

UVRect PageUV(const CTexturePage& page, const TextureEntry& entry) {
  return {page.sourceX * entry.inverseWidth, page.sourceY * entry.inverseHeight,
          (page.sourceX + page.sourceWidth) * entry.inverseWidth,
          (page.sourceY + page.sourceHeight) * entry.inverseHeight};
}

UVRect WholeUV(const TextureEntry& entry) {
  return {0.0f, 0.0f, entry.width * entry.inverseWidth, entry.height * entry.inverseHeight};
}

// Fills one quad's six vertices (two triangles) at out, in straight code and field by field
// straight into the batch (the walk draws a quad a tile and most sprites: a loop over an order
// table, or whole vertices made first and copied, cost more than the stores).
void FillQuad(VertexColourUV* out, const Quad& quad, const UVRect& uv, const uint32_t colours[CornerCount],
              bool cornerIds) {
  const float z = GR_3D_GetDepth();
  uint32_t colour[CornerCount];
  for (int c = 0; c < CornerCount; ++c) {
    colour[c] = cornerIds ? WithCornerId(colours[c], static_cast<Corner>(c)) : colours[c];
  }
  const auto put = [&](VertexColourUV& vertex, Corner c) {
    vertex.x = quad.x[c];
    vertex.y = quad.y[c];
    vertex.z = z;
    vertex.colour = colour[c];
    vertex.u = uv.U(c);
    vertex.v = uv.V(c);
  };
  static_assert(kQuadVertices == 6);
  put(out[0], TopLeft);
  put(out[1], TopRight);
  put(out[2], BottomRight);
  put(out[3], BottomRight);
  put(out[4], BottomLeft);
  put(out[5], TopLeft);
}

bool EmitQuad(Texture* texture, const Quad& quad, const UVRect& uv, const uint32_t colours[CornerCount],
              bool cornerIds) {
  auto* vertices = static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleList, texture, kLayoutColourUV, kQuadVertices));
  if (!vertices) return false;
  FillQuad(vertices, quad, uv, colours, cornerIds);
  return true;
}

bool EmitQuad(Texture* texture, const Quad& quad, const UVRect& uv, uint32_t colour, bool cornerIds) {
  const uint32_t colours[CornerCount] = {colour, colour, colour, colour};
  return EmitQuad(texture, quad, uv, colours, cornerIds);
}

// The texture entry an emitter draws from; null for a missing entry or an invalid id.
TextureEntry* EntryOf(const CTexturePage* page) { return page ? GR_Texture_Entry(page->texture) : nullptr; }

// A stored rectangle of no size is drawn as one pixel (the entry is changed in the data).
void FixEmptyTarget(CTexturePage* page) {
  if (page->targetWidth == 0) page->targetWidth = 1;
  if (page->targetHeight == 0) page->targetHeight = 1;
}

// The clipping steps 1 and 2 shared by the page's part and general draws: the part (left, top,
// width, height, in full-image pixels) loses what lies before the stored rectangle, and (x, y)
// moves along the turned axes by the whole pixels lost.
struct ClippedPart {
  float width, height, x, y;
  float offsetX, offsetY;  // start of the part inside the stored rectangle
};
ClippedPart ClipToStored(const CTexturePage& page, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle) {
  // An unturned part (every tile, most sprite parts) needs no sine and cosine: cos 0 is 1 and
  // sin of a signed zero is that zero, exactly.
  const bool turned = angle != 0.0f;
  const float cs = turned ? std::cos(angle) : 1.0f;
  const float sn = turned ? std::sin(angle) : angle;
  ClippedPart part{width, height, x, y, 0.0f, 0.0f};
  if (page.targetX > left) {
    const float d = page.targetX - left;
    part.width -= d;
    part.x += std::trunc(d * cs * xScale);
    part.y -= std::trunc(d * sn * yScale);
  } else {
    part.offsetX = left - page.targetX;
  }
  if (page.targetY > top) {
    const float d = page.targetY - top;
    part.height -= d;
    part.x += std::trunc(d * sn * xScale);
    part.y += std::trunc(d * cs * yScale);
  } else {
    part.offsetY = top - page.targetY;
  }
  return part;
}

// Most tiles of one axis; larger counts (scales near 0) are held here.
constexpr double kMostTiles = INT32_MAX;

// A whole number of pixels or tiles from a float that scripts may make anything: truncated,
// 0 for NaN or below 1, at most kMostTiles.
int64_t WholeCount(double value) {
  if (!(value >= 1.0)) return 0;
  return value >= kMostTiles ? static_cast<int64_t>(kMostTiles) : static_cast<int64_t>(value);
}

// First tile position of one axis of GR_Texture_DrawTiled: with tiling, the position rounded,
// taken modulo the tile size (sign of the dividend) and moved to or before 0, then forward in
// whole tiles until the tile reaches the area's start; without, the position rounded.
double FirstTile(float position, int64_t tile, float areaStart, bool tiled) {
  int64_t start = std::llrint(position);
  if (!tiled) return static_cast<double>(start);
  start %= tile;
  if (start > 0) start -= tile;
  // The tiles wholly before the area, skipped at once rather than one by one.
  const double before = std::ceil((static_cast<double>(areaStart) - static_cast<double>(start + tile)) / tile);
  if (before > 0) return static_cast<double>(start) + before * static_cast<double>(tile);
  return static_cast<double>(start);
}

}  // namespace

void GR_SetCornerIdEnabled(bool on) { g_cornerIds = on; }
bool GR_CornerIdEnabled() { return g_cornerIds; }

bool GR_Texture_Draw(int32_t id, float x, float y) {
  const TextureEntry* const entry = GR_Texture_Entry(id);
  if (!entry) return false;
  const Quad quad = PlaceQuad(x, y, 0.0f, 0.0f, entry->width, entry->height, 0.0f, kTurnThreshold);
  return EmitQuad(entry->texture, quad, WholeUV(*entry), DrawAlphaWhite(), g_cornerIds);
}

bool GR_TexturePage_DrawQuad(CTexturePage* page, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                             float y4, uint32_t colour, float alpha) {
  const TextureEntry* const entry = EntryOf(page);
  if (!entry) return false;
  const Quad quad{{x1, x2, x3, x4}, {y1, y2, y3, y4}};
  return EmitQuad(entry->texture, quad, PageUV(*page, *entry), GR_ColourToARGB(colour, alpha), g_cornerIds);
}

bool GR_TexturePage_Draw(CTexturePage* page, float x, float y) {
  const TextureEntry* const entry = EntryOf(page);
  if (!entry) return false;
  FixEmptyTarget(page);
  const float left = x + page->targetX;
  const float top = y + page->targetY;
  const Quad quad = PlaceQuad(left, top, 0.0f, 0.0f, page->targetWidth, page->targetHeight, 0.0f, kTurnThreshold);
  return EmitQuad(entry->texture, quad, PageUV(*page, *entry), DrawAlphaWhite(), g_cornerIds);
}

bool GR_TexturePage_DrawAtPoints(const CTexturePage* page, const float* xy, int32_t count, float left, float top,
                                 float right, float bottom, float angle, const uint32_t* colours, int32_t colourStep) {
  const TextureEntry* const entry = EntryOf(page);
  if (!entry) return false;
  const UVRect uv = PageUV(*page, *entry);
  const int32_t mostQuads = GR_MaxBatchVertices() / kQuadVertices;
  for (int32_t first = 0; first < count; first += mostQuads) {
    const int32_t quads = std::min(mostQuads, count - first);
    auto* out = static_cast<VertexColourUV*>(
        GR_AllocVerts(kTriangleList, entry->texture, kLayoutColourUV, quads * kQuadVertices));
    if (!out) return false;
    for (int32_t i = first; i < first + quads; ++i, out += kQuadVertices) {
      const Quad quad = PlaceQuad(xy[2 * i], xy[2 * i + 1], left, top, right, bottom, angle, kTurnThreshold);
      const uint32_t colour = colours[static_cast<size_t>(i) * static_cast<size_t>(colourStep)];
      const uint32_t corners[CornerCount] = {colour, colour, colour, colour};
      FillQuad(out, quad, uv, corners, false);
    }
  }
  return true;
}

bool GR_Texture_DrawTransformed(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                                float angle, uint32_t colour, float alpha) {
  TextureEntry* const entry = GR_Texture_Entry(id);
  if (!entry) return false;
  if (entry->width == 0 || entry->height == 0) {
    entry->width = entry->height = kEmptyTextureSide;
    entry->inverseWidth = entry->inverseHeight = 1.0f / kEmptyTextureSide;
  }
  const float left = -xOrigin * xScale;
  const float top = -yOrigin * yScale;
  const Quad quad =
      PlaceQuad(x, y, left, top, left + entry->width * xScale, top + entry->height * yScale, angle, kTurnThreshold);
  return EmitQuad(entry->texture, quad, WholeUV(*entry), GR_ColourToARGB(colour, alpha), false);
}

bool GR_TexturePage_DrawTransformed(CTexturePage* page, float xOrigin, float yOrigin, float x, float y, float xScale,
                                    float yScale, float angle, uint32_t colour, float alpha) {
  const TextureEntry* const entry = EntryOf(page);
  if (!entry) return false;
  FixEmptyTarget(page);
  const float left = (page->targetX - xOrigin) * xScale;
  const float top = (page->targetY - yOrigin) * yScale;
  const Quad quad = PlaceQuad(x, y, left, top, left + page->targetWidth * xScale, top + page->targetHeight * yScale,
                              angle, kTurnThreshold);
  return EmitQuad(entry->texture, quad, PageUV(*page, *entry), GR_ColourToARGB(colour, alpha), g_cornerIds);
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha) {
  const TextureEntry* const entry = GR_Texture_Entry(id);
  if (!entry) return false;
  const UVRect uv{left * entry->inverseWidth, top * entry->inverseHeight, (left + width) * entry->inverseWidth,
                  (top + height) * entry->inverseHeight};
  const Quad quad = PlaceQuad(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kTurnThreshold);
  return EmitQuad(entry->texture, quad, uv, GR_ColourToARGB(colour, alpha), false);
}

bool GR_TexturePage_DrawPart(CTexturePage* page, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, float angle, uint32_t colour, float alpha) {
  const TextureEntry* const entry = EntryOf(page);
  if (!entry) return false;
  ClippedPart part = ClipToStored(*page, left, top, width, height, x, y, xScale, yScale, angle);
  part.width = std::min(part.width, page->targetWidth - part.offsetX);
  part.height = std::min(part.height, page->targetHeight - part.offsetY);
  if (part.width <= 0.0f || part.height <= 0.0f) return true;
  // Full-image pixels to page pixels: the stored rectangle may be drawn at another size.
  const float ratioX = static_cast<float>(page->sourceWidth) / page->targetWidth;
  const float ratioY = static_cast<float>(page->sourceHeight) / page->targetHeight;
  const float u0 = page->sourceX + part.offsetX * ratioX;
  const float v0 = page->sourceY + part.offsetY * ratioY;
  const UVRect uv{u0 * entry->inverseWidth, v0 * entry->inverseHeight, (u0 + part.width * ratioX) * entry->inverseWidth,
                  (v0 + part.height * ratioY) * entry->inverseHeight};
  const Quad quad =
      PlaceQuad(part.x, part.y, 0.0f, 0.0f, part.width * xScale, part.height * yScale, angle, kTurnThreshold);
  return EmitQuad(entry->texture, quad, uv, GR_ColourToARGB(colour, alpha), g_cornerIds);
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
  const TextureEntry* const entry = GR_Texture_Entry(id);
  if (!entry) return false;
  const UVRect uv{left * entry->inverseWidth, top * entry->inverseHeight, (left + width) * entry->inverseWidth,
                  (top + height) * entry->inverseHeight};
  const Quad quad = PlaceQuad(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kTurnThresholdGeneral);
  const uint32_t colours[CornerCount] = {GR_ColourToARGB(colour1, alpha), GR_ColourToARGB(colour2, alpha),
                                         GR_ColourToARGB(colour3, alpha), GR_ColourToARGB(colour4, alpha)};
  return EmitQuad(entry->texture, quad, uv, colours, false);
}

bool GR_TexturePage_DrawGeneral(CTexturePage* page, float left, float top, float width, float height, float x, float y,
                                float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                uint32_t colour3, uint32_t colour4, float alpha) {
  const TextureEntry* const entry = EntryOf(page);
  if (!entry) return false;
  ClippedPart part = ClipToStored(*page, left, top, width, height, x, y, xScale, yScale, angle);
  part.width = std::min(part.width, static_cast<float>(page->targetWidth));
  part.height = std::min(part.height, static_cast<float>(page->targetHeight));
  if (part.width <= 0.0f || part.height <= 0.0f) return true;
  const float u0 = page->sourceX + part.offsetX;
  const float v0 = page->sourceY + part.offsetY;
  const UVRect uv{u0 * entry->inverseWidth, v0 * entry->inverseHeight, (u0 + part.width) * entry->inverseWidth,
                  (v0 + part.height) * entry->inverseHeight};
  const Quad quad =
      PlaceQuad(part.x, part.y, 0.0f, 0.0f, part.width * xScale, part.height * yScale, angle, kTurnThresholdGeneral);
  const uint32_t alphaByte = AlphaByteRounded(alpha);
  const uint32_t colours[CornerCount] = {Colour_ToVertex(colour1, alphaByte), Colour_ToVertex(colour2, alphaByte),
                                         Colour_ToVertex(colour3, alphaByte), Colour_ToVertex(colour4, alphaByte)};
  return EmitQuad(entry->texture, quad, uv, colours, g_cornerIds);
}

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileAcross, bool tileDown, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha) {
  const TextureEntry* const entry = GR_Texture_Entry(id);
  if (!entry) return false;
  const int64_t tileWidth = WholeCount(entry->width * xScale);
  const int64_t tileHeight = WholeCount(entry->height * yScale);
  if (tileWidth <= 0 || tileHeight <= 0) return false;
  const uint32_t vertexColour = Colour_ToVertex(colour, AlphaByteRounded(alpha));
  const UVRect uv = WholeUV(*entry);
  const double areaRight = static_cast<double>(areaLeft) + areaWidth;
  const double areaBottom = static_cast<double>(areaTop) + areaHeight;
  const float z = GR_3D_GetDepth();
  for (double column = FirstTile(x, tileWidth, areaLeft, tileAcross); column < areaRight; column += tileWidth) {
    for (double row = FirstTile(y, tileHeight, areaTop, tileDown); row < areaBottom; row += tileHeight) {
      const float left = static_cast<float>(column) - xOrigin * xScale;
      const float top = static_cast<float>(row) - yOrigin * yScale;
      const float right = left + entry->width * xScale;
      const float bottom = top + entry->height * yScale;
      auto* vertices =
          static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleFan, entry->texture, kLayoutColourUV, kFanVertices));
      if (!vertices) return false;
      vertices[0] = {left, top, z, vertexColour, uv.u0, uv.v0};
      vertices[1] = {right, top, z, vertexColour, uv.u1, uv.v0};
      vertices[2] = {right, bottom, z, vertexColour, uv.u1, uv.v1};
      vertices[3] = {left, bottom, z, vertexColour, uv.u0, uv.v1};
      if (!tileDown) break;
    }
    if (!tileAcross) break;
  }
  return true;
}

bool GR_TexturePage_DrawTiled(CTexturePage* page, float xOrigin, float yOrigin, float x, float y, float xScale,
                              float yScale, bool tileAcross, bool tileDown, float, float, float, float, uint32_t colour,
                              float alpha) {
  const TextureEntry* const entry = EntryOf(page);
  if (!entry) return false;
  if (xScale < kSmallestTileScale || yScale < kSmallestTileScale) return false;
  if (GameHeader_Version2Mode() && !Camera_ActiveIsPlain2D()) tileAcross = tileDown = false;
  if (!tileAcross && !tileDown) {
    return GR_TexturePage_DrawTransformed(page, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
  }
  const float stepX = page->boundingWidth * xScale;
  const float stepY = page->boundingHeight * yScale;
  // An entry that claims no full size has no tile step.
  if (!(stepX > 0.0f) || !(stepY > 0.0f) || !std::isfinite(stepX) || !std::isfinite(stepY)) return false;

  // One axis: the first tile position and the span the tiles must cover.
  auto axis = [](float* position, float step, bool tiled, float viewStart, float viewEnd) {
    if (!tiled) return step;
    *position = viewStart + std::fmod(*position - viewStart, step) - step;
    return (((viewEnd - viewStart) + step - 1.0f) / step + 2.0f) * step;
  };
  const float spanX =
      axis(&x, stepX, tileAcross, static_cast<float>(VisibleRect.left), static_cast<float>(VisibleRect.right));
  const float spanY =
      axis(&y, stepY, tileDown, static_cast<float>(VisibleRect.top), static_cast<float>(VisibleRect.bottom));
  const int64_t columns = WholeCount(spanX / stepX);
  const int64_t rows = WholeCount(spanY / stepY);
  if (rows <= 0 || columns <= 0) return true;

  const UVRect uv = PageUV(*page, *entry);
  const uint32_t packed = GR_ColourToARGB(colour, alpha);
  // Corner ids follow the vertex position in this emitter's order.
  constexpr Corner kTileOrder[kQuadVertices] = {BottomLeft, TopLeft, TopRight, TopRight, BottomRight, BottomLeft};
  constexpr uint32_t kTileIds[kQuadVertices] = {0x00000000, 0x00000001, 0x00010000, 0x00010000, 0x00010001, 0x00000000};
  uint32_t colours[kQuadVertices];
  for (int i = 0; i < kQuadVertices; ++i) colours[i] = g_cornerIds ? (packed & ~kCornerIdMask) | kTileIds[i] : packed;
  const float width = page->targetWidth * xScale;
  const float height = page->targetHeight * yScale;
  const float z = GR_3D_GetDepth();

  // All tiles in one allocation, or in chunks of whole rows when that exceeds the batch's limit
  // (a row too long for one allocation is split as well).
  const int64_t mostTiles = GR_MaxBatchVertices() / kQuadVertices;
  const int64_t rowsPerChunk = mostTiles / columns;
  const int64_t tilesPerChunk = rowsPerChunk > 0 ? rowsPerChunk * columns : mostTiles;
  const int64_t tiles = columns * rows;
  for (int64_t first = 0; first < tiles; first += tilesPerChunk) {
    const int64_t count = std::min(tilesPerChunk, tiles - first);
    auto* out = static_cast<VertexColourUV*>(
        GR_AllocVerts(kTriangleList, entry->texture, kLayoutColourUV, static_cast<int32_t>(count * kQuadVertices)));
    if (!out) return false;
    for (int64_t tile = first; tile < first + count; ++tile) {
      const float left = x + static_cast<float>(tile % columns) * stepX + page->targetX * xScale;
      const float top = y + static_cast<float>(tile / columns) * stepY + page->targetY * yScale;
      const Quad quad = PlaceQuad(left, top, 0.0f, 0.0f, width, height, 0.0f, kTurnThreshold);
      for (int i = 0; i < kQuadVertices; ++i) {
        const Corner c = kTileOrder[i];
        *out++ = {quad.x[c], quad.y[c], z, colours[i], uv.U(c), uv.V(c)};
      }
    }
  }
  return true;
}
