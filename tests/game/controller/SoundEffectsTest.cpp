// The sound effect scripts on the silent audio device, their built-in calls recorded: the shared
// voice of many actors, a caller's own looping voice, the effect volume, the rooms without
// effects, and plays that give no voice.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "GameRooms.h"
#include "tests/game/controller/ControllerFixture.h"

using namespace controller_test;

namespace {

constexpr double kPriority = 10.0;

void RecordAudio() {
  GameRun_RecordCalls(
      {"audio_play_sound", "audio_sound_gain", "audio_pause_sound", "audio_resume_sound", "audio_stop_sound"});
}

// Runs a script, then gives its result and the built-in calls it made, a line each.
std::string Played(const std::string& label, int entry, std::initializer_list<gm::Value> args) {
  // The log is emptied first, so each block lists just the calls of its own script, not those left
  // by a bare RunScript before it.
  GameRun_ClearCalls();
  const gm::Value result = RunScript(entry, args);
  std::string out = label + " -> " + Text(result) + "\n";
  for (const GameRunCall& call : GameRun_Calls()) out += "  " + call.text + "\n";
  // Voice handles are replaced by v1, v2 and so on, which keeps the expected text free of raw
  // handle values. A handle keeps its name across calls within one child, so a later block can
  // show that the same voice was used again.
  return NameVoices(out);
}

}  // namespace

TEST(SoundEffectsTest, SharedAndOwnVoicesAtTheEffectVolume) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    GameRun_Play({}, [&](int) {
      RecordAudio();
      // With this sound in slot 0 of the shared assets, a play of it returns -4 instead of a
      // voice, and the three plays below start just one voice between them.
      gm::PutAt(*GameRun_Global(kGlobal_SharedAudioAsset), 0, res::snd_chomperMarch);
      // The effect volume of 0.5 scales each request: 0.4 gives 0.2, 0.8 gives 0.4, and 0.6 would
      // give 0.3. The louder 0.4 already requested stands, so the last play repeats that gain.
      for (const double volume : {0.4, 0.8, 0.6}) {
        out += Played("march " + Text(volume), kEntry_ozl_Script_PlaySound,
                      {gm::kNoone, res::snd_chomperMarch, kPriority, 1.0, volume});
      }
      out += "requested " + Text(GlobalAt(kGlobal_SharedAudioVolReq, 0)) + "\n";

      // Called without Played, so the report holds its voice but not its calls; the handle is
      // needed again below.
      const gm::Value walk =
          RunScript(kEntry_ozl_Script_PlaySound, {gm::kNoone, res::snd_ogreWalk, kPriority, 1.0, 1.0});
      out += NameVoices("walk " + Text(walk) + "\n");
      // Handing back a voice that still plays makes the script return it and fade its gain to 0.5
      // * 0.5 = 0.25, with no second audio_play_sound.
      out += Played("walk again", kEntry_ozl_Script_PlaySound, {walk, res::snd_ogreWalk, kPriority, 1.0, 0.5});

      // At zero volume the sound is still started and returns a voice; just its gain is 0.
      gm::Put(*GameRun_Global(kGlobal_sfxVolume), 0.0);
      out += Played("muted", kEntry_ozl_Script_PlaySound, {gm::kNoone, res::snd_meow1, kPriority, 0.0, 1.0});
      // The volume must be back at 0.5 before the SetVolume steps, whose expected gain depends on
      // it.
      gm::Put(*GameRun_Global(kGlobal_sfxVolume), 0.5);
      out += Played("no sound", kEntry_ozl_Script_PlaySound, {gm::kNoone, gm::kNoone, kPriority, 0.0, 1.0});

      const gm::Value click = RunScript(kEntry_ozl_Script_PlaySFXAudio, {res::snd_menuUp, kPriority, 0.0});
      out += NameVoices("click " + Text(click) + "\n");
      // Both arguments are out of range: the gain comes out as 0.5, not 2.0 * 0.5 = 1, and the
      // time is cut from 5000 to 1000.
      out += Played("set volume", kEntry_ozl_Script_SetVolume, {click, 2.0, 5000.0});
      // A volume given as text leads to no gain call, even though it reads as a number.
      out += Played("set volume as text", kEntry_ozl_Script_SetVolume, {click, "0.5", 10.0});

      CInstance* const actor = Controller();
      // All four slots are set to no voice, so the one stop call expected can come just from the
      // walking slot filled next.
      for (const int slot :
           {kSlot_activeIdleSound, kSlot_activeWalkingSound, kSlot_activeEatingSound, kSlot_activeDropSound}) {
        gm::Put(gm::Self(actor, slot), gm::kNoone);
      }
      gm::Put(gm::Self(actor, kSlot_activeWalkingSound), walk);
      out += Played("stop", kEntry_ozl_Script_StopObjectSounds, {});
      out += "walking " + Text(gm::Self(actor, kSlot_activeWalkingSound)) + "\n";
      // The variable still holds the old handle after the stop; the script makes no gain call for
      // it.
      out += Played("set volume of a stopped voice", kEntry_ozl_Script_SetVolume, {walk, 0.5, 10.0});
      return false;
    });
    return out;
  });
  EXPECT_EQ(report,
            "march 0.4 -> -4\n"
            "  audio_play_sound(23, 10, 1) -> v1\n"
            "  audio_sound_gain(v1, 0.2, 0) -> undefined\n"
            "march 0.8 -> -4\n"
            "  audio_sound_gain(v1, 0.4, 9) -> undefined\n"
            "march 0.6 -> -4\n"
            "  audio_sound_gain(v1, 0.4, 9) -> undefined\n"
            "requested 0.4\n"
            "walk v2\n"
            "walk again -> v2\n"
            "  audio_sound_gain(v2, 0.25, 10) -> undefined\n"
            "muted -> v3\n"
            "  audio_play_sound(29, 10, 0) -> v3\n"
            "  audio_sound_gain(v3, 0, 0) -> undefined\n"
            "no sound -> -4\n"
            "click v4\n"
            "set volume -> undefined\n"
            "  audio_sound_gain(v4, 0.5, 1000) -> undefined\n"
            "set volume as text -> undefined\n"
            "stop -> undefined\n"
            "  audio_stop_sound(v2) -> undefined\n"
            "walking -4\n"
            "set volume of a stopped voice -> undefined\n");
}

TEST(SoundEffectsTest, AnEffectPlaysPausedWhileItsGainIsSetAndAPlayThatGivesNoVoiceIsLeftAlone) {
  // Each run gets a child of its own, so voice names start again at v1 and the options of one run
  // don't reach the other.
  auto scenario = [](const GameRunOptions& options) {
    return GameRun_InChild([&] {
      std::string out;
      GameRun_Play(options, [&](int) {
        RecordAudio();
        out += Played("click", kEntry_ozl_Script_PlaySFXAudio, {res::snd_menuUp, kPriority, 0.0});
        // No sound has index 1000, so audio_play_sound gives 0, and the script returns that
        // without the pause, gain and resume steps.
        out += Played("missing sound", kEntry_ozl_Script_PlaySFXAudio, {1000.0, kPriority, 0.0});
        out += Played("march", kEntry_ozl_Script_PlaySound, {gm::kNoone, res::snd_ogreWalk, kPriority, 1.0, 1.0});
        return false;
      });
      return out;
    });
  };
  EXPECT_EQ(scenario({}),
            "click -> v1\n"
            "  audio_play_sound(28, 10, 0) -> v1\n"
            "  audio_pause_sound(v1) -> undefined\n"
            "  audio_sound_gain(v1, 0.5, 0) -> undefined\n"
            "  audio_resume_sound(v1) -> undefined\n"
            "missing sound -> 0\n"
            "  audio_play_sound(1000, 10, 0) -> 0\n"
            "march -> v2\n"
            "  audio_play_sound(33, 10, 1) -> v2\n"
            "  audio_sound_gain(v2, 0.5, 0) -> undefined\n");
  GameRunOptions noAudio;
  // Without audio the play call gives undefined rather than 0, the second kind of missing voice;
  // both scripts must pass it on and make no further call.
  noAudio.arguments = {"-noaudio"};
  EXPECT_EQ(scenario(noAudio),
            "click -> undefined\n"
            "  audio_play_sound(28, 10, 0) -> undefined\n"
            "missing sound -> undefined\n"
            "  audio_play_sound(1000, 10, 0) -> undefined\n"
            "march -> undefined\n"
            "  audio_play_sound(33, 10, 1) -> undefined\n");
}

TEST(SoundEffectsTest, TheStoryAndEndingRoomsPlayNoEffectsThroughPlaySound) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(res::StoryRoom);
      if (frame == 3) GameRun_GoToRoom(res::EndingRoom);
      // A room asked for in one frame is entered by the next, so the checks run at frames 2 and 4.
      if (frame != 2 && frame != 4) return true;
      RecordAudio();
      out += "room " + std::to_string(GameRun_Room()) + "\n";
      out += Played("march", kEntry_ozl_Script_PlaySound, {gm::kNoone, res::snd_ogreWalk, kPriority, 1.0, 1.0});
      // The click still sounds in both rooms, which shows that the silence above comes from
      // PlaySound itself and not from the device.
      out += Played("click", kEntry_ozl_Script_PlaySFXAudio, {res::snd_menuUp, kPriority, 0.0});
      return frame < 4;
    });
    return out;
  });
  const std::string click =
      "click -> v1\n"
      "  audio_play_sound(28, 10, 0) -> v1\n"
      "  audio_pause_sound(v1) -> undefined\n"
      "  audio_sound_gain(v1, 0.5, 0) -> undefined\n"
      "  audio_resume_sound(v1) -> undefined\n";
  // Voice names carry on through the single child, so the click in the second room is v2.
  EXPECT_EQ(report, "room 3\nmarch -> -4\n" + click + "room 4\nmarch -> -4\n" +
                        std::regex_replace(click, std::regex("v1"), "v2"));
}
