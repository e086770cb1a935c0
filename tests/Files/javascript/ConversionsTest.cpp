// Numbers as text and values to text and integers, as the object model converts them.
#include "Files/javascript/Conversions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/javascript/Globals.h"
#include "Files/javascript/NumberText.h"

namespace {

// Text of a number with digit count 0, which asks for the fewest digits that read back as the same
// double.
std::string Shortest(double value) {
  char text[256];
  const char* const end = NumberToText(text, value, 0, sizeof text);
  // NumberToText answers the end of the text, or null on failure. The cast gives both ends the
  // same type, as the range constructor of std::string requires.
  return end ? std::string(static_cast<const char*>(text), end) : "<failed>";
}

TEST(NumberText, ShortestRoundTripLayout) {
  // The size alone does not choose the layout: 1e21 takes an exponent while 1.5e21 is written out.
  // The smallest double needs just one digit, "5e-324", and negative zero keeps its sign here.
  struct Case {
    double value;
    const char* text;
  } const cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1500000000000000000000"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-6, "0.000001"},
      {1e100, "1e+100"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {4.9406564584124654e-324, "5e-324"},
      {-2.5, "-2.5"},
      {123.45, "123.45"},
      {1200, "1200"},
      {-0.0, "-0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shortest(c.value), c.text);
}

TEST(NumberText, BufferLimitsAndDigitCounts) {
  // Larger than the limits tested: the last argument, not the array, is the size NumberToText must
  // respect.
  char text[256];
  EXPECT_EQ(NumberToText(text, 1.0, 0, 9), nullptr) << "below digit count + 10";
  EXPECT_NE(NumberToText(text, 1.0, 0, 10), nullptr);
  // k + 6 bytes are needed: 16 digits do not go into a 21-byte buffer.
  EXPECT_EQ(NumberToText(text, 1.0 / 3.0, 0, 21), nullptr);
  // One third has 16 digits, and 16 + 6 = 22 is the smallest size accepted.
  ASSERT_NE(NumberToText(text, 1.0 / 3.0, 0, 22), nullptr);
  // A layout longer than k + 6 still stops at the buffer's end: "-0.0000125" takes 11 bytes.
  EXPECT_EQ(NumberToText(text, -1.25e-5, 0, 10), nullptr);
  // "-0.0000125" has 10 characters, and the terminating zero makes 11.
  ASSERT_NE(NumberToText(text, -1.25e-5, 0, 11), nullptr);
  EXPECT_STREQ(text, "-0.0000125");
  // A digit count of 3 rounds 0.6666... up to 0.667.
  ASSERT_NE(NumberToText(text, 2.0 / 3.0, 3, sizeof text), nullptr);
  EXPECT_STREQ(text, "0.667");
  ASSERT_NE(NumberToText(text, 1.5, 4, sizeof text), nullptr);
  EXPECT_STREQ(text, "1.5") << "trailing zeros dropped";
}

TEST(NumberText, Radix) {
  char text[kRadixTextSize];
  JS_RadixIntegerText(255, 16, text);
  EXPECT_STREQ(text, "ff");
  JS_RadixIntegerText(0, 2, text);
  EXPECT_STREQ(text, "0");
  JS_RadixIntegerText(35, 36, text);
  EXPECT_STREQ(text, "z");
  JS_RadixIntegerText(DBL_MAX, 2, text);
  // DBL_MAX lies just below 2 to the power 1024, so its binary form has 1024 digits and the buffer
  // must hold them plus the terminator.
  EXPECT_EQ(std::string(text).size(), 1024u);
  // The fraction routine writes the digits after the point alone: 0.5 in radix 2 gives "1", and
  // 0.75 in radix 4 gives "3", since 0.75 * 4 = 3. Zero leaves the text empty.
  JS_RadixFractionText(0.5, 2, text);
  EXPECT_STREQ(text, "1");
  JS_RadixFractionText(0.75, 4, text);
  EXPECT_STREQ(text, "3");
  JS_RadixFractionText(0, 10, text);
  EXPECT_STREQ(text, "");
  JS_RadixFractionText(0.1, 3, text);  // 0.1 never ends in radix 3: bounded by the buffer
  EXPECT_LT(std::string(text).size(), static_cast<size_t>(kRadixTextSize));
}

ScriptValue NumberValue(double number) {
  ScriptValue value{};
  value.kind = VALUE_REAL;
  value.real = number;
  return value;
}

// Converts a value and frees the intermediate string. A result that is not a string fails the
// expectation and gives a marker text, so the string is not read from the wrong kind.
std::string Text(const ScriptValue& value) {
  ScriptValue result{};
  result.kind = VALUE_UNSET;
  EXPECT_EQ(JS_ToString(&result, &value), 0);
  EXPECT_EQ(result.Kind(), VALUE_STRING);
  std::string text = result.Kind() == VALUE_STRING ? ScriptValue_GetStringText(&result) : "<not a string>";
  ScriptValue_Free(&result);
  return text;
}

TEST(Conversions, ToStringByKind) {
  // Unlike NumberToText, which writes "-0", JS_ToString drops the sign of zero.
  EXPECT_EQ(Text(NumberValue(-0.0)), "0");
  EXPECT_EQ(Text(NumberValue(std::nan(""))), "NaN");
  EXPECT_EQ(Text(NumberValue(-HUGE_VAL)), "-Infinity");
  EXPECT_EQ(Text(NumberValue(1e21)), "1e+21");
  ScriptValue value{};
  value.kind = VALUE_INT32;
  value.i32 = 5;
  EXPECT_EQ(Text(value), "5");
  value.kind = VALUE_INT64;
  // The number is -(2^53 + 1), halfway between two doubles; it rounds to the even one, -2^53,
  // which is the text expected.
  value.i64 = -9007199254740993LL;  // read as the nearest double
  EXPECT_EQ(Text(value), "-9007199254740992");
  value.kind = VALUE_BOOL;
  value.real = 1.0;
  EXPECT_EQ(Text(value), "true");
  value.kind = VALUE_NULL;
  EXPECT_EQ(Text(value), "null");
  value.kind = VALUE_UNDEFINED;
  EXPECT_EQ(Text(value), "undefined");
  value.kind = VALUE_VEC3;
  // With a null pointer the conversion has to answer from the kind alone.
  value.ptr = nullptr;
  EXPECT_EQ(Text(value), "[[unknown]]");
  ScriptValue text{};
  text.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&text, "same");
  EXPECT_EQ(Text(text), "same");
  ScriptValue_Free(&text);
}

TEST(Conversions, ToIntegers) {
  // Traced rows: 2147483648 is 2^31 and wraps to -2^31 as int32; -1.9 is cut to -1, which is
  // 4294967295 as uint32; 4294967296.5 is cut to 2^32, which is 0 in 32 bits but stays whole for
  // ToInteger.
  struct Case {
    double in;
    double int32, uint32, integer;
  } const cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0, 2147483648.0},
      {-1.9, -1, 4294967295.0, -1},
      {-1, -1, 4294967295.0, -1},
      {4294967296.5, 0, 0, 4294967296.0},
      {std::nan(""), 0, 0, 0},
      {HUGE_VAL, 0, 0, HUGE_VAL},
      {1e300, 0, 0, 1e300},
      {-0.5, 0, 0, -0.0},
  };
  for (const Case& c : cases) {
    const ScriptValue in = NumberValue(c.in);
    // Starts at 99, a value no row expects, so a conversion that writes nothing is noticed.
    ScriptValue out = NumberValue(99);
    ASSERT_EQ(JS_ToInt32(&out, &in), 0);
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, c.int32) << c.in;
    if (c.int32 == 0) {
      // Zero and negative zero compare equal, so the sign needs its own check; -0.5 is the row
      // that could give -0.
      EXPECT_FALSE(std::signbit(out.real)) << "ToInt32 gives +0";
    }
    ASSERT_EQ(JS_ToUint32(&out, &in), 0);
    EXPECT_EQ(out.real, c.uint32) << c.in;
    const double integer = JS_ToInteger(&in);
    EXPECT_EQ(integer, c.integer) << c.in;
    // ToInteger keeps the sign that ToInt32 drops: -0.5 becomes -0.
    EXPECT_EQ(std::signbit(integer), std::signbit(c.integer)) << c.in;
  }
}

// parseInt and parseFloat over a table; NaN expected as NaN.
TEST(Conversions, ParseIntAndParseFloat) {
  const double nan = std::nan("");
  // In the rows, "  -0x1F" with radix 10 stops at the "x" and gives zero; radix 1 and 37 lie
  // outside 2 to 36 and give NaN, while 0 counts as no radix. 9007199254740993 is 2^53 + 1 and
  // rounds to the even neighbour.
  struct Case {
    bool isInt;
    const char* text;
    double radix;  // NaN: no radix argument
    double expected;
  } const cases[] = {
      {true, "  -0x1F", nan, -31},
      {true, "  -0x1F", 16, -31},
      {true, "  -0x1F", 10, 0},
      {true, "12abc", nan, 12},
      {true, "abc", nan, nan},
      {true, "12", 1, nan},
      {true, "12", 37, nan},
      {true, "12", 0, 12},
      {true, "z", 36, 35},
      {true, "\v1", nan, nan},
      {true, "4294967297", nan, 4294967297.0},  // past a 32-bit accumulator
      {true, "9007199254740993", nan, 9007199254740992.0},
      {false, "3.5e2xyz", nan, 350},
      {false, ".5", nan, 0.5},
      {false, "e5", nan, nan},
      {false, "1e400", nan, nan},
      {false, "1e-400", nan, 0},
      {false, "Infinity", nan, nan},
      {false, " \t-2.5", nan, -2.5},
  };
  for (const Case& c : cases) {
    ScriptValue args[2]{};
    args[0].kind = VALUE_UNDEFINED;
    ScriptValue_SetString(&args[0], c.text);
    // Filled even when the row has no radix; the argument count of 1 passed below then keeps the
    // routine from using it.
    args[1].kind = VALUE_REAL;
    args[1].real = c.radix;
    ScriptValue result{};
    result.kind = VALUE_UNDEFINED;
    (c.isInt ? JS_ParseInt : JS_ParseFloat)(result, nullptr, nullptr, std::isnan(c.radix) ? 1 : 2, args);
    ASSERT_EQ(result.Kind(), VALUE_REAL) << c.text;
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(result.real)) << c.text << " radix " << c.radix << " gave " << result.real;
    } else {
      EXPECT_EQ(result.real, c.expected) << c.text << " radix " << c.radix;
    }
    ScriptValue_Free(&args[0]);
  }
  ScriptValue result{};
  // With a count of 0 the argument pointer is null, so the routine must test the count before it
  // reads an argument.
  JS_ParseInt(result, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(std::isnan(result.real)) << "no argument";
}

}  // namespace
