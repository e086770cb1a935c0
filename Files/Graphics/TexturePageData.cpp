// The texture pages of the game data ("TPAG" entries and "TXTR" page images), the textures made
// from image data, and the handle table through which scripts hold entries.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/PageImage.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Runner/GameChunk.h"

namespace {

constexpr uint32_t kPageEntryBytes = sizeof(CTexturePage);
constexpr uint32_t kTxtrEntryBytes = 8;  // u32 flags, u32 offset of the image data

std::vector<CTexturePage*> g_entries;  // the kept "TPAG" list (null for an offset of 0)
std::vector<int32_t> g_pageTextures;   // texture id of each page of the last "TXTR"

std::vector<CTexturePage*> g_handlePages;  // handle - kTexturePageHandleBase -> entry
std::unordered_map<const CTexturePage*, int64_t> g_handleOf;

bool OnTwoByteBoundary(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 1) == 0; }

// A new entry for a texture holding an image of width x height in its top-left corner.
int32_t AttachWhole(Texture* texture, int32_t width, int32_t height) {
  const int32_t id = GR_Texture_Attach(texture, width, height);
  // Coordinates address the whole texture, which may be larger than the image.
  TextureEntry* const entry = GR_Texture_Entry(id);
  entry->inverseWidth = 1.0f / static_cast<float>(texture->Width());
  entry->inverseHeight = 1.0f / static_cast<float>(texture->Height());
  return id;
}

// A new texture entry holding the decoded image; -1 with the reason when it cannot be decoded.
// Where the decoder gives no rows, the pixels are decoded straight into the texture's own pixel
// copy and uploaded from there.
int32_t CreateFromImage(const uint8_t* data, int64_t size, std::string* reason) {
  // On demand, a page is only sized now and reaches the device at its first use.
  if (GR_D3D_CreateOnDemand()) {
    const int32_t id = GR_Texture_CreateFromMemory(data, size, 0, 0);
    if (id < 0 && reason) *reason = "data that is neither a readable PNG nor a RAW block";
    return id;
  }
  CPageImageDecoder decoder;
  if (!decoder.Open(data, size, reason)) return -1;
  const int32_t width = decoder.Width(), height = decoder.Height();
  // A page made at once keeps no pixel copy: the device texture alone holds it, decoded into it
  // a strip at a time where the decoder gives rows.
  Texture* fromRows = nullptr;
  if (GR_D3D_CreateTextureFromRows(decoder, &fromRows, reason)) {
    if (!fromRows) return -1;
    return AttachWhole(fromRows, width, height);
  }
  Texture* const texture = GR_D3D_CreateTexture(width, height, 0, 0, TextureFormat_A8R8G8B8);
  if (!texture || texture->Width() < width || texture->Height() < height) {
    // No texture, or one cut to the device's limit: the table makes the entry from the pixels.
    if (texture) GR_D3D_FreeTexture(texture);
    PageImage image;
    if (!PageImage_Decode(data, size, &image, reason)) return -1;
    return GR_Texture_CreateFromPixels(width, height, image.pixels.get(), width * height * 4);
  }
  if (!decoder.DecodeInto(reinterpret_cast<uint32_t*>(texture->pixels), texture->Width(), reason)) {
    GR_D3D_FreeTexture(texture);
    return -1;
  }
  GR_D3D_UpdateTextureRect(texture, 0, 0, width, height);
  return AttachWhole(texture, width, height);
}

}  // namespace

bool TPAG_Load(const CGameChunk& chunk) {
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  g_entries.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = chunk.ListEntry(i);
    if (at == 0) continue;
    if (!chunk.InData(at, kPageEntryBytes)) {
      return chunk.Fail("texture page entry %u at offset %u lies outside the game data", i, at);
    }
    if (!TexturePage_EntryAt(chunk, at, &g_entries[i])) {
      return chunk.Fail("texture page entry %u at offset %u is not on a 2-byte boundary", i, at);
    }
  }
  return true;
}

bool TexturePage_EntryAt(const CGameChunk& chunk, uint32_t offset, CTexturePage** entry) {
  *entry = nullptr;
  if (offset == 0) return true;
  if (!chunk.InData(offset, kPageEntryBytes) || !OnTwoByteBoundary(chunk.Data() + offset)) return false;
  *entry = reinterpret_cast<CTexturePage*>(chunk.Data() + offset);
  return true;
}

bool TXTR_Load(const CGameChunk& chunk) {
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  g_pageTextures.assign(count, -1);
  for (uint32_t page = 0; page < count; ++page) {
    const uint32_t at = chunk.ListEntry(page);
    uint32_t flags = 0, imageAt = 0;
    if (!chunk.U32(at, &flags) || !chunk.U32(at + 4, &imageAt) || !chunk.InData(at, kTxtrEntryBytes)) {
      return chunk.Fail("texture page %u at offset %u lies outside the game data", page, at);
    }
    if (imageAt == 0 || !chunk.InData(imageAt, 1)) {
      return chunk.Fail("the image of texture page %u at offset %u lies outside the game data", page, imageAt);
    }
    // The image runs at most to the end of the data; the decoder stops at the image's own end.
    const int64_t available = static_cast<int64_t>(chunk.DataSize()) - imageAt;
    std::string reason;
    g_pageTextures[page] = CreateFromImage(chunk.Data() + imageAt, available, &reason);
    if (g_pageTextures[page] < 0) {
      return chunk.Fail("the image of texture page %u cannot be decoded: %s", page, reason.c_str());
    }
  }
  // Every entry is patched once, also when the list names it twice: a second pass would read
  // a texture id as a page number.
  std::unordered_set<const CTexturePage*> patched;
  for (CTexturePage* const entry : g_entries) {
    if (!entry || !patched.insert(entry).second) continue;
    const int32_t page = entry->texture;
    if (page < 0 || page >= static_cast<int32_t>(count)) {
      g_RunnerLog->Output("what!!!!\n");
      continue;
    }
    entry->texture = static_cast<int16_t>(g_pageTextures[page] & 0xFFFF);
  }
  return true;
}

void TexturePage_Reset() {
  g_entries.clear();
  g_pageTextures.clear();
  g_handlePages.clear();
  g_handleOf.clear();
}

int32_t TexturePage_PageCount() { return static_cast<int32_t>(g_pageTextures.size()); }

int32_t TexturePage_PageTexture(int32_t page) {
  return page >= 0 && page < TexturePage_PageCount() ? g_pageTextures[page] : -1;
}

int32_t TexturePage_EntryCount() { return static_cast<int32_t>(g_entries.size()); }

CTexturePage* TexturePage_Entry(int32_t index) {
  return index >= 0 && index < TexturePage_EntryCount() ? g_entries[index] : nullptr;
}

int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha, int64_t alphaBytes) {
  if (width <= 0 || height <= 0 || !alpha || alphaBytes < int64_t{width} * height) return -1;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t{alpha[i]} << 24 | 0xFFFFFF;
  const int32_t id = GR_Texture_Create(width, height, false, false, 0);
  Texture* const texture = GR_Texture_Get(id);
  if (!texture || !GR_D3D_UpdateTexture(texture, 0, width, height, pixels.data())) {
    GR_Texture_Free(id);
    return -1;
  }
  return id;
}

int64_t TexturePage_Handle(CTexturePage* page) {
  if (!page) return -1;
  const auto known = g_handleOf.find(page);
  if (known != g_handleOf.end()) return known->second;
  const int64_t handle = kTexturePageHandleBase + static_cast<int64_t>(g_handlePages.size());
  g_handlePages.push_back(page);
  g_handleOf.emplace(page, handle);
  return handle;
}

CTexturePage* TexturePage_FromHandle(int64_t handle) {
  const int64_t index = handle - kTexturePageHandleBase;
  if (handle < kTexturePageHandleBase || index >= static_cast<int64_t>(g_handlePages.size())) return nullptr;
  return g_handlePages[static_cast<size_t>(index)];
}

void TexturePage_ForgetHandle(const CTexturePage* page) {
  const auto known = g_handleOf.find(page);
  if (known == g_handleOf.end()) return;
  g_handlePages[static_cast<size_t>(known->second - kTexturePageHandleBase)] = nullptr;
  g_handleOf.erase(known);
}

int32_t TexturePage_ResolveTextureArgument(int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX && GR_Texture_Exists(static_cast<int32_t>(value))) {
    return static_cast<int32_t>(value);
  }
  const CTexturePage* const page = TexturePage_FromHandle(value);
  return page && GR_Texture_Exists(page->texture) ? page->texture : -1;
}

bool TexturePage_ResolvePrimitiveTexture(int64_t value, TextureArgument* out) {
  *out = TextureArgument{};
  if (value >= INT32_MIN && value <= INT32_MAX && GR_Texture_Exists(static_cast<int32_t>(value))) {
    out->texture = static_cast<int32_t>(value);
    out->record = GR_Texture_Get(out->texture);
    return true;
  }
  if (value == -1) return true;
  // Texture ids that name no texture, numbers no built-in handed out as a page handle, and
  // handles whose page texture is gone are all refused.
  const CTexturePage* const page = TexturePage_FromHandle(value);
  Texture* const record = page ? GR_Texture_Get(page->texture) : nullptr;
  if (!record) {
    VM_RuntimeError("%s", "Illegal texture supplied.");
    return false;
  }
  out->texture = page->texture;
  out->page = page;
  out->record = record;
  return true;
}
