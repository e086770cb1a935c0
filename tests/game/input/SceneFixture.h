#pragma once
// The scene the input, view and HUD suites play in (inside a GameRun child): the controller
// started by hand with the values its Create gives the variables these suites read, and a
// heroine standing on a square with her figure, the way the actors and the board would leave
// them. The heroine, her figure and the squares are plain instances of an object without events
// (only their variables matter here), so no actor or tile code moves them between steps.
#include <string>

#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "tools/RunSupport/GameRun.h"

namespace scene {

constexpr int kRoomLevel = 5;
constexpr int kRoomCamera = 6;
constexpr double kNoone = -4;

// An instance with nothing of its own: a stand-in whose variables the suite sets.
inline CInstance* StandIn(double x, double y) { return GameRun_Find(GameRun_Create(res::obj_defaultObject, x, y)); }

inline CInstance* Controller() { return GameRun_First(res::obj_gameGlobals); }

// Creates the controller and sets what its Create would (a built Create has already set them
// by then; the values are the same).
inline CInstance* StartController() {
  CInstance* const controller = GameRun_Find(GameRun_Create(res::obj_gameGlobals, 0, 0));
  for (const int slot :
       {kGlobal_ControlCode, kGlobal_ControlChange, kGlobal_oldInput, kGlobal_Touchscreen, kGlobal_InputAngle,
        kGlobal_OutputAngle, kGlobal_StickX, kGlobal_StickY, kGlobal_FullDisplayWidth, kGlobal_FullDisplayHeight,
        kGlobal_WaitingTimer, kGlobal_roomPrevBestPoints, kGlobal_roomPrevBestTime, kGlobal_threeStarScore,
        kGlobal_twoStarScore, kGlobal_ticksInRoom, kGlobal_totalScore}) {
    GameRun_SetGlobal(slot, 0);
  }
  for (const int slot : {kGlobal_PlayerID, kGlobal_InputDirection, kGlobal_vkeyLeft, kGlobal_vkeyUp, kGlobal_vkeyDown,
                         kGlobal_vkeyRight, kGlobal_vkeyPause, kGlobal_vkeySelectL, kGlobal_vkeySelectR}) {
    GameRun_SetGlobal(slot, kNoone);
  }
  GameRun_SetGlobal(kGlobal_TouchscreenOption, 3);
  for (int i = 0; i < 8; ++i) GameRun_SetGlobal(kGlobal_fDirValid, 1, i);
  GameRun_SetSlot(controller, kSlot_playerInput, 0);
  for (const int slot : {kSlot_useButtonAlpha, kSlot_upLeftButtonAlpha, kSlot_upRightButtonAlpha,
                         kSlot_dnLeftButtonAlpha, kSlot_dnRightButtonAlpha}) {
    GameRun_SetSlot(controller, slot, 1);
  }
  GameRun_SetSlot(controller, kSlot_AlphaFadeRate, 0.05);
  GameRun_SetSlot(controller, kSlot_ButtonAlphaMin, 0.25);
  return controller;
}

struct Heroine {
  CInstance* player = nullptr;
  CInstance* figure = nullptr;
  CInstance* tile = nullptr;
  CInstance* neighbours[4] = {};
};

inline CInstance* Square(double x, double y) {
  CInstance* const square = StandIn(x, y);
  GameRun_SetSlot(square, kSlot_Walkable, 1);
  GameRun_SetSlot(square, kSlot_elevation, 0);
  return square;
}

// The heroine standing still on a square with four walkable neighbours at its height, her
// figure at (figureX, figureY) in room coordinates.
inline Heroine PlaceHeroine(double figureX, double figureY) {
  Heroine h;
  h.player = StandIn(160, 160);
  h.figure = StandIn(figureX, figureY);
  GameRun_SetBuiltin(h.figure, "x", figureX);
  GameRun_SetBuiltin(h.figure, "y", figureY);
  h.tile = Square(160, 160);
  const double offsets[4][2] = {{-16, 0}, {0, -16}, {16, 0}, {0, 16}};
  for (int d = 0; d < 4; ++d) {
    h.neighbours[d] = Square(160 + offsets[d][0], 160 + offsets[d][1]);
    GameRun_SetSlot(h.tile, kSlot_Neighbor, h.neighbours[d]->m_id, d);
  }
  GameRun_SetGlobal(kGlobal_PlayerID, h.player->m_id);
  GameRun_SetSlot(h.player, kSlot_isoObject, h.figure->m_id);
  GameRun_SetSlot(h.player, kSlot_currentTile, h.tile->m_id);
  GameRun_SetSlot(h.player, kSlot_MoveCount, 0);
  GameRun_SetSlot(h.player, kSlot_maxStepHeight, 8);
  for (int d = 0; d < 4; ++d) GameRun_SetSlot(h.player, kSlot_keyPressed, 0, d);
  return h;
}

inline std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

}  // namespace scene

#include "Files/Code/Function.h"

namespace scene {

// The body a built-in has now (before a test replaces it), to forward to from a double.
inline BuiltinFunctionBody BodyOf(const char* name) {
  int id = -1;
  BuiltinFunctionBody body = nullptr;
  if (Code_Function_Find(name, &id)) Code_Function_GetInfo(id, nullptr, &body, nullptr);
  return body;
}

}  // namespace scene
