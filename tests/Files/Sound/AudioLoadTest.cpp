// The sound chunks written by the data writer and read back, the sounds prepared into OpenAL
// buffers, and audio groups loaded from their files on their thread and unloaded again.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/AudioTestSupport.h"
#include "host/audio/openal/OpenAl.h"

namespace {

using DataWriter::SoundRecord;

// Makes a record for a wave sound. The index counts within the audio data of the sound's own
// group: the main data for group 0, the group's file for others. Tests that need a streamed sound
// change the kind and file name afterwards.
SoundRecord Wave(const char* name, int32_t index, int32_t group = 0, float volume = 1.0f) {
  SoundRecord s;
  s.name = name;
  s.audioDataIndex = index;
  s.audioGroup = group;
  s.volume = volume;
  return s;
}

// The sign is tested first because the field also holds 0 when nothing was made and -1 after an
// unload. A name that has since been deleted fails alIsBuffer.
bool IsBuffer(const CSoundAsset* sound) { return sound && sound->alBuffer > 0 && alIsBuffer(sound->alBuffer); }

// Every event the asynchronous pass delivers, with its map's pairs as text.
std::vector<std::pair<int32_t, std::map<std::string, std::string>>> DeliverLoadEvents() {
  std::vector<std::pair<int32_t, std::map<std::string, std::string>>> events;
  Async_ProcessRequests([&](int32_t event) {
    std::map<std::string, std::string> pairs;
    DsMap_Get(Async_LoadMap())->ForEach([&](const DsMapPair& pair) {
      const char* const text = ScriptValue_GetStringText(&pair.value);
      // A value that is not text gives null here and is written with six decimals, so group 1
      // appears as "1.000000".
      pairs[ScriptValue_GetStringText(&pair.key)] = text ? text : std::to_string(pair.value.real);
    });
    events.emplace_back(event, pairs);
  });
  return events;
}

TEST(AudioLoad, TheSoundRecordsReadBackAndTheirWavesBecomeBuffers) {
  AudioGameData data;
  SoundRecord music = Wave("mus_title", 0, 0, 0.5f);
  music.kind = 100;
  music.extension = ".mp3";
  music.fileName = "mus_title.ogg";
  SoundRecord empty;
  // An absent record keeps its place: it reads back as null at index 1, and the sounds after it
  // keep their indices.
  empty.present = false;
  data.sounds = {Wave("snd_click", 1, 0, 0.75f), empty, music, Wave("snd_click", 0)};
  data.groups = {"audiogroup_default"};
  data.audioData = {Audio_WaveImage(1, 22050, 2205), Audio_WaveImage(2, 44100, 4410)};
  AudioGame game(data);
  for (const char* line : {"Audio_Load()\n", "AudioGroup_Load()\n", "Audio_WAVs()\n"}) {
    EXPECT_TRUE(game.Log().Contains(line)) << line << game.Log().Text();
  }

  ASSERT_EQ(Audio_GetAssetCount(), 4);
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Audio_GetAssetName(1), nullptr);
  const CSoundAsset* const click = Audio_GetSound(0);
  ASSERT_NE(click, nullptr);
  EXPECT_FLOAT_EQ(click->gain, 0.75f);
  EXPECT_FALSE(click->IsOgg());
  EXPECT_TRUE(IsBuffer(click));
  // The sound uses entry 1, 4410 frames at 44100 Hz, which is 0.1 s. Compared as floats because
  // 0.1 has no exact binary form.
  EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetSoundLength(0)), 0.1f);
  const CSoundAsset* const title = Audio_GetSound(2);
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->streamed && title->compressed);
  EXPECT_EQ(title->fileName, "mus_title.ogg");
  // A streamed sound gets no buffer at load, so 0 is right here and no sign of failure.
  EXPECT_EQ(title->alBuffer, 0);
  EXPECT_STREQ(Audio_GetName(2), "mus_title");
  // The later of two equal names wins; names are compared with their case.
  EXPECT_EQ(Audio_Find("snd_click"), 3);
  EXPECT_EQ(Audio_Find("SND_CLICK"), -1);
  // The index equal to the count is the first one outside the table.
  EXPECT_EQ(Audio_GetSound(4), nullptr);
}

// With a single entry in the table, 7 lies past the end and -1 before the start. Both sounds still
// exist and can be looked up; they just have no data and no buffer.
TEST(AudioLoad, AnAudioDataEntryOutsideItsTableGivesNoDataAndOneLineNamingTheSound) {
  AudioGameData data;
  data.sounds = {Wave("snd_ok", 0), Wave("snd_far", 7), Wave("snd_negative", -1)};
  data.audioData = {Audio_WaveImage(1, 22050, 100)};
  AudioGame game(data);
  EXPECT_TRUE(IsBuffer(Audio_GetSound(0)));
  for (const int id : {1, 2}) {
    EXPECT_FALSE(Audio_GetSound(id)->audioData.Present()) << id;
    EXPECT_EQ(Audio_GetSound(id)->alBuffer, 0) << id;
  }
  EXPECT_TRUE(game.Log().Contains("AUDIO: [snd_far] has no data: its audio data index is outside the table (7)\n"))
      << game.Log().Text();
  EXPECT_TRUE(game.Log().Contains("AUDIO: [snd_negative] has no data"));
}

// A streamed sound plays from its own file, so an index of -1 is normal for it. The plain sound
// with the same index shows that the report still works.
TEST(AudioLoad, AStreamedSoundWithoutAnAudioDataIndexIsNotReportedAsMissingData) {
  AudioGameData data;
  SoundRecord music = Wave("mus_title", -1);
  music.kind = 100;
  music.fileName = "mus_title.ogg";
  data.sounds = {music, Wave("snd_negative", -1)};
  data.audioData = {Audio_WaveImage(1, 22050, 100)};
  AudioGame game(data);
  EXPECT_FALSE(game.Log().Contains("AUDIO: [mus_title] has no data")) << game.Log().Text();
  EXPECT_TRUE(game.Log().Contains("AUDIO: [snd_negative] has no data")) << game.Log().Text();
}

TEST(AudioLoad, AnEntryWhoseSizeRunsPastItsChunkGivesNoData) {
  AudioGameData data;
  data.sounds = {Wave("snd_long", 0), Wave("snd_fine", 1)};
  data.audioData = {Audio_WaveImage(1, 22050, 100), Audio_WaveImage(1, 22050, 100)};
  // The first entry's size field claims far more than the chunk holds after it.
  data.patch = [](std::vector<uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    // The last match is taken so that the same letters earlier in the file are passed over. Adding
    // 8 skips the tag and the chunk's size.
    const size_t payload = text.rfind("AUDO") + 8;
    uint32_t entry = 0;
    // The chunk starts with a count of four bytes, then the entries' offsets, so payload + 4 holds
    // the first. It counts from the start of the file, and the entry it leads to begins with its
    // size.
    std::memcpy(&entry, bytes.data() + payload + 4, 4);
    // Still positive as a signed 32-bit number, so a check for negative sizes alone would not
    // catch it.
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(bytes.data() + entry, &huge, 4);
  };
  AudioGame game(data);
  EXPECT_FALSE(Audio_GetSound(0)->audioData.Present());
  EXPECT_TRUE(game.Log().Contains("AUDIO: [snd_long] has no data: its audio data runs past its table's chunk"))
      << game.Log().Text();
  // The second entry is found through its own offset, so the broken size before it does no harm.
  EXPECT_TRUE(IsBuffer(Audio_GetSound(1)));
}

// freealut allocates what a chunk declares before reading it: a WAV of a few hundred bytes that
// declares gigabytes is refused before it gets there.
TEST(AudioLoad, AWaveThatDeclaresMoreThanItHoldsIsRefusedWithALineNamingItsData) {
  std::vector<uint8_t> lying = Audio_WaveImage(1, 22050, 100);
  const uint32_t huge = 0xA4464649;  // the data chunk's size: 2.7 GB
  // In a plain WAV header of 44 bytes the data chunk's tag is at 36 and its size at 40.
  std::memcpy(lying.data() + 40, &huge, 4);
  AudioGameData data;
  data.sounds = {Wave("snd_ok", 0), Wave("snd_lying", 1)};
  data.audioData = {Audio_WaveImage(1, 22050, 100), lying};
  AudioGame game(data);
  EXPECT_TRUE(IsBuffer(Audio_GetSound(0)));
  EXPECT_FALSE(IsBuffer(Audio_GetSound(1)));
  // The line names the entry in the audio data, 1, and not the sound that uses it.
  EXPECT_TRUE(game.Log().Contains("AUDIO: [audio data 1] its WAV data declares more bytes than it holds; not loaded\n"))
      << game.Log().Text();
}

// Group 0 is part of the game's own data: it counts as loaded, at 100 percent, without ever being
// started, and both a load and an unload are refused.
TEST(AudioGroups, GroupZeroIsAlwaysLoadedAndCannotBeLoadedOrUnloaded) {
  AudioGameData data;
  data.sounds = {Wave("snd_a", 0)};
  data.groups = {"audiogroup_default", "MenuSounds"};
  data.audioData = {Audio_WaveImage(1, 22050, 100)};
  AudioGame game(data);
  EXPECT_FALSE(AudioGroup_StartLoad(0));
  EXPECT_TRUE(AudioGroup_IsLoaded(0));
  EXPECT_EQ(AudioGroup_GetProgress(0), 100.0);
  EXPECT_FALSE(AudioGroup_Unload(0));
  // No sound belongs to group 1: the load is refused without reading a file.
  EXPECT_FALSE(AudioGroup_StartLoad(1));
  // The folder has no such file, so an attempt to open it would have put its name in the log.
  EXPECT_FALSE(game.Log().Contains("audiogroup1.dat"));
  EXPECT_STREQ(AudioGroup_GetName(1), "MenuSounds");
  // An id outside the names, on either side, gives this fixed text and not null.
  EXPECT_STREQ(AudioGroup_GetName(2), "<undefined>");
  EXPECT_STREQ(AudioGroup_GetName(-1), "<undefined>");
}

// A game with one sound in its own data and three in group 1, whose indices 0 to 2 refer to the
// group's file. The game starts without that file; each test writes the version it needs before
// starting a load.
class AudioGroupFile : public ::testing::Test {
 protected:
  AudioGroupFile() {
    data.sounds = {Wave("snd_main", 0), Wave("snd_m1", 0, 1), Wave("snd_m2", 1, 1), Wave("snd_m3", 2, 1)};
    data.groups = {"audiogroup_default", "MenuSounds"};
    data.audioData = {Audio_WaveImage(1, 22050, 100)};
    game = std::make_unique<AudioGame>(data);
  }
  ~AudioGroupFile() override {
    // Load events a test did not deliver are dropped before the game goes, so none reaches the
    // next test.
    Async_ForgetRequests();
    game.reset();
  }
  void WriteGroupFile(const std::vector<uint8_t>& bytes) const {
    game->Folder().Write("audiogroup1.dat", std::string(bytes.begin(), bytes.end()));
  }
  static std::vector<uint8_t> ThreeWaves() {
    return DataWriter::AudioGroupFile(
        {Audio_WaveImage(1, 22050, 22050), Audio_WaveImage(1, 22050, 220), Audio_WaveImage(2, 22050, 220)});
  }
  AudioGameData data;
  std::unique_ptr<AudioGame> game;
};

TEST_F(AudioGroupFile, AFileWithoutItsChunkAtByteEightIsAFormatError) {
  std::vector<uint8_t> bytes = ThreeWaves();
  // Byte 8 follows the outer tag and size, and there the loader expects the audio chunk's tag.
  std::memcpy(bytes.data() + 8, "AUDX", 4);
  WriteGroupFile(bytes);
  // The fault is found within the call itself, so there is no thread to wait for and no tick is
  // needed. The group stays unloaded, at 0 percent.
  EXPECT_FALSE(AudioGroup_StartLoad(1));
  EXPECT_TRUE(game->Log().Contains("Format error loading audiogroup1.dat\n")) << game->Log().Text();
  EXPECT_FALSE(AudioGroup_IsLoaded(1));
  EXPECT_EQ(AudioGroup_GetProgress(1), 0.0);
}

TEST_F(AudioGroupFile, AMissingFileFailsToLoad) {
  EXPECT_FALSE(AudioGroup_StartLoad(1));
  EXPECT_TRUE(game->Log().Contains("Failed to load audiogroup1.dat\n")) << game->Log().Text();
}

// Follows a group through its whole life: refused plays before the load, reading on a thread,
// buffers and event at a tick, then an unload that is held back by a playing voice, and a second
// load.
TEST_F(AudioGroupFile, ALoadEndsWithItsEventAndAnUnloadWaitsForTheVoices) {
  WriteGroupFile(ThreeWaves());
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1, 0), -1);
  EXPECT_TRUE(game->Log().Contains("snd_m1: Audio Group 1 is not loaded\n"));
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  // While a load is running, both another load and an unload are refused.
  EXPECT_FALSE(AudioGroup_StartLoad(1));
  EXPECT_FALSE(AudioGroup_Unload(1));
  AudioGroup_WaitForLoads();
  EXPECT_EQ(AudioGroup_GetProgress(1), 100.0);
  // The thread has read everything, yet the group counts as loaded only after a tick, which makes
  // the buffers and queues the event.
  EXPECT_FALSE(AudioGroup_IsLoaded(1));
  game->Tick();
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_TRUE(game->Log().Contains("Audio group 1 -> Loading...\nAudio_WAVs()\n")) << game->Log().Text();
  EXPECT_TRUE(game->Log().Contains("Audio group 1 -> Loaded\n"));
  const auto events = DeliverLoadEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 72);
  const std::map<std::string, std::string> expected = {{"type", "audiogroup_load"}, {"group_id", "1.000000"}};
  EXPECT_EQ(events[0].second, expected);
  for (const int id : {1, 2, 3}) EXPECT_TRUE(IsBuffer(Audio_GetSound(id))) << id;

  // Looping, so the voice cannot end by itself and is still using the buffer when the unload is
  // asked for.
  const int32_t voice = Audio_PlaySimpleSound(1, 1, 1);
  ASSERT_GT(voice, kVoiceIdBase);
  // Kept here because the sound's own field is set to -1 once the buffer is gone.
  const int32_t buffer = Audio_GetSound(1)->alBuffer;
  // The call only starts the unload. The group stops counting as loaded at once, but its buffers
  // must outlive the voice: OpenAL refuses to delete a buffer that is still attached to a source.
  ASSERT_TRUE(AudioGroup_Unload(1));
  EXPECT_FALSE(AudioGroup_IsLoaded(1));
  EXPECT_FALSE(AudioGroup_Unload(1));
  EXPECT_TRUE(alIsBuffer(buffer));
  game->Tick();  // the pending stop becomes a stop; the voice is released
  EXPECT_TRUE(alIsBuffer(buffer));
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, buffer);
  game->Tick();  // no voice plays the group any more: its buffers go
  // -1 marks a buffer that was unloaded, where 0 means none was made.
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, -1);
  EXPECT_FALSE(alIsBuffer(buffer));
  EXPECT_TRUE(game->Log().Contains("Audio group 1 -> Unloading...\n"));
  EXPECT_TRUE(game->Log().Contains("Audio group 1 -> Unloaded\n"));
  // Loaded again from the same file.
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  AudioGroup_WaitForLoads();
  // The second load needs its tick just as the first did before the group counts as loaded.
  game->Tick();
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_TRUE(IsBuffer(Audio_GetSound(3)));
}

}  // namespace
