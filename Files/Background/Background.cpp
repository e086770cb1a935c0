#include "Files/Background/Background.h"

#include "Files/Code/Console.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/NotBuilt.h"

namespace {

constexpr int64_t kRecordBytes = 20;          // name, three flags, page entry
constexpr int64_t kVersion2RecordBytes = 64;  // up to the tile data
constexpr int kClearedTileWords = 5;

void SayBitmapsNotBuilt() {
  NotBuilt_Say("BACKGROUNDS", "backgrounds held as bitmaps (image files and data, screen captures, colours)",
               "such a background has no image");
}

}  // namespace

CBackground::CBackground() { Clear(); }

CBackground::~CBackground() { Clear(); }

void CBackground::Clear() {
  width = height = 0;
  transparent = smooth = preload = 0;
  pageEntry = nullptr;
  FreeTexture();
  for (int i = 0; i < kClearedTileWords; ++i) tileWords[i] = 0;
}

void CBackground_Free(CBackground* background) {
  if (!background) return;
  background->Clear();
  delete background;
}

bool CBackground::LoadFromChunk(CRecordReader& reader, int64_t at) {
  Clear();
  if (!reader.Has(at, kRecordBytes, "a background record")) return false;
  transparent = reader.U32(at + 4) != 0;
  smooth = reader.U32(at + 8) != 0;
  preload = reader.U32(at + 12) != 0;
  const uint32_t entryAt = reader.U32(at + 16);
  if (!TexturePage_EntryAt(reader.Chunk(), entryAt, &pageEntry)) {
    return reader.Fail("a background names a texture page entry at offset %u outside the game data", entryAt);
  }
  if (pageEntry) {
    width = pageEntry->boundingWidth;
    height = pageEntry->boundingHeight;
  }
  if (!GameHeader_Version2Mode()) return true;
  if (reader.I32(at + 20) <= 1) return !reader.Failed();
  if (!reader.Has(at, kVersion2RecordBytes, "a version-2 background record")) return false;
  for (int i = 0; i < kBackgroundTileWords; ++i) tileWords[i] = reader.I32(at + 24 + 4 * i);
  tileWords2[0] = reader.I32(at + 56);
  tileWords2[1] = reader.I32(at + 60);
  tileData = reader.Chunk().Data() + at + kVersion2RecordBytes;
  return true;
}

void CBackground::Assign(const CBackground& other) {
  if (&other == this) return;
  Clear();
  width = other.width;
  height = other.height;
  transparent = other.transparent;
  smooth = other.smooth;
  preload = other.preload;
  pageEntry = other.pageEntry;
  InitTexture();
}

void CBackground::InitTexture() {
  FreeTexture();
  // Made from the background's bitmap; backgrounds of the game data draw from their page entry,
  // and bitmaps are not built yet.
}

void CBackground::FreeTexture() {
  if (textureId >= 0) GR_Texture_Free(textureId);
  textureId = -1;
}

int64_t CBackground::GetTexture() const { return pageEntry ? TexturePage_Handle(pageEntry) : textureId; }

bool CBackground::LoadFromFile(const char* path, bool, bool, bool, bool) {
  FreeTexture();
  SayBitmapsNotBuilt();
  g_RunnerLog->Output("Failed to decode background data in %s\n", path ? path : "");
  return true;
}

bool CBackground::ExtractFromPage() {
  SayBitmapsNotBuilt();
  return false;
}
