// The text built-ins over a data font: measuring with their separations and wrap widths, the
// string type error, the alignment setters, and any value drawn as its text.
#include "Files/Function/Function_Graphics_Text.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Graphics/Text.h"
#include "Support/RecordingGraphics.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/TextFonts.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;
using value_test::String;

// Runs each text built-in by calling its body directly, with the data fonts loaded and a recording
// device in place of a real one. The alignments and the chosen font are global state, so they are
// reset both before and after a test; otherwise one test's alignment would carry into the next.
class TextFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    ASSERT_TRUE(text_test::LoadTextFonts(&m_data)) << LoadGame_LastError();
    GR_Text_Reset();
    Draw_SetFont(0);
  }
  void TearDown() override {
    GR_Text_Reset();
    text_test::FreeTextFonts();
  }

  // The result of a body given these arguments (freed afterwards), undefined when it set none.
  static ScriptValue Call(BuiltinFunctionBody body, std::vector<ScriptValue> args) {
    // The result starts as undefined, so a body that returns without setting it can be told from
    // one that answers 0.
    ScriptValue result;
    result.kind = VALUE_UNDEFINED;
    result.i64 = 0;
    body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    // The arguments are freed after the body has run, because it may still read their strings
    // until then.
    for (ScriptValue& a : args) ScriptValue_FreeToUndefined(&a);
    return result;
  }

  CRecordingGraphics m_graphics;
  // Filled by LoadTextFonts and kept as a member, so the bytes last beyond SetUp for as long as
  // the test runs.
  std::vector<uint8_t> m_data;
};

TEST_F(TextFunctionsTest, MeasuringTakesItsSeparationAndWidth) {
  struct Case {
    BuiltinFunctionBody body;
    std::vector<ScriptValue> args;
    double result;
  };
  // '#' breaks the line: "ab#abc" is as wide as "abc", 3, and two lines high, 20. At width 7
  // "hello world" wraps into two lines of 5, and the separation of 99 has no effect on that width.
  // Separation -1 gives the font's own spacing, 10 + 10 = 20, while 4 gives 4 + 10 = 14.
  Case cases[] = {
      {F_StringWidth, {String("ab#abc")}, 3},
      {F_StringHeight, {String("ab#abc")}, 20},
      {F_StringWidthExt, {String("hello world"), Real(99), Real(7)}, 5},
      {F_StringHeightExt, {String("hello world"), Real(-1), Real(7)}, 20},
      {F_StringHeightExt, {String("hello world"), Real(4), Real(7)}, 14},
  };
  for (Case& c : cases) {
    const ScriptValue result = Call(c.body, std::move(c.args));
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.real, c.result);
  }
}

TEST_F(TextFunctionsTest, AStringIsRequiredToMeasure) {
  // Constructed before the call, so that it is already capturing when the error is raised.
  const RuntimeErrorCapture errors;
  const ScriptValue result = Call(F_StringWidth, {Real(5)});
  EXPECT_EQ(result.kind, VALUE_UNDEFINED) << "nothing is measured";
  EXPECT_NE(errors.Last().find("expecting a String (QXGS)"), std::string::npos) << errors.Last();
}

TEST_F(TextFunctionsTest, AlignmentsOutsideTheirValuesAreLeftAndTop) {
  // Valid values other than 0 go in first, so the zeros read at the end must come from the
  // out-of-range calls and not from the reset in SetUp.
  Call(F_DrawSetHAlign, {Real(2)});
  Call(F_DrawSetVAlign, {Real(1)});
  EXPECT_EQ(GR_Text_GetHAlign(), 2);
  EXPECT_EQ(GR_Text_GetVAlign(), 1);
  Call(F_DrawSetHAlign, {Real(7)});
  Call(F_DrawSetVAlign, {Real(-1)});
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
  EXPECT_EQ(GR_Text_GetVAlign(), 0);
}

TEST_F(TextFunctionsTest, AnyValueDrawsAsItsText) {
  Call(F_DrawText, {Real(0), Real(0), Real(1.5)});
  Call(F_DrawTextColour, {Real(0), Real(0), String("ab"), Real(0), Real(0), Real(0), Real(0), Real(1)});
  // Text is batched, so the flush has to come before the recorded draws are counted. Each
  // character is two triangles, 6 vertices: (4 + 2) * 6 = 36.
  GraphicsFlush();
  size_t vertices = 0;
  for (const RecordedDraw& draw : m_graphics.Device()->Draws()) vertices += draw.vertexCount;
  EXPECT_EQ(vertices, 6u * (4 + 2)) << "'1.50' and 'ab'";
}

}  // namespace
