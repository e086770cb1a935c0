// ToNumber: the text grammar of the core, the white-space set, the digit test, and what the
// argument getters make of strings.
#include "Files/javascript/ObjectModel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/javascript/Conversions.h"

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

// One grammar in every mode: anything left after the number gives NaN, hexadecimal wraps into
// a 32-bit integer and only "Infinity" with its signs names an infinity.
TEST(ObjectModel, StringsToNumbers) {
  const double nan = std::nan("");
  struct Case {
    const char* text;
    double expected;
  } const cases[] = {
      {"12", 12},
      {"  -2.5e1", -25},
      {" 12 ", 12},
      {"\t\n12\r", 12},
      {"", 0},
      {"   ", 0},
      {"0x10", 16},
      {"0XfF", 255},
      {"0X1f", 31},
      {"0x", nan},
      {"0xG", nan},
      {"0xFFFFFFFF", -1},
      {"0x100000010", 16},
      {"1X5", nan},
      {"-0x10", nan},
      {"12abc", nan},
      {"abc", nan},
      {"-", nan},
      {"+", nan},
      {".", nan},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1e", nan},
      {"inf", nan},
      {"nan", nan},
      {"0x1p3", nan},
      {"Infinity", HUGE_VAL},
      {"-Infinity", -HUGE_VAL},
      {"+Infinity", HUGE_VAL},
      {"infinity", nan},
      {"Infinityx", nan},
      // Unicode white space around the number: U+3000, U+FEFF, U+2029, U+1680; U+0085 is not.
      {"\xe3\x80\x80"
       "7\xef\xbb\xbf",
       7},
      {"\xe2\x80\xa9"
       "7\xe1\x9a\x80",
       7},
      {"\xc2\x85"
       "7",
       nan},
  };
  for (const Case& c : cases) {
    const double got = ToNumber(c.text);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << '"' << c.text << "\" gave " << got;
    } else {
      EXPECT_EQ(got, c.expected) << '"' << c.text << '"';
    }
  }
}

TEST(ObjectModel, WhiteSpaceAndDigits) {
  for (uint32_t c : {0x20u, 0x09u, 0x0Bu, 0xA0u, 0x2028u, 0x2029u, 0xFEFFu, 0x3000u, 0x1680u, 0x0903u})
    EXPECT_TRUE(JS_IsWhiteSpace(c)) << std::hex << c;
  for (uint32_t c : {0x85u, 0x41u, 0x4E00u, 0x110000u}) EXPECT_FALSE(JS_IsWhiteSpace(c)) << std::hex << c;
  EXPECT_EQ(JS_DigitValue('Z', 36), 35);
  EXPECT_EQ(JS_DigitValue('z', 35), -1);
  EXPECT_EQ(JS_DigitValue('7', 8), 7);
  EXPECT_EQ(JS_DigitValue('8', 8), -1);
}

// Argument getters take strings through the grammar above; the value model's own reading keeps
// its leading-number rule.
TEST(ObjectModel, ArgumentGettersUseTheGrammar) {
  ScriptValue text{};
  text.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&text, "12abc");
  EXPECT_EQ(Arg_GetInt32(&text, 0), 0);
  EXPECT_TRUE(std::isnan(Arg_GetReal(&text, 0)));
  EXPECT_EQ(ScriptValue_GetReal(&text), 12.0);
  ScriptValue_FreeToUndefined(&text);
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
  EXPECT_EQ(JS_ToNumber(&out, &in), 1) << "a value without an object has no primitive";
}

}  // namespace
