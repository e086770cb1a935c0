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
#include "Files/Sprite/Sprite.h"
#include "Files/Support/NotBuilt.h"

namespace {

// Whether a point with reach (rx, ry) can touch the visible rectangle; version-2 data drawn
// through a camera that is not plain 2D is always drawn, and so is everything while culling is
// suspended (an orthographic projection, or the cursor drawn in window coordinates, which the
// room's visible rectangle does not describe).
bool Visible(float x, float y, float rx, float ry) {
  UpdateCullRect();
  if (GR_3D_CullingSuspended()) return true;
  const VisibleRectangle& v = VisibleRect;
  const double dx = x, dy = y;
  if (v.top - dy <= ry && dy - v.bottom <= ry && v.left - dx <= rx && dx - v.right <= rx) return true;
  const CCamera* camera = GameHeader_Version2Mode() ? g_CameraManager.GetActiveCamera() : nullptr;
  return camera && !camera->Is2D();
}

void OtherKindNotBuilt(int32_t kind) {
  if (kind == SPRITE_VECTOR) {
    NotBuilt_Say("VECTOR SPRITES", "the vector sprite renderer", "vector sprites draw nothing");
  } else {
    NotBuilt_Say("SKELETON SPRITES", "the skeleton sprite renderer", "skeleton sprites draw nothing");
  }
}

}  // namespace

int32_t CSprite::ChooseFrame(int32_t frame) const {
  int32_t f = frame % frameCount;
  if (f < 0) f += frameCount;
  return f;
}

CTexturePage* CSprite::PageOf(int32_t frame) const {
  return static_cast<size_t>(frame) < pageEntries.size() ? pageEntries[frame] : nullptr;
}

int32_t CSprite::TextureOf(int32_t frame) const {
  return static_cast<size_t>(frame) < textureIds.size() ? textureIds[frame] : -1;
}

void CSprite::DrawRefused() const { g_RunnerLog->Output("Error attempting to draw sprite %s\n", name ? name : ""); }

void CSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const {
  if (frameCount <= 0) return;
  const int32_t f = ChooseFrame(frame);
  if (!GR_3D_GetMode() && kind != SPRITE_SKELETON) {
    const float reach = std::fmax(std::fabs(boundingRadius * xscale), std::fabs(boundingRadius * yscale));
    if (!Visible(x, y, reach, reach)) return;
  }
  if (kind != SPRITE_BITMAP) return OtherKindNotBuilt(kind);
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
  const int32_t f = ChooseFrame(frame);
  const auto radius = static_cast<float>(boundingRadius);
  if (kind != SPRITE_SKELETON && !Visible(x, y, radius, radius)) return;
  if (kind != SPRITE_BITMAP) return OtherKindNotBuilt(kind);
  const float left = x - static_cast<float>(xOrigin), top = y - static_cast<float>(yOrigin);
  CTexturePage* page = PageOf(f);
  const bool drawn = page ? GR_TexturePage_Draw(page, left, top) : GR_Texture_Draw(TextureOf(f), left, top);
  if (!drawn) DrawRefused();
}

void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const {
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
  if (frameCount < 1 || wantedWidth <= 0 || wantedHeight <= 0 || width <= 0 || height <= 0) return;
  if (kind != SPRITE_BITMAP) return OtherKindNotBuilt(kind);
  const int32_t f = ChooseFrame(frame);
  const float xscale = wantedWidth / static_cast<float>(width), yscale = wantedHeight / static_cast<float>(height);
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
  if (kind != SPRITE_BITMAP) return OtherKindNotBuilt(kind);
  const int32_t f = ChooseFrame(frame);
  const auto xo = static_cast<float>(xOrigin), yo = static_cast<float>(yOrigin);
  CTexturePage* page = PageOf(f);
  const bool drawn = page ? GR_TexturePage_DrawTiled(page, xo, yo, x, y, xscale, yscale, across, down, areaLeft,
                                                     areaTop, areaWidth, areaHeight, colour, alpha)
                          : GR_Texture_DrawTiled(TextureOf(f), xo, yo, x, y, xscale, yscale, across, down, areaLeft,
                                                 areaTop, areaWidth, areaHeight, colour, alpha);
  if (!drawn) DrawRefused();
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) const {
  if (frameCount <= 0 || pageEntries.empty()) return;
  CTexturePage* page = PageOf(ChooseFrame(frame));
  if (!GR_TexturePage_DrawQuad(page, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) DrawRefused();
}
