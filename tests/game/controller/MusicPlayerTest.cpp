// The music player on the silent audio device, its built-in calls recorded: the silences at a
// room's start and after a track, the main menu's track and the level playlist, requests, the
// pause menu's dimming, jingles held under a menu, and the volume scripts.
#include <gtest/gtest.h>

#include <string>

#include "GameRooms.h"
#include "tests/game/controller/ControllerTestSupport.h"

using namespace controller_test;

namespace {

double ActiveTrack() { return GameRun_SlotReal(Music(), kSlot_activeTrack); }

std::string SoundName(double sound) {
  const struct {
    int index;
    const char* name;
  } kNames[] = {{res::mus_vellico_journey, "journey"},     {res::mus_vellico_BGMPopVer, "BGMPopVer"},
                {res::mus_vellico_funbgm, "funbgm"},       {res::mus_vellico_funbgm2, "funbgm2"},
                {res::mus_vellico_HappyTune, "HappyTune"}, {res::mus_openingJingle, "openingJingle"},
                {res::mus_restartJingle, "restartJingle"}};
  for (const auto& known : kNames) {
    if (known.index == static_cast<int>(sound)) return known.name;
  }
  return "sound " + std::to_string(static_cast<int>(sound));
}

}  // namespace

TEST(MusicPlayerTest, TheMenuTrackWaitsForTheRoomsSilenceAndReturnsAfterTheTracksSilence) {
  // The first track plays to its end; the second is left by a room change, and the third is
  // stopped, which the player cannot tell from an end.
  const std::string report = GameRun_InChild([] {
    std::string out;
    int since = 0;    // the frame the silence counts from: the room's entry, or the end of a track
    int started = 0;  // the frame that started the track now playing
    int plays = 0;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        GameRun_RecordCalls({"audio_play_sound", "audio_sound_gain"});
        GameRun_GoToRoom(res::Main_Menu);
        return true;
      }
      if (since == 0) since = frame;
      const double track = ActiveTrack();
      if (started == 0 && track != gm::kNoone) {
        started = frame;
        ++plays;
        out += "play " + std::to_string(plays) + " " + std::to_string(frame - since) + " steps after:\n" +
               CallsAfter(frame - 1, Text(track), "voice");
        if (plays == 2) {
          GameRun_GoToRoom(res::Main_Menu);
          since = started = 0;
        }
        if (plays == 3) GameRun_CallReal("audio_stop_sound", {track});
      } else if (started != 0 && track == gm::kNoone) {
        out += "ended after " + std::to_string(frame - started) + " steps\n";
        since = frame;
        started = 0;
      }
      return plays < 4;
    });
    return out;
  });
  const std::string play =
      "+1: audio_play_sound(" + std::to_string(res::mus_vellico_journey) + ", 1000, 0) -> voice\n"
      "+1: audio_sound_gain(voice, 0.6, 0) -> undefined\n";
  EXPECT_EQ(report, "play 1 120 steps after:\n" + play + "ended after 4801 steps\nplay 2 300 steps after:\n" + play +
                        "play 3 120 steps after:\n" + play + "ended after 1 steps\nplay 4 60 steps after:\n" + play);
}
