#pragma once
// The bodies of the sprite and background drawing built-ins and the plain entry points through
// which compiled game code draws sprites. Each checks its resource ("Trying to draw non-existing
// sprite." / "... background.", not fatal), reads its arguments and calls one drawing operation
// of the sprite or background; none sets a result. In version-2 data the background built-ins
// draw frame 0 of a sprite. Main thread only.
#include <cstdint>

#include "Files/Code/Function.h"

class CInstance;

#define DRAW_BUILTIN(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

DRAW_BUILTIN(F_DrawSprite);
DRAW_BUILTIN(F_DrawSpriteExt);
DRAW_BUILTIN(F_DrawSpriteStretched);
DRAW_BUILTIN(F_DrawSpriteStretchedExt);
DRAW_BUILTIN(F_DrawSpritePart);
DRAW_BUILTIN(F_DrawSpritePartExt);
DRAW_BUILTIN(F_DrawSpriteGeneral);
DRAW_BUILTIN(F_DrawSpriteTiled);
DRAW_BUILTIN(F_DrawSpriteTiledExt);
DRAW_BUILTIN(F_DrawSpritePos);
DRAW_BUILTIN(F_DrawSelf);
DRAW_BUILTIN(F_DrawBackground);
DRAW_BUILTIN(F_DrawBackgroundExt);
DRAW_BUILTIN(F_DrawBackgroundStretched);
DRAW_BUILTIN(F_DrawBackgroundStretchedExt);
DRAW_BUILTIN(F_DrawBackgroundPart);
DRAW_BUILTIN(F_DrawBackgroundPartExt);
DRAW_BUILTIN(F_DrawBackgroundGeneral);
DRAW_BUILTIN(F_DrawBackgroundTiled);
DRAW_BUILTIN(F_DrawBackgroundTiledExt);

#undef DRAW_BUILTIN

// draw_sprite_ext's reals entry: a call of nine reals naming a bitmap sprite draws it without
// the argument copies; any other call (a missing sprite's report among them) goes to the body.
ScriptValue* DrawSpriteExtReals(BuiltinFunction* record, CInstance* self, CInstance* other, ScriptValue* result,
                                int argc, ScriptValue** args);

// Compiled code's entry points (the calling instance as self). A frame below 0 is the instance's
// image_index truncated toward zero.
void Draw_Self(CInstance* self);
void Draw_Sprite(CInstance* self, int32_t sprite, int32_t frame, float x, float y);
