// The resource built-ins of sprites, backgrounds, fonts and sounds: queries answer from the
// tables (a missing resource gives the row's own value), edits go through the tables and the
// resource records. Work on images that their subsystem does not have yet (grabs, surfaces,
// masks, saving, texture residence) and every sound says so once and answers as if the thing
// were absent.
#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Function/Function_Resource_Bodies.h"
#include "Files/Object/Collision.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/NotBuilt.h"

namespace {

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }
void SetText(ScriptValue& result, const char* text) { ScriptValue_SetString(&result, text != nullptr ? text : ""); }

int32_t Int(ScriptValue* args, int i) { return Arg_GetInt32(args, i); }
bool Bool(ScriptValue* args, int i) { return Arg_GetBool(args, i); }
bool Flag(ScriptValue* args, int i) { return Arg_GetInt32(args, i) > 0; }

void SayImagesNotBuilt() {
  NotBuilt_Say("SPRITES", "image work on sprites and backgrounds (grabs, surfaces, masks, saving, textures)",
               "these built-ins change nothing and answer as for a missing resource");
}
void SayAudioNotBuilt() {
  NotBuilt_Say("AUDIO", "sound playback and the sound resources", "no sound plays and every sound reads as missing");
}

// ---- Sprites ----------------------------------------------------------------------------------

using SpriteGetter = double (*)(const CSprite&);

// A numeric sprite query: -1 for a missing sprite, the flags included.
void SpriteQuery(ScriptValue& result, ScriptValue* args, SpriteGetter get) {
  const CSprite* const sprite = Sprite_Data(Int(args, 0));
  SetReal(result, sprite != nullptr ? get(*sprite) : -1.0);
}

// After a change of origin, box or precise flag: the boxes of the sprite's instances in the
// room, active and deactivated, are computed again.
void Sprite_MarkInstancesDirty(int32_t sprite) {
  if (g_RunRoom == nullptr) return;
  for (CInstance* i = g_RunRoom->m_active.first; i != nullptr; i = i->m_roomNext) {
    if (i->m_spriteIndex == sprite) i->MarkBoxDirty();
  }
  for (CInstance* i = g_RunRoom->m_deactivated.first; i != nullptr; i = i->m_roomNext) {
    if (i->m_spriteIndex == sprite) i->MarkBoxDirty();
  }
}

bool IsBitmap(const CSprite& sprite) { return sprite.kind == SPRITE_BITMAP; }

}  // namespace

void F_SpriteExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Sprite_Exists(Int(args, 0)) ? 1.0 : 0.0);
}
void F_SpriteGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetText(result, Sprite_Name(Int(args, 0)));
}
void F_SpriteGetNumber(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.frameCount); });
}
void F_SpriteGetWidth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.width); });
}
void F_SpriteGetHeight(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.height); });
}
void F_SpriteGetTransparent(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.transparent != 0 ? 1.0 : 0.0; });
}
void F_SpriteGetSmooth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.smooth != 0 ? 1.0 : 0.0; });
}
void F_SpriteGetPreload(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.preload != 0 ? 1.0 : 0.0; });
}
void F_SpriteGetXOffset(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.xOrigin); });
}
void F_SpriteGetYOffset(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.yOrigin); });
}
void F_SpriteGetBBoxMode(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.bboxMode); });
}
void F_SpriteGetBBoxLeft(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.bbox.left); });
}
void F_SpriteGetBBoxRight(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.bbox.right); });
}
void F_SpriteGetBBoxTop(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.bbox.top); });
}
void F_SpriteGetBBoxBottom(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return double(s.bbox.bottom); });
}
void F_SpriteGetPrecise(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.precise != 0 ? 1.0 : 0.0; });
}

void F_SpriteCollisionMask(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CSprite* const sprite = Sprite_Data(Int(args, 0));
  if (sprite == nullptr || sprite->frameCount < 1) return;
  if (!IsBitmap(*sprite)) {
    Error_Report("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  SayImagesNotBuilt();
}

void F_ResourceCacheSize(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, 0.0); }

void F_SpriteSetOffset(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  sprite->xOrigin = Int(args, 1);
  sprite->yOrigin = Int(args, 2);
  Sprite_MarkInstancesDirty(index);
}

void F_SpriteSetBBoxMode(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  const int32_t mode = Int(args, 1);
  if (mode >= 0) sprite->SetBBoxMode(mode);
  Sprite_MarkInstancesDirty(index);
}

void F_SpriteSetBBox(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  sprite->SetBoundingBox(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
  Sprite_MarkInstancesDirty(index);
}

// Vector sprites have no collision masks of their own, so they cannot be made precise.
void F_SpriteSetPrecise(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  const bool precise = Flag(args, 1);
  if (precise && !IsBitmap(*sprite)) {
    Error_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                 false);
    return;
  }
  sprite->precise = precise ? 1 : 0;
  Sprite_MarkInstancesDirty(index);
}

void F_SpriteSetAlphaFromSprite(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const CSprite* const dest = Sprite_Data(Int(args, 0));
  const CSprite* const source = Sprite_Data(Int(args, 1));
  if (dest == nullptr || source == nullptr) return;
  if (!IsBitmap(*dest)) {
    Error_Report(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite", false);
    return;
  }
  if (!IsBitmap(*source)) {
    Error_Report(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency "
        "from is a vector sprite",
        false);
    return;
  }
  SayImagesNotBuilt();
}

// The short form (6 arguments) loads without precise masks or preloading; any other count is
// the long form of 8.
void F_SpriteAdd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  const char* const file = Arg_GetString(args, 0);
  const int32_t frames = Int(args, 1);
  int32_t index;
  if (argc == 6) {
    index = Sprite_Add(file, frames, false, Flag(args, 2), Flag(args, 3), false, Int(args, 4), Int(args, 5));
  } else {
    index = Sprite_Add(file, frames, Flag(args, 2), Flag(args, 3), Flag(args, 4), Flag(args, 5), Int(args, 6),
                       Int(args, 7));
  }
  SetReal(result, index);
}

// 7 arguments: the short form (precise and preloaded); 9: the long form; any other count: -1.
void F_SpriteReplace(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!Sprite_Exists(index) || (argc != 7 && argc != 9)) {
    SetReal(result, -1.0);
    return;
  }
  const char* const file = Arg_GetString(args, 1);
  const int32_t frames = Int(args, 2);
  bool done;
  if (argc == 7) {
    done = Sprite_Replace(index, file, frames, true, Flag(args, 3), Flag(args, 4), true, Int(args, 5), Int(args, 6));
  } else {
    done = Sprite_Replace(index, file, frames, Flag(args, 3), Flag(args, 4), Flag(args, 5), Flag(args, 6), Int(args, 7),
                          Int(args, 8));
  }
  SetReal(result, done ? 1.0 : 0.0);
}

// The new sprite is made even when the grab gives no picture: it stays empty.
void F_SpriteCreateCapture(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayImagesNotBuilt();
  SetReal(result, Sprite_AddEmpty());
}
void F_SpriteAddFromScreen(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayImagesNotBuilt(); }
void F_SpriteAddFromSurface(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayImagesNotBuilt(); }

void F_ResourceUnsupported(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  g_RunnerLog->Output("unsupported function");
  SetReal(result, -1.0);
}

void F_SpriteSaveStrip(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayImagesNotBuilt(); }
void F_SpriteSave(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayImagesNotBuilt(); }
void F_SpriteMerge(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayImagesNotBuilt(); }

void F_SpriteDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  SetReal(result, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1.0 : 0.0) : -1.0);
}

void F_SpriteDuplicate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  const CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    SetReal(result, -1.0);
    return;
  }
  if (sprite->kind == SPRITE_VECTOR) {
    Error_Report("sprite_duplicate: not supported for vector sprites", false);
    return;
  }
  if (sprite->kind == SPRITE_SKELETON) {
    Error_Report("sprite_duplicate: not supported for skeleton based sprites", false);
    return;
  }
  SetReal(result, Sprite_Duplicate(index));
}

namespace {

// The refusal for a sprite of that kind in sprite_assign, or null when it may be assigned.
const char* AssignRefusal(const CSprite& dest, const CSprite& source) {
  if (dest.kind == SPRITE_VECTOR)
    return "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite";
  if (source.kind == SPRITE_VECTOR)
    return "sprite_assign: not supported for vector sprites - source sprite is a vector sprite";
  if (dest.kind == SPRITE_SKELETON) {
    return "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite";
  }
  if (source.kind == SPRITE_SKELETON) {
    return "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite";
  }
  return nullptr;
}

}  // namespace

void F_SpriteAssign(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t destIndex = Int(args, 0);
  const int32_t sourceIndex = Int(args, 1);
  const CSprite* const dest = Sprite_Data(destIndex);
  const CSprite* const source = Sprite_Data(sourceIndex);
  if (dest == nullptr || source == nullptr) {
    Error_Report("Cannot assign to or from non-existing sprite", false);
    return;
  }
  if (const char* const refusal = AssignRefusal(*dest, *source)) {
    Error_Report(refusal, false);
    return;
  }
  if (!Sprite_Assign(destIndex, sourceIndex)) Error_Report("Error assigning a sprite.", false);
}

void F_SpriteTextureResidence(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayImagesNotBuilt();
  SetReal(result, -1.0);
}

// ---- Backgrounds ------------------------------------------------------------------------------

namespace {

using BackgroundGetter = double (*)(const CBackground&);

void BackgroundQuery(ScriptValue& result, ScriptValue* args, BackgroundGetter get) {
  const CBackground* const background = Background_Data(Int(args, 0));
  SetReal(result, background != nullptr ? get(*background) : -1.0);
}

}  // namespace

void F_BackgroundExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Background_Exists(Int(args, 0)) ? 1.0 : 0.0);
}
void F_BackgroundGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetText(result, Background_Name(Int(args, 0)));
}
void F_BackgroundGetWidth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  BackgroundQuery(result, args, [](const CBackground& b) { return double(b.width); });
}
void F_BackgroundGetHeight(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  BackgroundQuery(result, args, [](const CBackground& b) { return double(b.height); });
}
void F_BackgroundGetTransparent(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  BackgroundQuery(result, args, [](const CBackground& b) { return b.transparent != 0 ? 1.0 : 0.0; });
}
void F_BackgroundGetSmooth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  BackgroundQuery(result, args, [](const CBackground& b) { return b.smooth != 0 ? 1.0 : 0.0; });
}
void F_BackgroundGetPreload(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  BackgroundQuery(result, args, [](const CBackground& b) { return b.preload != 0 ? 1.0 : 0.0; });
}

void F_BackgroundSetAlphaFromBackground(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  SayImagesNotBuilt();
}

// A picture of a colour or a gradient needs the image work: no background is made.
void F_BackgroundCreate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayImagesNotBuilt();
  SetReal(result, -1.0);
}

// The new background is made even when the grab gives no picture: it stays empty.
void F_BackgroundCreateCapture(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayImagesNotBuilt();
  SetReal(result, Background_AddEmpty());
}

// 5 arguments: the long form with preload; any other count: the short form (preloaded).
void F_BackgroundReplace(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!Background_Exists(index)) {
    Error_Report("Trying to replace non-existing background.", false);
    SetReal(result, 0.0);
    return;
  }
  const bool preload = argc == 5 ? Bool(args, 4) : true;
  SetReal(result, Background_Replace(index, Arg_GetString(args, 1), Bool(args, 2), Bool(args, 3), preload) ? 1.0 : 0.0);
}

// 3 arguments: the short form (preloaded); any other count: with preload.
void F_BackgroundAdd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const bool preload = argc == 3 ? true : Bool(args, 3);
  SetReal(result, Background_Add(Arg_GetString(args, 0), Bool(args, 1), Bool(args, 2), preload));
}

void F_BackgroundDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!Background_Exists(index)) {
    Error_Report("Trying to delete non-existing background.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Background_Delete(index) ? 1.0 : 0.0);
}

void F_BackgroundDuplicate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!Background_Exists(index)) {
    Error_Report("Trying to duplicate non-existing background.", false);
    SetReal(result, -1.0);
    return;
  }
  SetReal(result, Background_Duplicate(index));
}

void F_BackgroundAssign(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (!Background_Assign(Int(args, 0), Int(args, 1))) Error_Report("Error assigning a background.", false);
}

void F_BackgroundSave(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* const file = Arg_GetString(args, 1);
  if (!Background_Exists(Int(args, 0)) || file == nullptr || file[0] == '\0') {
    Error_Report("Trying to save non-existing background bitmap.", false);
    return;
  }
  SayImagesNotBuilt();
}

void F_BackgroundPrefetch(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayImagesNotBuilt();
  SetReal(result, -1.0);
}

// ---- Sounds -----------------------------------------------------------------------------------

void F_SoundExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayAudioNotBuilt();
  SetReal(result, 0.0);
}
void F_SoundGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayAudioNotBuilt();
  SetText(result, "<undefined>");
}
void F_SoundGetKind(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayAudioNotBuilt();
  SetReal(result, -1.0);
}
void F_SoundGetPreload(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayAudioNotBuilt();
  SetReal(result, 0.0);
}
void F_SoundCommand(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayAudioNotBuilt(); }
void F_SoundAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayAudioNotBuilt();
  SetReal(result, -1.0);
}
void F_SoundReplace(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayAudioNotBuilt();
  SetReal(result, 0.0);
}
void F_SoundDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayAudioNotBuilt();
  SetReal(result, 0.0);
}

// ---- Fonts ------------------------------------------------------------------------------------

namespace {

using FontGetter = double (*)(const CFontOZ&);

void FontQuery(ScriptValue& result, ScriptValue* args, FontGetter get, double missing) {
  const CFontOZ* const font = Font_Data(Int(args, 0));
  SetReal(result, font != nullptr ? get(*font) : missing);
}

}  // namespace

void F_FontExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Font_Exists(Int(args, 0)) ? 1.0 : 0.0);
}
void F_FontGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetText(result, Font_Name(Int(args, 0)));
}
void F_FontGetFontName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const CFontOZ* const font = Font_Data(Int(args, 0));
  SetText(result, font != nullptr ? font->Name() : "");
}
void F_FontGetSize(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  FontQuery(
      result, args, [](const CFontOZ& f) { return double(f.size); }, 0.0);
}
void F_FontGetBold(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  FontQuery(
      result, args, [](const CFontOZ& f) { return f.bold != 0 ? 1.0 : 0.0; }, 0.0);
}
void F_FontGetItalic(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  FontQuery(
      result, args, [](const CFontOZ& f) { return f.italic != 0 ? 1.0 : 0.0; }, 0.0);
}
void F_FontGetFirst(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  FontQuery(
      result, args, [](const CFontOZ& f) { return double(f.first); }, -1.0);
}
void F_FontGetLast(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  FontQuery(
      result, args, [](const CFontOZ& f) { return double(f.last); }, -1.0);
}

void F_FontAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result,
          Font_Add(Arg_GetString(args, 0), Int(args, 1), Bool(args, 2), Bool(args, 3), Int(args, 4), Int(args, 5)));
}

void F_FontReplace(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!Font_Exists(index)) {
    Error_Report("Trying to replace non-existing font.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Font_Replace(index, Arg_GetString(args, 1), Int(args, 2), Bool(args, 3), Bool(args, 4), Int(args, 5),
                               Int(args, 6))
                      ? 1.0
                      : 0.0);
}

void F_FontAddSprite(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t sprite = Int(args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.", false);
    SetReal(result, -1.0);
    return;
  }
  SetReal(result, Font_AddSprite(sprite, Int(args, 1), Bool(args, 2), Int(args, 3)));
}

void F_FontAddSpriteExt(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t sprite = Int(args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.", false);
    SetReal(result, -1.0);
    return;
  }
  SetReal(result, Font_AddSpriteExt(sprite, Arg_GetString(args, 1), Bool(args, 2), Int(args, 3)));
}

namespace {

// The checks of the sprite-font replacements: a missing font is reported and the replacement
// goes on (the table refuses an index outside it); a missing sprite ends it.
bool CanReplaceFromSprite(int32_t font, int32_t sprite) {
  if (!Font_Exists(font)) Error_Report("Trying to replace non-existing font.", false);
  if (Sprite_Exists(sprite)) return true;
  Error_Report("Trying to replace font from non-existing sprite.", false);
  return false;
}

}  // namespace

void F_FontReplaceSprite(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t font = Int(args, 0);
  const int32_t sprite = Int(args, 1);
  const bool done =
      CanReplaceFromSprite(font, sprite) && Font_ReplaceSprite(font, sprite, Int(args, 2), Bool(args, 3), Int(args, 4));
  SetReal(result, done ? 1.0 : 0.0);
}

void F_FontReplaceSpriteExt(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t font = Int(args, 0);
  const int32_t sprite = Int(args, 1);
  const bool done = CanReplaceFromSprite(font, sprite) &&
                    Font_ReplaceSpriteExt(font, sprite, Arg_GetString(args, 2), Bool(args, 3), Int(args, 4));
  SetReal(result, done ? 1.0 : 0.0);
}

void F_FontDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!Font_Exists(index)) {
    Error_Report("Trying to delete non-existing font.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Font_Delete(index) ? 1.0 : 0.0);
}
