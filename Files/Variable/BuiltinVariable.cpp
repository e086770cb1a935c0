#include "Files/Variable/BuiltinVariable.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Runner/Error.h"
#include "Files/Script/Script.h"
#include "Files/Support/MessageBox.h"
#include "Platform/MemoryManager.h"

namespace {

BuiltinVariable g_table[kBuiltinVariableCapacity];
int g_count = 0;

// ---- The variables that need nothing of the game world -------------------------------------

constexpr int kMaxArgumentIndex = 15;

void SetResultReal(ScriptValue* result, double real) {
  result->kind = VALUE_REAL;
  result->flags = 0;
  result->real = real;
}

void SetResultSpecial(ScriptValue* result, uint32_t kind, int64_t payload) {
  ScriptValue_FreeToUndefined(result);
  result->kind = kind;
  result->flags = 0;
  result->i64 = payload;
}

bool GetArgument(CInstance*, int32_t index, ScriptValue* result) {
  if (index < 0 || index >= g_ScriptArgumentCount || !g_ScriptArguments) {
    Error_Report("illegal access of argument, argument is not provided to script", true);
    return false;
  }
  *result = g_ScriptArguments[index];
  return true;
}

// The clamp lets a write reach argument 15 whatever the call passed; a position the call did
// not pass has no value behind it, so such a write is refused.
bool SetArgument(CInstance*, int32_t index, const ScriptValue* value) {
  const int position = index < 0 || index > kMaxArgumentIndex ? 0 : index;
  if (position >= g_ScriptArgumentCount || !g_ScriptArguments) return false;
  g_ScriptArguments[position] = *value;
  return true;
}

template <int N>
bool GetArgumentN(CInstance*, int32_t index, ScriptValue* result) {
  if (g_ScriptArgumentCount <= N || !g_ScriptArguments) {
    ScriptValue_FreeToUndefined(result);
    return true;
  }
  return Variable_ReadIndexed(result, &g_ScriptArguments[N], index);
}

template <int N>
bool SetArgumentN(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_ScriptArgumentCount <= N || !g_ScriptArguments) return false;
  Variable_WriteIndexed(&g_ScriptArguments[N], value, index);
  return true;
}

bool GetArgumentCount(CInstance*, int32_t, ScriptValue* result) {
  SetResultReal(result, g_ScriptArgumentCount);
  return true;
}

bool GetPointerInvalid(CInstance*, int32_t, ScriptValue* result) {
  SetResultSpecial(result, VALUE_PTR, -1);
  return true;
}

bool GetPointerNull(CInstance*, int32_t, ScriptValue* result) {
  SetResultSpecial(result, VALUE_PTR, 0);
  return true;
}

bool GetUndefined(CInstance*, int32_t, ScriptValue* result) {
  ScriptValue_FreeToUndefined(result);
  return true;
}

bool GetNull(CInstance*, int32_t, ScriptValue* result) {
  SetResultSpecial(result, VALUE_NULL, 0);
  return true;
}

bool GetZero(CInstance*, int32_t, ScriptValue* result) {
  SetResultReal(result, 0.0);
  return true;
}

bool GetOne(CInstance*, int32_t, ScriptValue* result) {
  SetResultReal(result, 1.0);
  return true;
}

bool IgnoreWrite(CInstance*, int32_t, const ScriptValue*) { return true; }

bool GetGameGuid(CInstance*, int32_t, ScriptValue* result) {
  ScriptValue_SetString(result, nullptr);
  return true;
}

bool GetErrorOccurred(CInstance*, int32_t, ScriptValue* result) {
  SetResultReal(result, Error_Occurred() ? 1.0 : 0.0);
  return true;
}

bool SetErrorOccurred(CInstance*, int32_t, const ScriptValue* value) {
  Error_SetOccurred(value->real >= 0.5);
  return true;
}

bool GetErrorLast(CInstance*, int32_t, ScriptValue* result) {
  ScriptValue_SetString(result, Error_LastText());
  return true;
}

bool SetErrorLast(CInstance*, int32_t, const ScriptValue* value) {
  Error_SetLastText(value->Kind() == VALUE_STRING ? ScriptValue_GetStringText(value) : nullptr);
  return true;
}

// ---- The variables of the game world -------------------------------------------------------

struct Registration {
  const char* name;
  BuiltinVariableGetter getter;  // null: not built yet
  BuiltinVariableSetter setter;  // null: read-only
  bool settable;                 // for the ones not built yet: whether the variable is writable
};

template <int Id>
bool GetNotBuilt(CInstance*, int32_t, ScriptValue*);
template <int Id>
bool SetNotBuilt(CInstance*, int32_t, const ScriptValue*);

constexpr bool R = false;  // read-only
constexpr bool W = true;   // settable

#define WORLD(name, settable) {name, nullptr, nullptr, settable}
#define ARGN(n) {"argument" #n, GetArgumentN<n>, SetArgumentN<n>, W}

// Registration order is id order.
const Registration kRegistrations[] = {
    WORLD("x", W), WORLD("y", W), WORLD("xprevious", W), WORLD("yprevious", W), WORLD("xstart", W),
    WORLD("ystart", W), WORLD("hspeed", W), WORLD("vspeed", W), WORLD("direction", W), WORLD("speed", W),
    WORLD("friction", W), WORLD("gravity", W), WORLD("gravity_direction", W), WORLD("object_index", R),
    WORLD("id", R), WORLD("alarm", W), WORLD("solid", W), WORLD("visible", W), WORLD("persistent", W),
    WORLD("depth", W), WORLD("bbox_left", R), WORLD("bbox_right", R), WORLD("bbox_top", R),
    WORLD("bbox_bottom", R), WORLD("sprite_index", W), WORLD("image_index", W), WORLD("image_single", W),
    WORLD("image_number", R), WORLD("sprite_width", R), WORLD("sprite_height", R), WORLD("sprite_xoffset", R),
    WORLD("sprite_yoffset", R), WORLD("image_xscale", W), WORLD("image_yscale", W), WORLD("image_angle", W),
    WORLD("image_alpha", W), WORLD("image_blend", W), WORLD("image_speed", W), WORLD("mask_index", W),
    WORLD("path_index", R), WORLD("path_position", W), WORLD("path_positionprevious", W), WORLD("path_speed", W),
    WORLD("path_scale", W), WORLD("path_orientation", W), WORLD("path_endaction", W), WORLD("timeline_index", W),
    WORLD("timeline_position", W), WORLD("timeline_speed", W), WORLD("timeline_running", W),
    WORLD("timeline_loop", W), WORLD("async_load", R), WORLD("phy_rotation", W), WORLD("phy_position_x", W),
    WORLD("phy_position_y", W), WORLD("phy_angular_velocity", W), WORLD("phy_linear_velocity_x", W),
    WORLD("phy_linear_velocity_y", W), WORLD("phy_speed_x", W), WORLD("phy_speed_y", W),
    WORLD("phy_angular_damping", W), WORLD("phy_linear_damping", W), WORLD("phy_bullet", W),
    WORLD("phy_fixed_rotation", W), WORLD("phy_active", W), WORLD("phy_mass", R), WORLD("phy_inertia", R),
    WORLD("phy_com_x", R), WORLD("phy_com_y", R), WORLD("phy_speed", R), WORLD("phy_dynamic", R),
    WORLD("phy_kinematic", R), WORLD("phy_sleeping", R), WORLD("phy_position_xprevious", R),
    WORLD("phy_position_yprevious", R), WORLD("phy_collision_points", R), WORLD("phy_collision_x", R),
    WORLD("phy_collision_y", R), WORLD("phy_col_normal_x", R), WORLD("phy_col_normal_y", R),
    WORLD("display_aa", R), WORLD("delta_time", R), {"webgl_enabled", GetOne, nullptr, R}, WORLD("layer", W),
    // Global variables.
    WORLD("argument_relative", R), {"argument", GetArgument, SetArgument, W}, ARGN(0), ARGN(1), ARGN(2),
    ARGN(3), ARGN(4), ARGN(5), ARGN(6), ARGN(7), ARGN(8), ARGN(9), ARGN(10), ARGN(11), ARGN(12), ARGN(13),
    ARGN(14), ARGN(15), {"argument_count", GetArgumentCount, nullptr, R}, WORLD("debug_mode", R),
    {"pointer_invalid", GetPointerInvalid, nullptr, R}, {"pointer_null", GetPointerNull, nullptr, R},
    {"undefined", GetUndefined, nullptr, R}, {"null", GetNull, nullptr, R}, WORLD("room", W),
    WORLD("room_first", R), WORLD("room_last", R), WORLD("transition_kind", W),
    {"transition_steps", GetZero, IgnoreWrite, W}, WORLD("score", W), WORLD("lives", W), WORLD("health", W),
    WORLD("game_id", R), {"game_guid", GetGameGuid, nullptr, R}, WORLD("game_display_name", R),
    WORLD("game_project_name", R), WORLD("game_save_id", R), WORLD("working_directory", R),
    WORLD("temp_directory", R), WORLD("program_directory", R), WORLD("instance_count", R),
    WORLD("instance_id", R), WORLD("room_width", W), WORLD("room_height", W), WORLD("room_caption", W),
    WORLD("room_speed", W), WORLD("room_persistent", W), WORLD("background_color", W),
    WORLD("background_showcolor", W), WORLD("background_colour", W), WORLD("background_showcolour", W),
    WORLD("background_visible", W), WORLD("background_foreground", W), WORLD("background_index", W),
    WORLD("background_x", W), WORLD("background_y", W), WORLD("background_width", R),
    WORLD("background_height", R), WORLD("background_htiled", W), WORLD("background_vtiled", W),
    WORLD("background_xscale", W), WORLD("background_yscale", W), WORLD("background_hspeed", W),
    WORLD("background_vspeed", W), WORLD("background_blend", W), WORLD("background_alpha", W),
    WORLD("view_enabled", W), WORLD("view_current", R), WORLD("view_visible", W), WORLD("view_xview", W),
    WORLD("view_yview", W), WORLD("view_wview", W), WORLD("view_hview", W), WORLD("view_xport", W),
    WORLD("view_yport", W), WORLD("view_wport", W), WORLD("view_hport", W), WORLD("view_angle", W),
    WORLD("view_hborder", W), WORLD("view_vborder", W), WORLD("view_hspeed", W), WORLD("view_vspeed", W),
    WORLD("view_object", W), WORLD("view_surface_id", W), WORLD("view_camera", W), WORLD("mouse_x", R),
    WORLD("mouse_y", R), WORLD("mouse_button", W), WORLD("mouse_lastbutton", W), WORLD("keyboard_key", W),
    WORLD("keyboard_lastkey", W), WORLD("keyboard_lastchar", W), WORLD("keyboard_string", W),
    WORLD("cursor_sprite", W), WORLD("show_score", W), WORLD("show_lives", W), WORLD("show_health", W),
    WORLD("caption_score", W), WORLD("caption_lives", W), WORLD("caption_health", W), WORLD("fps", R),
    WORLD("fps_real", R), WORLD("current_time", R), WORLD("current_year", R), WORLD("current_month", R),
    WORLD("current_day", R), WORLD("current_weekday", R), WORLD("current_hour", R), WORLD("current_minute", R),
    WORLD("current_second", R), WORLD("event_type", R), WORLD("event_number", R), WORLD("event_object", R),
    {"event_action", GetZero, nullptr, R}, {"secure_mode", GetZero, nullptr, R},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred, W}, {"error_last", GetErrorLast, SetErrorLast, W},
    WORLD("application_surface", R),
    // The operating-system registrar's six.
    WORLD("os_type", R), WORLD("os_device", R), WORLD("os_version", R), WORLD("os_browser", R),
    WORLD("browser_width", R), WORLD("browser_height", R),
};
#undef WORLD
#undef ARGN
static_assert(sizeof(kRegistrations) / sizeof(kRegistrations[0]) == kBuiltinVariableCount);

void SayNotBuilt(int id, const char* what) {
  static bool said[kBuiltinVariableCount] = {};
  if (said[id]) return;
  said[id] = true;
  std::fprintf(stderr, "VARIABLE: [%s] %s is not built yet; it comes with the game world\n", kRegistrations[id].name,
               what);
}

template <int Id>
bool GetNotBuilt(CInstance*, int32_t, ScriptValue*) {
  SayNotBuilt(Id, "reading");
  return false;
}

template <int Id>
bool SetNotBuilt(CInstance*, int32_t, const ScriptValue*) {
  SayNotBuilt(Id, "writing");
  return false;
}

template <size_t... Ids>
void RegisterAll(std::index_sequence<Ids...>) {
  constexpr BuiltinVariableGetter stubGetters[] = {GetNotBuilt<Ids>...};
  constexpr BuiltinVariableSetter stubSetters[] = {SetNotBuilt<Ids>...};
  for (size_t id = 0; id < sizeof...(Ids); ++id) {
    const Registration& entry = kRegistrations[id];
    if (entry.getter) {
      Variable_BuiltIn_Add(entry.name, entry.getter, entry.setter, entry.settable);
    } else {
      Variable_BuiltIn_Add(entry.name, stubGetters[id], entry.settable ? stubSetters[id] : nullptr, entry.settable);
    }
  }
}

bool HasPropertiesOnly(const CInstance* instance) {
  return instance->PropertyMap() && !instance->SlotArray() && !instance->GetSlotMap() && instance->SlotCount() == 0;
}

ScriptValue* SlotOf(CInstance* instance, int slot) {
  if (slot < 0) return nullptr;
  if (instance->SlotArray() && slot >= instance->SlotCapacity()) return nullptr;
  return instance->GetSlot(slot);
}

}  // namespace

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter, bool flag) {
  if (g_count == kBuiltinVariableCapacity) {
    MessageBox_Show("Error", "INTERNAL ERROR: Adding too many variables", MessageBoxStyle::Plain);
    return;
  }
  BuiltinVariable& record = g_table[g_count];
  MEM_FREE(record.name);
  record.name = VM_StrDup(name);
  record.getter = getter;
  record.setter = setter;
  record.settable = setter != nullptr;
  ++g_count;
}

int Variable_BuiltIn_Find(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < g_count; ++i) {
    if (g_table[i].name && std::strcmp(g_table[i].name, name) == 0) return i;
  }
  return -1;
}

const char* Variable_BuiltIn_GetName(int index) {
  if (index < 0 || index >= g_count) return "<unknown built-in variable>";
  return g_table[index].name;
}

int Variable_BuiltIn_Count() { return g_count; }

const BuiltinVariable* Variable_BuiltIn_At(int index) {
  return index >= 0 && index < g_count ? &g_table[index] : nullptr;
}

void Variable_BuiltIn_Init() {
  // A table left filled by a run that did not finish would shift every id: start from empty.
  Variable_BuiltIn_Clear();
  RegisterAll(std::make_index_sequence<kBuiltinVariableCount>());
}

void Variable_BuiltIn_Clear() {
  for (BuiltinVariable& record : g_table) {
    MEM_FREE(record.name);
    record = {};
  }
  g_count = 0;
}

bool Variable_GetValue(CInstance* instance, int id, int32_t arrayIndex, ScriptValue* result) {
  if (id < kBuiltinVariableIdLimit) {
    if (id < 0 || id >= g_count) return false;
    return g_table[id].getter(instance, arrayIndex, result);
  }
  if (id < kVariableSlotBase || !instance) return false;
  if (HasPropertiesOnly(instance)) return instance->PropertyMap()->GetById(id, arrayIndex, result);
  ScriptValue* const slot = SlotOf(instance, id - kVariableSlotBase);
  return slot && Variable_ReadIndexed(result, slot, arrayIndex);
}

bool Variable_SetValue(CInstance* instance, int id, int32_t arrayIndex, const ScriptValue* value) {
  if (id >= kBuiltinVariableIdLimit) {
    if (id < kVariableSlotBase || !instance) return false;
    if (HasPropertiesOnly(instance)) {
      instance->PropertyMap()->SetById(id, arrayIndex, value);
      return true;
    }
    ScriptValue* const slot = SlotOf(instance, id - kVariableSlotBase);
    if (!slot) return false;
    Variable_WriteIndexed(slot, value, arrayIndex);
    return true;
  }
  if (id < 0 || id >= g_count || !g_table[id].settable) return false;
  return g_table[id].setter(instance, arrayIndex, value);
}
