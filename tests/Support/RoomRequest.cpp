/*
 * Tests the two named requests first; only other non-negative values switch rooms.
 */
#include "Support/RoomRequest.h"

#include "Files/Run/Run.h"

void RoomRequest_Act() {
  if (NewRoom == kNewRoomRestartGame) {
    Run_GameEnd();
    Run_GameStart();
  } else if (NewRoom == kNewRoomLoadGame) {
    Run_LoadGame();
  } else if (NewRoom >= 0) {
    SwitchRoom(NewRoom);
  }
}
