// Lays out and draws the contact sheet (ContactSheet.h): pictures are packed on shelves in
// manifest order, so related pictures stay together, and labels are drawn with FreeType.
#include "tools/ArtBuild/ContactSheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace ArtBuild {
namespace {

constexpr int kSheetWidth = 1280;  // wide enough for the widest picture and the longest strip
constexpr int kMargin = 8;
constexpr int kGap = 3;           // between frames; their 1-pixel borders sit in it
constexpr int kLabelHeight = 15;  // one line of label text above a picture's cells
constexpr int kLabelPixels = 11;
constexpr uint8_t kCell[4] = {200, 208, 216, 255};  // shows white and dark drawing alike
constexpr uint8_t kBorder[4] = {150, 158, 166, 255};
constexpr uint8_t kPaper[4] = {255, 255, 255, 255};

// The place of one entry on the sheet, label and cells together. ComposeContactSheet sets the
// size, then Pack sets the corner.
struct Block {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
};

// FT_Library is itself a pointer to FT_LibraryRec_, so a unique_ptr to that record can own it
// through this deleter.
struct FontDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};

// Used both to measure a block and to draw it; the two must agree, or a label could run into its
// neighbour.
std::string LabelOf(const ArtEntry& entry) {
  std::string label = entry.name + "  " + std::to_string(entry.width) + "x" + std::to_string(entry.height);
  if (entry.kind == ArtKind::Sprite) {
    label += "  " + std::to_string(entry.frames) + (entry.frames == 1 ? " frame" : " frames");
    label += "  (" + std::to_string(entry.xOrigin) + "," + std::to_string(entry.yOrigin) + ")";
  }
  return label;
}

// FreeType gives advances in 64ths of a pixel, so the shift by 6 turns 704 into 11. A character
// that fails to load adds nothing, just as DrawText skips it without moving on.
int TextWidth(FT_Face face, const std::string& text) {
  int width = 0;
  for (const char c : text) {
    if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0) width += face->glyph->advance.x >> 6;
  }
  return width;
}

void DrawText(Image& sheet, FT_Face face, const std::string& text, int x, int baseline) {
  for (const char c : text) {
    if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    for (unsigned row = 0; row < glyph->bitmap.rows; ++row) {
      for (unsigned col = 0; col < glyph->bitmap.width; ++col) {
        const int px = x + glyph->bitmap_left + static_cast<int>(col);
        const int py = baseline - glyph->bitmap_top + static_cast<int>(row);
        if (px < 0 || py < 0 || px >= sheet.width || py >= sheet.height) continue;
        const int coverage = glyph->bitmap.buffer[row * glyph->bitmap.pitch + col];
        uint8_t* p = sheet.At(px, py);
        // Blends towards a dark grey of 40 by the glyph's coverage: on white, coverage 128 gives
        // 127 + 20 = 147, and full coverage gives 40. The alpha byte is left alone.
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * (255 - coverage) / 255 + 40 * coverage / 255);
      }
    }
    x += glyph->advance.x >> 6;
  }
}

// Does no clipping, unlike DrawText: the rectangle must lie wholly on the sheet.
void Fill(Image& sheet, int x, int y, int w, int h, const uint8_t* colour) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) std::copy(colour, colour + 4, sheet.At(col, row));
  }
}

// Shelf packing in order; returns the sheet's height.
int Pack(std::vector<Block>& blocks) {
  int x = kMargin;
  int y = kMargin;
  int shelf = 0;
  for (Block& block : blocks) {
    // The first test keeps a block at the start of a shelf from wrapping again. For widths 700 and
    // 600, the second block would start at 8 + 700 + 12 = 720 and end at 1320, past 1272, so it
    // opens a new shelf.
    if (x > kMargin && x + block.width > kSheetWidth - kMargin) {
      x = kMargin;
      y += shelf + kGap * 3;
      shelf = 0;
    }
    block.x = x;
    block.y = y;
    x += block.width + kGap * 4;
    shelf = std::max(shelf, block.height);
  }
  // The last shelf is still open here, so its height is added now. With no blocks the result is
  // the two margins, 16.
  return y + shelf + kMargin;
}

}  // namespace

bool ComposeContactSheet(const std::vector<ArtEntry>& entries, const std::vector<std::vector<Image>>& frames,
                         const std::string& fontPath, Image& sheet, std::vector<SheetPlace>& places,
                         std::string& error) {
  FT_Library raw = nullptr;
  if (FT_Init_FreeType(&raw) != 0) {
    error = "contact sheet: FreeType cannot start";
    return false;
  }
  // Owns the library from here on, so each early return below releases it, and FreeType closes a
  // face still open along with it.
  const std::unique_ptr<FT_LibraryRec_, FontDeleter> library(raw);
  FT_Face face = nullptr;
  if (FT_New_Face(raw, fontPath.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, kLabelPixels) != 0) {
    error = fontPath + ": not a font the contact sheet can use";
    return false;
  }
  std::vector<Block> blocks(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArtEntry& entry = entries[i];
    // Each frame but the last is followed by a gap, and the outer borders add 2: two frames of 32
    // take 2 * 35 - 3 + 2 = 69 pixels.
    const int cells = entry.frames * (entry.width + kGap) - kGap + 2;
    blocks[i].width = std::max(cells, TextWidth(face, LabelOf(entry)));
    blocks[i].height = kLabelHeight + entry.height + 2;
    // Pack does not check for a block wider than a whole shelf, so this is what keeps the
    // unclipped Fill calls inside the sheet's width.
    if (blocks[i].width > kSheetWidth - 2 * kMargin) {
      error = entry.name + ": too wide for the contact sheet";
      return false;
    }
  }
  // Pack also fills in every block's x and y, which the drawing loop reads, so it has to run
  // first.
  sheet = Image(kSheetWidth, Pack(blocks));
  Fill(sheet, 0, 0, sheet.width, sheet.height, kPaper);
  places.clear();
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArtEntry& entry = entries[i];
    // The baseline sits 4 pixels above the bottom of the label line, leaving room for descenders.
    DrawText(sheet, face, LabelOf(entry), blocks[i].x, blocks[i].y + kLabelHeight - 4);
    const int top = blocks[i].y + kLabelHeight + 1;
    for (int k = 0; k < entry.frames; ++k) {
      const int left = blocks[i].x + 1 + k * (entry.width + kGap);
      // The order matters: the cell covers all but a one-pixel rim of the border, and the picture
      // then goes on top of the cell.
      Fill(sheet, left - 1, top - 1, entry.width + 2, entry.height + 2, kBorder);
      Fill(sheet, left, top, entry.width, entry.height, kCell);
      Composite(sheet, frames[i][k], left, top);
      // Records the corner of the picture itself, one pixel inside its border.
      places.push_back({entry.name, k, left, top});
    }
  }
  // The face must be closed before the library, whose deleter runs when the function returns.
  FT_Done_Face(face);
  return true;
}

}  // namespace ArtBuild
