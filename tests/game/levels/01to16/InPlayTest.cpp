// The rooms in play: the trailer's garden in bloom from its first step, the ending's camera tour
// and its way back to the menu, and the first level's switches, elevator and exit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RoomProbeFixture.h"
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
  const std::string report =
      PlayRoom(res::VideoTrailer,
               [](int step, std::string& out) {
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
                 for (const GameRunCall& call : GameRun_Calls())
                   out += " " + std::to_string(call.frame) + ":" + call.text;
                 return false;
               },
               {});
  // The cat purrs; the monsters still wait out the opening jingle (its real length: the tracks
  // stand beside the program); no square plays its bloom.
  EXPECT_EQ(report,
            "listed 43 bloomed 43 others 0\n"
            "sounds: 3:audio_play_sound(18, 10, 1) -> 400001");
}

TEST(InPlayTest, TheEndingTourVisitsItsThreeScenesThenMarksTheEndingViewedAndLeavesForTheMenu) {
  const std::string report = PlayRoom(res::EndingRoom, [](int step, std::string& out) {
    static double lastX = 0, lastY = 0, fastest = 0;
    static int held = 0, tourEnd = -1;
    if (step < 1) return true;
    if (GameRun_Room() != res::EndingRoom) {
      out += "room " + std::to_string(GameRun_Room()) + ", fastest step " + Num(fastest) + ", endingViewed " +
             Num(GameRun_GlobalReal(kGlobal_endingViewed)) + ", exit triggered " + std::to_string(step - 1 - tourEnd) +
             " steps before leaving\n";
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
  // pixels a step; the last hold ends the tour and the menu follows when the ending jingle has
  // played (its file's five seconds, within the three to seven the flow allows).
  EXPECT_EQ(report,
            "(1728, 296) held 180\n"
            "(2160, 512) held 180\n"
            "(2672, 768) held 180\n"
            "room 1, fastest step 7.5, endingViewed 1, exit triggered 299 steps before leaving\n");
}

namespace {

// A trace of heights as runs of equal changes: "+1x15 0x60 -1x15 ...".
std::string Runs(const std::vector<double>& heights) {
  std::string out;
  double change = 0;
  int length = 0;
  for (size_t i = 1; i <= heights.size(); ++i) {
    const bool end = i == heights.size();
    const double next = end ? 0 : heights[i] - heights[i - 1];
    if (!end && (length == 0 || next == change)) {
      change = next;
      ++length;
      continue;
    }
    if (length > 0) out += (change > 0 ? "+" : "") + Num(change) + "x" + std::to_string(length) + " ";
    change = next;
    length = 1;
  }
  return out;
}

}  // namespace

// The first level with a cat set down on the switch (16,10), then the heroine set down on the
// elevator's switch (23,0) and later beside it; then its squares bloomed by hand.
TEST(InPlayTest, TheFirstLevelsSwitchesElevatorAndExitFollowItsSquares) {
  const std::string report = PlayRoom(res::opening_level, [](int step, std::string& out) {
    static std::vector<double> idle, held, released;
    if (step < 0) return true;
    CInstance* const lowSwitch = OpeningCell("obj_triggerSquare", 16, 10);
    CInstance* const elevatorSwitch = OpeningCell("obj_triggerSquare", 23, 0);
    CInstance* const bollard = OpeningCell("obj_bollardTile", 19, 10);
    CInstance* const upperBollard = OpeningCell("obj_bollardTile", 23, 7);
    CInstance* const elevator = OpeningCell("obj_elevatorSquare", 26, 0);
    CInstance* const exit = GameRun_First(res::obj_exitSquare);
    const auto walkable = [](CInstance* tile) { return Num(Slot(tile, kSlot_Walkable)); };
    if (step == 0) {
      out += "origin (" + Num(GameRun_GlobalReal(kGlobal_isoOriginX)) + ", " +
             Num(GameRun_GlobalReal(kGlobal_isoOriginY)) + ") origins " +
             std::to_string(GameRun_Instances(res::obj_isoOrigin).size()) + "; bollards walkable " + walkable(bollard) +
             " " + walkable(upperBollard) + "\n";
    }
    const double heroine = Id(GameRun_First(res::obj_mapPlayer));
    const double cat = Id(GameRun_First(res::obj_mapCat));
    if (step == 60) {
      // The cat is set down on the switch: moved there and placed as at the start of a room.
      CInstance* const catInstance = GameRun_Find(static_cast<int>(cat));
      Put(GameRun_Find(static_cast<int>(Slot(catInstance, kSlot_currentTile))), kSlot_OwnedBy, -4);
      GameRun_SetBuiltin(catInstance, "x", 688 + 16 * 16);
      GameRun_SetBuiltin(catInstance, "y", 1112 + 16 * 10);
      GameRun_CallReal("event_perform", {7, 4}, catInstance);
      out += "cat on the switch " + Num(Slot(lowSwitch, kSlot_OwnedBy) == cat) + "\n";
    }
    if (step == 200)
      out += "cat on the switch: bollards walkable " + walkable(bollard) + " " + walkable(upperBollard) + "\n";
    // The heroine is set down on the elevator's switch, later on the square beside it.
    const auto setDown = [&](int c, int r) {
      CInstance* const her = GameRun_Find(static_cast<int>(heroine));
      Put(GameRun_Find(static_cast<int>(Slot(her, kSlot_currentTile))), kSlot_OwnedBy, -4);
      GameRun_SetBuiltin(her, "x", 688 + 16 * c);
      GameRun_SetBuiltin(her, "y", 1112 + 16 * r);
      GameRun_CallReal("event_perform", {7, 4}, her);
    };
    if (step == 200) setDown(23, 0);
    if (step == 400) setDown(23, 1);
    if (step == 201 || step == 401) out += "switch held " + Num(Slot(elevatorSwitch, kSlot_OwnedBy) == heroine) + "\n";
    (step <= 200 ? idle : step <= 400 ? held : released).push_back(Slot(elevator, kSlot_elevation));
    if (step == 500) {
      out += "elevator idle " + Runs(idle) + "\nheld " + Runs(held) + "\nreleased " + Runs(released) + "\n";
      // Every square but one blooms in the next step.
      std::vector<CInstance*> open;
      for (CInstance* square : GameRun_Instances(res::obj_mapSquare)) {
        if (Slot(square, kSlot_Bloomed) < 0.5) open.push_back(square);
      }
      for (size_t i = 0; i + 1 < open.size(); ++i) Put(open[i], kSlot_TouchedByPlayer, 1);
    }
    if (step == 530) {
      out += "bloomed " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTouched)) + " of " +
             Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal)) + ", exit open " + Num(Slot(exit, kSlot_Energized)) +
             "\n";
      for (CInstance* square : GameRun_Instances(res::obj_mapSquare)) {
        if (Slot(square, kSlot_Bloomed) < 0.5) Put(square, kSlot_TouchedByPlayer, 1);
      }
    }
    if (step == 533) {
      out += "bloomed " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTouched)) + ", exit open " +
             Num(Slot(exit, kSlot_Energized)) + "\n";
      return false;
    }
    return true;
  });
  // Both bollards start raised; the cat keeps the lower one down and the upper one up. The
  // elevator stands still unless group 0 is held: then one unit a step between 0 and 15, resting
  // 60 steps at each end before the step that sets off again. The exit opens with the 102nd square.
  EXPECT_EQ(report,
            "origin (2208, 184) origins 2; bollards walkable 0 0\n"
            "cat on the switch 1\n"
            "cat on the switch: bollards walkable 1 0\n"
            "switch held 1\n"
            "switch held 0\n"
            "elevator idle 0x200 \n"
            "held 0x1 +1x15 0x61 -1x15 0x61 +1x15 0x31 \n"
            "released 0x99 \n"
            "bloomed 101 of 102, exit open 0\n"
            "bloomed 102, exit open 1\n");
}
