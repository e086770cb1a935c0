#pragma once
// Shared ground of the object-model suites: a global object of the test's own with start-up's
// standard objects on it, the run-time errors that throws report, script values made field by
// field, calls of the objects' functions as a script makes them, and readable forms of what they
// answer. A suite brings the free helpers in by name ("using js_test::Real;"), so that the unity
// batches see which names each file uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/VM/VM.h"
#include "Files/javascript/ArrayObject.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"

namespace js_test {

// A value of the kind with a zero payload and no attributes.
inline ScriptValue ValueOfKind(uint32_t kind) {
  ScriptValue value{};
  value.kind = kind;
  return value;
}
inline ScriptValue Real(double number, uint32_t attributes = 0) {
  ScriptValue value = ValueOfKind(VALUE_REAL);
  value.real = number;
  value.flags = attributes;
  return value;
}
inline ScriptValue ObjectValue(QXObjectBase* object) {
  ScriptValue value = ValueOfKind(VALUE_OBJECT);
  value.obj = object;
  return value;
}
inline const ScriptValue kUndef = ValueOfKind(VALUE_UNDEFINED);
inline const ScriptValue kNull = ValueOfKind(VALUE_NULL);
// What an absent property reads, and an array literal's hole.
inline const ScriptValue kMissing = ValueOfKind(VALUE_UNSET);

// A value as the tests name it: numbers as %g, strings quoted, "_" for a missing element.
inline std::string Describe(const ScriptValue& value) {
  char text[64];
  switch (value.Kind()) {
    case VALUE_REAL:
      std::snprintf(text, sizeof text, "%g", value.real);
      return text;
    case VALUE_BOOL:
      return value.real != 0 ? "true" : "false";
    case VALUE_STRING: {
      const char* const chars = ScriptValue_GetStringText(&value);
      return std::string("'") + (chars ? chars : "") + "'";
    }
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_NULL:
      return "null";
    case VALUE_UNSET:
      return "_";
    case VALUE_OBJECT:
      return "object";
    default:
      return "kind " + std::to_string(value.Kind());
  }
}

// A fresh global object with the standard objects start-up puts on it, and the run-time errors
// reported meanwhile. What the helpers make or answer is freed when the test ends, unless said.
class ObjectModelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InstallCodeHooks();
    g_ObjectModelMode = true;
    s_runtimeErrors.clear();
    previous_ = VM_SetRuntimeErrorHandler(CollectRuntimeError);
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

  // A string value.
  ScriptValue Str(const std::string& text) {
    ScriptValue value = kUndef;
    ScriptValue_SetString(&value, text.c_str());
    kept_.push_back(value);
    return value;
  }
  // The array literal of the values (a missing value leaves a hole).
  static QXObjectBase* Literal(std::vector<ScriptValue> values) {
    ScriptValue made = kUndef;
    F_JS_NewArray(made, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    EXPECT_EQ(made.Kind(), VALUE_OBJECT);
    return made.obj;
  }
  // A plain object of Object.prototype.
  static QXObjectBase* Plain() {
    ScriptValue made = kUndef;
    JS_NewPlainObject(made, nullptr, nullptr, 0, nullptr);
    return made.obj;
  }
  // A native function object of one parameter.
  static QXObjectBase* Function(BuiltinFunctionBody routine) { return JS_NewNativeFunction(routine, 1, false); }

  // The own property, unset when there is none; a string's text stays the object's.
  static ScriptValue Own(QXObjectBase* object, const char* name) {
    ScriptValue value = kMissing;
    JS_GetOwnProperty(object, &value, name);
    return value;
  }
  // The global object's own object of the name, else null.
  static QXObjectBase* Global(const char* name) {
    const ScriptValue value = Own(Variable_GlobalObject(), name);
    return value.Kind() == VALUE_OBJECT ? value.obj : nullptr;
  }
  // [[Get]] of the name as a number: a real's or a bool's payload, -999 for any other kind.
  static double Number(QXObjectBase* object, const char* name) {
    ScriptValue value;
    JS_Get(object, &value, name);
    return value.Kind() == VALUE_REAL || value.Kind() == VALUE_BOOL ? value.real : -999;
  }
  static double Length(QXObjectBase* object) { return Number(object, "length"); }
  // [[Get]] of the name when it is a string, else "<none>".
  static std::string Text(QXObjectBase* object, const char* name) {
    ScriptValue value;
    JS_Get(object, &value, name);
    const char* const text = value.Kind() == VALUE_STRING ? ScriptValue_GetStringText(&value) : nullptr;
    return text ? text : "<none>";
  }
  // The own elements up to "length", described and separated by spaces.
  static std::string Elements(QXObjectBase* object) {
    std::string text;
    const int count = static_cast<int>(Length(object));
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + Describe(Own(object, std::to_string(i).c_str()));
    return text;
  }
  // The elements up to "length" as Text reads them.
  static std::vector<std::string> ElementTexts(QXObjectBase* array) {
    std::vector<std::string> texts;
    const int count = static_cast<int>(Length(array));
    for (int i = 0; i < count; ++i) texts.push_back(Text(array, std::to_string(i).c_str()));
    return texts;
  }
  // ToString of a value; an Array object as "count:" and its elements joined with "|".
  static std::string Shown(const ScriptValue& value) {
    if (value.Kind() == VALUE_OBJECT && value.obj != nullptr) {
      const ScriptValue* const className = JS_InternalProperty(value.obj, "[[Class]]");
      if (className && std::strcmp(ScriptValue_GetStringText(className), "Array") == 0) {
        const int count = static_cast<int>(Length(value.obj));
        std::string out = std::to_string(count) + ":";
        for (int i = 0; i < count; ++i) {
          ScriptValue element;
          JS_Get(value.obj, &element, std::to_string(i).c_str());
          out += (i ? "|" : "") + Shown(element);
        }
        return out;
      }
    }
    ScriptValue text = kUndef;
    if (JS_ToString(&text, &value) != 0 || text.Kind() != VALUE_STRING) return "<no text>";
    std::string out = ScriptValue_GetStringText(&text);
    ScriptValue_Free(&text);
    return out;
  }

  // receiver.name(args) as callv calls it: this is ToObject of the receiver and the function is
  // found along its chain; an object whose chain has none takes Array.prototype's, whose methods
  // any object with a "length" can use.
  ScriptValue Method(const ScriptValue& receiver, const char* name, std::vector<ScriptValue> args = {}) {
    ScriptValue self = kUndef;
    ScriptValue result = kUndef;
    if (F_JS_ToObject(&self, &receiver) != 0) {
      ADD_FAILURE() << "no object for " << name;
      return result;
    }
    ScriptValue function;
    JS_Get(self.obj, &function, name);
    if (function.Kind() == VALUE_UNSET) JS_GetOwnProperty(g_JSArrayPrototype, &function, name);
    if (function.Kind() != VALUE_OBJECT) {
      ADD_FAILURE() << "no function " << name;
      return result;
    }
    JS_CallObject(self.obj, &result, function.obj, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
    kept_.push_back(result);
    return result;
  }
  ScriptValue Method(QXObjectBase* receiver, const char* name, std::vector<ScriptValue> args = {}) {
    return Method(ObjectValue(receiver), name, std::move(args));
  }
  // The holder's own function property called with self as this.
  ScriptValue Call(QXObjectBase* holder, const char* name, QXObjectBase* self, std::vector<ScriptValue> args) {
    ScriptValue result = kUndef;
    const ScriptValue function = Own(holder, name);
    EXPECT_EQ(function.Kind(), VALUE_OBJECT) << name;
    if (function.Kind() == VALUE_OBJECT) {
      JS_CallObject(self, &result, function.obj, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
    }
    kept_.push_back(result);
    return result;
  }
  // A global constructor's internal routine ("[[Construct]]", as "@@new@@" calls it, or
  // "[[Call_Cpp]]", as a call does).
  ScriptValue Construct(const char* constructor, std::vector<ScriptValue> args,
                        const char* routineName = "[[Construct]]") {
    ScriptValue result = kUndef;
    const BuiltinFunctionBody routine = JS_NativeRoutine(JS_InternalProperty(Global(constructor), routineName));
    if (routine == nullptr) {
      ADD_FAILURE() << constructor << " has no " << routineName;
      return result;
    }
    routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    kept_.push_back(result);
    return result;
  }

  // The error a throw outside any execution reports, and the exception state cleared.
  static std::string TakeThrow() {
    const std::string error = s_runtimeErrors.empty() ? "<none>" : s_runtimeErrors.back();
    s_runtimeErrors.clear();
    ScriptValue_FreeToUndefined(&JS_ThrownValue);
    JS_ExceptionPending = false;
    JS_Unwinding = false;
    return error;
  }
  // What TakeThrow answers for an exception no handler catches.
  static std::string Thrown(const char* kind, const std::string& message) {
    return std::string("Unable to find a handler for exception ") + kind + ": " + message;
  }

  // The run-time errors reported since the test began or the last TakeThrow, oldest first.
  static inline std::vector<std::string> s_runtimeErrors;
  static void CollectRuntimeError(const char* text) { s_runtimeErrors.emplace_back(text); }

  RuntimeErrorHandler previous_ = nullptr;
  QXObjectBase* previousGlobal_ = nullptr;
  QXObjectBase* global_ = nullptr;
  std::vector<ScriptValue> kept_;
};

}  // namespace js_test
