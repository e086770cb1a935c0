#pragma once
// The script object model's module record: the standard objects' prototypes and constructors,
// the exception in flight, the model in use, and what its fast paths remember between calls.
// The names the rest of the engine reads (g_JSObjectPrototype, JS_Unwinding, ...) are fixed
// aliases of its fields, declared beside the routines they go with. The mode and the installed
// model belong to the runtime core's part (ObjectModel.h).
#include <cstdint>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/javascript/PropertyHooks.h"

class CCode;
class QXObjectBase;

// The error kinds (JSErrorKind in Exceptions.h, which checks that the two agree).
constexpr int kJSErrorKinds = 7;

// The array JS_PlainArrayStore last found plain (null when the last array it learnt was not) and
// the write stamp (CVariableList::WriteStamp) under which it was last found so. While that stamp
// stands, the array's element store is `store` (null when it has no slot array), and `push`,
// when not null, is a function object whose call is Array.prototype "push". Neither changes
// unseen: an array's store slot is set through SetSlotObject and a function's call lies in a
// named node, both of which note their writes, and the collector moves the stamp when it takes
// objects back. Whoever takes a new stamp as the array's refreshes the store and forgets push.
struct JS_PlainArrayQuick {
  QXObjectBase* array = nullptr;
  uint64_t writeStamp = 0;
  QXObjectBase* store = nullptr;
  QXObjectBase* push = nullptr;
};

// What makes an Array "plain" (see JS_PlainArrayStore), remembered by where each deciding value
// is stored and the 16 bytes it held when it passed. The places stay good while no property map
// changes shape. Equal bytes decide alike: strings never change in place, and the hook and
// routine tables only grow. While no named node has been written either (the write stamp), no
// place has changed and none is read again: the places are map nodes, and the two sides of the
// "length" pair, which are written in place only with the write noted (a pair is filled when it
// is made, before any map holds it).
struct JS_PlainArrayShape {
  static constexpr int kMaxChain = 8;
  static constexpr int kMaxPlaces = 9 + kMaxChain;
  uint64_t stamp = 0;
  // The array that passed, the write stamp when every place last matched and its store
  // are the quick record's (JS_PlainArrayQuick).
  QXObjectBase* pair = nullptr;  // the accessor pair of "length"
  int placeCount = 0;
  const ScriptValue* places[kMaxPlaces] = {};
  ScriptValue seen[kMaxPlaces] = {};
};

// The UTF-16 units of the text a String object was last indexed in: where each unit's character
// starts, found in one pass, so reading a long text unit by unit costs a step a unit instead of a
// walk from the start. The index holds a counted reference of its text: while it names a text
// record, no other text can take that record's address.
struct JS_Utf16Index {
  ScriptValue text;
  int32_t units = 0;             // Utf16Length of the text
  std::vector<uint32_t> starts;  // byte offset of each unit's character (both units of a pair)
};

// The native function called last, and what its call resolved to. While no property map changes
// shape it still has no "[[Call_Script]]" and its "[[Call_Cpp]]" stays where it was; while that
// holds the same bytes it names the same routine (the routine table only grows). A call of the
// same function again then goes straight to the routine.
struct JS_NativeCall {
  QXObjectBase* function = nullptr;
  uint64_t stamp = 0;
  uint64_t writeStamp = 0;  // while no named node is written, "[[Call_Cpp]]" holds the same bytes
  const ScriptValue* place = nullptr;
  ScriptValue seen{};
  BuiltinFunctionBody routine = nullptr;
};

// The remembered places of JS_InternalPlace: a row per object, rows chosen by address. A place
// not looked up yet since the row was taken holds the address of the record's unknownPlace.
constexpr int kJSPlaceRows = 256;
constexpr int kJSPlaceCount = static_cast<int>(JS_Internal::Count);
struct JS_PlaceRow {
  uint64_t stamp = 0;
  QXObjectBase* object = nullptr;
  ScriptValue* places[kJSPlaceCount] = {};
};

// The hook table: a stored hook is a position here plus one (0 is the null hook).
struct JS_HookRow {
  GetOwnPropertyHook get;
  DefineOwnPropertyHook define;
  HasInstanceHook hasInstance;
};

inline constexpr ScriptValue JS_UndefinedValue() {
  ScriptValue value{};
  value.kind = VALUE_UNDEFINED;
  return value;
}

struct JSModuleState {
  // Well-known objects, null until start-up makes them.
  QXObjectBase* objectPrototype = nullptr;
  QXObjectBase* functionPrototype = nullptr;
  QXObjectBase* numberPrototype = nullptr;
  QXObjectBase* stringPrototype = nullptr;
  QXObjectBase* booleanPrototype = nullptr;
  QXObjectBase* arrayPrototype = nullptr;
  QXObjectBase* datePrototype = nullptr;
  QXObjectBase* regExpPrototype = nullptr;
  QXObjectBase* errorPrototypes[kJSErrorKinds] = {};
  QXObjectBase* errorConstructors[kJSErrorKinds] = {};
  QXObjectBase* builtinScope = nullptr;

  // The exception in flight.
  ScriptValue thrownValue = JS_UndefinedValue();
  bool exceptionPending = false;  // a thrown value is in flight until a catch finishes
  bool unwinding = false;         // the running code must give up its instruction stream

  // The native routines and script code units function objects call, by position.
  std::vector<BuiltinFunctionBody> routines;
  std::vector<CCode*> codes;
  JS_NativeCall lastNativeCall;

  // Property look-up: the remembered internal places and the hook table.
  JS_PlaceRow placeRows[kJSPlaceRows];
  ScriptValue unknownPlace{};
  std::vector<JS_HookRow> hooks;

  // Strings and arrays.
  JS_Utf16Index utf16Index{JS_UndefinedValue(), 0, {}};
  // The one-character strings the String hook answers: lookups are views, so the hook keeps the
  // last text it made alive until its next answer.
  ScriptValue stringUnit = JS_UndefinedValue();
  JS_PlainArrayShape plainArray;
  JS_PlainArrayQuick plainArrayQuick;
};
extern JSModuleState g_JSModule;
