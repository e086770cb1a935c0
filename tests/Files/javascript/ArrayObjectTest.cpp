// Arrays of the object model: the constructor and the literal, Array.prototype's text, editing,
// sort and iteration methods through the objects that start-up builds, and the quicksort.
#include "Files/javascript/ArrayObject.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/VM/VM.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"
#include "ObjectModelFixture.h"

namespace {

using js_test::Describe;
using js_test::kMissing;
using js_test::kNull;
using js_test::kUndef;
using js_test::ObjectValue;
using js_test::Real;
using js_test::ValueOfKind;

// What the callbacks saw: this, then each argument described.
std::vector<std::string> g_calls;
int g_throwAtCall = -1;

void RecordCall(CInstance* self, int argc, ScriptValue* args) {
  std::string line = self ? "this " : "";
  for (int i = 0; i < argc; ++i) line += (i ? " " : "") + Describe(args[i]);
  g_calls.push_back(line);
  if (static_cast<int>(g_calls.size()) != g_throwAtCall) return;
  JS_ThrowTypeError("stop");
  // Outside an execution no handler is found; inside a try it would be, and the exception unwinds.
  JS_Unwinding = true;
}
void Record(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  RecordCall(self, argc, args);
}
void IsEven(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  RecordCall(self, argc, args);
  result = ValueOfKind(VALUE_BOOL);
  result.real = std::fmod(args[0].real, 2) == 0 ? 1 : 0;
}
void Twice(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  RecordCall(self, argc, args);
  result = Real(args[0].real * 2);
}
void Add(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  RecordCall(self, argc, args);
  result = Real(args[0].real + args[1].real);
}
// The difference of the two numbers times g_scale.
double g_scale = 1;
void Difference(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  RecordCall(self, argc, args);
  result = Real((args[0].real - args[1].real) * g_scale);
}
// Compares as Difference and pushes a value onto g_growing at every call.
QXObjectBase* g_growing = nullptr;
void DifferenceAndPush(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ScriptValue pushed = Real(100);
  ScriptValue scratch = kUndef;
  for (int i = 0; i < 8; ++i) JS_ArrayPush(scratch, reinterpret_cast<CInstance*>(g_growing), nullptr, 1, &pushed);
  result = Real(args[0].real - args[1].real);
}

class ArrayObject : public js_test::ObjectModelFixture {
 protected:
  void SetUp() override {
    ObjectModelFixture::SetUp();
    g_calls.clear();
    g_throwAtCall = -1;
    g_scale = 1;
    array_ = Global("Array");
  }
  void TearDown() override {
    g_growing = nullptr;
    ObjectModelFixture::TearDown();
  }

  // Object.defineProperty(object, name, {side: function}), side "get" or "set".
  void DefineAccessor(QXObjectBase* object, const char* name, const char* side, QXObjectBase* function) {
    QXObjectBase* const descriptor = Plain();
    const ScriptValue value = ObjectValue(function);
    JS_Put(descriptor, &value, side, false);
    ScriptValue defined = kUndef;
    std::vector<ScriptValue> args = {ObjectValue(object), Str(name), ObjectValue(descriptor)};
    JS_ObjectDefineProperty(defined, nullptr, nullptr, 3, args.data());
  }

  QXObjectBase* array_ = nullptr;
};

TEST_F(ArrayObject, StartupEntersArrayAndItsPrototype) {
  ASSERT_NE(array_, nullptr);
  EXPECT_EQ(Own(global_, "Array").flags, 0u);
  EXPECT_EQ(Length(array_), 0) << "Array.length";
  QXObjectBase* const prototype = g_JSArrayPrototype;
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(array_->GetSlot(0)->obj, prototype);
  EXPECT_EQ(Own(prototype, "constructor").obj, array_);
  EXPECT_EQ(JS_PrototypeOf(prototype), g_JSObjectPrototype);
  EXPECT_EQ(Describe(*JS_InternalProperty(prototype, "[[Class]]")), "'[[Array]]'");
  EXPECT_EQ(Own(array_, "isArray").flags, 0u) << "isArray is neither writable, enumerable nor configurable";
  const struct {
    const char* name;
    double length;
  } methods[] = {{"toString", 0}, {"concat", 1}, {"join", 0},    {"push", 1},        {"slice", 2},
                 {"sort", 1},     {"splice", 2}, {"indexOf", 1}, {"reduceRight", 1}, {"forEach", 1}};
  for (const auto& m : methods) {
    const ScriptValue method = Own(prototype, m.name);
    ASSERT_EQ(method.Kind(), VALUE_OBJECT) << m.name;
    EXPECT_EQ(method.flags, kAttrWritable | kAttrConfigurable) << m.name;
    EXPECT_EQ(Length(method.obj), m.length) << m.name;
  }
  QXObjectBase* const made = Literal({Real(1)});
  EXPECT_EQ(JS_PrototypeOf(made), prototype);
  EXPECT_EQ(Describe(Method(array_, "isArray", {ObjectValue(made)})), "true");
  EXPECT_EQ(Describe(Method(array_, "isArray", {ObjectValue(prototype)})), "false") << "Array.prototype is no Array";
  EXPECT_EQ(Describe(Method(array_, "isArray")), "false");
}

// An object the collector recycled keeps its slot array, of one slot or of two counted as none
// (the game has no instance variables): an Array made from it still has its prototype slot and
// its element store, and a collection keeps both.
TEST_F(ArrayObject, AnArrayOnARecycledObjectKeepsItsStore) {
  ScriptObject_SetNewObjectSlotCount(0);
  for (const int capacity : {1, 2}) {
    QXObjectBase* const spare = QXObjectBase::Acquire(capacity, VALUE_UNSET, true);
    QXObjectBase::Recycle(spare);
    QXObjectBase* const array = Literal({Real(1), Str("two")});
    ASSERT_EQ(array, spare) << "the recycled object is taken first";
    global_->SetPropertyObject("kept", array, 0);
    VM_CollectGarbage(nullptr);
    EXPECT_EQ(Elements(array), "1 'two'") << capacity;
    EXPECT_EQ(Describe(Method(array, "join")), "'1,two'") << capacity;
  }
}

// Element stores made from recycled objects with arrays of undefined slots (as an arguments
// object's store leaves them): the slots past the count are missing elements, so concat passes
// them over, an Array made with a length has that many missing elements and an element written
// past the end leaves a gap of undefined ones.
TEST_F(ArrayObject, AStoreOnARecycledArrayHasNothingPastItsCount) {
  constexpr int kSpares = 40;
  std::vector<QXObjectBase*> spares;
  for (int i = 0; i < kSpares; ++i) spares.push_back(QXObjectBase::Acquire(6, VALUE_UNDEFINED, true));
  for (QXObjectBase* spare : spares) {
    for (int slot = 0; slot < 6; ++slot) *spare->GetSlotDirect(slot) = Real(slot);
    QXObjectBase::Recycle(spare);
  }
  for (int i = 0; i < 3; ++i) {
    QXObjectBase* const array = Literal({Real(7)});
    EXPECT_EQ(Shown(Method(array, "concat")), "1:7") << i;
    const ScriptValue three = Real(3);
    JS_Put(array, &three, "length", false);
    EXPECT_EQ(Elements(array), "7 undefined undefined") << i;
    ScriptValue made = kUndef;
    ScriptValue length = Real(3);
    JS_ArrayConstructor(made, nullptr, nullptr, 1, &length);
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Elements(made.obj), "_ _ _") << i;
    EXPECT_EQ(Shown(Method(made.obj, "concat")), "0:") << i;
    QXObjectBase* const gapped = Literal({Real(7)});
    const ScriptValue nine = Real(9);
    JS_ArrayPutByName(gapped, &nine, "3");
    EXPECT_EQ(Elements(gapped), "7 undefined undefined 9") << i;
  }
}

// The other makers that keep objects in slots: their slot lies inside a recycled object's array
// and its count, so the collector keeps what the slot holds.
TEST_F(ArrayObject, MakersOnARecycledObjectKeepTheirSlots) {
  ScriptObject_SetNewObjectSlotCount(0);
  const struct {
    const char* what;
    int slot;
    std::function<QXObjectBase*()> make;
  } makers[] = {
      {"arguments", 1,
       [] {
         ScriptValue made = kUndef;
         ScriptValue argument = Real(5);
         JS_CreateArgumentsObject(made, nullptr, 1, &argument);
         return made.obj;
       }},
      {"function", 0, [] { return JS_NewScriptFunction(nullptr, nullptr); }},
      {"error", 0,
       [] {
         ScriptValue made = kUndef;
         JS_MakeError(JS_TYPE_ERROR, made, 0, nullptr);
         return made.obj;
       }},
      {"wrapper", 0,
       [] {
         ScriptValue made = kUndef;
         JS_NewBooleanObject(made, nullptr, nullptr, 0, nullptr);
         return made.obj;
       }},
  };
  for (const auto& maker : makers) {
    for (const int capacity : {1, 2}) {
      QXObjectBase* const spare = QXObjectBase::Acquire(capacity, VALUE_UNSET, true);
      QXObjectBase::Recycle(spare);
      QXObjectBase* const made = maker.make();
      ASSERT_EQ(made, spare) << maker.what << ": the recycled object is taken first";
      ASSERT_GT(made->SlotCount(), maker.slot) << maker.what << " " << capacity;
      const ScriptValue* const slot = made->GetSlotDirect(maker.slot);
      ASSERT_EQ(slot->Kind(), VALUE_OBJECT) << maker.what;
      global_->SetPropertyObject("kept", made, 0);
      VM_CollectGarbage(nullptr);
      EXPECT_GE(slot->obj->RegistryIndex(), 0) << maker.what << " " << capacity << ": the slot's object is kept";
    }
  }
}

TEST_F(ArrayObject, ConstructorAndLiteral) {
  const struct {
    std::vector<ScriptValue> args;
    const char* elements;
  } made[] = {
      {{Real(3)}, "_ _ _"}, {{Str("3")}, "'3'"}, {{Real(1), Real(2)}, "1 2"}, {{}, ""}, {{Real(0)}, ""},
  };
  for (const char* which : {"[[Construct]]", "[[Call_Cpp]]"}) {
    for (const auto& c : made) {
      const ScriptValue result = Construct("Array", c.args, which);
      ASSERT_EQ(result.Kind(), VALUE_OBJECT) << c.elements;
      EXPECT_EQ(Elements(result.obj), c.elements) << which;
    }
  }
  // The single non-number argument is an element that later writes can change.
  const ScriptValue one = Construct("Array", {Str("3")});
  ScriptValue changed = Real(4);
  JS_Put(one.obj, &changed, "0", false);
  EXPECT_EQ(Elements(one.obj), "4");

  ScriptValue int32Length = ValueOfKind(VALUE_INT32);
  int32Length.i32 = -1;
  ScriptValue int64Length = ValueOfKind(VALUE_INT64);
  int64Length.i64 = 4294967296;
  const struct {
    ScriptValue length;
    const char* error;
  } refused[] = {
      {Real(2.5), "NoMessage"},
      {Real(-1), "NoMessage"},
      {Real(4294967296.0), "NoMessage"},
      {Real(std::nan("")), "NoMessage"},
      {int32Length, "NoMessage"},
      {int64Length, "NoMessage"},
      // The store is allocated whole: one past what 32 bits of bytes hold, and one that fits them
      // but not the allocator, are refused before anything is allocated.
      {Real(4294967295.0), "Unable to resize array"},
      {Real(268435455.0), "Unable to resize array"},
  };
  for (const auto& c : refused) {
    const ScriptValue result = Construct("Array", {c.length});
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << "nothing made for " << Describe(c.length);
    EXPECT_EQ(TakeThrow(), Thrown("RangeError", c.error)) << Describe(c.length);
  }

  // The literal's elements are enumerable; an element written later by index is not.
  QXObjectBase* const literal = Literal({Real(1), Str("b"), kNull});
  EXPECT_EQ(Elements(literal), "1 'b' null");
  for (const char* name : {"0", "1", "2"}) EXPECT_EQ(Own(literal, name).flags, kAttrAll) << name;
  ScriptValue later = Real(9);
  JS_Put(literal, &later, "3", false);
  EXPECT_EQ(Own(literal, "3").flags, kAttrWritable | kAttrConfigurable);
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];
}

TEST_F(ArrayObject, JoinAndText) {
  QXObjectBase* const numbers = Literal({Real(1), Real(2), Real(3)});
  const struct {
    QXObjectBase* array;
    std::vector<ScriptValue> args;
    const char* text;
  } cases[] = {
      {numbers, {}, "'1,2,3'"},
      {numbers, {Str("-")}, "'1-2-3'"},
      {numbers, {kUndef}, "'1undefined2undefined3'"},
      {Literal({Real(1), kNull, Real(3)}), {}, "'1,,3'"},
      {Literal({Real(1), kUndef, Real(3)}), {}, "'1,,3'"},
      {Literal({Real(1), kMissing, Real(3)}), {}, "'1,3'"},
      {Literal({}), {}, "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(Method(c.array, "join", c.args)), c.text) << Elements(c.array);
  EXPECT_EQ(Describe(Method(numbers, "toString")), "'1,2,3'");

  // Any object with a length and index names joins.
  QXObjectBase* const like = Plain();
  ScriptValue two = Real(2);
  JS_Put(like, &two, "length", false);
  JS_Put(like, &two, "1", false);
  EXPECT_EQ(Describe(Method(like, "join")), "'2'") << "no separator after the missing element 0";

  // An array that holds itself gives the empty text where it meets itself again.
  QXObjectBase* const nested = Literal({Real(1)});
  ScriptValue self = ObjectValue(nested);
  JS_Put(nested, &self, "1", false);
  EXPECT_EQ(Describe(Method(nested, "join")), "'1,'");

  EXPECT_EQ(
      Describe(Method(Literal({ObjectValue(Plain()), ObjectValue(Literal({ObjectValue(Plain())}))}), "toLocaleString")),
      "'[object Object],[object Object]'")
      << "each element's own toLocaleString, an Array's by its elements";
  Method(Literal({Real(1), kUndef}), "toLocaleString");
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Array.toLocaleString : toString on element caused exception"));
}

TEST_F(ArrayObject, ConcatPopPushReverseShift) {
  const ScriptValue joined =
      Method(Literal({Real(1)}), "concat", {Real(2), ObjectValue(Literal({Real(3), kMissing, Real(4)}))});
  EXPECT_EQ(Elements(joined.obj), "1 '2' 3 4") << "non-Arrays by their text, holes closed up";

  // pop and shift of an empty object: pop writes no "length", shift writes 0.
  QXObjectBase* const empty = Plain();
  EXPECT_EQ(Describe(Method(empty, "pop")), "undefined");
  EXPECT_EQ(Own(empty, "length").Kind(), VALUE_UNSET);
  EXPECT_EQ(Describe(Method(empty, "shift")), "undefined");
  EXPECT_EQ(Describe(Own(empty, "length")), "0");
  QXObjectBase* const lengthless = Plain();
  EXPECT_EQ(Describe(Method(lengthless, "push")), "0") << "push with no argument";
  EXPECT_EQ(Describe(Own(lengthless, "length")), "0");

  QXObjectBase* const array = Literal({Real(1), Real(2)});
  EXPECT_EQ(Describe(Method(array, "push", {Real(3), Str("x")})), "4");
  EXPECT_EQ(Elements(array), "1 2 3 'x'");
  EXPECT_EQ(Describe(Method(array, "pop")), "'x'");
  EXPECT_EQ(Elements(array), "1 2 3");
  EXPECT_EQ(Describe(Method(array, "shift")), "1");
  EXPECT_EQ(Elements(array), "2 3");

  // Pops release the strings they leave; pushes then write the slots they held.
  QXObjectBase* const shrunk = Literal({Str("a"), Str("b")});
  Method(shrunk, "pop");
  Method(shrunk, "pop");
  EXPECT_EQ(Describe(Method(shrunk, "push", {Real(7)})), "1");
  EXPECT_EQ(Describe(Method(shrunk, "push", {Str("c")})), "2");
  EXPECT_EQ(Elements(shrunk), "7 'c'");

  QXObjectBase* const holes = Literal({Real(1), kMissing, Real(3), Real(4), kMissing});
  EXPECT_EQ(Method(holes, "reverse").obj, holes);
  EXPECT_EQ(Elements(holes), "undefined 4 3 undefined 1") << "a deleted element of an Array reads undefined";
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];
}

// push writes a plain Array's elements straight into its store; whatever could make the general
// [[Put]] do otherwise sends it back there: a setter of an index name on the chain, an array made
// non-extensible in place, a "length" accessor that is no longer the maker's.
TEST_F(ArrayObject, PushKeepsTheGeneralRulesWhenTheArrayOrItsChainChanges) {
  QXObjectBase* const getter = Function(Record);  // made first: making it adds properties

  // Made non-extensible in place (no property added or removed): the value is not written, the
  // length grows all the same.
  QXObjectBase* const closed = Literal({Real(1)});
  EXPECT_EQ(Describe(Method(closed, "push", {Real(2)})), "2");
  EXPECT_EQ(Own(closed, "1").flags, kAttrWritable | kAttrConfigurable) << "a pushed element is W C";
  ScriptValue ignored = kUndef;
  std::vector<ScriptValue> closeArgs = {ObjectValue(closed)};
  JS_ObjectPreventExtensions(ignored, nullptr, nullptr, 1, closeArgs.data());
  EXPECT_EQ(Describe(Method(closed, "push", {Real(3)})), "3");
  EXPECT_EQ(Elements(closed), "1 2 undefined");

  // A "length" whose getter is swapped in place for another function: push reads it. It answers
  // undefined, a length of 0: element 0 is written and "length" set to 1.
  QXObjectBase* const swapped = Literal({Real(1)});
  EXPECT_EQ(Describe(Method(swapped, "push", {Real(2)})), "2");
  const ScriptValue* const pair = JS_InternalProperty(swapped, "length");
  ASSERT_TRUE(pair != nullptr && JS_IsAccessorPair(pair));
  CVariableList::NoteValueWrite();  // as every in-place writer of a stored pair does
  pair->obj->GetSlotDirect(0)->obj = getter;
  EXPECT_EQ(Describe(Method(swapped, "push", {Real(5)})), "1");
  EXPECT_EQ(g_calls, std::vector<std::string>({"this "})) << "the getter was called";
  EXPECT_EQ(Describe(Own(swapped, "0")), "5");

  // A setter of "3" on Object.prototype takes the fourth value; "length" still counts it.
  g_calls.clear();
  QXObjectBase* const array = Literal({Real(1)});
  EXPECT_EQ(Describe(Method(array, "push", {Real(2)})), "2");
  DefineAccessor(g_JSObjectPrototype, "3", "set", Function(Record));
  ASSERT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];
  EXPECT_EQ(Describe(Method(array, "push", {Real(3), Real(4)})), "4");
  EXPECT_EQ(g_calls, std::vector<std::string>({"this 4"}));
  EXPECT_EQ(Elements(array), "1 2 3 undefined");
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];
}

// A push of one value called again onto the plain array met last (the call's own short way):
// the answer's old string is released, and while an exception unwinds push takes its general
// way and the call answers the unwinding.
TEST_F(ArrayObject, ARepeatedPushThroughTheCallReleasesItsAnswerAndHeedsUnwinding) {
  QXObjectBase* const array = Literal({Real(1)});
  ScriptValue push;
  JS_GetOwnProperty(g_JSArrayPrototype, &push, "push");
  ASSERT_EQ(push.Kind(), VALUE_OBJECT);
  ScriptValue two = Real(2);
  ScriptValue answer = kUndef;
  ASSERT_EQ(JS_CallObject(array, &answer, push.obj, 1, &two), 0);
  ScriptValue_SetString(&answer, "held");
  ScriptValue held = ScriptValue_TakeReference(answer);
  ScriptValue three = Real(3);
  EXPECT_EQ(JS_CallObject(array, &answer, push.obj, 1, &three), 0);
  EXPECT_EQ(Describe(answer), "3");
  EXPECT_EQ(held.str->refCount, 1) << "the answer's string is released";
  ScriptValue_Free(&held);
  JS_Unwinding = true;
  ScriptValue four = Real(4);
  const int code = JS_CallObject(array, &answer, push.obj, 1, &four);
  JS_Unwinding = false;
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Elements(array), "1 2 3 4");
}

// The store remembered with the plain array (and the push function with it) is forgotten when the
// collector takes objects back: an array whose store slot was rewritten where no write was noted,
// its old store then collected, is pushed onto by the general push, never into the old record.
TEST_F(ArrayObject, ACollectionForgetsTheStoreRememberedWithThePlainArray) {
  QXObjectBase* const array = Literal({Real(1)});
  global_->SetPropertyObject("kept", array, 0);
  ScriptValue push;
  JS_GetOwnProperty(g_JSArrayPrototype, &push, "push");
  ASSERT_EQ(push.Kind(), VALUE_OBJECT);
  // The first collection takes what making them left; the pushes after it make nothing, so the
  // second takes the store alone, whose record holds no property map that a sweep would clear.
  VM_CollectGarbage(nullptr);
  ScriptValue two = Real(2);
  ScriptValue answer = kUndef;
  // Four pushes leave room in the store (five elements, six slots) for the one after the collection.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(JS_CallObject(array, &answer, push.obj, 1, &two), 0);
  ASSERT_EQ(Describe(answer), "5");
  *array->GetSlotDirect(1) = kUndef;
  VM_CollectGarbage(nullptr);
  EXPECT_EQ(JS_CallObject(array, &answer, push.obj, 1, &two), 0);
  EXPECT_EQ(Describe(answer), "1") << "a store-less Array's length reads 0";
}

// A push function called twice on a plain Array remembers both its routine and the array. A
// change made after that in place (no property added or removed) must still be seen by the next
// call: each row's third push gives what the general push gives under the change.
TEST_F(ArrayObject, ARememberedPushSeesChangesMadeInPlace) {
  // A prototype whose "3" has a setter that records its value.
  const auto setterOfThree = [&] {
    QXObjectBase* const prototype = Plain();
    DefineAccessor(prototype, "3", "set", Function(Record));
    return prototype;
  };
  // Made before the pushes, so that making them changes nothing the pushes could notice.
  struct Made {
    QXObjectBase* prototype;  // from setterOfThree
    QXObjectBase* recorder;   // a function that records its calls
  };
  struct Row {
    const char* change;
    std::function<void(QXObjectBase* array, QXObjectBase* push, const Made& made)> make;
    const char* answer;
    const char* elements;
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {"the array frozen",
       [&](QXObjectBase* array, QXObjectBase*, const Made&) {
         ScriptValue ignored = kUndef;
         std::vector<ScriptValue> args = {ObjectValue(array)};
         JS_ObjectFreeze(ignored, nullptr, nullptr, 1, args.data());
       },
       "4",
       "1 2 3 undefined",
       {}},
      {"the array's prototype rewritten",
       [&](QXObjectBase* array, QXObjectBase*, const Made& made) {
         array->SetPropertyObject("[[Prototype]]", made.prototype, 0);
       },
       "4",
       "1 2 3 undefined",
       {"this 9"}},
      {"Array.prototype's prototype rewritten",
       [&](QXObjectBase*, QXObjectBase*, const Made& made) {
         g_JSArrayPrototype->SetPropertyObject("[[Prototype]]", made.prototype, 0);
       },
       "4",
       "1 2 3 undefined",
       {"this 9"}},
      {"a setter of \"3\" defined on Array.prototype",
       [&](QXObjectBase*, QXObjectBase*, const Made& made) {
         DefineAccessor(g_JSArrayPrototype, "3", "set", made.recorder);
       },
       "4",
       "1 2 3 undefined",
       {"this 9"}},
      {"the push function's routine rewritten",
       [&](QXObjectBase*, QXObjectBase* push, const Made& made) {
         push->SetProperty("[[Call_Cpp]]", JS_InternalProperty(made.recorder, "[[Call_Cpp]]"), 0);
       },
       "undefined",
       "1 2 3",
       {"this 9"}},
      // No longer an Array, its "length" getter finds no element store and reads 0.
      {"the array's class rewritten",
       [&](QXObjectBase* array, QXObjectBase*, const Made&) { array->SetPropertyString("[[Class]]", "Object", 0); },
       "1",
       "",
       {}},
  };
  for (const Row& row : rows) {
    g_calls.clear();
    QXObjectBase* const array = Literal({Real(1)});
    QXObjectBase* const push = Function(JS_ArrayPush);
    const Made made = {setterOfThree(), Function(Record)};
    for (const double value : {2.0, 3.0}) {
      ScriptValue argument = Real(value);
      ScriptValue answer = kUndef;
      JS_CallObject(array, &answer, push, 1, &argument);
      ASSERT_EQ(Describe(answer), std::to_string(static_cast<int>(value))) << row.change;
    }
    row.make(array, push, made);
    ScriptValue argument = Real(9);
    ScriptValue answer = kUndef;
    JS_CallObject(array, &answer, push, 1, &argument);
    EXPECT_EQ(Describe(answer), row.answer) << row.change;
    if (*row.elements != '\0') EXPECT_EQ(Elements(array), row.elements) << row.change;
    EXPECT_EQ(g_calls, row.calls) << row.change;
    TakeThrow();
    // The changes to the shared prototypes are undone for the next row.
    g_JSArrayPrototype->SetPropertyObject("[[Prototype]]", g_JSObjectPrototype, 0);
    JS_Delete(g_JSArrayPrototype, "3", false);
  }
  // Array.prototype "push" replaced: the next push through the prototype calls the new one.
  QXObjectBase* const array = Literal({Real(1)});
  Method(array, "push", {Real(2)});
  Method(array, "push", {Real(3)});
  g_calls.clear();
  const ScriptValue replacement = ObjectValue(Function(Record));
  JS_Put(g_JSArrayPrototype, &replacement, "push", false);
  Method(array, "push", {Real(9)});
  EXPECT_EQ(g_calls, std::vector<std::string>({"this 9"}));
  EXPECT_EQ(Elements(array), "1 2 3");
}

TEST_F(ArrayObject, SliceAndSplice) {
  QXObjectBase* const five = Literal({Real(0), Real(1), Real(2), Real(3), Real(4)});
  const struct {
    std::vector<ScriptValue> args;
    const char* elements;
  } slices[] = {
      {{Real(-2)}, "3 4"}, {{Real(1), Real(-1)}, "1 2 3"}, {{Real(3), Real(1)}, ""},
      {{}, "0 1 2 3 4"},   {{Real(-9), Real(2)}, "0 1"},   {{kUndef, Real(9)}, "0 1 2 3 4"},
  };
  for (const auto& c : slices) EXPECT_EQ(Elements(Method(five, "slice", c.args).obj), c.elements) << c.elements;
  EXPECT_EQ(Elements(Method(Literal({Real(0), kMissing, Real(2), kMissing}), "slice", {Real(1)}).obj), "undefined 2")
      << "the element write fills the gap before index 1; the trailing hole is not written";

  const struct {
    std::vector<ScriptValue> args;
    const char* removed;
    const char* left;
  } splices[] = {
      {{Real(1), Real(2), Str("a"), Str("b"), Str("c")}, "1 2", "0 'a' 'b' 'c' 3"},
      {{Real(1)}, "", "0 1 2 3"},
      {{Real(1), Real(3), Str("x")}, "1 2 3", "0 'x'"},
      {{Real(-1), Real(9)}, "3", "0 1 2"},
      {{Real(4), Real(0), Str("e")}, "", "0 1 2 3 'e'"},
  };
  for (const auto& c : splices) {
    QXObjectBase* const array = Literal({Real(0), Real(1), Real(2), Real(3)});
    EXPECT_EQ(Elements(Method(array, "splice", c.args).obj), c.removed) << c.left;
    EXPECT_EQ(Elements(array), c.left);
  }
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];
}

TEST_F(ArrayObject, IndexOfLastIndexOfAndUnshift) {
  QXObjectBase* const array = Literal({Real(1), Real(2), Real(1)});
  const struct {
    const char* method;
    std::vector<ScriptValue> args;
    double index;
  } cases[] = {
      {"indexOf", {Real(1)}, 0},
      {"indexOf", {Real(1), Real(1)}, 2},
      {"indexOf", {Real(1), Real(-1)}, -1},
      {"indexOf", {Real(std::nan(""))}, -1},
      {"indexOf", {Str("1")}, -1},
      {"lastIndexOf", {Real(1)}, 2},
      {"lastIndexOf", {Real(1), Real(10)}, 2},
      {"lastIndexOf", {Real(1), Real(1)}, 0},
      {"lastIndexOf", {Real(2), Real(-1)}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Method(array, c.method, c.args).real, c.index) << c.method << " " << Describe(c.args[0]);
  }
  QXObjectBase* const three = Literal({Real(3)});
  EXPECT_EQ(Describe(Method(three, "unshift", {Real(1), Str("2")})), "3");
  EXPECT_EQ(Elements(three), "1 '2' 3");
  EXPECT_EQ(Own(three, "0").flags, kAttrWritable | kAttrConfigurable) << "unshifted elements can be written again";
  EXPECT_EQ(Describe(Method(three, "unshift")), "3");
  Method(Plain(), "unshift", {Real(1)});
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Array.prototype.unshift called on an object that is not an Array"));
}

TEST_F(ArrayObject, Sort) {
  const struct {
    std::vector<ScriptValue> values;
    const char* sorted;
  } cases[] = {
      {{Real(3), Real(1), Real(2)}, "1 2 3"},
      {{Str("b"), Str("a"), kUndef}, "'a' 'b' undefined"},
      {{Real(10), Real(9), Real(1)}, "1 10 9"},
      {{kMissing, Str("b"), kUndef, Str("a"), kMissing}, "'a' 'b' undefined _ _"},
  };
  for (const auto& c : cases) {
    QXObjectBase* const array = Literal(c.values);
    EXPECT_EQ(Method(array, "sort").obj, array);
    EXPECT_EQ(Elements(array), c.sorted);
  }
  for (const auto& c : {std::make_pair(1.0, "1 2 9 10"), std::make_pair(-1.0, "10 9 2 1")}) {
    QXObjectBase* const array = Literal({Real(10), Real(9), Real(1), kMissing, Real(2)});
    g_scale = c.first;
    g_calls.clear();
    Method(array, "sort", {ObjectValue(Function(Difference))});
    EXPECT_EQ(Elements(array), std::string(c.second) + " _") << "holes last, never handed to the function";
    for (const std::string& call : g_calls) EXPECT_EQ(call.find('_'), std::string::npos) << call;
  }
  // A result strictly between -1 and 1 counts as equal: the order is what the partitions leave.
  g_scale = 0.5;
  QXObjectBase* const close = Literal({Real(1), Real(0)});
  Method(close, "sort", {ObjectValue(Function(Difference))});
  EXPECT_EQ(Elements(close), "1 0");

  Method(Literal({Real(2), Real(1)}), "sort", {kUndef});
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Could not call comparison function from Array.prototype.sort"));
  g_calls.clear();
  g_throwAtCall = 2;
  QXObjectBase* const stopped = Literal({Real(3), Real(2), Real(1), Real(0)});
  const ScriptValue result = Method(stopped, "sort", {ObjectValue(Function(Difference))});
  EXPECT_EQ(g_calls.size(), 2u) << "the throw stops the sort";
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "stop"));
  EXPECT_EQ(Length(stopped), 4) << "every element kept";

  // A comparison function that grows the array while it sorts: the sorted values land in the
  // first slots and the pushed ones follow.
  g_growing = Literal({Real(5), Real(4), Real(3), Real(2), Real(1)});
  Method(g_growing, "sort", {ObjectValue(Function(DifferenceAndPush))});
  const std::string grown = Elements(g_growing);
  EXPECT_EQ(grown.substr(0, 9), "1 2 3 4 5");
  EXPECT_GT(Length(g_growing), 5);
  EXPECT_TRUE(s_runtimeErrors.empty()) << s_runtimeErrors[0];
}

TEST_F(ArrayObject, IterationMethods) {
  QXObjectBase* const array = Literal({Real(1), kMissing, Real(2), Real(4)});
  QXObjectBase* const thisObject = Plain();
  g_calls.clear();
  Method(array, "forEach", {ObjectValue(Function(Record)), ObjectValue(thisObject)});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"this 1 0 object", "this 2 2 object", "this 4 3 object"}))
      << "the hole skipped, the index a real, the array third";
  g_calls.clear();
  Method(array, "forEach", {ObjectValue(Function(Record)), Real(5)});
  EXPECT_EQ(g_calls.front(), "1 0 object") << "a this that is no object gives none";

  EXPECT_EQ(Elements(Method(array, "map", {ObjectValue(Function(Twice))}).obj), "2 _ 4 8") << "the hole stays a hole";
  EXPECT_EQ(Elements(Method(array, "filter", {ObjectValue(Function(IsEven))}).obj), "2 4");
  const struct {
    const char* method;
    QXObjectBase* array;
    const char* result;
  } tests[] = {
      {"every", array, "false"}, {"every", Literal({Real(2), Real(4)}), "true"}, {"every", Literal({}), "true"},
      {"some", array, "true"},   {"some", Literal({Real(1)}), "false"},          {"some", Literal({}), "false"},
  };
  for (const auto& t : tests) {
    EXPECT_EQ(Describe(Method(t.array, t.method, {ObjectValue(Function(IsEven))})), t.result)
        << t.method << Elements(t.array);
  }

  QXObjectBase* const numbers = Literal({Real(1), Real(2), Real(3)});
  g_calls.clear();
  EXPECT_EQ(Describe(Method(numbers, "reduce", {ObjectValue(Function(Add))})), "6");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1 2 1 object", "3 3 2 object"}));
  g_calls.clear();
  EXPECT_EQ(Describe(Method(numbers, "reduce", {ObjectValue(Function(Add)), Real(10)})), "16");
  EXPECT_EQ(g_calls.size(), 3u);
  g_calls.clear();
  EXPECT_EQ(Describe(Method(numbers, "reduceRight", {ObjectValue(Function(Add))})), "6");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"3 2 1 object", "5 1 0 object"}));
  EXPECT_EQ(Describe(Method(Literal({}), "reduceRight", {ObjectValue(Function(Add)), Real(7)})), "7");
  for (const char* method : {"reduce", "reduceRight"}) {
    Method(Literal({}), method, {ObjectValue(Function(Add))});
    EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Reduce of empty array with no initial value")) << method;
  }

  // A callback that throws stops the walk at once.
  g_calls.clear();
  g_throwAtCall = 2;
  Method(Literal({Real(1), Real(2), Real(3)}), "forEach", {ObjectValue(Function(Record))});
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "stop"));
  g_throwAtCall = -1;

  for (const char* method : {"every", "some", "forEach", "map", "filter", "reduce", "reduceRight"}) {
    Method(array, method, {Real(1)});
    EXPECT_EQ(TakeThrow(),
              Thrown("TypeError", std::string("Could not call comparison function from Array.prototype.") + method));
    Method(array, method);
    EXPECT_EQ(TakeThrow(),
              Thrown("TypeError", std::string("Could not call comparison function from Array.prototype.") + method));
  }
  Method(Plain(), "map", {ObjectValue(Function(Twice))});
  EXPECT_EQ(TakeThrow(), Thrown("TypeError", "Array.prototype.map called on an object that is not an Array"));
}

// The quicksort's comparisons, logged as the pairs of values compared.
struct SortLog {
  std::vector<std::pair<double, double>> pairs;
  int abortAt = -1;
};
int LoggedCompare(void* context, const ScriptValue* a, const ScriptValue* b) {
  auto* const log = static_cast<SortLog*>(context);
  log->pairs.emplace_back(a->real, b->real);
  if (static_cast<int>(log->pairs.size()) == log->abortAt) return kJSSortUnwinding;
  return a->real < b->real ? -1 : a->real > b->real ? 1 : 0;
}

// The quicksort in its recursive form, for the order of its comparisons.
int RecursiveSort(ScriptValue* v, int32_t first, int32_t last, void* context, JSSortCompare compare) {
  if (first >= last) return 0;
  std::swap(v[first], v[(first + last) / 2]);
  int32_t j = first;
  for (int32_t i = first + 1; i <= last; ++i) {
    const int r = compare(context, &v[i], &v[first]);
    if (r == kJSSortUnwinding || r == kJSSortNotConverted) return r;
    if (r < 0) std::swap(v[++j], v[i]);
  }
  std::swap(v[first], v[j]);
  if (const int r = RecursiveSort(v, first, j - 1, context, compare)) return r;
  return RecursiveSort(v, j + 1, last, context, compare);
}

int AlwaysBefore(void* context, const ScriptValue*, const ScriptValue*) {
  ++*static_cast<int64_t*>(context);
  return -1;
}

TEST(ArrayQuickSort, ComparesAsTheRecursiveFormWithoutItsDepth) {
  std::mt19937 random(52);
  for (const int size : {0, 1, 2, 7, 64, 500}) {
    for (const int distinct : {3, 1000}) {
      std::vector<ScriptValue> values;
      for (int i = 0; i < size; ++i) values.push_back(Real(static_cast<double>(random() % distinct)));
      std::vector<ScriptValue> expected = values;
      SortLog iterative;
      SortLog recursive;
      EXPECT_EQ(JS_QuickSortValues(values.data(), 0, size - 1, &iterative, LoggedCompare), 0);
      RecursiveSort(expected.data(), 0, size - 1, &recursive, LoggedCompare);
      EXPECT_EQ(iterative.pairs, recursive.pairs) << size << " values of " << distinct;
      for (int i = 1; i < size; ++i) ASSERT_LE(values[i - 1].real, values[i].real);
    }
  }
  // An abort inside a partition of a partition ends the whole sort with its code.
  std::vector<ScriptValue> values = {Real(5), Real(3), Real(8), Real(1), Real(9), Real(2)};
  SortLog log;
  log.abortAt = 7;
  EXPECT_EQ(JS_QuickSortValues(values.data(), 0, 5, &log, LoggedCompare), kJSSortUnwinding);
  EXPECT_EQ(log.pairs.size(), 7u);
  EXPECT_EQ(JS_SortAbortCode(1), kJSSortNotConverted);
  EXPECT_EQ(JS_SortAbortCode(2), kJSSortUnwinding);
  EXPECT_EQ(JS_SortAbortCode(0), 0);

  // A comparison that puts every value first makes each partition one shorter than the last: the
  // recursive form nests once a value. On a 128 KiB stack, 6000 values would overflow it.
  struct Deep {
    std::vector<ScriptValue> values = std::vector<ScriptValue>(6000, Real(1));
    int64_t comparisons = 0;
    int code = -1;
  } deep;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* context) -> void* {
                  auto* const d = static_cast<Deep*>(context);
                  d->code = JS_QuickSortValues(d->values.data(), 0, static_cast<int32_t>(d->values.size()) - 1,
                                               &d->comparisons, AlwaysBefore);
                  return nullptr;
                },
                &deep),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(deep.code, 0);
  EXPECT_EQ(deep.comparisons, 5999LL * 6000 / 2);
}

}  // namespace
