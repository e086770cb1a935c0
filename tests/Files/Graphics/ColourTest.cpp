/*
 * Checks colour packing, HSV conversion, merging and the current draw colour, partly through the
 * built-ins called by name and partly through the C++ functions beneath them. Script colours keep
 * red in the lowest byte, while device colours are ARGB with red above green and blue, so many
 * expected values are the same colour with its bytes swapped. The draw colour and alpha are global
 * and share one packed value, which is why the fixture resets them around each test. Named calls
 * go through one helper that registers the functions on first use and checks the kind of the
 * result.
 */
#include "Files/Graphics/Colour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Graphics_Colour.h"
#include "Support/ValueBuilders.h"

namespace {

void RegisterOnce() {
  // A function-local static is initialised once, so repeated calls register the table a single
  // time. The comma expression runs the registration and then yields true.
  static const bool registered = (Function_Graphics_Colour_Register(), true);
  (void)registered;
}

// Calls a colour built-in with real arguments; the result must be a real unless `setter` (the
// setters return nothing).
double Call(const char* name, std::vector<double> args, bool setter = false) {
  RegisterOnce();
  int id = -1;
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  // An unknown name has already failed the expectation above. Returning a number that no row
  // expects avoids calling the table with id -1.
  if (id < 0) return -12345;
  // Sized in full before any address is taken: growing the vector inside the loop would move its
  // elements and leave the stored pointers dangling.
  std::vector<ScriptValue> values(args.size());
  std::vector<ScriptValue*> pointers;
  for (size_t i = 0; i < args.size(); ++i) {
    values[i].kind = VALUE_REAL;
    values[i].flags = 0;
    values[i].real = args[i];
    pointers.push_back(&values[i]);
  }
  // Starting from undefined lets the kind check catch a getter that sets nothing and a setter that
  // sets something. For a setter the returned number has no meaning.
  ScriptValue result = value_test::Undefined();
  VM_CallBuiltin(nullptr, nullptr, &result, static_cast<int>(args.size()), id, pointers.data());
  EXPECT_EQ(result.Kind(), uint32_t(setter ? VALUE_UNDEFINED : VALUE_REAL)) << name;
  return result.real;
}

class ColourTest : public ::testing::Test {
 protected:
  void SetUp() override { GR_Draw_ResetColour(); }
  void TearDown() override { GR_Draw_ResetColour(); }
};

// The built-ins against exact results; every row is also run under its other spelling.
TEST_F(ColourTest, BuiltinsGiveExactResults) {
  struct Row {
    const char* name;
    const char* otherSpelling;
    std::vector<double> args;
    double expected;
  };
  // Packing is red + green * 256 + blue * 65536, so blue 255 gives 16711680 and an oversized red
  // of 300 spills into green. Hue, saturation and value are bytes, which puts green at 85 and blue
  // at 170, a third and two thirds of the way round. Merging works per channel: 255 and 65280 at
  // 0.5 give 128 + 128 * 256 = 32896.
  const Row rows[] = {
      {"make_colour_rgb", "make_color_rgb", {255, 0, 0}, 255},
      {"make_colour_rgb", "make_colour", {0, 0, 255}, 16711680},
      {"make_colour_rgb", "make_color", {300, 0, 0}, 300},  // no masking, no clamping
      {"make_colour_rgb", nullptr, {0, 256, 0}, 65536},
      {"make_colour_hsv", "make_color_hsv", {0, 255, 255}, 255},
      {"make_colour_hsv", nullptr, {256, 255, 255}, 255},  // only the low byte of each
      {"make_colour_hsv", nullptr, {85, 255, 255}, 65280},
      {"make_colour_hsv", nullptr, {0, 0, 128}, 0x808080},
      {"colour_get_hue", "color_get_hue", {255}, 0},
      {"colour_get_hue", nullptr, {65280}, 85},
      {"colour_get_hue", nullptr, {16711680}, 170},
      {"colour_get_saturation", "color_get_saturation", {0x808080}, 0},
      {"colour_get_value", "color_get_value", {0x808080}, 128},
      {"colour_get_saturation", nullptr, {0x0000FF}, 255},
      {"colour_get_red", "color_get_red", {0x123456}, 0x56},
      {"colour_get_green", "color_get_green", {0x123456}, 0x34},
      {"colour_get_blue", "color_get_blue", {0x123456}, 0x12},
      {"colour_get_red", nullptr, {-1}, -1},  // truncating remainder keeps the sign
      {"colour_get_green", nullptr, {-256}, -1},
      {"merge_colour", "merge_color", {0, 16777215, 0.5}, 8421504},  // 127.5 rounds to 128
      {"merge_colour", nullptr, {255, 65280, 0.5}, 32896},
      {"merge_colour", nullptr, {0, 255, 2.0}, 254},        // 510 keeps its low 8 bits
      {"merge_colour", nullptr, {0, 0x0000FF, 0.5}, 0x80},  // ties to even: 127.5 -> 128
      {"merge_colour", nullptr, {0, 0x000001, 0.5}, 0},     // 0.5 -> 0
  };
  for (const Row& row : rows) {
    std::string shown = row.name;
    for (double a : row.args) shown += " " + std::to_string(a);
    EXPECT_EQ(Call(row.name, row.args), row.expected) << shown;
    if (row.otherSpelling) {
      EXPECT_EQ(Call(row.otherSpelling, row.args), row.expected) << shown << " as " << row.otherSpelling;
    }
  }
}

TEST_F(ColourTest, DrawColourAndAlphaKeepEachOther) {
  EXPECT_EQ(GR_Draw_DeviceColour(), 0xFF000000u);  // opaque black at start
  // Alpha is set before the colour, to show that setting the colour keeps it. 0.25 * 255 = 63.75
  // is cut to 63, or 0x3F, not rounded to 64.
  Call("draw_set_alpha", {0.25}, true);
  Call("draw_set_colour", {0x0000FF}, true);
  EXPECT_EQ(GR_Draw_AlphaByte(), 63u);
  EXPECT_EQ(GR_Draw_DeviceColour(), 0x3FFF0000u);  // red in the device's order, alpha kept
  EXPECT_EQ(GR_Draw_GetColour(), 0x3F0000FFu);
  EXPECT_EQ(Call("draw_get_colour", {}), 0x0000FF);
  EXPECT_EQ(Call("draw_get_color", {}), 0x0000FF);

  struct AlphaRow {
    double set;
    double expected;
  };
  // Alpha is stored as a byte, so 0.5 becomes 127 and reads back as 127 / 255, slightly below 0.5.
  // The expected value is divided as float and then widened, to match the getter exactly. 2.0 and
  // -1.0 are limited to 1 and 0.
  const AlphaRow alphas[] = {{0.5, double(127.0f / 255.0f)}, {2.0, 1.0}, {-1.0, 0.0}, {1.0, 1.0}};
  for (const AlphaRow& row : alphas) {
    Call("draw_set_alpha", {row.set}, true);
    EXPECT_EQ(Call("draw_get_alpha", {}), row.expected) << row.set;
    EXPECT_EQ(GR_Draw_DeviceColour() & 0xFFFFFF, 0xFF0000u) << "the colour stays";
  }
}

TEST_F(ColourTest, PackingLimitsTheAlphaByte) {
  struct Row {
    float alpha;
    uint32_t expected;
  };
  // The colour's bytes 12 34 56 come out as 56 34 12 below the alpha. 1.003 * 255 is about 255.8
  // and still gives 255, and 0.5 gives 127, or 0x7F.
  const Row rows[] = {
      {1.0f, 0xFF563412u}, {1.003f, 0xFF563412u}, {2.0f, 0xFF563412u}, {-0.1f, 0x00563412u}, {0.5f, 0x7F563412u}};
  for (const Row& row : rows) EXPECT_EQ(GR_ColourToARGB(0x123456, row.alpha), row.expected) << row.alpha;
  EXPECT_EQ(Colour_AlphaToByte(1.5f), 255);
  EXPECT_EQ(Colour_AlphaToByte(-3.0f), 0);
  // The old alpha byte is replaced, not combined, and the lower 24 bits pass through unchanged.
  EXPECT_EQ(Colour_WithAlpha(0xFFABCDEFu, 0x12), 0x12ABCDEFu);
}

// Every hue byte survives a trip through RGB at full saturation and value within one step.
TEST_F(ColourTest, HueRoundTrip) {
  for (int hue = 0; hue < 256; ++hue) {
    HSVTriple hsv;
    HSVTriple_Set(hsv, hue, 255, 255);
    const HSVTriple back = Colour_ToHSV(Colour_FromHSV(hsv));
    // Hue is circular, so 0 and 255 are neighbours. If 255 comes back as 0, the difference of 255
    // becomes 0 after the remainder and passes; a plain comparison would fail there.
    EXPECT_LE(std::abs(int(back.hue) - hue) % 255, 1) << hue;
    EXPECT_EQ(back.saturation, 255) << hue;
    EXPECT_EQ(back.value, 255) << hue;
  }
}

}  // namespace
