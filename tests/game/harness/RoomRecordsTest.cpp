// The game's rooms as the runner reads them from the linked data: every room record carries the
// physics fields its description states (no room of the game has a physics world), so a game
// save of any room is not refused as a physics room.
#include <gtest/gtest.h>

#include <string>

#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "tools/RunSupport/GameRun.h"

TEST(RoomRecordsTest, EveryRoomLoadsWithoutAPhysicsWorldAndWithItsStatedPhysicsFields) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    GameRun_Play(GameRunOptions{}, [&out](int) {
      for (int i = 0; i < Run_RoomSlotCount(); ++i) {
        const CRoom* room = Run_RoomSlot(i);
        if (!room || (!room->m_physicsWorld && room->m_gravityX == 0 && room->m_gravityY == 10 &&
                      room->m_pixelsToMetres == 0.1f)) {
          continue;
        }
        out += "room " + std::to_string(i) + ": physics " + std::to_string(room->m_physicsWorld != nullptr) +
               " gravity " + std::to_string(room->m_gravityX) + "," + std::to_string(room->m_gravityY) + " metres " +
               std::to_string(room->m_pixelsToMetres) + "\n";
      }
      out += "rooms " + std::to_string(Run_RoomSlotCount()) + "\n";
      return false;
    });
    return out;
  });
  EXPECT_EQ(report, "rooms 35\n");
}
