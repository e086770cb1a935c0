// The controller's preparation of each room: the view refitted, the tile table built, the
// per-room counters reset, the star thresholds from what the level holds, the room's bests from
// the saved tables, the opening jingle and how long play waits for it, the touch tutorial
// pointer, and the scroll of the room's first background at the room's speed.
#include <algorithm>
#include <string>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/RoomOrder.h"

class CInstance;

namespace {

// Rooms by their place in the room order.
// Play waits five seconds of steps in rooms that set no wait of their own.
constexpr double kDefaultWaitSteps = 300;
// Background scroll speeds are written for 15 steps a second.
constexpr double kScrollStepsPerSecond = 15;
// Points of each fruit, each slug, and each slug-and-chomper pair a level holds.
constexpr double kFruitPoints = 100;
constexpr double kSlugPoints = 100;
constexpr double kPairPoints = 50;

bool IsRoom(double room, double which) { return gm::Eq(room, which); }

void SetGlobal(int global, const gm::Value& value) { gm::Put(gm::Global(global), value); }

int Count(CInstance* self, CInstance* other, int object) {
  return gm::Call(g_builtin_instance_number, self, other, {object}).Int();
}

// The reference score of the level and the points that earn three and two stars.
void SetStarThresholds(CInstance* self, CInstance* other) {
  const double fruit = Count(self, other, res::obj_mapBerry);
  const double slugs = Count(self, other, res::obj_mapMuncher);
  double chompers = Count(self, other, res::obj_mapAlien);
  chompers = std::max(chompers - slugs, 0.0);
  const double pairs = std::min(slugs, chompers);
  const double ideal = fruit * kFruitPoints + slugs * kSlugPoints + pairs * kPairPoints;
  SetGlobal(kGlobal_idealRoomScore, ideal);
  const double threeStars = std::min(ideal * 0.9, ideal - 200);
  const double twoStars = std::min(ideal * 0.6, threeStars - 200);
  SetGlobal(kGlobal_twoStarScore, std::max(twoStars, 0.0));
  SetGlobal(kGlobal_threeStarScore, std::max(threeStars, 0.0));
}

// The value a saved table holds for this room, when it holds one; before the save layer has made
// its tables there is nothing to load.
void LoadBest(CInstance* self, CInstance* other, int table, const gm::Value& name, std::initializer_list<int> globals) {
  const gm::Value map(gm::Global(table));
  if (!map.IsNumber()) return;
  if (!gm::Call(g_builtin_ds_map_exists, self, other, {map, name}).True()) return;
  const gm::Value best = gm::Call(g_builtin_ds_map_find_value, self, other, {map, name});
  for (const int global : globals) SetGlobal(global, best);
}

// The jingle's length in seconds; without audio the length is no number and counts as 0.
double SoundSeconds(CInstance* self, CInstance* other, double sound) {
  const gm::Value length = gm::Call(g_builtin_audio_sound_length, self, other, {sound});
  return length.IsReal() ? length.Real() : 0.0;
}

void RequestOpeningJingle(CInstance* self, CInstance* other, double roomSpeed) {
  double track = res::mus_openingJingle;
  const double lead = -roomSpeed;
  if (gm::Truth(gm::GlobalReal(kGlobal_roomRestarted))) track = res::mus_restartJingle;
  const double length = SoundSeconds(self, other, track);
  gm::Script(kEntry_ozl_Script_MusicRequestTrack, self, other, {track});
  SetGlobal(kGlobal_WaitingTimer, std::max(1.0, length * roomSpeed + lead));
}

struct Hint {
  double cx, cy, a, b, r;
  bool setsFlip;
  double flip;
};

void PutHint(double pointer, int index, const Hint& hint) {
  gm::SetSlotOf(pointer, kSlot_Hint_cx, hint.cx, index);
  gm::SetSlotOf(pointer, kSlot_Hint_cy, hint.cy, index);
  gm::SetSlotOf(pointer, kSlot_Hint_a, hint.a, index);
  gm::SetSlotOf(pointer, kSlot_Hint_b, hint.b, index);
  gm::SetSlotOf(pointer, kSlot_Hint_r, hint.r, index);
  if (hint.setsFlip) gm::SetSlotOf(pointer, kSlot_Hint_flip, hint.flip, index);
}

// The touch tutorial: where the pointer sweeps for "move" and for "lift and drop", by layout,
// with the same measures the touch buttons are placed by.
void PlacePointer(CInstance* self, CInstance* other) {
  const double pointer = gm::CallReal(g_builtin_instance_create, self, other, {0, 0, res::obj_isoPointer});
  if (gm::Eq(pointer, gm::kNoone)) return;
  const double w = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  const double h = gm::CallReal(g_builtin_display_get_gui_height, self, other);
  const double u = w / 10, k = w / 9;
  const double yA = h - u, yB = h - 2.25 * u, yC = h - 3.5 * u;
  constexpr double k18 = 0.314159265358979, k270 = 4.71238898038469, k342 = 5.96902604182061;
  constexpr double k198 = 3.45575191894877, k162 = 2.82743338823081;
  const double option = gm::GlobalReal(kGlobal_TouchscreenOption);
  if (gm::Eq(option, 1)) {
    PutHint(pointer, 0, {1.5 * u, (yB + yA) * 0.5, k18, k270, 64, false, 0});
    PutHint(pointer, 1, {w - k, yA, k342, k198, 8, true, 1});
  } else if (gm::Eq(option, 2)) {
    PutHint(pointer, 0, {1.1 * u, (yB + yA) * 0.5, k18, k198, 48, false, 0});
    PutHint(pointer, 1, {k, yC, k342, k198, 8, false, 0});
  } else {
    PutHint(pointer, 0, {w * 0.5, h * 0.45, k342, k162, h * 0.4, false, 0});
    PutHint(pointer, 1, {w * 0.5, h * 0.45, k18, k198, 8, true, 1});
  }
}

void ScaleScroll(CInstance* self, const CompiledGameReference& speed, double roomSpeed) {
  const double value = gm::GetReal(self, speed, 0);
  if (!gm::Eq(value, 0)) gm::Set(self, speed, value * (kScrollStepsPerSecond / roomSpeed), 0);
}

void PrepareLevel(CInstance* self, CInstance* other, double room, double roomSpeed) {
  SetStarThresholds(self, other);
  gm::Set(self, g_variable_score, 0);
  for (const int best : {kGlobal_roomHighScore, kGlobal_roomHighStarCount, kGlobal_roomBestPoints, kGlobal_roomBestTime,
                         kGlobal_roomPrevBestPoints, kGlobal_roomPrevBestTime}) {
    SetGlobal(best, 0.0);
  }
  const gm::Value name = gm::Call(g_builtin_room_get_name, self, other, {room});
  LoadBest(self, other, kGlobal_scoreTable, name, {kGlobal_roomHighScore});
  LoadBest(self, other, kGlobal_starTable, name, {kGlobal_roomHighStarCount});
  LoadBest(self, other, kGlobal_pointsTable, name, {kGlobal_roomBestPoints, kGlobal_roomPrevBestPoints});
  LoadBest(self, other, kGlobal_timeTable, name, {kGlobal_roomBestTime, kGlobal_roomPrevBestTime});
  SetGlobal(kGlobal_roomStarCount, 1.0);
  if (!IsRoom(room, rooms::kStory) && !IsRoom(room, rooms::kEnding)) {
    RequestOpeningJingle(self, other, roomSpeed);
    if (gm::Value(gm::Global(kGlobal_ShowTips)).Int() > 0 && gm::Value(gm::Global(kGlobal_Touchscreen)).Int() > 0) {
      PlacePointer(self, other);
    }
  } else {
    SetGlobal(kGlobal_WaitingTimer, 1.0);
  }
  SetGlobal(kGlobal_nextRoom, room);
  const std::string started = std::string(name.Text()) + "_Start";
  gm::Call(g_builtin_analytics_event, self, other, {started.c_str()});
}

void PrepareRoom(CInstance* self, CInstance* other) {
  const double room = gm::GetReal(self, g_variable_room);
  const double roomSpeed = gm::RoomSpeed(self);
  SetGlobal(kGlobal_FullDisplayWidth, 0.0);
  SetGlobal(kGlobal_FullDisplayHeight, 0.0);
  gm::Script(kEntry_ozl_Script_AdjustScreenView, self, other);
  SetGlobal(kGlobal_ExitTriggered, 0.0);
  SetGlobal(kGlobal_Gravity, 0.25);
  gm::Script(kEntry_ozl_Script_FindMapOrigin, self, other);
  SetGlobal(kGlobal_NotificationTimer, roomSpeed);
  ScriptValue& assets = gm::Global(kGlobal_SharedAudioAsset);
  gm::PutAt(assets, 0, res::snd_chomperMarch);
  gm::PutAt(assets, 1, res::snd_slugEating);
  gm::PutAt(assets, 2, res::snd_batFlap);
  gm::SetSlot(self, kSlot_sharedAudioCounter, 10.0);
  for (int i = 0; i < 4; ++i) gm::PutAt(gm::Global(kGlobal_SharedAudioVolReq), i, 0.0);
  SetGlobal(kGlobal_WaitingTimer, kDefaultWaitSteps * (roomSpeed / 60));
  gm::SetSlot(self, kSlot_musicCountdownTimer, 0.0);

  if (!IsRoom(room, rooms::kOpeningLogo) && !IsRoom(room, rooms::kMainMenu)) PrepareLevel(self, other, room, roomSpeed);

  SetGlobal(kGlobal_oldInput, 0.0);
  gm::Script(kEntry_ozl_Script_SetupVirtualKeys, self, other, {1});
  gm::Call(g_builtin_draw_set_alpha_test, self, other, {1});
  SetGlobal(kGlobal_ActiveTextGroup, 0.0);
  for (const int alpha : {kSlot_useButtonAlpha, kSlot_upLeftButtonAlpha, kSlot_upRightButtonAlpha,
                          kSlot_dnLeftButtonAlpha, kSlot_dnRightButtonAlpha}) {
    gm::SetSlot(self, alpha, 1.0);
  }
  ScaleScroll(self, g_variable_background_hspeed, roomSpeed);
  ScaleScroll(self, g_variable_background_vspeed, roomSpeed);
  SetGlobal(kGlobal_roomRestarted, 0.0);
  SetGlobal(kGlobal_ticksInRoom, 0.0);
  SetGlobal(kGlobal_enemyRecentDeathCount, 0.0);
  SetGlobal(kGlobal_enemyRecentDeathTimer, 0.0);
  gm::Script(kEntry_ozl_Script_XboxHandleLevelStart, self, other);
}

}  // namespace

// Runs as the room's other instance, which for a Room Start is the controller itself.
void ozl_Object_obj_gameGlobals_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Other_4].name);
  gm::With(gm::IdOf(other), self, other,
           [](CInstance* controller, CInstance* previous) { PrepareRoom(controller, previous); });
}
