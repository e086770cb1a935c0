// Fonts the data writer renders from a font file: read back as a data font, every glyph has the
// metrics the engine gives the same file's glyphs, and its rectangle on the page holds its image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Runner/LoadGame.h"
#include "Platform/MemoryManager.h"
#include "Support/GameDataTestSupport.h"
#include "Support/RecordingGraphics.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

// Renders a font file with the data writer, packs the result into FONT, TPAG and TXTR chunks and
// loads those with the engine's own loaders. The engine also opens the same font file directly,
// and the two fonts are compared glyph by glyph. The page is then read back from the graphics
// device to see that each glyph's rectangle has ink. The engine's font, page and file access state
// is global, so the test sets it up at the start and clears it at the end.
const std::string kFolder = "/usr/share/fonts/truetype/dejavu/";
const std::string kSans = kFolder + "DejaVuSans.ttf";

TEST(FontRenderTest, GlyphsKeepTheFileFontsMetricsAndTheirImages) {
  const CRecordingGraphics graphics;
  ASSERT_NE(graphics.Device(), nullptr);
  LoadSave_ResetForTest();
  // Font_Add is given a path in this folder further down, so the folder joins the read whitelist
  // first.
  LoadSave_AddToWhitelist(WHITELIST_READ, kFolder.c_str(), true);
  Font_Init();

  // Ranges include both ends: 32 to 126 gives 95 glyphs and U+25AF one more, which is the 96
  // expected below.
  DataWriter::RenderedFont rendered = DataWriter::RenderFontFile(kSans, 16, {{32, 126}, {0x25AF, 0x25AF}}, 0);
  rendered.record.name = "fnt_sans";
  // Index 0 is the one entry that WriteTPAG writes below.
  rendered.record.pageEntry = 0;
  EXPECT_EQ(rendered.record.typeface, "DejaVu Sans");
  EXPECT_EQ(rendered.record.first, 32);
  EXPECT_EQ(rendered.record.last, 0x25AF);
  ASSERT_EQ(rendered.record.glyphs.size(), 95u + 1);
  // The same links object goes to WriteFONT and then to WriteTPAG, which ties the font's page
  // entry to where that entry is written.
  DataWriter::CPageEntryLinks links;
  DataWriter::CDataWriter w;
  w.Chunk("FONT", [&](DataWriter::CDataWriter& c) {
    DataWriter::WriteFONT(c, {rendered.record}, links, DataWriter::DefaultFontCharacterTable());
  });
  w.Chunk("TPAG", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTPAG(c, {rendered.entry}, &links); });
  w.Chunk("TXTR", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTXTR(c, {rendered.image}); });
  std::vector<uint8_t> data = w.Finish();
  ASSERT_TRUE(Font_Load(ChunkOf(data, "FONT")) && TPAG_Load(ChunkOf(data, "TPAG")) && TXTR_Load(ChunkOf(data, "TXTR")))
      << LoadGame_LastError();

  const CFontOZ& written = *Font_Data(0);
  const CFontOZ& file = *Font_Data(Font_Add(kSans.c_str(), 16, false, false, 32, 127));
  Texture* const page = GR_Texture_Get(written.pageItem->texture);
  ASSERT_NE(page, nullptr);
  // The page lives on the device (a page made at once keeps no pixel copy).
  const std::unique_ptr<uint32_t, void (*)(uint32_t*)> pixels(
      GR_D3D_ReadTexturePixels(page, 0, 0, page->Width(), page->Height()), [](uint32_t* block) { MEM_FREE(block); });
  ASSERT_NE(pixels, nullptr);
  int32_t tallest = 0;
  for (int32_t i = 0; i < written.GlyphCount(); ++i) {
    const FontGlyph& g = *written.Glyph(i);
    // Each written character, U+25AF included, must also be in the font opened from the file,
    // since the result is used without a null check.
    const FontGlyph& f = *file.FindGlyph(g.character);
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << g.character);
    EXPECT_EQ(g.character, f.character);
    EXPECT_EQ(g.width, f.width);
    EXPECT_EQ(g.height, f.height);
    EXPECT_EQ(g.shift, f.shift);
    EXPECT_EQ(g.offset, f.offset);
    tallest = std::max<int32_t>(tallest, g.height);
    bool inked = false;
    for (int32_t y = g.y; y < g.y + g.height; ++y) {
      // The glyph's x and y serve directly as page pixels, and the top byte of a pixel is its
      // alpha.
      for (int32_t x = g.x; x < g.x + g.width; ++x) inked = inked || (pixels.get()[y * page->Width() + x] >> 24) != 0;
    }
    // This checks both ways: the space must be blank and every other glyph must show something.
    EXPECT_EQ(inked, g.character != ' ');
  }
  EXPECT_EQ(written.lineHeight, tallest);

  GraphicsFlush();
  // The texture is reached through the page table, so it is freed before TexturePage_Reset.
  GR_Texture_Free(TexturePage_PageTexture(0));
  TexturePage_Reset();
  Font_FreeAll();
  LoadSave_ResetForTest();
}

}  // namespace
