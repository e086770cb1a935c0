// Stand-ins for the controller's room, music, pad and debug-list scripts that the saved progress
// uses, until the controller's own versions are in the game (this file then goes).
#include "GameReferences.h"
#include "game/services/ServicesSupport.h"

ScriptValue* ozl_Script_IsSpecialRoom(CInstance*, CInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_IsSpecialRoom].name);
  // The five front-end rooms lead the room order.
  const double room = gm::ArgReal(argc, args, 0);
  return gm::Return(result, gm::Ge(room, 0.0) && gm::Le(room, 4.0) && gm::Eq(room, static_cast<double>(gm::Value(room).Int())));
}

ScriptValue* ozl_Script_MusicGetVolume(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_MusicGetVolume].name);
  return gm::Return(result, 1.0);
}

ScriptValue* ozl_Script_MusicSetVolume(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_MusicSetVolume].name);
  return result;
}

ScriptValue* ozl_Script_GamepadConnected(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_GamepadConnected].name);
  return gm::Return(result, 0.0);
}

ScriptValue* ozl_Script_AddDebugMessage(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_AddDebugMessage].name);
  return result;
}
