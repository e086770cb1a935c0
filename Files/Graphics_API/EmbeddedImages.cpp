/*
 * Keeps one pointer to a linked-in image table and makes textures from its entries on request.
 * Registration checks that the entry list fits; each creation then checks its own image's range
 * before decoding. The table is not copied, so it must outlive its use.
 */
#include "Files/Graphics_API/EmbeddedImages.h"

#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/Textures.h"

namespace {

constexpr uint32_t kEntryBytes = 8;

struct EmbeddedImages {
  const uint8_t* table = nullptr;
  uint32_t size = 0;
  uint32_t count = 0;
};
EmbeddedImages g_embedded;

// Copies the bytes, so the address needs no alignment.
uint32_t ReadU32(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

}  // namespace

void GR_RegisterEmbeddedImages(const uint8_t* table, uint32_t size) {
  // Cleared first, so a refused table leaves a count of 0 and every later index yields null.
  g_embedded = EmbeddedImages{};
  if (!table || size < 4) return;
  const uint32_t count = ReadU32(table);
  // A count whose entries do not fit is a broken table: nothing of it is used.
  if (count > (size - 4) / kEntryBytes) {
    g_RunnerLog->Output("EMBEDDEDIMAGES: [table] %u entries do not fit in %u bytes\n", count, size);
    return;
  }
  g_embedded = EmbeddedImages{table, size, count};
}

Texture* GR_CreateEmbeddedTexture(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= g_embedded.count) return nullptr;
  const uint8_t* entry = g_embedded.table + 4 + static_cast<size_t>(index) * kEntryBytes;
  const uint32_t bytes = ReadU32(entry);
  const uint32_t offset = ReadU32(entry + 4);
  // Subtracting after the offset test cannot wrap: size 1000, offset 900 and 200 bytes fail, as
  // 200 > 100.
  if (offset > g_embedded.size || bytes > g_embedded.size - offset) {
    g_RunnerLog->Output("EMBEDDEDIMAGES: [image %d] lies outside the table\n", index);
    return nullptr;
  }
  TextureSize imageSize;
  return GR_D3D_CreateTextureFromMemory(g_embedded.table + offset, bytes, &imageSize, 0, 0);
}

int32_t GR_EmbeddedImageCount() { return static_cast<int32_t>(g_embedded.count); }
