#pragma once
// The sprite the world suites give their objects: 16 x 16, one frame, its origin at its top-left
// corner and a box mask only (no precise one). The world's end frees it with the other sprites.
#include <cstdint>

#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

inline int32_t AddBoxSprite() {
  const int32_t index = Sprite_AddEmpty();
  CSprite* const sprite = Sprite_Data(index);
  sprite->width = sprite->height = 16;
  sprite->bbox = {0, 0, 15, 15};
  sprite->frameCount = 1;
  sprite->precise = 0;
  return index;
}
