// The sound rows of the resource built-ins on both audio paths: with the audio switch on the
// queries answer for audio assets and voices and the edits do nothing; with it off they work on
// the legacy sounds, which can give up their hardware and take it back.
#include <gtest/gtest.h>

#include "Files/Function/ActionWorldFixture.h"
#include "Files/Runner/Error.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Support/AudioTestSupport.h"

namespace {

using builtin_test::Call;
using builtin_test::R;
using builtin_test::S;

DataWriter::SoundRecord Wave(const char* name, uint32_t kind) {
  DataWriter::SoundRecord s;
  s.name = name;
  s.kind = kind;
  s.fileName = std::string(name) + ".wav";
  s.audioGroup = 1;  // preloaded on the legacy path
  return s;
}

class ResourceSound : public ::testing::Test {
 protected:
  void SetUp() override {
    action_world::RegisterOnce();
    Error_Reset();
  }
  void TearDown() override { Error_Reset(); }

  // One sound with its wave, on the audio system or the legacy path.
  static AudioGameData OneSound(bool newAudio) {
    AudioGameData data;
    data.newAudio = newAudio;
    data.sounds = {Wave("snd_chime", newAudio ? 101 : 0)};
    data.audioData = {Audio_WaveImage(1, 22050, 2205)};
    return data;
  }
};

TEST_F(ResourceSound, WithTheAudioSystemQueriesSeeAssetsAndVoicesAndEditsDoNothing) {
  AudioGame game(OneSound(true));
  const int32_t voice = Audio_PlaySimpleSound(0, 1, 0);
  ASSERT_GT(voice, 0);
  EXPECT_EQ(R("sound_exists", {0}), 1);
  EXPECT_EQ(R("sound_exists", {voice}), 1);
  EXPECT_EQ(R("sound_exists", {77}), 0);
  EXPECT_EQ(S("sound_get_name", {voice}), "snd_chime");
  EXPECT_EQ(S("sound_name", {0}), "snd_chime");
  for (const char* name : {"sound_add", "sound_replace", "sound_delete", "audio_delete"}) {
    SCOPED_TRACE(name);
    const builtin_test::CValue result = std::string(name) == "sound_add"       ? Call(name, {"more.wav", 0, 1})
                                        : std::string(name) == "sound_replace" ? Call(name, {0, "more.wav", 0, 1})
                                                                               : Call(name, {0});
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
  }
  EXPECT_EQ(R("sound_exists", {0}), 1) << "nothing was deleted";
  EXPECT_EQ(Error_LastText(), std::string());
}

TEST_F(ResourceSound, LegacySoundsAreQueriedDiscardedRestoredAndDeleted) {
  AudioGame game(OneSound(false));
  EXPECT_EQ(R("sound_exists", {0}), 1);
  EXPECT_EQ(S("sound_get_name", {0}), "snd_chime");
  EXPECT_EQ(S("sound_get_name", {99}), "<undefined>");
  EXPECT_EQ(R("sound_get_kind", {0}), 0);
  EXPECT_EQ(R("sound_get_kind", {99}), -1);
  EXPECT_EQ(R("sound_get_preload", {0}), 1);
  EXPECT_EQ(R("sound_get_preload", {99}), 0);

  uint32_t sources[4];
  ASSERT_TRUE(Sound_SampleSources(0, sources)) << "prepared at the start";
  Call("sound_discard", {0});
  EXPECT_FALSE(Sound_SampleSources(0, sources));
  Call("sound_restore", {0});
  EXPECT_TRUE(Sound_SampleSources(0, sources));
  Call("sound_discard", {99});
  Call("sound_restore", {99});

  EXPECT_EQ(R("sound_replace", {99, "more.wav", 0, 1}), 0);
  EXPECT_EQ(R("sound_delete", {99}), 0);
  EXPECT_NE(std::string(Error_LastText()).find("Trying to delete non-existing sound."), std::string::npos)
      << Error_LastText();
  Error_Reset();
  EXPECT_EQ(R("audio_delete", {0}), 1);
  EXPECT_EQ(R("sound_exists", {0}), 0);
  EXPECT_EQ(Error_LastText(), std::string());
}

}  // namespace
