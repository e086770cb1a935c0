// Backgrounds made at run time, on the recording device: files decoded before anything is freed
// (an undecodable file leaves the slot or the old picture), colours and gradients, alpha from
// another background, stretched draws, and the background draw built-ins' checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Function/Function_Graphics_Draw.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Runner/Error.h"
#include "Support/ImageFiles.h"
#include "Support/RecordingGraphics.h"
#include "Support/SaveAreaFixture.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;

// Matches the byte layout of the vertices in a recorded draw: three floats, a 32-bit colour and
// two floats, 24 bytes in all. Drawn() copies raw bytes into it, so the order and sizes of the
// fields must follow what the vertex batch writes.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class BackgroundDrawTest : public SaveAreaTest {
 protected:
  // The device check is fatal because Drawn() and the tests use the device pointer without testing
  // it again.
  void SetUp() override {
    SaveAreaTest::SetUp();
    Background_Clear();
    ASSERT_NE(m_graphics.Device(), nullptr);
  }
  // Backgrounds are freed here, while m_graphics still exists: a fixture's members are destroyed
  // only after TearDown, so the textures go before their device does.
  void TearDown() override {
    Background_FreeAll();
    SaveAreaTest::TearDown();
  }

  // Flushes the batch so that pending vertices reach the device, then joins the vertices of the
  // recorded draws in order. The record is cleared at the end, so a second call returns only what
  // was drawn after the first.
  std::vector<Vertex> Drawn() {
    GraphicsFlush();
    std::vector<Vertex> vertices;
    for (const RecordedDraw& draw : m_graphics.Device()->Draws()) {
      const size_t count = draw.vertexBytes.size() / sizeof(Vertex);
      const size_t first = vertices.size();
      vertices.resize(first + count);
      std::memcpy(&vertices[first], draw.vertexBytes.data(), count * sizeof(Vertex));
    }
    m_graphics.Device()->ClearRecord();
    return vertices;
  }
  // Builds the string from a range, so zero bytes inside an image are kept; building it from a C
  // string would cut the file at the first zero.
  void ShipBytes(const std::string& name, const Bytes& bytes) const {
    Ship(name, std::string(bytes.begin(), bytes.end()));
  }

  CRecordingGraphics m_graphics{640, 480};
};

TEST_F(BackgroundDrawTest, StretchingScalesEachAxisByItsOwnRatio) {
  CBackground background;
  background.CreateColour(100, 50, 0x0000FF, false);
  ASSERT_TRUE(GR_Texture_Exists(background.textureId));
  // Drops whatever making the background recorded, so the six vertices counted below come from the
  // stretched draw alone.
  GraphicsFlush();
  m_graphics.Device()->ClearRecord();
  background.DrawStretched(10, 20, 200, 200, 0xFFFFFF, 1);
  const std::vector<Vertex> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_FLOAT_EQ(v[0].y, 20);
  // The ratios are 200 / 100 = 2 across and 200 / 50 = 4 down, so the far corner is (210, 220).
  // Swapped ratios would give (410, 120).
  EXPECT_FLOAT_EQ(v[2].x, 10 + 100 * 2.0f);
  EXPECT_FLOAT_EQ(v[2].y, 20 + 50 * 4.0f);
  // A colour background of width 0 keeps width 0: stretched draws of it draw nothing.
  CBackground empty;
  empty.CreateColour(0, 10, 0, false);
  EXPECT_EQ(empty.width, 0);
  empty.DrawStretched(0, 0, 50, 50, 0xFFFFFF, 1);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(BackgroundDrawTest, AnUndecodableFileAddsNothingAndReplacesNothing) {
  ShipBytes("picture.bmp", ImageFiles_Bmp({2, 2, 24, 0, {}, {Bytes(6, 1), Bytes(6, 2)}}));
  // 3 x 2 pixels of four bytes each make the 24 bytes.
  PngLayout layout{3, 2, 6, 8, Bytes(24, 0x80)};
  ShipBytes("picture.png", ImageFiles_Png(layout));
  const int32_t count = Background_Count();
  EXPECT_EQ(Background_Add("picture.bmp", false, false, false), -1);
  EXPECT_NE(m_log.Text().find("Failed to decode background data in "), std::string::npos) << m_log.Text();
  EXPECT_EQ(Background_Count(), count);
  EXPECT_EQ(Background_Add("missing.png", false, false, false), -1);

  const int32_t index = Background_Add("picture.png", false, false, false);
  ASSERT_GE(index, 0);
  const CBackground* background = Background_Data(index);
  EXPECT_EQ(background->width, 3);
  EXPECT_EQ(background->height, 2);
  // Kept by value, so the check after the failed replace compares with the id from before it.
  const int32_t texture = background->textureId;
  EXPECT_TRUE(GR_Texture_Exists(texture));
  EXPECT_FALSE(Background_Replace(index, "picture.bmp", false, false, false));
  EXPECT_EQ(Background_Data(index)->textureId, texture) << "a failed replace keeps the old picture";
  EXPECT_EQ(Background_Data(index)->width, 3);
}

TEST_F(BackgroundDrawTest, JpegAndGifFilesBecomeBackgrounds) {
  // 18, 52 and 86 are 0x12, 0x34 and 0x56, which gives the pixel 0xFF123456 below: alpha in the
  // top byte, then red, green and blue.
  ShipBytes("a.jpg", ImageFiles_JpegFlat(8, 8, 18, 52, 86));
  // The palette is red then green and the pixels are indexes 0 and 1, so pixel 1 is opaque green.
  ShipBytes("b.gif", ImageFiles_Gif({2, 1, 0, 0, 2, 1, {255, 0, 0, 0, 255, 0}, {0, 1}}));
  const int32_t jpeg = Background_Add("a.jpg", false, false, false);
  const int32_t gif = Background_Add("b.gif", false, false, false);
  ASSERT_GE(jpeg, 0);
  ASSERT_GE(gif, 0);
  EXPECT_EQ(Background_Data(jpeg)->bitmap->Pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(Background_Data(gif)->bitmap->Pixel(1, 0), 0xFF00FF00u);
}

TEST_F(BackgroundDrawTest, GradientsAndAlphaFromAnother) {
  CBackground gradient;
  gradient.CreateGradient(4, 1, 0x000000, 0xFFFFFF, 0, false);
  // One step of four from black to white is 255 / 4 = 63.75, rounded to 64 or 0x40; the divisor is
  // the width, not the width less one.
  EXPECT_EQ(gradient.bitmap->Pixel(1, 0), 0xFF404040u);
  CBackground target;
  target.CreateColour(4, 1, 0x0000FF, false);
  target.SetAlphaFromBackground(gradient);
  // The colour argument has red in its low byte, while the pixel has it above green and blue, so
  // 0x0000FF becomes FF0000. The alpha 0x40 comes from the gradient's grey level, as the
  // gradient's own alpha is 0xFF.
  EXPECT_EQ(target.bitmap->Pixel(1, 0), 0x40FF0000u);
  // Never given a picture, so it has no bitmap to receive alpha; the call logs a message instead.
  CBackground pageless;
  pageless.SetAlphaFromBackground(gradient);
  EXPECT_NE(m_log.Text().find("Both bitmaps need to be duplicated first"), std::string::npos);
}

TEST_F(BackgroundDrawTest, DrawingAMissingBackgroundIsReported) {
  // Empties the last error first, so the text found below must come from this draw.
  Error_SetLastText(nullptr);
  std::vector<ScriptValue> args = {Real(42), Real(0), Real(0)};
  ScriptValue result = Real(0);
  F_DrawBackground(result, nullptr, nullptr, 3, args.data());
  EXPECT_NE(std::string(Error_LastText()).find("Trying to draw non-existing background."), std::string::npos);
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
