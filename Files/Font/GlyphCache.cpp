/*
 * Renders glyphs on demand into the cells of one texture and recycles the cells in a linked list.
 * Init makes the texture and MakeCells lays out the cells; CacheGlyph then takes the tail cell,
 * moves it to the head, clears it, renders the glyph into the memory copy and uploads that
 * rectangle. The free functions hold the arithmetic and the bitmap copy, apart from the class
 * state. The list links point into m_cells, so that vector must not be resized while they are in
 * use.
 */
#include "Files/Font/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "Files/Font/Font.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"

namespace {

// OR-ing a coverage shifted left by 24 into this value gives white with that alpha, which is how
// CopyBitmap makes a pixel.
constexpr uint32_t kEmptyPixel = 0x00FFFFFFu;  // white, alpha 0
constexpr int32_t kGlyphCacheKind = 4;         // a 4-byte-per-pixel texture with a memory copy
// Full coverage of the 2-bit and 4-bit modes, so that their top level is 255.
constexpr uint32_t kTwoBitScale = 85;
constexpr uint32_t kFourBitScale = 17;
// The cache's first side, and the cells it must hold at least.
constexpr int64_t kFirstSide = 512;
constexpr int64_t kMinimumCells = 20;
// Room around a cell counted by the side's rule.
constexpr int64_t kCellRoom = 4;

// Pixels of 26.6 fixed point, rounded up (also for negative values).
int32_t CeilPixels(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// Packed modes hold their leftmost pixel in the high bits. Mono x = 10 tests byte 1 with mask
// 0x20; 2-bit x = 5 takes byte 1 shifted right by 4; 4-bit x = 3 takes the low half of byte 1.
uint32_t Coverage(const uint8_t* row, int32_t x, unsigned char mode) {
  switch (mode) {
    case FT_PIXEL_MODE_MONO:
      return (row[x >> 3] & (0x80 >> (x & 7))) ? 255u : 0u;
    case FT_PIXEL_MODE_GRAY2:
      return ((row[x >> 2] >> (6 - 2 * (x & 3))) & 3u) * kTwoBitScale;
    case FT_PIXEL_MODE_GRAY4:
      return ((row[x >> 1] >> (4 - 4 * (x & 1))) & 15u) * kFourBitScale;
    default:
      return row[x];
  }
}

// Leaves out modes that Coverage would misread, such as FreeType's BGRA with its four bytes per
// pixel.
bool Copied(unsigned char mode) {
  return mode == FT_PIXEL_MODE_MONO || mode == FT_PIXEL_MODE_GRAY2 || mode == FT_PIXEL_MODE_GRAY4 ||
         mode == FT_PIXEL_MODE_GRAY || mode == FT_PIXEL_MODE_LCD || mode == FT_PIXEL_MODE_LCD_V;
}

}  // namespace

void GlyphCache_CopyBitmap(const FT_Bitmap_& bitmap, int32_t top, uint32_t* cell, int32_t rowPixels, int32_t cellWidth,
                           int32_t cellHeight) {
  if (!Copied(bitmap.pixel_mode) || !bitmap.buffer) return;
  const int32_t rows = static_cast<int32_t>(bitmap.rows);
  const int32_t width = std::min(static_cast<int32_t>(bitmap.width), cellWidth);
  const int32_t pitch = bitmap.pitch;
  // A negative top means rows above the cell: top = -2 starts at row 2, which lands on cell row 0.
  for (int32_t r = std::max(0, -top); r < rows && top + r < cellHeight; ++r) {
    // A negative pitch stores the rows bottom up from the buffer's start.
    const uint8_t* const source = bitmap.buffer + (pitch >= 0 ? int64_t{r} * pitch : int64_t{rows - 1 - r} * -pitch);
    uint32_t* const target = cell + int64_t{top + r} * rowPixels;
    for (int32_t x = 0; x < width; ++x) target[x] = kEmptyPixel | Coverage(source, x, bitmap.pixel_mode) << 24;
  }
}

int64_t GlyphCache_Side(int32_t cellWidth, int32_t cellHeight, int64_t limit) {
  // For cells of 200 x 200 the area is 204 * 204 = 41616: side 512 holds 6 and side 1024 holds 25,
  // so the answer is 1024.
  const int64_t cellArea = (int64_t{cellHeight} + kCellRoom) * (int64_t{cellWidth} + kCellRoom);
  if (cellArea <= 0 || kFirstSide * kFirstSide / cellArea >= kMinimumCells) return kFirstSide;
  int64_t side = 2 * kFirstSide;
  while (side <= limit && side * side / cellArea < kMinimumCells) side *= 2;
  return side;
}

int32_t GlyphCache_CellCount(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight) {
  // A 512 x 512 texture with cells of 20 x 30 gives 508 / 22 = 23 across and 508 / 32 = 15 down,
  // 345 cells.
  return ((width - 2 * kGlyphCachePad) / (cellWidth + kGlyphCachePad)) *
         ((height - 2 * kGlyphCachePad) / (cellHeight + kGlyphCachePad));
}

bool CGlyphCache::Init(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight, FT_FaceRec_* face) {
  Clear();
  if (cellWidth < 1 || cellHeight < 1 || width - 2 * kGlyphCachePad < cellWidth ||
      height - 2 * kGlyphCachePad < cellHeight) {
    return false;
  }
  const int32_t id = GR_Texture_Create(width, height, false, false, kGlyphCacheKind);
  Texture* const texture = GR_Texture_Get(id);
  // A texture without its memory copy is of no use here, because glyphs are drawn into that copy
  // first.
  if (!texture || !texture->pixels) {
    if (id >= 0) GR_Texture_Free(id);
    return false;
  }
  m_textureId = id;
  m_texture = texture;
  m_face = face;
  m_cellWidth = cellWidth;
  m_cellHeight = cellHeight;
  m_textureWidth = width;
  m_textureHeight = height;
  std::fill_n(reinterpret_cast<uint32_t*>(texture->pixels), int64_t{texture->Width()} * texture->Height(), kEmptyPixel);
  GR_D3D_UpdateTextureRect(texture, 0, 0, width, height);
  // Comes after the sizes are stored, since the layout reads them from the members.
  MakeCells();
  return true;
}

void CGlyphCache::MakeCells() {
  // Sized once before an address is taken, because the links would dangle if the vector moved its
  // cells.
  m_cells.resize(static_cast<size_t>(GlyphCache_CellCount(m_textureWidth, m_textureHeight, m_cellWidth, m_cellHeight)));
  int32_t x = kGlyphCachePad;
  int32_t y = kGlyphCachePad;
  GlyphCell* previous = nullptr;
  for (GlyphCell& cell : m_cells) {
    cell.x = x;
    cell.y = y;
    cell.previous = previous;
    if (previous) previous->next = &cell;
    previous = &cell;
    x += m_cellWidth + kGlyphCachePad;
    // With width 512 and 20-pixel cells, the column at 486 still fits; the next would start at
    // 508, past 492, so the row wraps.
    if (x > m_textureWidth - m_cellWidth) {
      x = kGlyphCachePad;
      y += kGlyphCachePad + m_cellHeight;
    }
  }
  m_head = m_cells.empty() ? nullptr : &m_cells.front();
  m_tail = previous;
}

void CGlyphCache::Clear() {
  m_cells.clear();
  m_head = m_tail = nullptr;
  m_texture = nullptr;
  m_textureId = -1;
  m_face = nullptr;
}

GlyphCell* CGlyphCache::CacheGlyph(FontGlyph* glyph, uint64_t frame) {
  GlyphCell* const cell = m_tail;
  if (!cell) return nullptr;
  // With a single cell, head and tail are the same and there is nothing to relink; cell->previous
  // would be null.
  if (cell != m_head) {
    m_tail = cell->previous;
    m_tail->next = nullptr;
    cell->previous = nullptr;
    cell->next = m_head;
    m_head->previous = cell;
    m_head = cell;
  }
  if (cell->glyph) {
    // Quads queued this frame may still sample the old image.
    if (cell->frameLastUsed == frame) GraphicsFlush();
    // Position -1 tells that the evicted glyph has no cell any more.
    cell->glyph->x = cell->glyph->y = -1;
  }
  cell->glyph = glyph;
  glyph->x = static_cast<int16_t>(cell->x);
  glyph->y = static_cast<int16_t>(cell->y);
  // Cleared first because the new bitmap may be smaller than the cell, or RenderInto may return
  // without drawing.
  ClearCell(*cell);
  RenderInto(*cell, glyph->character);
  GR_D3D_UpdateTextureRect(m_texture, cell->x, cell->y, m_cellWidth, m_cellHeight);
  return cell;
}

void CGlyphCache::ClearCell(const GlyphCell& cell) {
  const int32_t rowPixels = m_texture->Width();
  uint32_t* const pixels = reinterpret_cast<uint32_t*>(m_texture->pixels);
  for (int32_t row = 0; row < m_cellHeight; ++row) {
    std::fill_n(pixels + int64_t{cell.y + row} * rowPixels + cell.x, m_cellWidth, kEmptyPixel);
  }
}

void CGlyphCache::RenderInto(const GlyphCell& cell, uint16_t character) {
  if (FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, character), FT_LOAD_DEFAULT)) return;
  // Only a corner of such a glyph could be shown, and its bitmap alone could take gigabytes.
  const FT_Glyph_Metrics& metrics = m_face->glyph->metrics;
  // Metrics are in 1/64 pixel and rounded up: 6401 gives 101 pixels. This is tested before
  // rendering, which is where the bitmap gets allocated.
  if ((int64_t{metrics.width} + 63) >> 6 > m_textureWidth || (int64_t{metrics.height} + 63) >> 6 > m_textureHeight) {
    return;
  }
  if (FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL)) return;
  // Distance from the line's top to the glyph's top: ascender 1280 less bearing 900 is 380,
  // rounded up to 6 pixels. It is negative for a glyph that rises above the ascender.
  const int32_t top = CeilPixels(m_face->size->metrics.ascender - m_face->glyph->metrics.horiBearingY);
  const int32_t rowPixels = m_texture->Width();
  uint32_t* const origin = reinterpret_cast<uint32_t*>(m_texture->pixels) + int64_t{cell.y} * rowPixels + cell.x;
  GlyphCache_CopyBitmap(m_face->glyph->bitmap, top, origin, rowPixels, m_cellWidth, m_cellHeight);
}
