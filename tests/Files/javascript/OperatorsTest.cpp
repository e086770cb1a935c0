// Comparisons, typeof and the model's exceptions: error objects, their text and an uncaught
// throw.
#include "Files/javascript/Comparisons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/VM/VM.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"

namespace {

// The error handler is a plain function pointer that receives just the text, so reports land in
// this file-level list. Each one is copied into a std::string, which lets a test read it after the
// throwing call has returned.
std::vector<std::string> g_operatorErrors;
void CollectOperatorError(const char* text) { g_operatorErrors.emplace_back(text); }

class Operators : public ::testing::Test {
 protected:
  // The collecting handler goes in before JS_InitErrors, so an error reported while the prototypes
  // and constructors are being built would be recorded too. Clearing the list here lets a test
  // expect an exact count of reports.
  void SetUp() override {
    g_ObjectModelMode = true;
    g_operatorErrors.clear();
    previous_ = VM_SetRuntimeErrorHandler(CollectOperatorError);
    JS_InitErrors();
  }
  // The order matters. An uncaught throw leaves JS_ThrownValue and the pending flag set, and both
  // would leak into the next test. The prototype and constructor globals are nulled and the test's
  // texts released before the collection, so no global is left pointing at an object it may
  // destroy. Object model mode is switched off last, so the cleanup runs in the same mode as the
  // test.
  void TearDown() override {
    VM_SetRuntimeErrorHandler(previous_);
    ScriptValue_FreeToUndefined(&JS_ThrownValue);
    JS_ExceptionPending = false;
    JS_Unwinding = false;
    for (QXObjectBase*& prototype : g_JSErrorPrototypes) prototype = nullptr;
    for (QXObjectBase*& constructor : g_JSErrorConstructors) constructor = nullptr;
    g_JSFunctionPrototype = nullptr;
    for (ScriptValue& value : made_) ScriptValue_Free(&value);
    VM_CollectGarbage(nullptr);
    QXObjectBase::DeleteFreeList();
    g_ObjectModelMode = false;
  }
  // Returns a reference into made_, which dangles once the vector grows and reallocates. A test
  // that holds several of these at once, even within one expression, must call made_.reserve first
  // with room for all of them.
  ScriptValue& Text(const char* text) {
    made_.emplace_back();
    made_.back().kind = VALUE_UNDEFINED;
    ScriptValue_SetString(&made_.back(), text);
    return made_.back();
  }
  // Booleans carry their truth in real as well, so Of(VALUE_BOOL, 1) is true and Of(VALUE_BOOL, 0)
  // is false.
  static ScriptValue Of(uint32_t kind, double real = 0) {
    ScriptValue value{};
    value.kind = kind;
    value.real = real;
    return value;
  }
  // The number goes into i32 and not real, which makes Int32(1) and Of(VALUE_REAL, 1) the same
  // number in two different kinds.
  static ScriptValue Int32(int32_t number) {
    ScriptValue value{};
    value.kind = VALUE_INT32;
    value.i32 = number;
    return value;
  }
  // A property of another kind yields a marker text, so a comparison fails with a readable message
  // and the value is not read as a string.
  static std::string PropertyText(QXObjectBase* object, const char* name) {
    ScriptValue value;
    JS_Get(object, &value, name);
    return value.Kind() == VALUE_STRING ? ScriptValue_GetStringText(&value) : "<not a string>";
  }

  RuntimeErrorHandler previous_ = nullptr;
  // Holds the texts made by Text until TearDown frees them.
  std::vector<ScriptValue> made_;
};

TEST_F(Operators, StrictAndLooseEquality) {
  const ScriptValue real1 = Of(VALUE_REAL, 1);
  const ScriptValue int1 = Int32(1);
  EXPECT_FALSE(JS_StrictEquals(&real1, &int1)) << "kinds differ";
  EXPECT_TRUE(JS_StrictEquals(&int1, &int1)) << "same-kind integers compare by value";
  ScriptValue big{}, bigPlusOne{};
  big.kind = bigPlusOne.kind = VALUE_INT64;
  // 2^53 + 1 has no exact double and rounds to 2^53. A strict comparison made through doubles
  // would therefore call this pair equal, while the loose comparison in the table below is
  // expected to do just that.
  big.i64 = 9007199254740992LL;
  bigPlusOne.i64 = big.i64 + 1;
  EXPECT_FALSE(JS_StrictEquals(&big, &bigPlusOne)) << "int64 pairs by value, past 2^53 too";
  const ScriptValue nan = Of(VALUE_REAL, std::nan(""));
  // Both arguments are the same address, so a shortcut that treats identical pointers as equal
  // would fail here.
  EXPECT_FALSE(JS_StrictEquals(&nan, &nan));
  // Five texts follow, and the table keeps pointers to three of them until its loop ends.
  made_.reserve(8);
  EXPECT_TRUE(JS_StrictEquals(&Text("same"), &Text("same")));

  const ScriptValue null = Of(VALUE_NULL);
  const ScriptValue undefined = Of(VALUE_UNDEFINED);
  const ScriptValue zero = Of(VALUE_REAL, 0);
  const ScriptValue falseValue = Of(VALUE_BOOL, 0);
  const ScriptValue trueValue = Of(VALUE_BOOL, 1);
  struct Case {
    const char* what;
    const ScriptValue* x;
    const ScriptValue* y;
    bool expected;
  } const cases[] = {
      {"null == undefined", &null, &undefined, true},
      {"null == 0", &null, &zero, false},
      {"undefined == false", &undefined, &falseValue, false},
      {"\"1\" == 1", &Text("1"), &real1, true},
      {"true == 1", &trueValue, &real1, true},
      {"\"\" == 0", &Text(""), &zero, true},
      {"int32 1 == real 1", &int1, &real1, true},
      {"int32 1 == \"1\"", &int1, &Text("1"), true},
      {"int64 2^53 + 1 == int64 2^53, as numbers", &bigPlusOne, &big, true},
      {"NaN == NaN", &nan, &nan, false},
  };
  for (const Case& c : cases) {
    // 99 is neither possible answer, so a comparison that returns 0 without writing its result
    // fails whichever way the row expects.
    ScriptValue result = Of(VALUE_REAL, 99);
    // A return of 0 means no exception was thrown; the answer itself comes back in result as 1.0
    // or 0.0.
    ASSERT_EQ(JS_AbstractEqualityComparison(&result, c.x, c.y), 0) << c.what;
    EXPECT_EQ(result.real, c.expected ? 1.0 : 0.0) << c.what;
  }
}

TEST_F(Operators, RelationalComparison) {
  // Seven rows of two texts make 14, all of which must stay in place while the table points at
  // them.
  made_.reserve(16);
  // Texts compare unit by unit and a prefix sorts before the longer text. "10" comes before "9"
  // because '1' is less than '9'. The U+FFFF row tells encodings apart: by UTF-8 bytes EF is below
  // F0, giving 1, whereas by UTF-16 units FFFF is above the surrogate D83D and would give 0.
  struct Case {
    ScriptValue* x;
    ScriptValue* y;
    double expected;  // NaN: undefined
  } const cases[] = {
      {&Text("a"), &Text("b"), 1},  {&Text("ab"), &Text("a"), 0},
      {&Text("a"), &Text("ab"), 1}, {&Text(""), &Text(""), 0},
      {&Text(""), &Text("a"), 1},   {&Text("\xef\xbf\xbf"), &Text("\xf0\x9f\x98\x80"), 1},  // U+FFFF < U+1F600
      {&Text("10"), &Text("9"), 1},                                                         // texts, not numbers
  };
  for (const Case& c : cases) {
    ScriptValue result{};
    ASSERT_EQ(JS_AbstractRelationalComparison(&result, c.x, c.y, true), 0);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, c.expected) << ScriptValue_GetStringText(c.x) << " < " << ScriptValue_GetStringText(c.y);
  }
  ScriptValue one = Of(VALUE_REAL, 1);
  ScriptValue nan = Of(VALUE_REAL, std::nan(""));
  ScriptValue result{};
  // With NaN on either side the order is neither true nor false, so the call still succeeds but
  // the result's kind becomes undefined instead of a real 0.
  ASSERT_EQ(JS_AbstractRelationalComparison(&result, &one, &nan, true), 0);
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << "1 < NaN";
  ScriptValue minusInfinity = Of(VALUE_REAL, -HUGE_VAL);
  // Equal infinities are not less than each other; a test based on subtracting them would meet NaN
  // instead.
  ASSERT_EQ(JS_AbstractRelationalComparison(&result, &minusInfinity, &minusInfinity, true), 0);
  EXPECT_EQ(result.real, 0.0);
  ScriptValue int2 = Int32(2);
  ASSERT_EQ(JS_AbstractRelationalComparison(&result, &one, &int2, true), 0);
  EXPECT_EQ(result.real, 1.0) << "integers are numbers";
}

TEST_F(Operators, TypeOf) {
  const ScriptValue null = Of(VALUE_NULL);
  EXPECT_STREQ(JS_TypeOfText(&null), "object");
  // No array is attached to this value, so the text has to come from the kind alone.
  const ScriptValue array = Of(VALUE_ARRAY);
  EXPECT_STREQ(JS_TypeOfText(&array), "[[unknown]]");
  const ScriptValue unset = Of(VALUE_UNSET);
  EXPECT_STREQ(JS_TypeOfText(&unset), "undefined");
  // A function has the same kind as any other object, so this answer depends on the object itself;
  // a real constructor built by JS_InitErrors is needed.
  ScriptValue function{};
  function.obj = g_JSErrorConstructors[JS_TYPE_ERROR];
  function.kind = VALUE_OBJECT;
  EXPECT_STREQ(JS_TypeOfText(&function), "function");
}

TEST_F(Operators, ErrorObjects) {
  ScriptValue error{};
  error.kind = VALUE_UNDEFINED;
  // With no arguments the error still gets a "message" of its own, an empty string. Reading it
  // with JS_GetOwnProperty proves it sits on the object and is not found through the prototype.
  JS_MakeError(JS_TYPE_ERROR, error, 0, nullptr);
  ASSERT_EQ(error.Kind(), VALUE_OBJECT);
  ScriptValue own;
  JS_GetOwnProperty(error.obj, &own, "message");
  ASSERT_EQ(own.Kind(), VALUE_STRING);
  EXPECT_STREQ(ScriptValue_GetStringText(&own), "");
  EXPECT_EQ(own.flags, 0u);
  JS_GetOwnProperty(error.obj, &own, "name");
  EXPECT_STREQ(ScriptValue_GetStringText(&own), "TypeError");
  EXPECT_EQ(own.flags, 0u);
  EXPECT_EQ(JS_PrototypeOf(error.obj), g_JSErrorPrototypes[JS_TYPE_ERROR]);
  EXPECT_EQ(JS_PrototypeOf(g_JSErrorPrototypes[JS_RANGE_ERROR]), g_JSErrorPrototypes[JS_ERROR]);

  // Error.prototype's "toString": "Name: message", either alone when the other is empty.
  ScriptValue text{};
  text.kind = VALUE_UNDEFINED;
  // The receiver parameter is typed CInstance*, so the object's pointer is passed through a cast;
  // nothing is converted.
  JS_ErrorToString(text, reinterpret_cast<CInstance*>(error.obj), nullptr, 0, nullptr);
  EXPECT_STREQ(ScriptValue_GetStringText(&text), "TypeError");
  // Replaces the TypeError with a plain Error that has a message, then blanks its name, so "m"
  // must appear without a leading ": ".
  JS_MakeError(JS_ERROR, error, 1, &Text("m"));
  error.obj->SetPropertyString("name", "", 0);
  JS_ErrorToString(text, reinterpret_cast<CInstance*>(error.obj), nullptr, 0, nullptr);
  EXPECT_STREQ(ScriptValue_GetStringText(&text), "m");
  ScriptValue_Free(&text);

  QXObjectBase* const plain = JS_NewPlainObjectRaw();
  // A plain object is not an accepted receiver. With no handler waiting, the throw ends in the
  // collecting handler and control comes back here, so the report can be checked.
  JS_ErrorToString(text, reinterpret_cast<CInstance*>(plain), nullptr, 0, nullptr);
  ASSERT_EQ(g_operatorErrors.size(), 1u) << "a TypeError, thrown where no handler waits";
  EXPECT_EQ(g_operatorErrors[0], "Unable to find a handler for exception TypeError: NoMessage");
}

TEST_F(Operators, UncaughtThrowNamesTheErrorText) {
  JS_ThrowTypeError("x");
  ASSERT_EQ(g_operatorErrors.size(), 1u);
  EXPECT_EQ(g_operatorErrors[0], "Unable to find a handler for exception TypeError: x");
  // After the report the throw returns to its caller with the exception still pending and the
  // error object kept in JS_ThrownValue, but with no unwinding in progress.
  EXPECT_TRUE(JS_ExceptionPending);
  EXPECT_FALSE(JS_Unwinding);
  ASSERT_EQ(JS_ThrownValue.Kind(), VALUE_OBJECT);
  EXPECT_EQ(PropertyText(JS_ThrownValue.obj, "message"), "x");

  // A comparison whose object operand has no primitive throws its own TypeError.
  g_operatorErrors.clear();
  ScriptValue object{};
  object.obj = JS_NewPlainObjectRaw();
  object.kind = VALUE_OBJECT;
  ScriptValue result{};
  // The raw object offers no way to become a primitive. The return value 1 signals the throw, and
  // the message names the left-hand side because the object is the first operand.
  EXPECT_EQ(JS_AbstractEqualityComparison(&result, &object, &Text("s")), 1);
  ASSERT_EQ(g_operatorErrors.size(), 1u);
  EXPECT_EQ(g_operatorErrors[0],
            "Unable to find a handler for exception TypeError: Failed to convert left-hand-side of == to a primitive.");
}

// Calls a builtin by its registered name, registering the table on the first miss and looking
// again. The arguments are shallow copies that take no extra string reference, and the pointers
// are gathered once args has its final size. The result starts as undefined, so a row that writes
// nothing can be recognised.
ScriptValue CallRow(const char* name, std::vector<ScriptValue> args) {
  int id = -1;
  if (!Code_Function_Find(name, &id)) {
    JS_RegisterBuiltins();
    Code_Function_Find(name, &id);
  }
  ScriptValue result{};
  result.kind = VALUE_UNDEFINED;
  // ASSERT_GE would not compile in a function that returns a value, so a missing name is recorded
  // as a failure and the call is skipped by the check below.
  EXPECT_GE(id, 0) << name;
  std::vector<ScriptValue*> pointers;
  for (ScriptValue& arg : args) pointers.push_back(&arg);
  if (id >= 0) VM_CallBuiltin(nullptr, nullptr, &result, static_cast<int>(args.size()), id, pointers.data());
  return result;
}

TEST_F(Operators, CompilerFacingRows) {
  made_.reserve(8);
  ScriptValue one = Of(VALUE_REAL, 1);
  ScriptValue two = Of(VALUE_REAL, 2);
  // Arguments alternate name and value. "a" is given first as 1 and last as 2, and must read back
  // as 2.
  ScriptValue object = CallRow("@@NewObject@@", {Text("a"), one, Text("b"), Text("x"), Text("a"), two});
  ASSERT_EQ(object.Kind(), VALUE_OBJECT);
  ScriptValue read;
  JS_Get(object.obj, &read, "a");
  EXPECT_EQ(read.real, 2.0) << "the later entry of a name is the one read";
  EXPECT_EQ(read.flags, kAttrAll);
  EXPECT_EQ(PropertyText(object.obj, "b"), "x");

  ScriptValue type = CallRow("@@typeof@@", {Of(VALUE_NULL)});
  EXPECT_STREQ(ScriptValue_GetStringText(&type), "object");
  ScriptValue_Free(&type);

  ScriptValue getter{}, setter{};
  getter.kind = setter.kind = VALUE_OBJECT;
  getter.obj = JS_NewPlainObjectRaw();
  setter.obj = JS_NewPlainObjectRaw();
  // The setter is passed first and the getter second, yet the pair stores them the other way
  // round: getter in slot 0, setter in slot 1. The getter's slot also changes kind from object to
  // accessor.
  const ScriptValue pair = CallRow("@@NewProperty@@", {setter, getter});
  ASSERT_TRUE(JS_IsAccessorPair(&pair));
  EXPECT_EQ(pair.obj->GetSlotDirect(0)->obj, getter.obj);
  EXPECT_EQ(pair.obj->GetSlotDirect(0)->Kind(), VALUE_ACCESSOR);
  EXPECT_EQ(pair.obj->GetSlotDirect(1)->obj, setter.obj);

  // The arguments become the cells of a single row, so three values give rowCount 1 and length 3.
  ScriptValue array = CallRow("@@NewOZLArray@@", {one, Text("t"), two});
  ASSERT_EQ(array.Kind(), VALUE_ARRAY);
  ASSERT_EQ(array.arr->rowCount, 1);
  EXPECT_EQ(array.arr->rows[0].length, 3);
  EXPECT_EQ(array.arr->rows[0].cells[2].real, 2.0);
  ScriptValue_Free(&array);

  // "@@delete@@" gets a copy that owns no reference: it releases nothing, and the text stays
  // readable by its owner.
  ScriptValue& kept = Text("kept");
  const int before = kept.str->refCount;
  ScriptValue deleted = CallRow("@@delete@@", {kept});
  EXPECT_EQ(deleted.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(kept.str->refCount, before);
  EXPECT_STREQ(ScriptValue_GetStringText(&kept), "kept");

  // If the text were used as a format, %s would ask for an argument that was not passed.
  CallRow("$ERROR", {Text("100% sure %s")});
  ASSERT_EQ(g_operatorErrors.size(), 1u);
  EXPECT_EQ(g_operatorErrors[0], "100% sure %s") << "plain text, not a format";
}

// new calls the constructor's own "[[Construct]]"; instanceof asks the "[[HasInstance]]" found on
// the constructor's chain. Each refusal throws its own error.
TEST_F(Operators, NewAndInstanceOf) {
  // Function objects read their own properties through Function.prototype's hooks.
  JS_InitFunction();
  // SetUp already ran this, but before JS_InitFunction. The constructors are built again now that
  // the function hooks exist, and the globals must be read after this call, not before.
  JS_InitErrors();
  made_.reserve(8);
  ScriptValue typeError{}, rangeError{}, error{};
  typeError.kind = rangeError.kind = error.kind = VALUE_OBJECT;
  typeError.obj = g_JSErrorConstructors[JS_TYPE_ERROR];
  rangeError.obj = g_JSErrorConstructors[JS_RANGE_ERROR];
  error.obj = g_JSErrorConstructors[JS_ERROR];
  // The first argument is the constructor; those after it are handed on to it, here as the
  // message.
  const ScriptValue made = CallRow("@@new@@", {typeError, Text("m")});
  ASSERT_EQ(made.Kind(), VALUE_OBJECT);
  EXPECT_EQ(PropertyText(made.obj, "message"), "m");
  EXPECT_EQ(JS_PrototypeOf(made.obj), g_JSErrorPrototypes[JS_TYPE_ERROR]);
  // The operands come in the reverse of script order: the constructor first, then the value being
  // tested.
  const auto instanceOf = [](const ScriptValue& constructor, const ScriptValue& value) {
    const ScriptValue answer = CallRow("@@instanceof@@", {constructor, value});
    EXPECT_EQ(answer.Kind(), VALUE_BOOL);
    return answer.real == 1.0;
  };
  EXPECT_TRUE(instanceOf(typeError, made));
  EXPECT_TRUE(instanceOf(error, made)) << "through TypeError.prototype to Error.prototype";
  EXPECT_FALSE(instanceOf(rangeError, made));
  EXPECT_FALSE(instanceOf(typeError, Of(VALUE_REAL, 1))) << "a primitive is no instance";
  // The streamed message is evaluated only when the check fails, so the empty list is not indexed
  // on success.
  EXPECT_TRUE(g_operatorErrors.empty()) << g_operatorErrors[0];

  // An object that inherits from a constructor has no "[[Construct]]" of its own; with no
  // prototype in its slot 0 the inherited instanceof test cannot answer.
  ScriptValue derived{};
  derived.kind = VALUE_OBJECT;
  derived.obj = JS_NewPlainObjectRaw();
  derived.obj->SetPropertyObject("[[Prototype]]", typeError.obj, 0);
  ScriptValue plain{};
  plain.kind = VALUE_OBJECT;
  plain.obj = JS_NewPlainObjectRaw();
  ScriptValue nullHook{};
  nullHook.kind = VALUE_OBJECT;
  nullHook.obj = JS_NewPlainObjectRaw();
  // The hook exists here but is null, which gives refusal (1); the plain object above has no hook
  // to be found and gives refusal (2).
  JS_SetHasInstanceHook(nullHook.obj, nullptr);
  // The instanceof rows also pin the order of checks. With both operands unset the error names
  // lhs, the second argument, so the value is tested before the constructor. The derived row gets
  // furthest: it finds the inherited hook and is refused inside it.
  const struct {
    const char* row;
    std::vector<ScriptValue> args;
    const char* error;
  } refusals[] = {
      {"@@new@@", {Of(VALUE_UNSET)}, "ReferenceError: Trying to find a constructor which does not exist"},
      {"@@new@@", {Of(VALUE_REAL, 3)}, "TypeError: Trying to construct something which isn't an object"},
      {"@@new@@", {derived}, "TypeError: Trying to construct something that isn't a function"},
      {"@@instanceof@@", {Of(VALUE_UNSET), Of(VALUE_UNSET)}, "ReferenceError: lhs of instanceof does not exist"},
      {"@@instanceof@@", {Of(VALUE_UNSET), made}, "ReferenceError: rhs of instanceof does not exist"},
      {"@@instanceof@@",
       {Of(VALUE_REAL, 1), made},
       "TypeError: Trying to look for instances of something which isn't an object"},
      {"@@instanceof@@", {plain, made}, "TypeError: Trying to find instances of something which isn't a function (2)"},
      {"@@instanceof@@",
       {nullHook, made},
       "TypeError: Trying to find instances of something which isn't a function (1)"},
      {"@@instanceof@@", {derived, made}, "TypeError: Left-hand side of instanceof is not an object"},
  };
  for (const auto& r : refusals) {
    // Cleared for each row, so exactly one report must come from that row's own call.
    g_operatorErrors.clear();
    ScriptValue result = CallRow(r.row, r.args);
    ASSERT_EQ(g_operatorErrors.size(), 1u) << r.error;
    EXPECT_EQ(g_operatorErrors[0], std::string("Unable to find a handler for exception ") + r.error);
    // The two builtins leave different results after a refusal. For new, the undefined set by
    // CallRow survives. For instanceof, a boolean is already in place unless an operand was unset,
    // and for those rows the result's kind is not checked.
    if (std::string(r.row) == "@@new@@") {
      EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << "no result is written: " << r.error;
    } else if (r.args[0].Kind() != VALUE_UNSET && r.args[1].Kind() != VALUE_UNSET) {
      EXPECT_EQ(result.Kind(), VALUE_BOOL) << "false is written before the test: " << r.error;
    }
  }
  g_operatorErrors.clear();
}

}  // namespace
