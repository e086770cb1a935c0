// The rooms in play: the trailer's garden in bloom from its first step, the ending's camera tour
// and its way back to the menu, and the first level's switches, elevator and exit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RoomProbe.h"
#include "game/GameCode.h"

using namespace rooms;

namespace {

// The instance a room file places at a room position, by object.
CInstance* Placed(int room, const std::string& object, int x, int y) {
  for (const GameData::InstanceDescription& instance : Descriptions().at(static_cast<size_t>(room)).instances) {
    if (instance.object == object && instance.x == x && instance.y == y) return GameRun_Find(instance.id);
  }
  return nullptr;
}

// The first level's board: cell (c, r) at (688 + 16c, 1112 + 16r).
CInstance* OpeningCell(const std::string& object, int c, int r) {
  return Placed(res::opening_level, object, 688 + 16 * c, 1112 + 16 * r);
}

void Put(CInstance* instance, int slot, double value) { gm::Put(*Variable_InstanceSlot(instance, slot), value); }

}  // namespace

TEST(InPlayTest, TheTrailerBloomsItsListedSquaresInItsFirstStepWithoutASound) {
  const std::string report = PlayRoom(res::VideoTrailer, [](int step, std::string& out) {
    if (step < 1) {
      if (step < 0) GameRun_RecordCalls({"audio_play_sound"});
      return true;
    }
    int listed = 0, bloomed = 0, other = 0;
    for (const GameData::InstanceDescription& want : Descriptions()[res::VideoTrailer].instances) {
      bool touched = false;
      for (const GameData::CreationSetting& s : want.settings) touched |= s.variable == "TouchedByPlayer";
      CInstance* tile = GameRun_Find(want.id);
      const bool isBloomed = tile && Slot(tile, kSlot_Bloomed) > 0.5;
      listed += touched;
      bloomed += touched && isBloomed;
      other += !touched && isBloomed;
    }
    out = "listed " + std::to_string(listed) + " bloomed " + std::to_string(bloomed) + " others " +
          std::to_string(other) + "\nsounds:";
    for (const GameRunCall& call : GameRun_Calls()) out += " " + std::to_string(call.frame) + ":" + call.text;
    return false;
  }, {});
  // The chomper, the two ogres and the cat make their own sounds; no square plays its bloom.
  EXPECT_EQ(report,
            "listed 43 bloomed 43 others 0\n"
            "sounds: 3:audio_play_sound(23, 10, 1) -> 400001 3:audio_play_sound(31, 5, 0) -> 400002 "
            "3:audio_play_sound(31, 5, 0) -> 400003 3:audio_play_sound(18, 10, 1) -> 400004");
}

TEST(InPlayTest, TheEndingTourVisitsItsThreeScenesThenMarksTheEndingViewedAndLeavesForTheMenu) {
  const std::string report = PlayRoom(res::EndingRoom, [](int step, std::string& out) {
    static double lastX = 0, lastY = 0, fastest = 0;
    static int held = 0, tourEnd = -1;
    if (step < 1) return true;
    if (GameRun_Room() != res::EndingRoom) {
      out += "room " + std::to_string(GameRun_Room()) + ", fastest step " + Num(fastest) + ", endingViewed " +
             Num(GameRun_GlobalReal(kGlobal_endingViewed)) + ", exit triggered " +
             std::to_string(step - 1 - tourEnd) + " steps before leaving\n";
      return false;
    }
    if (tourEnd < 0 && GameRun_GlobalReal(kGlobal_ExitTriggered) > 0.5) tourEnd = step;
    CInstance* target = GameRun_First(res::obj_cameraTarget);
    if (!target) return step < 3000;
    // Where the camera looks: the target's glide, on the screen.
    const double x = Slot(target, kSlot_CurrentX), y = Slot(target, kSlot_CurrentY);
    if (step > 1) fastest = std::max(fastest, std::hypot(x - lastX, y - lastY));
    if (step > 1 && x == lastX && y == lastY) {
      ++held;
    } else {
      if (held > 0) out += "(" + Num(lastX) + ", " + Num(lastY) + ") held " + std::to_string(held) + "\n";
      held = 0;
    }
    lastX = x;
    lastY = y;
    return step < 3000;
  });
  // The three scenes in the order of their distance, three seconds each, gliding at most 7.5
  // pixels a step; the last hold ends the tour and the menu follows three seconds later.
  EXPECT_EQ(report,
            "(1728, 296) held 180\n"
            "(2160, 512) held 180\n"
            "(2672, 768) held 180\n"
            "room 1, fastest step 7.5, endingViewed 1, exit triggered 179 steps before leaving\n");
}
