// The property model: own lookups through hooks on the chain, define with its attribute rules,
// descriptor objects, [[CanPut]].
#include "Files/javascript/Properties.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Files/Buffer/Crc32.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/VariableList.h"
#include "Files/VM/VM.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Objects.h"

namespace {

// Fixture for tests that build their objects by hand, with only the object-model flag set and no
// start-up run. Whatever a test needs on a chain, such as a prototype, a hook or an attribute, it
// has to put there itself.
class Properties : public ::testing::Test {
 protected:
  void SetUp() override { g_ObjectModelMode = true; }
  // g_ObjectModelMode is global and would leak into other tests. It stays on until the collection
  // and the free list are done, so the clean-up runs in the same mode in which the objects were
  // made.
  void TearDown() override {
    VM_CollectGarbage(nullptr);
    QXObjectBase::DeleteFreeList();
    g_ObjectModelMode = false;
  }

  // A bare object: only the given prototype (null for none) and, when asked, "[[Extensible]]" 1.
  static QXObjectBase* Bare(QXObjectBase* prototype, bool extensible) {
    // An end of chain is written as an explicit null "[[Prototype]]", while a closed object simply
    // lacks "[[Extensible]]" instead of holding 0. Absence therefore has to count as not
    // extensible.
    ScriptValue made{};
    ScriptValue_NewObject(&made);
    if (prototype) {
      made.obj->SetPropertyObject("[[Prototype]]", prototype, 0);
    } else {
      made.obj->SetPropertyNull("[[Prototype]]", 0);
    }
    if (extensible) made.obj->SetPropertyReal("[[Extensible]]", 1.0, 0);
    return made.obj;
  }
  // The attributes travel in the value's flags, so one helper serves both as the current property
  // and as the descriptor of a define.
  static ScriptValue Real(double number, uint32_t attributes) {
    ScriptValue value{};
    value.real = number;
    value.flags = attributes;
    value.kind = VALUE_REAL;
    return value;
  }
  // The result starts uninitialised, so JS_GetOwnProperty has to fill in the kind even when it
  // finds nothing. The tests tell a missing property by VALUE_UNSET.
  static ScriptValue Own(QXObjectBase* object, const char* name) {
    ScriptValue own;
    JS_GetOwnProperty(object, &own, name);
    return own;
  }
};

// Only the prototype carries a hook. Looking up an own property of the derived object must find
// that hook along the chain, yet run it on the derived object: x gives 3, while y, which lies in
// the prototype's map, stays unset.
TEST_F(Properties, HookOnThePrototypeGetsTheDerivedObject) {
  QXObjectBase* const prototype = Bare(nullptr, true);
  JS_SetGetOwnPropertyHook(prototype, JS_DefaultGetOwnProperty);
  QXObjectBase* const derived = Bare(prototype, true);
  derived->SetPropertyReal("x", 3.0, kAttrAll);
  prototype->SetPropertyReal("y", 4.0, kAttrAll);
  EXPECT_EQ(Own(derived, "x").real, 3.0) << "the hook read the derived object's own map";
  EXPECT_EQ(Own(derived, "y").Kind(), VALUE_UNSET) << "y is not the derived object's own";
  ScriptValue found;
  JS_GetPropertyOnChain(derived, &found, "y");
  EXPECT_EQ(found.real, 4.0);
  JS_GetPropertyOnChain(derived, &found, "z");
  EXPECT_EQ(found.Kind(), VALUE_UNSET) << "a chain ending in null gives unset, not undefined";
  // A null hook stops the lookup where it is found.
  JS_SetGetOwnPropertyHook(derived, nullptr);
  // The 3 is still in the derived object's map. The null hook is nearer than the working one on
  // the prototype, so the search ends there and nothing reads the map.
  EXPECT_EQ(Own(derived, "x").Kind(), VALUE_UNSET);
}

// JS_DefineOwnProperty answers 1 when the definition is accepted. A refusal gives 0 without the
// throw flag and 2 with it.
TEST_F(Properties, DefineRules) {
  QXObjectBase* const closed = Bare(nullptr, false);
  JS_SetGetOwnPropertyHook(closed, JS_DefaultGetOwnProperty);
  const ScriptValue five = Real(5, kAttrEnumerable | kAttrWritable);
  EXPECT_EQ(JS_DefineOwnProperty(closed, "a", &five, false), 0) << "no [[Extensible]] on the chain";
  EXPECT_EQ(JS_DefineOwnProperty(closed, "a", &five, true), 2);

  QXObjectBase* const object = Bare(nullptr, true);
  JS_SetGetOwnPropertyHook(object, JS_DefaultGetOwnProperty);
  ASSERT_EQ(JS_DefineOwnProperty(object, "a", &five, false), 1);
  EXPECT_EQ(Own(object, "a").flags, kAttrEnumerable | kAttrWritable) << "exactly the descriptor's attributes";

  struct Case {
    const char* what;
    ScriptValue current, descriptor;
    int expected;  // with the throw flag set
    double after;
  } const cases[] = {
      {"fixed real, same value and attributes", Real(1, 0), Real(1, 0), 1, 1},
      {"fixed real, other value", Real(1, 0), Real(2, 0), 2, 1},
      {"fixed real made writable", Real(1, 0), Real(1, kAttrWritable), 2, 1},
      {"fixed, raising enumerable", Real(1, kAttrWritable), Real(1, kAttrEnumerable | kAttrWritable), 2, 1},
      {"fixed, dropping enumerable", Real(1, kAttrEnumerable | kAttrWritable), Real(3, kAttrWritable), 1, 3},
      {"fixed, made configurable", Real(1, kAttrWritable), Real(1, kAttrWritable | kAttrConfigurable), 2, 1},
      {"configurable, anything", Real(1, kAttrConfigurable), Real(9, 0), 1, 9},
  };
  // SetProperty puts the current state in place without the define rules, so no row depends on the
  // one before. The second define then meets what the first one left. In the last row the first
  // call turns a configurable 1 into a fixed 9, and the second passes because value and attributes
  // are now the same, as in the first row.
  for (const Case& c : cases) {
    ScriptValue current = c.current;
    object->SetProperty("p", &current, c.current.flags);
    EXPECT_EQ(JS_DefineOwnProperty(object, "p", &c.descriptor, true), c.expected) << c.what;
    EXPECT_EQ(JS_DefineOwnProperty(object, "p", &c.descriptor, false), c.expected == 2 ? 0 : 1) << c.what;
    EXPECT_EQ(Own(object, "p").real, c.after) << c.what;
  }
  // Two bools are never the same value: a fixed bool can never be redefined.
  ScriptValue flag = Real(1, 0);
  // Only the kind changes, the number stays 1. The descriptor below is the very value just stored,
  // and with equal attributes it is still refused, where a fixed real in the same position is
  // accepted.
  flag.kind = VALUE_BOOL;
  object->SetProperty("b", &flag, 0);
  EXPECT_EQ(JS_DefineOwnProperty(object, "b", &flag, true), 2);
}

// JS_ToPropertyDescriptor gives 0 when it has built a descriptor in its first argument and 1 when
// it refuses the source. The kAttrAll used here belongs to the source's own members and must not
// show up in the result.
TEST_F(Properties, DescriptorObjects) {
  QXObjectBase* const source = JS_NewPlainObjectRaw();
  ScriptValue value{};
  value.obj = source;
  value.kind = VALUE_OBJECT;
  ScriptValue out{};
  source->SetPropertyReal("value", 7, kAttrAll);
  source->SetPropertyBool("enumerable", true, kAttrAll);
  ASSERT_EQ(JS_ToPropertyDescriptor(&out, &value), 0);
  EXPECT_EQ(out.real, 7.0);
  // "writable" and "configurable" are absent from the source and count as false, so only the
  // enumerable bit is set.
  EXPECT_EQ(out.flags, kAttrEnumerable);
  ScriptValue undefined{};
  undefined.kind = VALUE_UNDEFINED;
  // The getter is undefined on purpose: the mere presence of "get" clashes with "value", whatever
  // it holds.
  source->SetProperty("get", &undefined, kAttrAll);
  EXPECT_EQ(JS_ToPropertyDescriptor(&out, &value), 1) << "\"get\" beside \"value\"";

  QXObjectBase* const accessor = JS_NewPlainObjectRaw();
  value.obj = accessor;
  accessor->SetPropertyReal("get", 5, kAttrAll);
  EXPECT_EQ(JS_ToPropertyDescriptor(&out, &value), 1) << "a getter that is a number";
  // This replaces the number 5 from the refused case. An undefined getter is acceptable, and "set"
  // is still missing.
  accessor->SetProperty("get", &undefined, kAttrAll);
  accessor->SetPropertyBool("configurable", true, kAttrAll);
  ASSERT_EQ(JS_ToPropertyDescriptor(&out, &value), 0);
  ASSERT_TRUE(JS_IsAccessorPair(&out));
  EXPECT_EQ(out.flags, kAttrConfigurable);
  // Slot 0 holds the getter and slot 1 the setter. A getter given as undefined still marks its
  // slot as an accessor, while a setter that was not given leaves its slot unset, so the two cases
  // can be told apart.
  EXPECT_EQ(out.obj->GetSlotDirect(0)->Kind(), VALUE_ACCESSOR);
  EXPECT_EQ(out.obj->GetSlotDirect(1)->Kind(), VALUE_UNSET);

  ScriptValue number{};
  number.kind = VALUE_REAL;
  EXPECT_EQ(JS_ToPropertyDescriptor(&out, &number), 1) << "not an object";
}

// The answer comes from the first property found on the chain if it is a defined one, through its
// writable attribute. Otherwise it comes from whether the object is extensible.
TEST_F(Properties, CanPut) {
  QXObjectBase* const prototype = JS_NewPlainObjectRaw();
  prototype->SetPropertyReal("fixed", 1, 0);
  prototype->SetPropertyReal("open", 1, kAttrWritable);
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  object->SetPropertyObject("[[Prototype]]", prototype, 0);
  EXPECT_FALSE(JS_CanPut(object, "fixed")) << "inherited, not writable";
  EXPECT_TRUE(JS_CanPut(object, "open"));
  EXPECT_TRUE(JS_CanPut(object, "new")) << "extensible";
  ScriptValue undefined{};
  undefined.kind = VALUE_UNDEFINED;
  object->SetProperty("fixed", &undefined, 0);
  EXPECT_TRUE(JS_CanPut(object, "fixed")) << "an own undefined is found first: extensibility answers";
  object->SetPropertyReal("mine", 1, kAttrWritable);
  EXPECT_TRUE(JS_CanPut(object, "mine"));
  // Both names below got their earlier true from extensibility, so storing 0 turns both answers
  // round. "fixed" is still the own undefined, not the prototype's property.
  object->SetPropertyReal("[[Extensible]]", 0, 0);
  EXPECT_FALSE(JS_CanPut(object, "new"));
  EXPECT_FALSE(JS_CanPut(object, "fixed"));
}

}  // namespace

namespace {

// Native functions receive their this as a CInstance pointer. The cast back is valid only where
// the caller really passed an object, as the getter call below does.
QXObjectBase* ObjectOf(CInstance* self) { return reinterpret_cast<QXObjectBase*>(self); }

// A valueOf whose answer is no primitive, which makes a conversion go on to the next method. The
// old result is freed first because the plain field writes would lose what it held.
void GiveNewObject(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_Free(&result);
  result.obj = JS_NewPlainObjectRaw();
  result.flags = 0;
  result.kind = VALUE_OBJECT;
}

// The kind is set to undefined after the free, so ScriptValue_SetString starts from a value that
// owns nothing.
void GiveSeven(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_Free(&result);
  result.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&result, "7");
}

// A getter whose answer depends on this: it can give 42 only if it was called on the object that
// holds x.
void GiveThisX(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  ScriptValue_Free(&result);
  JS_Get(ObjectOf(self), &result, "x");
}

TEST_F(Properties, ObjectsConvertThroughValueOfAndToString) {
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  object->SetPropertyObject("valueOf", JS_NewNativeFunction(GiveNewObject, 0, false), 6);
  object->SetPropertyObject("toString", JS_NewNativeFunction(GiveSeven, 0, false), 6);
  ScriptValue value{};
  value.obj = object;
  value.kind = VALUE_OBJECT;
  ScriptValue number{};
  // The number takes two steps: valueOf gives an object and is passed over, then toString gives
  // the text "7", which is converted to 7.
  ASSERT_EQ(JS_ToNumber(&number, &value), 0);
  EXPECT_EQ(number.Kind(), VALUE_REAL);
  EXPECT_EQ(number.real, 7.0) << "valueOf gave an object, so toString's \"7\"";
  ScriptValue text{};
  ASSERT_EQ(JS_ToString(&text, &value), 0);
  EXPECT_STREQ(ScriptValue_GetStringText(&text), "7");
  ScriptValue_Free(&text);

  QXObjectBase* const bare = JS_NewPlainObjectRaw();
  value.obj = bare;
  EXPECT_EQ(JS_ToNumber(&number, &value), 1) << "no valueOf nor toString";
}

TEST_F(Properties, AccessorPropertiesReadThroughTheirGetter) {
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  object->SetPropertyReal("x", 42, kAttrAll);
  // An accessor property is stored as an ordinary object value that happens to be a pair. Filling
  // slot 0 takes both the function and the VALUE_ACCESSOR kind, and slot 1 stays empty, so y has
  // no setter.
  QXObjectBase* const pair = JS_NewAccessorPair();
  pair->GetSlotDirect(0)->obj = JS_NewNativeFunction(GiveThisX, 0, false);
  pair->GetSlotDirect(0)->kind = VALUE_ACCESSOR;
  object->SetPropertyObject("y", pair, kAttrConfigurable);
  ScriptValue read;
  JS_Get(object, &read, "y");
  EXPECT_EQ(read.real, 42.0) << "the getter ran with the object as this";
  JS_GetOwnProperty(object, &read, "y");
  EXPECT_EQ(read.real, 42.0) << "the default own hook reads through the getter too";
}

// [[Put]] of an own data property writes in one step what the general path would: a counted
// copy, the attributes kept; a read-only, undefined or accessor property and an object with
// its own hook take the general path.
TEST_F(Properties, PutOfAnOwnDataPropertyKeepsTheGeneralRules) {
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  object->SetPropertyReal("w", 1, kAttrWritable);
  object->SetPropertyReal("fixed", 1, kAttrEnumerable);
  ScriptValue text{};
  text.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&text, "kept");
  JS_Put(object, &text, "w", false);
  // The caller's hold on the text ends here, before the property is read. If the put had only
  // copied the pointer, the stored value would be dangling.
  ScriptValue_Free(&text);
  EXPECT_STREQ(ScriptValue_GetStringText(JS_InternalProperty(object, "w")), "kept") << "a counted copy";
  // The value came with no attributes of its own, so the writable bit can only be the one the
  // property already had.
  EXPECT_EQ(Own(object, "w").flags, kAttrWritable);
  const ScriptValue two = Real(2, 0);
  // Without the throw flag the refused write passes silently, and only the unchanged 1 shows it.
  JS_Put(object, &two, "fixed", false);
  EXPECT_EQ(Own(object, "fixed").real, 1) << "not writable";

  // An object whose hook shows only its internal properties: the general path asks the hook,
  // which sees no own "w", so the write defines it anew with every attribute.
  const GetOwnPropertyHook internalOnly = [](QXObjectBase* o, ScriptValue* result, const char* name) {
    // Unset is the answer unless the name starts with '['. That hides "w" although it is still in
    // the map.
    result->kind = VALUE_UNSET;
    if (name[0] == '[') JS_DefaultGetOwnProperty(o, result, name);
  };
  JS_SetGetOwnPropertyHook(object, internalOnly);
  JS_Put(object, &two, "w", false);
  // JS_InternalProperty is used because Own would go through the hook and see nothing. The
  // attributes going from writable alone to kAttrAll prove that the property was defined anew and
  // not written in place.
  EXPECT_EQ(JS_InternalProperty(object, "w")->real, 2);
  EXPECT_EQ(JS_InternalProperty(object, "w")->flags, kAttrAll);
}

// The names the look-ups hash themselves (at compile time and in one pass) hash as the map does.
TEST(PropertyNames, HashAsTheMapDoes) {
  // "[[Prototype]]" is 2 + 9 + 2 characters. The check runs in the compiler, so the name has to
  // stay a compile-time constant.
  static_assert(kJSPrototypeName.length == 13);
  for (const JS_Name& name :
       {kJSPrototypeName, kJSClassName, kJSExtensibleName, kJSGetOwnPropertyName, kJSDefineOwnPropertyName,
        kJSCallScriptName, kJSCallCppName, kJSCallBuiltinName, kJSLengthName}) {
    EXPECT_EQ(name.hash, CRC32_String(name.text)) << name.text;
    EXPECT_EQ(JS_HashName(name.text).hash, name.hash) << name.text;
  }
  // Empty, bytes above 127, and a name longer than the map's short-text loop.
  for (const char* text : {"", "\xC3\xA9t\xC3\xA9", "a_name_of_more_than_thirty_two_bytes_in_all_0123"}) {
    // Length and hash both count bytes: the second text has three characters but a length of 5, as
    // each accented letter takes two bytes.
    const JS_Name name = JS_HashName(text);
    EXPECT_EQ(name.hash, CRC32_String(text)) << text;
    EXPECT_EQ(name.length, std::strlen(text)) << text;
  }
}

// Look-ups remember where an object keeps its internal properties while no map changes shape:
// a value written in place, a property removed and one added are all seen at the next read.
TEST_F(Properties, RememberedPlacesFollowEveryChange) {
  QXObjectBase* const first = JS_NewPlainObjectRaw();
  QXObjectBase* const second = JS_NewPlainObjectRaw();
  first->SetPropertyReal("x", 1, kAttrAll);
  second->SetPropertyReal("x", 2, kAttrAll);
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  object->SetPropertyObject("[[Prototype]]", first, 0);
  ScriptValue read;
  // The first read gives the look-up its chance to remember the place of "[[Prototype]]". Without
  // it the changes below would have nothing stale to trip over.
  JS_Get(object, &read, "x");
  EXPECT_EQ(read.real, 1);
  object->SetPropertyObject("[[Prototype]]", second, 0);  // in place: no map changes shape
  JS_Get(object, &read, "x");
  EXPECT_EQ(read.real, 2);
  CVariableList* const map = object->PropertyMap();
  // Removing the node does change the map's shape, so a remembered place would now point at a node
  // that is gone.
  map->RemoveNode(map->FindByName("[[Prototype]]"));
  JS_Get(object, &read, "x");
  EXPECT_EQ(read.Kind(), VALUE_UNSET);
  EXPECT_EQ(JS_PrototypeOf(object), nullptr);
  object->SetPropertyObject("[[Prototype]]", first, 0);
  JS_Get(object, &read, "x");
  EXPECT_EQ(read.real, 1);
  // A hook replaced in place is the one asked next.
  JS_SetGetOwnPropertyHook(first, [](QXObjectBase*, ScriptValue* result, const char*) {
    result->real = 7;
    result->flags = 0;
    result->kind = VALUE_REAL;
  });
  JS_Get(object, &read, "x");
  EXPECT_EQ(read.real, 7);
}

}  // namespace
