// "draw_highscore" through the text drawing on the recording device, in a data font whose glyphs
// are one pixel wide and advance one: each of the ten lines holds the name's glyphs from the
// left edge and the score's ending at the right edge.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Graphics/Text.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/Run_Score.h"
#include "Support/RecordingGraphics.h"
#include "Support/TextFonts.h"
#include "Support/ValueBuilders.h"

namespace {

// One line's glyphs: the left edge of the first, the right edge of the last, how many.
struct Line {
  float left = 1e30f;
  float right = -1e30f;
  int glyphs = 0;
};

class HighscoreDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    ASSERT_TRUE(text_test::LoadTextFonts(&m_data)) << LoadGame_LastError();
    GR_Text_Reset();
    GR_Text_SetFont(0);
    Highscore_Clear();
    Highscore_Add("ann", 500);
    Highscore_Add("bob", 70);
  }
  void TearDown() override {
    Highscore_Clear();
    GR_Text_Reset();
    text_test::FreeTextFonts();
  }

  // The glyph quads drawn so far (six vertices each, top-left first), gathered by their top.
  std::map<float, Line> Lines() {
    GraphicsFlush();
    std::map<float, Line> lines;
    for (const RecordedDraw& draw : m_graphics.Device()->Draws()) {
      std::vector<VertexColourUV> v(draw.vertexBytes.size() / sizeof(VertexColourUV));
      std::memcpy(static_cast<void*>(v.data()), draw.vertexBytes.data(), v.size() * sizeof(VertexColourUV));
      for (size_t q = 0; q + 6 <= v.size(); q += 6) {
        Line& line = lines[v[q].y];
        line.left = std::min(line.left, v[q].x);
        line.right = std::max(line.right, v[q + 2].x);
        ++line.glyphs;
      }
    }
    m_graphics.Device()->ClearRecord();
    return lines;
  }

  CRecordingGraphics m_graphics;
  std::vector<uint8_t> m_data;
};

TEST_F(HighscoreDrawTest, NamesFromTheLeftEdgeAndScoresEndingAtTheRight) {
  struct Case {
    int32_t x1, y1, x2, y2;
    int64_t step;  // (y2 - y1) / 10 truncated
  };
  const Case cases[] = {
      {100, 50, 300, 150, 10},
      {10, 0, 200, 95, 9},
      {-40, 30, 60, 20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
    std::vector<ScriptValue> args = {value_test::Real(c.x1), value_test::Real(c.y1), value_test::Real(c.x2),
                                     value_test::Real(c.y2)};
    ScriptValue result = value_test::Undefined();
    F_DrawHighscore(result, nullptr, nullptr, 4, args.data());
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    const std::map<float, Line> lines = Lines();
    ASSERT_EQ(lines.size(), 10u);
    for (int place = 1; place <= 10; ++place) {
      const float y = static_cast<float>(c.y1 + c.step * (place - 1));
      SCOPED_TRACE(testing::Message() << "place " << place << " at y " << y);
      ASSERT_EQ(lines.count(y), 1u);
      const Line& line = lines.at(y);
      EXPECT_EQ(line.left, static_cast<float>(c.x1));
      EXPECT_EQ(line.right, static_cast<float>(c.x2));
      const std::string expected = std::string(Highscore_GetName(place)) + std::to_string(Highscore_GetValue(place));
      EXPECT_EQ(line.glyphs, static_cast<int>(expected.size())) << expected;
    }
  }
}

TEST_F(HighscoreDrawTest, FarApartEdgesDoNotOverflow) {
  Highscore_Draw(0, 2147483647, 0, -2147483647);
  const std::map<float, Line> lines = Lines();
  EXPECT_EQ(lines.count(static_cast<float>(int64_t{2147483647} - 9 * int64_t{429496729})), 1u);
}

}  // namespace
