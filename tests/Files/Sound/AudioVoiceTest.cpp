// Voices over the source pool on the silent device: ids, priorities and stealing, gains, pitches
// and fades in ticks, the channel count, plays that cannot start, and streamed Ogg files whose
// starts, refills and ends fall on the same step in every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Main.h"
#include "Support/AudioTestSupport.h"
#include "host/audio/openal/OpenAl.h"

namespace {

using DataWriter::SoundRecord;

// The kinds used below: 100 streams a file, 101 plays a plain wave, 102 plays Ogg data from memory
// and 103 has its Ogg data decoded into a buffer. index picks the entry of audioData.
SoundRecord VoiceRecord(const char* name, uint32_t kind, int32_t index, const char* file = "") {
  SoundRecord s;
  s.name = name;
  s.kind = kind;
  s.audioDataIndex = index;
  s.fileName = file;
  return s;
}

// An Ogg Vorbis image of a tone, made by the fixture program.
std::vector<uint8_t> VoiceOggImage(const TempFolder& folder, const char* name, int channels, int rate, int frames,
                                   double tone = 441.0) {
  const std::string path = folder.At(name);
  // The encoder library leaks in some channel layouts; the fixture program is not what is tested.
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + MAKE_OGG_FIXTURE + " '" + path + "' " +
                              std::to_string(channels) + " " + std::to_string(rate) + " " + std::to_string(frames) +
                              " " + std::to_string(tone);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks the OpenAL source the voice sits on, not the voice's own flags. It also works for a voice
// that has just gone inactive, as long as its sourceIndex still names that source.
ALint SourceState(const CAudioVoice& voice) {
  ALint state = 0;
  alGetSourcei(Audio_SourceName(voice.sourceIndex), AL_SOURCE_STATE, &state);
  return state;
}

// Sound 0 lasts one second (44100 frames at 44100 Hz) and sound 1 a tenth of a second.
AudioGameData WavesGame() {
  AudioGameData data;
  data.sounds = {VoiceRecord("snd_loop", 101, 0), VoiceRecord("snd_short", 101, 1)};
  data.audioData = {Audio_WaveImage(1, 44100, 44100), Audio_WaveImage(1, 44100, 4410)};
  return data;
}

TEST(AudioVoices, VoiceIdsStartAt400001AndAFullPoolStealsOnlyLowerPriorities) {
  AudioGame game(WavesGame());
  EXPECT_EQ(Audio_PlaySimpleSound(0, 5, 1), 400001);
  // The plays are looped and no tick runs, so no source comes free and the pool is truly full
  // afterwards.
  for (int i = 1; i < kDefaultSourceCount; ++i) ASSERT_EQ(Audio_PlaySimpleSound(0, 5, 1), 400001 + i);
  ASSERT_EQ(Audio_Voices().size(), static_cast<size_t>(kDefaultSourceCount));
  // An equal priority does not steal. The refusal uses up no id either, as the stealer's id below
  // follows directly on the last voice's.
  EXPECT_EQ(Audio_PlaySimpleSound(1, 5, 0), -1);
  const int32_t stealer = Audio_PlaySimpleSound(1, 6, 0);
  EXPECT_EQ(stealer, 400001 + kDefaultSourceCount);
  // The stolen voice's id is dead at once, though its source 0 now plays under the stealer's id.
  EXPECT_EQ(Audio_GetVoice(400001), nullptr);
  const CAudioVoice* const voice = Audio_GetVoice(stealer);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->sourceIndex, 0);
  EXPECT_TRUE(Audio_IsPlaying(stealer));
  EXPECT_NE(Audio_GetVoice(400002), nullptr);
  // A pending stop makes a voice the first to go.
  Audio_StopSound(400050);
  // Priority 2 is below the 5 of the other voices, so it gets in just because of the pending stop.
  // Voice 400050 was the fiftieth play, hence source index 49.
  const int32_t next = Audio_PlaySimpleSound(1, 2, 0);
  ASSERT_NE(next, -1);
  EXPECT_EQ(Audio_GetVoice(next)->sourceIndex, 49);
}

TEST(AudioVoices, PlaysOfMissingSoundsAndSoundsThatCannotStart) {
  AudioGameData data = WavesGame();
  data.sounds.push_back(VoiceRecord("mus_missing", 100, 0, "mus_missing.ogg"));
  // Index 9 lies past the two waves, so this sound never gets a buffer.
  data.sounds.push_back(VoiceRecord("snd_nodata", 101, 9));
  AudioGame game(data);
  // An unknown sound answers 0, while a known sound that cannot start answers -1 below.
  EXPECT_EQ(Audio_PlaySimpleSound(17, 1, 0), 0);
  EXPECT_TRUE(game.Log().Contains("Error: no sound exists for soundid 17\n"));
  EXPECT_EQ(Audio_PlaySoundAt(-3, 0, 0, 0, 1, 2, 1, 0, 1), 0);
  // A streamed file never found, or a sound without a buffer, answers as "no voice" and leaves
  // the voice free for the next play.
  EXPECT_EQ(Audio_PlaySimpleSound(2, 1, 0), -1);
  EXPECT_TRUE(game.Log().Contains("COggAudio::PlaySound- could not find audio file for sound mus_missing.ogg\n"));
  EXPECT_EQ(Audio_PlaySimpleSound(3, 1, 0), -1);
  ASSERT_EQ(Audio_Voices().size(), 1u);
  EXPECT_FALSE(Audio_Voices()[0]->active);
  // The two failed starts used up 400001 and 400002 although they left no voice behind; the
  // unknown sounds took no id. The voice object itself is reused, so the count stays at 1.
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), 400003);
  EXPECT_EQ(Audio_Voices().size(), 1u);
}

TEST(AudioVoices, AOneSecondFadeAtRoomSpeed60TakesSixtyTwoTicks) {
  AudioGame game(WavesGame(), "silent", 60);
  const int32_t voice = Audio_PlaySimpleSound(0, 1, 1);
  Audio_SetSoundGain(0, 0.0f, 1000);
  // The fade is counted in ticks and is two longer than the 60 steps of one second. The ticks
  // below pin both sides: after 61 some gain is left, after the 62nd none.
  EXPECT_EQ(Audio_GetSound(0)->fadeTicks, 62);
  game.Tick(61);
  EXPECT_GT(Audio_GetSoundGain(0), 0.0f);
  game.Tick();
  EXPECT_EQ(Audio_GetSound(0)->fadeTicks, 0);
  EXPECT_NEAR(Audio_GetSoundGain(0), 0.0f, 1e-5f);
  ALfloat gain = 1;
  // Read from the source, which shows that a gain set on the sound reaches a voice already
  // playing.
  alGetSourcef(Audio_SourceName(Audio_GetVoice(voice)->sourceIndex), AL_GAIN, &gain);
  EXPECT_NEAR(gain, 0.0f, 1e-5f);
  // A voice fade and a sound gain multiply.
  Audio_SetSoundGain(0, 0.5f, 0);
  Audio_SetSoundGain(voice, 0.5f, 0);
  // 0.5 for the sound times 0.5 for the voice gives the 0.25 read from the source after this tick.
  game.Tick();
  alGetSourcef(Audio_SourceName(Audio_GetVoice(voice)->sourceIndex), AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.25f);
}

TEST(AudioVoices, PitchIsClampedAndTheChannelCountRebuildsThePool) {
  AudioGame game(WavesGame());
  struct Case {
    float given, stored;
  };
  // A pitch of 0 is raised to 0.0039, about 1/256, and 1000 is cut to 256; 1.5 lies inside the
  // range and is stored as it is.
  for (const Case c : {Case{0.0f, 0.0039f}, Case{1000.0f, 256.0f}, Case{1.5f, 1.5f}}) {
    Audio_SetSoundPitch(0, c.given);
    EXPECT_FLOAT_EQ(Audio_GetSound(0)->pitch, c.stored) << c.given;
  }
  // Takes the first id, so that the plays after the rebuild can show whether the numbering starts
  // again.
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1, 0), 400001);
  Audio_SetChannelCount(128);
  EXPECT_FALSE(game.Log().Contains("Audio setting channel count"));
  // A request below the minimum is raised to 8. The change drops the voice that was playing, and
  // the voice list is empty afterwards.
  Audio_SetChannelCount(5);
  EXPECT_TRUE(game.Log().Contains("Audio setting channel count to 8\n")) << game.Log().Text();
  EXPECT_EQ(Audio_SourceCount(), 8);
  EXPECT_TRUE(Audio_Voices().empty());
  // Ids carry on from 400002 after the rebuild, so an id from before it cannot name a new voice.
  // Eight looped plays fill the pool and the ninth, of equal priority, is refused.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 1), 400002 + i);
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 1), -1);
}

TEST(AudioVoices, StopsMuteAtOnceAndEndOneTickLater) {
  AudioGame game(WavesGame());
  const int32_t voice = Audio_PlaySimpleSound(0, 1, 1);
  // Stops by sound index, not by voice id, and so reaches the voice playing that sound.
  Audio_StopSound(0);
  // Taken from the pool because the lookup by id already answers null, while the object lives on
  // until the tick and beyond.
  const CAudioVoice& v = *Audio_Voices()[0];
  EXPECT_EQ(v.stopState, 1);
  // The very low priority is what lets any ordinary play take over the source before the stop is
  // finished.
  EXPECT_EQ(v.priority, -1e9f);
  EXPECT_EQ(Audio_GetVoice(voice), nullptr);
  game.Tick();
  EXPECT_FALSE(v.active);
  EXPECT_EQ(SourceState(v), AL_STOPPED);
}

TEST(AudioEmitters, EmittersGrowByEightAndKeepTheirSettingsWhenReused) {
  AudioGame game(WavesGame());
  // The ninth emitter passes the first block of eight and makes the pool grow.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  Audio_SetEmitterPosition(3, 10, 20, 30);
  Audio_SetEmitterGain(3, -1);
  // The negative gain was not stored; the emitter still has 1.0.
  EXPECT_EQ(Audio_GetEmitterGain(3), 1.0);
  Audio_SetEmitterPitch(3, 2);
  Audio_FreeEmitter(3);
  EXPECT_FALSE(Audio_EmitterExists(3));
  // The freed slot 3 is handed out again before a new index 9 is.
  EXPECT_EQ(Audio_CreateEmitter(), 3);
  EXPECT_EQ(Audio_Emitter(3)->position[1], 20.0f);
  Audio_SetSoundPitch(0, 1.5f);
  const int32_t voice = Audio_PlaySound(3, 0, 0, 1);
  ALfloat pitch = 0;
  alGetSourcef(Audio_SourceName(Audio_GetVoice(voice)->sourceIndex), AL_PITCH, &pitch);
  // The emitter's pitch 2 times the sound's 1.5 gives 3. It also shows that the pitch set before
  // the emitter was freed is still there.
  EXPECT_FLOAT_EQ(pitch, 3.0f);
  EXPECT_EQ(Audio_PlaySound(20, 0, 0, 1), -1);
  EXPECT_TRUE(game.Log().Contains("Audio_PlaySound Attempting to play sound on inactive emitter 20\n"));
  Audio_SetFalloffModel(7);
  EXPECT_TRUE(game.Log().Contains("Attempting to set audio falloff to unknown model\n"));
}

// One step's view of a stream's voice.
struct StreamStep {
  // What a game sees when it asks by voice id.
  bool playing;
  bool active;
  // The OpenAL source's state, which can read stopped while the voice is still active.
  ALint state;
  // Lets two whole runs be compared step by step with one EXPECT_EQ.
  bool operator==(const StreamStep&) const = default;
};

// Plays the sound once, unlooped, and records a step after each tick. The last entry is the step
// in which the voice went inactive, unless maxTicks ran out first.
std::vector<StreamStep> PlayToTheEnd(AudioGame& game, int32_t sound, int maxTicks) {
  std::vector<StreamStep> steps;
  const int32_t voice = Audio_PlaySimpleSound(sound, 1, 0);
  EXPECT_GT(voice, kVoiceIdBase);
  // Fetched before the loop and kept, because the lookup by id can answer null once the voice
  // ends. The object stays in the pool, so its fields can still be read.
  const CAudioVoice* const v = Audio_GetVoice(voice);
  for (int i = 0; i < maxTicks; ++i) {
    game.Tick();
    steps.push_back({Audio_IsPlaying(voice), v->active, SourceState(*v)});
    if (!v->active) break;
  }
  return steps;
}

TEST(AudioStreams, AThreeSecondStreamEndsOnTheSameStepInEveryRun) {
  TempFolder fixtures;
  AudioGameData data;
  data.sounds = {VoiceRecord("mus_three", 100, 0, "mus_three.ogg")};
  AudioGame game(data);
  const std::vector<uint8_t> ogg = VoiceOggImage(fixtures, "mus_three.ogg", 2, 44100, 3 * 44100);
  game.Folder().Write("mus_three.ogg", std::string(ogg.begin(), ogg.end()));
  const std::vector<StreamStep> first = PlayToTheEnd(game, 0, 400);
  const std::vector<StreamStep> second = PlayToTheEnd(game, 0, 400);
  EXPECT_EQ(first, second);
  // The checks below index the step before the last, which needs at least two entries.
  ASSERT_GE(first.size(), 2u);
  // The player starts the stream in the first tick, before its step is rendered; 3 s at 60 steps
  // a second runs dry in step 180's samples, and the voice is freed by the tick after.
  EXPECT_EQ(first.size(), 181u);
  // The source runs dry one step before the voice is freed, so these two steps differ in active.
  EXPECT_EQ(first[first.size() - 2].state, AL_STOPPED);
  EXPECT_TRUE(first[first.size() - 2].active);
  EXPECT_FALSE(first.back().active);
  EXPECT_FALSE(first.back().playing);
  EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetSoundLength(0)), 3.0f);
}

TEST(AudioStreams, ALoopingStreamKeepsItsVoiceAcrossItsEnd) {
  TempFolder fixtures;
  AudioGameData data;
  data.sounds = {VoiceRecord("mus_short", 100, 0, "mus_short.ogg")};
  AudioGame game(data);
  // 11025 frames are a quarter of a second, or 15 steps at 60 a second, so the 120 ticks below
  // cross the end about eight times.
  const std::vector<uint8_t> ogg = VoiceOggImage(fixtures, "mus_short.ogg", 2, 44100, 11025);
  game.Folder().Write("mus_short.ogg", std::string(ogg.begin(), ogg.end()));
  const int32_t voice = Audio_PlaySimpleSound(0, 1, 1);
  for (int i = 0; i < 120; ++i) {
    game.Tick();
    ASSERT_TRUE(Audio_IsPlaying(voice)) << i;
    // The source's state is required from the second tick on; for the first tick just the voice
    // has to be playing.
    if (i > 0) {
      ASSERT_EQ(SourceState(*Audio_GetVoice(voice)), AL_PLAYING) << i;
    }
  }
  const double position = Audio_GetTrackPos(voice);
  EXPECT_GE(position, 0.0);
  // The position wraps with the loop: it stays inside the 0.25 s file although two seconds have
  // been played.
  EXPECT_LT(position, 0.25);
  Audio_StopSound(voice);
  game.Tick(3);
  EXPECT_FALSE(Audio_Voices()[0]->active);
}

TEST(AudioStreams, CompressedSoundsPlayFromMemoryAndDecodedOnesBecomeBuffers) {
  TempFolder fixtures;
  AudioGameData data;
  data.sounds = {VoiceRecord("snd_compressed", 102, 0), VoiceRecord("snd_decoded", 103, 1)};
  // Both last half a second, 11025 frames at 22050 Hz and 22050 at 44100 Hz, so a length worked
  // out with the wrong rate would show.
  data.audioData = {VoiceOggImage(fixtures, "a.ogg", 1, 22050, 11025),
                    VoiceOggImage(fixtures, "b.ogg", 2, 44100, 22050)};
  AudioGame game(data);
  const CSoundAsset* const decoded = Audio_GetSound(1);
  // The buffer is there before any play, so kind 103 is decoded while the game is loading.
  ASSERT_GT(decoded->alBuffer, 0);
  EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetSoundLength(1)), 0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetSoundLength(0)), 0.5f);
  const int32_t voice = Audio_PlaySimpleSound(0, 1, 0);
  ASSERT_GT(voice, kVoiceIdBase);
  game.Tick(10);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  // Ten ticks are inside the half second, which is 30 steps long; fifty in all are well past it.
  game.Tick(40);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_GT(Audio_PlaySimpleSound(1, 1, 0), kVoiceIdBase);
}

}  // namespace

namespace {

TEST(AudioStreams, MultichannelStreamsKeepTheirLayoutAndThreeChannelsAreRefused) {
  TempFolder fixtures;
  AudioGameData data;
  data.sounds = {VoiceRecord("snd_six", 103, 0), VoiceRecord("snd_three", 103, 1), VoiceRecord("snd_quad", 102, 2)};
  data.audioData = {VoiceOggImage(fixtures, "six.ogg", 6, 44100, 4410),
                    VoiceOggImage(fixtures, "three.ogg", 3, 44100, 4410),
                    VoiceOggImage(fixtures, "quad.ogg", 4, 44100, 44100)};
  AudioGame game(data);
  ALint channels = 0;
  ASSERT_GT(Audio_GetSound(0)->alBuffer, 0);
  alGetBufferi(static_cast<ALuint>(Audio_GetSound(0)->alBuffer), AL_CHANNELS, &channels);
  EXPECT_EQ(channels, 6);
  EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetSoundLength(0)), 0.1f);
  // The refused layout leaves the sound in the table with buffer 0, and the other sounds load as
  // usual.
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0);
  EXPECT_TRUE(game.Log().Contains("the stream's channel layout cannot be played")) << game.Log().Text();
  // A four-channel stream plays in blocks of whole frames.
  const int32_t voice = Audio_PlaySimpleSound(2, 1, 0);
  game.Tick(30);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  // Thirty ticks are half a second. A wrong frame size would move the position by a factor; the
  // 0.05 allows for about three steps.
  EXPECT_NEAR(Audio_GetTrackPos(voice), 0.5, 0.05);
}

}  // namespace
