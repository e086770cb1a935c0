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
#include "tools/DataWriter/CodeChunks.h"

namespace {

std::vector<std::string> g_standardErrors;
void CollectStandardError(const char* text) { g_standardErrors.emplace_back(text); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

ScriptValue KindValue(uint32_t kind) {
  ScriptValue value{};
  value.kind = kind;
  return value;
}
ScriptValue RealValue(double number) {
  ScriptValue value = KindValue(VALUE_REAL);
  value.real = number;
  return value;
}
ScriptValue ObjectValue(QXObjectBase* object) {
  ScriptValue value = KindValue(VALUE_OBJECT);
  value.obj = object;
  return value;
}

// What a replacement function was handed, and what it answers.
std::vector<std::string> g_seen;
void Recorder(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_seen.clear();
  for (int i = 0; i < argc; ++i) {
    ScriptValue text = KindValue(VALUE_UNDEFINED);
    JS_ToString(&text, &args[i]);
    g_seen.emplace_back(ScriptValue_GetStringText(&text));
    ScriptValue_Free(&text);
  }
  ScriptValue_Free(&result);
  result = KindValue(VALUE_UNDEFINED);
  ScriptValue_SetString(&result, "<>");
}

void ThrowMine(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { JS_ThrowTypeError("mine"); }

class StandardObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InstallCodeHooks();
    g_ObjectModelMode = true;
    g_standardErrors.clear();
    previous_ = VM_SetRuntimeErrorHandler(CollectStandardError);
    previousGlobal_ = Variable_GlobalObject();
    ScriptValue made{};
    ScriptValue_NewObject(&made);
    global_ = made.obj;
    Variable_SetGlobalObject(global_, 0);
    int id = -1;
    if (!Code_Function_Find("@@typeof@@", &id)) JS_RegisterBuiltins();
    JS_Startup();
  }
  void TearDown() override {
    for (ScriptValue& value : kept_) ScriptValue_Free(&value);
    kept_.clear();
    Variable_SetGlobalObject(previousGlobal_, 0);
    JS_Shutdown();
    VM_SetRuntimeErrorHandler(previous_);
    g_ObjectModelMode = false;
  }

  // A string value, freed when the test ends.
  ScriptValue Str(const std::string& text) {
    ScriptValue value = KindValue(VALUE_UNDEFINED);
    ScriptValue_SetString(&value, text.c_str());
    kept_.push_back(value);
    return value;
  }
  static ScriptValue Own(QXObjectBase* object, const char* name) {
    ScriptValue value;
    JS_GetOwnProperty(object, &value, name);
    return value;
  }
  static QXObjectBase* Global(const char* name) {
    const ScriptValue value = Own(Variable_GlobalObject(), name);
    return value.Kind() == VALUE_OBJECT ? value.obj : nullptr;
  }
  // The method's function found along the receiver's chain, called as callv calls it: this is
  // ToObject of the receiver. The result is kept until the test ends.
  ScriptValue Call(const ScriptValue& receiver, const char* name, std::vector<ScriptValue> args) {
    ScriptValue self = KindValue(VALUE_UNDEFINED);
    ScriptValue result = KindValue(VALUE_UNDEFINED);
    if (F_JS_ToObject(&self, &receiver) != 0) {
      ADD_FAILURE() << "no object for " << name;
      return result;
    }
    ScriptValue function;
    JS_Get(self.obj, &function, name);
    if (function.Kind() != VALUE_OBJECT) {
      ADD_FAILURE() << "no function " << name;
      return result;
    }
    JS_CallObject(self.obj, &result, function.obj, static_cast<int>(args.size()), args.data());
    kept_.push_back(result);
    return result;
  }
  // A constructor's "[[Construct]]" routine called as "@@new@@" calls it.
  ScriptValue Construct(const char* constructor, std::vector<ScriptValue> args) {
    ScriptValue result = KindValue(VALUE_UNDEFINED);
    const BuiltinFunctionBody routine = JS_NativeRoutine(JS_InternalProperty(Global(constructor), "[[Construct]]"));
    if (routine == nullptr) {
      ADD_FAILURE() << constructor << " constructs nothing";
      return result;
    }
    routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    kept_.push_back(result);
    return result;
  }
  // ToString of a value; an Array object as "count:" and its elements joined with "|".
  static std::string Shown(const ScriptValue& value) {
    if (value.Kind() == VALUE_OBJECT && value.obj != nullptr) {
      const ScriptValue* const className = JS_InternalProperty(value.obj, "[[Class]]");
      if (className && std::strcmp(ScriptValue_GetStringText(className), "Array") == 0) {
        ScriptValue length;
        JS_Get(value.obj, &length, "length");
        const int count = static_cast<int>(length.real);
        std::string out = std::to_string(count) + ":";
        for (int i = 0; i < count; ++i) {
          ScriptValue element;
          JS_Get(value.obj, &element, std::to_string(i).c_str());
          out += (i ? "|" : "") + Shown(element);
        }
        return out;
      }
    }
    ScriptValue text = KindValue(VALUE_UNDEFINED);
    if (JS_ToString(&text, &value) != 0 || text.Kind() != VALUE_STRING) return "<no text>";
    std::string out = ScriptValue_GetStringText(&text);
    ScriptValue_Free(&text);
    return out;
  }
  // The error a throw outside any execution reports, and the exception state cleared.
  static std::string TakeThrow() {
    const std::string error = g_standardErrors.empty() ? "<none>" : g_standardErrors.back();
    g_standardErrors.clear();
    ScriptValue_FreeToUndefined(&JS_ThrownValue);
    JS_ExceptionPending = false;
    JS_Unwinding = false;
    return error;
  }
  static std::string Thrown(const char* kind, const char* message) {
    return std::string("Unable to find a handler for exception ") + kind + ": " + message;
  }

  RuntimeErrorHandler previous_ = nullptr;
  QXObjectBase* previousGlobal_ = nullptr;
  QXObjectBase* global_ = nullptr;
  std::vector<ScriptValue> kept_;
};

struct MethodCase {
  std::string receiver;
  const char* method;
  std::vector<std::string> args;  // texts; a leading '#' is a number
  std::string expected;
};

std::string DescribeCase(const MethodCase& c) {
  std::string out = "\"" + c.receiver + "\"." + c.method + "(";
  for (const std::string& arg : c.args) out += arg + ",";
  return out + ")";
}

TEST_F(StandardObjects, StringMethodsCountUtf16Units) {
  const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two units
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
    std::vector<ScriptValue> args;
    for (const std::string& arg : c.args)
      args.push_back(arg[0] == '#' ? RealValue(std::stod(arg.substr(1))) : Str(arg));
    EXPECT_EQ(Shown(Call(Str(c.receiver), c.method, args)), c.expected) << DescribeCase(c);
  }
  EXPECT_TRUE(g_standardErrors.empty()) << g_standardErrors[0];

  QXObjectBase* const string = Global("String");
  ASSERT_NE(string, nullptr);
  const ScriptValue pair = Call(ObjectValue(string), "fromCharCode", {RealValue(0xD83D), RealValue(0xDE00)});
  EXPECT_EQ(Shown(pair), astral) << "the surrogates give the character back";
  EXPECT_EQ(Shown(Call(ObjectValue(string), "fromCharCode", {RealValue(0xD83D), RealValue(0x41)})), "A")
      << "a high surrogate alone";
  EXPECT_EQ(Shown(Call(ObjectValue(string), "fromCharCode", {RealValue(65), RealValue(0), RealValue(66)})), "A")
      << "0 ends the text";
  EXPECT_EQ(Shown(Call(ObjectValue(string), "fromCharCode", {RealValue(65536 + 65)})), "A");

  // String called and constructed.
  ScriptValue called = KindValue(VALUE_UNDEFINED);
  JS_CallObject(global_, &called, string, 0, nullptr);
  EXPECT_EQ(Shown(called), "");
  ScriptValue five = RealValue(5);
  JS_CallObject(global_, &called, string, 1, &five);
  EXPECT_EQ(Shown(called), "5");
  ScriptValue_Free(&called);
  const ScriptValue ab = Construct("String", {Str("ab")});
  ASSERT_EQ(ab.Kind(), VALUE_OBJECT);
  EXPECT_EQ(JS_PrototypeOf(ab.obj), g_JSStringPrototype);
  ScriptValue z = Str("z");
  JS_Put(ab.obj, &z, "0", false);
  ScriptValue read;
  JS_Get(ab.obj, &read, "0");
  EXPECT_EQ(Shown(read), "a") << "an index reads the text, whatever was written";
  EXPECT_EQ(Shown(Call(ab, "valueOf", {})), "ab");

  // String.prototype is no String: its class is "[[String]]".
  ScriptValue result = KindValue(VALUE_UNDEFINED);
  const ScriptValue toString = Own(g_JSStringPrototype, "toString");
  JS_CallObject(g_JSStringPrototype, &result, toString.obj, 0, nullptr);
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "NoMessage"));
  EXPECT_EQ(Own(g_JSStringPrototype, "length").real, 0);
  Call(Str("a"), "match", {Str("a")});
  EXPECT_EQ(TakeThrow(), Thrown("ReferenceError", "unimplemented function"));
}

TEST_F(StandardObjects, SplitAndReplaceOnBytes) {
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
    std::vector<ScriptValue> args;
    for (const std::string& arg : c.args)
      args.push_back(arg[0] == '#' ? RealValue(std::stod(arg.substr(1))) : Str(arg));
    EXPECT_EQ(Shown(Call(Str(c.receiver), c.method, args)), c.expected) << DescribeCase(c);
  }
  EXPECT_TRUE(g_standardErrors.empty()) << g_standardErrors[0];

  // A replacement function gets the match, its byte offset and the whole text.
  QXObjectBase* const recorder = JS_NewNativeFunction(Recorder, 3, false);
  EXPECT_EQ(Shown(Call(Str("\xC3\xA9xy"), "replace", {Str("x"), ObjectValue(recorder)})), "\xC3\xA9<>y");
  EXPECT_EQ(g_seen, (std::vector<std::string>{"x", "2", "\xC3\xA9xy"}));

  // The result grows past any fixed buffer and comes out whole: 20,000 copies of the text after
  // the match.
  std::string pattern;
  std::string expected = "a";
  for (int i = 0; i < 20000; ++i) {
    pattern += "$'";
    expected += "cd";
  }
  EXPECT_EQ(Shown(Call(Str("abcd"), "replace", {Str("b"), Str(pattern)})), expected + "cd");
}

struct NumberCase {
  double receiver;
  const char* method;
  std::vector<ScriptValue> args;
  const char* expected;
};

TEST_F(StandardObjects, NumberTexts) {
  const NumberCase cases[] = {
      {255, "toString", {RealValue(16)}, "ff"},
      {-255, "toString", {RealValue(2)}, "-11111111"},
      {0.5, "toString", {RealValue(2)}, "0.1"},
      {255.5, "toString", {RealValue(16)}, "ff.8"},
      {10, "toString", {RealValue(10)}, "10"},
      {10, "toString", {}, "10"},
      {-kInfinity, "toString", {RealValue(2)}, "-Infinity"},
      {1e21, "toFixed", {RealValue(2)}, "1e+21"},
      {-1e21, "toFixed", {RealValue(2)}, "-1e+21"},
      {3, "toFixed", {RealValue(0)}, "3"},
      {1.5, "toFixed", {RealValue(3)}, "1.500"},
      {kNaN, "toFixed", {RealValue(2)}, "NaN"},
      {123456, "toExponential", {}, "1.23456e+05"},
      {1.5, "toExponential", {RealValue(2)}, "1.50e+00"},
      {kInfinity, "toExponential", {RealValue(2)}, "Infinity"},
      {5, "toPrecision", {RealValue(3)}, "5.00"},
      {1.5, "toPrecision", {RealValue(4)}, "1.5"},
      {-5, "toPrecision", {RealValue(3)}, "-5.00"},
      {123456, "toPrecision", {RealValue(2)}, "1.2e+05"},
      {-kInfinity, "toPrecision", {RealValue(3)}, "-Infinity"},
      {7, "toPrecision", {}, "7"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(Shown(Call(RealValue(c.receiver), c.method, c.args)), c.expected) << c.receiver << "." << c.method;
  }
  EXPECT_TRUE(g_standardErrors.empty()) << g_standardErrors[0];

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
    Call(RealValue(e.receiver), e.method, {RealValue(e.argument)});
    EXPECT_EQ(TakeThrow(), Thrown("RangeError", e.error)) << e.method << "(" << e.argument << ")";
  }

  // A fraction that never ends in the radix stops inside the radix buffer.
  const std::string third = Shown(Call(RealValue(0.5), "toString", {RealValue(3)}));
  EXPECT_EQ(third.substr(0, 6), "0.1111");
  EXPECT_LE(third.size(), static_cast<size_t>(1279));
  EXPECT_GT(third.size(), static_cast<size_t>(1200));

  // The class tests of toString on a plain object, and Number called as a function.
  ScriptValue plain = KindValue(VALUE_UNDEFINED);
  JS_NewPlainObject(plain, nullptr, nullptr, 0, nullptr);
  ScriptValue result = KindValue(VALUE_UNDEFINED);
  JS_CallObject(plain.obj, &result, Own(g_JSNumberPrototype, "toString").obj, 0, nullptr);
  EXPECT_EQ(TakeThrow(),
            Thrown("TypeError", "Cannot use Number.prototype.toString on an object which is not of type Number."));
  JS_CallObject(plain.obj, &result, Own(g_JSBooleanPrototype, "toString").obj, 0, nullptr);
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Boolean.toString : object is not a Boolean"));
  ScriptValue yes = KindValue(VALUE_BOOL);
  yes.real = 1;
  EXPECT_EQ(Shown(Call(yes, "toString", {})), "true");
  const ScriptValue no = Construct("Boolean", {Str("")});
  const ScriptValue unwrapped = Call(no, "valueOf", {});
  EXPECT_EQ(unwrapped.Kind(), VALUE_BOOL);
  EXPECT_EQ(unwrapped.real, 0);
  ScriptValue twelve = Str("12");
  JS_CallObject(global_, &result, Global("Number"), 1, &twelve);
  EXPECT_EQ(result.real, 12);
  JS_CallObject(global_, &result, Global("Number"), 0, nullptr);
  EXPECT_EQ(result.real, 0);
  EXPECT_EQ(Construct("Number", {Str("7")}).Kind(), VALUE_OBJECT);
}

TEST_F(StandardObjects, MathFunctions) {
  QXObjectBase* const math = Global("Math");
  ASSERT_NE(math, nullptr);
  const struct {
    const char* function;
    std::vector<ScriptValue> args;
    double expected;
  } cases[] = {
      {"round", {RealValue(2.5)}, 2},
      {"round", {RealValue(3.5)}, 4},
      {"round", {RealValue(-2.5)}, -2},
      {"round", {RealValue(kNaN)}, kNaN},
      {"round", {RealValue(-kInfinity)}, -kInfinity},
      {"round", {RealValue(4294967297.5)}, 4294967298},  // past int32: half to even as a double
      {"round", {RealValue(1099511627776.5)}, 1099511627776},
      {"pow", {RealValue(kNaN), RealValue(0)}, 1},
      {"pow", {RealValue(1), RealValue(kInfinity)}, kNaN},
      {"pow", {RealValue(-8), RealValue(1.0 / 3)}, kNaN},
      {"pow", {RealValue(-2), RealValue(3)}, -8},
      {"pow", {RealValue(-0.0), RealValue(-3)}, -kInfinity},
      {"pow", {RealValue(2), RealValue(-kInfinity)}, 0},
      {"pow", {RealValue(2)}, kNaN},
      {"max", {}, -kInfinity},
      {"min", {}, kInfinity},
      {"max", {RealValue(1), RealValue(kNaN), RealValue(3)}, kNaN},
      {"max", {RealValue(1), RealValue(3), RealValue(2)}, 3},
      {"abs", {}, kNaN},
      {"abs", {RealValue(-3)}, 3},
      {"atan2", {RealValue(1), RealValue(0)}, std::acos(0.0)},
      {"atan2", {RealValue(1)}, kNaN},
      {"floor", {Str("2.5")}, 2},
  };
  for (const auto& c : cases) {
    const ScriptValue result = Call(ObjectValue(math), c.function, c.args);
    ASSERT_EQ(result.Kind(), VALUE_REAL) << c.function;
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(result.real)) << c.function << " gave " << result.real;
    } else {
      EXPECT_EQ(result.real, c.expected) << c.function;
    }
  }
  EXPECT_FALSE(std::signbit(Call(ObjectValue(math), "round", {RealValue(-0.4)}).real)) << "an int32 has no -0";
  EXPECT_FALSE(std::signbit(Call(ObjectValue(math), "min", {RealValue(0.0), RealValue(-0.0)}).real))
      << "the first zero stays";
  EXPECT_TRUE(std::signbit(Call(ObjectValue(math), "min", {RealValue(-0.0), RealValue(0.0)}).real));
  QXObjectBase* const bare = JS_NewPlainObjectRaw();
  bare->SetPropertyNull("[[Prototype]]", 0);
  Call(ObjectValue(math), "sqrt", {ObjectValue(bare)});
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "NoMessage")) << "an object without valueOf and toString";

  // The runtime library's generator from the start-up seed.
  RuntimeRandom_Seed(kRuntimeSeed);
  EXPECT_EQ(Call(ObjectValue(math), "random", {}).real, 15734.0 / 32767);
  EXPECT_EQ(Call(ObjectValue(math), "random", {}).real, 17252.0 / 32767);

  // Math.PI cannot be written, enumerated or deleted; the functions' "length" is 0.
  ScriptValue three = RealValue(3);
  JS_Put(math, &three, "PI", false);
  EXPECT_EQ(Own(math, "PI").real, 3.141592653589793);
  EXPECT_FALSE(JS_Delete(math, "PI", false));
  ForInIterator names(math, kAttrEnumerable);
  ScriptValue name = KindValue(VALUE_UNDEFINED);
  EXPECT_FALSE(names.Next(&name)) << "nothing of Math is enumerable";
  EXPECT_EQ(Own(Own(math, "max").obj, "length").real, 0);
  EXPECT_TRUE(g_standardErrors.empty()) << g_standardErrors[0];
}

TEST_F(StandardObjects, DatesAndTheRegExpShell) {
  const struct {
    double time;
    const char* text;
  } iso[] = {{0, "1970-01-01T00:00:00.000Z"},
             {1234, "1970-01-01T00:00:01.234Z"},
             {-1, "1969-12-31T23:59:59.999Z"},
             {951782400000, "2000-02-29T00:00:00.000Z"},
             {-62167305600000, "-001-12-31T00:00:00.000Z"}};
  for (const auto& c : iso) {
    EXPECT_EQ(Shown(Call(Construct("Date", {RealValue(c.time)}), "toISOString", {})), c.text) << c.time;
  }
  Call(Construct("Date", {RealValue(kNaN)}), "toISOString", {});
  EXPECT_EQ(TakeThrow(), Thrown("RangeError", "NoMessage"));
  ScriptValue result = KindValue(VALUE_UNDEFINED);
  JS_CallObject(JS_NewPlainObjectRaw(), &result, Own(g_JSDatePrototype, "toISOString").obj, 0, nullptr);
  EXPECT_EQ(TakeThrow(), Thrown("RangeError", "NoMessage")) << "a receiver without a time value";

  const auto timeOf = [this](std::vector<ScriptValue> args) {
    const ScriptValue date = Construct("Date", std::move(args));
    return Own(date.obj, "[[PrimitiveValue]]").real;
  };
  EXPECT_EQ(timeOf({RealValue(99), RealValue(0)}), 915148800000);
  EXPECT_EQ(timeOf({RealValue(100), RealValue(0)}), -59011459200000) << "the year 100";
  EXPECT_EQ(timeOf({Str("2012-05-06T07:08:09:010+01:00")}), 1336291689010) << "the offset is added";
  EXPECT_EQ(std::fmod(timeOf({}), 1000), 0) << "whole seconds";
  QXObjectBase* const date = Global("Date");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(Own(date, "length").real, 7);
  EXPECT_EQ(Own(date, "now").flags, 0u);
  EXPECT_EQ(Call(ObjectValue(date), "UTC", {RealValue(99), RealValue(0)}).real, 915148800000);
  const struct {
    const char* text;
    double time;
  } parsed[] = {
      {"2012-05", 1335830400000}, {"2012-05-06T07:08:09.010Z", 1336288089000}, {"2012-0", 1325376000000}, {"", 0}};
  for (const auto& c : parsed) EXPECT_EQ(Call(ObjectValue(date), "parse", {Str(c.text)}).real, c.time) << c.text;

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

  Call(Construct("Date", {RealValue(0)}), "getTime", {});
  EXPECT_EQ(TakeThrow(), Thrown("ReferenceError", "unimplemented function"));
  Construct("RegExp", {Str("a")});
  EXPECT_EQ(TakeThrow(), Thrown("ReferenceError", "unimplemented function"));
  JS_CallObject(global_, &result, Global("RegExp"), 0, nullptr);
  EXPECT_EQ(TakeThrow(), Thrown("ReferenceError", "unimplemented function"));
}

TEST_F(StandardObjects, JsonParseAndStringify) {
  QXObjectBase* const json = Global("JSON");
  ASSERT_NE(json, nullptr);
  const ScriptValue parsed = Call(ObjectValue(json), "parse", {Str(R"({"a":1,"b":"x"})")});
  ASSERT_EQ(parsed.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Own(parsed.obj, "a").real, 1);
  EXPECT_EQ(Own(parsed.obj, "a").flags, kAttrAll);
  EXPECT_EQ(Shown(Own(parsed.obj, "b")), "x");
  EXPECT_EQ(Own(parsed.obj, "b").flags, kAttrAll);
  const ScriptValue one = Call(ObjectValue(json), "parse", {Str(R"({"a":1})")});
  EXPECT_EQ(Shown(Call(ObjectValue(json), "stringify", {one})), R"({ "a": 1.0 })") << "json-c's own text";

  const ScriptValue members =
      Call(ObjectValue(json), "parse", {Str(R"({"n":{"a":2},"l":[1,2],"z":null,"t":true,"f":false})")});
  ASSERT_EQ(members.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Own(Own(members.obj, "n").obj, "a").real, 2);
  EXPECT_EQ(Own(members.obj, "l").real, 0) << "an array becomes 0";
  EXPECT_EQ(Own(members.obj, "z").Kind(), VALUE_UNSET) << "a null member is left out";
  EXPECT_EQ(Own(members.obj, "t").real, 1);
  EXPECT_EQ(Own(members.obj, "f").real, 0);

  // A top value that is no object is that value.
  EXPECT_EQ(Call(ObjectValue(json), "parse", {Str("12")}).real, 12);
  EXPECT_EQ(Call(ObjectValue(json), "parse", {Str(" [1] ")}).real, 0);
  EXPECT_EQ(Shown(Call(ObjectValue(json), "parse", {Str(R"("s")")})), "s");
  EXPECT_EQ(Call(ObjectValue(json), "parse", {Str("null")}).Kind(), VALUE_NULL);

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
    Call(ObjectValue(json), "parse", {Str(e.text)});
    EXPECT_EQ(TakeThrow(), Thrown("SyntaxError", e.error)) << e.text;
  }
  // An argument whose conversion throws passes its exception on.
  QXObjectBase* const throwing = JS_NewPlainObjectRaw();
  throwing->SetPropertyObject("toString", JS_NewNativeFunction(ThrowMine, 0, false), kAttrAll);
  Call(ObjectValue(json), "parse", {ObjectValue(throwing)});
  ASSERT_FALSE(g_standardErrors.empty());
  EXPECT_EQ(g_standardErrors.front(), Thrown("TypeError", "mine"));
  TakeThrow();

  // Only own enumerable properties are written; an object member is null.
  QXObjectBase* const o = JS_NewPlainObjectRaw();
  o->SetPropertyReal("shown", 1.5, kAttrAll);
  o->SetPropertyReal("hidden", 2, kAttrWritable);
  EXPECT_EQ(Shown(Call(ObjectValue(json), "stringify", {ObjectValue(o)})), R"({ "shown": 1.5 })");
  QXObjectBase* const outer = JS_NewPlainObjectRaw();
  outer->SetPropertyObject("inner", o, kAttrAll);
  EXPECT_EQ(Shown(Call(ObjectValue(json), "stringify", {ObjectValue(outer)})), R"({ "inner": null })");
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
    QXObjectBase* link = slot->Kind() == VALUE_OBJECT ? slot->obj : value.obj;
    QXObjectBase* last = link;
    for (int depth = 0; link != nullptr && depth < 10; ++depth) {
      last = link;
      link = JS_PrototypeOf(link);
    }
    EXPECT_EQ(last, g_JSObjectPrototype) << name;
  }
  QXObjectBase* const number = Global("Number");
  uint64_t bits = 0;
  double value = Own(number, "MAX_VALUE").real;
  std::memcpy(&bits, &value, sizeof bits);
  EXPECT_EQ(bits, 0x7FEFFFFFFFFFFFFFull);
  value = Own(number, "MIN_VALUE").real;
  std::memcpy(&bits, &value, sizeof bits);
  EXPECT_EQ(bits, 0x0000000000000001ull);
  EXPECT_EQ(JS_PrototypeOf(number), g_JSObjectPrototype);
  ScriptValue call;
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
  void TearDown() override {
    units_.clear();
    codes_.clear();
    StandardObjects::TearDown();
  }
  static std::string Id(const char* name) { return std::to_string(Code_Variable_FindOrAdd(name)); }
  static std::string PushText(const char* text) {
    s_texts.emplace_back(text);
    return "push.i " + std::to_string(s_texts.size() - 1) + "\nconv.i.v\n" + Builtin("js_test_text", 1);
  }
  static std::string PushReal(double number) { return "push.d " + std::to_string(number) + "\nconv.d.v\n"; }
  static std::string Builtin(const char* name, int argc) {
    int id = -1;
    if (!Code_Function_Find(name, &id)) id = Code_Function_Add(name, Text, 1) - 1;
    return "call.i #" + std::to_string(id) + " " + std::to_string(argc) + "\n";
  }
  // receiver.name(args): the arguments pushed last first, so argument 0 lies nearest the receiver.
  static std::string Method(const std::string& receiver, const char* name, const std::vector<std::string>& args) {
    std::string code;
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) code += *arg;
    char callv[32];
    std::snprintf(callv, sizeof callv, ".word 0x%08X\n", 0x99050000u | static_cast<uint32_t>(args.size()));
    return code + receiver + "dup.v 0\npush.v -9.#" + Id(name) + "\n" + callv;
  }
  static std::string Global(const char* name) { return "push.v -11.#" + Id(name) + "\n"; }
  static void Text(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
    const size_t at = argc > 0 ? static_cast<size_t>(Arg_GetInt32(args, 0)) : 0;
    ScriptValue_Free(&result);
    result = KindValue(VALUE_UNDEFINED);
    ScriptValue_SetString(&result, at < s_texts.size() ? s_texts[at].c_str() : "");
  }

  ScriptValue Run(const std::string& source) {
    codes_.push_back(std::make_unique<DataWriter::AssembledCode>(DataWriter::Assemble(source + "ret.v\n")));
    const DataWriter::AssembledCode& code = *codes_.back();
    units_.push_back(std::make_unique<CCode>(-1, 0));
    CCode* const unit = units_.back().get();
    unit->m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 4, 0, 0);
    unit->m_name = "gml_Test";
    unit->m_localCount = 4;
    ScriptValue result = KindValue(VALUE_UNDEFINED);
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
  EXPECT_EQ(Run(Method(Global("Math"), "round", {PushReal(2.5)})).real, 2);
  EXPECT_EQ(Shown(Run(Method(PushReal(5), "toPrecision", {PushReal(3)}))), "5.00");
  const std::string split = Method(PushText("a,b,,c"), "split", {PushText(",")});
  EXPECT_EQ(Run(split + "push.v -9.#" + Id("length") + "\n").real, 4);
  const std::string parsed = Method(Global("JSON"), "parse", {PushText(R"({"k":"v"})")});
  EXPECT_EQ(Shown(Run(Method(Global("JSON"), "stringify", {parsed}))), R"({ "k": "v" })");
  EXPECT_TRUE(g_standardErrors.empty()) << g_standardErrors[0];

  // What callv cannot call.
  Run(Method(Global("Math"), "nothing", {}));
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Invalid callv target #2"));
  Run(Global("Math") + Global("Math") + ".word 0x99050000\n");
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Invalid callv target #1"));
}

// A script's write of an Array's "length" resizes it through the "length" setter.
TEST_F(BytecodeCalls, ALengthWriteFromBytecodeResizesTheArray) {
  const std::string array = Global("letters");
  Run(Method(PushText("a,b,,c"), "split", {PushText(",")}) + "pop.v.v -11.#" + Id("letters") + "\n");
  const std::string length = "push.v -9.#" + Id("length") + "\n";
  for (const auto& [wanted, joined] : {std::pair{2, "a,b"}, std::pair{3, "a,b,"}, std::pair{0, ""}}) {
    Run(PushReal(wanted) + array + "pop.v.v -9.#" + Id("length") + "\n");
    EXPECT_EQ(Run(array + length).real, wanted);
    EXPECT_EQ(Shown(Run(Method(array, "join", {}))), joined) << wanted;
  }
  EXPECT_TRUE(g_standardErrors.empty()) << g_standardErrors[0];
}

}  // namespace
