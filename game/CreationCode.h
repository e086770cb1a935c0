#pragma once
// The creation codes of rooms and instances: an instance's code assigns constants to variables
// of self, in order, one statement each; a room's code sets the room speed. The generated
// table gives each code id its own function (a template over its id) and its settings; the work
// is done here, once.
#include <cstdint>

#include "Files/Code/ScriptValue.h"

class CInstance;

enum class SettingKind : uint8_t { Real, String, RoomSpeedTimes, Count };

// One assignment: slot of self, and the real, the text, or the factor n of room_speed x n.
struct CreationSetting {
  int32_t slot;
  SettingKind kind;
  double real;
  const char* text;
};

// Runs an instance creation code named name (the trace frame's name, with line 1 for each
// statement). A code of no settings is empty: it does nothing, not even the trace frame.
void CreationCode_Run(const char* name, const CreationSetting* settings, int32_t count, CInstance* self);

// Runs a room creation code: calls the room-speed script with the unit value as its result slot,
// then releases the unit value and leaves it undefined.
void RoomCreationCode_Run(const char* name, ScriptValue* unitValue, CInstance* self, CInstance* other);

// On the platforms of the desktop and console (os_type 0, 9, 18, 15) the game runs at 60 steps a
// second whatever the room stores; elsewhere the room's speed stands. Returns result untouched.
ScriptValue* ozl_Script_SetRoomSpeed(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                     ScriptValue** args);
