#pragma once
// A background: one image asset (room backgrounds and foregrounds, tiles, the background draw
// built-ins) with its texture flags, drawn from its texture-page entry in the game data or from
// a texture made at run time; in version-2 data the record also carries tile-set fields. The
// "BGND" record is read here. Main thread only.
//
// Built so far: the record reader, copies, textures and the look-ups. Backgrounds held as
// bitmaps (files, image data, the screen, colours and gradients) and drawing come with the
// sprite subsystem.
#include <cstdint>

class CRecordReader;
struct CTexturePage;

// Tile-set words of a version-2 record.
constexpr int kBackgroundTileWords = 7;
constexpr int kBackgroundTileWords2 = 2;

class CBackground {
 public:
  // No bitmap, texture -1, then cleared.
  CBackground();
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // Zeroes size and flags, drops the page entry, frees the texture (-1) and the first five
  // tile-set words.
  void Clear();
  // Reads the "BGND" record at container offset at: flags and page entry, the size from the
  // entry's full image (0 x 0 without one), and in version-2 data the tile-set fields when the
  // word at +20 is above 1. False after the chunk's error for a record outside the data or an
  // entry offset that does not name a texture-page entry.
  bool LoadFromChunk(CRecordReader& reader, int64_t at);
  // A copy of other: size, flags and page entry (shared); a texture is made again.
  void Assign(const CBackground& other);
  // Frees the texture and makes one from the bitmap (none until bitmaps are built).
  void InitTexture();
  void FreeTexture();
  // For scripts: the page entry's handle when there is one, else the texture id.
  int64_t GetTexture() const;

  // Loads an image file (from the save area, else the program folder). Decoders are not built
  // yet: the texture is freed, "Failed to decode background data in %s\n" is logged and, as for
  // any file no decoder reads, the answer is true.
  bool LoadFromFile(const char* path, bool removeBackground, bool smooth, bool preload, bool keepBackground);
  // A bitmap of its own read back from its page; not built yet: false.
  bool ExtractFromPage();

  int32_t width = 0;
  int32_t height = 0;
  uint8_t transparent = 0;
  uint8_t smooth = 0;
  uint8_t preload = 0;
  int32_t textureId = -1;
  CTexturePage* pageEntry = nullptr;  // in the game data, not owned
  int32_t tileWords[kBackgroundTileWords] = {};
  int32_t tileWords2[kBackgroundTileWords2] = {};
  const uint8_t* tileData = nullptr;  // version-2 records: the record from +64 on
};

// Clears and deletes; null is ignored.
void CBackground_Free(CBackground* background);
