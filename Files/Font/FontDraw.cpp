// A font drawing one line: textured fonts put six vertices per glyph straight into the vertex
// batch (plain and transformed) or go through the general quad emitters (colour forms); sprite
// fonts draw their frames through the sprite.
#include <cmath>

#include "Files/Font/Font.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

constexpr int32_t kTriangleList = 4;
constexpr uint16_t kSpace = 32;
constexpr float kDegreesToRadians = 0.017453292f;
// Angles (degrees) this close to 0 draw unturned.
constexpr float kUnturned = 0.001f;
// Corner marks in the lowest bits of blue and red: top-left, top-right, bottom-right, bottom-left.
constexpr uint32_t kCornerIdMask = 0x00010001;
constexpr uint32_t kCornerIds[4] = {0x00000000, 0x00000001, 0x00010000, 0x00010001};
// Vertex order of the two triangles over the corners above.
constexpr int kQuadOrder[6] = {0, 1, 2, 2, 3, 0};

struct Point {
  float x, y;
};

// What the plain and transformed forms share for a line: the texture, its reciprocals, the page
// item's origin and the four corner colours.
struct GlyphTarget {
  Texture* texture = nullptr;
  float inverseWidth = 0, inverseHeight = 0;
  float pageX = 0, pageY = 0;
  bool hasPage = false;
  uint32_t colours[4] = {};
};

bool TargetOf(const CFontOZ& font, uint32_t colour, float alpha, GlyphTarget* target) {
  const TextureEntry* const entry =
      font.pageItem ? GR_Texture_Entry(font.pageItem->texture) : GR_Texture_Entry(font.textureId);
  if (!entry || !entry->texture) return false;
  target->texture = entry->texture;
  target->inverseWidth = entry->inverseWidth;
  target->inverseHeight = entry->inverseHeight;
  target->hasPage = font.pageItem != nullptr;
  if (font.pageItem) {
    target->pageX = font.pageItem->sourceX;
    target->pageY = font.pageItem->sourceY;
  }
  const uint32_t vertexColour = Colour_ToVertex(colour, static_cast<uint32_t>(Colour_AlphaToByte(alpha)));
  const bool marked = GR_CornerIdEnabled();
  for (int c = 0; c < 4; ++c) {
    target->colours[c] = marked ? (vertexColour & ~kCornerIdMask) | kCornerIds[c] : vertexColour;
  }
  return true;
}

// Six vertices of one glyph over the four corners (top-left, top-right, bottom-right,
// bottom-left); false when the batch gives none.
bool EmitGlyph(const GlyphTarget& target, const FontGlyph& glyph, float e, const Point (&corners)[4]) {
  auto* const vertices = static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleList, target.texture, kLayoutColourUV, 6));
  if (!vertices) return false;
  float uL, vT, uR, vB;
  if (target.hasPage) {
    uL = (target.pageX + glyph.x - e) * target.inverseWidth;
    vT = (target.pageY + glyph.y - e) * target.inverseHeight;
    uR = (target.pageX + glyph.x + glyph.width + e) * target.inverseWidth;
    vB = (target.pageY + glyph.y + glyph.height + e) * target.inverseHeight;
  } else {
    uL = glyph.x * target.inverseWidth;
    vT = glyph.y * target.inverseHeight;
    uR = (glyph.x + glyph.width) * target.inverseWidth;
    vB = (glyph.y + glyph.height) * target.inverseHeight;
  }
  const float us[4] = {uL, uR, uR, uL};
  const float vs[4] = {vT, vT, vB, vB};
  const float z = GR_3D_GetDepth();
  for (int i = 0; i < 6; ++i) {
    const int c = kQuadOrder[i];
    vertices[i] = {corners[c].x, corners[c].y, z, target.colours[c], us[c], vs[c]};
  }
  return true;
}

// The unturned corners of a glyph whose pen is at (x, y), grown by e on each side.
void Unturned(const FontGlyph& glyph, float x, float y, float sx, float sy, float e, Point (&corners)[4]) {
  const float left = x + glyph.offset * sx;
  const float right = left + glyph.width * sx;
  const float bottom = y + glyph.height * sy;
  corners[0] = {left - e, y - e};
  corners[1] = {right + e, y - e};
  corners[2] = {right + e, bottom + e};
  corners[3] = {left - e, bottom + e};
}

// The turned corners: the glyph's top edge along (cs, -sn) from its origin, its side along (sn, cs).
void Turned(const FontGlyph& glyph, float x, float y, float sx, float sy, float cs, float sn, float e,
            Point (&corners)[4]) {
  const Point o{x + glyph.offset * sx * cs, y - glyph.offset * sx * sn};
  const Point t{o.x + glyph.width * sx * cs, o.y - glyph.width * sx * sn};
  const Point down{glyph.height * sy * sn, glyph.height * sy * cs};
  corners[0] = {o.x - e, o.y - e};
  corners[1] = {t.x - e, t.y - e};
  corners[2] = {t.x + down.x + e, t.y + down.y + e};
  corners[3] = {o.x + down.x + e, o.y + down.y + e};
}

// The share of the line's width before a pen position; a line of no width mixes nothing.
float Share(int32_t before, int32_t width) {
  return width == 0 ? 0.0f : static_cast<float>(before) / static_cast<float>(width);
}

struct MixedCorners {
  uint32_t c1, c2, c3, c4;
};

// Whether a line's four colours are one in the channels a merge keeps: a merge of a colour with
// itself is that colour at every share, so such a line needs neither its width nor a merge per
// glyph.
bool OneColour(const uint32_t (&colours)[4]) {
  constexpr uint32_t kChannels = 0xFFFFFF;
  return ((colours[0] ^ colours[1]) & kChannels) == 0 && ((colours[0] ^ colours[2]) & kChannels) == 0 &&
         ((colours[0] ^ colours[3]) & kChannels) == 0;
}

MixedCorners Mix(const uint32_t (&colours)[4], bool oneColour, int32_t before, int32_t shift, int32_t width) {
  if (oneColour) {
    const uint32_t c = colours[0] & 0xFFFFFF;
    return {c, c, c, c};
  }
  const float left = Share(before, width);
  const float right = Share(before + shift, width);
  return {Colour_Merge(colours[0], colours[1], left), Colour_Merge(colours[0], colours[1], right),
          Colour_Merge(colours[3], colours[2], right), Colour_Merge(colours[3], colours[2], left)};
}

}  // namespace

template <typename Emit>
void CFontOZ::DrawGlyphs(const uint16_t* text, Emit emit) {
  for (const uint16_t* c = text; c && *c; ++c) {
    const FontGlyph* const glyph = GetGlyph(*c);
    if (glyph && !emit(*c, *glyph)) return;
  }
}

void CFontOZ::DrawString(float x, float y, const uint16_t* text, uint32_t colour, float alpha) {
  const float sx = xScale, sy = yScale;
  if (sprite != -1) {
    const CSprite* const source = Sprite_Data(sprite);
    DrawGlyphs(text, [&](uint16_t c, const FontGlyph& glyph) {
      if (c != kSpace && source) source->Draw(glyph.width, x + glyph.offset * sx, y, sx, sy, 0.0f, colour, alpha);
      x += glyph.shift * sx;
      return true;
    });
    return;
  }
  GlyphTarget target;
  if (!TargetOf(*this, colour, alpha, &target)) return;
  const float e = edgeExpansion;
  DrawGlyphs(text, [&](uint16_t, const FontGlyph& glyph) {
    Point corners[4];
    Unturned(glyph, x, y, sx, sy, e, corners);
    if (!EmitGlyph(target, glyph, e, corners)) return false;
    x += glyph.shift * sx;
    return true;
  });
}

void CFontOZ::DrawStringTransformed(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                                    uint32_t colour, float alpha) {
  const float radians = angle * kDegreesToRadians;
  const float cs = std::cos(radians), sn = std::sin(radians);
  if (sprite != -1) {
    const CSprite* const source = Sprite_Data(sprite);
    DrawGlyphs(text, [&](uint16_t c, const FontGlyph& glyph) {
      if (c != kSpace && source) {
        source->Draw(glyph.width, x + glyph.offset * sx * cs, y - glyph.offset * sx * sn, sx, sy, angle, colour, alpha);
      }
      x += glyph.shift * sx * cs;
      y -= glyph.shift * sx * sn;
      return true;
    });
    return;
  }
  GlyphTarget target;
  if (!TargetOf(*this, colour, alpha, &target)) return;
  const float e = edgeExpansion;
  const bool turned = std::fabs(angle) >= kUnturned;
  DrawGlyphs(text, [&](uint16_t, const FontGlyph& glyph) {
    Point corners[4];
    if (turned) {
      Turned(glyph, x, y, sx, sy, cs, sn, e, corners);
    } else {
      Unturned(glyph, x, y, sx, sy, e, corners);
    }
    if (!EmitGlyph(target, glyph, e, corners)) return false;
    if (turned) {
      x += glyph.shift * sx * cs;
      y -= glyph.shift * sx * sn;
    } else {
      x += glyph.shift * sx;
    }
    return true;
  });
}

void CFontOZ::DrawStringColour(float x, float y, const uint16_t* text, uint32_t colour1, uint32_t colour2,
                               uint32_t colour3, uint32_t colour4, float alpha) {
  const uint32_t colours[4] = {colour1, colour2, colour3, colour4};
  const bool oneColour = OneColour(colours);
  const int32_t width = oneColour ? 0 : TextWidth(text);
  int32_t before = 0;
  const CSprite* const source = sprite != -1 ? Sprite_Data(sprite) : nullptr;
  DrawGlyphs(text, [&](uint16_t c, const FontGlyph& glyph) {
    const MixedCorners m = Mix(colours, oneColour, before, glyph.shift, width);
    if (sprite != -1) {
      if (c != kSpace && source) {
        source->DrawGeneral(glyph.width, 0, 0, static_cast<float>(source->width), static_cast<float>(source->height),
                            x + glyph.offset * xScale, y, xScale, yScale, 0.0f, m.c1, m.c2, m.c3, m.c4, alpha);
      }
      x += glyph.shift * xScale;
    } else if (pageItem) {
      GR_TexturePage_DrawGeneral(pageItem, glyph.x, glyph.y, glyph.width, glyph.height, x + glyph.offset, y, xScale,
                                 yScale, 0.0f, m.c1, m.c2, m.c3, m.c4, alpha);
      x += glyph.shift;
    } else {
      GR_Texture_DrawGeneral(textureId, glyph.x, glyph.y, glyph.width, glyph.height, x + glyph.offset, y, 1.0f, 1.0f,
                             0.0f, m.c1, m.c2, m.c3, m.c4, alpha);
      x += glyph.shift;
    }
    before += glyph.shift;
    return true;
  });
}

void CFontOZ::DrawStringTransformedColour(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                                          uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                                          float alpha) {
  const uint32_t colours[4] = {colour1, colour2, colour3, colour4};
  const bool oneColour = OneColour(colours);
  const int32_t width = oneColour ? 0 : TextWidth(text);
  const float radians = angle * kDegreesToRadians;
  const float cs = std::cos(radians), sn = std::sin(radians);
  int32_t before = 0;
  const CSprite* const source = sprite != -1 ? Sprite_Data(sprite) : nullptr;
  DrawGlyphs(text, [&](uint16_t c, const FontGlyph& glyph) {
    const MixedCorners m = Mix(colours, oneColour, before, glyph.shift, width);
    const float gx = x + cs * glyph.offset * sx, gy = y - sn * glyph.offset * sx;
    if (sprite != -1) {
      if (c != kSpace && source) {
        source->DrawGeneral(glyph.width, 0, 0, static_cast<float>(source->width), static_cast<float>(source->height),
                            gx, gy, sx, sy, angle, m.c1, m.c2, m.c3, m.c4, alpha);
      }
    } else if (pageItem) {
      GR_TexturePage_DrawGeneral(pageItem, glyph.x, glyph.y, glyph.width, glyph.height, gx, gy, sx, sy, radians, m.c1,
                                 m.c2, m.c3, m.c4, alpha);
    } else {
      GR_Texture_DrawGeneral(textureId, glyph.x, glyph.y, glyph.width, glyph.height, gx, gy, sx, sy, radians, m.c1,
                             m.c2, m.c3, m.c4, alpha);
    }
    x += cs * glyph.shift * sx;
    y -= sn * glyph.shift * sx;
    before += glyph.shift;
    return true;
  });
}
