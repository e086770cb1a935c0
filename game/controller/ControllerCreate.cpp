// The controller's Create: every global of the game's own code gets its first value here, so
// that any later event in any room can read it by name.
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/actors/ActorState.h"
#include "game/controller/ControllerSupport.h"

using controller::SetGlobal;
using controller::SetGlobalAt;

namespace {

// Create fills the globals in numbered sections, each announced to the trace, and ends by running
// four initialising scripts. Values that mean nothing yet are 0 for counters and timers, -1 for
// rooms and noone for instances, keys and sounds. Most values are globals shared by all objects,
// but those written with SetSlot belong to the controller instance itself. Order matters at the
// end, where the scripts find nearly all defaults in place.
constexpr int kSharedVoices = 5;
constexpr int kTileTableCells = 256;  // a 16 by 16 grid of lists
constexpr int kStickDirections = 8;
constexpr double kSquare = 16.0;  // map units of one square
constexpr int kFirstFitAlarm = 7;
constexpr double kFirstFitDelaySteps = 2.0;

}  // namespace

void ozl_Object_obj_gameGlobals_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Create_0].name);
  const double noone = gm::kNoone;

  trace.SetLine(1);
  for (const int slot :
       {kGlobal_roomGamePoints, kGlobal_roomTimeBonus, kGlobal_roomTotalScore, kGlobal_roomPreviousBest,
        kGlobal_roomHighScore, kGlobal_roomHighStarCount, kGlobal_roomBestPoints, kGlobal_roomBestTime,
        kGlobal_roomPrevBestPoints, kGlobal_roomPrevBestTime}) {
    SetGlobal(slot, 0.0);
  }

  trace.SetLine(2);
  SetGlobal(kGlobal_isoOriginX, 0.0);
  SetGlobal(kGlobal_isoOriginY, 0.0);
  // Both tables share one index: 0 is left, 1 up, 2 right and 3 down on the map. Opposite
  // directions are therefore two apart, and a new order would have to keep that for code that
  // turns an actor by adding 2.
  const double xDir[] = {-kSquare, 0.0, kSquare, 0.0};
  const double yDir[] = {0.0, -kSquare, 0.0, kSquare};
  for (int d = 0; d < 4; ++d) {
    SetGlobalAt(kGlobal_xDir, d, xDir[d]);
    SetGlobalAt(kGlobal_yDir, d, yDir[d]);
  }
  // The jump in SetupMoveToDestination applies this per sixtieth of a second, not per step.
  SetGlobal(kGlobal_Gravity, 0.25);
  // One second's worth of steps at the current room speed.
  SetGlobal(kGlobal_NotificationTimer, gm::Get(self, g_variable_room_speed));
  SetGlobal(kGlobal_mapSquaresTotal, 0.0);
  SetGlobal(kGlobal_mapSquaresTouched, 0.0);
  SetGlobal(kGlobal_mapSquaresMaxRow, 0.0);

  trace.SetLine(3);
  SetGlobal(kGlobal_PlayerID, noone);
  SetGlobal(kGlobal_PlayerTile, noone);
  SetGlobal(kGlobal_WaitingTimer, 0.0);
  SetGlobal(kGlobal_SoundTimerBloom, 0.0);
  SetGlobal(kGlobal_SoundTimerUnBloom, 0.0);
  // GameMaker numbers rooms from 0, so 0 would name a real room; -1 cannot.
  SetGlobal(kGlobal_nextRoom, -1.0);
  SetGlobal(kGlobal_lastRoom, -1.0);
  SetGlobal(kGlobal_chozenRoom, -1.0);
  SetGlobal(kGlobal_roomRestarted, 0.0);

  trace.SetLine(4);
  // These copies let code compare states through globals while other code uses the constants
  // directly, so both must agree. Their order matters as well: the slug starts a meal only in a
  // state below stateEating, and GoToNearestRegen tests for one below kStateReturning.
  SetGlobal(kGlobal_stateIdle, actors::kStateIdle);
  SetGlobal(kGlobal_stateMoving, actors::kStateMoving);
  SetGlobal(kGlobal_stateEating, actors::kStateEating);
  SetGlobal(kGlobal_stateStunned, actors::kStateStunned);
  SetGlobal(kGlobal_stateAttacking, actors::kStateAttacking);
  SetGlobal(kGlobal_stateAttacked, actors::kStateAttacked);
  SetGlobal(kGlobal_stateSliding, actors::kStateSliding);
  SetGlobal(kGlobal_stateCarried, actors::kStateCarried);
  SetGlobal(kGlobal_stateRegenerating, actors::kStateRegenerating);
  SetGlobal(kGlobal_stateDying, actors::kStateDying);
  SetGlobal(kGlobal_stateExploding, actors::kStateExploding);
  SetGlobal(kGlobal_stateReturning, actors::kStateReturning);
  SetGlobal(kGlobal_stateDead, actors::kStateDead);
  SetGlobal(kGlobal_stateVictory, actors::kStateVictory);

  trace.SetLine(5);
  // A voice starts with neither a sound asset nor a playing sound, and with a requested volume of
  // 0.
  for (int slot = 0; slot < kSharedVoices; ++slot) {
    SetGlobalAt(kGlobal_SharedAudioAsset, slot, noone);
    SetGlobalAt(kGlobal_SharedAudioID, slot, noone);
    SetGlobalAt(kGlobal_SharedAudioVolReq, slot, 0.0);
  }

  trace.SetLine(6);
  gm::SetSlot(self, kSlot_sharedAudioCounter, 10.0);
  gm::SetSlot(self, kSlot_musicCountdownTimer, 0.0);
  SetGlobal(kGlobal_ControlCode, 0.0);
  SetGlobal(kGlobal_ControlChange, 0.0);
  SetGlobal(kGlobal_MenuActive, 0.0);
  SetGlobal(kGlobal_MinButton, 0.0);
  SetGlobal(kGlobal_MaxButton, 0.0);
  SetGlobal(kGlobal_buttonIndex, noone);
  SetGlobal(kGlobal_ParentButton, noone);
  SetGlobal(kGlobal_PressedButton, noone);
  SetGlobal(kGlobal_SubmenuStart, noone);
  SetGlobal(kGlobal_ActiveButtonObj, noone);
  SetGlobal(kGlobal_FirstTimeMainMenu, 1.0);
  SetGlobal(kGlobal_ExitTriggered, 0.0);
  gm::SetSlot(self, kSlot_playerInput, 0.0);
  SetGlobal(kGlobal_oldInput, 0.0);

  trace.SetLine(7);
  for (const int slot : {kGlobal_vkeyUp, kGlobal_vkeyDown, kGlobal_vkeyLeft, kGlobal_vkeyRight, kGlobal_vkeySelectL,
                         kGlobal_vkeySelectR, kGlobal_vkeyPause}) {
    SetGlobal(slot, noone);
  }

  trace.SetLine(8);
  SetGlobal(kGlobal_Touchscreen, 0.0);
  SetGlobal(kGlobal_FirstPlay, 1.0);
  SetGlobal(kGlobal_TouchscreenOption, 3.0);
  SetGlobal(kGlobal_InputDirection, noone);
  SetGlobal(kGlobal_InputAngle, 0.0);
  SetGlobal(kGlobal_OutputAngle, 0.0);
  SetGlobal(kGlobal_StickX, 0.0);
  SetGlobal(kGlobal_StickY, 0.0);

  trace.SetLine(9);
  // GameMaker counts the alarm down once a step, so alarm event 7 runs two steps from now and not
  // during Create.
  gm::Set(self, g_variable_alarm, kFirstFitDelaySteps, kFirstFitAlarm);

  trace.SetLine(10);
  SetGlobal(kGlobal_ActiveTextGroup, 0.0);
  gm::SetSlot(self, kSlot_useButtonAlpha, 1.0);
  gm::SetSlot(self, kSlot_upLeftButtonAlpha, 1.0);
  gm::SetSlot(self, kSlot_upRightButtonAlpha, 1.0);
  gm::SetSlot(self, kSlot_dnLeftButtonAlpha, 1.0);
  gm::SetSlot(self, kSlot_dnRightButtonAlpha, 1.0);
  gm::SetSlot(self, kSlot_AlphaFadeRate, 0.05);
  gm::SetSlot(self, kSlot_ButtonAlphaMin, 0.25);

  trace.SetLine(11);
  for (const int slot : {kGlobal_tableMinX, kGlobal_tableMaxX, kGlobal_tableMinY, kGlobal_tableMaxY, kGlobal_tableSpanX,
                         kGlobal_tableSpanY, kGlobal_tableRatioX, kGlobal_tableRatioY}) {
    SetGlobal(slot, 0.0);
  }
  for (int cell = 0; cell < kTileTableCells; ++cell) {
    // Each cell holds the handle of its own list. GameMaker does not free such lists with the
    // instance, so they last until destroyed explicitly, and a second run of this event would
    // create 256 more and lose the old handles.
    SetGlobalAt(kGlobal_tileTable, cell, gm::Call(g_builtin_ds_list_create, self, other));
  }

  trace.SetLine(12);
  SetGlobal(kGlobal_FullDisplayWidth, 0.0);
  SetGlobal(kGlobal_FullDisplayHeight, 0.0);
  SetGlobal(kGlobal_ShowTips, 1.0);
  SetGlobal(kGlobal_lastControlVersion, 0.0);
  // Section 6 has already set this to 1; the later write decides, so a different first value has
  // to go here too.
  SetGlobal(kGlobal_FirstTimeMainMenu, 1.0);
  SetGlobal(kGlobal_enemyRecentDeathCount, 0.0);
  SetGlobal(kGlobal_enemyRecentDeathTimer, 0.0);
  SetGlobal(kGlobal_MapOriginReady, 0.0);
  gm::SetSlot(self, kSlot_timeBonusScale, 0.0);
  // The slug's eating sound multiplies its own volume by this, so a volume of 1 plays at a gain of
  // 0.5.
  SetGlobal(kGlobal_sfxVolume, 0.5);

  trace.SetLine(13);
  // The scripts run after the defaults so that they can read or replace them. Called earlier, any
  // of these globals they had set would be overwritten by the sections above.
  gm::Script(kEntry_ozl_Script_DebugInitialize, self, other);
  gm::Script(kEntry_ozl_Script_UserData_Initialize, self, other);
  gm::Script(kEntry_ozl_Script_FileIO_Initialize, self, other);
  gm::Script(kEntry_ozl_Script_XboxInitialize, self, other);

  trace.SetLine(14);
  // All eight stick directions start as valid. This is written after the scripts, so they cannot
  // count on it and anything they stored here is replaced.
  for (int direction = 0; direction < kStickDirections; ++direction) SetGlobalAt(kGlobal_fDirValid, direction, 1.0);
}
