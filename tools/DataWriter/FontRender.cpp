// Fonts rendered from font files with FreeType into "FONT" records and their page image.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <string>

#include "tools/DataWriter/GraphicsChunks.h"

namespace DataWriter {

namespace {

constexpr int32_t kMaxPageWidth = 1024;
// The largest page the game's data holds; also keeps the page entry's 16-bit sizes exact.
constexpr int32_t kMaxPageSide = 2048;
constexpr int32_t kGap = 1;  // transparent pixels between glyphs, so that filtering never bleeds
constexpr uint32_t kWhite = 0x00FFFFFF;

// Rounds FreeType's 26.6 fixed-point values, 64 units to a pixel, up to whole pixels: 64 gives 1,
// 65 gives 2, and -65 gives -1.
int32_t CeilPixels(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

struct LibraryDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<FT_LibraryRec_, LibraryDone>;
using Face = std::unique_ptr<FT_FaceRec_, FaceDone>;

// One rendered glyph: its record and its cell's pixels (width x height).
struct Cell {
  FontGlyphRecord glyph;
  std::vector<uint32_t> pixels;
};

// Reads one pixel's opacity as 0 to 255. Mono rows pack eight pixels to a byte, leftmost in the
// highest bit: x = 10 tests mask 0x20 of byte 1. Other pixel modes come out as transparent.
uint32_t Coverage(const FT_Bitmap& bitmap, const uint8_t* row, int32_t x) {
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      return (row[x >> 3] & (0x80 >> (x & 7))) ? 255u : 0u;
    case FT_PIXEL_MODE_GRAY:
      return row[x];
    default:
      return 0;
  }
}

Cell RenderCell(FT_Face face, uint16_t character) {
  Cell cell;
  FontGlyphRecord& g = cell.glyph;
  g.character = character;
  // FreeType calls return nonzero on failure. A glyph that fails to load keeps its character code
  // with zero sizes and no pixels, which Pack allows for.
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, character), FT_LOAD_DEFAULT)) return cell;
  const FT_Glyph_Metrics& m = face->glyph->metrics;
  const FT_Pos ascender = face->size->metrics.ascender;
  g.width = static_cast<int16_t>(std::max(0, CeilPixels(m.width)));
  // The cell runs from the ascender line to the glyph's bottom. With ascender 640, top bearing 512
  // and height 576, that is 704 units, or 11 rows, and the bitmap starts at row 2.
  g.height = static_cast<int16_t>(std::max(0, CeilPixels(m.height - m.horiBearingY + ascender)));
  g.shift = static_cast<int16_t>(CeilPixels(face->glyph->advance.x));
  g.offset = static_cast<int16_t>(CeilPixels(m.horiBearingX));
  // The cell starts as white with alpha 0, so a glyph that then fails to render still has a cell
  // of the right size.
  cell.pixels.assign(static_cast<size_t>(g.width) * g.height, kWhite);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return cell;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  const int32_t top = CeilPixels(ascender - m.horiBearingY);
  const int32_t rows = static_cast<int32_t>(bitmap.rows);
  const int32_t width = std::min<int32_t>(static_cast<int32_t>(bitmap.width), g.width);
  // A glyph rising above the ascender has a negative top, so its first -top rows are skipped; the
  // other bound cuts rows below the cell. Together they keep the write index inside the pixels.
  for (int32_t r = std::max(0, -top); r < rows && top + r < g.height; ++r) {
    // With a negative pitch the rows lie bottom first in the buffer, so the row index is mirrored.
    const uint8_t* const source =
        bitmap.buffer + (bitmap.pitch >= 0 ? int64_t{r} * bitmap.pitch : int64_t{rows - 1 - r} * -bitmap.pitch);
    for (int32_t x = 0; x < width; ++x) {
      cell.pixels[static_cast<size_t>(top + r) * g.width + x] = kWhite | Coverage(bitmap, source, x) << 24;
    }
  }
  return cell;
}

// Places the cells in shelves and fills the page; each glyph learns its place.
PageImageSource Pack(std::vector<Cell>& cells) {
  int32_t pageWidth = 1;
  for (const Cell& cell : cells) pageWidth = std::max<int32_t>(pageWidth, cell.glyph.width);
  // The shelf limit is at least 1024 and grows to the widest glyph, so each glyph fits on a shelf
  // by itself.
  pageWidth = std::max(pageWidth, kMaxPageWidth);
  int32_t x = 0, y = 0, shelf = 0, usedWidth = 1;
  for (Cell& cell : cells) {
    // The x > 0 test keeps a glyph that starts a shelf from opening another. With a limit of 1024,
    // a 30-pixel glyph at x = 1000 moves to the next shelf, one gap below the tallest glyph of
    // this one.
    if (x > 0 && x + cell.glyph.width > pageWidth) {
      x = 0;
      y += shelf + kGap;
      shelf = 0;
    }
    cell.glyph.x = static_cast<int16_t>(x);
    cell.glyph.y = static_cast<int16_t>(y);
    usedWidth = std::max<int32_t>(usedWidth, x + cell.glyph.width);
    x += cell.glyph.width + kGap;
    shelf = std::max<int32_t>(shelf, cell.glyph.height);
  }
  PageImageSource page;
  // The page is cut to the width actually used, without the last gap. Both sides are at least 1,
  // even with no glyphs.
  page.width = usedWidth;
  page.height = std::max(1, y + shelf);
  page.pixels.assign(static_cast<size_t>(page.width) * page.height, 0);
  for (const Cell& cell : cells) {
    if (cell.pixels.empty()) continue;
    for (int32_t row = 0; row < cell.glyph.height; ++row) {
      std::copy_n(&cell.pixels[static_cast<size_t>(row) * cell.glyph.width], cell.glyph.width,
                  &page.pixels[static_cast<size_t>(cell.glyph.y + row) * page.width + cell.glyph.x]);
    }
  }
  return page;
}

}  // namespace

RenderedFont RenderFontFile(const std::string& path, int32_t size, const std::vector<FontCharacterRange>& ranges,
                            int16_t page) {
  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary)) throw WriterError("RenderFontFile: FreeType cannot start");
  // The library is owned before the face, so the face is released first on every exit, including
  // the throws below. FT_Done_FreeType also discards the library's remaining faces, so the reverse
  // order would release the face twice.
  const Library library(rawLibrary);
  FT_Face rawFace = nullptr;
  if (FT_New_Face(library.get(), path.c_str(), 0, &rawFace)) throw WriterError("RenderFontFile: cannot open " + path);
  const Face face(rawFace);
  // A zero width means the same as the height, and zero resolutions mean 72 dpi, where one point
  // is one pixel; size is therefore in pixels.
  if (FT_Set_Char_Size(face.get(), 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0) ||
      FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE)) {
    throw WriterError("RenderFontFile: cannot size " + path);
  }

  std::vector<uint16_t> characters;
  for (const FontCharacterRange& range : ranges) {
    // The 32-bit counter lets a range ending at 65535 finish; a 16-bit one would wrap to 0 and
    // loop forever.
    for (uint32_t c = range.first; c <= range.last; ++c) {
      // Glyph index 0 means the face lacks the character. The space is kept regardless.
      if (range.whole || FT_Get_Char_Index(face.get(), c) != 0 || c == ' ') {
        characters.push_back(static_cast<uint16_t>(c));
      }
    }
  }
  // Ranges may overlap, and unique drops only neighbouring duplicates, so sorting comes first. The
  // order also makes front and back the lowest and highest character below.
  std::sort(characters.begin(), characters.end());
  characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
  std::vector<Cell> cells;
  for (const uint16_t c : characters) cells.push_back(RenderCell(face.get(), c));
  const PageImageSource image = Pack(cells);
  if (image.width > kMaxPageSide || image.height > kMaxPageSide) {
    throw WriterError("RenderFontFile: " + path + " at size " + std::to_string(size) + " needs a page of " +
                      std::to_string(image.width) + " x " + std::to_string(image.height) + ", more than " +
                      std::to_string(kMaxPageSide) + " x " + std::to_string(kMaxPageSide));
  }

  RenderedFont font;
  FontRecord& record = font.record;
  record.typeface = face->family_name ? face->family_name : "";
  record.size = size;
  record.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  record.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  record.first = characters.empty() ? 0 : characters.front();
  record.last = characters.empty() ? 0 : characters.back();
  // Glyphs are copied only after Pack has set their places in the cells.
  for (const Cell& cell : cells) record.glyphs.push_back(cell.glyph);
  font.image.data = EncodePng(image.width, image.height, image.pixels);
  TexturePageEntry& entry = font.entry;
  entry.sourceWidth = entry.targetWidth = entry.boundingWidth = static_cast<int16_t>(image.width);
  entry.sourceHeight = entry.targetHeight = entry.boundingHeight = static_cast<int16_t>(image.height);
  entry.page = page;
  return font;
}

}  // namespace DataWriter
