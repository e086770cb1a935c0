// Object and its functions, ToObject and the wrappers, the Array object maker with its element
// store, through the global object that start-up builds; and what a restart leaves behind.
#include "Files/javascript/Objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "Files/Code/Constant.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"
#include "ObjectModelFixture.h"

namespace {

using js_test::kMissing;
using js_test::kNull;
using js_test::kUndef;
using js_test::ObjectValue;
using js_test::Real;

// An internal property's stored bytes, to be edited in place the way every in-place writer
// edits a property: with the write noted first, so what calls remember is asked again.
ScriptValue* EditInPlace(QXObjectBase* object, const char* name) {
  CVariableList::NoteValueWrite();
  // The pointer leads into the object's own storage, so a write through it changes the property at
  // once. The lookup answers null for a name the object does not hold; callers here name a
  // property that the object was made with.
  return const_cast<ScriptValue*>(JS_InternalProperty(object, name));
}

// Each test works on "Object" as the fresh global object holds it, so the functions under test are
// found by name and called as native function objects instead of through their C++ routines.
class Objects : public js_test::ObjectModelFixture {
 protected:
  // The fixture's SetUp must come first: it makes the global object and runs start-up, and
  // "Object" can only be looked up there afterwards. TearDown is inherited as it stands.
  void SetUp() override {
    ObjectModelFixture::SetUp();
    object_ = Global("Object");
  }

  // Object.name(args), with the global object as this.
  ScriptValue CallObject(const char* name, std::vector<ScriptValue> args) {
    // The answer goes onto kept_ and is freed in TearDown, so tests use returned strings and
    // arrays without freeing them. A name that "Object" does not own fails the test and answers
    // undefined.
    return Call(object_, name, global_, std::move(args));
  }

  // Null when start-up put no object called "Object" on the global object.
  QXObjectBase* object_ = nullptr;
};

// The report of a TypeError thrown without a text of its own. It is compared with the std::string
// that TakeThrow answers, so the comparison is of text, not of pointers.
constexpr const char* kNoMessage = "Unable to find a handler for exception TypeError: NoMessage";

// Index names: decimal digits only, read exactly up to 2^31 - 1 whatever their length, leading
// zeros included; the lengths around the nine digits that need no bound check on either side.
TEST(NameIndex, DigitRunsUpTo2To31Minus1) {
  // The rows sit on both sides of each limit. "00000000002147483647" has twenty digits and still
  // reads 2147483647, while the ten digits of "2147483648" are one too many. "4294967297" is 2^32
  // + 1 and would read as 1 if the sum wrapped at 32 bits.
  const struct {
    const char* name;
    int32_t index;  // -1: no index
  } cases[] = {
      {"", -1},
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"12345678", 12345678},
      {"123456789", 123456789},
      {"000000000", 0},
      {"0000000001", 1},
      {"1234567890", 1234567890},
      {"2147483647", 2147483647},
      {"2147483648", -1},
      {"00000000002147483647", 2147483647},
      {"99999999999", -1},
      {"4294967297", -1},
      {"12a", -1},
      {"1 ", -1},
      {"123456789x", -1},
      {"-1", -1},
      {"+1", -1},
      {"1.0", -1},
  };
  for (const auto& c : cases) {
    int32_t index = -1;
    const bool found = JS_NameIndex(c.name, &index);
    EXPECT_EQ(found, c.index >= 0) << c.name;
    // The index is compared only after a successful lookup; the test makes no claim about what a
    // refused name leaves in it.
    if (found) EXPECT_EQ(index, c.index) << c.name;
  }
  int32_t untouched = -1;
  // A null name is answered as no index, so callers may pass one on without testing it first.
  EXPECT_FALSE(JS_NameIndex(nullptr, &untouched));
}

// Two objects tell the filters apart: o has one enumerable and one hidden property, and derived
// has one of its own and inherits from o. keys must drop hidden and inherited names,
// getOwnPropertyNames only what is not own or is internal.
TEST_F(Objects, KeysAndOwnPropertyNames) {
  QXObjectBase* const o = Plain();
  o->SetPropertyReal("shown", 1, kAttrAll);
  o->SetPropertyReal("hidden", 2, kAttrWritable);
  QXObjectBase* const derived = Plain();
  // Replaces the Object.prototype link that Plain set, so "shown" becomes reachable from derived
  // by inheritance. Without this link the check for inherited names would prove nothing.
  derived->SetPropertyObject("[[Prototype]]", o, 0);
  derived->SetPropertyReal("own", 3, kAttrAll);

  const ScriptValue keys = CallObject("keys", {ObjectValue(o)});
  ASSERT_EQ(keys.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Text(keys.obj, "[[Class]]"), "Array");
  EXPECT_EQ(ElementTexts(keys.obj), std::vector<std::string>{"shown"});
  EXPECT_EQ(Own(keys.obj, "0").flags, kAttrAll) << "names are written with attributes 7";
  const ScriptValue names = CallObject("getOwnPropertyNames", {ObjectValue(o)});
  std::vector<std::string> all = ElementTexts(names.obj);
  // Sorted so that the test does not depend on the order in which the names come out.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"hidden", "shown"})) << "no internal names";
  EXPECT_EQ(ElementTexts(CallObject("keys", {ObjectValue(derived)}).obj), std::vector<std::string>{"own"})
      << "no inherited names";

  // A number is not wrapped into an object here but refused with a throw. TakeThrow then also
  // clears the pending exception, which would otherwise still be set for the calls that follow.
  CallObject("keys", {Real(5)});
  EXPECT_EQ(TakeThrow(), kNoMessage);
}

TEST_F(Objects, CreateDefineAndDescriptors) {
  QXObjectBase* const p = Plain();
  const ScriptValue made = CallObject("create", {ObjectValue(p)});
  ASSERT_EQ(made.Kind(), VALUE_OBJECT);
  EXPECT_EQ(JS_PrototypeOf(made.obj), p);
  EXPECT_EQ(CallObject("getPrototypeOf", {made}).obj, p);
  const ScriptValue bare = CallObject("create", {kNull});
  EXPECT_EQ(JS_PrototypeOf(bare.obj), nullptr);
  // An undefined second argument that is present counts as given and is refused, whereas the calls
  // above leave it out and succeed. The argument count makes the difference.
  CallObject("create", {ObjectValue(p), kUndef});
  EXPECT_EQ(TakeThrow(), kNoMessage) << "a properties argument that is not an object";

  // {a: {value: 1, enumerable: true}, b: {get: 5}}: the second does not convert, nothing is
  // defined.
  QXObjectBase* const good = Plain();
  good->SetPropertyReal("value", 1, kAttrAll);
  good->SetPropertyBool("enumerable", true, kAttrAll);
  QXObjectBase* const bad = Plain();
  // A getter has to be callable, and 5 is not, so this descriptor cannot be converted.
  bad->SetPropertyReal("get", 5, kAttrAll);
  QXObjectBase* const props = Plain();
  props->SetPropertyObject("a", good, kAttrAll);
  props->SetPropertyObject("b", bad, kAttrAll);
  QXObjectBase* const target = Plain();
  CallObject("defineProperties", {ObjectValue(target), ObjectValue(props)});
  EXPECT_EQ(TakeThrow(), kNoMessage);
  // "a" has a good descriptor and is still absent: every descriptor is converted before the first
  // property is defined, so a failure in one leaves the target as it was.
  EXPECT_EQ(Own(target, "a").Kind(), VALUE_UNSET) << "nothing defined";
  props->SetPropertyObject("b", good, 0);  // not enumerable: not visited
  EXPECT_EQ(CallObject("defineProperties", {ObjectValue(target), ObjectValue(props)}).obj, target);
  // The descriptor names only value and enumerable. Writable and configurable are absent and count
  // as false, which leaves the enumerable bit alone.
  EXPECT_EQ(Own(target, "a").flags, kAttrEnumerable);
  EXPECT_EQ(Own(target, "b").Kind(), VALUE_UNSET);

  EXPECT_EQ(CallObject("defineProperty", {ObjectValue(target), Real(7), ObjectValue(good)}).obj, target);
  EXPECT_EQ(Number(target, "7"), 1) << "the name converts through ToString";
  const ScriptValue descriptor = CallObject("getOwnPropertyDescriptor", {ObjectValue(target), Real(7)});
  ASSERT_EQ(descriptor.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Number(descriptor.obj, "value"), 1);
  // Number answers -999 for a field that is missing, so a 0 here shows that "writable" is present
  // in the descriptor and holds false.
  EXPECT_EQ(Number(descriptor.obj, "writable"), 0);
  EXPECT_EQ(Number(descriptor.obj, "enumerable"), 1);
  EXPECT_EQ(Number(descriptor.obj, "configurable"), 0);
  EXPECT_EQ(CallObject("getOwnPropertyDescriptor", {ObjectValue(target), Real(8)}).Kind(), VALUE_UNDEFINED);
}

// Attributes are followed through each operation: freeze takes kAttrAll down to enumerable, seal
// removes configurable alone, and preventExtensions leaves the attributes and only closes the
// object to new properties.
TEST_F(Objects, SealFreezeAndExtensibility) {
  QXObjectBase* const o = Plain();
  EXPECT_EQ(CallObject("isSealed", {ObjectValue(o)}).real, 0) << "an extensible empty object is not sealed";
  o->SetPropertyReal("x", 1, kAttrAll);
  EXPECT_EQ(CallObject("freeze", {ObjectValue(o)}).obj, o);
  EXPECT_EQ(CallObject("isFrozen", {ObjectValue(o)}).real, 1);
  EXPECT_EQ(CallObject("isSealed", {ObjectValue(o)}).real, 1);
  EXPECT_EQ(CallObject("isExtensible", {ObjectValue(o)}).real, 0);
  EXPECT_EQ(Own(o, "x").flags, kAttrEnumerable);

  QXObjectBase* const hidden = Plain();
  // This property is writable and configurable, either of which would make the object count as not
  // frozen if the property were enumerable.
  hidden->SetPropertyReal("w", 1, kAttrWritable | kAttrConfigurable);
  CallObject("preventExtensions", {ObjectValue(hidden)});
  EXPECT_EQ(CallObject("isFrozen", {ObjectValue(hidden)}).real, 1) << "only enumerable properties are looked at";

  QXObjectBase* const sealed = Plain();
  sealed->SetPropertyReal("y", 2, kAttrAll);
  CallObject("seal", {ObjectValue(sealed)});
  EXPECT_EQ(Own(sealed, "y").flags, kAttrEnumerable | kAttrWritable);
  // "y" is still writable after seal, and that alone keeps the object from counting as frozen.
  EXPECT_EQ(CallObject("isFrozen", {ObjectValue(sealed)}).real, 0);

  ScriptValue made{};
  ScriptValue_NewObject(&made);  // no [[Extensible]]
  CallObject("isExtensible", {ObjectValue(made.obj)});
  // The text lacks the no-handler prefix of a thrown exception: this is a plain report, so
  // emptying the list afterwards is enough. The size is asserted because the next line reads
  // element 0.
  ASSERT_EQ(s_runtimeErrors.size(), 1u);
  EXPECT_EQ(s_runtimeErrors[0], "Object is missing [[Extensible]] this should not happen");
  s_runtimeErrors.clear();
}

TEST_F(Objects, PrototypeMethods) {
  QXObjectBase* const prototype = g_JSObjectPrototype;
  ASSERT_NE(prototype, nullptr);
  QXObjectBase* const o = Plain();
  o->SetPropertyReal("e", 1, kAttrAll);
  const ScriptValue undefined = kUndef;
  // The property exists with full attributes and holds undefined, so the answer for "u" below can
  // come only from its value, not from a missing enumerable bit.
  o->SetProperty("u", &undefined, kAttrAll);
  o->SetPropertyReal("n", 1, kAttrWritable);
  // Call keeps only its result, so the argument string made here is freed here, and only once the
  // call has read it.
  const auto isEnumerable = [&](const char* name) {
    ScriptValue text = kUndef;
    ScriptValue_SetString(&text, name);
    const double answer = Call(prototype, "propertyIsEnumerable", o, {text}).real;
    ScriptValue_Free(&text);
    return answer;
  };
  EXPECT_EQ(isEnumerable("e"), 1);
  EXPECT_EQ(isEnumerable("u"), 0) << "an own property holding undefined";
  EXPECT_EQ(isEnumerable("n"), 0);
  ScriptValue name = kUndef;
  ScriptValue_SetString(&name, "n");
  // "n" is not enumerable, which propertyIsEnumerable answered with 0; hasOwnProperty does not
  // look at attributes and finds it.
  EXPECT_EQ(Call(prototype, "hasOwnProperty", o, {name}).real, 1);
  ScriptValue_Free(&name);
  // The number converts to the name "3", which o does not have. A numeric argument is thus a name
  // like another and throws nothing.
  EXPECT_EQ(Call(prototype, "hasOwnProperty", o, {Real(3)}).real, 0);

  const ScriptValue text = Call(prototype, "toString", o, {});
  EXPECT_STREQ(ScriptValue_GetStringText(&text), "[object Object]");
  const ScriptValue locale = Call(prototype, "toLocaleString", o, {});
  EXPECT_STREQ(ScriptValue_GetStringText(&locale), "[object Object]");
  EXPECT_EQ(Call(prototype, "valueOf", o, {}).obj, o);
  EXPECT_EQ(Call(prototype, "isPrototypeOf", prototype, {ObjectValue(o)}).real, 1);
  // The search starts at the argument's prototype, not at the argument, so an object is not its
  // own prototype. The primitive in the next check answers false and does not throw.
  EXPECT_EQ(Call(prototype, "isPrototypeOf", o, {ObjectValue(o)}).real, 0);
  EXPECT_EQ(Call(prototype, "isPrototypeOf", prototype, {Real(1)}).real, 0);

  // "Object" itself serves as this because it is a function object. The plain object in the call
  // after it has no function to show and gets a TypeError.
  const ScriptValue source = Call(g_JSFunctionPrototype, "toString", object_, {});
  EXPECT_STREQ(ScriptValue_GetStringText(&source), "function () {}");
  Call(g_JSFunctionPrototype, "toString", o, {});
  EXPECT_EQ(TakeThrow(), kNoMessage);
}

// The conversions differ in what they do with values they do not wrap: null makes a new object for
// the constructor but fails in F_JS_ToObject, an int64 is reported and left alone, and the no-wrap
// form refuses even a number.
TEST_F(Objects, ToObjectAndWrappers) {
  // Object(5), new Object(null), new Object(o).
  ScriptValue wrapped = kUndef;
  ScriptValue five = Real(5);
  // The routine is called directly, with no function object or this value between, so the answer
  // is written straight into wrapped.
  JS_ObjectCall(wrapped, nullptr, nullptr, 1, &five);
  ASSERT_EQ(wrapped.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Text(wrapped.obj, "[[Class]]"), "Number");
  EXPECT_EQ(Own(wrapped.obj, "[[PrimitiveValue]]").real, 5);
  ScriptValue null = kNull;
  JS_ObjectConstruct(wrapped, nullptr, nullptr, 1, &null);
  EXPECT_EQ(Text(wrapped.obj, "[[Class]]"), "Object");
  QXObjectBase* const o = Plain();
  ScriptValue ov = ObjectValue(o);
  JS_ObjectConstruct(wrapped, nullptr, nullptr, 1, &ov);
  // An object passes through as itself; no wrapper or copy is made.
  EXPECT_EQ(wrapped.obj, o);

  ScriptValue int32{};
  int32.i32 = -7;
  int32.kind = VALUE_INT32;
  ASSERT_EQ(F_JS_ToObject(&wrapped, &int32), 0);
  // The wrapper stores a real whatever number kind came in. The int32 payload is converted, not
  // carried over as bits, or the read of .real would not give -7.
  EXPECT_EQ(Own(wrapped.obj, "[[PrimitiveValue]]").real, -7);
  ScriptValue yes{};
  yes.real = 1;
  yes.kind = VALUE_BOOL;
  ASSERT_EQ(F_JS_ToObject(&wrapped, &yes), 0);
  EXPECT_EQ(Text(wrapped.obj, "[[Class]]"), "Boolean");
  EXPECT_EQ(Own(wrapped.obj, "[[PrimitiveValue]]").real, 1);
  EXPECT_EQ(F_JS_ToObject(&wrapped, &null), 1);
  ScriptValue int64{};
  int64.i64 = 3;
  int64.kind = VALUE_INT64;
  ScriptValue untouched = Real(9);
  // An unhandled kind answers 0 and yet writes nothing, as the preset 9 shows. A caller cannot
  // take the 0 alone as proof that the output holds an object.
  EXPECT_EQ(JS_ToObjectArg(&untouched, &int64), 0);
  EXPECT_EQ(untouched.real, 9);
  ASSERT_EQ(s_runtimeErrors.size(), 1u);
  EXPECT_EQ(s_runtimeErrors[0], "Calling ToObject on an unhandled type 10");
  s_runtimeErrors.clear();
  EXPECT_EQ(JS_ToObjectNoWrap(&untouched, &five), 1);

  // A String object: index properties enumerable, characters from the hook, read-only.
  ScriptValue text = kUndef;
  ScriptValue_SetString(&text, "a\xC3\xA9\xF0\x9F\x98\x80");  // a, e-acute, one astral character
  ASSERT_EQ(F_JS_ToObject(&wrapped, &text), 0);
  // The wrapper has to hold a reference of its own, because the characters are read from it after
  // this free.
  ScriptValue_Free(&text);
  QXObjectBase* const string = wrapped.obj;
  EXPECT_EQ(Text(string, "[[Class]]"), "String");
  // The seven bytes are three characters but four units: "a" is index 0, the accented letter 1,
  // and the astral character takes 2 and 3 as its surrogate pair.
  EXPECT_EQ(Length(string), 4) << "UTF-16 units";
  EXPECT_EQ(Text(string, "1"), "\xC3\xA9");
  EXPECT_EQ(Own(string, "1").flags, kAttrEnumerable);
  EXPECT_EQ(Text(string, "2"), "\xED\xA0\xBD") << "the high surrogate stands for itself";
  EXPECT_EQ(Text(string, "3"), "\xED\xB8\x80") << "and so does the low one";
  // An index past the end reads undefined, while a name that is no index reads unset. Leading
  // zeros make the difference for a String object: "01" is no index here, though an array takes
  // "007" as 7.
  EXPECT_EQ(Own(string, "4").Kind(), VALUE_UNDEFINED);
  for (const char* name : {"01", "-1"}) EXPECT_EQ(Own(string, name).Kind(), VALUE_UNSET) << name << " is no index";
  // Reads that go back and forth between two texts, one long, unit by unit, give each text's units.
  std::string longText;
  std::vector<std::string> units;
  for (int i = 0; i < 3000; ++i) {
    // The units take one, two and three bytes in turn, so a unit's byte offset cannot be worked
    // out as a fixed multiple of its index. Each is a single UTF-16 unit, so units[i] is what
    // index i must read.
    const char* const unit = i % 3 == 0 ? "x" : i % 3 == 1 ? "\xC3\xA9" : "\xE2\x82\xAC";
    longText += unit;
    units.emplace_back(unit);
  }
  ScriptValue_SetString(&text, longText.c_str());
  ScriptValue longWrapped = kUndef;
  ASSERT_EQ(F_JS_ToObject(&longWrapped, &text), 0);
  ScriptValue_Free(&text);
  for (int i = 0; i < 3000; ++i) {
    // An assertion, so that a wrong unit stops the loop at once and is not followed by thousands
    // of failures.
    ASSERT_EQ(Text(longWrapped.obj, std::to_string(i).c_str()), units[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(Text(string, "1"), "\xC3\xA9");
  }
  EXPECT_EQ(Own(longWrapped.obj, "3000").Kind(), VALUE_UNDEFINED);
  ScriptValue sv = ObjectValue(string);
  const ScriptValue keys = CallObject("keys", {sv});
  std::vector<std::string> indices = ElementTexts(keys.obj);
  std::sort(indices.begin(), indices.end());
  EXPECT_EQ(indices, (std::vector<std::string>{"0", "1", "2", "3"}));
  // A define that drops an index's enumerable attribute is what the index reads from then on.
  ScriptValue same = kUndef;
  ScriptValue_SetString(&same, "\xC3\xA9");
  // The value equals the character already there and only the attributes differ, so the define is
  // not asked to change the string's text.
  same.flags = 0;
  EXPECT_EQ(JS_DefineOwnProperty(string, "1", &same, false), 1);
  ScriptValue_Free(&same);
  EXPECT_EQ(Text(string, "1"), "\xC3\xA9");
  EXPECT_EQ(Own(string, "1").flags, 0u);
  EXPECT_EQ(Own(string, "0").flags, kAttrEnumerable);
}

// Both routines get the function to call in the self position, hence the casts, and the first
// argument becomes this. valueOf hands its this back, which makes the wrapping visible: 5 arrives
// as a Number object and null as the global object.
TEST_F(Objects, CallAndApplyWrapAPrimitiveThis) {
  ScriptValue seen = kUndef;
  // Object.prototype.valueOf answers its this object.
  QXObjectBase* const valueOf = Own(g_JSObjectPrototype, "valueOf").obj;
  ScriptValue five = Real(5);
  JS_FunctionApply(seen, reinterpret_cast<CInstance*>(valueOf), nullptr, 1, &five);
  ASSERT_EQ(seen.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Text(seen.obj, "[[Class]]"), "Number");
  ScriptValue null = kNull;
  JS_FunctionCall(seen, reinterpret_cast<CInstance*>(valueOf), nullptr, 1, &null);
  EXPECT_EQ(seen.obj, global_);
}

// Elements live in a store beside the property map. Writes by name choose between the two, the
// "length" accessor resizes the store, and the last part drives JS_ArraySetElement on a bare store
// to watch capacity and reference counts.
TEST_F(Objects, ArrayElementStore) {
  ScriptValue made = kUndef;
  JS_NewArrayObject(made, nullptr, nullptr, 0, nullptr);
  QXObjectBase* const array = made.obj;
  EXPECT_EQ(Length(array), 0);
  ScriptValue one = Real(1);
  // Writing index 5 of an empty array: length 6, elements 0 to 4 undefined.
  JS_ArrayPutByName(array, &one, "5");
  EXPECT_EQ(Length(array), 6);
  EXPECT_EQ(Own(array, "3").Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Own(array, "5").real, 1);
  // Enumerable is missing although this is an ordinary element: the element store gives its cells
  // writable and configurable whatever the written value carries.
  EXPECT_EQ(Own(array, "5").flags, kAttrWritable | kAttrConfigurable);
  // Defining "007" writes element 7.
  ScriptValue two = Real(2, kAttrAll);
  EXPECT_EQ(JS_DefineOwnProperty(array, "007", &two, false), 1);
  EXPECT_EQ(Own(array, "7").real, 2);
  EXPECT_EQ(Length(array), 8);
  // A run of digits above 2^31 - 1 indexes no element: the define goes to the property map.
  EXPECT_EQ(JS_DefineOwnProperty(array, "4294967297", &two, false), 1);
  EXPECT_EQ(Length(array), 8);
  EXPECT_EQ(Own(array, "4294967297").real, 2);
  EXPECT_EQ(Own(array, "1").Kind(), VALUE_UNDEFINED) << "4294967297 did not wrap to 1";
  // Reading the digits modulo 2^32 would give 2, an element that exists, and the delete would
  // succeed. The false answer shows that the name reaches no element.
  EXPECT_FALSE(JS_Delete(array, "4294967298", false)) << "no element, as past the count";
  EXPECT_TRUE(JS_Delete(array, "4294967297", false)) << "the property-map entry goes";
  EXPECT_EQ(Own(array, "4294967297").Kind(), VALUE_UNSET);
  EXPECT_TRUE(JS_Delete(array, "absent", false)) << "an ordinary name that is not there";

  // The "length" setter shrinks and grows.
  const ScriptValue length = *JS_InternalProperty(array, "length");
  ASSERT_TRUE(JS_IsAccessorPair(&length));
  EXPECT_EQ(length.flags, kAttrWritable | kAttrConfigurable);
  ScriptValue three = Real(3);
  // The setter is called with the array as this, taking the length from 8 down to 3. The pair was
  // copied out of the property beforehand.
  JS_CallSetter(array, &three, &length);
  EXPECT_EQ(Length(array), 3);
  EXPECT_EQ(Own(array, "5").Kind(), VALUE_UNDEFINED) << "past the length";
  ScriptValue four = Real(4);
  JS_CallSetter(array, &four, &length);
  EXPECT_EQ(Length(array), 4);
  EXPECT_EQ(Own(array, "3").Kind(), VALUE_UNDEFINED);

  // Growth by half from capacity 2.
  QXObjectBase* const store = QXObjectBase::Acquire(2, VALUE_UNSET, true);
  // Collects each capacity once, when it changes. The loop starts at index 2, the first one that
  // the initial two slots cannot hold.
  std::vector<int> capacities;
  for (int i = 2; i < 14; ++i) {
    ASSERT_TRUE(JS_ArraySetElement(store, i, &one));
    if (capacities.empty() || capacities.back() != store->SlotCapacity()) capacities.push_back(store->SlotCapacity());
  }
  // Each step adds half the old capacity, rounded down: 2+1=3, 3+1=4, 4+2=6, 6+3=9, 9+4=13,
  // 13+6=19. With a step of 19 the last index, 13, fits and the loop ends.
  EXPECT_EQ(capacities, (std::vector<int>{3, 4, 6, 9, 13, 19}));

  // Element writes keep counts whichever side holds a reference: a text over a number, a number
  // over the text, and each cell ends writable and configurable.
  ScriptValue text{};
  ScriptValue_SetString(&text, "kept");
  ASSERT_TRUE(JS_ArraySetElement(store, 2, &text));
  // One reference belongs to text and one to the cell. The test's own reference keeps the string
  // alive, so that its count can still be read after the cell has let go.
  EXPECT_EQ(text.str->refCount, 2);
  EXPECT_EQ(store->GetSlotDirect(2)->flags, kAttrWritable | kAttrConfigurable);
  ScriptValue seven = Real(7, kAttrAll);
  ASSERT_TRUE(JS_ArraySetElement(store, 2, &seven));
  EXPECT_EQ(text.str->refCount, 1);
  EXPECT_EQ(store->GetSlotDirect(2)->real, 7);
  // The source value carried kAttrAll, so the cell's attributes come from the store and not from
  // the value written.
  EXPECT_EQ(store->GetSlotDirect(2)->flags, kAttrWritable | kAttrConfigurable);
  ScriptValue_Free(&text);

  // The growth cannot be met, and the failure shows twice: as a false answer and as a thrown
  // RangeError, which TakeThrow has to clear.
  EXPECT_FALSE(JS_ArraySetElement(store, INT32_MAX - 1, &one));
  EXPECT_EQ(TakeThrow(), "Unable to find a handler for exception RangeError: Unable to resize array");
}

// Three kinds of holder answer the same names differently: an arguments object keeps the
// attributes of its elements, an array turns a deleted element into undefined, and a plain object
// goes by the property's attributes.
TEST_F(Objects, ArgumentsPutAndDelete) {
  ScriptValue args[2] = {Real(10, kAttrAll), Real(20, kAttrAll)};
  ScriptValue made = kUndef;
  JS_CreateArgumentsObject(made, nullptr, 2, args);
  QXObjectBase* const arguments = made.obj;
  EXPECT_EQ(Own(arguments, "0").real, 10) << "numeric names read the argument elements";
  EXPECT_EQ(Own(arguments, "length").real, 2);
  EXPECT_EQ(Own(arguments, "2").Kind(), VALUE_UNSET);
  const ScriptValue thirty = Real(30);
  // thirty has no attributes, so the kAttrAll read back below must be the element's own from
  // before the write.
  JS_Put(arguments, &thirty, "1", false);
  EXPECT_EQ(Own(arguments, "1").real, 30);
  EXPECT_EQ(Own(arguments, "1").flags, kAttrAll) << "the element keeps its attributes";
  JS_Put(arguments, &thirty, "7", false);
  // Two arguments were given, so "7" lies outside the elements; looking in the property map
  // directly shows where the write went.
  EXPECT_EQ(JS_InternalProperty(arguments, "7")->real, 30) << "past the count: an ordinary property";

  ScriptValue arrayValue = kUndef;
  JS_NewArrayObject(arrayValue, nullptr, nullptr, 0, nullptr);
  QXObjectBase* const array = arrayValue.obj;
  for (const char* name : {"0", "1", "2"}) JS_Put(array, &thirty, name, false);
  EXPECT_EQ(Length(array), 3);
  EXPECT_TRUE(JS_Delete(array, "01", false)) << "digits are read as a decimal number";
  EXPECT_EQ(Own(array, "1").Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Length(array), 3);
  // Index 5 is past the three elements and answers false, although deleting an absent ordinary
  // name answers true. Digits are judged against the element count first.
  EXPECT_FALSE(JS_Delete(array, "5", false));

  QXObjectBase* const o = Plain();
  const ScriptValue undefined = kUndef;
  o->SetProperty("u", &undefined, kAttrEnumerable);
  JS_Put(o, &thirty, "u", false);
  EXPECT_EQ(Own(o, "u").flags, kAttrAll) << "an own undefined is replaced as a new data property";
  o->SetPropertyReal("fixed", 1, kAttrWritable);
  // The last argument selects strict behaviour. Without it the refusal is a quiet false, which the
  // empty error list confirms; with it the same refusal also throws.
  EXPECT_FALSE(JS_Delete(o, "fixed", false));
  EXPECT_TRUE(s_runtimeErrors.empty());
  EXPECT_FALSE(JS_Delete(o, "fixed", true));
  EXPECT_EQ(TakeThrow(),
            "Unable to find a handler for exception TypeError: Trying to delete a non-configurable variable in a "
            "strict mode script.");
  // This works because of the write above: "u" began as enumerable only, and the Put made it a new
  // property with full attributes, configurable among them.
  EXPECT_TRUE(JS_Delete(o, "u", false));
  EXPECT_EQ(Own(o, "u").Kind(), VALUE_UNSET);
  EXPECT_TRUE(JS_Delete(o, "absent", false));
}

// A restart (shutdown, then start-up) leaves no code unit named by the old positions.
TEST_F(Objects, ARestartForgetsTheCodeTable) {
  CCode unit(-1, 0);
  QXObjectBase* const function = JS_NewScriptFunction(&unit, nullptr);
  // A copy of the handle, so that it can be looked up again after the shutdown without going
  // through the function object.
  const ScriptValue position = *JS_InternalProperty(function, "[[Call_Script]]");
  ASSERT_EQ(JS_ScriptCode(&position), &unit);
  JS_Shutdown();
  EXPECT_EQ(JS_ScriptCode(&position), nullptr) << "a freed unit would be called";
  // Start-up runs again because the fixture's TearDown does its own shutdown and expects a model
  // that is up.
  JS_Startup();
}

// The global scope chain: the global object, then "oz"; accessors through their getter and
// setter; deletes only of removable variables.
int g_getterCalls = 0;
// Used as a getter that should run and as a routine that must not, with the counter telling which
// happened. It frees the old content of result first, since assigning the fields directly would
// drop a reference that result held.
void CountingGetter(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ++g_getterCalls;
  ScriptValue_Free(&result);
  result.real = 42;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

// Variables are addressed by the id of their name. Reads go from the global object to the scope
// object behind it, and a write to an unknown name creates the variable on the global object.
TEST_F(Objects, ScopeChain) {
  const int id = Code_Variable_FindOrAdd("scopeTestVariable");
  ScriptValue out = kMissing;
  // An unknown variable answers false and reports nothing; turning that into an error is left to
  // the caller.
  EXPECT_FALSE(Variable_Scope_Get(id, kArrayNoIndex, &out));
  const ScriptValue five = Real(5);
  Variable_Scope_Set(id, kArrayNoIndex, &five);
  EXPECT_EQ(Own(global_, "scopeTestVariable").real, 5) << "a new variable goes into the global object";
  EXPECT_EQ(Own(global_, "scopeTestVariable").flags, kAttrAll);
  ASSERT_TRUE(Variable_Scope_Get(id, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 5);
  // The delete succeeds because a variable made by a write gets full attributes, so it is
  // configurable.
  EXPECT_TRUE(Variable_Scope_Delete(id, kArrayNoIndex));
  EXPECT_FALSE(Variable_Scope_Get(id, kArrayNoIndex, &out));

  // A name only "oz" holds is found through the global object's outer scope.
  const int parse = Code_Variable_FindOrAdd("@@typeof@@");
  ASSERT_TRUE(Variable_Scope_Get(parse, kArrayNoIndex, &out));
  EXPECT_EQ(out.Kind(), VALUE_OBJECT);
  EXPECT_EQ(out.obj, Own(g_JSBuiltinScope, "@@typeof@@").obj);
  EXPECT_FALSE(Variable_Scope_Delete(Code_Variable_FindOrAdd("NaN"), kArrayNoIndex)) << "NaN is not removable";
  EXPECT_TRUE(std::isnan(Own(global_, "NaN").real));

  QXObjectBase* const pair = JS_NewAccessorPair();
  ScriptValue* const getter = pair->GetSlotDirect(0);
  getter->obj = JS_NewNativeFunction(CountingGetter, 0, false);
  // Slot 0 is the getter's side and slot 1 the setter's. Slot 1 stays unset, which makes the
  // property read-only for the write tried below.
  getter->kind = VALUE_ACCESSOR;
  global_->SetPropertyObject("scopeTestAccessor", pair, kAttrAll);
  g_getterCalls = 0;
  ASSERT_TRUE(Variable_Scope_Get(Code_Variable_FindOrAdd("scopeTestAccessor"), kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 42);
  EXPECT_EQ(g_getterCalls, 1);
  Variable_Scope_Set(Code_Variable_FindOrAdd("scopeTestAccessor"), kArrayNoIndex, &five);
  EXPECT_TRUE(JS_IsAccessorPair(JS_InternalProperty(global_, "scopeTestAccessor")))
      << "a setter-less accessor is not replaced by the write";
}

// A property's text read through the scope chain or as a global is the reader's own counted copy:
// freeing it leaves the property's text alive. Copied without a reference, each read's free took
// one the property held, and the text was released under it.
TEST_F(Objects, ReadsOfAPropertysTextAreCountedCopies) {
  ScriptValue text = kMissing;
  ScriptValue_SetString(&text, "kept text");
  const int id = Code_Variable_FindOrAdd("scopeTestText");
  Variable_Scope_Set(id, kArrayNoIndex, &text);
  // With the test's own reference gone the property holds the only one, so the count must be 2
  // while a read's copy is alive and 1 after it is freed.
  ScriptValue_Free(&text);
  for (int read = 0; read < 3; ++read) {
    ScriptValue out = kMissing;
    ASSERT_TRUE(Variable_Scope_Get(id, kArrayNoIndex, &out));
    ASSERT_EQ(out.Kind(), VALUE_STRING);
    EXPECT_EQ(out.str->refCount, 2) << "the property's reference and the reader's";
    ScriptValue_Free(&out);
  }
  const ScriptValue stored = Own(global_, "scopeTestText");
  ASSERT_EQ(stored.Kind(), VALUE_STRING);
  // Own adds no reference for the value it answers, so the count is the property's alone and
  // stored must not be freed.
  EXPECT_EQ(stored.str->refCount, 1);
  EXPECT_STREQ(ScriptValue_GetStringText(&stored), "kept text");
  EXPECT_TRUE(Variable_Scope_Delete(id, kArrayNoIndex));
}

// The collector keeps what only the model's well-known objects and the thrown value hold.
TEST_F(Objects, CollectorKeepsTheModelsRoots) {
  QXObjectBase* const thrown = Plain();
  ScriptValue value = ObjectValue(thrown);
  // The thrown value gets a reference of its own, so it is freed like any other value at the end
  // of the test.
  ScriptValue_Install(&JS_ThrownValue, ScriptValue_TakeReference(value));
  QXObjectBase* const prototype = Plain();
  g_JSNumberPrototype = prototype;
  QXObjectBase* const loose = Plain();
  EXPECT_FALSE(VM_CollectGarbage(thrown));
  EXPECT_FALSE(VM_CollectGarbage(prototype));
  EXPECT_FALSE(VM_CollectGarbage(g_JSObjectPrototype));
  // No root reaches loose, only this local variable, which the collector does not see. True means
  // that the object is gone, so the pointer must not be used afterwards.
  EXPECT_TRUE(VM_CollectGarbage(loose));
  // Both roots are global and outlive the test; left set, they would go on holding this test's
  // objects.
  ScriptValue_FreeToUndefined(&JS_ThrownValue);
  g_JSNumberPrototype = nullptr;
}

// A built-in function's name that no variable holds reads the scope object's function object:
// callable through its checked routine handle, never an object holding a routine's address. A
// call property whose handle names nothing is an error, and nothing is called.
TEST_F(Objects, BuiltinNamesReadTheScopeObjectsFunctions) {
  const int id = Code_Variable_FindOrAdd("@@typeof@@");
  // Enough slots for the variable to have one of its own: an id four above the base needs five,
  // numbered 0 to 4. The slot stays unset, so the read has to go on to the outer scope.
  const int slots = id - kVariableSlotBase + 1;
  QXObjectBase* const slotted = QXObjectBase::Acquire(slots, VALUE_UNSET, true);
  slotted->SetPropertyReal("[[Extensible]]", 1.0, 0);
  slotted->SetOuterScope(g_JSBuiltinScope);
  Variable_SetGlobalObject(slotted, slots);
  ScriptValue out = kMissing;
  const bool found = Variable_Global_Get(id, kArrayNoIndex, &out);
  // The fixture's global object goes back before anything is asserted, since a failed assertion
  // leaves the test at once and would leave the slotted object in place.
  Variable_SetGlobalObject(global_, 0);
  ASSERT_TRUE(found);
  ASSERT_EQ(out.Kind(), VALUE_OBJECT);
  EXPECT_EQ(out.obj, Own(g_JSBuiltinScope, "@@typeof@@").obj);
  EXPECT_TRUE(JS_IsCallable(&out));
  int call = -1;
  ASSERT_TRUE(Code_Function_Find("@@typeof@@", &call));
  BuiltinFunctionBody registered = nullptr;
  Code_Function_GetInfo(call, nullptr, &registered, nullptr);
  const ScriptValue* const handle = JS_InternalProperty(out.obj, "[[Call_Cpp]]");
  ASSERT_NE(handle, nullptr);
  // The handle resolves to the very routine that the function table holds under this name, while
  // its stored number is a position and not the routine's address.
  EXPECT_EQ(JS_NativeRoutine(handle), registered);
  EXPECT_NE(handle->i64, reinterpret_cast<int64_t>(registered)) << "a script number holds an address";
  ScriptValue result = kUndef;
  ScriptValue one = Real(1);
  EXPECT_EQ(JS_Call(global_, &result, &out, 1, &one), 0);
  ASSERT_EQ(result.Kind(), VALUE_STRING);
  EXPECT_STREQ(ScriptValue_GetStringText(&result), "number");
  ScriptValue_Free(&result);

  // A name taken out of the scope object is no function at all.
  EXPECT_TRUE(Variable_Scope_Delete(id, kArrayNoIndex));
  out = kMissing;
  EXPECT_FALSE(Variable_Scope_Get(id, kArrayNoIndex, &out));

  // Handles that name no routine: an address, a number a script stored, a position past the table.
  g_getterCalls = 0;
  const int64_t address = reinterpret_cast<int64_t>(&CountingGetter);
  const struct {
    uint32_t kind;
    int64_t payload;
  } bad[] = {{VALUE_PTR, address}, {VALUE_PTR, 1 << 30}, {VALUE_PTR, -1}, {VALUE_REAL, 0}};
  for (const auto& row : bad) {
    // Each row gets a function object of its own, so a handle spoiled by one row cannot affect the
    // next.
    QXObjectBase* const function = JS_NewNativeFunction(CountingGetter, 0, false);
    ScriptValue* const stored = EditInPlace(function, "[[Call_Cpp]]");
    stored->kind = row.kind;
    stored->i64 = row.payload;
    result = kUndef;
    JS_CallObject(global_, &result, function, 0, nullptr);
    EXPECT_EQ(TakeThrow(),
              "Unable to find a handler for exception TypeError: function object holds an invalid "
              "routine handle")
        << row.payload;
  }
  EXPECT_EQ(g_getterCalls, 0);
  // A function called and then edited in place (no property added or removed) calls what it
  // holds now, not the routine its last call found.
  QXObjectBase* const edited = JS_NewNativeFunction(CountingGetter, 0, false);
  result = kUndef;
  JS_CallObject(global_, &result, edited, 0, nullptr);
  EXPECT_EQ(g_getterCalls, 1);
  // The call before this has made the routine known, so the edit has to be noted as a value write
  // for the next call to look at the property again. The count staying at 1 shows that the old
  // routine was not used.
  EditInPlace(edited, "[[Call_Cpp]]")->i64 = 1 << 30;
  JS_CallObject(global_, &result, edited, 0, nullptr);
  EXPECT_EQ(TakeThrow(),
            "Unable to find a handler for exception TypeError: function object holds an invalid routine handle");
  EXPECT_EQ(g_getterCalls, 1);
  // A script function has "[[Call_Cpp]]" none and calls nothing native; that is no error.
  QXObjectBase* const script = JS_NewScriptFunction(nullptr, nullptr);
  JS_CallObject(global_, &result, script, 0, nullptr);
  EXPECT_TRUE(s_runtimeErrors.empty());
}

// Built-in variables as accessor properties: the global ones on the scope object, the others on
// every instance, each side a shared function whose handle is a built-in variable's position.
double g_probeValue = 0;
// Without an instance it answers the shared g_probeValue, with one the instance's id, so the
// number read tells which of the two the accessor passed.
bool ProbeGet(CInstance* instance, int32_t, ScriptValue* result) {
  result->real = instance ? instance->m_id : g_probeValue;
  result->flags = 0;
  result->kind = VALUE_REAL;
  return true;
}
// On an instance the write lands in m_x while ProbeGet answers m_id, so reading the same property
// back does not show it; the test looks at m_x or reads it through InstanceOnlyGet.
bool ProbeSet(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance) {
    instance->m_x = static_cast<float>(value->real);
  } else {
    g_probeValue = value->real;
  }
  return true;
}
// Answers false for a null instance and leaves result alone, so a read with no instance gives no
// value.
bool InstanceOnlyGet(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  result->real = instance->m_x;
  result->flags = 0;
  result->kind = VALUE_REAL;
  return true;
}

TEST_F(Objects, BuiltinVariablesAndConstantsAsProperties) {
  // "score" and "fps" belong to the global scope, the probe names to instances.
  Variable_BuiltIn_Add("score", ProbeGet, ProbeSet, true);
  Variable_BuiltIn_Add("fps", ProbeGet, nullptr, false);
  Variable_BuiltIn_Add("objectsTestProbe", ProbeGet, ProbeSet, true);
  Variable_BuiltIn_Add("objectsTestReadOnly", InstanceOnlyGet, nullptr, false);
  Constant_AddReal("objectsTestConstant", 12);
  Constant_AddReal("objectsTestConstant", 13);
  Constant_AddReal("global", 99);
  // Start-up builds the scope object from the variable and constant tables, so the entries added
  // above appear only after a restart. The scope object is fetched after it for the same reason.
  JS_Shutdown();
  JS_Startup();
  QXObjectBase* const scope = g_JSBuiltinScope;
  EXPECT_TRUE(JS_IsGlobalBuiltinName("score"));
  EXPECT_FALSE(JS_IsGlobalBuiltinName("objectsTestProbe"));

  EXPECT_EQ(Number(scope, "objectsTestConstant"), 13) << "a later entry of a name wins";
  EXPECT_EQ(Own(scope, "objectsTestConstant").flags, kAttrEnumerable);
  EXPECT_EQ(Own(scope, "global").Kind(), VALUE_UNSET) << "a constant called global stays out";
  // The name belongs to the global object's reference to itself, which a constant of that name
  // would otherwise compete with.
  EXPECT_EQ(Own(global_, "global").obj, global_);

  ASSERT_NE(JS_InternalProperty(scope, "score"), nullptr);
  const ScriptValue score = *JS_InternalProperty(scope, "score");
  ASSERT_TRUE(JS_IsAccessorPair(&score));
  EXPECT_EQ(score.flags, kAttrEnumerable);
  g_probeValue = 7;
  EXPECT_EQ(Number(scope, "score"), 7);
  ScriptValue out = kMissing;
  ASSERT_TRUE(Variable_Scope_Get(Code_Variable_FindOrAdd("score"), kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 7) << "the global scope reaches it behind the global object";
  const ScriptValue nine = Real(9);
  Variable_Scope_Set(Code_Variable_FindOrAdd("score"), kArrayNoIndex, &nine);
  EXPECT_EQ(g_probeValue, 9);
  EXPECT_EQ(Own(global_, "score").Kind(), VALUE_UNSET) << "the write went to the setter";

  QXObjectBase* const getter = score.obj->GetSlotDirect(0)->obj;
  QXObjectBase* const setter = score.obj->GetSlotDirect(1)->obj;
  EXPECT_EQ(Length(getter), 0);
  EXPECT_EQ(Length(setter), 1);
  EXPECT_FALSE(JS_IsCallableObject(getter)) << "reached only through the accessor";
  const ScriptValue* const handle = JS_InternalProperty(getter, "[[Call_Cpp_Builtin]]");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Kind(), VALUE_PTR);
  EXPECT_GE(handle->i64, 1);
  // Each variable has two positions, one for its getter and one for its setter, counted from 1.
  // Ten variables would give handles 1 to 20.
  EXPECT_LE(handle->i64, 2 * Variable_BuiltIn_Count());
  ASSERT_NE(JS_InternalProperty(scope, "fps"), nullptr);
  const ScriptValue fps = *JS_InternalProperty(scope, "fps");
  ASSERT_TRUE(JS_IsAccessorPair(&fps));
  EXPECT_EQ(fps.obj->GetSlotDirect(1)->Kind(), VALUE_UNSET) << "a read-only variable has no setter";
  EXPECT_EQ(JS_InternalProperty(scope, "objectsTestProbe"), nullptr);

  // An instance has no hooks: the interpreter reads its property map itself and calls the pair.
  CInstance* const instance = new CInstance(0, 0, 123456, -1, false);
  // Turns an absent property into the unset value, so the checks can ask for its kind without
  // testing a pointer first.
  const auto instanceProperty = [instance](const char* name) {
    const ScriptValue* const stored = JS_InternalProperty(instance, name);
    return stored ? *stored : kMissing;
  };
  const ScriptValue probe = instanceProperty("objectsTestProbe");
  ASSERT_TRUE(JS_IsAccessorPair(&probe));
  EXPECT_EQ(probe.flags, kAttrEnumerable);
  // Asking for the getter again gives the same function object that the instance's pair holds, so
  // instances do not each get functions of their own.
  EXPECT_EQ(probe.obj->GetSlotDirect(0)->obj, JS_NewAccessorFunction(Variable_BuiltIn_Find("objectsTestProbe"), 0))
      << "the functions are shared";
  EXPECT_EQ(instanceProperty("score").Kind(), VALUE_UNSET) << "global built-ins are not the instance's";
  JS_CallGetter(instance, &out, &probe);
  EXPECT_EQ(out.real, 123456) << "the getter acts on the instance";
  const ScriptValue thirty = Real(30);
  JS_CallSetter(instance, &thirty, &probe);
  EXPECT_EQ(instance->m_x, 30);
  const ScriptValue readOnly = instanceProperty("objectsTestReadOnly");
  ASSERT_TRUE(JS_IsAccessorPair(&readOnly));
  JS_CallGetter(instance, &out, &readOnly);
  EXPECT_EQ(out.real, 30);
  JS_CallSetter(instance, &nine, &readOnly);
  EXPECT_EQ(instance->m_x, 30) << "no setter, no write";

  // The instance's accessor moved onto a plain object acts on no instance.
  QXObjectBase* const plain = Plain();
  plain->SetPropertyObject("borrowed", readOnly.obj, kAttrEnumerable);
  ScriptValue borrowed;
  // The getter runs with the plain object as this. That is no instance, so InstanceOnlyGet writes
  // no value and the read gives undefined, not the 30 still held by the instance that the pair
  // came from.
  JS_Get(plain, &borrowed, "borrowed");
  EXPECT_EQ(borrowed.Kind(), VALUE_UNDEFINED);
  delete instance;

  // A built-in handle past the table is an error, not a call.
  QXObjectBase* const forged = JS_NewAccessorPair();
  ScriptValue* const side = forged->GetSlotDirect(0);
  // Accessor functions are shared, so this is the getter that "score" itself uses. After the edit
  // below "score" holds the bad handle too, and reads of it belong before this point.
  side->obj = JS_NewAccessorFunction(Variable_BuiltIn_Find("score"), 0);
  side->kind = VALUE_ACCESSOR;
  // The last valid position is twice the number of variables; this is the first one past it.
  EditInPlace(side->obj, "[[Call_Cpp_Builtin]]")->i64 = 2 * Variable_BuiltIn_Count() + 1;
  const ScriptValue forgedValue = ObjectValue(forged);
  g_probeValue = 5;
  JS_CallGetter(global_, &out, &forgedValue);
  EXPECT_EQ(TakeThrow(),
            "Unable to find a handler for exception TypeError: function object holds an invalid "
            "routine handle");
}

// The resource object: every existing resource's name to its index, enumerable, read-only.
TEST_F(Objects, ResourceObject) {
  const int32_t path = Path_Add();
  const int32_t gone = Path_Add();
  // The name is copied into a string of the test's own before the path is deleted, so that the
  // later lookup does not rely on the path's storage.
  const std::string goneName = Path_Name(gone);
  ASSERT_TRUE(Path_Delete(gone));
  const int32_t room = Room_Add();
  // The object is built from the resources present at this moment. The fixture's start-up ran
  // before these were added, so it has to be built here, after the additions and the delete.
  JS_InitResourceObject();
  const ScriptValue resource = Own(global_, "resource");
  ASSERT_EQ(resource.Kind(), VALUE_OBJECT);
  EXPECT_EQ(resource.flags, kAttrEnumerable);
  EXPECT_EQ(Number(resource.obj, Path_Name(path)), path);
  EXPECT_EQ(Number(resource.obj, Room_Name(room)), room);
  EXPECT_EQ(Own(resource.obj, Room_Name(room)).flags, kAttrEnumerable);
  EXPECT_EQ(Own(resource.obj, goneName.c_str()).Kind(), VALUE_UNSET);
  const ScriptValue other = Real(1);
  // The write is not strict, so it is refused without a throw, and the index read next is
  // unchanged.
  JS_Put(resource.obj, &other, Path_Name(path), false);
  EXPECT_EQ(Number(resource.obj, Path_Name(path)), path) << "not writable";
  // Paths and rooms are global tables, not part of the global object, so TearDown does not remove
  // them and the test has to.
  Path_Delete(path);
  Room_FreeAll();
}

}  // namespace
