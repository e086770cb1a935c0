// The light table on the recording device: what is stored, what the device receives, what the
// shaders take and what the getter answers; bad indices change nothing.
#include "Files/Graphics_API/Lights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Function/Function_3D.h"
#include "Files/Runner/Error.h"
#include "Files/Shader/ShaderPlatform.h"
#include "Support/RecordingGraphics.h"
#include "Support/ValueBuilders.h"

namespace lights_test {

using value_test::Real;

// Catches error reports for its lifetime: the constructor installs it and keeps the previous
// reporter, the destructor puts that one back. `texts` is declared before `m_previous`, so the
// vector already exists when Error_SetReporter makes this object reachable.
class Reports final : public IErrorReporter {
 public:
  Reports() : m_previous(Error_SetReporter(this)) {}
  ~Reports() override { Error_SetReporter(m_previous); }
  // Hands the message back unchanged, null becoming an empty string, so that tests can compare
  // `texts` with the bare wording.
  std::string ComposeReport(const char* text, bool) override { return text ? text : ""; }
  void Show(const char* report, bool) override { texts.emplace_back(report); }
  bool EndGameInsteadOfProcess() override { return false; }
  std::vector<std::string> texts;

 private:
  IErrorReporter* m_previous;
};

class LightsTest : public ::testing::Test {
 protected:
  // The light table outlives a fixture, so it is reset before and after each test. A missing
  // device stops here, before a body dereferences it through Device().
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    GR_Light_Reset();
  }
  void TearDown() override { GR_Light_Reset(); }
  CRecordingDevice& Device() { return *m_graphics.Device(); }
  CRecordingGraphics m_graphics;
};

// Compares whole entries byte by byte, so padding and the sign of a zero count too. Both pointers
// must lead to kLightTableSize entries in a row.
bool SameEntries(const LightEntry* a, const LightEntry* b) {
  for (int i = 0; i < kLightTableSize; ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(LightEntry)) != 0) return false;
  }
  return true;
}

// 8 and -1 lie just past the two ends of the range 0 to 7. Three calls for each of the two indices
// give the six reports.
TEST_F(LightsTest, AnIndexOutsideTheTableIsReportedAndChangesNothing) {
  GR_Light_DefinePoint(3, 1, 2, 3, 10, 0xFF);
  LightEntry before[kLightTableSize];
  // The copy starts at entry 0 and spans the whole table, so a write to a wrong but valid slot
  // would show up as well.
  std::memcpy(before, GR_Light_Get(0), sizeof before);
  const Reports reports;
  for (const int32_t index : {8, -1}) {
    GR_Light_DefineDirection(index, 0, 0, 1, 0xFFFFFF);
    GR_Light_DefinePoint(index, 0, 0, 0, 5, 0xFFFFFF);
    GR_Light_Enable(index, true);
  }
  ASSERT_EQ(reports.texts.size(), 6u);
  EXPECT_EQ(reports.texts[0], "Light index out of range - must be between 0 and 7 (inclusive)");
  EXPECT_TRUE(SameEntries(before, GR_Light_Get(0)));
  // The one light set is the valid point light at the start; none of the six refused calls got as
  // far as the device.
  EXPECT_EQ(Device().LightsSet(), 1);
}

// A direction is scaled by float(1 / sqrt(dx² + dy² + dz²)): the root and the reciprocal in
// double, rounded to float once (a reciprocal taken in float differs in the last bit for these).
TEST_F(LightsTest, DirectionsAreScaledByTheReciprocalRoundedOnce) {
  // Components are listed exactly, as hexadecimal floats. For (4, 2, 1) the squares sum to 21, so
  // each component is multiplied by 1 / sqrt(21), about 0.2182.
  const struct {
    float dx, dy, dz;
    float scaled[3];  // each component times the reciprocal
  } cases[] = {
      {4, 1, 0, {0x1.f0b684p-1f, 0x1.f0b684p-3f, 0}},
      {4, 2, 1, {0x1.bee906p-1f, 0x1.bee906p-2f, 0x1.bee906p-3f}},
      {1, 2, 3, {0x1.11aceep-2f, 0x1.11aceep-1f, 0x1.9a8364p-1f}},
  };
  for (const auto& c : cases) {
    GR_Light_DefineDirection(3, c.dx, c.dy, c.dz, 0xFFFFFF);
    const LightEntry& entry = *GR_Light_Get(3);
    const DeviceLight& sent = Device().Light(3);
    for (int i = 0; i < 3; ++i) {
      // The table keeps the direction negated, pointing towards the light, while the device gets
      // it as given. Equality is exact because a near comparison would hide a last-bit difference;
      // a zero component passes, since -0 equals 0.
      EXPECT_EQ(entry.direction[i], -c.scaled[i]) << c.dx << "," << c.dy << "," << c.dz << " component " << i;
      EXPECT_EQ(sent.direction[i], c.scaled[i]) << c.dx << "," << c.dy << "," << c.dz << " component " << i;
    }
  }
}

TEST_F(LightsTest, DefinitionsReachTheTableTheDeviceAndTheShaders) {
  GR_Light_DefineDirection(0, 0, 0, 10, 0x000080);
  const LightEntry& sun = *GR_Light_Get(0);
  EXPECT_EQ(sun.kind, 0);
  EXPECT_EQ(std::vector<float>(sun.direction, sun.direction + 4), (std::vector<float>{0, 0, -1, 1}));
  const DeviceLight& sent = Device().Light(0);
  EXPECT_EQ(sent.type, DeviceLightType::Directional);
  EXPECT_EQ(std::vector<float>(sent.direction, sent.direction + 3), (std::vector<float>{0, 0, 1}));
  // Script colours hold red in the low byte, so 0x000080 gives a red of 128 / 255 and no green or
  // blue.
  EXPECT_FLOAT_EQ(sent.diffuse[0], 128.0f / 255.0f);
  EXPECT_EQ(sent.diffuse[3], 0.0f);

  GR_Light_DefinePoint(1, 0, 0, 0, 0, 0xFFFFFF);
  EXPECT_EQ(Device().Light(1).attenuation1, 0.0f) << "range 0: no fall-off";
  GR_Light_DefinePoint(1, 0, 0, 0, 4, 0xFFFFFF);
  EXPECT_EQ(Device().Light(1).attenuation0, 1.0f);
  // The linear fall-off is 1 / range, here 1 / 4. Range 0 above has to give 0 instead of a
  // division by zero.
  EXPECT_EQ(Device().Light(1).attenuation1, 0.25f);
  GR_Light_DefineDirection(1, 1, 0, 0, 0xFFFFFF);
  EXPECT_EQ(GR_Light_Get(1)->positionRange[3], 0.0f) << "redefined as directional: no range";

  // A zero vector has no length to divide by, so it must come through as zeros, not as NaN.
  GR_Light_DefineDirection(2, 0, 0, 0, 0xFFFFFF);
  EXPECT_EQ(std::vector<float>(GR_Light_Get(2)->direction, GR_Light_Get(2)->direction + 3),
            (std::vector<float>{0, 0, 0}))
      << "a zero direction stays finite";
  EXPECT_EQ(std::vector<float>(Device().Light(2).direction, Device().Light(2).direction + 3),
            (std::vector<float>{0, 0, 0}));

  GR_Light_DefineAmbient(0x112233);
  // The device takes red and blue the other way round: 0x112233 arrives as 0x332211. The shader
  // state below keeps the script order.
  EXPECT_EQ(Device().Ambient(), 0x332211u);
  EXPECT_EQ(Device().Material().ambient[0], 1.0f);
  EXPECT_FALSE(GR_Light_Get(0)->enabled) << "defining does not enable";
  GR_Light_Enable(0, true);
  EXPECT_TRUE(Device().LightOn(0));
  GR_Light_SetLighting(true);

  const LightState shaders = GR_LightState();
  EXPECT_EQ(shaders.ambientColour, 0x112233u);
  EXPECT_TRUE(shaders.lightingEnabled);
  EXPECT_EQ(shaders.direction[0][2], -1.0f);
  EXPECT_EQ(shaders.onOff[0], 1.0f);
  // Light 1 is defined but was not enabled, so its switch stays 0.
  EXPECT_EQ(shaders.onOff[1], 0.0f);
  EXPECT_FLOAT_EQ(shaders.colour[0][2], 0.0f);
  EXPECT_FLOAT_EQ(shaders.colour[0][0], 128.0f / 255.0f);
}

TEST_F(LightsTest, DrawLightGetAnswersTheEntryOrNothing) {
  GR_Light_DefinePoint(2, 1, 2, 3, 50, 0x0000FF);
  GR_Light_Enable(2, true);
  std::vector<ScriptValue> args{Real(2)};
  ScriptValue result = value_test::Undefined();
  F_DrawLightGet(result, nullptr, nullptr, 1, args.data());
  ASSERT_EQ(result.Kind(), VALUE_ARRAY);
  std::vector<double> values;
  for (int32_t i = 0; i < result.arr->rows[0].length; ++i) values.push_back(result.arr->rows[0].cells[i].real);
  // After two ones come the position 1, 2, 3, the range 50 and the colour, which gains a full
  // alpha byte: 0x0000FF reads back as 0xFF0000FF.
  EXPECT_EQ(values, (std::vector<double>{1, 1, 1, 2, 3, 50, double(0xFF0000FFu)}));
  // The array is released here because `result` is used again for the failing calls, which must
  // leave it undefined.
  ScriptValue_FreeToUndefined(&result);

  const Reports reports;
  args = {Real(8)};
  F_DrawLightGet(result, nullptr, nullptr, 1, args.data());
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  F_DrawLightGet(result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(reports.texts,
            (std::vector<std::string>{"draw_light_get() - light index out of range",
                                      "draw_light_get() - wrong number of arguments - should take light index"}));
}

}  // namespace lights_test
