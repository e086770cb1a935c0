/*
 * Draws sprites and backgrounds on behalf of script calls and compiled code. A script body first
 * checks its argument count, then finds its resource and makes one drawing call on it. Most sprite
 * bodies use SpriteAndFrame, which also settles the frame; background bodies use FindBackground,
 * which fills one of two pointers that the body then branches on. The stretched, part and tiled
 * forms without colour arguments pass white and the current draw alpha, while their Ext forms take
 * both from the script. Tiled forms also depend on the running room for their area, and Draw_Self
 * brackets its drawing with a skeleton mark.
 */
#include "Files/Function/Function_Graphics_Draw.h"

#include <cmath>
#include <string>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Instance.h"
#include "Files/Graphics/Colour.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr const char* kNoSprite = "Trying to draw non-existing sprite.";
constexpr const char* kNoBackground = "Trying to draw non-existing background.";

// Callers pass one more than the highest position they read, so a new argument in a body means
// raising its number too. A shorter call draws nothing and reports nothing.
bool Has(int argc, int needed) { return argc >= needed; }
float F(const ScriptValue* args, int position) { return Arg_GetFloat(args, position); }
uint32_t C(const ScriptValue* args, int position) { return static_cast<uint32_t>(Arg_GetInt32(args, position)); }
// Without a running room the size is 0, which spares the tiled built-ins a null check of their
// own.
float RoomWidth() { return g_RunRoom ? static_cast<float>(g_RunRoom->m_width) : 0.0f; }
float RoomHeight() { return g_RunRoom ? static_cast<float>(g_RunRoom->m_height) : 0.0f; }

// The instance's image_index rounded down (or toward zero), 0 when it is not a usable number.
int32_t InstanceFrame(const CInstance* self, bool towardZero = false) {
  // Without an instance the index counts as 0, so a negative frame argument then ends up as frame
  // 0.
  const float index = self ? self->m_imageIndex : 0.0f;
  // This must come before the cast: converting a NaN, an infinity or a float outside the int32
  // range is undefined behaviour. The limit of 2.0e9 lies just inside that range.
  if (!std::isfinite(index) || std::fabs(index) >= 2.0e9f) return 0;
  // The two roundings differ only below zero: 2.7 gives 2 either way, but -0.5 gives -1 with floor
  // and 0 with trunc.
  return static_cast<int32_t>(towardZero ? std::trunc(index) : std::floor(index));
}

// The sprite of argument 0 and the frame of argument 1 (below 0: the instance's image_index
// rounded down); null after the report for a missing sprite.
const CSprite* SpriteAndFrame(CInstance* self, const ScriptValue* args, int32_t* frame) {
  // The index is tested before the data is fetched, and a null from either step ends in the same
  // report below.
  const CSprite* sprite = Sprite_Exists(Arg_GetInt32(args, 0)) ? Sprite_Data(Arg_GetInt32(args, 0)) : nullptr;
  if (!sprite) {
    Error_Report(kNoSprite, false);
    return nullptr;
  }
  *frame = Arg_GetInt32(args, 1);
  // A frame argument of -1 with an image_index of 3.8 gives 3. The outcome can still be negative,
  // since -0.5 floors to -1, and it is handed to the sprite like that.
  if (*frame < 0) *frame = InstanceFrame(self);
  return sprite;
}

// Vector and skeleton sprites are refused by the part, general and pos built-ins.
bool BitmapOnly(const CSprite& sprite, const char* builtin) {
  if (sprite.kind == SPRITE_BITMAP) return true;
  // Any kind that is neither bitmap nor vector gets the skeleton wording, so a new sprite kind
  // would need its own case here.
  const std::string text =
      std::string(builtin) + (sprite.kind == SPRITE_VECTOR ? ": not supported for vector sprites"
                                                           : ": not supported for skeleton based sprites");
  Error_Report(text.c_str(), false);
  return false;
}

// What a background built-in draws: a background (version-1 data) or a sprite's frame 0.
struct BackgroundTarget {
  // At most one of the two pointers is set, and exactly one once FindBackground has returned true.
  // Callers therefore test background and otherwise use sprite without a check.
  const CBackground* background = nullptr;
  const CSprite* sprite = nullptr;
};

// Reads argument 0 straight away, so callers test the argument count first; the order of their ||
// conditions takes care of that. On false the report has already been made and the caller just
// returns.
bool FindBackground(const ScriptValue* args, BackgroundTarget* target) {
  const int32_t index = Arg_GetInt32(args, 0);
  // The same script number is a sprite index in version-2 mode and a background index otherwise.
  if (GameHeader_Version2Mode()) {
    target->sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  } else {
    target->background = Background_Exists(index) ? Background_Data(index) : nullptr;
  }
  if (target->background || target->sprite) return true;
  // The text speaks of a background in version-2 mode too, where the index was looked up among the
  // sprites.
  Error_Report(kNoBackground, false);
  return false;
}

}  // namespace

// ---- Sprites ----------------------------------------------------------------------------------

void F_DrawSprite(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 4)) return;
  // DrawSimple is given no scale, angle, colour or alpha, unlike the Draw call of the Ext form.
  if (const CSprite* sprite = SpriteAndFrame(self, args, &frame)) sprite->DrawSimple(frame, F(args, 2), F(args, 3));
}

void F_DrawSpriteExt(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 9)) return;
  if (const CSprite* sprite = SpriteAndFrame(self, args, &frame)) {
    // Draw takes position, both scales, angle, blend colour and alpha, in the order Draw_Self
    // fills from the instance fields.
    sprite->Draw(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), C(args, 7), F(args, 8));
  }
}

// Here args is an array of pointers, one for each argument, not the contiguous block the bodies
// take. That is why each read below uses position 0 of its own pointer. All the checks that can
// hand the call to the ordinary body come before result is touched, so that body finds it
// unchanged.
ScriptValue* DrawSpriteExtReals(BuiltinFunction* record, CInstance* self, CInstance* other, ScriptValue* result,
                                int argc, ScriptValue** args) {
  constexpr int kArguments = 9;
  static_assert(VALUE_REAL == 0, "the kinds of all-real arguments together are 0");
  if (argc < kArguments) return VM_CallBuiltinBody(record, self, other, result, argc, args);
  uint32_t kinds = 0;
  // OR-ing the kinds tests all nine at once: as the real kind is 0, a single argument of another
  // kind leaves a nonzero bit.
  for (int i = 0; i < kArguments; ++i) kinds |= args[i]->Kind();
  if (kinds != VALUE_REAL) return VM_CallBuiltinBody(record, self, other, result, argc, args);
  // The body's reads of the same reals: Arg_GetInt32 and Arg_GetFloat take a real in line.
  const int32_t index = Arg_GetInt32(args[0], 0);
  // A missing sprite is not reported at this point; the fallback below runs the body, which makes
  // the report once.
  const CSprite* const sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (sprite == nullptr || sprite->kind != SPRITE_BITMAP)
    return VM_CallBuiltinBody(record, self, other, result, argc, args);
  int32_t frame = Arg_GetInt32(args[1], 0);
  if (frame < 0) frame = InstanceFrame(self);
  // The old value has to be released before the next lines overwrite its payload and kind. The
  // result is then undefined, as this built-in yields no value.
  if (ScriptValue_IsReleasingKind(result->Kind())) ScriptValue_Free(result);
  result->i64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
  sprite->Draw(frame, F(args[2], 0), F(args[3], 0), F(args[4], 0), F(args[5], 0), F(args[6], 0), C(args[7], 0),
               F(args[8], 0));
  return result;
}

void F_DrawSpriteStretched(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 6)) return;
  if (const CSprite* sprite = SpriteAndFrame(self, args, &frame)) {
    // Arguments 2 to 5 are position and size.
    sprite->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite, GR_Draw_GetAlpha());
  }
}

void F_DrawSpriteStretchedExt(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 8)) return;
  if (const CSprite* sprite = SpriteAndFrame(self, args, &frame)) {
    sprite->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
  }
}

void F_DrawSpritePart(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 8)) return;
  const CSprite* sprite = SpriteAndFrame(self, args, &frame);
  // The null test comes first, because BitmapOnly takes a reference. Either failure has already
  // been reported, so the body leaves quietly.
  if (!sprite || !BitmapOnly(*sprite, "draw_sprite_part")) return;
  // The two 1.0f values are the scales that draw_sprite_part_ext reads from arguments 8 and 9.
  sprite->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1.0f, 1.0f, kWhite,
                   GR_Draw_GetAlpha());
}

void F_DrawSpritePartExt(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 12)) return;
  const CSprite* sprite = SpriteAndFrame(self, args, &frame);
  if (!sprite || !BitmapOnly(*sprite, "draw_sprite_part_ext")) return;
  sprite->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                   F(args, 9), C(args, 10), F(args, 11));
}

void F_DrawSpriteGeneral(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 16)) return;
  const CSprite* sprite = SpriteAndFrame(self, args, &frame);
  if (!sprite || !BitmapOnly(*sprite, "draw_sprite_general")) return;
  // Four separate colours are followed by a single alpha shared by the whole piece.
  sprite->DrawGeneral(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                      F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13), C(args, 14), F(args, 15));
}

void F_DrawSpriteTiled(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 4)) return;
  if (const CSprite* sprite = SpriteAndFrame(self, args, &frame)) {
    // The area runs from 0, 0 to the room's size, whatever view is in use; arguments 2 and 3 only
    // place the pattern.
    sprite->DrawTiled(frame, F(args, 2), F(args, 3), 1.0f, 1.0f, true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(),
                      kWhite, GR_Draw_GetAlpha());
  }
}

void F_DrawSpriteTiledExt(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  int32_t frame = 0;
  if (!Has(argc, 8)) return;
  if (const CSprite* sprite = SpriteAndFrame(self, args, &frame)) {
    sprite->DrawTiled(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0.0f, 0.0f, RoomWidth(),
                      RoomHeight(), C(args, 6), F(args, 7));
  }
}

void F_DrawSpritePos(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 11)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  // Looks the sprite up itself instead of calling SpriteAndFrame, so a negative frame is not
  // replaced by the instance's image_index.
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (!sprite) {
    Error_Report(kNoSprite, false);
    return;
  }
  if (!BitmapOnly(*sprite, "draw_sprite_pos")) return;
  // The colour has its top byte set as well, unlike kWhite, while the alpha travels separately in
  // argument 10.
  sprite->DrawPos(Arg_GetInt32(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                  F(args, 8), F(args, 9), 0xFFFFFFFFu, F(args, 10));
}

void F_DrawSelf(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) { Draw_Self(self); }

// ---- Backgrounds ------------------------------------------------------------------------------

void F_DrawBackground(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  // Backgrounds have no frame argument, so every later argument sits one position earlier than in
  // the sprite built-in of the same form.
  if (!Has(argc, 3) || !FindBackground(args, &t)) return;
  if (t.background) {
    t.background->Draw(F(args, 1), F(args, 2));
  } else {
    t.sprite->DrawSimple(0, F(args, 1), F(args, 2));
  }
}

void F_DrawBackgroundExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  if (!Has(argc, 8) || !FindBackground(args, &t)) return;
  if (t.background) {
    t.background->DrawExt(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
  } else {
    // Both branches must read the same positions in the same order, or a script would draw
    // differently depending on the data version; the sprite call only adds frame 0 in front.
    t.sprite->Draw(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
  }
}

void F_DrawBackgroundStretched(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  if (!Has(argc, 5) || !FindBackground(args, &t)) return;
  if (t.background) {
    t.background->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), kWhite, GR_Draw_GetAlpha());
  } else {
    t.sprite->DrawStretched(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), kWhite, GR_Draw_GetAlpha());
  }
}

void F_DrawBackgroundStretchedExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  if (!Has(argc, 7) || !FindBackground(args, &t)) return;
  if (t.background) {
    t.background->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
  } else {
    t.sprite->DrawStretched(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
  }
}

void F_DrawBackgroundPart(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  if (!Has(argc, 7) || !FindBackground(args, &t)) return;
  if (t.background) {
    t.background->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1.0f, 1.0f, kWhite,
                           GR_Draw_GetAlpha());
  } else {
    // The sprite is not put through BitmapOnly here, unlike in draw_sprite_part; its kind is left
    // to DrawPart.
    t.sprite->DrawPart(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1.0f, 1.0f, kWhite,
                       GR_Draw_GetAlpha());
  }
}

void F_DrawBackgroundPartExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  if (!Has(argc, 11) || !FindBackground(args, &t)) return;
  if (t.background) {
    t.background->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                           F(args, 8), C(args, 9), F(args, 10));
  } else {
    t.sprite->DrawPart(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                       F(args, 8), C(args, 9), F(args, 10));
  }
}

void F_DrawBackgroundGeneral(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  if (!Has(argc, 15) || !FindBackground(args, &t)) return;
  if (t.background) {
    t.background->DrawGeneral(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                              F(args, 8), F(args, 9), C(args, 10), C(args, 11), C(args, 12), C(args, 13), F(args, 14));
  } else {
    // Nor does this form test the sprite's kind before drawing.
    t.sprite->DrawGeneral(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                          F(args, 8), F(args, 9), C(args, 10), C(args, 11), C(args, 12), C(args, 13), F(args, 14));
  }
}

void F_DrawBackgroundTiled(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  if (!Has(argc, 3) || !FindBackground(args, &t)) return;
  if (t.background) {
    // As with tiled sprites, the area is the whole room and the scales are 1.
    t.background->DrawTiled(F(args, 1), F(args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(),
                            kWhite, GR_Draw_GetAlpha());
  } else {
    t.sprite->DrawTiled(0, F(args, 1), F(args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(),
                        kWhite, GR_Draw_GetAlpha());
  }
}

void F_DrawBackgroundTiledExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BackgroundTarget t;
  if (!Has(argc, 7) || !FindBackground(args, &t)) return;
  if (t.background) {
    t.background->DrawTiled(F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0.0f, 0.0f, RoomWidth(),
                            RoomHeight(), C(args, 5), F(args, 6));
  } else {
    t.sprite->DrawTiled(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0.0f, 0.0f, RoomWidth(),
                        RoomHeight(), C(args, 5), F(args, 6));
  }
}

// ---- Compiled code ----------------------------------------------------------------------------

void Draw_Self(CInstance* self) {
  // No instance means no drawing and no report, whereas an instance whose sprite index is not
  // valid is reported below.
  if (!self) return;
  const CSprite* sprite = Sprite_Exists(self->m_spriteIndex) ? Sprite_Data(self->m_spriteIndex) : nullptr;
  if (!sprite) {
    Error_Report(kNoSprite, false);
    return;
  }
  // The mark is set only after the sprite is known to exist, so the early returns above never
  // leave it behind.
  Skeleton_MarkDrawn(self);
  // Uses the floored image_index, while Draw_Sprite truncates it.
  sprite->Draw(InstanceFrame(self), self->m_x, self->m_y, self->m_imageXScale, self->m_imageYScale, self->m_imageAngle,
               self->m_imageBlend, self->m_imageAlpha);
  // Pairs with the call above so that the mark covers this one Draw; a return added between them
  // would leave the instance marked.
  Skeleton_MarkDrawn(nullptr);
}

void Draw_Sprite(CInstance* self, int32_t spriteIndex, int32_t frame, float x, float y) {
  const CSprite* sprite = Sprite_Exists(spriteIndex) ? Sprite_Data(spriteIndex) : nullptr;
  if (!sprite) {
    Error_Report(kNoSprite, false);
    return;
  }
  // An image_index of -0.5 gives frame 0 here but -1 through draw_sprite, which floors. With no
  // instance a negative frame goes to the sprite as it is.
  if (frame < 0 && self) frame = InstanceFrame(self, true);
  sprite->DrawSimple(frame, x, y);
}
