// Sync groups on the silent device: the mixer's gain ramp and clamp, a full group, a group whose
// stream does not open, and streams made from files at run time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Support/AudioTestSupport.h"

namespace {

// Runs the fixture program to write a stereo 44100 Hz tone into the folder, then reads the file
// back as bytes. A failed run is recorded by an EXPECT and does not stop the helper, so the caller
// then gets whatever the path holds.
std::vector<uint8_t> OggImage(const TempFolder& folder, const char* name, int frames) {
  const std::string path = folder.At(name);
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + MAKE_OGG_FIXTURE + " '" + path +
                              "' 2 44100 " + std::to_string(frames) + " 441";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// index picks an entry of audioData. file is given just for the streamed kind, 100; kinds 101 and
// 102 take their bytes from audioData.
DataWriter::SoundRecord Record(const char* name, uint32_t kind, int32_t index, const char* file = "") {
  DataWriter::SoundRecord s;
  s.name = name;
  s.kind = kind;
  s.audioDataIndex = index;
  s.fileName = file;
  return s;
}

TEST(AudioSyncMixer, ALayerRaisedFromZeroRampsLinearlyAcrossOneBlock) {
  constexpr int m = 8;
  const std::vector<int16_t> layer(m, 1000);
  std::vector<int16_t> mix(m, 0);
  SyncGroup_MixLayer(mix.data(), layer.data(), m, 0.0f, 1.0f);
  // Sample i gets the gain i / 8, so the block runs 0, 125, 250 up to 875. The target gain of 1.0
  // is not reached inside the block.
  for (int i = 0; i < m; ++i) EXPECT_EQ(mix[i], 1000 * i / m) << i;
}

TEST(AudioSyncMixer, TwoFullScaleLayersClampToTheSixteenBitRange) {
  const std::vector<int16_t> high(4, 32767), low(4, -32768);
  std::vector<int16_t> up(4, 0), down(4, 0);
  // The first pass brings each mix to full scale; the second would double it to 65534, so the
  // clamp has to act.
  for (int layer = 0; layer < 2; ++layer) {
    SyncGroup_MixLayer(up.data(), high.data(), 4, 1.0f, 1.0f);
    SyncGroup_MixLayer(down.data(), low.data(), 4, 1.0f, 1.0f);
  }
  EXPECT_EQ(up, std::vector<int16_t>(4, 32767));
  // The floor is -32767, not -32768: the clamp is symmetric around zero.
  EXPECT_EQ(down, std::vector<int16_t>(4, -32767));
}

TEST(AudioSyncGroups, AFullGroupRefusesTheThirtyThirdSoundAndPlainSoundsAreRefused) {
  TempFolder fixtures;
  AudioGameData data;
  data.sounds = {Record("snd_layer", 102, 0), Record("snd_wave", 101, 1)};
  data.audioData = {OggImage(fixtures, "layer.ogg", 4410), Audio_WaveImage(1, 22050, 100)};
  AudioGame game(data);
  const int32_t group = Audio_CreateSyncGroup(false);
  ASSERT_EQ(group, 0);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), i);
  // The refused add answers 32, one past the last index handed out, not -1 as the plain sound
  // below does.
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), 32);
  EXPECT_TRUE(game.Log().Contains("Too many sounds added to sync group, not adding this one.\n"));
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), -1);
  EXPECT_TRUE(game.Log().Contains("Error: cannot play uncompressed sounds in a sync group\n"));
  // No group 5 was made. The answer 0 is the same value that a first successful add gives.
  EXPECT_EQ(Audio_PlayInSyncGroup(5, 0), 0);
  SyncGroup_Start(group);
  EXPECT_TRUE(SyncGroup_IsPlaying(group));
  game.Tick(3);
  EXPECT_GT(SyncGroup_TrackPos(group), 0.0);
  SyncGroup_Start(group);
  game.Tick();
  EXPECT_TRUE(game.Log().Contains("OggSyncThread already playing, ignoring new play request\n"));
  SyncGroup_Stop(group);
  EXPECT_FALSE(SyncGroup_IsPlaying(group));
  SyncGroup_Destroy(group);
  EXPECT_FALSE(SyncGroup_Exists(group));
}

TEST(AudioSyncGroups, AStreamThatDoesNotOpenFailsTheGroupAndTheNextTickFreesIt) {
  TempFolder fixtures;
  AudioGameData data;
  data.sounds = {Record("mus_a", 100, 0, "mus_a.ogg"), Record("mus_b", 100, 0, "mus_b.ogg")};
  AudioGame game(data);
  const std::vector<uint8_t> ogg = OggImage(fixtures, "a.ogg", 44100);
  game.Folder().Write("mus_a.ogg", std::string(ogg.begin(), ogg.end()));
  game.Folder().Write("mus_b.ogg", "this is not an Ogg Vorbis file");
  const int32_t group = Audio_CreateSyncGroup(true);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
  // The broken file is accepted here. Its failure shows after the start and one tick, and it takes
  // the whole group down although mus_a is valid.
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), 1);
  SyncGroup_Start(group);
  game.Tick();
  EXPECT_TRUE(game.Log().Contains("(0): failed to open stream file!")) << game.Log().Text();
  EXPECT_FALSE(SyncGroup_Exists(group));
  // Getting the same id back proves that the failed group's slot was released.
  EXPECT_EQ(Audio_CreateSyncGroup(false), group);
}

TEST(AudioStreams, ADestroyedStreamStopsAndHasNoLength) {
  TempFolder fixtures;
  AudioGame game(AudioGameData{});
  const std::vector<uint8_t> ogg = OggImage(fixtures, "s.ogg", 44100);
  game.Folder().Write("music.ogg", std::string(ogg.begin(), ogg.end()));
  EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
  EXPECT_TRUE(game.Log().Contains("audio_create_stream : could not file file 'missing.ogg'\n"));
  const int32_t stream = Audio_CreateStream("music.ogg");
  ASSERT_EQ(stream, 300000);
  EXPECT_EQ(Audio_GetType(stream), 1);
  EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetSoundLength(stream)), 1.0f);
  // Looped, so the voice cannot run out by itself and the destroy is what ends it.
  const int32_t voice = Audio_PlaySimpleSound(stream, 1, 1);
  game.Tick(5);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  EXPECT_EQ(Audio_DestroyStream(stream), 1);
  // The length is gone at once, while the voice and the stream's slot are checked after two more
  // ticks.
  EXPECT_EQ(Audio_GetSoundLength(stream), -1.0);
  game.Tick(2);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_EQ(Audio_Streams()[0], nullptr);
  // Slot 0 is empty again, so the new stream gets the first stream's id. Code that keeps an old id
  // could therefore reach a different stream.
  EXPECT_EQ(Audio_CreateStream("music.ogg"), 300000);
  EXPECT_EQ(Audio_DestroyStream(12), -1);
  EXPECT_TRUE(game.Log().Contains("audio_destroy_stream : Invalid stream id: 12\n"));
}

}  // namespace
