// The room order's scripts: the five special rooms (front end, trailer, story, ending) come first,
// the thirty levels after them; these step through the levels, number them for the leaderboards
// and map room positions seen through view 0 onto the GUI layer.
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/RoomOrder.h"
#include "game/controller/ControllerSupport.h"

namespace {

bool RoomExists(CInstance* self, CInstance* other, double room) {
  return gm::Call(g_builtin_room_exists, self, other, {room}).True();
}

bool IsSpecial(CInstance* self, CInstance* other, double room) {
  return gm::Script(kEntry_ozl_Script_IsSpecialRoom, self, other, {room}).True();
}

// The first level from room on, stepping with step (room_next or room_previous); noone when the
// start names no room or the order ends first.
double PlayableFrom(CInstance* self, CInstance* other, const gm::Value& start, const CompiledGameReference& step) {
  double result = gm::kNoone;
  const double room = start.Real();
  if (gm::Ne(room, gm::kNoone) && RoomExists(self, other, room)) {
    result = gm::CallReal(step, self, other, {room});
    while (RoomExists(self, other, result) && IsSpecial(self, other, result)) {
      result = gm::CallReal(step, self, other, {result});
    }
    if (!RoomExists(self, other, result)) result = gm::kNoone;
  }
  return result;
}

// A room position seen through view 0, as a fraction of the view, times the GUI layer's size.
double RoomToGui(CInstance* self, CInstance* other, const gm::Value& position, const CompiledGameReference& viewStart,
                 const CompiledGameReference& viewSize, const CompiledGameReference& guiSize) {
  // The value model's subtraction: a position that is not a number is its type error.
  const gm::Value start = gm::Get(self, viewStart, 0);
  gm::Value d;
  ScriptValue_Sub(d.Raw(), &position.Get(), &start.Get());
  const double f = d.Real() / gm::GetReal(self, viewSize, 0);
  return f * gm::CallReal(guiSize, self, other);
}

}  // namespace

ScriptValue* ozl_Script_IsSpecialRoom(CInstance*, CInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_IsSpecialRoom].name);
  using namespace controller;
  const double room = gm::ArgReal(argc, args, 0);
  for (const double special :
       {rooms::kMainMenu, rooms::kOpeningLogo, rooms::kStory, rooms::kEnding, rooms::kVideoTrailer}) {
    if (gm::Eq(room, special)) return gm::Return(result, 1.0);
  }
  return gm::Return(result, 0.0);
}

ScriptValue* ozl_Script_NextPlayableRoom(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                         ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_NextPlayableRoom].name);
  return gm::Return(result, PlayableFrom(self, other, gm::Arg(argc, args, 0), g_builtin_room_next));
}

ScriptValue* ozl_Script_PreviousPlayableRoom(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                             ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_PreviousPlayableRoom].name);
  return gm::Return(result, PlayableFrom(self, other, gm::Arg(argc, args, 0), g_builtin_room_previous));
}

ScriptValue* ozl_Script_GetRoomLeaderboardIndex(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                                ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_GetRoomLeaderboardIndex].name);
  const gm::Value room = gm::Arg(argc, args, 0);
  if (gm::Call(g_builtin_is_real, self, other, {room}).True()) {
    if (gm::Ge(room.Real(), rooms::kFirstLevel)) return gm::Return(result, (room.Real() - rooms::kFirstLevel) + 1.0);
    if (gm::Eq(room.Real(), rooms::kStory)) return gm::Return(result, 0.0);
  }
  return gm::Return(result, gm::kNoone);
}

ScriptValue* ozl_Script_RoomToGuiX(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                   ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_RoomToGuiX].name);
  return gm::Return(result, RoomToGui(self, other, gm::Arg(argc, args, 0), g_variable_view_xview, g_variable_view_wview,
                                      g_builtin_display_get_gui_width));
}

ScriptValue* ozl_Script_RoomToGuiY(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                   ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_RoomToGuiY].name);
  return gm::Return(result, RoomToGui(self, other, gm::Arg(argc, args, 0), g_variable_view_yview, g_variable_view_hview,
                                      g_builtin_display_get_gui_height));
}
