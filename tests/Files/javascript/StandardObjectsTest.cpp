// The standard objects that start-up puts on the global object: String with split and replace,
// Number and Boolean, Math, Date and RegExp, JSON, and their calls from bytecode through callv.
#include "Files/javascript/StandardObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/RuntimeRandom.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/VM/VM.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ForIn.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"
#include "ObjectModelFixture.h"
#include "tools/DataWriter/CodeChunks.h"

namespace {

using js_test::kUndef;
using js_test::ObjectValue;
using js_test::Real;
using js_test::ValueOfKind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// What a replacement function was handed, and what it answers.
std::vector<std::string> g_seen;
// Stands in as the replacement function of replace. It notes the text of each argument and answers
// "<>". The list is cleared on entry, so g_seen describes the latest call only, and each text is
// copied into a std::string before its value is freed.
void Recorder(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_seen.clear();
  for (int i = 0; i < argc; ++i) {
    ScriptValue text = kUndef;
    JS_ToString(&text, &args[i]);
    g_seen.emplace_back(ScriptValue_GetStringText(&text));
    ScriptValue_Free(&text);
  }
  ScriptValue_Free(&result);
  result = kUndef;
  ScriptValue_SetString(&result, "<>");
}

// Leaves its result untouched: the pending TypeError is all that a caller gets from it.
void ThrowMine(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { JS_ThrowTypeError("mine"); }

class StandardObjects : public js_test::ObjectModelFixture {
 protected:
  // The arguments of a case: texts, a leading '#' making a number.
  std::vector<ScriptValue> Arguments(const std::vector<std::string>& texts) {
    // "#-2" becomes the number -2 and any other text stays a text. An empty one is fine, since
    // arg[0] of an empty std::string is the terminating zero. A text that itself begins with '#'
    // cannot be given this way.
    std::vector<ScriptValue> args;
    for (const std::string& arg : texts) args.push_back(arg[0] == '#' ? Real(std::stod(arg.substr(1))) : Str(arg));
    return args;
  }
};

// One call and the text that Shown gives for its result. An array is shown as its count, a colon
// and its elements joined by '|', so "4:a|b||c" has an empty third element.
struct MethodCase {
  std::string receiver;
  const char* method;
  std::vector<std::string> args;  // texts; a leading '#' is a number
  std::string expected;
};

// Builds the label of a failed row, with numbers still in their '#' form and a comma after each
// argument, as in "abc".charAt(#1,).
std::string DescribeCase(const MethodCase& c) {
  std::string out = "\"" + c.receiver + "\"." + c.method + "(";
  for (const std::string& arg : c.args) out += arg + ",";
  return out + ")";
}

TEST_F(StandardObjects, StringMethodsCountUtf16Units) {
  const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two units
  // Several rows pin an edge. slice(-2) counts from the end, 5 - 2 = 3, and gives "de". slice(3,
  // 1) is empty, while substring(3, 1) swaps its bounds and gives "bc". charCodeAt past the end
  // gives 0, and trim leaves a vertical tab in place. The emoji's two units are 0xD83D and 0xDE00,
  // shown as 55357 and 56832.
  const MethodCase cases[] = {
      {"abc", "charAt", {"#1"}, "b"},
      {"abc", "charAt", {"#5"}, ""},
      {"abc", "charCodeAt", {"#5"}, "0"},
      {astral, "charCodeAt", {"#0"}, "55357"},
      {astral, "charCodeAt", {"#1"}, "56832"},
      {astral + "x", "charAt", {"#2"}, "x"},
      {"abcde", "slice", {"#-2"}, "de"},
      {"abcde", "slice", {"#3", "#1"}, ""},
      {"abcde", "substring", {"#3", "#1"}, "bc"},
      {"abcde", "substring", {"#-1"}, "abcde"},
      {"abcb", "indexOf", {"b"}, "1"},
      {"abcb", "indexOf", {"b", "#2"}, "3"},
      {"abc", "indexOf", {"", "#10"}, "3"},
      {"abc", "indexOf", {"x"}, "-1"},
      {"abcb", "lastIndexOf", {"b"}, "3"},
      {"abcb", "lastIndexOf", {"b", "#2"}, "1"},
      {"abc", "lastIndexOf", {"x"}, "-1"},
      {"abc", "lastIndexOf", {"", "#-1"}, "-1"},
      {"B", "localeCompare", {"a"}, "-1"},
      {"a", "localeCompare", {"a"}, "0"},
      {"a", "concat", {"#1", "x"}, "a1x"},
      {"\xC3\xA9 \xD0\x96", "toUpperCase", {}, "\xC3\x89 \xD0\x96"},
      {"\xC3\x80\xD0\x96", "toLowerCase", {}, "\xC3\xA0\xD0\xB6"},
      {"\v a \t\n", "trim", {}, "\v a"},
      {"\xC2\xA0x\xE2\x80\xA8", "trim", {}, "x"},
      {" \t", "trim", {}, ""},
  };
  for (const MethodCase& c : cases) {
    EXPECT_EQ(Shown(Method(Str(c.receiver), c.method, Arguments(c.args))), c.expected) << DescribeCase(c);
  }
  // The streamed text is evaluated only when the check fails, so element 0 is never read from an
  // empty list.
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];

  QXObjectBase* const string = Global("String");
  ASSERT_NE(string, nullptr);
  const ScriptValue pair = Method(string, "fromCharCode", {Real(0xD83D), Real(0xDE00)});
  EXPECT_EQ(Shown(pair), astral) << "the surrogates give the character back";
  // A high surrogate not followed by a low one is dropped, and the unit after it is still written.
  EXPECT_EQ(Shown(Method(string, "fromCharCode", {Real(0xD83D), Real(0x41)})), "A") << "a high surrogate alone";
  EXPECT_EQ(Shown(Method(string, "fromCharCode", {Real(65), Real(0), Real(66)})), "A") << "0 ends the text";
  // Units are taken modulo 65536, so 65601 comes out as 65, the letter A.
  EXPECT_EQ(Shown(Method(string, "fromCharCode", {Real(65536 + 65)})), "A");

  // String called and constructed.
  ScriptValue called = kUndef;
  // Called as a function, String gives a plain text: empty with no argument, the converted
  // argument otherwise. Construct further down gives an object instead.
  JS_CallObject(global_, &called, string, 0, nullptr);
  EXPECT_EQ(Shown(called), "");
  ScriptValue five = Real(5);
  JS_CallObject(global_, &called, string, 1, &five);
  EXPECT_EQ(Shown(called), "5");
  ScriptValue_Free(&called);
  const ScriptValue ab = Construct("String", {Str("ab")});
  ASSERT_EQ(ab.Kind(), VALUE_OBJECT);
  EXPECT_EQ(JS_PrototypeOf(ab.obj), g_JSStringPrototype);
  ScriptValue z = Str("z");
  // The put itself raises nothing. The index is answered from the wrapped text, so the written "z"
  // never shows.
  JS_Put(ab.obj, &z, "0", false);
  ScriptValue read;
  JS_Get(ab.obj, &read, "0");
  EXPECT_EQ(Shown(read), "a") << "an index reads the text, whatever was written";
  EXPECT_EQ(Shown(Method(ab, "valueOf", {})), "ab");

  // String.prototype is no String: its class is "[[String]]".
  ScriptValue result = kUndef;
  // The function is taken off the prototype and called with the prototype itself as this, so the
  // class test is the one thing that can fail.
  const ScriptValue toString = Own(g_JSStringPrototype, "toString");
  JS_CallObject(g_JSStringPrototype, &result, toString.obj, 0, nullptr);
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "NoMessage"));
  EXPECT_EQ(Own(g_JSStringPrototype, "length").real, 0);
  // match is there to be called, and it answers with a ReferenceError instead of a result.
  Method(Str("a"), "match", {Str("a")});
  EXPECT_EQ(TakeThrow(), Thrown("ReferenceError", "unimplemented function"));
}

TEST_F(StandardObjects, SplitAndReplaceOnBytes) {
  // An empty receiver gives one empty piece for a real separator but none for an empty separator.
  // The optional number is a limit, and 0 gives an empty array. replace changes the first match
  // only. In its pattern $& is the match, $` the text before it, $' the text after it and $$ a
  // dollar. $1 and a lone $ at the end stay as written, since a text search has no groups.
  const MethodCase cases[] = {
      {"a,b,,c", "split", {","}, "4:a|b||c"},
      {"a,b,,c", "split", {",", "#2"}, "2:a|b"},
      {"a,b", "split", {",", "#0"}, "0:"},
      {"abc", "split", {""}, "3:a|b|c"},
      {"", "split", {","}, "1:"},
      {"", "split", {""}, "0:"},
      {",a,", "split", {","}, "3:|a|"},
      {"abc", "split", {"x"}, "1:abc"},
      {"abc", "split", {}, "1:abc"},
      {"a--b", "split", {"--"}, "2:a|b"},
      // An empty separator cuts between characters, not inside one.
      {"\xC3\xA9\xC3\xBC", "split", {""}, "2:\xC3\xA9|\xC3\xBC"},
      {"foo", "replace", {"o", "0"}, "f0o"},
      {"abc", "replace", {"b", "[$&]"}, "a[b]c"},
      {"abc", "replace", {"b", "$$"}, "a$c"},
      {"abc", "replace", {"b", "$1"}, "a$1c"},
      {"abc", "replace", {"b", "<$`|$'>"}, "a<a|c>c"},
      {"abc", "replace", {"b", "x$"}, "ax$c"},
      {"abc", "replace", {"z", "y"}, "abc"},
  };
  for (const MethodCase& c : cases) {
    EXPECT_EQ(Shown(Method(Str(c.receiver), c.method, Arguments(c.args))), c.expected) << DescribeCase(c);
  }
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];

  // A replacement function gets the match, its byte offset and the whole text.
  QXObjectBase* const recorder = JS_NewNativeFunction(Recorder, 3, false);
  // The accented letter takes two bytes, so x is reported at 2. An offset in characters would be
  // 1.
  EXPECT_EQ(Shown(Method(Str("\xC3\xA9xy"), "replace", {Str("x"), ObjectValue(recorder)})), "\xC3\xA9<>y");
  EXPECT_EQ(g_seen, (std::vector<std::string>{"x", "2", "\xC3\xA9xy"}));

  // The result grows past any fixed buffer and comes out whole: 20,000 copies of the text after
  // the match.
  std::string pattern;
  std::string expected = "a";
  // Each "$'" stands for "cd", so 40,000 bytes of pattern expand to 40,000 bytes of output. They
  // replace the "b", and the "cd" added in the comparison is the untouched tail of the receiver.
  for (int i = 0; i < 20000; ++i) {
    pattern += "$'";
    expected += "cd";
  }
  EXPECT_EQ(Shown(Method(Str("abcd"), "replace", {Str("b"), Str(pattern)})), expected + "cd");
}

// Unlike MethodCase it carries ready values, so an empty list really means that no argument was
// passed. For toString that is radix 10.
struct NumberCase {
  double receiver;
  const char* method;
  std::vector<ScriptValue> args;
  const char* expected;
};

TEST_F(StandardObjects, NumberTexts) {
  // 0.5 is 0.1 in radix 2 and 255.5 is ff.8 in radix 16, as .5 is 8/16. Infinities and NaN come
  // out as their names whatever the argument. toFixed turns to exponent form at 1e21. Exponents
  // have at least two digits, so 123456 gives e+05.
  const NumberCase cases[] = {
      {255, "toString", {Real(16)}, "ff"},
      {-255, "toString", {Real(2)}, "-11111111"},
      {0.5, "toString", {Real(2)}, "0.1"},
      {255.5, "toString", {Real(16)}, "ff.8"},
      {10, "toString", {Real(10)}, "10"},
      {10, "toString", {}, "10"},
      {-kInfinity, "toString", {Real(2)}, "-Infinity"},
      {1e21, "toFixed", {Real(2)}, "1e+21"},
      {-1e21, "toFixed", {Real(2)}, "-1e+21"},
      {3, "toFixed", {Real(0)}, "3"},
      {1.5, "toFixed", {Real(3)}, "1.500"},
      {kNaN, "toFixed", {Real(2)}, "NaN"},
      {123456, "toExponential", {}, "1.23456e+05"},
      {1.5, "toExponential", {Real(2)}, "1.50e+00"},
      {kInfinity, "toExponential", {Real(2)}, "Infinity"},
      {5, "toPrecision", {Real(3)}, "5.00"},
      {1.5, "toPrecision", {Real(4)}, "1.5"},
      {-5, "toPrecision", {Real(3)}, "-5.00"},
      {123456, "toPrecision", {Real(2)}, "1.2e+05"},
      {-kInfinity, "toPrecision", {Real(3)}, "-Infinity"},
      {7, "toPrecision", {}, "7"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(Shown(Method(Real(c.receiver), c.method, c.args)), c.expected) << c.receiver << "." << c.method;
  }
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];

  // Each argument lies just outside its range, such as 1 and 37 around the radixes 2 to 36.
  // TakeThrow also empties the error list, so one row's error cannot be mistaken for the next
  // one's.
  const struct {
    double receiver;
    const char* method;
    double argument;
    const char* error;
  } errors[] = {
      {5, "toString", 1, "Number.prototype.toString radix must be between 2 and 36 inclusive."},
      {5, "toString", 37, "Number.prototype.toString radix must be between 2 and 36 inclusive."},
      {3, "toFixed", 21, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
      {3, "toExponential", -1, "Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
      {3, "toPrecision", 0, "Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
  };
  for (const auto& e : errors) {
    Method(Real(e.receiver), e.method, {Real(e.argument)});
    EXPECT_EQ(TakeThrow(), Thrown("RangeError", e.error)) << e.method << "(" << e.argument << ")";
  }

  // A fraction that never ends in the radix stops inside the radix buffer.
  const std::string third = Shown(Method(Real(0.5), "toString", {Real(3)}));
  EXPECT_EQ(third.substr(0, 6), "0.1111");
  EXPECT_LE(third.size(), static_cast<size_t>(1279));
  EXPECT_GT(third.size(), static_cast<size_t>(1200));

  // The class tests of toString on a plain object, and Number called as a function.
  ScriptValue plain = kUndef;
  // The methods are borrowed from their prototypes and called on an object of another class. A
  // plain object reaches neither Number's nor Boolean's toString by itself.
  JS_NewPlainObject(plain, nullptr, nullptr, 0, nullptr);
  ScriptValue result = kUndef;
  JS_CallObject(plain.obj, &result, Own(g_JSNumberPrototype, "toString").obj, 0, nullptr);
  EXPECT_EQ(TakeThrow(),
            Thrown("TypeError", "Cannot use Number.prototype.toString on an object which is not of type Number."));
  JS_CallObject(plain.obj, &result, Own(g_JSBooleanPrototype, "toString").obj, 0, nullptr);
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Boolean.toString : object is not a Boolean"));
  // A bool keeps its truth in the real field, so the kind alone is not enough to make true.
  ScriptValue yes = ValueOfKind(VALUE_BOOL);
  yes.real = 1;
  EXPECT_EQ(Shown(Method(yes, "toString", {})), "true");
  // An empty text converts to false, and the wrapper has to be opened with valueOf to see it,
  // since the wrapper itself is an object.
  const ScriptValue no = Construct("Boolean", {Str("")});
  const ScriptValue unwrapped = Method(no, "valueOf", {});
  EXPECT_EQ(unwrapped.Kind(), VALUE_BOOL);
  EXPECT_EQ(unwrapped.real, 0);
  ScriptValue twelve = Str("12");
  // Called as a function, Number converts to a plain number, 0 when there is no argument.
  // Constructed, it gives an object even for "7".
  JS_CallObject(global_, &result, Global("Number"), 1, &twelve);
  EXPECT_EQ(result.real, 12);
  JS_CallObject(global_, &result, Global("Number"), 0, nullptr);
  EXPECT_EQ(result.real, 0);
  EXPECT_EQ(Construct("Number", {Str("7")}).Kind(), VALUE_OBJECT);
}

TEST_F(StandardObjects, MathFunctions) {
  QXObjectBase* const math = Global("Math");
  ASSERT_NE(math, nullptr);
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 4294967297.5 gives 4294967298.
  // C's pow answers 1 for 1 to the power of infinity where NaN is wanted here, so that case needs
  // its own test in the function. A missing argument counts as NaN, and max and min of nothing
  // give the infinity that any number beats.
  const struct {
    const char* function;
    std::vector<ScriptValue> args;
    double expected;
  } cases[] = {
      {"round", {Real(2.5)}, 2},
      {"round", {Real(3.5)}, 4},
      {"round", {Real(-2.5)}, -2},
      {"round", {Real(kNaN)}, kNaN},
      {"round", {Real(-kInfinity)}, -kInfinity},
      {"round", {Real(4294967297.5)}, 4294967298},  // past int32: half to even as a double
      {"round", {Real(1099511627776.5)}, 1099511627776},
      {"pow", {Real(kNaN), Real(0)}, 1},
      {"pow", {Real(1), Real(kInfinity)}, kNaN},
      {"pow", {Real(-8), Real(1.0 / 3)}, kNaN},
      {"pow", {Real(-2), Real(3)}, -8},
      {"pow", {Real(-0.0), Real(-3)}, -kInfinity},
      {"pow", {Real(2), Real(-kInfinity)}, 0},
      {"pow", {Real(2)}, kNaN},
      {"max", {}, -kInfinity},
      {"min", {}, kInfinity},
      {"max", {Real(1), Real(kNaN), Real(3)}, kNaN},
      {"max", {Real(1), Real(3), Real(2)}, 3},
      {"abs", {}, kNaN},
      {"abs", {Real(-3)}, 3},
      {"atan2", {Real(1), Real(0)}, std::acos(0.0)},
      {"atan2", {Real(1)}, kNaN},
      {"floor", {Str("2.5")}, 2},
  };
  for (const auto& c : cases) {
    const ScriptValue result = Method(math, c.function, c.args);
    ASSERT_EQ(result.Kind(), VALUE_REAL) << c.function;
    // NaN is not equal to itself, so EXPECT_EQ could not pass on these rows.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(result.real)) << c.function << " gave " << result.real;
    } else {
      EXPECT_EQ(result.real, c.expected) << c.function;
    }
  }
  // 0 and -0 compare equal, so only the sign bit shows which one came back. min replaces its
  // result only for a smaller value, and neither zero is smaller than the other, so the first
  // argument decides.
  EXPECT_FALSE(std::signbit(Method(math, "round", {Real(-0.4)}).real)) << "an int32 has no -0";
  EXPECT_FALSE(std::signbit(Method(math, "min", {Real(0.0), Real(-0.0)}).real)) << "the first zero stays";
  EXPECT_TRUE(std::signbit(Method(math, "min", {Real(-0.0), Real(0.0)}).real));
  QXObjectBase* const bare = JS_NewPlainObjectRaw();
  // Start-up gives plain objects a prototype with valueOf and toString. Cutting the chain here
  // takes both away, so the conversion has nothing to call.
  bare->SetPropertyNull("[[Prototype]]", 0);
  Method(math, "sqrt", {ObjectValue(bare)});
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "NoMessage")) << "an object without valueOf and toString";

  // The runtime library's generator from the start-up seed.
  RuntimeRandom_Seed(kRuntimeSeed);
  EXPECT_EQ(Method(math, "random", {}).real, 15734.0 / 32767);
  EXPECT_EQ(Method(math, "random", {}).real, 17252.0 / 32767);

  // Math.PI cannot be written, enumerated or deleted; the functions' "length" is 0.
  ScriptValue three = Real(3);
  JS_Put(math, &three, "PI", false);
  EXPECT_EQ(Own(math, "PI").real, 3.141592653589793);
  EXPECT_FALSE(JS_Delete(math, "PI", false));
  ForInIterator names(math, kAttrEnumerable);
  ScriptValue name = kUndef;
  EXPECT_FALSE(names.Next(&name)) << "nothing of Math is enumerable";
  EXPECT_EQ(Own(Own(math, "max").obj, "length").real, 0);
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];
}

TEST_F(StandardObjects, DatesAndTheRegExpShell) {
  // -1 is the last millisecond of 1969, and 951782400000 falls on a leap day. The last row lies
  // one day before the year 0: the year is -1, padded to four characters with its sign included.
  const struct {
    double time;
    const char* text;
  } iso[] = {{0, "1970-01-01T00:00:00.000Z"},
             {1234, "1970-01-01T00:00:01.234Z"},
             {-1, "1969-12-31T23:59:59.999Z"},
             {951782400000, "2000-02-29T00:00:00.000Z"},
             {-62167305600000, "-001-12-31T00:00:00.000Z"}};
  for (const auto& c : iso) {
    EXPECT_EQ(Shown(Method(Construct("Date", {Real(c.time)}), "toISOString", {})), c.text) << c.time;
  }
  Method(Construct("Date", {Real(kNaN)}), "toISOString", {});
  EXPECT_EQ(TakeThrow(), Thrown("RangeError", "NoMessage"));
  ScriptValue result = kUndef;
  JS_CallObject(JS_NewPlainObjectRaw(), &result, Own(g_JSDatePrototype, "toISOString").obj, 0, nullptr);
  EXPECT_EQ(TakeThrow(), Thrown("RangeError", "NoMessage")) << "a receiver without a time value";

  // Reads the stored time straight from the internal property, because getTime throws on these
  // objects.
  const auto timeOf = [this](std::vector<ScriptValue> args) {
    const ScriptValue date = Construct("Date", std::move(args));
    return Own(date.obj, "[[PrimitiveValue]]").real;
  };
  // Years 0 to 99 mean 19xx, so 99 gives the start of 1999. From 100 on the year is taken as it
  // stands.
  EXPECT_EQ(timeOf({Real(99), Real(0)}), 915148800000);
  EXPECT_EQ(timeOf({Real(100), Real(0)}), -59011459200000) << "the year 100";
  // 07:08:09 with 10 milliseconds is 1336288089010, and one hour, 3600000, is added to it.
  EXPECT_EQ(timeOf({Str("2012-05-06T07:08:09:010+01:00")}), 1336291689010) << "the offset is added";
  // With no argument the time comes from the clock, so the remainder is the one part a test can
  // fix.
  EXPECT_EQ(std::fmod(timeOf({}), 1000), 0) << "whole seconds";
  QXObjectBase* const date = Global("Date");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(Own(date, "length").real, 7);
  EXPECT_EQ(Own(date, "now").flags, 0u);
  EXPECT_EQ(Method(date, "UTC", {Real(99), Real(0)}).real, 915148800000);
  // A date without a day means the first of the month. The milliseconds of the second text are
  // dropped, month "0" gives January, and an empty text gives 0.
  const struct {
    const char* text;
    double time;
  } parsed[] = {
      {"2012-05", 1335830400000}, {"2012-05-06T07:08:09.010Z", 1336288089000}, {"2012-0", 1325376000000}, {"", 0}};
  for (const auto& c : parsed) EXPECT_EQ(Method(date, "parse", {Str(c.text)}).real, c.time) << c.text;

  // Months count from 0 and days of the month from 1, so February 29 reads as 1 and 29. MakeDay
  // takes a month outside the year: month -1 of 1970 is December 1969, whose first day is day -31.
  // MakeTime cuts 1.5 hours down to 1. TimeClip rounds -0.5 down to -1 and gives NaN one
  // millisecond past the 8.64e15 limit.
  EXPECT_EQ(Date_YearFromTime(-1), 1969);
  EXPECT_EQ(Date_YearFromTime(31536000000), 1971);
  EXPECT_EQ(Date_YearFromTime(8.64e15), 275760);
  EXPECT_EQ(Date_MonthFromTime(951782400000), 1);
  EXPECT_EQ(Date_DateFromTime(951782400000), 29);
  EXPECT_EQ(Date_MakeDay(2000, 2, 1), 11017);
  EXPECT_EQ(Date_MakeDay(1970, -1, 1), -31);
  EXPECT_EQ(Date_MakeTime(1.5, 0, 0, 0), 3600000);
  EXPECT_TRUE(std::isnan(Date_MakeTime(0, kInfinity, 0, 0)));
  EXPECT_TRUE(std::isnan(Date_TimeClip(8.64e15 + 1)));
  EXPECT_EQ(Date_TimeClip(-0.5), -1);

  // The constructor works and only the method call throws. RegExp further down throws already when
  // it is constructed or called.
  Method(Construct("Date", {Real(0)}), "getTime", {});
  EXPECT_EQ(TakeThrow(), Thrown("ReferenceError", "unimplemented function"));
  Construct("RegExp", {Str("a")});
  EXPECT_EQ(TakeThrow(), Thrown("ReferenceError", "unimplemented function"));
  JS_CallObject(global_, &result, Global("RegExp"), 0, nullptr);
  EXPECT_EQ(TakeThrow(), Thrown("ReferenceError", "unimplemented function"));
}

TEST_F(StandardObjects, JsonParseAndStringify) {
  QXObjectBase* const json = Global("JSON");
  ASSERT_NE(json, nullptr);
  const ScriptValue parsed = Method(json, "parse", {Str(R"({"a":1,"b":"x"})")});
  ASSERT_EQ(parsed.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Own(parsed.obj, "a").real, 1);
  EXPECT_EQ(Own(parsed.obj, "a").flags, kAttrAll);
  EXPECT_EQ(Shown(Own(parsed.obj, "b")), "x");
  EXPECT_EQ(Own(parsed.obj, "b").flags, kAttrAll);
  const ScriptValue one = Method(json, "parse", {Str(R"({"a":1})")});
  // Parsed numbers are held as doubles, so the 1 that went in as an integer comes out as 1.0.
  EXPECT_EQ(Shown(Method(json, "stringify", {one})), R"({ "a": 1.0 })") << "json-c's own text";

  // One member of each JSON type. True and false can be read through the real field as 1 and 0.
  // Null disappears as a member, though a top-level null further down is kept as VALUE_NULL.
  const ScriptValue members = Method(json, "parse", {Str(R"({"n":{"a":2},"l":[1,2],"z":null,"t":true,"f":false})")});
  ASSERT_EQ(members.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Own(Own(members.obj, "n").obj, "a").real, 2);
  EXPECT_EQ(Own(members.obj, "l").real, 0) << "an array becomes 0";
  EXPECT_EQ(Own(members.obj, "z").Kind(), VALUE_UNSET) << "a null member is left out";
  EXPECT_EQ(Own(members.obj, "t").real, 1);
  EXPECT_EQ(Own(members.obj, "f").real, 0);

  // A top value that is no object is that value.
  EXPECT_EQ(Method(json, "parse", {Str("12")}).real, 12);
  EXPECT_EQ(Method(json, "parse", {Str(" [1] ")}).real, 0);
  EXPECT_EQ(Shown(Method(json, "parse", {Str(R"("s")")})), "s");
  EXPECT_EQ(Method(json, "parse", {Str("null")}).Kind(), VALUE_NULL);

  // Positions count from 0. The object takes places 0 to 6, so a second brace is reported at 7,
  // while the x is at 8 because the space before it is skipped. Input that ends too early, the
  // empty text included, gets the general message without a position.
  const struct {
    const char* text;
    const char* error;
  } errors[] = {
      {R"({"a":1} x)", "JSON.parse - unexpected non-whitespace character at pos 8 of input"},
      {R"({"a":1}})", "JSON.parse - unexpected non-whitespace character at pos 7 of input"},
      {R"({"a":1)", "JSON.parse - error parsing input data"},
      {"", "JSON.parse - error parsing input data"},
  };
  for (const auto& e : errors) {
    Method(json, "parse", {Str(e.text)});
    EXPECT_EQ(TakeThrow(), Thrown("SyntaxError", e.error)) << e.text;
  }
  // An argument whose conversion throws passes its exception on.
  QXObjectBase* const throwing = JS_NewPlainObjectRaw();
  throwing->SetPropertyObject("toString", JS_NewNativeFunction(ThrowMine, 0, false), kAttrAll);
  Method(json, "parse", {ObjectValue(throwing)});
  // This has to stop the test, as front() of an empty vector is undefined. The first error on
  // record must be the one from toString, not a SyntaxError raised by parse.
  ASSERT_FALSE(s_runtimeErrors.empty());
  EXPECT_EQ(s_runtimeErrors.front(), Thrown("TypeError", "mine"));
  // Called only to clear the exception before the next calls, its answer being checked already.
  TakeThrow();

  // Only own enumerable properties are written; an object member is null.
  QXObjectBase* const o = JS_NewPlainObjectRaw();
  o->SetPropertyReal("shown", 1.5, kAttrAll);
  // The value is writable but not enumerable, so it must be missing from the text.
  o->SetPropertyReal("hidden", 2, kAttrWritable);
  EXPECT_EQ(Shown(Method(json, "stringify", {ObjectValue(o)})), R"({ "shown": 1.5 })");
  QXObjectBase* const outer = JS_NewPlainObjectRaw();
  outer->SetPropertyObject("inner", o, kAttrAll);
  EXPECT_EQ(Shown(Method(json, "stringify", {ObjectValue(outer)})), R"({ "inner": null })");
}

TEST_F(StandardObjects, StartupFillsTheGlobalObject) {
  for (const char* name :
       {"Function", "Object", "String", "Math", "Boolean", "Error", "EvalError", "RangeError", "ReferenceError",
        "SyntaxError", "TypeError", "URIError", "Number", "Date", "RegExp", "JSON"}) {
    const ScriptValue value = Own(global_, name);
    ASSERT_EQ(value.Kind(), VALUE_OBJECT) << name;
    EXPECT_EQ(value.flags, 0u) << name;
    // The constructor's prototype (slot 0), or the object itself, reaches Object.prototype last.
    const ScriptValue* const slot = value.obj->GetSlot(0);
    // A constructor starts the walk at its prototype. Math and JSON have no object in slot 0 and
    // start at themselves.
    QXObjectBase* link = slot->Kind() == VALUE_OBJECT ? slot->obj : value.obj;
    QXObjectBase* last = link;
    // last trails link by one step, so it holds the final object once link has become null. The
    // limit of 10 turns a circular chain into a failed comparison instead of an endless loop.
    for (int depth = 0; link != nullptr && depth < 10; ++depth) {
      last = link;
      link = JS_PrototypeOf(link);
    }
    EXPECT_EQ(last, g_JSObjectPrototype) << name;
  }
  QXObjectBase* const number = Global("Number");
  uint64_t bits = 0;
  double value = Own(number, "MAX_VALUE").real;
  // Comparing the bits leaves no room for rounding. The two patterns are the largest finite double
  // and the smallest positive one, which a flush to zero would lose.
  std::memcpy(&bits, &value, sizeof bits);
  EXPECT_EQ(bits, 0x7FEFFFFFFFFFFFFFull);
  value = Own(number, "MIN_VALUE").real;
  std::memcpy(&bits, &value, sizeof bits);
  EXPECT_EQ(bits, 0x0000000000000001ull);
  EXPECT_EQ(JS_PrototypeOf(number), g_JSObjectPrototype);
  ScriptValue call;
  // JS_Get walks the whole chain. Number's chain goes straight to Object.prototype, which has no
  // "call".
  JS_Get(number, &call, "call");
  EXPECT_EQ(call.Kind(), VALUE_UNSET) << "Number does not inherit Function.prototype";
  EXPECT_EQ(Own(Global("String"), "length").real, 1);
  EXPECT_EQ(Own(Global("Boolean"), "length").real, 0);
  EXPECT_EQ(Own(g_JSStringPrototype, "constructor").obj, Global("String"));
}

// Methods called from bytecode: the receiver and a copy of it, the property read off the copy
// (-9), then callv with the arguments below them.
class BytecodeCalls : public StandardObjects {
 protected:
  // The units go before the assembled code that their buffers were built from, and both before the
  // base fixture cleans up.
  void TearDown() override {
    units_.clear();
    codes_.clear();
    StandardObjects::TearDown();
  }
  // Bytecode names a property by its number. Looking it up may also add it, so a name unknown so
  // far gets its number while the source text is being built.
  static std::string Id(const char* name) { return std::to_string(Code_Variable_FindOrAdd(name)); }
  // The assembled code carries an index into s_texts instead of the text, and a call to
  // js_test_text turns it into a string at run time. The list is shared by the tests and only
  // grows, so an index stays valid.
  static std::string PushText(const char* text) {
    s_texts.emplace_back(text);
    return "push.i " + std::to_string(s_texts.size() - 1) + "\nconv.i.v\n" + Builtin("js_test_text", 1);
  }
  // std::to_string writes six decimals: 2.5 becomes 2.500000, and anything finer is lost.
  static std::string PushReal(double number) { return "push.d " + std::to_string(number) + "\nconv.d.v\n"; }
  static std::string Builtin(const char* name, int argc) {
    // The function is registered on first use and found after that. The id is one less than what
    // Code_Function_Add gives back. Whatever the name, it is bound to TextBuiltin.
    int id = -1;
    if (!Code_Function_Find(name, &id)) id = Code_Function_Add(name, TextBuiltin, 1) - 1;
    return "call.i #" + std::to_string(id) + " " + std::to_string(argc) + "\n";
  }
  // receiver.name(args): the arguments pushed last first, so argument 0 lies nearest the receiver.
  static std::string PushMethodCall(const std::string& receiver, const char* name,
                                    const std::vector<std::string>& args) {
    std::string code;
    // Running backwards puts the last argument at the bottom of the stack. Each string is a whole
    // piece of code that leaves one value, so a complete method call can itself serve as an
    // argument.
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) code += *arg;
    char callv[32];
    // The low 16 bits of the instruction carry the argument count: one argument gives 0x99050001.
    // The line takes 17 characters, well inside the buffer.
    std::snprintf(callv, sizeof callv, ".word 0x%08X\n", 0x99050000u | static_cast<uint32_t>(args.size()));
    // dup.v copies the receiver and push.v -9 uses up the copy to fetch the function. The receiver
    // itself stays below the function, where callv needs it as this.
    return code + receiver + "dup.v 0\npush.v -9.#" + Id(name) + "\n" + callv;
  }
  static std::string PushGlobal(const char* name) { return "push.v -11.#" + Id(name) + "\n"; }
  static void TextBuiltin(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
    // A missing or too large index gives an empty text. A negative one becomes a huge size_t and
    // ends the same way.
    const size_t at = argc > 0 ? static_cast<size_t>(Arg_GetInt32(args, 0)) : 0;
    ScriptValue_Free(&result);
    result = kUndef;
    ScriptValue_SetString(&result, at < s_texts.size() ? s_texts[at].c_str() : "");
  }

  // Assembles the text, wraps it in a fresh unit and executes it. The appended ret.v returns the
  // value on top of the stack, so the source must leave its answer there. Callers do not free what
  // they get, as kept_ holds the same value.
  ScriptValue Run(const std::string& source) {
    // Both the assembled code and the unit are held by pointer, so their addresses stay the same
    // when a later Run makes the vectors grow.
    codes_.push_back(std::make_unique<DataWriter::AssembledCode>(DataWriter::Assemble(source + "ret.v\n")));
    const DataWriter::AssembledCode& code = *codes_.back();
    units_.push_back(std::make_unique<CCode>(-1, 0));
    CCode* const unit = units_.back().get();
    unit->m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 4, 0, 0);
    unit->m_name = "ozl_Script_test";
    unit->m_localCount = 4;
    ScriptValue result = kUndef;
    VM_Exec(unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    kept_.push_back(result);
    return result;
  }

  static std::vector<std::string> s_texts;
  std::vector<std::unique_ptr<DataWriter::AssembledCode>> codes_;
  std::vector<std::unique_ptr<CCode>> units_;
};
std::vector<std::string> BytecodeCalls::s_texts;

TEST_F(BytecodeCalls, MethodsOfTheStandardObjects) {
  EXPECT_EQ(Run(PushMethodCall(PushGlobal("Math"), "round", {PushReal(2.5)})).real, 2);
  EXPECT_EQ(Shown(Run(PushMethodCall(PushReal(5), "toPrecision", {PushReal(3)}))), "5.00");
  const std::string split = PushMethodCall(PushText("a,b,,c"), "split", {PushText(",")});
  // The array that split returned is still on the stack, so the read of "length" can simply follow
  // the call.
  EXPECT_EQ(Run(split + "push.v -9.#" + Id("length") + "\n").real, 4);
  // The parse call becomes the argument of stringify, which makes one callv run while the outer
  // call's stack is being built.
  const std::string parsed = PushMethodCall(PushGlobal("JSON"), "parse", {PushText(R"({"k":"v"})")});
  EXPECT_EQ(Shown(Run(PushMethodCall(PushGlobal("JSON"), "stringify", {parsed}))), R"({ "k": "v" })");
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];

  // What callv cannot call.
  Run(PushMethodCall(PushGlobal("Math"), "nothing", {}));
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Invalid callv target #2"));
  Run(PushGlobal("Math") + PushGlobal("Math") + ".word 0x99050000\n");
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Invalid callv target #1"));
}

// A script's write of an Array's "length" resizes it through the "length" setter.
TEST_F(BytecodeCalls, ALengthWriteFromBytecodeResizesTheArray) {
  // This is code, not a value: each Run that contains it reads the global afresh.
  const std::string array = PushGlobal("letters");
  // Storing the array in a global lets it outlive this Run, as each call of Run executes a unit of
  // its own.
  Run(PushMethodCall(PushText("a,b,,c"), "split", {PushText(",")}) + "pop.v.v -11.#" + Id("letters") + "\n");
  const std::string length = "push.v -9.#" + Id("length") + "\n";
  for (const auto& [wanted, joined] : {std::pair{2, "a,b"}, std::pair{3, "a,b,"}, std::pair{0, ""}}) {
    // The new length is pushed first and the array on top of it, the order in which the store to
    // -9 takes them. Steps build on each other: the four elements are cut to 2, grown to 3, where
    // join shows the added place as empty after a last comma, and then cut to 0.
    Run(PushReal(wanted) + array + "pop.v.v -9.#" + Id("length") + "\n");
    EXPECT_EQ(Run(array + length).real, wanted);
    EXPECT_EQ(Shown(Run(PushMethodCall(array, "join", {}))), joined) << wanted;
  }
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];
}

}  // namespace
