// The controller's room start: star thresholds from what a level holds, how long play waits for
// the opening or restart jingle (and in the front end and story rooms), the room's bests loaded
// by its name, and the first background's scroll at the room's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "BoardPlayFixture.h"

using namespace board_play;

namespace {

std::string Thresholds() {
  return Num(Global(kGlobal_idealRoomScore)) + " " + Num(Global(kGlobal_threeStarScore)) + "/" +
         Num(Global(kGlobal_twoStarScore));
}

// What a room start leaves, read before the room's first step.
std::string AtRoomStart(int room, const std::function<void()>& before = {},
                        const std::function<std::string()>& read = {}) {
  return GameRun_InChild([&] {
    std::string out;
    GameRunOptions options;
    StandInActors(options);
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) {
        SetUpGlobals();
        if (before) before();
        EnterRoom(room);
        return true;
      }
      out = read ? read() : Thresholds();
      return false;
    });
    return out;
  });
}

std::string RecordedTracks;
ScriptValue* RecordTrack(CInstance* self, CInstance* other, ScriptValue* result, int argc, ScriptValue** args) {
  RecordedTracks += Num(gm::ArgReal(argc, args, 0)) + " ";
  return result;
}

}  // namespace

TEST(RoomStartTest, StarThresholdsFollowTheFruitAndMonstersOfTheLevel) {
  struct Case {
    int room;
    const char* expected;  // ideal three/two
  };
  const Case kCases[] = {
      {kEmptyRoom, "0 0/0"},          {kTwoFruitRoom, "200 0/0"}, {kFiveFruitRoom, "500 300/100"},
      {kLastRoom, "400 200/0"},  // three slugs, five chompers: two chompers pair with slugs
      {kOpeningLevel, "600 400/200"},
  };
  for (const Case& c : kCases) EXPECT_EQ(AtRoomStart(c.room), c.expected) << c.room;
}

TEST(RoomStartTest, PlayWaitsForTheOpeningJingleOrTheRestartJingle) {
  auto wait = [] { return Num(Global(kGlobal_WaitingTimer)) + " restarted " + Num(Global(kGlobal_roomRestarted)); };
  // The wait ends a second before the jingle does: the child reports the wait and the jingle's
  // length-based wait it expected.
  const auto against = [](int track) {
    return [track] {
      const double expected = std::max(1.0, CallReal("audio_sound_length", {track}) * 60 - 60);
      const double waited = Global(kGlobal_WaitingTimer);
      return "restarted " + Num(Global(kGlobal_roomRestarted)) +
             (gm::Eq(waited, expected) ? " waits as the jingle" : " waits " + Num(waited) + ", not " + Num(expected));
    };
  };
  EXPECT_EQ(AtRoomStart(kExitRoom, {}, against(res::mus_openingJingle)), "restarted 0 waits as the jingle");
  EXPECT_EQ(AtRoomStart(
                kExitRoom, [] { PutGlobal(kGlobal_roomRestarted, 1.0); }, against(res::mus_restartJingle)),
            "restarted 0 waits as the jingle");
  EXPECT_EQ(AtRoomStart(kMainMenu, {}, wait), "300 restarted 0");
  EXPECT_EQ(AtRoomStart(kStoryRoom, {}, wait), "1 restarted 0");
}

TEST(RoomStartTest, ALevelAsksForTheOpeningJingleAndARestartForTheRestartJingle) {
  const std::string report = GameRun_InChild([] {
    GameRunOptions options;
    options.entries = {{"ozl_Script_MusicRequestTrack", reinterpret_cast<void*>(&RecordTrack)}};
    StandInActors(options);
    GameRun_Play(options, [](int frame) {
      if (frame == 1) {
        SetUpGlobals();
        EnterRoom(kExitRoom);
      }
      if (frame == 3) {
        PutGlobal(kGlobal_roomRestarted, 1.0);
        EnterRoom(kExitRoom);
      }
      return frame < 4;
    });
    return RecordedTracks;
  });
  EXPECT_EQ(report, Num(res::mus_openingJingle) + " " + Num(res::mus_restartJingle) + " ");
}

TEST(RoomStartTest, TheRoomsBestsLoadByItsName) {
  const std::string report = AtRoomStart(
      kFiveFruitRoom,
      [] {
        const auto put = [](int table, const char* key, double value) {
          CallReal("ds_map_replace", {gm::Value(*GameRun_Global(table)), key, value});
        };
        put(kGlobal_scoreTable, "fiveFruit", 700);
        put(kGlobal_starTable, "fiveFruit", 3);
        put(kGlobal_pointsTable, "fiveFruit", 500);
        put(kGlobal_timeTable, "fiveFruit", 1234);
        put(kGlobal_scoreTable, "twoFruit", 999);
        PutGlobal(kGlobal_roomHighScore, 55.0);
      },
      [] {
        std::string out;
        for (const int best :
             {kGlobal_roomHighScore, kGlobal_roomHighStarCount, kGlobal_roomBestPoints, kGlobal_roomPrevBestPoints,
              kGlobal_roomBestTime, kGlobal_roomPrevBestTime, kGlobal_roomStarCount, kGlobal_nextRoom}) {
          out += Num(Global(best)) + " ";
        }
        return out;
      });
  EXPECT_EQ(report, "700 3 500 500 1234 1234 1 11 ");
  // A room with no saved entry starts from nothing.
  EXPECT_EQ(AtRoomStart(
                kTwoFruitRoom, [] { PutGlobal(kGlobal_roomBestTime, 55.0); },
                [] { return Num(Global(kGlobal_roomHighScore)) + " " + Num(Global(kGlobal_roomBestTime)); }),
            "0 0");
}

TEST(RoomStartTest, TheFirstBackgroundScrollsAtTheRoomsSpeed) {
  const std::string report = AtRoomStart(kOpeningLevel, {}, [] {
    CInstance* controller = GameRun_First(res::obj_gameGlobals);
    return Num(GameRun_BuiltinReal(controller, "background_hspeed", 0)) + " " +
           Num(GameRun_BuiltinReal(controller, "background_vspeed", 0));
  });
  EXPECT_EQ(report, "0.5 0.25");
}

// A hint's flip as the room start left it: "kept" where it wrote none.
std::string Flip(CInstance* pointer, int hint) {
  const ScriptValue* flip = Variable_InstanceSlot(pointer, kSlot_Hint_flip);
  if (flip->Kind() != VALUE_ARRAY) return "kept";
  const gm::Value cell = gm::At(*Variable_InstanceSlot(pointer, kSlot_Hint_flip), hint);
  return cell.IsUndefined() ? "kept" : Num(cell.Real());
}

// On a touch screen with tips on, the tutorial pointer sweeps where the layout's buttons are.
TEST(RoomStartTest, TheTouchPointerSweepsWhereTheLayoutsButtonsAre) {
  const auto hints = [](double layout) {
    return AtRoomStart(
        kExitRoom,
        [layout] {
          PutGlobal(kGlobal_Touchscreen, 1.0);
          PutGlobal(kGlobal_ShowTips, 1.0);
          PutGlobal(kGlobal_TouchscreenOption, layout);
        },
        [] {
          CInstance* pointer = GameRun_First(res::obj_isoPointer);
          if (!pointer) return std::string("no pointer");
          const double w = CallReal("display_get_gui_width", {}), h = CallReal("display_get_gui_height", {});
          std::string out;
          for (int hint = 0; hint < 2; ++hint) {
            const double u = w / 10;
            out += Num(SlotAt(pointer, kSlot_Hint_cx, hint) / u) + " " + Num(h - SlotAt(pointer, kSlot_Hint_cy, hint)) +
                   "/" + Num(u) + " " + Num(std::round(SlotAt(pointer, kSlot_Hint_a, hint) * 180 / M_PI)) + "-" +
                   Num(std::round(SlotAt(pointer, kSlot_Hint_b, hint) * 180 / M_PI)) + " r " +
                   Num(SlotAt(pointer, kSlot_Hint_r, hint)) + " flip " + Flip(pointer, hint) + "; ";
          }
          return out;
        });
  };
  // Centres as multiples of u = w / 10 across and as distance from the bottom over u; angles in
  // degrees. A flip the layout keeps stays as the pointer made it: nothing here, and 0 in an
  // array the room start made by writing the other hint's flip. The controller has fitted the GUI
  // layer to the view by then: 960 by 540 in the 800 by 450 window, so u is 96.
  const std::string u = "96";
  EXPECT_EQ(hints(1), "1.5 156/" + u + " 18-270 r 64 flip 0; 8.888888889 96/" + u + " 342-198 r 8 flip 1; ");
  EXPECT_EQ(hints(2), "1.1 156/" + u + " 18-198 r 48 flip kept; 1.111111111 336/" + u + " 342-198 r 8 flip kept; ");
  EXPECT_EQ(hints(3), "5 297/" + u + " 342-162 r 216 flip 0; 5 297/" + u + " 18-198 r 8 flip 1; ");
}
