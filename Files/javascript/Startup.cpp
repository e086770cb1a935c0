/*
 * Builds the script object model's starting world (the Function, global and Object objects, then
 * the remaining standard objects), and marks and drops the objects the model holds on to.
 * JS_Startup runs the steps in a fixed order: objects made before Object.prototype exists get a
 * null "[[Prototype]]", and JS_InitObject links them once it does. Well-known prototypes and
 * constructors live in g_JSModule and related globals, which the start-up steps fill, JS_MarkRoots
 * reads and JS_Shutdown clears. Engine functions, constants and global built-in variables go into
 * one scope object outside the global object, while the other built-in variables are added to each
 * instance by JS_AddInstanceBuiltins.
 */
#include "Files/javascript/Startup.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Constant.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Font/FontTable.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Script/Script.h"
#include "Files/Shader/Shader.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Timeline/Timeline.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/ArrayObject.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/Globals.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/StandardObjects.h"

// The single definition of the module's state. Names such as g_JSObjectPrototype are references to
// its fields, so assigning to them writes here.
JSModuleState g_JSModule;

namespace {

// 4 | 2 = 6: script can overwrite or delete such a property, but it is left out of enumeration
// because bit 1 is clear.
constexpr uint32_t kWC = kAttrWritable | kAttrConfigurable;

// Calling or constructing Function makes nothing: the result stays as the caller prepared it.
void Nothing(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {}

// The call body of Function.prototype. The old result is freed before its fields are overwritten,
// since overwriting first would lose whatever it held.
void Undefined(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_Free(&result);
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
}

// Each call makes a new function object, so one routine installed under several names, as
// JS_Unimplemented is, gives a separate object for each name.
void SetFunction(QXObjectBase* object, const char* name, BuiltinFunctionBody routine, int length, uint32_t attributes) {
  object->SetPropertyObject(name, JS_NewNativeFunction(routine, length, false), attributes);
}

// Slot 0 of a constructor is where JS_HasInstance looks for the prototype, so a constructor built
// here needs this call for instanceof to work. The slot is written field by field, so its old
// value has to be freed first.
void SetPrototypeSlot(QXObjectBase* constructor, QXObjectBase* prototype) {
  ScriptValue* const slot = constructor->GetSlot(0);
  ScriptValue_Free(slot);
  slot->obj = prototype;
  slot->flags = kWC;
  slot->kind = VALUE_OBJECT;
}

// The built-in variables that belong to the global scope; every other built-in variable belongs
// to each instance.
// clang-format off
constexpr const char* kGlobalBuiltinNames[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11",
    "argument12", "argument13", "argument14", "argument15", "argument2", "argument3", "argument4",
    "argument5", "argument6", "argument7", "argument8", "argument9", "argument_count",
    "argument_relative", "async_load", "background_alpha", "background_blend", "background_color",
    "background_colour", "background_foreground", "background_height", "background_hspeed",
    "background_htiled", "background_index", "background_showcolor", "background_showcolour",
    "background_visible", "background_vspeed", "background_vtiled", "background_width",
    "background_x", "background_xscale", "background_y", "background_yscale", "browser_height",
    "browser_width", "caption_health", "caption_lives", "caption_score", "current_day",
    "current_hour", "current_minute", "current_month", "current_second", "current_time",
    "current_weekday", "current_year", "cursor_sprite", "debug_mode", "delta_time", "display_aa",
    "error_last", "error_occurred", "event_action", "event_number", "event_object", "event_type",
    "fps", "fps_real", "game_display_name", "game_id", "game_project_name", "game_save_id",
    "health", "instance_count", "instance_id", "keyboard_key", "keyboard_lastchar",
    "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton", "mouse_x",
    "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid",
    "pointer_null", "program_directory", "room", "room_caption", "room_first", "room_height",
    "room_last", "room_persistent", "room_speed", "room_width", "score", "secure_mode",
    "show_health", "show_lives", "show_score", "temp_directory", "transition_color",
    "transition_kind", "transition_steps", "undefined", "view_angle", "view_current",
    "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
    "view_surface_id", "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport",
    "view_wview", "view_xport", "view_xview", "view_yport", "view_yview", "webgl_enabled",
    "working_directory"};
// clang-format on
static_assert(sizeof(kGlobalBuiltinNames) / sizeof(kGlobalBuiltinNames[0]) == 127);

// The table positions of the instance built-in variables, worked out once for a table of that
// size: every instance made in object-model mode walks them.
const std::vector<int>& InstanceBuiltinIndices() {
  // The list is returned by reference and rebuilt in place, so a caller must not keep it across a
  // change of the table's size. Only the size is compared: the list relies on names staying at
  // their positions while the count is unchanged.
  static std::vector<int> s_indices;
  // No table has -1 entries, so the first call always fills the list.
  static int s_tableCount = -1;
  const int count = Variable_BuiltIn_Count();
  if (count != s_tableCount) {
    s_indices.clear();
    for (int i = 0; i < count; ++i) {
      if (!JS_IsGlobalBuiltinName(Variable_BuiltIn_GetName(i))) s_indices.push_back(i);
    }
    s_tableCount = count;
  }
  return s_indices;
}

}  // namespace

// An exact, case-sensitive linear search. The answer splits the built-in variables in two: names
// found here go on the scope object in JS_InitGlobalObject, the others on instances. A null name
// counts as not global.
bool JS_IsGlobalBuiltinName(const char* name) {
  if (name == nullptr) return false;
  for (const char* global : kGlobalBuiltinNames) {
    if (std::strcmp(global, name) == 0) return true;
  }
  return false;
}

// Built-in variables are stored as accessor pairs, not values, so a read or write goes through the
// pair's getter or setter. That is why they carry only the enumerable bit and no writable one. A
// null instance is ignored, and an index that yields no pair is skipped.
void JS_AddInstanceBuiltins(QXObjectBase* instance) {
  if (instance == nullptr) return;
  for (const int index : InstanceBuiltinIndices()) {
    if (QXObjectBase* const pair = JS_NewBuiltinVariablePair(index)) {
      instance->SetPropertyObject(Variable_BuiltIn_GetName(index), pair, kAttrEnumerable);
    }
  }
}

// JS_Startup does not run this step. It takes the resource tables as they stand at the call, so
// resources added later are not in the object. Called before JS_InitObject, it would give the
// resource object a null "[[Prototype]]".
void JS_InitResourceObject() {
  QXObjectBase* const global = Variable_GlobalObject();
  if (global == nullptr) return;
  QXObjectBase* const resources = JS_NewPlainObjectRaw();
  // Walks indices 0 to count - 1 and asks for a name only where the index exists, so gaps left by
  // deleted resources are skipped. For example, if sprite 3 and room 5 share a name, the property
  // is first 3 and ends as 5, because rooms are added later.
  const auto add = [resources](int count, bool (*exists)(int32_t), const char* (*name)(int32_t)) {
    for (int i = 0; i < count; ++i) {
      const char* const text = exists(i) ? name(i) : nullptr;
      if (text != nullptr) resources->SetPropertyReal(text, i, kAttrEnumerable);
    }
  };
  // A name two kinds share keeps the later kind's index.
  add(Object_Count(), Object_Exists, Object_Name);
  add(Sprite_Count(), Sprite_Exists, Sprite_Name);
  add(Sound_GetCount(), Sound_Exists, Sound_GetName);
  // Sounds of this kind have no existence test of the needed signature, so a non-null sound stands
  // for one. The lambdas passed to add capture nothing, which lets them convert to plain function
  // pointers.
  add(
      Audio_GetAssetCount(), [](int32_t i) { return Audio_GetSound(i) != nullptr; }, Audio_GetName);
  add(Background_Count(), Background_Exists, Background_Name);
  add(Path_Count(), Path_Exists, Path_Name);
  add(Font_Count(), Font_Exists, Font_Name);
  add(TimeLine_Count(), TimeLine_Exists, TimeLine_Name);
  add(
      Script_Count(), [](int32_t i) { return Script_IsValid(i); }, [](int32_t i) { return Script_NameOf(i); });
  add(Room_Count(), Room_Exists, Room_Name);
  add(Shader_Count(), Shader_Exists, [](int32_t i) -> const char* {
    const CShader* const shader = Shader_Data(i);
    return shader ? shader->name : nullptr;
  });
  global->SetPropertyObject("resource", resources, kAttrEnumerable);
}

// Stands in for functions that must be present by name: a script can find and pass them around,
// but a call throws a ReferenceError and leaves the result untouched.
void JS_Unimplemented(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  JS_ThrowReferenceError("unimplemented function");
}

// Has to run before JS_InitObject, which links the prototype made here to Object.prototype. Until
// then its "[[Prototype]]" is null, because JS_NewPlainObjectRaw finds no Object.prototype yet.
void JS_InitFunction() {
  QXObjectBase* const prototype = JS_NewPlainObjectRaw();
  prototype->SetPropertyString("[[Class]]", "[[Function]]", 0);
  prototype->SetPropertyReal("[[Extensible]]", 1.0, 0);
  // Published before the first native function is made, so that code reading the global while
  // building a function object finds the prototype and not null.
  g_JSFunctionPrototype = prototype;
  SetFunction(prototype, "toString", JS_FunctionToString, 0, kWC);
  SetFunction(prototype, "apply", JS_FunctionApply, 1, kWC);
  SetFunction(prototype, "call", JS_FunctionCall, 1, kWC);
  SetFunction(prototype, "bind", JS_Unimplemented, 0, kWC);
  // Function.prototype is itself callable and returns undefined. A helper function is made only to
  // obtain a well-formed "[[Call_Cpp]]" value, which is then stored on the prototype.
  QXObjectBase* const callable = JS_NewNativeFunction(Undefined, 0, false);
  prototype->SetProperty("[[Call_Cpp]]", JS_InternalProperty(callable, "[[Call_Cpp]]"), 0);
  prototype->SetPropertyReal("length", 0, 0);

  // The Function constructor is assembled by hand from a bare object, so each internal property,
  // the construct routine, the instanceof hook and slot 0 must be set explicitly here.
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  QXObjectBase* const function = made.obj;
  function->SetPropertyObject("[[Prototype]]", prototype, 0);
  function->SetPropertyString("[[Class]]", "Function", 0);
  function->SetPropertyReal("[[Extensible]]", 1.0, 0);
  QXObjectBase* const empty = JS_NewNativeFunction(Nothing, 0, false);
  function->SetProperty("[[Call_Cpp]]", JS_InternalProperty(empty, "[[Call_Cpp]]"), 0);
  JS_SetConstructRoutine(function, Nothing);
  // JS_HasInstance compares a value's prototype chain with slot 0. Without the SetPrototypeSlot
  // call below it would return 2, on which the caller throws.
  JS_SetHasInstanceHook(function, JS_HasInstance);
  function->SetPropertyReal("length", 0, 0);
  SetPrototypeSlot(function, prototype);
  prototype->SetPropertyObject("constructor", function, 0);
  QXObjectBase* const global = Variable_GlobalObject();
  if (global != nullptr) global->SetPropertyObject("Function", function, 0);
}

// Needs JS_InitFunction to have run, and must come before JS_InitObject, which links both objects
// set up here to Object.prototype. Without a global object nothing is made and g_JSBuiltinScope
// stays null.
void JS_InitGlobalObject() {
  QXObjectBase* const global = Variable_GlobalObject();
  if (global == nullptr) return;
  // One value is reused for three constants: the kind set to real for NaN still holds for
  // Infinity, where only the number changes. Attributes 0 make all three read-only and permanent.
  ScriptValue constant{};
  constant.kind = VALUE_UNDEFINED;
  global->SetProperty("undefined", &constant, 0);
  constant.kind = VALUE_REAL;
  constant.real = std::numeric_limits<double>::quiet_NaN();
  global->SetProperty("NaN", &constant, 0);
  constant.real = std::numeric_limits<double>::infinity();
  global->SetProperty("Infinity", &constant, 0);
  SetFunction(global, "isNaN", JS_IsNaN, 0, kWC);
  SetFunction(global, "isFinite", JS_IsFinite, 0, kWC);
  SetFunction(global, "parseInt", JS_ParseInt, 0, kWC);
  SetFunction(global, "parseFloat", JS_ParseFloat, 0, kWC);
  for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"}) {
    SetFunction(global, name, JS_Unimplemented, 0, kWC);
  }
  // A placeholder: JS_InitObject replaces this null with Object.prototype.
  global->SetPropertyNull("[[Prototype]]", 0);
  global->SetPropertyString("[[Class]]", "Object", 0);
  global->SetPropertyReal("[[Extensible]]", 1.0, 0);
  // Without a hook on the object or its chain, JS_GetOwnProperty reports every name as unset, so
  // the global object needs the default hooks that plain objects get when made.
  JS_SetGetOwnPropertyHook(global, JS_DefaultGetOwnProperty);
  JS_SetDefineOwnPropertyHook(global, JS_DefaultDefineOwnProperty);

  // Filled in three passes: functions, constants, then global built-in variables. A name that
  // occurs in more than one pass keeps the last one's value.
  QXObjectBase* const scope = JS_NewPlainObjectRaw();
  for (int i = 0; i < Code_Function_Count(); ++i) {
    // The three outputs are reset for each entry, so an entry that supplies no name is skipped
    // instead of reusing the previous one's.
    const char* name = nullptr;
    BuiltinFunctionBody routine = nullptr;
    int argc = 0;
    Code_Function_GetInfo(i, &name, &routine, &argc);
    if (name == nullptr) continue;
    SetFunction(scope, name, routine, argc, kAttrEnumerable);
  }
  for (int i = 0; i < Constant_Count(); ++i) {
    const char* const name = Constant_NameAt(i);
    // The name "global" is left out because the global object itself is stored under it below.
    if (name == nullptr || std::strcmp(name, "global") == 0) continue;
    scope->SetProperty(name, Constant_ValueAt(i), kAttrEnumerable);
  }
  for (int i = 0; i < Variable_BuiltIn_Count(); ++i) {
    const char* const name = Variable_BuiltIn_GetName(i);
    if (!JS_IsGlobalBuiltinName(name)) continue;
    if (QXObjectBase* const pair = JS_NewBuiltinVariablePair(i)) scope->SetPropertyObject(name, pair, kAttrEnumerable);
  }
  global->SetPropertyObject("oz", scope, kAttrEnumerable);
  // The object holds itself, so any walk over its properties will meet it again.
  global->SetPropertyObject("global", global, kAttrEnumerable);
  // The scope chain runs from the global object to this scope and ends there.
  scope->SetOuterScope(nullptr);
  global->SetOuterScope(scope);
  g_JSBuiltinScope = scope;
}

// Must follow JS_InitFunction and JS_InitGlobalObject, since it completes the prototype links of
// their objects. Afterwards the Function constructor's chain reads Function.prototype,
// Object.prototype, null.
void JS_InitObject() {
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  QXObjectBase* const prototype = made.obj;
  // Set at once, so that plain objects made from here on get this prototype instead of null.
  g_JSObjectPrototype = prototype;
  prototype->SetPropertyNull("[[Prototype]]", kWC);
  prototype->SetPropertyString("[[Class]]", "Object", 0);
  prototype->SetPropertyReal("[[Extensible]]", 1.0, 0);
  QXObjectBase* const object = JS_NewNativeFunction(JS_ObjectCall, 0, false);
  prototype->SetPropertyObject("constructor", object, kWC);
  const struct {
    const char* name;
    BuiltinFunctionBody routine;
  } methods[] = {{"toString", JS_ObjectToString},
                 {"toLocaleString", JS_ObjectToLocaleString},
                 {"hasOwnProperty", JS_ObjectHasOwnProperty},
                 {"propertyIsEnumerable", JS_ObjectPropertyIsEnumerable},
                 {"valueOf", JS_ObjectValueOf},
                 {"isPrototypeOf", JS_ObjectIsPrototypeOf}};
  for (const auto& m : methods) SetFunction(prototype, m.name, m.routine, 0, kWC);
  JS_SetGetOwnPropertyHook(prototype, JS_DefaultGetOwnProperty);
  JS_SetDefineOwnPropertyHook(prototype, JS_DefaultDefineOwnProperty);
  object->SetPropertyReal("length", 1, 0);
  const struct {
    const char* name;
    BuiltinFunctionBody routine;
    int length;
  } functions[] = {{"getPrototypeOf", JS_ObjectGetPrototypeOf, 1},
                   {"getOwnPropertyDescriptor", JS_ObjectGetOwnPropertyDescriptor, 2},
                   {"getOwnPropertyNames", JS_ObjectGetOwnPropertyNames, 1},
                   {"create", JS_ObjectCreate, 2},
                   {"defineProperty", JS_ObjectDefineProperty, 3},
                   {"defineProperties", JS_ObjectDefineProperties, 2},
                   {"seal", JS_ObjectSeal, 1},
                   {"freeze", JS_ObjectFreeze, 1},
                   {"preventExtensions", JS_ObjectPreventExtensions, 1},
                   {"isSealed", JS_ObjectIsSealed, 1},
                   {"isFrozen", JS_ObjectIsFrozen, 1},
                   {"isExtensible", JS_ObjectIsExtensible, 1},
                   {"keys", JS_ObjectKeys, 1}};
  for (const auto& f : functions) SetFunction(object, f.name, f.routine, f.length, kWC);
  // A plain call runs JS_ObjectCall, while new runs JS_ObjectConstruct. The default construct of
  // native functions ignores its arguments, so it would not do here.
  JS_SetConstructRoutine(object, JS_ObjectConstruct);
  SetPrototypeSlot(object, prototype);
  // The objects made before Object.prototype existed.
  if (g_JSFunctionPrototype != nullptr) g_JSFunctionPrototype->SetPropertyObject("[[Prototype]]", prototype, 0);
  if (QXObjectBase* const global = Variable_GlobalObject()) {
    global->SetPropertyObject("[[Prototype]]", prototype, 0);
    global->SetPropertyObject("Object", object, 0);
  }
  // Null when JS_InitGlobalObject found no global object.
  if (g_JSBuiltinScope != nullptr) g_JSBuiltinScope->SetPropertyObject("[[Prototype]]", prototype, 0);
}

// The first three steps depend on each other in this order, and the later ones build on the
// Function and Object prototypes they leave behind.
void JS_Startup() {
  JS_InitFunction();
  JS_InitGlobalObject();
  JS_InitObject();
  JS_InitArray();
  JS_InitString();
  JS_InitMath();
  JS_InitBoolean();
  JS_InitErrors();
  // The names and constructors are read with the same index, so both arrays must list the error
  // kinds in the same order.
  if (QXObjectBase* const global = Variable_GlobalObject()) {
    for (int kind = 0; kind < JS_ERROR_KIND_COUNT; ++kind) {
      global->SetPropertyObject(kJSErrorKindNames[kind], g_JSErrorConstructors[kind], 0);
    }
  }
  JS_InitNumber();
  JS_InitDate();
  JS_InitRegExp();
  JS_InitJSON();
}

// A well-known object that is kept only in a global must be listed here, or nothing in this
// function keeps it marked, and it must be cleared in JS_Shutdown as well. Null entries are
// skipped, so calling this before start-up or after shutdown is fine.
void JS_MarkRoots(uint8_t* marks, int length) {
  const auto mark = [marks, length](QXObjectBase* object) {
    if (object != nullptr) object->Mark(marks, length);
  };
  for (QXObjectBase* object :
       {g_JSObjectPrototype, g_JSFunctionPrototype, g_JSBuiltinScope, g_JSNumberPrototype, g_JSStringPrototype,
        g_JSBooleanPrototype, g_JSArrayPrototype, g_JSDatePrototype, g_JSRegExpPrototype}) {
    mark(object);
  }
  for (QXObjectBase* object : g_JSErrorPrototypes) mark(object);
  for (QXObjectBase* object : g_JSErrorConstructors) mark(object);
  // The payload is an object pointer only for this kind; for a thrown number the same bytes would
  // be read as an address.
  if (JS_ThrownValue.Kind() == VALUE_OBJECT) mark(JS_ThrownValue.obj);
  JS_MarkAccessorFunctions(marks, length);
}

// The order matters: the globals that JS_MarkRoots reads are cleared first, so the collection
// below finds no object marked on their account. Collecting before clearing them would keep those
// objects.
void JS_Shutdown() {
  ScriptValue_FreeToUndefined(&JS_ThrownValue);
  JS_ExceptionPending = false;
  JS_Unwinding = false;
  // Iterating by reference to the pointer clears the array elements themselves, not copies of
  // them.
  for (QXObjectBase*& prototype : g_JSErrorPrototypes) prototype = nullptr;
  for (QXObjectBase*& constructor : g_JSErrorConstructors) constructor = nullptr;
  g_JSObjectPrototype = nullptr;
  g_JSFunctionPrototype = nullptr;
  g_JSBuiltinScope = nullptr;
  g_JSNumberPrototype = g_JSStringPrototype = g_JSBooleanPrototype = g_JSArrayPrototype = nullptr;
  g_JSDatePrototype = g_JSRegExpPrototype = nullptr;
  JS_ForgetAccessorFunctions();
  JS_ForgetStringIndex();
  VM_CollectGarbage(nullptr);
  // Follows the collection, so that whatever the collection puts on the free list is deleted too.
  QXObjectBase::DeleteFreeList();
  JS_ForgetScriptCodes();
}
