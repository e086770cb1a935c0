// The controller's room start: star thresholds from what a level holds, how long play waits for
// the opening or restart jingle (and in the front end and story rooms), the room's bests loaded
// by its name, and the first background's scroll at the room's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "BoardRun.h"

using namespace boardb;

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
