// Ending the game from the engine's side (a launched game that cannot load, the window's own
// end-game request): the frame loop ends the run at the end of the frame.
#include "Files/Function/Function_Game.h"

#include <gtest/gtest.h>

#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "Support/LogCapture.h"
#include "Win32/WinMain.h"

namespace {

TEST(GameEndTest, TheRequestEndsTheRunAtTheEndOfTheFrame) {
  const ConsoleRecorder quiet;
  MainLoop_SetWaitingEnabled(false);
  g_RunFlag = true;
  NewRoom = kNewRoomNone;
  Game_End();
  EXPECT_EQ(NewRoom, kNewRoomEndGame);
  MainLoop_Frame();
  EXPECT_FALSE(g_RunFlag);
  NewRoom = kNewRoomNone;
  MainLoop_SetWaitingEnabled(true);
}

}  // namespace
