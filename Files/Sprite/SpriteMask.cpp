#include "Files/Sprite/SpriteMask.h"

#include "Files/Support/NotBuilt.h"

namespace {

bool BoxDecides() {
  NotBuilt_Say("SPRITE MASKS", "precise collision masks", "the bounding boxes decide");
  return true;
}

}  // namespace

bool Sprite_PointCollision(const CSprite&, int, const InstanceBox&, int32_t, int32_t, float, float, float, int32_t,
                           int32_t) {
  return BoxDecides();
}

bool Sprite_RectangleCollision(const CSprite&, int, const InstanceBox&, int32_t, int32_t, float, float, float,
                               const InstanceBox&) {
  return BoxDecides();
}

bool Sprite_EllipseCollision(const CSprite&, int, const InstanceBox&, int32_t, int32_t, float, float, float,
                             const InstanceBox&) {
  return BoxDecides();
}

bool Sprite_LineCollision(const CSprite&, int, const InstanceBox&, int32_t, int32_t, float, float, float, int32_t,
                          int32_t, int32_t, int32_t) {
  return BoxDecides();
}

bool Sprite_PreciseCollision(const CSprite&, int, const InstanceBox&, int32_t, int32_t, float, float, float,
                             const CSprite&, int, const InstanceBox&, int32_t, int32_t, float, float, float) {
  return BoxDecides();
}
