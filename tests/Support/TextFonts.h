#pragma once
// Data fonts for the text suites: "FONT", "TPAG" and "TXTR" written by the data writer and read
// into the font table, every glyph a 1 x 10 cell of one white 64 x 16 page. Font 0 ("fnt_unit")
// has every printable ASCII character with shift 1 except 'W' (shift 20) and '~' (shift 0), and
// U+25AF with shift 3; font 1 ("fnt_double") has 'a' to 'c' with shift 2 at scale 2, and no
// U+25AF. Line height 10. Sprite 0 ("spr_glyphs", 8 x 12) has two frames on the same page, for
// sprite fonts. Needs a graphics device for the page texture. Main thread only.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Files/Font/FontTable.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace text_test {

constexpr int16_t kGlyphHeight = 10;

inline DataWriter::FontGlyphRecord Glyph(uint16_t character, int16_t shift) {
  return {character, static_cast<int16_t>(character % 64), 0, 1, kGlyphHeight, shift, 0, {}};
}

// Writes and reads the two fonts; the data stays in *data, which must outlive the fonts.
inline bool LoadTextFonts(std::vector<uint8_t>* data) {
  Font_Init();
  Sprite_FreeAll();
  DataWriter::FontRecord unit;
  unit.name = "fnt_unit";
  unit.typeface = "Unit";
  unit.pageEntry = 0;
  for (uint16_t c = 32; c < 127; ++c) unit.glyphs.push_back(Glyph(c, c == 'W' ? 20 : c == '~' ? 0 : 1));
  unit.glyphs.push_back(Glyph(0x25AF, 3));
  DataWriter::FontRecord twice;
  twice.name = "fnt_double";
  twice.typeface = "Double";
  twice.pageEntry = 0;
  twice.xScale = twice.yScale = 2.0f;
  for (uint16_t c = 'a'; c <= 'c'; ++c) twice.glyphs.push_back(Glyph(c, 2));

  DataWriter::SpriteRecord glyphs;
  glyphs.name = "spr_glyphs";
  glyphs.width = 8;
  glyphs.height = 12;
  glyphs.frames = {0, 0};
  glyphs.masks = {std::vector<uint8_t>(12, 0xFF), std::vector<uint8_t>(12, 0xFF)};

  DataWriter::CPageEntryLinks links;
  DataWriter::CDataWriter w;
  w.Chunk("SPRT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteSPRT(c, {glyphs}, links, false); });
  w.Chunk("FONT", [&](DataWriter::CDataWriter& c) {
    DataWriter::WriteFONT(c, {unit, twice}, links, DataWriter::DefaultFontCharacterTable());
  });
  w.Chunk("TPAG", [&](DataWriter::CDataWriter& c) {
    DataWriter::TexturePageEntry page;
    page.sourceWidth = page.targetWidth = page.boundingWidth = 64;
    page.sourceHeight = page.targetHeight = page.boundingHeight = 16;
    DataWriter::WriteTPAG(c, {page}, &links);
  });
  w.Chunk("TXTR", [](DataWriter::CDataWriter& c) {
    DataWriter::WriteTXTR(c, {{0, DataWriter::MakeRawBlock(64, 16, 0, std::vector<uint32_t>(64 * 16, 0xFFFFFFFF))}});
  });
  *data = w.Finish();
  return Sprite_Load(ChunkOf(*data, "SPRT")) && Font_Load(ChunkOf(*data, "FONT")) &&
         TPAG_Load(ChunkOf(*data, "TPAG")) && TXTR_Load(ChunkOf(*data, "TXTR"));
}

// Frees what LoadTextFonts made.
inline void FreeTextFonts() {
  GraphicsFlush();
  for (int32_t page = 0; page < TexturePage_PageCount(); ++page) {
    GR_Batch_ForgetTexture(GR_Texture_Get(TexturePage_PageTexture(page)));
    GR_Texture_Free(TexturePage_PageTexture(page));
  }
  TexturePage_Reset();
  Font_FreeAll();
  Sprite_FreeAll();
  LoadGame_ClearError();
}

}  // namespace text_test
