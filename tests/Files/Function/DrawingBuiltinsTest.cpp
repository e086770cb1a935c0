// The drawing built-ins over the recording device: blend modes and their factors, the colour
// write mask, clears with and without alpha, the outline argument read as a number or as a flag,
// the health bar's middle colour, the corner-id switch, and texture filtering and addressing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Files/Function/Function_Registrars.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Support/BuiltinCall.h"
#include "Support/RecordingGraphics.h"

namespace {

using builtin_test::Call;

class DrawingBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int id = -1;
    if (!Code_Function_Find("draw_clear", &id)) InitGraphicFunctions();
    m_graphics = std::make_unique<CRecordingGraphics>(64, 64);
    GR_Draw_Init();  // the circle table the round shapes use
  }
  void TearDown() override {
    GR_SetBlendMode(0);
    GR_SetColourWriteEnable(true, true, true, true);
    GR_SetCornerIdEnabled(false);
    GPUState::Reset();  // the filters and addresses as at start
    m_graphics.reset();
  }
  CRecordingDevice& Device() { return *m_graphics->Device(); }

  std::unique_ptr<CRecordingGraphics> m_graphics;
};

TEST_F(DrawingBuiltinsTest, BlendModesSetTheSameFactorsForColourAndAlphaAndOthersAreNormal) {
  struct Case {
    int mode, source, destination;
  };
  for (const Case c : {Case{0, 5, 6}, Case{1, 5, 2}, Case{2, 5, 4}, Case{3, 1, 4}, Case{7, 5, 6}}) {
    SCOPED_TRACE(c.mode);
    Call("draw_set_blend_mode", {c.mode});
    EXPECT_EQ(GPUState::GetRenderState(GPURS_SrcBlend), c.source);
    EXPECT_EQ(GPUState::GetRenderState(GPURS_DestBlend), c.destination);
    EXPECT_EQ(GPUState::GetRenderState(GPURS_SrcBlendAlpha), c.source);
    EXPECT_EQ(GPUState::GetRenderState(GPURS_DestBlendAlpha), c.destination);
  }
  Call("draw_set_blend_mode_ext", {9, 3});
  EXPECT_EQ(GPUState::GetRenderState(GPURS_SrcBlend), 9);
  EXPECT_EQ(GPUState::GetRenderState(GPURS_DestBlend), 3);
}

TEST_F(DrawingBuiltinsTest, TheColourWriteMaskAddsOneTwoFourAndEight) {
  Call("draw_set_colour_write_enable", {1, 0, 0, 1});
  EXPECT_EQ(GPUState::GetRenderState(GPURS_ColourWriteEnable), 9);
  Call("draw_set_color_write_enable", {0, 1, 1, 0});
  EXPECT_EQ(GPUState::GetRenderState(GPURS_ColourWriteEnable), 6);
}

TEST_F(DrawingBuiltinsTest, DrawClearIsAlwaysOpaqueAndDrawClearAlphaTakesItsAlpha) {
  Call("draw_clear", {0x123456});
  Call("draw_clear_alpha", {0x123456, 0.0});
  ASSERT_EQ(Device().Clears().size(), 2u);
  EXPECT_EQ(Device().Clears()[0].colour, 0xFF563412u);
  EXPECT_EQ(Device().Clears()[1].colour, 0x00563412u);
}

// 0.3 outlines a triangle and a rounded rectangle (a number above 0) but fills a rectangle (a
// flag: above 0.5).
TEST_F(DrawingBuiltinsTest, AnOutlineOfPointThreeOutlinesTrianglesAndRoundRectsButFillsRectangles) {
  struct Case {
    const char* name;
    bool outlined;
  };
  for (const Case c : {Case{"draw_triangle", true}, Case{"draw_roundrect_ext", true}, Case{"draw_rectangle", false}}) {
    SCOPED_TRACE(c.name);
    Device().ClearRecord();
    if (std::strcmp(c.name, "draw_triangle") == 0) Call(c.name, {1, 1, 30, 1, 15, 20, 0.3});
    if (std::strcmp(c.name, "draw_roundrect_ext") == 0) Call(c.name, {1, 1, 30, 20, 4, 4, 0.3});
    if (std::strcmp(c.name, "draw_rectangle") == 0) Call(c.name, {1, 1, 30, 20, 0.3});
    GraphicsFlush();
    ASSERT_FALSE(Device().Draws().empty());
    const PrimitiveKind kind = Device().Draws().back().kind;
    EXPECT_EQ(kind == PrimitiveKind::TriangleList || kind == PrimitiveKind::TriangleFan ||
                  kind == PrimitiveKind::TriangleStrip,
              !c.outlined);
  }
}

// Red to green at half: the rounded middle colour 0x008080, as vertex colour 0xFF808000.
TEST_F(DrawingBuiltinsTest, AHalfHealthBarUsesTheMergedMiddleColour) {
  EXPECT_EQ(Colour_Merge(255, 65280, 0.5f), 32896u);
  Call("draw_healthbar", {0, 0, 40, 8, 50, 0, 255, 65280, 0, 0, 0});
  GraphicsFlush();
  ASSERT_EQ(Device().Draws().size(), 1u);
  const RecordedDraw& draw = Device().Draws()[0];
  ASSERT_GE(draw.vertexBytes.size(), draw.stride);
  uint32_t colour = 0;
  std::memcpy(&colour, draw.vertexBytes.data() + 12, sizeof colour);
  EXPECT_EQ(colour, 0xFF808000u);
}

TEST_F(DrawingBuiltinsTest, TheCornerIdSwitchSetsTheFlag) {
  Call("shader_enable_corner_id", {1});
  EXPECT_TRUE(GR_CornerIdEnabled());
  Call("shader_enable_corner_id", {0});
  EXPECT_FALSE(GR_CornerIdEnabled());
}

// Sampler states 0 and 1 are the filters, 2 and 3 the addresses; 0 is linear or wrap, 1 point or
// clamp. The state of every stage for one pair, as "01234567" digits.
std::string Stages(int32_t firstState) {
  std::string out;
  for (int32_t stage = 0; stage < 8; ++stage) {
    const int32_t value = GPUState::GetSamplerState(stage, firstState);
    EXPECT_EQ(GPUState::GetSamplerState(stage, firstState + 1), value) << "stage " << stage;
    out += static_cast<char>('0' + value);
  }
  return out;
}

TEST_F(DrawingBuiltinsTest, FilteringAndRepeatSetEveryStageOrOneAndIgnoreOtherStages) {
  Call("texture_set_interpolation", {1});
  EXPECT_EQ(Stages(0), "00000000");
  Call("texture_set_interpolation", {0});
  EXPECT_EQ(Stages(0), "11111111");
  Call("texture_set_interpolation_ext", {3, 1});
  EXPECT_EQ(Stages(0), "11101111");
  for (const double stage : {9.0, -1.0, 8.0}) Call("texture_set_interpolation_ext", {stage, 1});
  EXPECT_EQ(Stages(0), "11101111") << "stages outside 0..7 change nothing";

  Call("texture_set_repeat", {1});
  EXPECT_EQ(Stages(2), "00000000");
  Call("texture_set_repeat", {0});
  EXPECT_EQ(Stages(2), "11111111");
  Call("texture_set_repeat_ext", {7, 1});
  Call("texture_set_repeat_ext", {9, 1});
  EXPECT_EQ(Stages(2), "11111110");
  EXPECT_EQ(Stages(0), "11101111") << "addressing leaves the filters alone";

  // What the device gets at the next flush.
  GraphicsFlush();
  EXPECT_EQ(Device().CurrentSamplerState(3, DeviceSamplerState::MinFilter), DeviceFilter::Linear);
  EXPECT_EQ(Device().CurrentSamplerState(2, DeviceSamplerState::MagFilter), DeviceFilter::Point);
  EXPECT_EQ(Device().CurrentSamplerState(7, DeviceSamplerState::AddressV), DeviceAddress::Wrap);
  EXPECT_EQ(Device().CurrentSamplerState(0, DeviceSamplerState::AddressU), DeviceAddress::Clamp);
}

}  // namespace
