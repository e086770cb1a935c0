// Fonts: "FONT" records through the writer and the reader (glyphs used in place, kerning, the
// packed first-character word, the character table at the chunk's end), malformed chunks, the
// table growing five slots at a time, and sprite fonts built through the character table.
#include <gtest/gtest.h>

#include <string>

#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::CPageEntryLinks;
using DataWriter::FontGlyphRecord;
using DataWriter::FontRecord;
using DataWriter::SpriteRecord;

class FontTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Font_Init();
    Sprite_FreeAll();
    LoadGame_ClearError();
  }
  void TearDown() override {
    Font_FreeAll();
    Sprite_FreeAll();
    TexturePage_Reset();
  }
  // Sprites, fonts and three page entries: entry 0 with target x 2 and width 5, entry 1 with
  // target x 0 and width 9, entry 2 a 128 x 64 glyph page.
  bool Load(const std::vector<FontRecord>& fonts, const std::vector<SpriteRecord>& sprites = {},
            const std::vector<uint16_t>& table = DataWriter::DefaultFontCharacterTable()) {
    CPageEntryLinks links;
    CDataWriter w;
    w.Chunk("SPRT", [&](CDataWriter& c) { DataWriter::WriteSPRT(c, sprites, links, false); });
    w.Chunk("FONT", [&](CDataWriter& c) { DataWriter::WriteFONT(c, fonts, links, table); });
    w.Chunk("TPAG", [&](CDataWriter& c) {
      DataWriter::TexturePageEntry narrow, wide, page;
      narrow.targetX = 2;
      narrow.targetWidth = 5;
      wide.targetWidth = 9;
      page.sourceWidth = 128;
      page.sourceHeight = 64;
      DataWriter::WriteTPAG(c, {narrow, wide, page}, &links);
    });
    m_data = w.Finish();
    m_links = links;
    return Sprite_Load(ChunkOf(m_data, "SPRT")) && Font_Load(ChunkOf(m_data, "FONT"));
  }
  std::vector<uint8_t> m_data;
  CPageEntryLinks m_links;
};

FontRecord Font(const char* name) {
  FontRecord f;
  f.name = name;
  f.typeface = "Arial";
  return f;
}

// A sprite of 8 x 12 pixels with one frame per page entry given.
SpriteRecord FontSprite(std::vector<int32_t> frames) {
  SpriteRecord s;
  s.name = "spr_font";
  s.width = 8;
  s.height = 12;
  s.frames = std::move(frames);
  return s;
}

std::string Characters(const CFontOZ& font) {
  std::string text;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) text += static_cast<char>(font.Glyph(i)->character);
  return text;
}

TEST_F(FontTableTest, RecordsRoundTrip) {
  FontRecord f = Font("fnt_main");
  f.size = 14;
  f.bold = true;
  f.first = 32;
  f.charset = 1;
  f.antialiasPlusOne = 3;
  f.last = 0x25AF;
  f.pageEntry = 2;
  f.xScale = 0.5f;
  f.yScale = 2.0f;
  FontGlyphRecord a{'A', 10, 20, 7, 11, 8, -1, {{'V', -2}, {'W', -1}}};
  FontGlyphRecord b{'B', 17, 20, 6, 13, 7, 0, {}};
  FontGlyphRecord box{0x25AF, 30, 20, 5, 9, 6, 1, {}};
  f.glyphs = {a, b, box};
  FontRecord plain = Font("fnt_plain");
  FontRecord missing;
  missing.present = false;
  std::vector<uint16_t> table = DataWriter::DefaultFontCharacterTable();
  table[200] = 0x00E9;
  ASSERT_TRUE(Load({f, missing, plain}, {}, table)) << LoadGame_LastError();

  ASSERT_EQ(Font_Count(), 3);
  EXPECT_EQ(Font_Capacity(), 3);
  CFontOZ* const font = Font_Data(0);
  EXPECT_STREQ(Font_Name(0), "fnt_main");
  EXPECT_STREQ(font->Name(), "Arial") << "the typeface names the font object";
  EXPECT_EQ(font->size, 14);
  EXPECT_EQ(font->bold, 1);
  EXPECT_EQ(font->italic, 0);
  EXPECT_EQ(font->first, 32);
  EXPECT_EQ(font->charset, 1u);
  EXPECT_EQ(font->antialias, 2u);
  EXPECT_EQ(font->last, 0x25AF);
  EXPECT_EQ(font->textureWidth, 128);
  EXPECT_EQ(font->textureHeight, 64);
  EXPECT_EQ(font->xScale, 0.5f);
  EXPECT_EQ(font->yScale, 2.0f);
  EXPECT_EQ(font->lineHeight, 13) << "the tallest glyph";
  ASSERT_EQ(font->GlyphCount(), 3);
  const FontGlyph* const glyph = font->GetGlyph('A');
  ASSERT_NE(glyph, nullptr);
  EXPECT_GT(reinterpret_cast<const uint8_t*>(glyph), m_data.data()) << "used in place";
  EXPECT_LT(reinterpret_cast<const uint8_t*>(glyph), m_data.data() + m_data.size());
  EXPECT_EQ(glyph->x, 10);
  EXPECT_EQ(glyph->offset, -1);
  EXPECT_EQ(glyph->kerningCount, 2);
  EXPECT_EQ(font->GetGlyph('Z'), font->GetGlyph(0x25AF)) << "a missing character shows U+25AF";
  EXPECT_EQ(TexturePage_FromHandle(font->GetTexture()), font->pageItem);

  EXPECT_FALSE(Font_Exists(1));
  // Bytes 0 of the packed word: charset and antialias keep their defaults.
  EXPECT_EQ(Font_Data(2)->textureWidth, 0);
  EXPECT_EQ(Font_Data(2)->GetGlyph('A'), nullptr) << "no glyphs and no U+25AF";
  EXPECT_EQ(Font_Find("fnt_plain"), 2);
  // The character table from the chunk's last 512 bytes.
  EXPECT_EQ(Font_CharacterCode(65), 65);
  EXPECT_EQ(Font_CharacterCode(200), 0xE9);
  EXPECT_EQ(Font_CharacterCode(201), '?');
  EXPECT_EQ(Font_CharacterCode(256), -1);
}

TEST_F(FontTableTest, MalformedChunksAreRefusedNamingTheChunk) {
  struct Case {
    const char* name;
    std::function<void(CDataWriter&)> body;
    const char* message;
  };
  const Case cases[] = {
      {"no room for the character table",
       [](CDataWriter& c) {
         c.U32(0);
         c.Zeros(100);
       },
       "LOADGAME: [FONT] the 512-byte character table does not fit after the 0 font offsets"},
      {"glyph outside the data",
       [](CDataWriter& c) {
         c.U32(1);
         c.U32(c.Position() + 4);
         c.NoString();
         c.NoString();
         for (int i = 0; i < 8; ++i) c.U32(0);
         c.U32(1);           // one glyph
         c.U32(0x7FFFFF00);  // outside
         c.Zeros(512);
       },
       "LOADGAME: [FONT] a font glyph at offset 2147483392"},
  };
  for (const Case& c : cases) {
    LoadGame_ClearError();
    CDataWriter w;
    w.Chunk("FONT", c.body);
    m_data = w.Finish();
    EXPECT_FALSE(Font_Load(ChunkOf(m_data, "FONT"))) << c.name;
    EXPECT_EQ(std::string(LoadGame_LastError()).rfind(c.message, 0), 0u) << c.name << ": " << LoadGame_LastError();
  }
}

TEST_F(FontTableTest, TableGrowsFiveSlotsAtATime) {
  ASSERT_TRUE(Load({Font("a"), Font("b"), Font("c")}));
  ASSERT_EQ(Font_Capacity(), 3);
  EXPECT_EQ(Font_Add("missing.ttf", 12, false, false, -5, 300), 3);
  EXPECT_EQ(Font_Capacity(), 8);
  EXPECT_STREQ(Font_Name(3), "__newfont3");
  EXPECT_EQ(Font_Data(3)->first, 0) << "first limited to 0";
  EXPECT_EQ(Font_Data(3)->last, 255) << "last limited to 255";
  for (int32_t expected = 4; expected <= 7; ++expected) {
    EXPECT_EQ(Font_Add("missing.ttf", 12, false, false, 32, 127), expected);
    EXPECT_EQ(Font_Capacity(), 8);
  }
  EXPECT_EQ(Font_Add("missing.ttf", 12, false, false, 32, 127), 8);
  EXPECT_EQ(Font_Capacity(), 13);

  EXPECT_TRUE(Font_Delete(8));
  EXPECT_FALSE(Font_Delete(8));
  EXPECT_EQ(Font_Count(), 9);
  EXPECT_TRUE(Font_Replace(0, "other.ttf", 10, true, false, 32, 127));
  EXPECT_STREQ(Font_Name(0), "a") << "the name stays";
  EXPECT_STREQ(Font_Data(0)->Name(), "other.ttf");
  EXPECT_FALSE(Font_Replace(9, "other.ttf", 10, true, false, 32, 127));
}

TEST_F(FontTableTest, SpriteFontsMapFramesThroughTheCharacterTable) {
  ASSERT_TRUE(Load({}, {FontSprite({0, 1, 0})}));
  // First 65: the frames are A, B and C; a space is added.
  const int32_t letters = Font_AddSprite(0, 65, true, 1);
  CFontOZ* const font = Font_Data(letters);
  EXPECT_EQ(Characters(*font), " ABC");
  EXPECT_EQ(font->sprite, 0);
  EXPECT_EQ(font->first, ' ');
  EXPECT_EQ(font->last, ' ' + 4);
  EXPECT_EQ(font->lineHeight, 12);
  // Proportional: each glyph spans its entry's stored rectangle; the frame index sits in width.
  const FontGlyph* const b = font->GetGlyph('B');
  EXPECT_EQ(b->width, 1);
  EXPECT_EQ(b->shift, 1 + 9);
  EXPECT_EQ(font->GetGlyph('A')->shift, 1 + 5);
  EXPECT_EQ(font->GetGlyph('A')->offset, -2);
  EXPECT_EQ(font->GetGlyph(' ')->shift, 10) << "the added space is as wide as the widest glyph";

  // First 200: the game's table maps 128..255 to the question mark.
  EXPECT_EQ(Characters(*Font_Data(Font_AddSprite(0, 200, false, 0))), " ???");
  // Entries past the table's end give no character.
  EXPECT_EQ(Characters(*Font_Data(Font_AddSprite(0, 254, false, 0))), " ??");
  // Replacing maps first + i directly.
  ASSERT_TRUE(Font_ReplaceSprite(letters, 0, 200, false, 0));
  EXPECT_EQ(Font_Data(letters)->GetGlyph(0xC8)->width, 0);
  EXPECT_EQ(Font_Data(letters)->GetGlyph(0xCA)->width, 2);
}

TEST_F(FontTableTest, SpriteFontMapsCharactersToFrames) {
  ASSERT_TRUE(Load({}, {FontSprite({0, 1})}));
  // "ABC" over two frames: A and B, and an added space as wide as the wider of them.
  CFontOZ* const font = Font_Data(Font_AddSpriteExt(0, "ABC", true, 0));
  EXPECT_EQ(Characters(*font), " AB");
  EXPECT_EQ(font->GetGlyph(' ')->shift, 9);
  // A map with its own space keeps the space's frame-based shift.
  CFontOZ* const spaced = Font_Data(Font_AddSpriteExt(0, "A ", true, 0));
  EXPECT_EQ(Characters(*spaced), " A");
  EXPECT_EQ(spaced->GetGlyph(' ')->shift, 9);
  // A sprite that does not exist leaves the font empty.
  const CFontOZ* const empty = Font_Data(Font_AddSpriteExt(5, "AB", true, 0));
  EXPECT_EQ(empty->sprite, -1);
  EXPECT_EQ(empty->GlyphCount(), 0);
}

}  // namespace
