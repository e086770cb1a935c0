// The legacy sound path (options without the audio system): samples on four sources in turn,
// MP3 and MIDI music through a recording MCI layer, the CD built-ins on a faked disc and without
// a drive, and "MCI_command".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Sound.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Resource/ResourceFind.h"
#include "Files/Sound/Sound_Main.h"
#include "Support/AudioTestSupport.h"
#include "Support/ValueBuilders.h"
#include "host/audio/Mci.h"
#include "host/audio/openal/OpenAl.h"
#include "host/audio/recording/RecordingMci.h"

namespace {

using value_test::Real;
using value_test::Undefined;

// Finds a built-in's row by name and runs its body with null for the two pointers after the
// result. An unknown name fails the test and answers undefined.
ScriptValue Call(const char* name, std::vector<ScriptValue> args = {}) {
  for (size_t i = 0; i < kSoundBuiltinCount; ++i) {
    if (std::strcmp(kSoundBuiltins[i].name, name) != 0) continue;
    ScriptValue result = Undefined();
    // Missing arguments are filled with 0 up to the row's argc, so a body can read each argument
    // it declares. Surplus arguments are kept and passed on.
    args.resize(std::max(args.size(), static_cast<size_t>(kSoundBuiltins[i].argc)), Real(0));
    kSoundBuiltins[i].body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
  ADD_FAILURE() << name;
  return Undefined();
}

// Kind 0 is a sample with a wave index, kind 1 is music. Music has no wave, so its index is -1.
DataWriter::SoundRecord Legacy(const char* name, uint32_t kind, const char* extension, const char* file, int32_t wave) {
  DataWriter::SoundRecord s;
  s.name = name;
  s.kind = kind;
  s.extension = extension;
  s.fileName = file;
  s.audioGroup = 1;  // the preload flag on this path
  s.audioDataIndex = wave;
  return s;
}

class LegacySound : public ::testing::Test {
 protected:
  // The recording layer is installed before the game is made, so it also catches what the game
  // sends while starting. Ownership goes to Mci_Install.
  LegacySound() {
    auto owned = std::make_unique<CRecordingMci>();
    mci = owned.get();
    Mci_Install(std::move(owned));
    AudioGameData data;
    data.newAudio = false;
    // Sounds 0 to 3 in this order. snd_far names wave 5 although the table holds a single wave,
    // which gives the case of a sound without data.
    data.sounds = {Legacy("snd_beep", 0, ".wav", "beep.wav", 0), Legacy("mus_title", 1, ".mp3", "title.mp3", -1),
                   Legacy("mus_midi", 1, ".midi", "song.midi", -1), Legacy("snd_far", 0, ".wav", "far.wav", 5)};
    data.audioData = {Audio_WaveImage(1, 44100, 44100)};
    game = std::make_unique<AudioGame>(data);
  }
  ~LegacySound() override {
    // The game goes first, so that whatever it sends while closing still finds the recording
    // layer.
    game.reset();
    Mci_Install(nullptr);
  }
  // first must not exceed the number of commands recorded. Callers take the size before the call
  // they watch and pass it here.
  std::vector<std::string> CommandsFrom(size_t first) const {
    return std::vector<std::string>(mci->commands.begin() + static_cast<std::ptrdiff_t>(first), mci->commands.end());
  }
  // Not owned; valid until the destructor takes the layer out.
  CRecordingMci* mci = nullptr;
  std::unique_ptr<AudioGame> game;
};

TEST_F(LegacySound, TheTableIsReadAndAWaveOutsideItsChunkGivesNoData) {
  EXPECT_TRUE(game->Log().Contains("Sound_Init()\n"));
  EXPECT_TRUE(game->Log().Contains("Wave_Init()\n"));
  EXPECT_EQ(Sound_GetCount(), 4);
  EXPECT_EQ(Sound_Find("mus_title"), 1);
  // Names are matched with their case.
  EXPECT_EQ(Sound_Find("MUS_TITLE"), -1);
  EXPECT_TRUE(game->Log().Contains("AUDIO: [snd_far] has no data: its wave index 5 is outside the table\n"));
  uint32_t sources[4];
  EXPECT_TRUE(Sound_SampleSources(0, sources));
  // Sound 3 has no wave data and therefore no sources.
  EXPECT_FALSE(Sound_SampleSources(3, sources));
  EXPECT_EQ(Sound_Add("/nowhere/x.wav", 0, true), -1);
  // The add failed with -1, yet the count went from 4 to 5: the failed row stays in the table.
  EXPECT_EQ(Sound_GetCount(), 5);
}

TEST_F(LegacySound, AFifthPlayRestartsTheFirstSource) {
  uint32_t sources[4];
  ASSERT_TRUE(Sound_SampleSources(0, sources));
  // Each play takes the next of the four sources. Six ticks are a tenth of a second, about 4410
  // frames, so the first source is near 17640 after the loop and the one-second wave has not ended
  // on any of them.
  for (int i = 0; i < 4; ++i) {
    Call("sound_play", {Real(0)});
    game->Tick(6);
  }
  ALint first = 0, second = 0;
  alGetSourcei(sources[0], AL_SAMPLE_OFFSET, &first);
  EXPECT_GT(first, 4 * 4000);
  Call("sound_play", {Real(0)});
  // Read without a tick in between, so a restarted source shows exactly 0. The second source keeps
  // its offset of about 13230, which proves that just the first was restarted.
  alGetSourcei(sources[0], AL_SAMPLE_OFFSET, &first);
  alGetSourcei(sources[1], AL_SAMPLE_OFFSET, &second);
  EXPECT_EQ(first, 0);
  EXPECT_GT(second, 3 * 4000);
  EXPECT_EQ(Call("sound_isplaying", {Real(0)}).real, 1);
  EXPECT_EQ(Call("sound_isplaying", {Real(42)}).real, 0);
}

TEST_F(LegacySound, MusicGoesToTheMciLayerWithItsProgramFolderPath) {
  // Commands sent while the game was starting are left out of the comparison.
  const size_t before = mci->commands.size();
  Call("sound_play", {Real(1)});
  const std::string folder = GetProgramDirectory();
  const std::vector<std::string> expected = {
      "open \"" + folder + "title.mp3\" type mpegvideo alias MediaFile1", "set MediaFile1 time format milliseconds",
      "set MediaFile1 seek exactly on", "play MediaFile1", "setaudio MediaFile1 volume to 1000"};
  std::vector<std::string> sent = CommandsFrom(before);
  ASSERT_GE(sent.size(), expected.size());
  // Compares the first five commands and leaves open what may follow them.
  sent.resize(expected.size());
  EXPECT_EQ(sent, expected);
  // A second piece of music stops and closes the first, then opens the next alias.
  const size_t second = mci->commands.size();
  Call("sound_play", {Real(2)});
  const std::vector<std::string> next = CommandsFrom(second);
  ASSERT_GE(next.size(), 5u);
  EXPECT_EQ(next[0], "status MediaFile1 mode");
  EXPECT_EQ(next[1], "seek MediaFile1 to start");
  EXPECT_EQ(next[2], "stop MediaFile1");
  // The close has to come before the open below, which takes the same alias again.
  EXPECT_EQ(next[3], "close MediaFile1");
  // ".midi" plays the MP3 of the same name.
  EXPECT_EQ(next[4], "open \"" + folder + "song.mp3\" type mpegvideo alias MediaFile1");
}

TEST_F(LegacySound, AMusicFadeBeyondOneIsClampedToTheMciScale) {
  Call("sound_play", {Real(1)});
  // Zero duration, so the full value applies at the next tick. The MCI volume runs from 0 to 1000:
  // 3 would be 3000 and is cut to 1000, and -2 ends at 0.
  Call("sound_fade", {Real(1), Real(3), Real(0)});
  game->Tick();
  EXPECT_EQ(mci->commands.back(), "setaudio MediaFile1 volume to 1000");
  Call("sound_fade", {Real(1), Real(-2), Real(0)});
  game->Tick();
  EXPECT_EQ(mci->commands.back(), "setaudio MediaFile1 volume to 0");
}

TEST_F(LegacySound, CdPlayOnATenTrackDiscAndNoDriveAtAll) {
  mci->tracks = 10;
  const size_t before = mci->commands.size();
  Call("cd_play", {Real(0), Real(2)});
  std::vector<std::string> sent = CommandsFrom(before);
  // Track 0 is raised to 1. The end is the start of the track after the last one wanted, so
  // playing up to track 2 gives "to 3".
  EXPECT_EQ(sent.back(), "play cdaudio from 1 to 3");
  Call("cd_play", {Real(2), Real(10)});
  // Track 10 is the disc's last and no track 11 exists to stop at, so the command has no "to" and
  // runs to the end.
  EXPECT_EQ(mci->commands.back(), "play cdaudio from 2");
  EXPECT_EQ(Call("cd_track_length", {Real(11)}).real, 0);
  mci->cdPosition = "04:12:34:00";
  // The position reads as track 4, 12 minutes and 34 seconds: 12 * 60 + 34 = 754 s, or 754000 ms.
  EXPECT_EQ(Call("cd_track_position").real, 754000);
  Call("cd_set_track_position", {Real(75500)});
  // 75500 ms are 1 minute 15.5 seconds; the half second is dropped and the track is the current
  // one, 4. One more command follows the seek, hence the second from the end.
  EXPECT_EQ(mci->commands[mci->commands.size() - 2], "seek cdaudio to 4:1:15");

  mci->drive = false;
  const size_t none = mci->commands.size();
  EXPECT_EQ(Call("cd_present").real, 0);
  EXPECT_EQ(Call("cd_number").real, 0);
  Call("cd_play", {Real(1), Real(5)});
  // Without a drive cd_play may still ask for the state, but it must send no play command.
  for (const std::string& command : CommandsFrom(none)) EXPECT_EQ(command.find("play"), std::string::npos) << command;
}

TEST_F(LegacySound, McICommandAnswersOrGivesTheEmptyTextOnFailure) {
  // A command the recording layer does not answer; the built-in gives an empty string, not
  // undefined.
  const ScriptValue failed = Call("MCI_command", {value_test::String("format c:")});
  EXPECT_STREQ(ScriptValue_GetStringText(&failed), "");
  mci->tracks = 3;
  const ScriptValue answered = Call("MCI_command", {value_test::String("status cdaudio number of tracks")});
  EXPECT_STREQ(ScriptValue_GetStringText(&answered), "3");
}

TEST(LegacySoundRows, FortyTwoRowsAndNothingWhenTheAudioSystemIsInUse) {
  ASSERT_EQ(kSoundBuiltinCount, 42u);
  // These three rows pin the order of the table, where the CD rows start after the 23 sound rows.
  EXPECT_STREQ(kSoundBuiltins[0].name, "sound_play");
  EXPECT_STREQ(kSoundBuiltins[23].name, "cd_init");
  EXPECT_STREQ(kSoundBuiltins[41].name, "MCI_command");
  AudioGameData data;
  AudioGame game(data);
  // The same call answers 0 or 1 in the legacy games above.
  EXPECT_EQ(Call("sound_isplaying", {Real(0)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
}

}  // namespace
