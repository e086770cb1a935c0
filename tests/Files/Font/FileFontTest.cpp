// File fonts from DejaVu through FreeType on the recording device: glyphs and metrics of the
// whole charmap, the refusals with their log lines, the glyph cache taking cells in allocation
// order, and the flush before a cell used this frame is overwritten.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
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
#include "tools/RunSupport/TempFolder.h"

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
      {kSans, 2000, "FreeType :: font " + kSans + " at size 2000 needs a glyph cache larger than the largest it may"},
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

// A TrueType file of a few hundred bytes: .notdef (empty) and 'A', a square of side glyphSide
// font units, with the metrics its head and hhea tables claim.
struct TinyFontClaims {
  uint16_t unitsPerEm = 1000;
  int16_t ascender = 800, descender = -200, lineGap = 0;
  uint16_t advanceWidthMax = 600;
  int16_t glyphSide = 500;
};

std::string TinyFont(const TinyFontClaims& claims) {
  struct Table {
    const char* tag;
    std::string bytes;
  };
  const auto u16 = [](std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
  };
  const auto u32 = [&u16](std::string& out, uint32_t v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
  };
  const int16_t side = claims.glyphSide;
  std::string cmap, glyf, head, hhea, hmtx, loca, maxp;
  // cmap: one Unicode (3, 1) format-4 subtable mapping 'A' to glyph 1.
  u16(cmap, 0), u16(cmap, 1), u16(cmap, 3), u16(cmap, 1), u32(cmap, 12);
  u16(cmap, 4), u16(cmap, 32), u16(cmap, 0), u16(cmap, 4), u16(cmap, 4), u16(cmap, 1), u16(cmap, 0);
  u16(cmap, 'A'), u16(cmap, 0xFFFF), u16(cmap, 0), u16(cmap, 'A'), u16(cmap, 0xFFFF);
  u16(cmap, static_cast<uint16_t>(1 - 'A')), u16(cmap, 1), u16(cmap, 0), u16(cmap, 0);
  // glyf: glyph 1, one contour of four on-curve points, coordinates as 16-bit deltas.
  u16(glyf, 1), u16(glyf, 0), u16(glyf, 0), u16(glyf, side), u16(glyf, side), u16(glyf, 3), u16(glyf, 0);
  glyf += std::string(4, '\x01');
  for (const int32_t dx : {0, 0, int32_t{side}, 0}) u16(glyf, static_cast<uint16_t>(dx));
  for (const int32_t dy : {0, int32_t{side}, 0, -side}) u16(glyf, static_cast<uint16_t>(dy));
  u16(loca, 0), u16(loca, 0), u16(loca, static_cast<uint32_t>(glyf.size() / 2));
  u32(head, 0x10000), u32(head, 0x10000), u32(head, 0), u32(head, 0x5F0F3CF5), u16(head, 0);
  u16(head, claims.unitsPerEm);
  head += std::string(16, '\0');  // created, modified
  // The bounding box of all glyphs, as claimed.
  u16(head, 0), u16(head, static_cast<uint16_t>(claims.descender)),
      u16(head, std::min<uint16_t>(claims.advanceWidthMax, 0x7FFF));
  u16(head, static_cast<uint16_t>(claims.ascender));
  u16(head, 0), u16(head, 8), u16(head, 2), u16(head, 0), u16(head, 0);
  u32(hhea, 0x10000), u16(hhea, static_cast<uint16_t>(claims.ascender)),
      u16(hhea, static_cast<uint16_t>(claims.descender));
  u16(hhea, static_cast<uint16_t>(claims.lineGap)), u16(hhea, claims.advanceWidthMax);
  hhea += std::string(22, '\0');
  u16(hhea, 2);
  u16(hmtx, 0), u16(hmtx, 0), u16(hmtx, static_cast<uint32_t>(side)), u16(hmtx, 0);
  u32(maxp, 0x10000), u16(maxp, 2), u16(maxp, 4), u16(maxp, 1), u16(maxp, 0), u16(maxp, 0), u16(maxp, 2);
  maxp += std::string(16, '\0');
  const Table tables[] = {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
                          {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
  std::string file;
  u32(file, 0x10000), u16(file, 7), u16(file, 64), u16(file, 2), u16(file, 48);
  uint32_t at = 12 + 16 * 7;
  std::string data;
  for (const Table& t : tables) {
    file += t.tag;
    u32(file, 0), u32(file, at + static_cast<uint32_t>(data.size())), u32(file, static_cast<uint32_t>(t.bytes.size()));
    data += t.bytes + std::string((4 - t.bytes.size() % 4) % 4, '\0');
  }
  return file + data;
}

TEST_F(FileFontTest, AFontClaimingHugeGlyphsGetsACacheForTheGlyphsItHas) {
  // Its hhea claims advances and lines some 800 pixels long at size 25; its only glyph is 13
  // pixels square. The claims alone asked for a 4096 x 4096 cache.
  TinyFontClaims claims;
  claims.descender = -16000;
  claims.lineGap = 15000;
  claims.advanceWidthMax = 32767;
  const std::string bytes = TinyFont(claims);
  ASSERT_LT(bytes.size(), 1024u);
  m_folder.Write("claims.ttf", bytes);
  const std::string path = m_folder.Path() + "/claims.ttf";
  {
    const Face face(path, 25);
    ASSERT_GT(Ceil(face.Get()->size->metrics.max_advance), 800) << "the claims as FreeType reads them";
    ASSERT_GT(Ceil(face.Get()->size->metrics.height), 700);
  }

  RunnerLogCapture log;
  CFontOZ* const font = Font_Data(Font_Add(path.c_str(), 25, false, false, 32, 128));
  ASSERT_NE(font, nullptr);
  const CGlyphCache* const cache = font->GlyphCache();
  ASSERT_NE(cache, nullptr) << log.Text();
  EXPECT_EQ(cache->PlatformTexture()->Width(), 512);
  EXPECT_LE(cache->CellWidth(), 16);
  EXPECT_LE(cache->CellHeight(), 24);
  EXPECT_GT(font->lineHeight, 700) << "the layout keeps the font's own line";
  // 'A' is drawn whole into its cell.
  const FontGlyph* const a = font->GetGlyph('A');
  ASSERT_NE(a->x, -1);
  const Texture* const texture = cache->PlatformTexture();
  int32_t inked = 0;
  for (int32_t y = a->y; y < a->y + cache->CellHeight(); ++y) {
    for (int32_t x = a->x; x < a->x + cache->CellWidth(); ++x) {
      inked += texture->pixels[4 * (y * texture->Width() + x) + 3] != 0 ? 1 : 0;
    }
  }
  EXPECT_GE(inked, 12 * 12);

  // Glyphs as large as such claims, 800 pixels square, need more than the largest cache: no font.
  claims = TinyFontClaims{};
  claims.ascender = 32000;
  claims.glyphSide = 32000;
  claims.advanceWidthMax = 32767;
  m_folder.Write("huge.ttf", TinyFont(claims));
  const std::string huge = m_folder.Path() + "/huge.ttf";
  CFontOZ hugeFont(huge.c_str(), 25, false, false, 32, 128);
  EXPECT_EQ(hugeFont.GlyphCount(), 0);
  EXPECT_EQ(hugeFont.textureId, -1);
  EXPECT_TRUE(log.Contains("FreeType :: font " + huge +
                           " at size 25 needs a glyph cache larger than the largest it may have (2048)\n"))
      << log.Text();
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
