// Drawing sprites: frame choice, culling by the bounding radius against the visible rectangle,
// and the hand-over of bitmap frames to the quad emitters of the texture pages.
#include <cmath>

#include "Files/Camera/Camera.h"
#include "Files/Code/Console.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/Sprite.h"

namespace {

// Whether a point with reach (rx, ry) can touch the visible rectangle; version-2 data drawn
// through a camera that is not plain 2D is always drawn, and so is everything while culling is
// suspended (an orthographic projection, or the cursor drawn in window coordinates, which the
// room's visible rectangle does not describe).
bool Visible(float x, float y, float rx, float ry) {
  // The rectangle is refreshed before it is read below, so the test runs against the current view
  // and not the one left by an earlier draw.
  UpdateCullRect();
  if (GR_3D_CullingSuspended()) return true;
  const VisibleRectangle& v = VisibleRect;
  const double dx = x, dy = y;
  // Each side compares the distance by which the point lies beyond that edge with the reach, so
  // touching counts as visible: with the left edge at 0 and a reach of 10, a point at x = -10 is
  // drawn and one at x = -11 is not. Inside the rectangle the distances are zero or negative.
  if (v.top - dy <= ry && dy - v.bottom <= ry && v.left - dx <= rx && dx - v.right <= rx) return true;
  // Reached only when the rectangle test has failed. Without version-2 data or an active camera
  // the pointer is null and the sprite is culled.
  const CCamera* camera = GameHeader_Version2Mode() ? g_CameraManager.GetActiveCamera() : nullptr;
  return camera && !camera->Is2D();
}

// a - floor(a / b) x b for b > 0, else a.
float Wrap(float a, float b) { return b > 0 ? a - std::floor(a / b) * b : a; }

}  // namespace

// The count must be above 0, because the remainder divides by it; the callers return early for a
// sprite without frames. The C++ remainder takes the sign of the frame, hence the correction: with
// 4 frames, -1 gives -1 and then 3, while 6 gives 2.
int32_t CSprite::ChooseFrame(int32_t frame) const {
  int32_t f = frame % frameCount;
  if (f < 0) f += frameCount;
  return f;
}

// The cast turns a negative frame into a huge number, so one comparison rejects both ends of the
// range. An entry inside the range may still be null, and the draw methods then turn to the
// texture id.
CTexturePage* CSprite::PageOf(int32_t frame) const {
  return static_cast<size_t>(frame) < pageEntries.size() ? pageEntries[frame] : nullptr;
}

// The count is tested first to keep ChooseFrame from dividing by zero.
CTexturePage* CSprite::FramePage(int32_t frame) const { return frameCount > 0 ? PageOf(ChooseFrame(frame)) : nullptr; }

int32_t CSprite::TextureOf(int32_t frame) const {
  return static_cast<size_t>(frame) < textureIds.size() ? textureIds[frame] : -1;
}

// The name is null until one is set, and passing null to %s is undefined, so an empty string
// stands in.
void CSprite::DrawRefused() const { g_RunnerLog->Output("Error attempting to draw sprite %s\n", name ? name : ""); }

void CSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const {
  if (frameCount <= 0) return;
  // This comes before ChooseFrame and the culling: the skeleton code receives the frame as the
  // caller gave it, since the frame count here is only a marker.
  if (kind == SPRITE_SKELETON) return Skeleton_DrawSprite(*this, frame, x, y, xscale, yscale, angle, colour, alpha);
  const int32_t f = ChooseFrame(frame);
  if (!GR_3D_GetMode()) {
    // A turned sprite can point its longer side in any direction, so the larger scale serves both
    // axes. Mirroring scales are negative, hence the absolute values: radius 10 with scales -2 and
    // 1 gives a reach of 20.
    const float reach = std::fmax(std::fabs(boundingRadius * xscale), std::fabs(boundingRadius * yscale));
    if (!Visible(x, y, reach, reach)) return;
  }
  if (kind == SPRITE_VECTOR) {
    return DrawVector(f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, xscale, yscale, angle, colour,
                      alpha);
  }
  if (kind != SPRITE_BITMAP) return;  // skeletons have no frame images to cut or tile
  const float radians = GR_TurnRadians(angle);
  CTexturePage* page = PageOf(f);
  const bool drawn =
      page ? GR_TexturePage_DrawTransformed(page, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y,
                                            xscale, yscale, radians, colour, alpha)
           : GR_Texture_DrawTransformed(TextureOf(f), static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y,
                                        xscale, yscale, radians, colour, alpha);
  if (!drawn) DrawRefused();
}

void CSprite::DrawSimple(int32_t frame, float x, float y) const {
  if (frameCount <= 0) return;
  if (kind == SPRITE_SKELETON) return Skeleton_DrawSprite(*this, frame, x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
  const int32_t f = ChooseFrame(frame);
  const auto radius = static_cast<float>(boundingRadius);
  if (!Visible(x, y, radius, radius)) return;
  if (kind == SPRITE_VECTOR) {
    return DrawVector(f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
  }
  if (kind != SPRITE_BITMAP) return;  // skeletons have no frame images to cut or tile
  // Culling above used the origin's position, but the plain draw calls take the top-left corner: x
  // = 100 with an origin of 16 gives a left edge of 84.
  const float left = x - static_cast<float>(xOrigin), top = y - static_cast<float>(yOrigin);
  CTexturePage* page = PageOf(f);
  const bool drawn = page ? GR_TexturePage_Draw(page, left, top) : GR_Texture_Draw(TextureOf(f), left, top);
  if (!drawn) DrawRefused();
}

void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const {
  // Vector and skeleton sprites leave here without drawing or logging.
  if (frameCount <= 0 || kind != SPRITE_BITMAP) return;
  const int32_t f = ChooseFrame(frame);
  CTexturePage* page = PageOf(f);
  const bool drawn =
      page ? GR_TexturePage_DrawPart(page, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha)
           : GR_Texture_DrawPart(TextureOf(f), left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
  if (!drawn) DrawRefused();
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                          uint32_t colour4, float alpha) const {
  if (frameCount <= 0 || kind != SPRITE_BITMAP) return;
  const int32_t f = ChooseFrame(frame);
  if (!Visible(x, y, std::fabs(boundingRadius * xscale), std::fabs(boundingRadius * yscale))) return;
  const float radians = GR_TurnRadians(angle);
  CTexturePage* page = PageOf(f);
  const bool drawn = page ? GR_TexturePage_DrawGeneral(page, left, top, width, height, x, y, xscale, yscale, radians,
                                                       colour1, colour2, colour3, colour4, alpha)
                          : GR_Texture_DrawGeneral(TextureOf(f), left, top, width, height, x, y, xscale, yscale,
                                                   radians, colour1, colour2, colour3, colour4, alpha);
  if (!drawn) DrawRefused();
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float wantedWidth, float wantedHeight, uint32_t colour,
                            float alpha) const {
  // Testing the sprite's own size as well keeps the divisions below from dividing by zero.
  if (frameCount < 1 || wantedWidth <= 0 || wantedHeight <= 0 || width <= 0 || height <= 0) return;
  const int32_t f = ChooseFrame(frame);
  const float xscale = wantedWidth / static_cast<float>(width), yscale = wantedHeight / static_cast<float>(height);
  // An origin of 0, 0 puts the frame's top-left corner at (x, y), whatever origin the sprite has.
  if (kind == SPRITE_VECTOR) return DrawVector(f, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
  if (kind != SPRITE_BITMAP) return;  // skeletons have no frame images to cut or tile
  CTexturePage* page = PageOf(f);
  const bool drawn =
      page ? GR_TexturePage_DrawTransformed(page, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha)
           : GR_Texture_DrawTransformed(TextureOf(f), 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
  if (!drawn) DrawRefused();
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool across, bool down,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) const {
  if (frameCount <= 0) return;
  const int32_t f = ChooseFrame(frame);
  if (kind == SPRITE_VECTOR) {
    return DrawVectorTiled(f, x, y, xscale, yscale, across, down, areaLeft, areaTop, areaWidth, areaHeight, colour,
                           alpha);
  }
  if (kind != SPRITE_BITMAP) return;  // skeletons have no frame images to cut or tile
  const auto xo = static_cast<float>(xOrigin), yo = static_cast<float>(yOrigin);
  CTexturePage* page = PageOf(f);
  const bool drawn = page ? GR_TexturePage_DrawTiled(page, xo, yo, x, y, xscale, yscale, across, down, areaLeft,
                                                     areaTop, areaWidth, areaHeight, colour, alpha)
                          : GR_Texture_DrawTiled(TextureOf(f), xo, yo, x, y, xscale, yscale, across, down, areaLeft,
                                                 areaTop, areaWidth, areaHeight, colour, alpha);
  if (!drawn) DrawRefused();
}

void CSprite::DrawVectorTiled(int32_t f, float x, float y, float xscale, float yscale, bool across, bool down,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                              float alpha) const {
  // A zero scale would give tiles of no size, which could never fill the area.
  if (xscale == 0 || yscale == 0) return;
  const float tw = std::fabs(xscale) * static_cast<float>(width), th = std::fabs(yscale) * static_cast<float>(height);
  float ox = static_cast<float>(xOrigin) * xscale, oy = static_cast<float>(yOrigin) * yscale;
  // A negative scale mirrors the tile, so the origin is measured from its other edge: width 32,
  // origin 8 and scale -1 give -8, then 24.
  if (ox < 0) ox += tw;
  if (oy < 0) oy += th;
  // One direction's first position and count: tiles cover the area, or one at the place given.
  const auto lay = [](bool tiled, float at, float areaStart, float areaSize, float origin, float tile, float& first,
                      int64_t& count) {
    first = at;
    count = 1;
    if (!tiled) return;
    // Shifts the tile grid to start at or just before the area. With at 100, area start 0, origin
    // 8 and tile 32, 92 wraps to 28 and becomes -4, so the first origin lies at 4 and its tile
    // begins at -4.
    float offset = Wrap(at - areaStart - origin, tile);
    if (offset > 0) offset -= tile;
    first = origin + areaStart + offset;
    // A tile too small for the area (or a size that is not finite) draws nothing.
    const double n = tile > 0 ? std::ceil(static_cast<double>(areaSize) / tile) + 1 : 0;
    // The extra tile makes up for the part of the first one lying before the area: 100 over 32
    // gives 4 + 1 = 5. Comparisons with NaN are false, so the cast only sees values in range.
    count = n >= 0 && n <= 1e6 ? static_cast<int64_t>(n) : 0;
  };
  float firstX, firstY;
  int64_t columns, rows;
  lay(across, x, areaLeft, areaWidth, ox, tw, firstX, columns);
  lay(down, y, areaTop, areaHeight, oy, th, firstY, rows);
  // Each count is at most a million, so the product fits 64 bits. Too many tiles draw nothing
  // rather than a part: 2000 by 600 is refused.
  if (columns * rows > 1000000) return;
  const auto xo = static_cast<float>(xOrigin), yo = static_cast<float>(yOrigin);
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < columns; ++c) {
      // Positions are multiplied out from the first tile, so rounding errors do not add up along a
      // row. They are origin positions, as DrawVector expects.
      DrawVector(f, xo, yo, firstX + static_cast<float>(c) * tw, firstY + static_cast<float>(r) * th, xscale, yscale, 0,
                 colour, alpha);
    }
  }
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) const {
  // The choice rests on page entries and not on the kind: a sprite without them draws nothing, and
  // no refusal is logged.
  if (frameCount <= 0 || pageEntries.empty()) return;
  CTexturePage* page = PageOf(ChooseFrame(frame));
  if (!GR_TexturePage_DrawQuad(page, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) DrawRefused();
}
