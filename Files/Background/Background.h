#pragma once
// A background: one image asset (room backgrounds and foregrounds, tiles, the background draw
// built-ins) with its texture flags, drawn from its texture-page entry in the game data or from
// a texture made at run time; in version-2 data the record also carries tile-set fields. The
// "BGND" record is read here. Main thread only.
//
// Backgrounds made at run time (image files, the screen or a surface, colours, gradients, copies
// read back from their page) hold a 32-bit bitmap and a texture made from it.
#include <cstdint>
#include <memory>

#include "Files/Platform/Bitmap32.h"

class CRecordReader;
class TBitmap;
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
  // A copy of other: size, flags, page entry (shared) and bitmap (copied); a texture is made again.
  void Assign(const CBackground& other);
  // Frees the texture and makes one from the bitmap (-1 without one), preloaded when asked.
  void InitTexture();
  void FreeTexture();
  // For scripts: the page entry's handle when there is one, else the texture id.
  int64_t GetTexture() const;

  // Loads an image file (from the save area, else the program folder): JPEG, GIF or PNG by its
  // first bytes. The file is decoded before anything is freed: a missing file, or one no decoder
  // reads ("Failed to decode background data in %s\n"), answers false and keeps the picture.
  bool LoadFromFile(const char* path, bool removeBackground, bool smooth, bool preload, bool keepBackground);
  // The same from image data in memory (a download), one entry per format; false, the picture
  // kept, when the data does not decode (the caller names the source).
  bool LoadFromPNGData(const uint8_t* data, int64_t size, bool removeBackground, bool smooth, bool preload,
                       bool keepBackground);
  bool LoadFromJPEGData(const uint8_t* data, int64_t size, bool removeBackground, bool smooth, bool preload,
                        bool keepBackground);
  bool LoadFromGIFData(const uint8_t* data, int64_t size, bool removeBackground, bool smooth, bool preload,
                       bool keepBackground);
  // A bitmap of its own read back from its page entry's texture; false when it already has a
  // bitmap or the read fails.
  bool ReadBack();
  // The image becomes the bitmap (keepAlpha: as it is; else made opaque, with the background
  // colour removed when transparent). An image larger than the device takes is replaced by an
  // opaque blue one of the largest size ("Error creating background: ...").
  void CreateFromBitmap(const TBitmap& image, bool transparent, bool smooth, bool preload, bool keepAlpha);
  // width x height of one opaque script colour (sizes below 1 make a 1-pixel bitmap and keep
  // their value; sizes above the device's largest texture are held there, "Error creating
  // background: ..."). The gradient likewise.
  void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
  // Alpha from the other's brightness; both need bitmaps ("Both bitmaps need to be duplicated
  // first").
  void SetAlphaFromBackground(const CBackground& other);

  // ---- Drawing: the placement point is the top-left corner; no culling ----
  void Draw(float x, float y) const;
  void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
  // Nothing when a wanted size or the background's size is 0 or less.
  void DrawStretched(float x, float y, float wantedWidth, float wantedHeight, uint32_t colour, float alpha) const;
  void DrawPart(float left, float top, float partWidth, float partHeight, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha) const;
  void DrawGeneral(float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                   float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                   float alpha) const;
  void DrawTiled(float x, float y, float xscale, float yscale, bool across, bool down, float areaLeft, float areaTop,
                 float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

  int32_t width = 0;
  int32_t height = 0;
  uint8_t transparent = 0;
  uint8_t smooth = 0;
  uint8_t preload = 0;
  int32_t textureId = -1;
  CTexturePage* pageEntry = nullptr;  // in the game data, not owned
  std::unique_ptr<CBitmap32> bitmap;  // backgrounds made at run time
  int32_t tileWords[kBackgroundTileWords] = {};
  int32_t tileWords2[kBackgroundTileWords2] = {};
  const uint8_t* tileData = nullptr;  // version-2 records: the record from +64 on
  // Entries of the animation table that lie inside the game data: tile count x frames per tile,
  // or fewer when the data ends before the table does.
  int64_t tileDataEntries = 0;

  // As a tile set (version-2 data), the tile-set words by meaning. The tile data is the animation
  // table: one u32 per (tile index * frames per tile + frame), the image tile to show.
  int32_t TileWidth() const { return tileWords[0]; }
  int32_t TileHeight() const { return tileWords[1]; }
  int32_t TileBorderX() const { return tileWords[2]; }
  int32_t TileBorderY() const { return tileWords[3]; }
  int32_t TileColumns() const { return tileWords[4]; }
  int32_t FramesPerTile() const { return tileWords[5]; }
  int32_t TileCount() const { return tileWords[6]; }
  // The two words at +56 and +60: the time of one animation frame, low word first.
  uint64_t FrameTimeMicroseconds() const {
    return static_cast<uint64_t>(static_cast<uint32_t>(tileWords2[0])) |
           (static_cast<uint64_t>(static_cast<uint32_t>(tileWords2[1])) << 32);
  }
};
