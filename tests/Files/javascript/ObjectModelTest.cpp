// The number conversion that argument getters use for strings, before the object model exists.
#include "Files/javascript/ObjectModel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/ScriptValue.h"

namespace {

double ToNumber(const char* text) {
  ScriptValue value{};
  value.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&value, text);
  ScriptValue out{};
  out.kind = VALUE_UNDEFINED;
  EXPECT_EQ(JS_ToNumber(&out, &value), 0) << text;
  EXPECT_EQ(out.Kind(), VALUE_REAL) << text;
  ScriptValue_FreeToUndefined(&value);
  return out.real;
}

TEST(ObjectModel, StringsToNumbers) {
  struct Case {
    const char* text;
    double expected;
  } const cases[] = {
      {"12", 12},
      {"  -2.5e1", -25},
      {"0x10", 16},
      {"0XfF", 255},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {".5", 0.5},
      {"inf", 0},
      {"nan", 0},
      {"Infinity", HUGE_VAL},
      {"-Infinity", -HUGE_VAL},
      {"+Infinity", HUGE_VAL},
  };
  for (const Case& c : cases) EXPECT_EQ(ToNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ObjectModel, PrimitiveKindsToNumbers) {
  ScriptValue out{};
  ScriptValue in{};
  in.kind = VALUE_INT64;
  in.i64 = -5;
  ASSERT_EQ(JS_ToNumber(&out, &in), 0);
  EXPECT_EQ(out.real, -5.0);
  in.kind = VALUE_UNDEFINED;
  ASSERT_EQ(JS_ToNumber(&out, &in), 0);
  EXPECT_TRUE(std::isnan(out.real));
  in.kind = VALUE_OBJECT;
  in.obj = nullptr;
  EXPECT_EQ(JS_ToNumber(&out, &in), 1) << "objects need the model";
}

}  // namespace
