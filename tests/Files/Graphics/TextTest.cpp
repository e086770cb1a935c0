// Text: splitting at breaks and by wrapping, measuring, the alignments, and the glyph quads of
// data fonts on the recording device (plain, scaled, colour forms, turned, and the radians turned
// lines are laid out by).
#include "Files/Graphics/Text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/Colour.h"
#include "Platform/MemoryManager.h"
#include "Support/RecordingGraphics.h"
#include "Support/TextFonts.h"

namespace {

// Text goes in through the drawing and measuring calls, and what comes out is checked as split
// lines, as sizes or as recorded glyph vertices. The fixture loads two small data fonts on a
// recording device, so expected positions are exact pixel sums, with six vertices to a glyph.
// Vertices() flushes the batch and returns everything recorded since the last ClearRecord, so a
// test that draws twice clears between or counts both draws. Font, alignment, colour and alpha are
// shared global state, which the fixture resets around each of its tests.
constexpr int32_t kUnit = 0;
// Font numbers in the loaded table. In kUnit the plain letters advance by 1 pixel and a line is 10
// high; kDouble has a shift of 2 and a font scale of 2.
constexpr int32_t kDouble = 1;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    ASSERT_TRUE(text_test::LoadTextFonts(&m_data)) << LoadGame_LastError();
    // The reset comes before the font is chosen because it sets the current font back to -1.
    GR_Text_Reset();
    GR_Text_SetFont(kUnit);
  }
  void TearDown() override {
    GR_Text_Reset();
    text_test::FreeTextFonts();
  }

  // The lines of a text split by the current font, as UTF-8 of their ASCII.
  static std::vector<std::string> Lines(const char* text, int32_t wrapWidth) {
    // The split works on a writable buffer and may change it, so the caller's literal is copied
    // first.
    std::string copy = text;
    CTextLines lines;
    GR_Text_SplitLines(copy.data(), wrapWidth, lines);
    std::vector<std::string> out;
    for (int32_t i = 0; i < lines.Count(); ++i) {
      std::string line;
      // Lines are zero-terminated 16-bit characters; narrowing each to a char keeps its value only
      // for ASCII, which is what the cases use.
      for (const uint16_t* c = lines.Line(i); *c; ++c) line += static_cast<char>(*c);
      out.push_back(line);
    }
    return out;
  }

  // Every glyph vertex drawn so far, after a flush.
  std::vector<VertexColourUV> Vertices() {
    // Glyphs wait in the vertex batch until a flush, so without this the latest text would be
    // absent from the record.
    GraphicsFlush();
    std::vector<VertexColourUV> out;
    for (const RecordedDraw& draw : m_graphics.Device()->Draws()) {
      const size_t count = draw.vertexBytes.size() / sizeof(VertexColourUV);
      // Draws are appended in order, so glyph n of the text starts at vertex 6 * n, however many
      // draws the batch was split into.
      const size_t at = out.size();
      out.resize(at + count);
      std::memcpy(static_cast<void*>(out.data() + at), draw.vertexBytes.data(), count * sizeof(VertexColourUV));
    }
    return out;
  }

  CRecordingGraphics m_graphics;
  std::vector<uint8_t> m_data;
};

TEST_F(TextTest, SplitsAtBreaksAndByWrapping) {
  struct Case {
    const char* text;
    int32_t wrap;
    std::vector<std::string> lines;
  };
  // A wrap of -1 means no wrapping. A break at the very end opens no further line, and "\r\n" or
  // "\n\r" counts as one break. When wrapping, "\n" stays in the line while "\r" still breaks; a
  // wrap at a space drops just that one space, so "hello   world" keeps two on its second line. A
  // word too long is cut at the width, but a single character wider than the width, such as W at
  // 5, ends the split and the rest is lost.
  const Case cases[] = {
      {"ab#cd", -1, {"ab", "cd"}},
      {"ab\\#cd", -1, {"ab#cd"}},
      {"a\r\nb", -1, {"a", "b"}},
      {"a\n\rb", -1, {"a", "b"}},
      {"\r\r", -1, {"", ""}},
      {"a\r", -1, {"a"}},
      {"\r\n\n", -1, {"", ""}},
      {"", -1, {}},
      {"hello world", 7, {"hello", "world"}},
      {"hello   world", 7, {"hello", "  world"}},
      {"abcdefgh", 4, {"abcd", "efgh"}},
      {"ab  cd", 10, {"ab  cd"}},
      {"a\nb", 10, {"a\nb"}},
      {"ab\rcd", 10, {"ab", "cd"}},
      {"abc", 0, {}},
      {"ab W", 5, {"ab"}},
      // A line that starts with spaces and whose next character cannot fit ends the split.
      {"ab  W", 5, {"ab"}},
      {" W", 5, {}},
      {"  abc", 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.text, c.wrap), c.lines) << "'" << c.text << "' wrapped at " << c.wrap;
  }
}

TEST_F(TextTest, MeasuresLinesAndHeights) {
  std::string text = "ab#abcd";
  // The width is that of the widest line: "ab" is 2 and "abcd" is 4.
  EXPECT_EQ(GR_Text_Width(text.data(), -1), 4);
  text = "hello world";
  EXPECT_EQ(GR_Text_Width(text.data(), 7), 5);
  EXPECT_EQ(GR_Text_Width(nullptr, -1), 0);
  struct Case {
    const char* text;
    int32_t separation;
    int32_t height;
  };
  // The separation counts between lines only, and the last line adds the font's own height of 10:
  // three lines at 15 give 2 * 15 + 10 = 40. A separation of -1 takes the font's height, giving
  // 30.
  for (const Case& c : {Case{"", 15, 0}, Case{"ab", 50, 10}, Case{"a#b#c", -1, 30}, Case{"a#b#c", 15, 40}}) {
    text = c.text;
    EXPECT_EQ(GR_Text_Height(text.data(), c.separation, -1), c.height) << c.text << " " << c.separation;
  }
}

TEST_F(TextTest, AMissingCharacterStandsAsTheBoxWhenTheFontHasIt) {
  std::string text = "a\xee\x80\x80";  // 'a', U+E000
  EXPECT_EQ(GR_Text_Width(text.data(), -1), 1 + 3);
  // The text is set again before each call because the text functions change it in place.
  text = "a\xee\x80\x80";
  GR_Text_Draw(0, 0, text.data(), -1, -1);
  EXPECT_EQ(Vertices().size(), 12u) << "drawn as the box too";

  GR_Text_SetFont(kDouble);
  text = "a\xee\x80\x80";
  EXPECT_EQ(GR_Text_Width(text.data(), -1), 2) << "a font without the box measures the character as 0";
}

TEST_F(TextTest, AlignmentsMoveTheLines) {
  GR_Text_SetHAlign(1);
  GR_Text_SetVAlign(1);
  std::string text = "abcdefg#a#a";
  GR_Text_Draw(100, 100, text.data(), 15, -1);
  const std::vector<VertexColourUV> v = Vertices();
  // Seven glyphs on the first line and one on each of the other two; the breaks draw nothing.
  ASSERT_EQ(v.size(), 6u * 9);
  EXPECT_EQ(v[0].x, 100 - 3) << "a 7-pixel line moves left by 3";
  // Here each line counts a full separation, the last one too: 3 * 15 = 45, halved and cut to 22.
  // Half of what GR_Text_Height gives, 40, would be 20.
  EXPECT_EQ(v[0].y, 100 - 22) << "3 lines of 15 move up by 22";
  EXPECT_EQ(v[6 * 7].y, 100 - 22 + 15);

  // A horizontal alignment outside the known values reads back as 0, the left one.
  GR_Text_SetHAlign(7);
  GR_Text_SetVAlign(2);
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
  EXPECT_EQ(GR_Text_GetVAlign(), 2);
}

TEST_F(TextTest, TheFontScaleCountsInPlainDrawingOnly) {
  GR_Text_SetFont(kDouble);
  std::string text = "abc";
  GR_Text_Draw(10, 0, text.data(), -1, -1);
  std::vector<VertexColourUV> v = Vertices();
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[6].x, 10 + 4) << "twice the shift of 2";
  EXPECT_EQ(v[1].x - v[0].x, 2) << "twice the glyph's width";

  // Without clearing, the three glyphs of the first draw would still lead the record and v[6]
  // would be theirs.
  m_graphics.Device()->ClearRecord();
  text = "abc";
  GR_Text_DrawColour(10, 0, text.data(), -1, -1, 0xFF, 0xFF, 0xFF, 0xFF, 1);
  v = Vertices();
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[6].x, 10 + 2) << "the colour form advances by the shift itself";
}

TEST_F(TextTest, ColoursMixAlongTheLineAndALineOfNoWidthTakesTheFirst) {
  // Colours hold red in the lowest byte, while vertices hold 0xAARRGGBB, so kRed arrives as
  // 0xFFFF0000.
  constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;
  std::string text = "ab";
  GR_Text_DrawColour(0, 0, text.data(), -1, -1, kRed, kBlue, kBlue, kRed, 1);
  std::vector<VertexColourUV> v = Vertices();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour, 0xFFFF0000u) << "top-left of the first glyph: colour 1";
  // The line is 2 wide and the first glyph ends at 1, so its right edge takes the mix at 1 / 2.
  EXPECT_EQ(v[1].colour, GR_ColourToARGB(Colour_Merge(kRed, kBlue, 0.5f), 1)) << "half way";
  EXPECT_EQ(v[6 + 1].colour, 0xFF0000FFu) << "top-right of the last glyph: colour 2";

  m_graphics.Device()->ClearRecord();
  // These characters have no width, so the line's width is 0 and there is no fraction along it to
  // mix by; the quads are still drawn.
  text = "~~";
  GR_Text_DrawColour(0, 0, text.data(), -1, -1, kRed, kBlue, kBlue, kRed, 1);
  v = Vertices();
  ASSERT_EQ(v.size(), 12u);
  for (const VertexColourUV& vertex : v) EXPECT_EQ(vertex.colour, 0xFFFF0000u);

  // Four colours alike in their channels are one colour, whatever their top bytes, plain or turned.
  for (const float angle : {0.0f, 30.0f}) {
    m_graphics.Device()->ClearRecord();
    text = "ab c";
    GR_Text_DrawTransformedColour(5, 5, text.data(), -1, -1, 2, 1, angle, kRed, 0xFF0000FF, 0x120000FF, kRed, 1);
    text = "ab c";
    GR_Text_DrawColour(0, 0, text.data(), -1, -1, 0x7F0000FF, kRed, kRed, 0xFF0000FF, 1);
    v = Vertices();
    // Two draws of four characters each: in a data font the space gives a quad too, unlike in a
    // sprite font.
    ASSERT_EQ(v.size(), 2 * 24u);
    for (const VertexColourUV& vertex : v) EXPECT_EQ(vertex.colour, 0xFFFF0000u) << angle;
  }
}

TEST_F(TextTest, TurnedTextFollowsItsAngle) {
  std::string text = "ab";
  GR_Text_DrawTransformed(50, 50, text.data(), -1, -1, 2, 1, 90);
  const std::vector<VertexColourUV> v = Vertices();
  ASSERT_EQ(v.size(), 12u);
  // Vertex 6 starts the second glyph, one shift of 1 times the x scale of 2 along the turned line.
  // The tolerance is there because the sine and cosine of 90 degrees are not exact in floating
  // point.
  EXPECT_NEAR(v[6].x, 50, 1e-4) << "the pen goes up the screen";
  EXPECT_NEAR(v[6].y, 50 - 2, 1e-4);
  EXPECT_NEAR(v[1].y, 50 - 2, 1e-4) << "the top edge runs upwards, scaled";
  EXPECT_NEAR(v[2].x, 50 + 10, 1e-4) << "the side runs to the right";
}

// The line layout of turned text takes angle x pi / 180 in single precision, multiplied first: at
// 598 of the half degrees from -360 to 360 that differs in the last bit from a folded pi / 180.
TEST(TextTurnTest, EveryHalfDegreeTurnsByTheProductFirst) {
  int differing = 0;
  for (int half = -720; half <= 720; ++half) {
    // Half degrees are exact in a float, so any difference comes from the conversion alone.
    const float degrees = static_cast<float>(half) * 0.5f;
    const float expected = degrees * 3.1415927f / 180.0f;
    EXPECT_EQ(std::bit_cast<uint32_t>(GR_Text_TurnRadians(degrees)), std::bit_cast<uint32_t>(expected)) << degrees;
    if (expected != degrees * (3.1415927f / 180.0f)) ++differing;
  }
  // The count shows that the bit comparison above can really tell the two orders apart.
  EXPECT_EQ(differing, 598);
}

// The second line of a turned text starts one separation along the turned line step, computed
// from those radians: at an angle where the orders part, it lies exactly where the same line
// drawn alone from that start lies.
TEST_F(TextTest, TheSecondLineOfTurnedTextStartsWhereItsRadiansPutIt) {
  constexpr float kX = 50, kY = 50, kSeparation = 20;
  const auto start = [&](float radians) {
    // The line step is the downward direction turned by the angle: (0, 20) at 0 degrees and about
    // (20, 0) at 90. Only the y scale of 1 enters it, not the x scale of 2.
    return std::pair{kX + std::sin(radians) * 1.0f * kSeparation, kY + std::cos(radians) * 1.0f * kSeparation};
  };
  float angle = 0;
  // Stops at the first angle where the two orders give different starts; 0 is never tried, so it
  // can stand for none found.
  for (int half = 1; half <= 720 && angle == 0; ++half) {
    const float degrees = static_cast<float>(half) * 0.5f;
    if (start(GR_Text_TurnRadians(degrees)) != start(degrees * (3.1415927f / 180.0f))) angle = degrees;
  }
  ASSERT_NE(angle, 0) << "no half degree tells the orders apart";
  std::string twoLines = "ab#ab";
  GR_Text_DrawTransformed(kX, kY, twoLines.data(), 20, -1, 2, 1, angle);
  const std::vector<VertexColourUV> both = Vertices();
  ASSERT_EQ(both.size(), 24u);
  m_graphics.Device()->ClearRecord();
  std::string oneLine = "ab";
  const auto [x, y] = start(GR_Text_TurnRadians(angle));
  GR_Text_DrawTransformed(x, y, oneLine.data(), 20, -1, 2, 1, angle);
  const std::vector<VertexColourUV> second = Vertices();
  ASSERT_EQ(second.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    // Vertices 12 to 23 are the second line's. They are compared exactly, since the difference
    // looked for may be a last bit that a tolerance would hide.
    EXPECT_EQ(both[12 + i].x, second[i].x) << "vertex " << i << " at " << angle;
    EXPECT_EQ(both[12 + i].y, second[i].y) << "vertex " << i << " at " << angle;
  }
}

TEST_F(TextTest, SpriteFontsDrawTheirFramesAndSpacesOnlyMove) {
  GR_Text_SetFont(Font_AddSpriteExt(0, "AB", false, 1));
  std::string text = "A B";
  GR_Text_Draw(20, 30, text.data(), -1, -1);
  const std::vector<VertexColourUV> v = Vertices();
  ASSERT_EQ(v.size(), 12u) << "two frames; the added space draws nothing";
  EXPECT_EQ(v[0].x, 20);
  EXPECT_EQ(v[0].y, 30);
  // The separation of 1 and a width of 8 make 9 a step, so B stands at 20 + 18 = 38. Its quad is
  // the second one because the space added none.
  EXPECT_EQ(v[6].x, 20 + 9 + 9) << "each glyph and the space advance by the separation and the sprite's width";
}

TEST_F(TextTest, TheGameEndPutsTheTextStateBack) {
  // Each value is moved off its default first, so one that the reset passed over would show. The
  // drawing colour and alpha are covered as well as the text state.
  GR_Text_SetFont(kDouble);
  GR_Text_SetHAlign(2);
  GR_Text_SetVAlign(1);
  GR_Draw_SetColour(0x0000FF);
  GR_Draw_SetAlpha(0.5f);
  GR_Text_Reset();
  EXPECT_EQ(GR_Text_GetFont(), -1);
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
  EXPECT_EQ(GR_Text_GetVAlign(), 0);
  EXPECT_EQ(GR_Draw_GetColour(), 0xFF000000u);
  EXPECT_EQ(GR_Draw_GetAlpha(), 1.0f);
}

TEST_F(TextTest, ValuesDrawAsTheirText) {
  ScriptValue value;
  std::memset(static_cast<void*>(&value), 0, sizeof value);
  value.kind = VALUE_REAL;
  // A real with a fraction is written with two decimals, a whole one with none.
  for (const auto& [real, text] : {std::pair{1.5, "1.50"}, std::pair{12.0, "12"}}) {
    value.real = real;
    char* const made = GR_Text_FromValue(&value);
    EXPECT_STREQ(made, text);
    // The returned text belongs to the caller and goes back through the memory manager.
    MemoryManager::Release(made);
  }
}

}  // namespace
