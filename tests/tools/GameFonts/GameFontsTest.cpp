// The game's fonts built from their description and read back into the engine's font table: the
// four records and their ranges, the box standing in for missing characters, line widths, the
// same bytes from every build, and the description's refusals.
#include "tools/GameFonts/GameFonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/Text.h"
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
#include "tools/DataWriter/DataWriter.h"

namespace {

// The build tests at the end put this path into their own descriptions, so the face has to be
// installed exactly here; one expected refusal repeats the path as well.
const std::string kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The fonts' "FONT", "TPAG" and "TXTR" chunks as the generator writes them.
std::vector<uint8_t> WriteFonts(const GameFonts::GameFontSet& set) {
  // The FONT and TPAG writers share this one object, so it has to outlive both chunks and can't be
  // made inside either callback.
  DataWriter::CPageEntryLinks links;
  DataWriter::CDataWriter w;
  w.Chunk("FONT", [&](DataWriter::CDataWriter& c) {
    DataWriter::WriteFONT(c, set.records, links, DataWriter::DefaultFontCharacterTable());
  });
  w.Chunk("TPAG", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTPAG(c, set.entries, &links); });
  w.Chunk("TXTR", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTXTR(c, set.pages); });
  return w.Finish();
}

// Each test starts from a freshly built and loaded font table, with pages and entries numbered
// from 0, so the font numbers 0 to 3 used in the tests index kFonts as well.
class GameFontsTest : public ::testing::Test {
 protected:
  // A fatal assertion here skips the test body, but TearDown still runs, so it also has to cope
  // with a partial load.
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    LoadSave_ResetForTest();
    Font_Init();
    m_data = WriteFonts(GameFonts::BuildGameFonts(GAME_FONTS_LIST, 0, 0));
    // The && stops at the first chunk that fails to load, so the error printed belongs to that
    // chunk.
    ASSERT_TRUE(Font_Load(ChunkOf(m_data, "FONT")) && TPAG_Load(ChunkOf(m_data, "TPAG")) &&
                TXTR_Load(ChunkOf(m_data, "TXTR")))
        << LoadGame_LastError();
    GR_Text_Reset();
  }
  // Order matters: pending text is flushed while its textures still exist, the batch forgets each
  // texture before it is freed, and the page table is reset last because the loop reads its count
  // and texture numbers.
  void TearDown() override {
    GR_Text_Reset();
    GraphicsFlush();
    for (int32_t page = 0; page < TexturePage_PageCount(); ++page) {
      GR_Batch_ForgetTexture(GR_Texture_Get(TexturePage_PageTexture(page)));
      GR_Texture_Free(TexturePage_PageTexture(page));
    }
    TexturePage_Reset();
    Font_FreeAll();
    LoadGame_ClearError();
    LoadSave_ResetForTest();
  }

  // The glyph vertices drawn for a UTF-8 line in a font, after a flush.
  std::vector<VertexColourUV> Drawn(int32_t font, std::string text) {
    m_graphics.Device()->ClearRecord();
    GR_Text_SetFont(font);
    GR_Text_Draw(0, 0, text.data(), -1, -1);
    GraphicsFlush();
    std::vector<VertexColourUV> out;
    for (const RecordedDraw& draw : m_graphics.Device()->Draws()) {
      const size_t at = out.size();
      // The recorder keeps raw bytes, so each draw's vertex count comes from its byte size. This
      // relies on text being drawn in the VertexColourUV layout.
      out.resize(at + draw.vertexBytes.size() / sizeof(VertexColourUV));
      std::memcpy(static_cast<void*>(out.data() + at), draw.vertexBytes.data(), draw.vertexBytes.size());
    }
    return out;
  }

  CRecordingGraphics m_graphics;
  std::vector<uint8_t> m_data;
};

struct GameFont {
  const char* name;
  const char* typeface;
  const char* folder;  // of the face, for the same file opened as the engine's file font
  const char* file;
  int32_t size;
  // The count includes both ends: 32 to 127 is 127 - 32 + 1 = 96. The fonts with 225 have 32 to
  // 255, which is 224, plus the box at U+25AF.
  int32_t glyphs;
  uint16_t last;
};
// The order is part of what is tested: row i is compared with font number i.
constexpr GameFont kFonts[] = {
    {"font0", "Comic Neue", "/usr/share/fonts/opentype/comic-neue/", "ComicNeue-Bold.otf", 30, 96, 127},
    {"font1", "DejaVu Sans", "/usr/share/fonts/truetype/dejavu/", "DejaVuSans-Bold.ttf", 16, 225, 0x25AF},
    {"smallText", "DejaVu Sans", "/usr/share/fonts/truetype/dejavu/", "DejaVuSans-Bold.ttf", 12, 225, 0x25AF},
    {"font2", "DejaVu Sans", "/usr/share/fonts/truetype/dejavu/", "DejaVuSans-Bold.ttf", 14, 96, 127},
};

TEST_F(GameFontsTest, FourBoldFontsWithTheirRangesAndTheFileFontsMetrics) {
  ASSERT_EQ(Font_Count(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    const GameFont& expected = kFonts[i];
    SCOPED_TRACE(expected.name);
    const CFontOZ& font = *Font_Data(i);
    EXPECT_STREQ(Font_Name(i), expected.name) << "the font table's order is the scripts' font numbers";
    EXPECT_STREQ(font.Name(), expected.typeface);
    EXPECT_EQ(font.size, expected.size);
    EXPECT_EQ(font.bold, 1);
    EXPECT_EQ(font.italic, 0);
    EXPECT_EQ(font.first, 32);
    ASSERT_EQ(font.GlyphCount(), expected.glyphs);
    // The last glyph is left out because it need not follow on from the one before: with 225
    // glyphs, g = 223 is character 255 and the next is 0x25AF. It is checked on its own below.
    for (int32_t g = 0; g < font.GlyphCount() - 1; ++g) {
      EXPECT_EQ(font.Glyph(g)->character, 32 + g) << "every character of the range, also those the face lacks";
    }
    EXPECT_EQ(font.Glyph(font.GlyphCount() - 1)->character, expected.last);

    // The same face opened as a file font at the same size gives the same metrics.
    LoadSave_AddToWhitelist(WHITELIST_READ, expected.folder, true);
    // Font_Add puts the file font in the same table, after the four game fonts, so the numbers the
    // loop has yet to visit don't move.
    const CFontOZ& file = *Font_Data(
        Font_Add((std::string(expected.folder) + expected.file).c_str(), expected.size, true, false, 32, 255));
    ASSERT_GT(file.GlyphCount(), 0);
    Texture* const page = GR_Texture_Get(font.pageItem->texture);
    ASSERT_NE(page, nullptr);
    // The page lives on the device (a page made at once keeps no pixel copy).
    const std::unique_ptr<uint32_t, void (*)(uint32_t*)> pixels(
        GR_D3D_ReadTexturePixels(page, 0, 0, page->Width(), page->Height()), [](uint32_t* block) { MEM_FREE(block); });
    ASSERT_NE(pixels, nullptr);
    for (int32_t g = 0; g < font.GlyphCount(); ++g) {
      const FontGlyph& mine = *font.Glyph(g);
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << mine.character);
      EXPECT_EQ(mine.kerningCount, 0);
      // The lookup may give null or a different character's glyph, so the metrics are compared
      // only when the character matches. The file font stops at 255, so the box at U+25AF has no
      // counterpart in it.
      const FontGlyph* const theirs = file.FindGlyph(mine.character);
      // The file font's space is made by hand without an image; the record's is the face's own.
      if (mine.character != ' ' && theirs != nullptr && theirs->character == mine.character) {
        EXPECT_EQ(mine.width, theirs->width);
        EXPECT_EQ(mine.height, theirs->height);
        EXPECT_EQ(mine.shift, theirs->shift);
        EXPECT_EQ(mine.offset, theirs->offset);
      }
      // A glyph of zero width or height never enters the loops and stays not inked but white,
      // which is what a blank character may be.
      bool inked = false, white = true;
      for (int32_t y = mine.y; y < mine.y + mine.height; ++y) {
        for (int32_t x = mine.x; x < mine.x + mine.width; ++x) {
          const uint32_t pixel = pixels.get()[y * page->Width() + x];
          inked = inked || (pixel >> 24) != 0;
          // A pixel of 0x80FFFFFF passes as half-covered white and 0x00000000 passes as empty, but
          // 0x80808080 fails because its colour was darkened along with its alpha.
          white = white && ((pixel >> 24) == 0 || (pixel & 0xFFFFFF) == 0xFFFFFF);
        }
      }
      EXPECT_TRUE(white) << "white glyphs, the coverage in alpha";
      // Ink is required only of printable ASCII and the box; the space, 127 and the characters
      // from 128 to 255 may be blank.
      if ((mine.character > ' ' && mine.character < 127) || mine.character == 0x25AF) {
        EXPECT_TRUE(inked);
      }
    }
  }
}

TEST_F(GameFontsTest, AMissingCharacterIsTheBoxWhereTheFontHasItAndNothingElsewhere) {
  const std::string euro = "\xe2\x82\xac";  // beyond every game font's range
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(kFonts[i].name);
    CFontOZ& font = *Font_Data(i);
    std::string text = euro;
    GR_Text_SetFont(i);
    // The last character tells whether the font has the box. Without it the euro must take no
    // width and draw no vertices.
    if (kFonts[i].last != 0x25AF) {
      EXPECT_EQ(GR_Text_Width(text.data(), -1), 0);
      EXPECT_TRUE(Drawn(i, euro).empty());
      continue;
    }
    EXPECT_EQ(GR_Text_Width(text.data(), -1), font.GetShift(0x25AF));
    const std::vector<VertexColourUV> missing = Drawn(i, euro);
    // These bytes are U+25AF in UTF-8, so the box is drawn as an ordinary character to compare
    // with. Equal positions and texture coordinates show that the same glyph was used.
    const std::vector<VertexColourUV> box = Drawn(i, "\xe2\x96\xaf");
    // One glyph is two triangles, hence six vertices. Both sizes are asserted before the loop
    // indexes the two lists together.
    ASSERT_EQ(missing.size(), 6u);
    ASSERT_EQ(box.size(), 6u);
    for (size_t v = 0; v < box.size(); ++v) {
      EXPECT_EQ(missing[v].x, box[v].x);
      EXPECT_EQ(missing[v].y, box[v].y);
      EXPECT_EQ(missing[v].u, box[v].u);
      EXPECT_EQ(missing[v].v, box[v].v);
    }
  }
}

TEST_F(GameFontsTest, ALinesWidthIsTheSumOfItsGlyphsShifts) {
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(kFonts[i].name);
    const CFontOZ& font = *Font_Data(i);
    int32_t sum = 0;
    // Adding shifts alone is enough because the records have no kerning pairs, as the metrics test
    // checks. All of these characters lie within 32 to 127, so the lookup finds each one.
    for (const char c : std::string("Level 1")) sum += font.FindGlyph(static_cast<uint8_t>(c))->shift;
    std::string text = "Level 1";
    GR_Text_SetFont(i);
    EXPECT_EQ(GR_Text_Width(text.data(), -1), sum);
    // Guards against both sides agreeing on zero.
    EXPECT_GT(sum, 0);
  }
}

TEST(GameFontsBuildTest, EveryBuildGivesTheSameBytes) {
  const std::vector<uint8_t> first = WriteFonts(GameFonts::BuildGameFonts(GAME_FONTS_LIST, 0, 0));
  EXPECT_EQ(WriteFonts(GameFonts::BuildGameFonts(GAME_FONTS_LIST, 0, 0)), first);
}

TEST(GameFontsBuildTest, PagesAndEntriesFollowTheGivenFirstOnes) {
  // Starting numbers other than zero, and different from each other, show that the offsets are
  // applied and not swapped: entries run from 40 to 43 and pages from 7 to 10.
  const GameFonts::GameFontSet set = GameFonts::BuildGameFonts(GAME_FONTS_LIST, 7, 40);
  ASSERT_EQ(set.records.size(), 4u);
  ASSERT_EQ(set.entries.size(), 4u);
  ASSERT_EQ(set.pages.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(set.records[i].pageEntry, 40 + static_cast<int32_t>(i));
    EXPECT_EQ(set.entries[i].page, 7 + static_cast<int16_t>(i));
  }
}

// A description of one line in a file of its own.
std::string Description(const std::string& name, const std::string& line) {
  const std::string path = testing::TempDir() + "game_fonts_" + name + ".txt";
  // The stream is a temporary, so the file is written out and closed before the path is returned.
  std::ofstream(path) << "# a comment\n\n" << line << "\n";
  return path;
}

// An accepted description gives an empty string, which then fails the caller's search for the
// message. Exceptions of other types pass through and fail the test.
std::string Refusal(const std::string& path) {
  try {
    GameFonts::BuildGameFonts(path, 0, 0);
  } catch (const DataWriter::WriterError& error) {
    return error.what();
  }
  return "";
}

TEST(GameFontsBuildTest, ARefusedDescriptionNamesWhereAndWhy) {
  struct Case {
    const char* name;
    std::string line;
    std::string said;
  };
  const Case cases[] = {
      {"no_size", "font0 " + kSansBold, ":3: expected"},
      {"size_zero", "font0 " + kSansBold + " 0 32-127", ":3: size \"0\""},
      {"size_word", "font0 " + kSansBold + " big 32-127", ":3: size \"big\""},
      {"no_range", "font0 " + kSansBold + " 12", "font0 has no range"},
      {"backwards", "font0 " + kSansBold + " 12 40-30", "range \"40-30\""},
      {"beyond", "font0 " + kSansBold + " 12 U+10000", "range \"U+10000\""},
      {"signed", "font0 " + kSansBold + " 12 -3-30", "range \"-3-30\""},
      {"twice", "font0 " + kSansBold + " 12 32-127\nfont0 " + kSansBold + " 14 32-127", ":4: font0 given twice"},
      {"no_file", "font0 /nowhere/a.ttf|/nowhere/b.otf 12 32-127",
       "[font0] no font file found among /nowhere/a.ttf /nowhere/b.otf"},
      {"too_large", "font0 " + kSansBold + " 1000 65-70",
       "[font0] RenderFontFile: " + kSansBold + " at size 1000 needs"},
      {"not_a_font", "font0 " + std::string(GAME_FONTS_LIST) + " 12 32-127", "[font0] RenderFontFile: cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = Refusal(Description(c.name, c.line));
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  EXPECT_NE(Refusal(testing::TempDir() + "game_fonts_absent.txt").find("cannot read"), std::string::npos);
}

TEST(GameFontsBuildTest, TheFirstFileThatExistsIsUsed) {
  // The first path doesn't exist, so the second one after the bar has to be taken. U+41 alone is a
  // range of one character, 65, which gives the single glyph 'A'.
  const GameFonts::GameFontSet set =
      GameFonts::BuildGameFonts(Description("fallback", "font0 /nowhere/a.otf|" + kSansBold + " 12 U+41"), 0, 0);
  ASSERT_EQ(set.records.size(), 1u);
  EXPECT_EQ(set.records[0].typeface, "DejaVu Sans");
  ASSERT_EQ(set.records[0].glyphs.size(), 1u);
  EXPECT_EQ(set.records[0].glyphs[0].character, 'A');
}

}  // namespace
