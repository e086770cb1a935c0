#pragma once
// The glyph cache of a file font: one square 32-bit texture cut into equal cells, each holding
// one glyph rendered by FreeType the first time it is looked up. When every cell is taken, the
// cell allocated longest ago is taken again (allocation order, not use order); a cell used by a
// quad of the current frame has the vertex batch flushed before it is overwritten, so what was
// queued earlier keeps its image. Main thread only.
#include <cstdint>
#include <vector>

struct FontGlyph;
struct FT_FaceRec_;
struct FT_Bitmap_;
struct Texture;

// One cell of the cache texture, in the cache's list (head: taken most recently).
struct GlyphCell {
  GlyphCell* next = nullptr;
  GlyphCell* previous = nullptr;
  FontGlyph* glyph = nullptr;  // the glyph it holds, null when empty
  int32_t x = 0, y = 0;        // top-left in the texture, pixels
  uint64_t frameLastUsed = 0;  // the vertex batch's frame counter when a lookup last stamped it
};

// Pixels between cells and at the texture's edges.
constexpr int32_t kGlyphCachePad = 2;
// The largest side a file font's cache texture may have (16 MB of pixels): past it a face's
// glyphs are too large to cache, whatever the device allows, so a hostile file cannot make a
// font cost a texture of the device's largest size.
constexpr int64_t kGlyphCacheLargestSide = 2048;

class CGlyphCache {
 public:
  CGlyphCache() = default;
  ~CGlyphCache() { Clear(); }
  CGlyphCache(const CGlyphCache&) = delete;
  CGlyphCache& operator=(const CGlyphCache&) = delete;

  // A width x height texture with a memory copy (white, alpha 0) and cells of cellWidth x
  // cellHeight (the font's: the face's largest advance by its line height, or less when its
  // glyphs need less). The face is borrowed. False, with nothing made, when the texture cannot
  // be made or not even one cell fits.
  bool Init(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight, FT_FaceRec_* face);
  // Takes the oldest cell for the glyph (the glyph that held it goes back to x = y = -1),
  // renders the glyph into it and uploads the cell. A glyph that FreeType cannot load or render,
  // or one larger than the whole texture, gets its cell cleared. frame is the current frame
  // number.
  GlyphCell* CacheGlyph(FontGlyph* glyph, uint64_t frame);
  // Every cell goes (the texture is the font's to free).
  void Clear();

  int32_t TextureId() const { return m_textureId; }
  int32_t CellCount() const { return static_cast<int32_t>(m_cells.size()); }
  int32_t CellWidth() const { return m_cellWidth; }
  int32_t CellHeight() const { return m_cellHeight; }
  const Texture* PlatformTexture() const { return m_texture; }

 private:
  void MakeCells();
  void ClearCell(const GlyphCell& cell);
  void RenderInto(const GlyphCell& cell, uint16_t character);

  std::vector<GlyphCell> m_cells;  // in creation order; the list links them
  GlyphCell* m_head = nullptr;
  GlyphCell* m_tail = nullptr;
  Texture* m_texture = nullptr;
  int32_t m_textureId = -1;
  FT_FaceRec_* m_face = nullptr;
  int32_t m_cellWidth = 0, m_cellHeight = 0;
  int32_t m_textureWidth = 0, m_textureHeight = 0;
};

// The side of a file font's square cache texture for cells of the face's largest advance by its
// line height: 512 when it holds 20 cells of (width + 4) x (height + 4), else the first doubling
// from 1024 that does. Counted in 64 bits and stopped once past limit (the device's largest
// texture), so a huge face neither overflows nor loops: the answer is then above limit.
int64_t GlyphCache_Side(int32_t cellWidth, int32_t cellHeight, int64_t limit);
// Cells that a texture of width x height holds: (width - 4) / (cell width + 2) across by
// (height - 4) / (cell height + 2) down.
int32_t GlyphCache_CellCount(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight);

// Copies a rendered FreeType bitmap into a cell of 0xAARRGGBB pixels (rowPixels apart), its top
// row at row top of the cell and its left column at the cell's left; white with the coverage in
// alpha (mono bits 0 or 255, 2-bit levels x 85, 4-bit levels x 17, 8-bit grey and LCD bytes as
// they are; other modes leave the cell as it is). What falls outside the cell is cut off.
void GlyphCache_CopyBitmap(const FT_Bitmap_& bitmap, int32_t top, uint32_t* cell, int32_t rowPixels, int32_t cellWidth,
                           int32_t cellHeight);
