// Creation codes and the room-speed script.
#include "game/CreationCode.h"

#include <climits>
#include <cmath>

#include "Files/Code/Trace.h"
#include "Files/Code/Variable.h"
#include "GameReferences.h"

namespace {

// Passed as the index when a built-in variable is read or written whole; the lowest int32 cannot
// clash with an element index counted from 0.
constexpr int32_t kNoArrayIndex = INT32_MIN;
// The game's comparison tolerance for reals.
constexpr double kGameEpsilon = 0.00001;
constexpr double kDesktopRoomSpeed = 60.0;
// os_windows, os_win8native, os_uwp, os_xboxone: the platforms that run at 60 steps.
constexpr double kSixtyStepPlatforms[] = {0.0, 9.0, 18.0, 15.0};

ScriptValue Undefined() {
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  return value;
}

void Assign(const CreationSetting& setting, CInstance* self) {
  ScriptValue* const slot = Variable_InstanceSlot(self, setting.slot);
  // Released first because the Real case overwrites the fields directly, which would drop a held
  // string without giving up its reference.
  ScriptValue_Free(slot);
  switch (setting.kind) {
    case SettingKind::Real:
      slot->kind = VALUE_REAL;
      slot->flags = 0;
      slot->real = setting.real;
      break;
    case SettingKind::String:
      *slot = Undefined();
      ScriptValue_SetString(slot, setting.text);
      break;
    case SettingKind::RoomSpeedTimes: {
      ScriptValue speed = Undefined();
      Variable_GetValue(self, g_variable_room_speed.id, kNoArrayIndex, &speed);
      ScriptValue product = Undefined();
      // room_speed is read when the code runs, so a factor of 2 gives 120 in a room at 60. The
      // cast drops any fraction of the factor: 2.9 multiplies by 2.
      ScriptValue_MulInt(&product, &speed, static_cast<int32_t>(setting.real));
      *slot = Undefined();
      *slot = product;
      // The slot holds its own counted copy by now, so both temporaries can go.
      ScriptValue_FreeToUndefined(&product);
      ScriptValue_FreeToUndefined(&speed);
      break;
    }
    case SettingKind::Count:
      break;
  }
}

}  // namespace

void CreationCode_Run(const char* name, const CreationSetting* settings, int32_t count, CInstance* self) {
  if (count == 0) return;
  CTraceScope trace(name);
  for (int32_t i = 0; i < count; ++i) {
    trace.SetLine(1);
    Assign(settings[i], self);
  }
}

void RoomCreationCode_Run(const char* name, ScriptValue* unitValue, CInstance* self, CInstance* other) {
  CTraceScope trace(name);
  trace.SetLine(1);
  // The null argument list is fine because the script never reads args. It also leaves unitValue
  // alone, so the release stays with this function.
  ozl_Script_SetRoomSpeed(self, other, unitValue, 0, nullptr);
  ScriptValue_FreeToUndefined(unitValue);
}

ScriptValue* ozl_Script_SetRoomSpeed(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                     ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetRoomSpeed].name);
  trace.SetLine(1);
  ScriptValue os = Undefined();
  Variable_GetValue(self, g_variable_os_type.id, kNoArrayIndex, &os);
  const double platform = ScriptValue_GetReal(&os);
  ScriptValue_FreeToUndefined(&os);
  for (const double sixty : kSixtyStepPlatforms) {
    // The listed numbers lie at least 3 apart, so at most one matches. An os_type of 18 skips 0
    // and 9, then sets 60; 1 matches none and room_speed stays.
    if (std::fabs(platform - sixty) > kGameEpsilon) continue;
    ScriptValue speed = Undefined();
    ScriptValue_SetReal(&speed, kDesktopRoomSpeed);
    Variable_SetValue(self, g_variable_room_speed.id, kNoArrayIndex, &speed);
    break;
  }
  return result;
}
