#pragma once
// The texture table: every texture the engine draws has a small integer id that indexes this
// table; an entry holds the platform texture, the image size it stands for and the reciprocals
// of the platform texture's real size (which may be larger, rounded up to a power of two).
// Entries are never removed: a freed entry is marked not in use and the lowest free one is
// taken next. Ids that scripts hold are checked here; a bad id is never dereferenced.
// Main thread only.
//
// The quad emitters come with the texture-page module.
#include <cstdint>

class CBitmap32;
struct Texture;

struct TextureEntry {
  Texture* texture;  // null when none could be made
  int16_t width;     // image size the entry stands for
  int16_t height;
  float inverseWidth;  // 1 / the platform texture's real width
  float inverseHeight;
  uint8_t inUse;
};

// Id of the lowest entry not in use; the table grows by one zero-filled entry when all are.
int32_t GR_Texture_AllocSlot();
// A new entry with an empty platform texture: format code 2 for a render target (10 with
// both flags), usage 12 for kind 1, 13 for kind 2, else 6. -1, with no entry taken, when the
// platform texture cannot be made.
int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, bool second, int32_t kind);
// A new entry over an existing platform texture; reciprocals 1/width and 1/height.
int32_t GR_Texture_Attach(Texture* texture, int32_t width, int32_t height);
// size = width x height x 4: 32-bit 0xAARRGGBB pixels, rows top first. Other sizes are image
// data (PNG or a "RAW " block) through GR_Texture_CreateFromMemory. -1 when nothing is made.
int32_t GR_Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, int32_t size);
// A new entry from PNG data or a "RAW " block (GR_D3D_CreateTextureFromMemory), standing for
// width x height (the image's own size for values below 1); -1 when no texture can be made.
int32_t GR_Texture_CreateFromMemory(const uint8_t* data, int64_t size, int32_t width, int32_t height);
// A new entry from a valid bitmap's pixels; -1 for none or an invalid one.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// Makes the device texture of a valid id now (texture_preload).
void GR_Texture_Preload(int32_t id);
// The device keeps every texture resident: nothing to set (texture_set_priority).
void GR_Texture_SetPriority(int32_t id, int32_t priority);
// Drops the device objects of every texture that can be made again (creation on demand only).
void GR_Texture_FlushAll();
// A valid id: its platform texture is freed and the entry marked not in use.
void GR_Texture_Free(int32_t id);
bool GR_Texture_Exists(int32_t id);
// The platform texture of a valid id, else null.
Texture* GR_Texture_Get(int32_t id);
// The entry of a valid id, else null.
TextureEntry* GR_Texture_Entry(int32_t id);
// Covered fraction: width x (1 / texture width); 1 for an invalid id.
float GR_Texture_GetWidth(int32_t id);
float GR_Texture_GetHeight(int32_t id);
// Releases every entry record and the array without touching platform textures (display
// (re)initialisation).
void GR_Texture_ResetTable();
// Releases every platform texture of an entry in use, every entry and the array (shutdown).
void GR_Texture_FreeAll();
// Entries in the table (in use or not).
int32_t GR_Texture_Count();
