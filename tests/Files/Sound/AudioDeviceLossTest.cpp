// The device behind the audio system: a default device that does not open leaves the game on the
// silent one (said once on stderr), and a device lost during the run is reported once and opened
// again with every buffer made anew and the looping voices playing.
#include <gtest/gtest.h>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound.h"
#include "Support/AudioTestSupport.h"
#include "host/audio/AudioDevice.h"
#include "host/audio/openal/OpenAl.h"

namespace {

// Runs a game with two wave sounds on a device that either does not open or is lost midway, then
// checks the log, the voices and the OpenAL buffers. This helper gives both tests a looping
// candidate of one second at index 0 and a sound of half a second at index 1. StateOf goes from a
// voice to its source and asks OpenAL, so a voice the game counts as playing is checked against
// the library too. A simulated loss is noticed by the next tick, which also reopens the device.
AudioGameData TwoWaves() {
  AudioGameData data;
  DataWriter::SoundRecord loop, shot;
  loop.name = "snd_loop";
  shot.name = "snd_shot";
  shot.audioDataIndex = 1;
  data.sounds = {loop, shot};
  data.audioData = {Audio_WaveImage(1, 44100, 44100), Audio_WaveImage(1, 44100, 22050)};
  return data;
}

ALint StateOf(int32_t voiceId) {
  const CAudioVoice* const voice = Audio_GetVoice(voiceId);
  // 0 is none of OpenAL's source states, so a missing voice cannot pass for a playing one.
  if (!voice) return 0;
  ALint state = 0;
  alGetSourcei(Audio_SourceName(voice->sourceIndex), AL_SOURCE_STATE, &state);
  return state;
}

TEST(AudioDevices, WithoutTheDefaultDeviceTheGameRunsSilentAndSaysSoOnce) {
  // Both the failure and the capture of stderr must be in place before the game is made, because
  // its constructor opens the device.
  AudioDevice_FailNextOpenForTest("openal");
  testing::internal::CaptureStderr();
  AudioGame game(TwoWaves(), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(SoundHardware_Device(), nullptr);
  EXPECT_STREQ(SoundHardware_Device()->Name(), "silent");
  EXPECT_NE(said.find("AUDIO: the audio device does not open; the game runs silent\n"), std::string::npos) << said;
  const int32_t voice = Audio_PlaySimpleSound(1, 1, 0);
  ASSERT_GT(voice, kVoiceIdBase);
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(1), 0.5);
  // The silent device still keeps time: the half-second sound plays at 29 ticks and has ended at
  // 31, which fits sixty ticks a second.
  game.Tick(29);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  game.Tick(2);
  EXPECT_FALSE(Audio_IsPlaying(voice));
}

TEST(AudioDevices, ALostDeviceIsReportedOnceAndEveryBufferIsMadeAgain) {
  AudioGame game(TwoWaves(), "silent");
  const int32_t looping = Audio_PlaySimpleSound(0, 1, 1);
  const int32_t once = Audio_PlaySimpleSound(1, 1, 0);
  const int32_t buffer = Buffer_Create(3200, 0, 1);
  Buffer_Get(buffer)->MarkWritten(3200);
  const int32_t bufferSound = Audio_CreateBufferSound(buffer, 4, 16000, 0, 0, 0);
  const int32_t queue = Audio_CreatePlayQueue(4, 16000, 0);
  Audio_QueueSound(queue, buffer, 0, 0);
  Audio_QueueSound(queue, buffer, 0, 0);
  game.Tick(2);

  SoundHardware_Device()->SimulateLoss();
  game.Tick();
  EXPECT_TRUE(game.Log().Contains("AUDIO: [silent] the device was lost; it is reopened about once a second\n"))
      << game.Log().Text();
  EXPECT_TRUE(game.Log().Contains("AUDIO: [silent] the device is open again\n"));
  game.Tick(3);
  // The first and last match are the same, so the line occurs once.
  EXPECT_EQ(game.Log().Text().find("was lost"), game.Log().Text().rfind("was lost"));

  for (const int32_t id : {0, 1, bufferSound}) {
    const CSoundAsset* const sound = Audio_GetSound(id);
    ASSERT_NE(sound, nullptr) << id;
    // Asks OpenAL whether the name stored in the sound is a buffer now, after the reopening.
    EXPECT_TRUE(alIsBuffer(static_cast<ALuint>(sound->alBuffer))) << id;
  }
  EXPECT_TRUE(Audio_IsPlaying(looping));
  EXPECT_EQ(StateOf(looping), AL_PLAYING);
  // Only the looping voice survives the loss; a sound played once ends with it.
  EXPECT_FALSE(Audio_IsPlaying(once));
  int shutdowns = 0;
  Async_ProcessRequests([&](int32_t event) { shutdowns += event == 74 ? 1 : 0; });
  // Both buffers waiting in the queue are handed back through event 74, one event each.
  EXPECT_EQ(shutdowns, 2);
  EXPECT_GT(Audio_PlaySimpleSound(1, 1, 0), kVoiceIdBase);
  Async_ForgetRequests();
  Buffer_DeleteAll();
}

}  // namespace
