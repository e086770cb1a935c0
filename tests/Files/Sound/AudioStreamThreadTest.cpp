// The Ogg players on their own threads, over OpenAL Soft's null driver that mixes in real time:
// a stream starts, ends and frees its voice, and a stop request ends a looping one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Support/Thread.h"
#include "Support/AudioTestSupport.h"

namespace {

std::vector<uint8_t> OggImage(const TempFolder& folder, int frames) {
  const std::string path = folder.At("tone.ogg");
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + MAKE_OGG_FIXTURE + " '" + path +
                              "' 2 44100 " + std::to_string(frames) + " 441";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A minute: the bound only keeps a broken player from hanging the suite, however slow the machine.
constexpr auto kBound = std::chrono::seconds(60);

// Ticks about once a frame until the voice is freed; false when that takes more than the bound.
bool TickUntilFreed(AudioGame& game, const CAudioVoice& voice) {
  const auto giveUp = std::chrono::steady_clock::now() + kBound;
  while (voice.active && std::chrono::steady_clock::now() < giveUp) {
    game.Tick();
    Thread_Sleep(16);
  }
  return !voice.active;
}

TEST(AudioStreamThreads, AStreamOnAPlayerThreadEndsAndFreesItsVoice) {
  TempFolder fixtures;
  AudioGameData data;
  DataWriter::SoundRecord sound;
  sound.name = "snd_tone";
  sound.kind = 102;
  data.sounds = {sound};
  data.audioData = {OggImage(fixtures, 11025)};
  AudioGame game(data, "openal");
  const int32_t id = Audio_PlaySimpleSound(0, 1, 0);
  ASSERT_GT(id, kVoiceIdBase);
  const CAudioVoice& voice = *Audio_GetVoice(id);
  EXPECT_TRUE(Audio_IsPlaying(id));
  EXPECT_TRUE(TickUntilFreed(game, voice));
  EXPECT_FALSE(Audio_IsPlaying(id));

  const int32_t looping = Audio_PlaySimpleSound(0, 1, 1);
  ASSERT_GT(looping, id);
  for (int i = 0; i < 40; ++i) {
    game.Tick();
    Thread_Sleep(16);
  }
  EXPECT_TRUE(Audio_IsPlaying(looping));
  Audio_StopSound(looping);
  EXPECT_TRUE(TickUntilFreed(game, *Audio_Voices()[0]));
}

TEST(AudioStreamThreads, ASyncGroupWhoseThreadDoesNotStartTakesNoPlayAndIsFreedAtTheNextTick) {
  TempFolder fixtures;
  AudioGameData data;
  DataWriter::SoundRecord sound;
  sound.name = "snd_layer";
  sound.kind = 102;
  data.sounds = {sound};
  data.audioData = {OggImage(fixtures, 11025)};
  AudioGame game(data, "openal");
  constexpr uint32_t kNoMoreThreads = 11;
  Thread_FailNextStartForTest(kNoMoreThreads);
  const int32_t failed = Audio_CreateSyncGroup(false);
  EXPECT_TRUE(game.Log().Contains("Error 11 creating ogg thread\n")) << game.Log().Text();
  EXPECT_EQ(Audio_PlayInSyncGroup(failed, 0), -1);
  SyncGroup_Start(failed);
  EXPECT_FALSE(SyncGroup_IsPlaying(failed));
  game.Tick();
  EXPECT_FALSE(SyncGroup_Exists(failed));

  const int32_t group = Audio_CreateSyncGroup(true);
  ASSERT_EQ(group, failed);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
  SyncGroup_Start(group);
  bool moved = false;
  const auto giveUp = std::chrono::steady_clock::now() + kBound;
  while (!moved && std::chrono::steady_clock::now() < giveUp) {
    game.Tick();
    Thread_Sleep(16);
    moved = SyncGroup_TrackPos(group) > 0.3;  // past the 0.25 s layer: it looped
  }
  EXPECT_TRUE(moved);
  SyncGroup_Destroy(group);
}

}  // namespace
