// The music player on the silent audio device, its built-in calls recorded: the silences at a
// room's start and after a track, the main menu's track and the level playlist, requests, the
// pause menu's dimming, jingles held under a menu, and the volume scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GameRooms.h"
#include "Support/RuntimeErrorCapture.h"
#include "tests/game/controller/ControllerFixture.h"

using namespace controller_test;

namespace {

double ActiveTrack() { return GameRun_SlotReal(Music(), kSlot_activeTrack); }

// A voice's present gain, two decimals.
std::string Gain(double voice) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", GameRun_CallReal("audio_sound_get_gain", {voice}));
  return text;
}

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

// Fade times are gain differences times a rate: whole milliseconds within float rounding.
std::string RoundFadeTimes(const std::string& text) {
  const std::regex time(R"((\d+\.\d+)\) -> undefined)");
  std::string out;
  auto at = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), time), end; it != end; ++it) {
    out.append(at, text.cbegin() + it->position());
    out += std::to_string(std::lround(std::stod((*it)[1]))) + ") -> undefined";
    at = text.cbegin() + it->position() + it->length();
  }
  out.append(at, text.cend());
  return out;
}

// The lines of the report that concern music voices: those of voices started at another priority
// than the music's (the menu buttons' effects) are left out.
std::string MusicLinesOnly(const std::string& text) {
  const std::regex effect(R"(audio_play_sound\(\d+, (\d+), \d+\) -> (\d+))");
  std::vector<std::string> effects;
  for (std::sregex_iterator it(text.begin(), text.end(), effect), end; it != end; ++it) {
    if ((*it)[1] != "1000") effects.push_back((*it)[2]);
  }
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const bool ofAnEffect = std::any_of(effects.begin(), effects.end(), [&](const std::string& voice) {
      return std::regex_search(line, std::regex("\\b" + voice + "\\b"));
    });
    if (!ofAnEffect) out += line + "\n";
  }
  return out;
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
  const std::string play = "+1: audio_play_sound(" + std::to_string(res::mus_vellico_journey) +
                           ", 1000, 0) -> voice\n"
                           "+1: audio_sound_gain(voice, 0.6, 0) -> undefined\n";
  EXPECT_EQ(report, "play 1 120 steps after:\n" + play + "ended after 4801 steps\nplay 2 300 steps after:\n" + play +
                        "play 3 120 steps after:\n" + play + "ended after 1 steps\nplay 4 60 steps after:\n" + play);
}

TEST(MusicPlayerTest, ThePlaylistGoesRoundFromItsSecondTrackAndNothingReachesThePlayerBeforeItExists) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    int since = 0;
    int plays = 0;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        GameRun_RecordCalls({"audio_play_sound"});
        out += "volume without a player " + Text(RunScript(kEntry_ozl_Script_MusicGetVolume)) + "\n";
        RunScript(kEntry_ozl_Script_MusicRequestTrack, {res::mus_openingJingle});
        RunScript(kEntry_ozl_Script_MusicSetVolume, {0.2});
        GameRun_GoToRoom(res::Main_Menu);
      }
      if (GameRun_Room() == res::Main_Menu) GameRun_GoToRoom(res::VideoTrailer);
      if (GameRun_Room() != res::VideoTrailer) return true;
      if (since == 0) since = frame;
      const double track = ActiveTrack();
      if (track == gm::kNoone) return true;
      const std::string& play = GameRun_Calls().back().text;  // "audio_play_sound(<sound>, ..."
      out += std::to_string(frame - since) + " steps: " + SoundName(std::stod(play.substr(play.find('(') + 1))) +
             " at " + Gain(track) + "\n";
      GameRun_CallReal("audio_stop_sound", {track});
      since = frame + 1;  // the next Step finds it stopped
      return ++plays < 6;
    });
    return out;
  });
  // The trailer room counts as a level: its start asks for the opening jingle, which plays at
  // once; the playlist follows it.
  EXPECT_EQ(report,
            "volume without a player 1\n"
            "1 steps: openingJingle at 0.60\n"
            "60 steps: BGMPopVer at 0.60\n"
            "60 steps: funbgm at 0.60\n"
            "60 steps: funbgm2 at 0.60\n"
            "60 steps: HappyTune at 0.60\n"
            "60 steps: BGMPopVer at 0.60\n");
}

TEST(MusicPlayerTest, RequestsPauseMenusAndTheVolumeSteerTheVoice) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    int started = 0;  // the frame the menu track started
    int jingle = 0;   // the frame the requested jingle started
    double menu = gm::kNoone;
    auto openMenu = [&] { menu = GameRun_CallReal("instance_create", {0.0, 0.0, res::obj_pauseMenu}); };
    auto closeMenu = [&] { GameRun_CallReal("instance_destroy", {}, GameRun_Find(static_cast<int>(menu))); };
    auto volume = [&](const gm::Value& level) {
      RunScript(kEntry_ozl_Script_MusicSetVolume, {level});
      out += "volume " + Text(level) + ": " + Text(RunScript(kEntry_ozl_Script_MusicGetVolume)) + "\n";
    };
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(res::Main_Menu);
      if (GameRun_Room() != res::Main_Menu) return true;
      const double track = ActiveTrack();
      if (started == 0) {
        if (track == gm::kNoone) return true;
        started = frame;
        GameRun_RecordCalls({"audio_play_sound", "audio_sound_gain", "audio_stop_sound", "audio_pause_sound",
                             "audio_resume_sound", "audio_pause_all", "audio_resume_all"});
      }
      const int step = frame - started;
      if (step == 10 || step == 60) openMenu();
      if (step == 30 || step == 70) closeMenu();
      if (step == 100) {
        RunScript(kEntry_ozl_Script_MusicRequestTrack, {res::mus_openingJingle});
        RunScript(kEntry_ozl_Script_MusicRequestTrack, {res::mus_restartJingle});
      }
      if (jingle == 0 && step > 100 && GameRun_SlotReal(Music(), kSlot_playingRequest) == 1.0) jingle = frame;
      if (jingle != 0 && frame - jingle == 5) openMenu();
      if (jingle != 0 && frame - jingle == 15) closeMenu();
      if (jingle != 0 && frame - jingle == 20) volume(1.5);
      if (jingle != 0 && frame - jingle == 40) {
        volume(-0.2);
        volume("0.5");
      }
      return jingle == 0 || frame - jingle < 80;
    });
    out += RoundFadeTimes(NameVoices(MusicLinesOnly(CallsAfter(started))));
    return out;
  });
  const std::string pauseMenuOpen = "audio_pause_sound(v2) -> undefined\n";
  std::string heldUnderTheMenu = "+114: audio_pause_all() -> undefined\n";
  for (int step = 114; step <= 123; ++step) heldUnderTheMenu += "+" + std::to_string(step) + ": " + pauseMenuOpen;
  EXPECT_EQ(report,
            "volume 1.5: 1\n"
            "volume -0.2: 0\n"
            "volume \"0.5\": 0\n"
            // The pause menu pauses everything; the player takes its track up again, dimmed, and the
            // menu's closing restores it, from wherever the fade is.
            "+11: audio_pause_all() -> undefined\n"
            "+11: audio_resume_sound(v1) -> undefined\n"
            "+11: audio_sound_gain(v1, 0.12, 240) -> undefined\n"
            "+31: audio_resume_all() -> undefined\n"
            "+31: audio_sound_gain(v1, 0.6, 240) -> undefined\n"
            "+61: audio_pause_all() -> undefined\n"
            "+61: audio_resume_sound(v1) -> undefined\n"
            "+61: audio_sound_gain(v1, 0.12, 240) -> undefined\n"
            "+71: audio_resume_all() -> undefined\n"
            "+71: audio_sound_gain(v1, 0.6, 160) -> undefined\n"
            // Of two requests the second plays, once the track has faded out over 120 ms (7 steps).
            "+101: audio_sound_gain(v1, 0, 120) -> undefined\n"
            "+108: audio_stop_sound(v1) -> undefined\n"
            "+108: audio_play_sound(" +
                std::to_string(res::mus_restartJingle) +
                ", 1000, 0) -> v2\n"
                "+108: audio_sound_gain(v2, 0.6, 0) -> undefined\n" +
                // A requested jingle is held while the menu is open, not taken up like the track.
                heldUnderTheMenu +
                "+124: audio_resume_all() -> undefined\n"
                // Volume 1, then 0: the jingle fades out and stops, and nothing follows it.
                "+129: audio_sound_gain(v2, 1, 200) -> undefined\n"
                "+149: audio_sound_gain(v2, 0, 500) -> undefined\n"
                "+180: audio_stop_sound(v2) -> undefined\n");
}

TEST(MusicPlayerTest, WithAudioOffNothingStartsAndNothingFails) {
  GameRunOptions options;
  options.arguments = {"-noaudio"};
  const std::string report = GameRun_InChild([&] {
    RuntimeErrorCapture errors;
    std::string out;
    bool played = false;
    gm::Value walk = gm::kNoone;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) {
        GameRun_GoToRoom(res::Main_Menu);
        for (const int slot :
             {kSlot_activeIdleSound, kSlot_activeWalkingSound, kSlot_activeEatingSound, kSlot_activeDropSound}) {
          gm::Put(gm::Self(Controller(), slot), gm::kNoone);
        }
      }
      if (frame == 300) GameRun_GoToRoom(res::VideoTrailer);
      if (frame % 60 == 0) RunScript(kEntry_ozl_Script_MusicRequestTrack, {res::mus_openingJingle});
      // An actor's walk, its effects and its stop, every step.
      walk = RunScript(kEntry_ozl_Script_PlaySound, {walk, res::snd_ogreWalk, 10.0, 1.0, 1.0});
      RunScript(kEntry_ozl_Script_PlaySFXAudio, {res::snd_menuUp, 10.0, 0.0});
      if (frame % 30 == 0) {
        gm::Put(gm::Self(Controller(), kSlot_activeWalkingSound), walk);
        RunScript(kEntry_ozl_Script_StopObjectSounds);
      }
      if (CInstance* const music = Music()) played = played || GameRun_SlotReal(music, kSlot_activeTrack) != gm::kNoone;
      return frame < 600;
    });
    out += std::string("music ") + (played ? "played" : "never played") + "; errors: " + errors.All();
    return out;
  });
  EXPECT_EQ(report, "music never played; errors: ");
}
