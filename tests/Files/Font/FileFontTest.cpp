// File fonts from DejaVu through FreeType on the recording device: glyphs and metrics of the
// whole charmap, the refusals with their log lines, the glyph cache taking cells in allocation
// order, and the flush before a cell used this frame is overwritten.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGraphics.h"
#include "Support/TempFolder.h"

namespace {

const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu/";
const std::string kSans = kFontFolder + "DejaVuSans.ttf";

const uint16_t* U16(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// Pixels of 26.6 fixed point, rounded up.
int32_t Ceil(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// FreeType's own view of the file, to compare with.
class Face {
 public:
  Face(const std::string& path, int32_t size) {
    EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
    EXPECT_EQ(FT_New_Face(m_library, path.c_str(), 0, &m_face), 0) << path;
    FT_Set_Char_Size(m_face, 0, size * 64, 0, 0);
  }
  ~Face() {
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
  }
  FT_Face Get() const { return m_face; }

 private:
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
};

class FileFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    LoadSave_ResetForTest();
    LoadSave_AddToWhitelist(WHITELIST_READ, kFontFolder.c_str(), true);
    LoadSave_AddToWhitelist(WHITELIST_READ, (m_folder.Path() + "/").c_str(), true);
    Font_Init();
  }
  void TearDown() override {
    GraphicsFlush();
    Font_FreeAll();
    LoadSave_ResetForTest();
  }

  CRecordingGraphics m_graphics;
  TempFolder m_folder;
};

TEST_F(FileFontTest, EveryCharmapCharacterGetsAGlyphWhateverTheRange) {
  CFontOZ& font = *Font_Data(Font_Add(kSans.c_str(), 12, false, false, -5, 300));
  EXPECT_EQ(font.first, 0);
  EXPECT_EQ(font.last, 255);
  const Face face(kSans, 12);
  const FT_Face f = face.Get();
  EXPECT_EQ(font.lineHeight, Ceil(f->size->metrics.height));

  int32_t characters = 0;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(f, &index); index != 0; c = FT_Get_Next_Char(f, c, &index)) {
    if (c <= 0xFFFF) ++characters;
  }
  ASSERT_EQ(font.GlyphCount(), characters + 1) << "the charmap below U+10000 and the hand-made space";
  for (int32_t i = 1; i < font.GlyphCount(); ++i) {
    EXPECT_LE(font.Glyph(i - 1)->character, font.Glyph(i)->character) << "sorted";
    ASSERT_NE(FT_Get_Char_Index(f, font.Glyph(i)->character), 0u)
        << "U+" << std::hex << font.Glyph(i)->character << " is not a character of the file";
  }

  FT_Load_Glyph(f, FT_Get_Char_Index(f, 'g'), FT_LOAD_DEFAULT);
  const FT_Glyph_Metrics& m = f->glyph->metrics;
  const FontGlyph* const g = font.FindGlyph('g');
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, Ceil(m.width));
  EXPECT_EQ(g->height, Ceil(m.height - m.horiBearingY + f->size->metrics.ascender)) << "counted from the line's top";
  EXPECT_EQ(g->shift, Ceil(f->glyph->advance.x));
  EXPECT_EQ(g->offset, Ceil(m.horiBearingX));
  EXPECT_EQ(g->x, -1) << "not in the cache before its first look-up";
  EXPECT_NE(font.FindGlyph(0x0416), nullptr) << "a character far past the last one asked for";
  EXPECT_EQ(font.TextWidth(U16(u"gg")), 2 * g->shift);
  EXPECT_EQ(font.textureId, font.GlyphCache()->TextureId());
  EXPECT_TRUE(GR_Texture_Exists(font.textureId));

  // The start-up's texture pass leaves the glyph cache its texture.
  const int32_t cacheTexture = font.textureId;
  font.CreateTexture();
  EXPECT_EQ(font.textureId, cacheTexture);
  EXPECT_TRUE(GR_Texture_Exists(cacheTexture));
  EXPECT_NE(font.GetGlyph('g')->x, -1);
}

TEST_F(FileFontTest, FontsThatCannotBeMadeAreLoggedAndHaveNothing) {
  m_folder.Write("not-a-font.ttf", std::string(4096, 'x'));
  struct Case {
    std::string file;
    int32_t size;
    std::string logged;
  };
  const Case cases[] = {
      {m_folder.Path() + "/missing.ttf", 12,
       "FreeType :: unable to find font file " + m_folder.Path() + "/missing.ttf\n"},
      {m_folder.Path() + "/not-a-font.ttf", 12,
       "FreeType :: error = 00000002(2) :: Unable to open font file " + m_folder.Path() + "/not-a-font.ttf\n"},
      {kSans, 2000, "FreeType :: font " + kSans + " at size 2000 needs a glyph cache larger than the device's largest"},
  };
  for (const Case& c : cases) {
    RunnerLogCapture log;
    const int32_t texturesBefore = GR_Texture_Count();
    CFontOZ font(c.file.c_str(), c.size, false, false, 32, 128);
    EXPECT_EQ(font.GlyphCount(), 0) << c.file;
    EXPECT_EQ(font.textureId, -1) << c.file;
    EXPECT_EQ(font.TextWidth(U16(u"abc")), 0) << c.file;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    for (int32_t id = texturesBefore; id < GR_Texture_Count(); ++id) EXPECT_FALSE(GR_Texture_Exists(id));
  }
}

// A font of few cells: DejaVu Sans at 100 pixels has cells of 187 x 116 on a 1024 side.
class SmallCacheTest : public FileFontTest {
 protected:
  void SetUp() override {
    FileFontTest::SetUp();
    m_font = Font_Data(Font_Add(kSans.c_str(), 100, false, false, 32, 128));
    ASSERT_NE(m_font->GlyphCache(), nullptr);
    m_cells = m_font->GlyphCache()->CellCount();
    ASSERT_EQ(m_cells, GlyphCache_CellCount(1024, 1024, 187, 116));
  }
  // A line of count distinct characters from 'A' on.
  static std::u16string Distinct(int32_t count) {
    std::u16string line;
    for (int32_t i = 0; i < count; ++i) line += static_cast<char16_t>('A' + i);
    return line;
  }
  CFontOZ* m_font = nullptr;
  int32_t m_cells = 0;
};

TEST_F(SmallCacheTest, CellsAreTakenInAllocationOrder) {
  const FontGlyph* const a = m_font->GetGlyph('A');
  const int16_t ax = a->x, ay = a->y;
  // Five cells of 187 + 2 fit across; the last of the 40 built is taken first.
  EXPECT_EQ(ax, kGlyphCachePad + 4 * (187 + kGlyphCachePad));
  EXPECT_EQ(ay, kGlyphCachePad + (m_cells / 5 - 1) * (116 + kGlyphCachePad));
  const Texture* const texture = m_font->GlyphCache()->PlatformTexture();
  bool inked = false;
  for (int32_t y = ay; y < ay + 116; ++y) {
    for (int32_t x = ax; x < ax + 187; ++x) {
      inked = inked || texture->pixels[4 * (y * texture->Width() + x) + 3] != 0;
    }
  }
  EXPECT_TRUE(inked) << "'A' is rendered into its cell";

  // Looking 'A' up again (in later frames too) keeps its cell; once every other cell is taken
  // the next character takes the cell 'A' was given first, and 'A' comes back in the next one.
  GR_BatchEndFrame();
  EXPECT_EQ(m_font->GetGlyph('A')->x, ax);
  for (int32_t i = 1; i < m_cells; ++i) m_font->GetGlyph(static_cast<uint16_t>('A' + i));
  EXPECT_EQ(m_font->FindGlyph('A')->x, ax);
  const FontGlyph* const next = m_font->GetGlyph(static_cast<uint16_t>('A' + m_cells));
  EXPECT_EQ(next->x, ax);
  EXPECT_EQ(next->y, ay);
  EXPECT_EQ(m_font->FindGlyph('A')->x, -1);
  EXPECT_EQ(m_font->FindGlyph('A')->y, -1);
  EXPECT_NE(m_font->GetGlyph('A')->x, -1);
}

TEST_F(SmallCacheTest, ACellUsedThisFrameIsFlushedBeforeItIsOverwritten) {
  GR_BatchEndFrame();
  m_graphics.Device()->ClearRecord();
  const std::u16string line = Distinct(m_cells + 1);
  m_font->DrawString(0, 0, reinterpret_cast<const uint16_t*>(line.c_str()), 0xFFFFFF, 1);
  const std::vector<RecordedDraw>& before = m_graphics.Device()->Draws();
  ASSERT_EQ(before.size(), 1u) << "the quads queued before the first reuse are drawn first";
  EXPECT_EQ(before[0].vertexCount, 6u * static_cast<uint32_t>(m_cells));
  GraphicsFlush();
  ASSERT_EQ(m_graphics.Device()->Draws().size(), 2u);
  EXPECT_EQ(m_graphics.Device()->Draws()[1].vertexCount, 6u);

  // In a later frame, taking a cell that was used in the frame before needs no flush.
  GR_BatchEndFrame();
  m_graphics.Device()->ClearRecord();
  m_font->DrawString(0, 0, U16(u"A"), 0xFFFFFF, 1);
  EXPECT_EQ(m_graphics.Device()->Draws().size(), 0u);
}

}  // namespace
