// The resource built-ins of sprites, backgrounds, fonts and sounds: queries answer from the
// tables (a missing resource gives the row's own value), edits go through the tables and the
// resource records, images come from the screen or a surface and go to PNG files in the save
// area, and sounds answer from the audio system or the legacy sounds by the game's audio switch.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Array.h"
#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Function/Function_Resource_Bodies.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Object/Collision.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }
// A null text becomes an empty string here, so the name queries can pass a table's answer straight
// on without testing it themselves.
void SetText(ScriptValue& result, const char* text) { ScriptValue_SetString(&result, text != nullptr ? text : ""); }

int32_t Int(ScriptValue* args, int i) { return Arg_GetInt32(args, i); }
bool Bool(ScriptValue* args, int i) { return Arg_GetBool(args, i); }
// Reads the argument as an integer and asks for more than zero, so -1 counts as false here, while
// Bool leaves that decision to Arg_GetBool. The sprite rows take their switches through Flag, the
// sound and font rows through Bool, and the background rows use both; swapping one helper for the
// other can change what a script's negative value means.
bool Flag(ScriptValue* args, int i) { return Arg_GetInt32(args, i) > 0; }

// ---- Images ----------------------------------------------------------------------------------

using ImagePointer = std::unique_ptr<TBitmap>;

// The rectangle x, y, w, h of the screen from args[first] on; null when nothing can be read.
ImagePointer GrabScreen(ScriptValue* args, int first) {
  // The grabbed bitmap is owned by the returned pointer and goes away with the caller's local.
  // Four arguments are used up, so whatever follows the rectangle starts at first + 4.
  return ImagePointer(
      GR_D3D_GrabScreen(Int(args, first), Int(args, first + 1), Int(args, first + 2), Int(args, first + 3)));
}

// The surface at args[first] and its rectangle after it; null for a surface that cannot be read.
ImagePointer GrabSurface(ScriptValue* args, int first) {
  // Takes five arguments, one more than the screen grab: with first = 1 the surface is at 1, the
  // rectangle at 2 to 5, and the next free argument is 6. The result is owned in the same way as a
  // screen grab.
  return ImagePointer(GR_Surface_GetBitmap(Int(args, first), Int(args, first + 1), Int(args, first + 2),
                                           Int(args, first + 3), Int(args, first + 4)));
}

// Writes an image of bytes R, G, B, A (as the frame and background bitmaps give them) to a PNG
// file in the save area; nothing without a file name.
void WritePng(const char* file, const TBitmap& image) {
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  // Tested before any size is computed, because a negative width or height would turn into a huge
  // unsigned number in the casts below. A refused image is dropped without a message; callers that
  // want one must give it themselves.
  if (file == nullptr || file[0] == '\0' || image.Data() == nullptr || width < 1 || height < 1) return;
  // Four bytes a pixel, widened before the product. An image 3 wide and 2 high gives rows of 12
  // bytes and a buffer of 24, with row 1 starting at byte 12.
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> rgba(rowBytes * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    // Copied row by row because the bitmap's pitch may be larger than the packed row: with a pitch
    // of 16 and rows of 12 bytes, the last 4 bytes of each source row are left out. The PNG writer
    // gets no pitch, so the buffer handed to it is tightly packed.
    std::memcpy(&rgba[rowBytes * static_cast<size_t>(y)], image.Data() + static_cast<int64_t>(y) * image.Pitch(),
                rowBytes);
  }
  write_png_file(file, rgba.data(), width, height);
}

// The device texture behind a script's texture value (a texture id or a page handle), or null.
Texture* TextureOf(int64_t value) { return GR_Texture_Get(TexturePage_ResolveTextureArgument(value)); }

// The direction of a texture request, handed down from the script rows so that prefetch and flush
// share the same checks, loops and messages.
enum class Residence { kPrefetch, kFlush };

// The last step of the prefetch and flush rows, for one texture. A null texture is passed over
// silently, so a resource without a device texture does not turn the row's answer into a failure.
void ApplyResidence(Texture* texture, Residence residence) {
  if (texture == nullptr) return;
  if (residence == Residence::kPrefetch) {
    GR_D3D_PrefetchTexture(texture);
  } else {
    GR_D3D_FlushTexture(texture);
  }
}

// ---- Sprites ----------------------------------------------------------------------------------

using SpriteGetter = double (*)(const CSprite&);

// A numeric sprite query: -1 for a missing sprite, the flags included.
void SpriteQuery(ScriptValue& result, ScriptValue* args, SpriteGetter get) {
  // The getter runs only for a sprite that was found, so the small functions passed in need no
  // null test. They capture nothing, which is what lets them convert to the plain function pointer
  // type. A flag query therefore has three answers: 1, 0, or -1 for no sprite.
  const CSprite* const sprite = Sprite_Data(Int(args, 0));
  SetReal(result, sprite != nullptr ? get(*sprite) : -1.0);
}

// After a change of origin, box, masks or frames: the boxes of the sprite's instances in the
// room, active and deactivated, are computed again.
void Sprite_MarkInstancesDirty(int32_t sprite) {
  // Without a running room there are no instance lists to walk; the edit of the sprite itself
  // still stands.
  if (g_RunRoom == nullptr) return;
  for (CInstance* i = g_RunRoom->m_active.first; i != nullptr; i = i->m_roomNext) {
    if (i->m_spriteIndex == sprite) i->MarkBoxDirty();
  }
  // Deactivated instances are in a list of their own, linked through the same m_roomNext field.
  // Leaving them out would let one come back later with a box worked out from the old sprite.
  for (CInstance* i = g_RunRoom->m_deactivated.first; i != nullptr; i = i->m_roomNext) {
    if (i->m_spriteIndex == sprite) i->MarkBoxDirty();
  }
}

// True for one kind only: vector and skeleton sprites both fail it, so each row guarded by it
// turns both away.
bool IsBitmap(const CSprite& sprite) { return sprite.kind == SPRITE_BITMAP; }

}  // namespace

void F_SpriteExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // Existence answers 0 for an unknown index, not the -1 that the numeric queries give.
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
  // The stored flag may be any nonzero number; scripts get exactly 1 or 0 from it, as in the other
  // flag queries.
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
  // The four edges come from the sprite's stored box as it stands; the query computes nothing and
  // looks at no instance.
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

// Rebuilds the masks of a bitmap sprite from the script's settings: a switch at argument 1, then
// seven integers at 2 to 8, handed on in the script's order. It answers nothing, whether it
// succeeds or not.
void F_SpriteCollisionMask(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CSprite* const sprite = Sprite_Data(Int(args, 0));
  // A sprite without frames leaves here, before the kind is looked at, so an empty sprite of
  // another kind ends silently and not with the error below.
  if (sprite == nullptr || sprite->frameCount < 1) return;
  if (!IsBitmap(*sprite)) {
    Error_Report("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  // Set before the masks are built, so the sprite is already marked precise while
  // Sprite_SetCollisionMask works on it.
  sprite->precise = 1;
  Sprite_SetCollisionMask(*sprite, Flag(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5), Int(args, 6),
                          Int(args, 7), Int(args, 8));
  // Comes last, since the instances' boxes depend on the sprite as it is after the change.
  Sprite_MarkInstancesDirty(Int(args, 0));
}

// A constant answer: no argument is read and no table is asked.
void F_ResourceCacheSize(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, 0.0); }

void F_SpriteSetOffset(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  // The origin is stored as whole numbers and is not held to the sprite's size, so negative values
  // and points beyond the edges are kept as given.
  sprite->xOrigin = Int(args, 1);
  sprite->yOrigin = Int(args, 2);
  // An instance's box lies relative to the sprite's origin, so moving the origin makes the boxes
  // already computed stale.
  Sprite_MarkInstancesDirty(index);
}

void F_SpriteSetBBoxMode(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  const int32_t mode = Int(args, 1);
  // A negative mode leaves the sprite's current mode alone, yet the instances are still marked
  // below; that costs a recomputation but changes no setting.
  if (mode >= 0) sprite->SetBBoxMode(mode);
  Sprite_MarkInstancesDirty(index);
}

void F_SpriteSetBBox(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  // The record takes the four numbers in the script's order. The instances are marked only
  // afterwards, so that no box is worked out from the old edges.
  sprite->SetBoundingBox(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
  Sprite_MarkInstancesDirty(index);
}

// Vector sprites have no collision masks of their own, so they cannot be made precise.
void F_SpriteSetPrecise(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  const bool precise = Flag(args, 1);
  // Only switching precision on is limited to bitmap sprites. Switching it off goes through for
  // any kind, so a script may clear it without knowing what the sprite is.
  if (precise && !IsBitmap(*sprite)) {
    Error_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                 false);
    return;
  }
  sprite->precise = precise ? 1 : 0;
  Sprite_MarkInstancesDirty(index);
}

void F_SpriteSetAlphaFromSprite(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The first sprite is changed and the second only read. If either is missing the row ends
  // without a message, while a wrong kind is reported.
  CSprite* const dest = Sprite_Data(Int(args, 0));
  const CSprite* const source = Sprite_Data(Int(args, 1));
  if (dest == nullptr || source == nullptr) return;
  // The destination is tested before the source, so when both are of the wrong kind only the
  // message about the destination appears.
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
  dest->SetAlphaFromSprite(*source);
}

// The short form (6 arguments) loads without precise masks or preloading; any other count is
// the long form of 8.
void F_SpriteAdd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Gives the result a value before the file is loaded; the index from Sprite_Add replaces it at
  // the end.
  SetReal(result, -1.0);
  const char* const file = Arg_GetString(args, 0);
  const int32_t frames = Int(args, 1);
  int32_t index;
  // The two layouts differ in where the origin sits. Short: switches at 2 and 3, origin at 4 and
  // 5. Long: switches at 2 to 5, origin at 6 and 7. In the short form the switches at 2 and 3 land
  // in the fourth and fifth parameters of Sprite_Add, between the two fixed values.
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
  // Checks the count before reading past the index, so no argument is taken from a layout that
  // does not fit. The -1 given here is distinct from the 0 of a replacement that was tried and
  // failed.
  if (!Sprite_Exists(index) || (argc != 7 && argc != 9)) {
    SetReal(result, -1.0);
    return;
  }
  const char* const file = Arg_GetString(args, 1);
  const int32_t frames = Int(args, 2);
  bool done;
  // The short form fixes precise and preload to true, the opposite of the short form of
  // F_SpriteAdd, which fixes both to false. Here the switches are at 3 and 4 with the origin at 5
  // and 6; in the long form they are at 3 to 6 with the origin at 7 and 8.
  if (argc == 7) {
    done = Sprite_Replace(index, file, frames, true, Flag(args, 3), Flag(args, 4), true, Int(args, 5), Int(args, 6));
  } else {
    done = Sprite_Replace(index, file, frames, Flag(args, 3), Flag(args, 4), Flag(args, 5), Flag(args, 6), Int(args, 7),
                          Int(args, 8));
  }
  SetReal(result, done ? 1.0 : 0.0);
}

// The new sprite is made even when the grab gives no picture: it stays empty. 8 arguments: the
// short form x, y, w, h, removeback, smooth, xorig, yorig (precise, preloaded, keeping the grab's
// alpha unless its background goes); any other count: the long form x, y, w, h, precise,
// transparent, smooth, preload, xorig, yorig (opaque).
void F_SpriteCreateFromScreen(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Sprite_AddEmpty();
  // The answer is set before the grab, so a script gets the new index, and has to delete that
  // sprite itself, even when no picture comes.
  SetReal(result, index);
  const ImagePointer image = GrabScreen(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (image == nullptr || sprite == nullptr) return;
  if (argc == 8) {
    // One switch drives two parameters: with removeback 1 the background is made transparent and
    // the grab's own alpha is dropped; with 0 the picture keeps the alpha it came with.
    const bool removeBack = Flag(args, 4);
    sprite->CreateFromBitmap(*image, true, removeBack, Flag(args, 5), true, Int(args, 6), Int(args, 7), !removeBack);
  } else {
    sprite->CreateFromBitmap(*image, Flag(args, 4), Flag(args, 5), Flag(args, 6), Flag(args, 7), Int(args, 8),
                             Int(args, 9), false);
  }
}

// As from the screen, from a surface. 11 arguments: the long form surface, x, y, w, h, precise,
// transparent, smooth, preload, xorig, yorig (keeping the surface's alpha); any other count: the
// short form surface, x, y, w, h, removeback, smooth, xorig, yorig (precise, not preloaded).
void F_SpriteCreateFromSurface(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Sprite_AddEmpty();
  SetReal(result, index);
  // The surface takes the first argument, so everything after it sits one place further on than in
  // the screen version.
  const ImagePointer image = GrabSurface(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (image == nullptr || sprite == nullptr) return;
  // Here the long form is the one recognised by its count, while the screen version recognises its
  // short form. A call with an unexpected count therefore falls into the opposite branch in the
  // two functions.
  if (argc == 11) {
    sprite->CreateFromBitmap(*image, Flag(args, 5), Flag(args, 6), Flag(args, 7), Flag(args, 8), Int(args, 9),
                             Int(args, 10), true);
  } else {
    const bool removeBack = Flag(args, 5);
    // The short form does not preload, unlike the short form from the screen; its last parameter
    // again follows from removeback, as there.
    sprite->CreateFromBitmap(*image, true, removeBack, Flag(args, 6), false, Int(args, 7), Int(args, 8), !removeBack);
  }
}

namespace {

// One more frame for an existing bitmap sprite (args[0]) from the grab of the arguments from 1 on,
// when it gives a picture; removeback and smooth follow them.
void AddGrabbedFrame(ScriptValue* args, const char* refusal, ImagePointer (*grab)(ScriptValue*, int),
                     int removeBackAt) {
  // The source of the picture is passed in as a function, and removeBackAt says where its
  // arguments end: 5 after the screen's four numbers, 6 after the surface and its four. The smooth
  // switch is read from the place just after that.
  const int32_t index = Int(args, 0);
  CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  if (!IsBitmap(*sprite)) {
    Error_Report(refusal, false);
    return;
  }
  // The grab waits until the sprite has been found and accepted, so a refused call reads nothing
  // back from the screen or surface.
  const ImagePointer image = grab(args, 1);
  if (image == nullptr) return;
  const bool removeBack = Flag(args, removeBackAt);
  sprite->AddFromBitmap(*image, removeBack, Flag(args, removeBackAt + 1), !removeBack);
  // Reached only when a frame was handed to the sprite; a failed grab leaves the instances' boxes
  // as they were.
  Sprite_MarkInstancesDirty(index);
}

}  // namespace

void F_SpriteAddFromScreen(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  AddGrabbedFrame(args, "sprite_add_from_screen: not supported with vector sprites", GrabScreen, 5);
}
void F_SpriteAddFromSurface(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  AddGrabbedFrame(args, "sprite_add_from_surface: not supported with vector sprites", GrabSurface, 6);
}

void F_ResourceUnsupported(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // Shared by rows that have no working body here: the refusal goes to the log and not through
  // Error_Report, and the script can tell it by the -1.
  g_RunnerLog->Output("unsupported function");
  SetReal(result, -1.0);
}

// The frames side by side on opaque black, as one PNG file; nothing is written when a frame has
// no bitmap.
void F_SpriteSaveStrip(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const CSprite* const sprite = Sprite_Data(Int(args, 0));
  const char* const file = Arg_GetString(args, 1);
  // A missing sprite, an empty file name and a sprite without frames all end quietly; the messages
  // below are for a wrong kind and for frames that cannot be read.
  if (sprite == nullptr || file == nullptr || file[0] == '\0' || sprite->frameCount <= 0) return;
  if (!IsBitmap(*sprite)) {
    Error_Report("sprite_save_strip: not supported for vector sprites", false);
    return;
  }
  const int32_t width = sprite->width;
  const int32_t height = sprite->height;
  // Computed in 64 bits because the product can pass the 32-bit range: 4096 pixels times 600000
  // frames is 2457600000. The check before the strip is sized relies on this number being exact.
  const int64_t stripWidth = int64_t{width} * sprite->frameCount;
  // Owns the frame bitmaps until the strip is complete, because the copy loop below reads their
  // pixels again for each row.
  std::vector<std::unique_ptr<TBitmap>> frames;
  for (int32_t f = 0; f < sprite->frameCount; ++f) {
    frames.push_back(sprite->GetFrameBitmap(f));
    const TBitmap* const frame = frames.back().get();
    // The equal size is what allows the copy below to take width * 4 bytes from each row of each
    // frame. All frames pass this test before the strip is made, so a bad last frame leaves no
    // partial picture.
    if (frame == nullptr || frame->Data() == nullptr || frame->Width() != width || frame->Height() != height) {
      g_RunnerLog->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
  }
  // Keeps the narrowing cast in SetSize within range and rules out an empty strip. It ends without
  // a message.
  if (width < 1 || height < 1 || stripWidth > INT32_MAX) return;
  TBitmap strip;
  strip.SetFormat(kBitmapFormat32);
  strip.SetSize(static_cast<int32_t>(stripWidth), height);
  uint8_t* const pixels = strip.Lock(0, nullptr, nullptr);
  for (int32_t y = 0; y < height; ++y) {
    // The strip's own pitch is used to step down its rows, since it need not equal four times the
    // width. WritePng removes the difference later.
    uint8_t* const row = pixels + static_cast<int64_t>(y) * strip.Pitch();
    for (int64_t x = 0; x < stripWidth; ++x) {
      // Each row is filled before the frames go in. The copies then replace all four bytes of a
      // pixel, alpha included; nothing is blended.
      row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 0;
      row[x * 4 + 3] = 0xFF;
    }
    for (int32_t f = 0; f < sprite->frameCount; ++f) {
      // Frame f starts f * width pixels into the row: at a width of 16, frame 2 begins at byte 2 *
      // 16 * 4 = 128. The first factor is widened so that the whole offset is computed in 64 bits.
      std::memcpy(row + int64_t{f} * width * 4, frames[f]->Data() + static_cast<int64_t>(y) * frames[f]->Pitch(),
                  static_cast<size_t>(width) * 4);
    }
  }
  WritePng(file, strip);
}

void F_SpriteSave(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const CSprite* const sprite = Sprite_Data(Int(args, 0));
  if (sprite == nullptr) return;
  if (!IsBitmap(*sprite)) {
    Error_Report("sprite_save: not supported for vector sprites", false);
    return;
  }
  // The frame number goes to the sprite as the script gave it; this row tests only whether a
  // bitmap came back.
  const std::unique_ptr<TBitmap> frame = sprite->GetFrameBitmap(Int(args, 1));
  if (frame == nullptr) {
    g_RunnerLog->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  // An empty file name is left to WritePng, which then writes nothing and says nothing.
  WritePng(Arg_GetString(args, 2), *frame);
}

void F_SpriteDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  // Three answers: -1 when there is no such sprite, 0 when the table did not delete it, 1 when it
  // did.
  SetReal(result, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1.0 : 0.0) : -1.0);
}

void F_SpriteDuplicate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  const CSprite* const sprite = Sprite_Data(index);
  // Only this case writes -1. The refusals by kind below report an error and leave the result as
  // the caller set it.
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

// The refusals of a two-sprite edit, in the order they are tested: vector destination, vector
// source, skeleton destination, skeleton source.
struct KindRefusals {
  // The position is the meaning: KindRefusal picks a text by number, so both tables must keep
  // exactly this order.
  const char* texts[4];
};
constexpr KindRefusals kAssignRefusals = {{
    "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
    "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
    "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
    "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite",
}};
constexpr KindRefusals kMergeRefusals = {{
    "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
    "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
    "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
    "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite",
}};

// The refusal for sprites of those kinds, or null when the edit may go on.
const char* KindRefusal(const CSprite& dest, const CSprite& source, const KindRefusals& refusals) {
  // Both vector tests come before the skeleton tests. A skeleton destination with a vector source
  // therefore gets text 1, about the source, and not text 2.
  if (dest.kind == SPRITE_VECTOR) return refusals.texts[0];
  if (source.kind == SPRITE_VECTOR) return refusals.texts[1];
  if (dest.kind == SPRITE_SKELETON) return refusals.texts[2];
  if (source.kind == SPRITE_SKELETON) return refusals.texts[3];
  return nullptr;
}

}  // namespace

void F_SpriteAssign(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t destIndex = Int(args, 0);
  const int32_t sourceIndex = Int(args, 1);
  // The two records are looked up only to test existence and kind; the assignment itself is done
  // by the table through the indices.
  const CSprite* const dest = Sprite_Data(destIndex);
  const CSprite* const source = Sprite_Data(sourceIndex);
  if (dest == nullptr || source == nullptr) {
    Error_Report("Cannot assign to or from non-existing sprite", false);
    return;
  }
  // The refusal text doubles as the yes-or-no answer: null means both kinds are accepted.
  if (const char* const refusal = KindRefusal(*dest, *source, kAssignRefusals)) {
    Error_Report(refusal, false);
    return;
  }
  if (!Sprite_Assign(destIndex, sourceIndex)) Error_Report("Error assigning a sprite.", false);
}

void F_SpriteMerge(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t destIndex = Int(args, 0);
  // Not const, unlike in F_SpriteAssign, because the merge is made on this record directly. The
  // source is only read.
  CSprite* const dest = Sprite_Data(destIndex);
  const CSprite* const source = Sprite_Data(Int(args, 1));
  if (dest == nullptr || source == nullptr) {
    Error_Report("Cannot merge to or from non-existing sprite", false);
    return;
  }
  if (const char* const refusal = KindRefusal(*dest, *source, kMergeRefusals)) {
    Error_Report(refusal, false);
    return;
  }
  dest->Merge(*source);
  // Only the destination has changed, so only the instances showing it need new boxes.
  Sprite_MarkInstancesDirty(destIndex);
}

namespace {

// Every frame texture of a bitmap sprite (skeleton sprites have none of their own).
void ApplyResidence(const CSprite& sprite, Residence residence) {
  // Skeleton sprites leave here without an error, so the rows above this step count them as done
  // and still answer 0.
  if (sprite.kind != SPRITE_BITMAP) return;
  // Each frame's texture value is turned into a device texture first. Frames that resolve to null
  // are skipped by the overload for a single texture, and the loop goes on with the rest.
  for (int32_t f = 0; f < sprite.frameCount; ++f) ApplyResidence(TextureOf(sprite.GetTexture(f)), residence);
}

// sprite_prefetch and sprite_flush: -1 until the textures are done, then 0.
void SpriteResidence(ScriptValue& result, ScriptValue* args, const char* name, Residence residence) {
  // Set first, so each early return below leaves the failure answer in place. Only the last line
  // turns it into 0.
  SetReal(result, -1.0);
  const int32_t index = Int(args, 0);
  const CSprite* const sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    g_RunnerLog->Output("%s: Sprite id %d not found\n", name, index);
    return;
  }
  if (sprite->kind == SPRITE_VECTOR) {
    g_RunnerLog->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
    return;
  }
  ApplyResidence(*sprite, residence);
  SetReal(result, 0.0);
}

// The one row of a plain one-dimensional array argument, or null after saying what is wrong.
const ArrayRow* IndexList(const ScriptValue& value, const char* name) {
  // The kind is tested before the array pointer is read, since that field means something only
  // when the value holds an array.
  if (value.Kind() != VALUE_ARRAY) {
    g_RunnerLog->Output("%s: parameter should be array of sprite indices\n", name);
    return nullptr;
  }
  const ValueArray* const array = value.arr;
  // Exactly one row is wanted, so a two-dimensional array with more rows is refused. A single row
  // of length 0 passes, and the caller then loops over nothing and answers 0.
  if (array == nullptr || array->rows == nullptr || array->rowCount != 1) {
    g_RunnerLog->Output("%s: array parameter invalid\n", name);
    return nullptr;
  }
  // Points into the script's own array and owns nothing, so it is for use during the current call
  // and not for keeping.
  return &array->rows[0];
}

// The _multi rows: each real entry in order; an entry of another kind or a missing resource is
// said and passed over; a vector sprite ends the row at once with -1. 0 after the last entry.
void SpriteResidenceMulti(ScriptValue& result, ScriptValue* args, const char* name, Residence residence) {
  SetReal(result, -1.0);
  const ArrayRow* const list = IndexList(args[0], name);
  if (list == nullptr) return;
  // What was done before a stop is not undone. With sprites 3, 4 and 5, where 4 is a vector
  // sprite, 3 has been handled, 4 is logged, 5 is never looked at and the answer is -1.
  for (int32_t i = 0; i < list->length; ++i) {
    // Strict about the kind: a number held as another numeric kind is logged and skipped, not
    // converted.
    if (list->cells[i].Kind() != VALUE_REAL) {
      g_RunnerLog->Output("%s: array entry %d has wrong type\n", name, i);
      continue;
    }
    // The cells of a row are script values side by side like an argument list, so the argument
    // reader can be used on them with the entry's number.
    const int32_t index = Arg_GetInt32(list->cells, i);
    const CSprite* const sprite = Sprite_Data(index);
    if (sprite == nullptr) {
      g_RunnerLog->Output("%s: Sprite id %d not found\n", name, index);
      continue;
    }
    if (sprite->kind == SPRITE_VECTOR) {
      g_RunnerLog->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
      return;
    }
    ApplyResidence(*sprite, residence);
  }
  SetReal(result, 0.0);
}

}  // namespace

void F_SpritePrefetch(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteResidence(result, args, "sprite_prefetch", Residence::kPrefetch);
}
void F_SpriteFlush(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteResidence(result, args, "sprite_flush", Residence::kFlush);
}
void F_SpritePrefetchMulti(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteResidenceMulti(result, args, "sprite_prefetch_multi", Residence::kPrefetch);
}
void F_SpriteFlushMulti(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SpriteResidenceMulti(result, args, "sprite_flush_multi", Residence::kFlush);
}

// ---- Backgrounds ------------------------------------------------------------------------------

namespace {

using BackgroundGetter = double (*)(const CBackground&);

// The counterpart of SpriteQuery: one lookup, the getter only for a background that was found, and
// -1 otherwise, for sizes and flags alike.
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

void F_BackgroundSetAlphaFromBackground(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CBackground* const dest = Background_Data(Int(args, 0));
  const CBackground* const source = Background_Data(Int(args, 1));
  // Either background missing ends the row without a message and leaves the destination as it was.
  if (dest == nullptr || source == nullptr) return;
  dest->SetAlphaFromBackground(*source);
}

namespace {

// Colours pass through a signed integer and keep their bits when made unsigned, so -1 becomes
// 0xFFFFFFFF.
uint32_t Colour(ScriptValue* args, int i) { return static_cast<uint32_t>(Int(args, i)); }

}  // namespace

// 4 arguments: w, h, colour, preload; any other count: w, h, colour (preloaded).
void F_BackgroundCreateColour(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // An empty entry is added first and then filled in place; its index is the answer, whatever the
  // filling does.
  const int32_t index = Background_AddEmpty();
  SetReal(result, index);
  if (CBackground* const background = Background_Data(index)) {
    // The preload argument is read only when the count says it is there; reading it in the shorter
    // call would go past the arguments given.
    background->CreateColour(Int(args, 0), Int(args, 1), Colour(args, 2), argc == 4 ? Bool(args, 3) : true);
  }
}

// 5 arguments: w, h, colour1, colour2, kind (preloaded); any other count: the same and preload.
void F_BackgroundCreateGradient(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Background_AddEmpty();
  SetReal(result, index);
  if (CBackground* const background = Background_Data(index)) {
    // The test is the other way round from F_BackgroundCreateColour: here the short count is the
    // one recognised, so any other count makes the row read argument 5.
    background->CreateGradient(Int(args, 0), Int(args, 1), Colour(args, 2), Colour(args, 3), Int(args, 4),
                               argc == 5 ? true : Bool(args, 5));
  }
}

// The new background is made even when the grab gives no picture: it stays empty. 6 arguments:
// x, y, w, h, removeback, smooth (keeping the grab's alpha unless its background goes); 7: x, y,
// w, h, transparent, smooth, preload (opaque); any other count: left empty.
void F_BackgroundCreateFromScreen(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Background_AddEmpty();
  SetReal(result, index);
  CBackground* const background = Background_Data(index);
  // An unknown count ends before the grab, so the screen is not read for a picture that no layout
  // could use.
  if (background == nullptr || (argc != 6 && argc != 7)) return;
  const ImagePointer image = GrabScreen(args, 0);
  if (image == nullptr) return;
  const bool transparent = Flag(args, 4);
  // Both layouts share arguments 4 and 5. Only the seven-argument one has a preload switch, at 6,
  // and it gives up the grab's alpha in every case; the six-argument one never preloads.
  if (argc == 6) {
    background->CreateFromBitmap(*image, transparent, Flag(args, 5), false, !transparent);
  } else {
    background->CreateFromBitmap(*image, transparent, Flag(args, 5), Flag(args, 6), false);
  }
}

// 7 arguments: surface, x, y, w, h, removeback, smooth (preloaded); any other count: the same and
// preload. The surface's alpha is kept unless its background goes.
void F_BackgroundCreateFromSurface(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Background_AddEmpty();
  SetReal(result, index);
  CBackground* const background = Background_Data(index);
  if (background == nullptr) return;
  const ImagePointer image = GrabSurface(args, 0);
  if (image == nullptr) return;
  const bool removeBack = Bool(args, 5);
  // With removeback on, the picture loses its background and its own alpha is not kept; with it
  // off, the alpha stays. The switches are at 5 and 6 because the surface and its rectangle take 0
  // to 4.
  background->CreateFromBitmap(*image, removeBack, Bool(args, 6), argc == 7 ? true : Bool(args, 7), !removeBack);
}

// 5 arguments: the long form with preload; any other count: the short form (preloaded).
void F_BackgroundReplace(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  // Unlike the sprite version, this reports an error and answers 0, so a script cannot tell a
  // missing background from a failed load by the number alone.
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
  // Worked out before the call so that argument 3 is read only when the count differs from the
  // short form.
  const bool preload = argc == 3 ? true : Bool(args, 3);
  SetReal(result, Background_Add(Arg_GetString(args, 0), Bool(args, 1), Bool(args, 2), preload));
}

void F_BackgroundDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  // Again a report and 0, where deleting a missing sprite gives -1 without a report.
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
    // The answer of this row is an index, and 0 can be one, so failure is -1 here and not the 0
    // used by the replace and delete rows.
    SetReal(result, -1.0);
    return;
  }
  SetReal(result, Background_Duplicate(index));
}

void F_BackgroundAssign(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Existence is not tested here: whatever makes the table refuse the assignment, the script sees
  // this one message.
  if (!Background_Assign(Int(args, 0), Int(args, 1))) Error_Report("Error assigning a background.", false);
}

void F_BackgroundSave(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* const file = Arg_GetString(args, 1);
  // A missing background and an empty file name share one message. The record is used below
  // without a null test, which relies on this existence check coming first.
  if (!Background_Exists(Int(args, 0)) || file == nullptr || file[0] == '\0') {
    Error_Report("Trying to save non-existing background bitmap.", false);
    return;
  }
  const CBackground* const background = Background_Data(Int(args, 0));
  // A background without a bitmap and a bitmap that cannot be converted both come out as null, so
  // the one test below covers them.
  const std::unique_ptr<TBitmap> image = background->bitmap ? background->bitmap->ToTBitmap() : nullptr;
  if (image == nullptr) {
    g_RunnerLog->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  WritePng(file, *image);
}

// background_prefetch and background_flush alike prefetch: -1 until done, then 0.
void F_BackgroundPrefetch(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, -1.0);
  const int32_t index = Int(args, 0);
  const CBackground* const background = Background_Data(index);
  if (background == nullptr) {
    g_RunnerLog->Output("background_prefetch: Background id %d not found\n", index);
    return;
  }
  // A texture that resolves to null is passed over, and the answer is still 0: it says that the
  // background was found, not that something was loaded.
  ApplyResidence(TextureOf(background->GetTexture()), Residence::kPrefetch);
  SetReal(result, 0.0);
}

// The _multi rows of backgrounds, both prefetching, under one name.
void F_BackgroundPrefetchMulti(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // All messages of this row carry this name, including those written by IndexList.
  constexpr const char* kName = "background_prefetch_multi";
  SetReal(result, -1.0);
  const ArrayRow* const list = IndexList(args[0], kName);
  if (list == nullptr) return;
  // No entry can end this loop early, unlike the sprite version: wrong kinds and missing
  // backgrounds are logged and skipped. Once the list is accepted the answer is 0, even if no
  // entry could be used.
  for (int32_t i = 0; i < list->length; ++i) {
    if (list->cells[i].Kind() != VALUE_REAL) {
      g_RunnerLog->Output("%s: array entry %d has wrong type\n", kName, i);
      continue;
    }
    const int32_t index = Arg_GetInt32(list->cells, i);
    const CBackground* const background = Background_Data(index);
    if (background == nullptr) {
      g_RunnerLog->Output("%s: Background id %d not found\n", kName, index);
      continue;
    }
    ApplyResidence(TextureOf(background->GetTexture()), Residence::kPrefetch);
  }
  SetReal(result, 0.0);
}

// ---- Sounds -----------------------------------------------------------------------------------

// With the audio switch on, the queries answer from the audio system (voices and assets) and the
// editing rows do nothing, answering undefined; off, all of them work on the legacy sounds. Kind
// and preload are the legacy sound's in either mode.

namespace {

// Asked anew on each call and not remembered, so the rows follow the option's current value.
bool NewAudio() { return Option_IsSet(OPTION_NEW_AUDIO); }

}  // namespace

void F_SoundExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t sound = Int(args, 0);
  // The same number is looked up in one system or the other according to the switch, so its
  // meaning depends on the mode. The two are never searched together.
  SetReal(result, (NewAudio() ? Audio_Exists(sound) : Sound_Exists(sound)) ? 1.0 : 0.0);
}
void F_SoundGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t sound = Int(args, 0);
  SetText(result, NewAudio() ? Audio_GetName(sound) : Sound_GetName(sound));
}
void F_SoundGetKind(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Sound_GetKind(Int(args, 0)));
}
void F_SoundGetPreload(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Sound_GetPreload(Int(args, 0)) ? 1.0 : 0.0);
}
void F_SoundDiscard(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The switch is tested before the argument is read, so under the audio system the call has no
  // effect at all. F_SoundRestore, its counterpart, does the same.
  if (!NewAudio()) Sound_Release(Int(args, 0));
}
void F_SoundRestore(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (!NewAudio()) Sound_Restore(Int(args, 0));
}
void F_SoundAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // Leaves before the result is written, so the script gets whatever the caller put there
  // beforehand. The replace and delete rows do likewise.
  if (NewAudio()) return;
  SetReal(result, Sound_Add(Arg_GetString(args, 0), Int(args, 1), Bool(args, 2)));
}
void F_SoundReplace(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  if (NewAudio()) return;
  const int32_t sound = Int(args, 0);
  // The existence test stands first so that Sound_Replace is not called for an unknown sound. Such
  // a call answers 0 without a report, where F_SoundDelete reports an error as well.
  const bool done = Sound_Exists(sound) && Sound_Replace(sound, Arg_GetString(args, 1), Int(args, 2), Bool(args, 3));
  SetReal(result, done ? 1.0 : 0.0);
}
void F_SoundDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  if (NewAudio()) return;
  const int32_t sound = Int(args, 0);
  if (!Sound_Exists(sound)) {
    Error_Report("Trying to delete non-existing sound.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Sound_Delete(sound) ? 1.0 : 0.0);
}

// ---- Fonts ------------------------------------------------------------------------------------

namespace {

using FontGetter = double (*)(const CFontOZ&);

// Takes the answer for a missing font as a parameter, because the font rows do not agree on one:
// size, bold and italic use 0, first and last use -1.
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
  // The name kept inside the font record, as opposed to the resource's name in the table that
  // F_FontGetName gives. A missing font answers with empty text.
  SetText(result, font != nullptr ? font->Name() : "");
}
void F_FontGetSize(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  FontQuery(
      result, args, [](const CFontOZ& f) { return double(f.size); }, 0.0);
}
void F_FontGetBold(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // With 0 for a missing font, this answer alone does not separate such a font from one that is
  // not bold; F_FontExists does.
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
  // The table's answer becomes the result unchanged; nothing is tested here beforehand, so a
  // failed load shows only in that number.
  SetReal(result,
          Font_Add(Arg_GetString(args, 0), Int(args, 1), Bool(args, 2), Bool(args, 3), Int(args, 4), Int(args, 5)));
}

void F_FontReplace(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  // Tested before the other arguments are read; the report and the 0 match the replace row of the
  // backgrounds.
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
  // The sprite is needed as the source of the glyphs, so it is checked before the table is asked.
  // The failure answer is -1 because success gives an index.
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
  // Differs from F_FontAddSprite only in argument 1, which is text here and an integer there; the
  // remaining arguments sit in the same places.
  SetReal(result, Font_AddSpriteExt(sprite, Arg_GetString(args, 1), Bool(args, 2), Int(args, 3)));
}

namespace {

// The checks of the sprite-font replacements: a missing font is reported and the replacement
// goes on (the table refuses an index outside it); a missing sprite ends it.
bool CanReplaceFromSprite(int32_t font, int32_t sprite) {
  // The font is tested first but does not decide the outcome, so a call with both missing reports
  // two errors, font before sprite, and then stops.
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
  // A missing font is reported and answers 0, the same number as a deletion the table did not
  // carry out; only the report tells the two apart.
  if (!Font_Exists(index)) {
    Error_Report("Trying to delete non-existing font.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Font_Delete(index) ? 1.0 : 0.0);
}
