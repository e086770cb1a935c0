/*
 * Hands out small integer ids for platform textures and checks them on every lookup. The creating
 * functions take a slot from GR_Texture_AllocSlot, fill in texture, image size and reciprocals,
 * and set inUse last. Freeing clears the mark but keeps the record for the next creation.
 * Resetting drops the whole table, after which ids start at 0 again.
 */
#include "Files/Graphics_API/TextureTable.h"

#include <climits>

#include "Files/Graphics_API/Textures.h"
#include "Files/Platform/Bitmap32.h"

#include "Platform/MemoryManager.h"

namespace {

// An array of pointers to separately allocated records: growing may move the array but not the
// records, so a TextureEntry pointer survives later creations.
TextureEntry** g_entries = nullptr;
int32_t g_count = 0;

// The range test comes first, so the array is not indexed with a bad id or while it is still null.
bool Valid(int32_t id) { return id >= 0 && id < g_count && g_entries[id] && g_entries[id]->inUse; }

// A size of zero or less gives 1 instead of a division by zero.
void SetReciprocals(TextureEntry& entry, int32_t realWidth, int32_t realHeight) {
  entry.inverseWidth = realWidth > 0 ? 1.0f / static_cast<float>(realWidth) : 1.0f;
  entry.inverseHeight = realHeight > 0 ? 1.0f / static_cast<float>(realHeight) : 1.0f;
}

}  // namespace

// The slot is not marked as taken here. Until the caller sets inUse, a second call returns the
// same id.
int32_t GR_Texture_AllocSlot() {
  for (int32_t id = 0; id < g_count; ++id) {
    if (!g_entries[id]->inUse) {
      *g_entries[id] = TextureEntry{};
      return id;
    }
  }
  MemoryManager::Resize(&g_entries, static_cast<int64_t>(g_count + 1) * sizeof(TextureEntry*), __FILE__, __LINE__);
  g_entries[g_count] = static_cast<TextureEntry*>(MEM_ALLOC_CLEAR(sizeof(TextureEntry)));
  return g_count++;
}

int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, bool second, int32_t kind) {
  // The second flag counts only together with renderTarget; without that the flags are 0.
  const uint32_t flags = renderTarget ? (second ? 10u : 2u) : 0u;
  const int32_t format = kind == 1 ? 12 : kind == 2 ? 13 : TextureFormat_A8R8G8B8;
  Texture* const texture = GR_D3D_CreateTexture(width, height, 0, flags, format);
  // A texture that cannot be made is reported, so that a surface over it is not made either.
  if (!texture) return -1;
  const int32_t id = GR_Texture_AllocSlot();
  TextureEntry& entry = *g_entries[id];
  entry.texture = texture;
  entry.width = static_cast<int16_t>(width);
  entry.height = static_cast<int16_t>(height);
  // Uses the platform texture's size, not the requested one, because texture coordinates span the
  // whole texture.
  SetReciprocals(entry, entry.texture->Width(), entry.texture->Height());
  entry.inUse = 1;
  return id;
}

// The entry takes over the texture: GR_Texture_Free and GR_Texture_FreeAll will free it.
int32_t GR_Texture_Attach(Texture* texture, int32_t width, int32_t height) {
  const int32_t id = GR_Texture_AllocSlot();
  TextureEntry& entry = *g_entries[id];
  entry.texture = texture;
  entry.width = static_cast<int16_t>(width);
  entry.height = static_cast<int16_t>(height);
  SetReciprocals(entry, width, height);
  entry.inUse = 1;
  return id;
}

int32_t GR_Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, int32_t size) {
  if (!data || width < 1 || height < 1) return -1;
  // Tells raw pixels from image data by size alone: 16 x 16 expects 1024 bytes, and any other size
  // goes to the image loader. The product is 64-bit so that large dimensions do not overflow.
  if (static_cast<int64_t>(width) * height * 4 != size) {
    return GR_Texture_CreateFromMemory(static_cast<const uint8_t*>(data), size, width, height);
  }
  const int32_t id = GR_Texture_AllocSlot();
  TextureEntry& entry = *g_entries[id];
  TextureSize real;
  entry.texture = GR_D3D_CreateTextureFromPixels(static_cast<const uint32_t*>(data), width, height, &real);
  entry.width = static_cast<int16_t>(width);
  entry.height = static_cast<int16_t>(height);
  SetReciprocals(entry, real.width, real.height);
  entry.inUse = 1;
  return id;
}

int32_t GR_Texture_CreateFromMemory(const uint8_t* data, int64_t size, int32_t width, int32_t height) {
  TextureSize image;
  Texture* texture = GR_D3D_CreateTextureFromMemory(data, size, &image, TextureFormat_A8R8G8B8, 0);
  if (!texture) return -1;
  const int32_t id = GR_Texture_AllocSlot();
  TextureEntry& entry = *g_entries[id];
  entry.texture = texture;
  entry.width = static_cast<int16_t>(width > 0 ? width : image.width);
  entry.height = static_cast<int16_t>(height > 0 ? height : image.height);
  // Coordinates address the whole texture, which may be larger than the image.
  SetReciprocals(entry, texture->Width(), texture->Height());
  entry.inUse = 1;
  return id;
}

int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
  if (!bitmap || !bitmap->IsValid()) return -1;
  const int64_t bytes = static_cast<int64_t>(bitmap->GetWidth()) * bitmap->GetHeight() * 4;
  // The size is passed on as 32 bits. 32768 x 16384 pixels need 2147483648 bytes, one more than
  // fits, and are refused.
  if (bytes > INT32_MAX) return -1;
  return GR_Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetBits(),
                                     static_cast<int32_t>(bytes));
}

void GR_Texture_Preload(int32_t id) {
  if (Valid(id)) GR_D3D_EnsureTexture(g_entries[id]->texture);
}

void GR_Texture_SetPriority(int32_t id, int32_t priority) {
  // The GL device keeps every texture resident; a valid id is all there is to check.
  (void)priority;
  (void)Valid(id);
}

void GR_Texture_FlushAll() {
  for (int32_t id = 0; id < g_count; ++id) {
    if (g_entries[id]->inUse) GR_D3D_FlushTexture(g_entries[id]->texture);
  }
}

// The id becomes free for the next creation, so one kept after this call may later name a
// different texture.
void GR_Texture_Free(int32_t id) {
  if (!Valid(id)) return;
  GR_D3D_FreeTexture(g_entries[id]->texture);
  g_entries[id]->texture = nullptr;
  g_entries[id]->inUse = 0;
}

bool GR_Texture_Exists(int32_t id) { return Valid(id); }
Texture* GR_Texture_Get(int32_t id) { return Valid(id) ? g_entries[id]->texture : nullptr; }
TextureEntry* GR_Texture_Entry(int32_t id) { return Valid(id) ? g_entries[id] : nullptr; }

float GR_Texture_GetWidth(int32_t id) {
  // An image 100 wide in a texture 128 wide gives 100 x 1/128 = 0.78125, the right edge of the
  // image in texture coordinates.
  return Valid(id) ? static_cast<float>(g_entries[id]->width) * g_entries[id]->inverseWidth : 1.0f;
}

float GR_Texture_GetHeight(int32_t id) {
  return Valid(id) ? static_cast<float>(g_entries[id]->height) * g_entries[id]->inverseHeight : 1.0f;
}

void GR_Texture_ResetTable() {
  for (int32_t id = 0; id < g_count; ++id) MEM_FREE(g_entries[id]);
  MEM_FREE(g_entries);
  g_entries = nullptr;
  // With the count at 0 every old id fails the range test, and the next creation builds the array
  // anew.
  g_count = 0;
}

void GR_Texture_FreeAll() {
  for (int32_t id = 0; id < g_count; ++id) {
    // Platform textures go first, since the reset discards the records that hold the pointers to
    // them.
    if (g_entries[id]->inUse) GR_D3D_FreeTexture(g_entries[id]->texture);
  }
  GR_Texture_ResetTable();
}

int32_t GR_Texture_Count() { return g_count; }
