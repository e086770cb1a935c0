/*
 * These bodies check the argument count, look up the sprite, font, background or surface they are
 * given, and forward to the texture, surface or read-back code. A lookup that fails reports its
 * own error, and the caller then simply returns, often leaving result as it was. The saving and
 * pixel built-ins share one path: a block of pixels is read from the GPU, its channels are
 * reordered for the PNG writer or for a script colour, and the block is freed here. Texture
 * handles come in two forms, small texture ids and page handles, which HandleCoordinates tells
 * apart.
 */
#include "Files/Function/Function_Graphics_Surface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Platform/MemoryManager.h"
#include "Win32/Window.h"

namespace {

constexpr const char* kNoSurface = "Trying to use non-existing surface.";
constexpr uint32_t kWhite = 0xFFFFFF;
// F_SurfaceResize is the one place that applies this limit; the create built-ins pass their sizes
// on unchecked.
constexpr int32_t kMaxSurfaceSide = 8192;

void SetReal(ScriptValue& result, double value) {
  // The old value is released first because result may hold a string or an array. This also allows
  // a default to be set early and replaced later, as F_SurfaceGetPixelExt does.
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// A texture handle is stored as a 64-bit value of its own kind rather than as a real, so no bits
// are lost; F_TextureGetUVs reads it back with the same width.
void SetPointer(ScriptValue& result, int64_t value) {
  ScriptValue_FreeToUndefined(&result);
  result.i64 = value;
  result.kind = VALUE_PTR;
}

// A call shorter than the registered count returns without a result rather than read past the
// argument block.
bool Has(int argc, int needed) { return argc >= needed; }

// The argument is read as signed and reinterpreted, so the bit pattern stays whole: -1 becomes
// 0xFFFFFFFF.
uint32_t Colour(const ScriptValue* args, int position) { return static_cast<uint32_t>(Arg_GetInt32(args, position)); }

// The surface of argument 0, or null after "Trying to use non-existing surface.".
const Surface* ExistingSurface(const ScriptValue* args, int position = 0) {
  // The copy built-ins use position for their source, which is argument 3. The surface is borrowed
  // and must not be freed by the caller.
  const Surface* surface = GR_Surface_Get(Arg_GetInt32(args, position));
  if (!surface) Error_Report(kNoSurface, false);
  return surface;
}

// 0xAARRGGBB pixels become bytes R, G, B, A in place (the PNG writer's order).
void SwapToRgba(uint32_t* pixels, int64_t count, bool opaque) {
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t alpha = opaque ? 0xFF000000u : (p & 0xFF000000u);
    // Red and blue change places while alpha and green stay. For example 0x80112233 becomes
    // 0x80332211, which lies in little-endian memory as 11 22 33 80, that is R, G, B, A.
    pixels[i] = alpha | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
  }
}

// The caller's block is converted in place, so it no longer holds 0xAARRGGBB pixels afterwards.
// Freeing it remains the caller's task.
void SaveRgba(const char* name, uint32_t* pixels, int32_t width, int32_t height, bool opaque) {
  // The widening comes before the multiplication, so the pixel count is not computed in 32 bits.
  SwapToRgba(pixels, static_cast<int64_t>(width) * height, opaque);
  write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), width, height);
}

// 0xAARRGGBB as alpha x 16777216 + 0x00BBGGRR.
double ScriptColourWithAlpha(uint32_t pixel) {
  // The sum stays unsigned until the conversion, so an alpha of 128 or more does not turn the
  // result negative. Opaque blue, 0xFF0000FF, becomes 0xFFFF0000 and so 4294901760, which a double
  // holds exactly.
  return static_cast<double>((pixel & 0xFF000000u) | ((pixel & 0xFF) << 16) | (pixel & 0xFF00) |
                             ((pixel >> 16) & 0xFF));
}

// The texture coordinates of a handle: a texture id (or -1) gives the fixed eight values; a live
// page handle its page's. False after a run-time error for anything else.
bool HandleCoordinates(int64_t handle, double out[8]) {
  // Ids are tested first, and only other values are tried as page handles. The fixed values
  // describe a texture used whole: corners 0,0 to 1,1, no offset, and full size in both
  // directions.
  if (handle == -1 || (handle >= 0 && handle < GR_Texture_Count())) {
    const double fixed[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    std::memcpy(out, fixed, sizeof fixed);
    return true;
  }
  const CTexturePage* page = TexturePage_FromHandle(handle);
  // A page can be found while its texture has no entry; both failures end in the same run-time
  // error, and out is left unwritten.
  const TextureEntry* entry = page ? GR_Texture_Entry(page->texture) : nullptr;
  if (!entry) {
    VM_RuntimeError("texture_get_uvs: argument is not a texture");
    return false;
  }
  // Texels times the inverse size give a fraction of the texture: a sourceX of 64 with an
  // inverseWidth of 1/256 gives 0.25.
  out[0] = page->sourceX * entry->inverseWidth;
  out[1] = page->sourceY * entry->inverseHeight;
  out[2] = (page->sourceX + page->targetWidth) * entry->inverseWidth;
  out[3] = (page->sourceY + page->targetHeight) * entry->inverseHeight;
  // These two stay in pixels; unlike the four values before them they are not scaled by the
  // texture size.
  out[4] = page->targetX;
  out[5] = page->targetY;
  // The share of the bounding size that the stored image covers, so 48 of 64 gives 0.75. The cast
  // avoids an integer division, which would give 0 here, and a bounding size of 0 gives 0 instead
  // of dividing.
  out[6] = page->boundingWidth ? static_cast<double>(page->sourceWidth) / page->boundingWidth : 0.0;
  out[7] = page->boundingHeight ? static_cast<double>(page->sourceHeight) / page->boundingHeight : 0.0;
  return true;
}

// Without a running room the size is 0, so the tiled draws get an empty area instead of reading
// through a null pointer.
float RoomWidth() { return g_RunRoom ? static_cast<float>(g_RunRoom->m_width) : 0.0f; }
float RoomHeight() { return g_RunRoom ? static_cast<float>(g_RunRoom->m_height) : 0.0f; }

// The screen pixel under a room point, as 0xAARRGGBB; 0 when nothing could be read.
uint32_t ScreenPixelAt(float x, float y) {
  int32_t windowX = 0, windowY = 0;
  Window_RoomToWindow(0, x, y, &windowX, &windowY);
  // The size goes in as the wish for a single pixel and is passed by address, so the reader can
  // change it.
  int32_t width = 1, height = 1;
  uint32_t* pixels =
      GR_D3D_ReadScreenPixels(g_ClientSize.width, g_ClientSize.height, windowX, windowY, &width, &height);
  // A failed read therefore looks the same to the script as a pixel that is black with alpha 0.
  if (!pixels) return 0;
  // The value is copied out before the block is freed.
  const uint32_t pixel = pixels[0];
  MEM_FREE(pixels);
  return pixel;
}

// The frame of a sprite built-in: argument 1, below 0 the calling instance's image_index
// rounded down.
int32_t FrameArg(const CInstance* self, const ScriptValue* args) {
  int32_t frame = Arg_GetInt32(args, 1);
  // A frame of -1 with an image_index of 2.7 gives frame 2. The tests keep NaN, infinities and
  // values too large for 32 bits away from the cast, where the conversion would be undefined; the
  // frame then stays negative and goes on as given.
  if (frame < 0 && self && std::isfinite(self->m_imageIndex) && std::fabs(self->m_imageIndex) < 2.0e9f) {
    frame = static_cast<int32_t>(std::floor(self->m_imageIndex));
  }
  return frame;
}

const CSprite* SpriteArg(const ScriptValue* args) {
  const int32_t index = Arg_GetInt32(args, 0);
  // The index is checked for existence before the data is asked for. A null return has already
  // been reported, so callers add no message of their own.
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (!sprite) Error_Report("Trying to get texture from non-existing sprite.", false);
  return sprite;
}

const CBackground* BackgroundArg(const ScriptValue* args) {
  const int32_t index = Arg_GetInt32(args, 0);
  const CBackground* background = Background_Exists(index) ? Background_Data(index) : nullptr;
  if (!background) Error_Report("Trying to get texture from non-existing background.", false);
  return background;
}

const CFontOZ* FontArg(const ScriptValue* args) {
  const int32_t index = Arg_GetInt32(args, 0);
  const CFontOZ* font = Font_Exists(index) ? Font_Data(index) : nullptr;
  if (!font) Error_Report("trying to get texture from non-existing font", false);
  return font;
}

// The first four coordinates of a handle as an array.
void FourCoordinates(ScriptValue& result, int64_t handle) {
  double values[8];
  // When the handle is refused the run-time error has already been raised, and result is not
  // touched.
  if (HandleCoordinates(handle, values)) CreateRealArray(result, 4, values);
}

}  // namespace

// Anything result held is released before it becomes the array. Values is read only up to count,
// so it may be null when count is 0.
void CreateRealArray(ScriptValue& result, int count, const double* values) {
  ScriptValue_FreeToUndefined(&result);
  // An array also when there are no values: a caller tells an empty list from a failure (-1).
  result.kind = VALUE_ARRAY;
  result.flags = 0;
  result.arr = Array_Create(&result);
  for (int i = 0; i < count; ++i) {
    ScriptValue cell{};
    cell.kind = VALUE_REAL;
    cell.real = values[i];
    // Each number is wrapped as a real value of its own and written at indices 0 to count - 1, in
    // the order given.
    Variable_WriteIndexed(&result, &cell, i);
  }
}

// ---- Texture handles of resources -------------------------------------------------------------

void F_SpriteGetTexture(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const CSprite* sprite = SpriteArg(args);
  if (!sprite) return;
  if (sprite->kind != SPRITE_BITMAP) {
    // The -1 is in place before the error is reported. A sprite that does not exist takes the
    // earlier return instead and sets no result.
    SetReal(result, -1);
    Error_Report(sprite->kind == SPRITE_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                               : "sprite_get_texture: not supported for skeleton based sprites",
                 false);
    return;
  }
  SetPointer(result, sprite->GetTexture(FrameArg(self, args)));
}

void F_BackgroundGetTexture(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  if (const CBackground* background = BackgroundArg(args)) SetPointer(result, background->GetTexture());
}

void F_FontGetTexture(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  if (const CFontOZ* font = FontArg(args)) SetPointer(result, font->GetTexture());
}

void F_SpriteGetUVs(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const CSprite* sprite = SpriteArg(args);
  if (!sprite) return;
  if (sprite->kind != SPRITE_BITMAP) {
    Error_Report("sprite_get_uvs: not supported for vector sprites", false);
    return;
  }
  double values[8];
  // Sprites give all eight values, while backgrounds and fonts go through FourCoordinates and give
  // just the corners.
  if (HandleCoordinates(sprite->GetTexture(FrameArg(self, args)), values)) CreateRealArray(result, 8, values);
}

void F_BackgroundGetUVs(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  if (const CBackground* background = BackgroundArg(args)) FourCoordinates(result, background->GetTexture());
}

void F_FontGetUVs(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  if (const CFontOZ* font = FontArg(args)) FourCoordinates(result, font->GetTexture());
}

// ---- Textures ---------------------------------------------------------------------------------

void F_TextureExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) SetReal(result, GR_Texture_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_TextureGetWidth(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) SetReal(result, GR_Texture_GetWidth(Arg_GetInt32(args, 0)));
}

void F_TextureGetHeight(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) SetReal(result, GR_Texture_GetHeight(Arg_GetInt32(args, 0)));
}

void F_TextureGetUVs(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  double values[8];
  // The handle is read with 64 bits because a page handle need not fit in 32, and the argument
  // count is checked before it is read.
  if (Has(argc, 1) && HandleCoordinates(Arg_GetInt64(args, 0), values)) CreateRealArray(result, 8, values);
}

void F_TexturePreload(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) GR_Texture_Preload(Arg_GetInt32(args, 0));
}

void F_TextureSetPriority(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 2)) GR_Texture_SetPriority(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

// Filtering and addressing go to the sampler states of all eight stages, or of one; a stage
// outside 0..7 changes nothing.
void F_TextureSetInterpolation(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) GR_D3D_SetTextureInterpolation(Arg_GetBool(args, 0));
}

void F_TextureSetInterpolationExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 2)) GR_SetTextureInterpolationExt(Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

void F_TextureSetRepeat(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) GR_SetTextureRepeat(Arg_GetBool(args, 0));
}

void F_TextureSetRepeatExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 2)) GR_SetTextureRepeatExt(Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

void F_TextureSetBlending(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // Vertices still waiting in the batch are drawn first, so that they get the blending they were
  // queued under and not the new one.
  GraphicsFlush();
  GR_D3D_SetTextureBlending(Arg_GetBool(args, 0));
}

void F_TextureGlobalScale(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // Reading 64 bits lets the range test below see an oversized value as it is, instead of one
  // already cut down to 32 bits.
  const int64_t scale = Arg_GetInt64(args, 0);
  // A power of 2 has a single bit set, so 8 & 7 is 0 and passes, while 6 & 5 is 4 and fails. Zero
  // would pass that test, which is why scale <= 0 comes first. The largest value accepted is
  // 1073741824.
  if (scale <= 0 || scale > INT32_MAX || (scale & (scale - 1)) != 0) {
    VM_RuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  GR_Texture_SetGlobalScale(static_cast<int32_t>(scale));
}

void F_DrawTextureFlush(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  // The waiting vertices may still refer to textures, so they are drawn before the textures are
  // flushed.
  GraphicsFlush();
  GR_Texture_FlushAll();
}

// ---- Surfaces ---------------------------------------------------------------------------------

void F_SurfaceCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 2)) SetReal(result, GR_Surface_Create(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), -1));
}

void F_SurfaceCreateExt(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // No argument is read: each call reports the error and gives -1.
  Error_Report("surface_create_ext() not supported", false);
  SetReal(result, -1);
}

void F_SurfaceCreateSpecial(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  // The script's third argument goes last, behind the fixed -1, so the order here differs from
  // that of the script call.
  SetReal(result, GR_Surface_CreateSpecial(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), -1, Arg_GetInt32(args, 2)));
}

void F_SurfaceResize(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const int32_t id = Arg_GetInt32(args, 0);
  const int64_t width = Arg_GetInt64(args, 1), height = Arg_GetInt64(args, 2);
  // The sizes are compared as 64-bit values, so narrowing them below cannot change them. A side of
  // 1 and a side of 8192 are both accepted.
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    Error_Report("Invalid surface dimensions", false);
    return;
  }
  // The application surface is not resized here. The wanted size is stored and a request is
  // raised, so the script still sees the old size right after the call, and the 1 means only that
  // the request was taken. This comes before the existence test, so a request is accepted even
  // when that surface does not exist at the moment.
  if (static_cast<uint32_t>(id) == g_RunGlobals.applicationSurface) {
    g_RunGlobals.applicationSurfaceWantedWidth = static_cast<int32_t>(width);
    g_RunGlobals.applicationSurfaceWantedHeight = static_cast<int32_t>(height);
    g_RunGlobals.applicationSurfaceResizeRequested = true;
    SetReal(result, 1);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    Error_Report("Surface does not exist", false);
    return;
  }
  // Result becomes 1 on success and is otherwise left alone; no 0 is written.
  if (GR_Surface_Resize(id, static_cast<int32_t>(width), static_cast<int32_t>(height))) SetReal(result, 1);
}

void F_SurfaceFree(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // There is no existence test and no result, so a script learns nothing from here about an id
  // that was not in use.
  if (Has(argc, 1)) GR_Surface_Free(Arg_GetInt32(args, 0), false);
}

void F_SurfaceExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) SetReal(result, GR_Surface_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_SurfaceGetWidth(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) SetReal(result, GR_Surface_GetWidth(Arg_GetInt32(args, 0)));
}

void F_SurfaceGetHeight(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) SetReal(result, GR_Surface_GetHeight(Arg_GetInt32(args, 0)));
}

void F_SurfaceGetTexture(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) SetPointer(result, GR_Surface_GetTexture(Arg_GetInt32(args, 0)));
}

void F_SurfaceSetTarget(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The plain form uses target 0. The Ext form takes the target as argument 0, which moves the
  // surface to argument 1.
  if (Has(argc, 1)) SetReal(result, GR_Surface_SetTarget(0, Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_SurfaceSetTargetExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 2)) SetReal(result, GR_Surface_SetTarget(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)) ? 1.0 : 0.0);
}

void F_SurfaceResetTarget(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, GR_Surface_ResetTarget() ? 1.0 : 0.0);
}

void F_DrawSurface(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The count has to be tested first, because ExistingSurface already reads argument 0. The other
  // draw built-ins keep the same order.
  if (!Has(argc, 3) || !ExistingSurface(args)) return;
  GR_Surface_Draw(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

void F_DrawSurfaceExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 8) || !ExistingSurface(args)) return;
  GR_Surface_DrawExt(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                     Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Colour(args, 6), Arg_GetFloat(args, 7));
}

void F_DrawSurfaceStretched(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 5) || !ExistingSurface(args)) return;
  // White leaves the surface's colours unchanged, and the alpha is the current drawing alpha. The
  // Ext form takes both from its arguments and ignores the drawing alpha.
  GR_Surface_DrawStretched(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                           Arg_GetFloat(args, 4), kWhite, GR_Draw_GetAlpha());
}

void F_DrawSurfaceStretchedExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 7) || !ExistingSurface(args)) return;
  GR_Surface_DrawStretched(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                           Arg_GetFloat(args, 4), Colour(args, 5), Arg_GetFloat(args, 6));
}

void F_DrawSurfacePart(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 7)) return;
  // No lookup comes first here: a false return from the draw call is what leads to the error. The
  // two 1.0 values are the scales that F_DrawSurfacePartExt reads from arguments 7 and 8.
  if (!GR_Surface_DrawPart(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                           Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), 1.0f, 1.0f, kWhite,
                           GR_Draw_GetAlpha())) {
    Error_Report(kNoSurface, false);
  }
}

void F_DrawSurfacePartExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 11)) return;
  if (!GR_Surface_DrawPart(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                           Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                           Arg_GetFloat(args, 8), Colour(args, 9), Arg_GetFloat(args, 10))) {
    Error_Report(kNoSurface, false);
  }
}

void F_DrawSurfaceGeneral(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 15) || !ExistingSurface(args)) return;
  // Arguments 10 to 13 are four separate colours and 14 is one alpha for them all, which makes the
  // 15 arguments required above.
  GR_Surface_DrawGeneral(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                         Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                         Arg_GetFloat(args, 8), Arg_GetFloat(args, 9), Colour(args, 10), Colour(args, 11),
                         Colour(args, 12), Colour(args, 13), Arg_GetFloat(args, 14));
}

void F_DrawSurfaceTiled(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3) || !ExistingSurface(args)) return;
  // The tiles repeat in both directions over an area from 0,0 to the room's size; x and y give the
  // position of the pattern.
  GR_Surface_DrawTiled(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), 1.0f, 1.0f, true, true,
                       0.0f, 0.0f, RoomWidth(), RoomHeight(), kWhite, GR_Draw_GetAlpha());
}

void F_DrawSurfaceTiledExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 7) || !ExistingSurface(args)) return;
  GR_Surface_DrawTiled(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                       Arg_GetFloat(args, 4), true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(), Colour(args, 5),
                       Arg_GetFloat(args, 6));
}

void F_SurfaceSave(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const Surface* surface = ExistingSurface(args);
  if (!surface) return;
  const int32_t width = GR_Surface_GetWidth(surface->id), height = GR_Surface_GetHeight(surface->id);
  // The block returned belongs to this function, so each path past the null test has to free it.
  uint32_t* pixels = GR_D3D_ReadTexturePixels(GR_Texture_Get(surface->textureId), 0, 0, width, height);
  if (!pixels) return;
  // Passing false keeps the surface's own alpha in the image, whereas the screen built-ins force
  // it to opaque.
  SaveRgba(Arg_GetString(args, 1), pixels, width, height, false);
  MEM_FREE(pixels);
}

void F_SurfaceSavePart(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 6)) return;
  const Surface* surface = ExistingSurface(args);
  if (!surface) return;
  const int32_t width = Arg_GetInt32(args, 4), height = Arg_GetInt32(args, 5);
  // The rectangle is handed on as the script gave it. SaveRgba is later told the same width and
  // height, so the block has to match the size asked for.
  uint32_t* pixels = GR_D3D_ReadTexturePixels(GR_Texture_Get(surface->textureId), Arg_GetInt32(args, 2),
                                              Arg_GetInt32(args, 3), width, height);
  if (!pixels) return;
  SaveRgba(Arg_GetString(args, 1), pixels, width, height, false);
  MEM_FREE(pixels);
}

void F_SurfaceGetPixelExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const Surface* surface = ExistingSurface(args);
  if (!surface) return;
  // A default for a read that fails below. A surface that does not exist has already returned and
  // leaves result untouched.
  SetReal(result, 0);
  uint32_t* pixel =
      GR_D3D_ReadTexturePixels(GR_Texture_Get(surface->textureId), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), 1, 1);
  if (!pixel) return;
  SetReal(result, ScriptColourWithAlpha(*pixel));
  MEM_FREE(pixel);
}

void F_SurfaceGetPixel(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  F_SurfaceGetPixelExt(result, self, other, argc, args);
  // The kind is tested because the call above may have returned without a result. The alpha is
  // then cut off, so 4294901760 becomes 16711680. The cast has to be to an unsigned type, as
  // values with an alpha of 128 or more exceed the signed 32-bit range.
  if (result.kind == VALUE_REAL) result.real = static_cast<double>(static_cast<uint32_t>(result.real) & 0xFFFFFF);
}

void F_SurfaceCopy(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  const Surface* destination = ExistingSurface(args, 0);
  // The source is looked up only once the destination is known to exist, so a call with two bad
  // ids reports one error.
  const Surface* source = destination ? ExistingSurface(args, 3) : nullptr;
  if (!source) return;
  // The whole source is copied, with its top left corner placed at arguments 1 and 2 of the
  // destination.
  GR_D3D_CopyTextureRect(GR_Texture_Get(destination->textureId), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                         GR_Texture_Get(source->textureId), 0, 0, source->width, source->height);
}

void F_SurfaceCopyPart(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 8)) return;
  const Surface* destination = ExistingSurface(args, 0);
  const Surface* source = destination ? ExistingSurface(args, 3) : nullptr;
  if (!source) return;
  // Arguments 4 to 7 are the source rectangle, as position and then size; the destination gets
  // only a position, so nothing is scaled.
  GR_D3D_CopyTextureRect(GR_Texture_Get(destination->textureId), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                         GR_Texture_Get(source->textureId), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5),
                         Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

// ---- Screen read-back -------------------------------------------------------------------------

void F_ScreenSave(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // The size is passed by address and the values found after the call are the ones saved, so the
  // image follows what was really read.
  int32_t width = g_ClientSize.width, height = g_ClientSize.height;
  uint32_t* pixels = GR_D3D_ReadScreenPixels(g_ClientSize.width, g_ClientSize.height, 0, 0, &width, &height);
  if (!pixels) return;
  SaveRgba(Arg_GetString(args, 0), pixels, width, height, true);
  MEM_FREE(pixels);
}

void F_ScreenSavePart(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 5)) return;
  // The numbers are widened to 64 bits so that the sums and differences below cannot overflow for
  // extreme arguments.
  int64_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  int64_t width = Arg_GetInt32(args, 3), height = Arg_GetInt32(args, 4);
  // The part left of the screen is cut off: x = -10 with width 100 becomes x = 0 with width 90.
  // The width must change first, while x still holds the negative value.
  if (x < 0) width += x, x = 0;
  if (y < 0) height += y, y = 0;
  // The far edge is cut next, and it relies on x already being 0 or more: with a client width of
  // 640, x = 600 and width 90 leave 40.
  width = std::min<int64_t>(width, g_ClientSize.width - x);
  height = std::min<int64_t>(height, g_ClientSize.height - y);
  // A rectangle wholly outside the window leaves nothing to read, so no file is written and no
  // error is reported.
  if (width <= 0 || height <= 0) return;
  int32_t readWidth = static_cast<int32_t>(width), readHeight = static_cast<int32_t>(height);
  uint32_t* pixels = GR_D3D_ReadScreenPixels(g_ClientSize.width, g_ClientSize.height, static_cast<int32_t>(x),
                                             static_cast<int32_t>(y), &readWidth, &readHeight);
  if (!pixels) return;
  SaveRgba(Arg_GetString(args, 0), pixels, readWidth, readHeight, true);
  MEM_FREE(pixels);
}

void F_DrawGetPixelExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The point is in room coordinates and is turned into a window position by ScreenPixelAt.
  if (Has(argc, 2)) SetReal(result, ScriptColourWithAlpha(ScreenPixelAt(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1))));
}

void F_DrawGetPixel(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const uint32_t pixel = ScreenPixelAt(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
  // The pixel gets the same channel order as in the Ext form before its alpha is dropped:
  // 0xFF112233 becomes 0xFF332211 and then 0x332211, which is 3351057.
  SetReal(result, static_cast<double>(static_cast<uint32_t>(ScriptColourWithAlpha(pixel)) & 0xFFFFFF));
}
