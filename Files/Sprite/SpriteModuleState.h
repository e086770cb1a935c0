#pragma once
// The sprites' module record, shared by the sprite table (SpriteTable.cpp) and the vector
// sprites' drawing (SpriteVectorDraw.cpp); nothing else includes it.
#include "Files/Runner/ResourceTable.h"
#include "Files/Sprite/Sprite.h"

struct SpriteModuleState {
  ResourceTable<CSprite> sprites;
  // Vector sprites' anti-aliasing, as draw_enable_swf_aa and draw_set_swf_aa_level set it.
  bool vectorAntiAlias = false;
  float vectorAntiAliasLevel = 1.0f;
};
extern SpriteModuleState g_spriteModule;
