/*
 * Owns the sound tables, the OpenAL sources and the voices that join one to the other. Audio_Load
 * makes the assets, Audio_WAVs binds their bytes and Audio_PrepareSounds readies them, in that
 * order. A play obtains a voice from Audio_AllocVoice, stamps it in Audio_TakeVoice, sets up its
 * source and calls Audio_StartSound; Audio_Tick then runs fades and delayed stops. Ids are split
 * into ranges for assets, buffer sounds, play queues, streams and voices, so many calls accept
 * either a sound or one playing voice. Voices refer to sounds by id and to sources by index.
 */
#include "Files/Sound/Audio_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Resource/ResourceFind.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Sound/Sound.h"
#include "host/audio/openal/OpenAl.h"

namespace {

// All the state of the audio system. Tables hold unique_ptrs, so a pointer to a sound or voice
// stays valid while its table grows.
struct AudioState {
  bool inUse = false;
  // Kept while a device is lost, so that Audio_DeviceRestored can create the same number and the
  // voices' source indices still fit.
  int32_t sourceCount = kDefaultSourceCount;
  int32_t voiceLimit = kDefaultSourceCount - 1;
  std::vector<ALuint> sources;
  // Entries are never null and are only added, up to voiceLimit; a finished voice stays and is
  // reused. The voice at place i uses source i.
  std::vector<std::unique_ptr<CAudioVoice>> voices;
  int32_t nextVoiceId = kVoiceIdBase + 1;
  int32_t defaultListenerMask = 1;
  // The maximum distance given to sources whose voice has no emitter.
  float plainMaximumDistance = 100000.0f;
  // A sound's id is its place here. A slot is null when the chunk had no record for it.
  std::vector<std::unique_ptr<CSoundAsset>> assets;
  std::vector<std::string> names;
  std::vector<bool> named;  // names[i] is a name (a slot with offset 0 has none)
  // In this table and the next two, an id is the range's base plus the place in the table.
  std::vector<std::unique_ptr<CSoundAsset>> bufferSounds;
  std::vector<std::unique_ptr<CSoundAsset>> playQueues;
  std::vector<std::unique_ptr<CSoundAsset>> streams;
};
AudioState g_audio;

// The process start-up list's slots of the audio system's tables. They start empty, the first
// voice id is 400,001; at exit what a run cut short left is destroyed.
[[maybe_unused]] const bool g_startupListed[] = {
    Startup_Register(StartupSlot::AudioVoices, nullptr, [] { g_audio.voices.clear(); }),
    Startup_Register(StartupSlot::SoundAssets, nullptr, [] { g_audio.assets.clear(); }),
    Startup_Register(StartupSlot::SoundAssetNames, nullptr,
                     [] {
                       g_audio.names.clear();
                       g_audio.named.clear();
                     }),
    Startup_Register(
        StartupSlot::NextSoundId, [] { g_audio.nextVoiceId = kVoiceIdBase + 1; }, nullptr),
    Startup_Register(StartupSlot::BufferSounds, nullptr, [] { g_audio.bufferSounds.clear(); }),
    Startup_Register(StartupSlot::PlayQueues, nullptr, [] { g_audio.playQueues.clear(); }),
    Startup_Register(StartupSlot::Streams, nullptr, [] { g_audio.streams.clear(); }),
};

void Log(const char* text) { g_RunnerLog->Output("%s", text); }

bool Off() { return g_RunOptions.audioOff || !g_audio.inUse; }

// Gives 0 for an index outside the list, which is also what a voice gets after DeleteSources has
// emptied it. HasSource relies on this.
ALuint SourceOf(const CAudioVoice& voice) {
  return voice.sourceIndex >= 0 && voice.sourceIndex < static_cast<int32_t>(g_audio.sources.size())
             ? g_audio.sources[voice.sourceIndex]
             : 0;
}
bool HasSource(const CAudioVoice& voice) { return SourceOf(voice) != 0; }

ALint SourceState(ALuint source) {
  // The preset value stands if the query fails, so such a source reads as not playing.
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

bool IsPlayQueueId(int32_t id) { return id >= kPlayQueueIdBase && id < kStreamIdBase; }

float EmitterGain(const CAudioVoice& voice) { return voice.emitter ? voice.emitter->gain : 1.0f; }

CSoundAsset* FromTable(std::vector<std::unique_ptr<CSoundAsset>>& table, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(table.size()) ? table[index].get() : nullptr;
}

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// ---- The SOND reader ----

bool ReadSoundRecord(CRecordReader& reader, uint32_t index, uint32_t at) {
  // The asset enters its table only after the record has been read in full, so a failed read
  // leaves the slot null.
  auto asset = std::make_unique<CSoundAsset>();
  const char* const name = reader.TextAt(at);
  if (reader.Failed() || !asset->LoadFromChunk(reader, at)) return false;
  g_audio.assets[index] = std::move(asset);
  g_audio.names[index] = name ? name : "";
  // Tells a record without a name from one whose name is empty; both have an empty string in
  // names.
  g_audio.named[index] = name != nullptr;
  return true;
}

// ---- Binding audio data ----

uint32_t ReadWord(const uint8_t* p) {
  uint32_t value;
  // Copied rather than read through a cast, because the word may lie at any byte offset.
  std::memcpy(&value, p, 4);
  return value;
}

void SayNoData(const char* name, const char* why, int64_t value) {
  g_RunnerLog->Output("AUDIO: [%s] has no data: %s (%lld)\n", name, why, static_cast<long long>(value));
}

// ---- Voices ----

void CreateSources(int32_t count) {
  g_audio.voiceLimit = count - 1;
  g_audio.sourceCount = count;
  g_audio.sources.assign(static_cast<size_t>(count), 0);
  // Drops an older error, so that the one read after alGenSources belongs to that call.
  alGetError();
  alGenSources(count, g_audio.sources.data());
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("Error creating audio sources %d\n", error);
  Ogg_Init(count, SoundHardware_RendersOnRequest());
  g_audio.voiceLimit = count;
  Audio_CheckError("Audio_CreateSources");
}

// The voices are about to be deleted: no play queue may keep one.
void ForgetQueueVoices() {
  for (const std::unique_ptr<CSoundAsset>& queue : g_audio.playQueues) {
    if (queue) queue->queueVoice = nullptr;
  }
}

void DeleteSources() {
  // Sources are stopped and their buffers detached before deletion, because OpenAL refuses to
  // delete a buffer that a source still uses.
  for (const ALuint source : g_audio.sources) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  }
  if (!g_audio.sources.empty()) alDeleteSources(static_cast<ALsizei>(g_audio.sources.size()), g_audio.sources.data());
  g_audio.sources.clear();
}

// Steps 1 to 5 of every play; null (with *result set) when the play ends here.
CAudioVoice* BeginPlay(int32_t soundId, double priority, int32_t loop, int32_t notLoadedResult, int32_t* result) {
  *result = -1;
  // The result stays -1 when audio is off or no voice can be had. An unknown sound gives 0, and a
  // group that is not loaded gives the caller's value: -1 from Audio_PlaySimpleSound, 0 from the
  // two positional plays.
  if (Off()) return nullptr;
  CSoundAsset* const sound = Audio_GetSound(soundId);
  if (!sound) {
    g_RunnerLog->Output("Error: no sound exists for soundid %d\n", soundId);
    *result = 0;
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(sound->audioGroup)) {
    g_RunnerLog->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
    *result = notLoadedResult;
    return nullptr;
  }
  return Audio_AllocVoice(soundId, static_cast<float>(priority));
}

}  // namespace

// Gives the voice a new identity for this play. The id is fresh each time, so an id from the
// voice's earlier play no longer finds it. The voice is not marked active here; Audio_StartSound
// does that once the sound has started.
void Audio_TakeVoice(CAudioVoice& voice, int32_t soundId, double priority, int32_t loop) {
  voice.voiceId = g_audio.nextVoiceId++;
  voice.soundId = soundId;
  voice.loop = loop > 0;
  voice.priority = static_cast<float>(priority);
  voice.gain = 1.0f;
  voice.fadeTicks = 0;
}

namespace {

// A play that did not start answers as "no voice" and leaves the voice free.
int32_t Started(CSoundAsset& sound, CAudioVoice& voice) { return Audio_StartSound(sound, voice) ? voice.voiceId : -1; }

void ApplyVoiceGain(CAudioVoice& voice) {
  const CSoundAsset* const sound = Audio_GetSound(voice.soundId);
  const float soundGain = sound ? sound->gain.load() : 1.0f;
  alSourcef(SourceOf(voice), AL_GAIN, voice.gain * soundGain * EmitterGain(voice));
}

// Moves the stored gain one step per tick and keeps it within 0 to 1. OpenAL is not touched here;
// TickVoice applies the new value to the voices afterwards.
void FadeSounds(std::vector<std::unique_ptr<CSoundAsset>>& table) {
  for (const std::unique_ptr<CSoundAsset>& sound : table) {
    if (!sound || sound->fadeTicks <= 0) continue;
    sound->gain = Clamp01(sound->gain + sound->gainStep);
    --sound->fadeTicks;
  }
}

void TickVoice(CAudioVoice& voice) {
  // Carries out a delayed stop. Audio_StopVoice sets the state to 1, this tick raises it to 2 and
  // stops the voice for good. A plain voice is released on the spot, with its state back at 0; if
  // an Ogg voice is still active on the next tick, it reaches 3 and is reset here.
  if (voice.stopState != 0) {
    ++voice.stopState;
    if (voice.stopState == 2) {
      Audio_StopVoice(&voice, true);
    } else if (voice.stopState > 2) {
      voice.stopState = 0;
    }
    return;
  }
  if (voice.fadeTicks > 0) {
    voice.gain = Clamp01(voice.gain + voice.gainStep);
    --voice.fadeTicks;
  }
  if (!HasSource(voice)) return;
  ApplyVoiceGain(voice);
}

// Runs the function on the one voice a voice id names, or on all voices of a sound id. The second
// case includes inactive voices, which keep their last sound id, so the function has to test for
// that itself.
template <typename Apply>
void ForVoicesOf(int32_t id, Apply apply) {
  if (id >= kVoiceIdBase) {
    if (CAudioVoice* const voice = Audio_GetVoice(id)) apply(*voice);
    return;
  }
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (voice->soundId == id) apply(*voice);
  }
}

}  // namespace

// ---- Start-up, shut-down, tick ----

bool Audio_InUse() { return g_audio.inUse && !g_RunOptions.audioOff; }

void Audio_CheckError(const char* place) {
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return;
  if (place) {
    g_RunnerLog->Output("OpenAL error: %d (%s)\n", error, place);
  } else {
    g_RunnerLog->Output("OpenAL error: %d\n", error);
  }
}

// Ticks per second, from the timing source or the current room, with 30 when no room can answer.
// At least 1, so callers may divide by it.
int Audio_GameSpeed() {
  int32_t speed = 30;
  if (GameHeader_Version2Mode()) {
    speed = static_cast<int32_t>(g_TimingSource.GetFPS());
  } else if (!Run_CurrentRoomSpeed(&speed)) {
    speed = 30;
  }
  return std::max(speed, 1);
}

int32_t Audio_MsToTicks(int32_t timeMs) {
  // Whole-number arithmetic: at 60 ticks per second a tick is 16 ms, so 500 ms becomes 31 ticks.
  // Above 1000 ticks per second the division gives 0 and is raised to 1.
  const int32_t msPerTick = std::max(1000 / Audio_GameSpeed(), 1);
  // At least one tick, because the fades divide by this count.
  return std::max(timeMs / msPerTick, 1);
}

void Audio_Init() {
  g_audio.nextVoiceId = kVoiceIdBase + 1;
  g_audio.inUse = Option_IsSet(OPTION_NEW_AUDIO);
  if (g_RunOptions.audioOff) {
    g_audio.inUse = false;
    return;
  }
  if (!g_audio.inUse) return;
  CreateSources(kDefaultSourceCount);
  Audio_SetFalloffModel(1);
  // The listener is a global that outlives a run, so it is reset here. The start orientation
  // differs from the struct's defaults: "at" becomes (0, 0, 1) and "up" becomes (0, 1, 0). OpenAL
  // receives it with the first Apply of the tick.
  CAudioListener& listener = Audio_Listener();
  listener = CAudioListener{};
  listener.orientation[2] = 1.0f;
  listener.orientation[4] = 1.0f;
  listener.orientation[5] = 0.0f;
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("OpenAL error: %d (%s)\n", error, "Audio_Init");
}

// The order matters. Voices are stopped while their sources still exist, and loading threads are
// waited for while the assets they work on exist. The emitters' lists and the queues' pointers are
// cleared before the voices they point to, and the sources go before the sounds whose buffers they
// may hold.
void Audio_Quit() {
  if (!g_audio.inUse) return;
  Audio_StopAll(true);
  Ogg_Free();
  SyncGroup_FreeAll();
  AudioGroup_FreeAll();
  Recorder_FreeAll();
  Audio_ClearEmitterVoices();
  DeleteSources();
  ForgetQueueVoices();
  g_audio.voices.clear();
  Audio_FreeTables();
  g_audio.inUse = false;
}

// Sound fades run before the voices, so that a voice's gain uses this tick's value. The emitters
// come after the voices, so a voice released by a delayed stop is already off its emitter's list
// when the positions are sent.
void Audio_Tick() {
  if (!Audio_InUse()) return;
  AudioGroup_Tick();
  Audio_Listener().Apply();
  Audio_CheckError("Audio_Tick Start");
  Ogg_Tick(g_audio.voices);
  SyncGroup_Tick();
  FadeSounds(g_audio.assets);
  FadeSounds(g_audio.bufferSounds);
  FadeSounds(g_audio.playQueues);
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (voice->active) TickVoice(*voice);
  }
  Audio_UpdateEmitters();
  Recorder_Tick();
  PlayQueue_Tick();
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("OpenAL error: %d (%s)\n", error, "Audio_Tick End");
}

// ---- Chunk readers ----

bool Audio_Load(const CGameChunk& chunk) {
  Log("Audio_Load()\n");
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  g_audio.assets.clear();
  g_audio.assets.resize(count);
  g_audio.names.assign(count, std::string());
  g_audio.named.assign(count, false);
  CRecordReader reader(chunk);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = chunk.ListEntry(i);
    // Offset 0 marks an empty slot: it stays null, and later sounds keep their ids.
    if (at != 0 && !ReadSoundRecord(reader, i, at)) return false;
  }
  return true;
}

bool Audio_WAVsChunk(const CGameChunk& chunk) {
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  const uint64_t begin = chunk.PayloadOffset();
  // Offsets in the game data's table count from the start of the chunk's data, so that is the
  // base, while the permitted region is the payload alone. The sounds of group 0 are bound.
  Audio_WAVs(chunk.Data(), begin, begin + chunk.Length(), begin, 0);
  return true;
}

// Binds the sounds of one group to their bytes without copying, so the memory at base has to
// outlive the binding. The table is a count followed by offsets, and an offset leads to a size
// word and then the bytes. With the table at 16, index 2 reads the word at 16 + 4 + 8 = 28; if
// that holds 100, the size is at 100 and the bytes begin at 104.
void Audio_WAVs(const uint8_t* base, uint64_t regionBegin, uint64_t regionEnd, uint64_t tableAt, int group) {
  Log("Audio_WAVs()\n");
  const uint32_t count = tableAt + 4 <= regionEnd ? ReadWord(base + tableAt) : 0;
  // The entries whose offset word lies inside the region.
  const uint64_t fitting = (regionEnd - std::min(regionEnd, tableAt + 4)) / 4;
  const bool noGroups = AudioGroup_Count() == 0;
  for (size_t index = 0; index < g_audio.assets.size(); ++index) {
    CSoundAsset* const sound = g_audio.assets[index].get();
    if (!sound) continue;
    // Without a group table all sounds are treated as part of group 0, whatever their records say.
    if (noGroups) sound->audioGroup = 0;
    if (sound->audioGroup != group) continue;
    // Cleared first, so a sound skipped below is left without data instead of with an earlier
    // binding.
    sound->audioData = {};
    // A streamed sound is played from its file; without an index it has nothing to bind.
    if (sound->streamed && sound->audioDataIndex < 0) continue;
    const char* const name = g_audio.names[index].c_str();
    if (sound->audioDataIndex < 0 || static_cast<uint32_t>(sound->audioDataIndex) >= count ||
        static_cast<uint64_t>(sound->audioDataIndex) >= fitting) {
      SayNoData(name, "its audio data index is outside the table", sound->audioDataIndex);
      continue;
    }
    const uint64_t at = ReadWord(base + tableAt + 4 + uint64_t{4} * static_cast<uint32_t>(sound->audioDataIndex));
    if (at == 0) continue;
    if (at < regionBegin || at + 4 > regionEnd) {
      SayNoData(name, "its audio data entry lies outside its table's chunk", static_cast<int64_t>(at));
      continue;
    }
    const uint32_t size = ReadWord(base + at);
    // The sum is made in 64 bits, so a huge size cannot wrap around and pass the test.
    if (at + 4 + size > regionEnd) {
      SayNoData(name, "its audio data runs past its table's chunk", static_cast<int64_t>(size));
      continue;
    }
    sound->audioData = {base + at + 4, size};
  }
}

void Audio_PrepareSounds() {
  if (!Audio_InUse()) return;
  // The group lists are filled first; a later group load works from them.
  AudioGroup_ListSounds(g_audio.assets);
  const bool hasGroups = AudioGroup_Count() != 0;
  for (const std::unique_ptr<CSoundAsset>& sound : g_audio.assets) {
    if (sound) sound->LoadWave(0, hasGroups);
  }
}

// The groups keep plain pointers to the assets, so callers free the groups before calling this.
void Audio_FreeTables() {
  g_audio.assets.clear();
  g_audio.names.clear();
  g_audio.named.clear();
  g_audio.bufferSounds.clear();
  g_audio.playQueues.clear();
  g_audio.streams.clear();
}

// ---- Sound tables ----

int32_t Audio_GetAssetCount() { return static_cast<int32_t>(g_audio.assets.size()); }

// Null means no such index or a record without a name, whereas an empty name is returned as an
// empty string.
const char* Audio_GetAssetName(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_audio.names.size()) || !g_audio.named[index]) return nullptr;
  return g_audio.names[index].c_str();
}

// The search runs to the end, so the last of several equal names wins: for "a", "b", "a" the name
// "a" gives 2.
int Audio_Find(const char* name) {
  if (!name) return -1;
  int found = -1;
  for (size_t i = 0; i < g_audio.names.size(); ++i) {
    if (g_audio.named[i] && g_audio.names[i] == name) found = static_cast<int>(i);
  }
  return found;
}

// The id's range selects the table and the rest is the place in it: kBufferSoundIdBase + 3 is
// buffer sound 3. The tests rely on the bases rising in this order. Voice ids give null, and so
// does a stream marked for deletion even though its object still exists.
CSoundAsset* Audio_GetSound(int32_t id) {
  if (id < 0) return nullptr;
  if (id < kBufferSoundIdBase) return FromTable(g_audio.assets, id);
  if (id < kPlayQueueIdBase) return FromTable(g_audio.bufferSounds, id - kBufferSoundIdBase);
  if (id < kStreamIdBase) return FromTable(g_audio.playQueues, id - kPlayQueueIdBase);
  if (id < kVoiceIdBase) {
    CSoundAsset* const stream = FromTable(g_audio.streams, id - kStreamIdBase);
    return stream && !stream->markedForDeletion ? stream : nullptr;
  }
  return nullptr;
}

const char* Audio_GetName(int32_t id) {
  if (!Audio_InUse()) return "<undefined>";
  // A voice id is first turned into the id of its sound. Only assets have names, so buffer sounds,
  // queues and streams come out as "<undefined>".
  if (id >= kVoiceIdBase) {
    const CAudioVoice* const voice = Audio_GetVoice(id);
    if (!voice) return "<undefined>";
    id = voice->soundId;
  }
  const char* const name = id >= 0 && id < kBufferSoundIdBase ? Audio_GetAssetName(id) : nullptr;
  return name ? name : "<undefined>";
}

std::vector<std::unique_ptr<CSoundAsset>>& Audio_BufferSounds() { return g_audio.bufferSounds; }
std::vector<std::unique_ptr<CSoundAsset>>& Audio_PlayQueues() { return g_audio.playQueues; }
std::vector<std::unique_ptr<CSoundAsset>>& Audio_Streams() { return g_audio.streams; }

// ---- Voices ----

const std::vector<std::unique_ptr<CAudioVoice>>& Audio_Voices() { return g_audio.voices; }

uint32_t Audio_SourceName(int32_t sourceIndex) {
  return sourceIndex >= 0 && sourceIndex < static_cast<int32_t>(g_audio.sources.size()) ? g_audio.sources[sourceIndex]
                                                                                        : 0;
}

int32_t Audio_SourceCount() { return static_cast<int32_t>(g_audio.sources.size()); }

// A voice with a delayed stop pending is not found, so its id is dead for callers from the moment
// the stop is asked for, though it remains active until the tick ends it.
CAudioVoice* Audio_GetVoice(int32_t voiceId) {
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (voice->voiceId == voiceId && voice->stopState == 0 && voice->active) return voice.get();
  }
  return nullptr;
}

// Unlike Audio_GetVoice this does not ask for an active voice, so a queue finds its own voice
// again even when that is idle.
CAudioVoice* Audio_FindQueueVoice(int32_t queueId) {
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (voice->stopState == 0 && voice->soundId == queueId) return voice.get();
  }
  return nullptr;
}

// Looks for a voice in stages: the queue's own voice, then a free or finished one, then a new one
// while the limit allows, and last the voice of lowest priority. Null means that none could be
// spared.
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
  const CSoundAsset* const sound = Audio_GetSound(soundId);
  const bool ogg = sound && sound->IsOgg();
  if (IsPlayQueueId(soundId)) {
    if (CAudioVoice* const voice = Audio_FindQueueVoice(soundId)) return voice;
  }
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (IsPlayQueueId(voice->soundId)) {
      ALint queued = 0;
      alGetSourcei(SourceOf(*voice), AL_BUFFERS_QUEUED, &queued);
      // Buffers are still queued on this source for another queue, so the voice is passed over
      // even when it is inactive.
      if (queued > 0) continue;
    }
    if (!voice->active) return voice.get();
    if (!voice->streamed) {
      const ALint state = SourceState(SourceOf(*voice));
      // The sound has run out but nobody has released the voice yet, so that is done here before
      // it is handed on.
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(*voice);
        return voice.get();
      }
      continue;
    }
    // A streamed voice that was told to stop can be taken over only by another Ogg sound. Its link
    // to an emitter is cut so the old emitter no longer moves it.
    if (voice->stopped && voice->stopState == 0 && ogg) {
      if (voice->emitter) Audio_EmitterDetachVoice(*voice->emitter, *voice);
      return voice.get();
    }
  }
  if (static_cast<int32_t>(g_audio.voices.size()) < g_audio.voiceLimit) {
    auto voice = std::make_unique<CAudioVoice>();
    // The new voice's place in the table is also its source index: the third voice gets source 2.
    voice->sourceIndex = static_cast<int32_t>(g_audio.voices.size());
    voice->listenerMask = g_audio.defaultListenerMask;
    g_audio.voices.push_back(std::move(voice));
    return g_audio.voices.back().get();
  }
  float best = priority;
  CAudioVoice* candidate = nullptr;
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    // Only a strictly lower priority gives way, and best falls as the search goes on, so the
    // lowest one wins. A request of 5 against voices of 3, 1 and 4 takes the voice of 1; a request
    // of 1 takes none. Streamed voices yield only to Ogg sounds.
    if (best > voice->priority && (!voice->streamed || ogg)) {
      candidate = voice.get();
      best = voice->priority;
    }
  }
  if (candidate) Audio_StopVoice(candidate, true);
  return candidate;
}

int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop) {
  int32_t result = -1;
  CAudioVoice* const voice = BeginPlay(soundId, priority, loop, -1, &result);
  if (!voice) return result;
  CSoundAsset& sound = *Audio_GetSound(soundId);
  const ALuint source = SourceOf(*voice);
  // For a queue, Audio_AllocVoice returns the voice it already has, so a second play while that
  // one sounds is refused here.
  if (sound.playQueue && SourceState(source) == AL_PLAYING) return -1;
  Audio_TakeVoice(*voice, soundId, priority, loop);
  voice->listenerMask = g_audio.defaultListenerMask;
  if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("Error before playing sample %d\n", soundId);
  // The source may have served a positional play before, so the properties are set afresh. Being
  // relative at the origin, it stays with the listener wherever the listener moves.
  alSourcef(source, AL_MAX_DISTANCE, g_audio.plainMaximumDistance);
  alSourcef(source, AL_GAIN, sound.gain);
  alSourcef(source, AL_PITCH, sound.pitch);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  const int32_t result2 = Started(sound, *voice);
  if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("Error playing simple sound %d\n", soundId);
  return result2;
}

// Plays at a fixed point without an emitter, so Audio_UpdateEmitters does not move the voice
// later. The distances and the rolloff come straight from the caller.
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double referenceDistance,
                          double maximumDistance, double rolloffFactor, int32_t loop, double priority) {
  int32_t result = -1;
  CAudioVoice* const voice = BeginPlay(soundId, priority, loop, 0, &result);
  if (!voice) return result;
  CSoundAsset& sound = *Audio_GetSound(soundId);
  Audio_TakeVoice(*voice, soundId, priority, loop);
  const ALuint source = SourceOf(*voice);
  if (alGetError() != AL_NO_ERROR) Log("Error prior to playing sample\n");
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_GAIN, sound.gain);
  alSourcef(source, AL_PITCH, sound.pitch);
  if (alGetError() != AL_NO_ERROR) Log("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, static_cast<float>(maximumDistance));
  if (alGetError() != AL_NO_ERROR) Log("Error playing sample\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, static_cast<float>(referenceDistance));
  alSourcef(source, AL_ROLLOFF_FACTOR, static_cast<float>(rolloffFactor));
  alSource3f(source, AL_POSITION, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  if (alGetError() != AL_NO_ERROR) Log("Error updating sample position\n");
  return Started(sound, *voice);
}

int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority) {
  if (Off()) return -1;
  if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("Error prior to playing sample 2 %d\n", soundId);
  // The emitter is checked before a voice is requested, because Audio_AllocVoice may stop another
  // sound to free one.
  CAudioEmitter* const emitter = Audio_Emitter(emitterIndex);
  if (!emitter || !emitter->active) {
    g_RunnerLog->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
    return -1;
  }
  int32_t result = -1;
  CAudioVoice* const voice = BeginPlay(soundId, priority, loop, 0, &result);
  if (!voice) return result;
  CSoundAsset& sound = *Audio_GetSound(soundId);
  Audio_TakeVoice(*voice, soundId, priority, loop);
  Audio_EmitterAttachVoice(*emitter, *voice);
  if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("Error prior to playing sample %d\n", soundId);
  const ALuint source = SourceOf(*voice);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_MAX_DISTANCE, emitter->maximumDistance);
  // The voice's own gain was just set to 1 by Audio_TakeVoice, so two factors are enough here.
  alSourcef(source, AL_GAIN, sound.gain * emitter->gain);
  alSourcef(source, AL_PITCH, emitter->pitch * sound.pitch);
  alSourcef(source, AL_REFERENCE_DISTANCE, emitter->referenceDistance);
  alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
  alSourcefv(source, AL_POSITION, emitter->position);
  alSourcefv(source, AL_VELOCITY, emitter->velocity);
  const int32_t started = Started(sound, *voice);
  // A voice that did not start must not stay on the emitter's list.
  if (started < 0 && voice->emitter) Audio_EmitterDetachVoice(*emitter, *voice);
  if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("Error playing sample %d\n", soundId);
  return started;
}

// Starts the source in one of three ways: a play queue plays what is already queued, an Ogg sound
// goes to its channel, and any other sound plays from its buffer. The voice is marked active only
// on success; a sound with none of these returns null and leaves the voice's flags alone.
CAudioVoice* Audio_StartSound(CSoundAsset& sound, CAudioVoice& voice) {
  if (g_RunOptions.audioOff) return nullptr;
  const ALuint source = SourceOf(voice);
  bool started = false;
  if (sound.playQueue) {
    alSourcePlay(source);
    started = true;
  } else if (sound.IsOgg()) {
    // The path of a streamed file is looked up at the first play and kept on the sound. It stays
    // empty when the file is not found, so the next play tries again.
    if (sound.streamed && sound.resolvedPath.empty()) {
      char path[kResolvedPathBytes];
      if (LoadSave_ResolveBundlePath(path, sizeof path, sound.fileName.c_str()) && LoadSave_FileExists(path)) {
        sound.resolvedPath = path;
      }
    }
    started = Ogg_PlaySound(voice.sourceIndex, sound, voice.loop, sound.trackStartOffset, voice.listenerMask) != -1;
  } else if (sound.alBuffer > 0) {
    alSourcei(source, AL_BUFFER, sound.alBuffer);
    if (alGetError() != AL_NO_ERROR) Log("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, voice.loop ? AL_TRUE : AL_FALSE);
    if (sound.trackStartOffset > 0) {
      alSourcef(source, AL_SEC_OFFSET, sound.trackStartOffset);
      Audio_CheckError("set track position offset failed");
    }
    alSourcePlay(source);
    started = true;
  }
  if (!started) return nullptr;
  voice.stopped = false;
  // Remembered on the voice, because later calls choose between the Ogg channel and the plain
  // source by this flag.
  voice.streamed = sound.IsOgg();
  voice.active = true;
  return &voice;
}

// An immediate stop ends the sound now. Otherwise the voice is muted and stopState set to 1, and
// TickVoice stops it on the next tick. A second delayed stop on the same voice changes nothing.
void Audio_StopVoice(CAudioVoice* voice, bool immediate) {
  if (g_RunOptions.audioOff || !voice) return;
  // A queue's voice may be inactive and still hold buffers, so it is let through.
  if (!voice->active && !IsPlayQueueId(voice->soundId)) return;
  if (immediate) {
    voice->stopped = true;
    const CSoundAsset* const sound = Audio_GetSound(voice->soundId);
    if (voice->streamed || (sound && sound->IsOgg())) {
      // The Ogg channel is only told to stop; the voice is not released here and keeps its active
      // flag.
      Ogg_Stop(voice->sourceIndex);
      return;
    }
    alSourceStop(SourceOf(*voice));
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_RunnerLog->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
    Audio_ReleaseVoice(*voice);
    return;
  }
  if (voice->stopState != 0) return;
  voice->stopState = 1;
  voice->gain = 0.0f;
  // Lower than any ordinary priority, so a voice on its way out is the first that Audio_AllocVoice
  // takes over.
  voice->priority = -1e9f;
  alSourcef(SourceOf(*voice), AL_GAIN, 0.0f);
}

// Returns a voice to the free state. OpenAL accepts a change of AL_BUFFER only on a source that is
// neither playing nor paused, so the source must have stopped before this is called.
void Audio_ReleaseVoice(CAudioVoice& voice) {
  voice.active = false;
  voice.stopState = 0;
  voice.stopped = false;
  if (voice.emitter) Audio_EmitterDetachVoice(*voice.emitter, voice);
  PlayQueue_ReleaseProcessed(voice, true);
  alSourcei(SourceOf(voice), AL_BUFFER, 0);
}

// A voice id stops that play alone, a sound id all plays of that sound. The stops are of the
// delayed kind.
void Audio_StopSound(int32_t id) {
  if (Off()) return;
  if (id >= kVoiceIdBase) {
    Audio_StopVoice(Audio_GetVoice(id), false);
    return;
  }
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (voice->soundId == id && !voice->stopped) Audio_StopVoice(voice.get(), false);
  }
}

void Audio_StopAll(bool immediate) {
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) Audio_StopVoice(voice.get(), immediate);
}

void Audio_StopGroup(int32_t group) {
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    const CSoundAsset* const sound = Audio_GetSound(voice->soundId);
    if (voice->active && sound && sound->audioGroup == group) Audio_StopVoice(voice.get(), false);
  }
}

// Voices being stopped still count, because they stay active until they are released. An unloading
// group therefore keeps its buffers until no active voice uses them.
bool Audio_NoVoiceOfGroupPlaying(int32_t group) {
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    const CSoundAsset* const sound = Audio_GetSound(voice->soundId);
    if (voice->active && sound && sound->audioGroup == group) return false;
  }
  return true;
}

void Audio_PauseVoice(CAudioVoice* voice) {
  if (!voice || !voice->active) return;
  const CSoundAsset* const sound = Audio_GetSound(voice->soundId);
  if (!sound) return;
  if (sound->IsOgg()) {
    Ogg_Pause(voice->sourceIndex);
    return;
  }
  const ALuint source = SourceOf(*voice);
  if (SourceState(source) != AL_PLAYING) return;
  alSourcePause(source);
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Audio_ResumeVoice(CAudioVoice* voice) {
  if (!voice || !voice->active) return;
  const CSoundAsset* const sound = Audio_GetSound(voice->soundId);
  if (!sound) return;
  if (sound->IsOgg()) {
    Ogg_Resume(voice->sourceIndex);
    return;
  }
  const ALuint source = SourceOf(*voice);
  // Only a paused source is started: alSourcePlay on one that is already playing would begin the
  // sound again from the start.
  if (SourceState(source) != AL_PAUSED) return;
  alSourcePlay(source);
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
  if (Off()) return;
  ForVoicesOf(id, [](CAudioVoice& voice) { Audio_PauseVoice(&voice); });
}

void Audio_ResumeSound(int32_t id) {
  if (Off()) return;
  ForVoicesOf(id, [](CAudioVoice& voice) { Audio_ResumeVoice(&voice); });
}

void Audio_PauseAll() {
  if (Off()) return;
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) Audio_PauseVoice(voice.get());
}

void Audio_ResumeAll() {
  if (Off()) return;
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) Audio_ResumeVoice(voice.get());
}

// Paused voices count as playing. A streamed voice counts for as long as it is active, whatever
// its source reports.
bool Audio_IsVoicePlaying(const CAudioVoice* voice) {
  if (!voice || !voice->active) return false;
  if (voice->streamed) return true;
  const ALint state = SourceState(SourceOf(*voice));
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsVoicePaused(const CAudioVoice* voice) {
  return voice && voice->active && SourceState(SourceOf(*voice)) == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) {
  if (Off()) return false;
  bool playing = false;
  ForVoicesOf(id, [&](const CAudioVoice& voice) { playing = playing || Audio_IsVoicePlaying(&voice); });
  return playing;
}

bool Audio_IsPaused(int32_t id) {
  if (Off()) return false;
  bool paused = false;
  ForVoicesOf(id, [&](const CAudioVoice& voice) { paused = paused || Audio_IsVoicePaused(&voice); });
  return paused;
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t timeMs) {
  if (Off()) return;
  gain = std::max(gain, 0.0f);
  if (id >= kVoiceIdBase) {
    if (CAudioVoice* const voice = Audio_GetVoice(id)) Audio_SetVoiceGain(*voice, gain, timeMs);
    return;
  }
  CSoundAsset* const sound = Audio_GetSound(id);
  if (!sound) return;
  if (timeMs != 0) {
    const int32_t ticks = Audio_MsToTicks(timeMs);
    // The fade is linear per tick: from 1 to 0 in 500 ms at 60 ticks per second is 31 steps of
    // about -0.032. FadeSounds makes the steps.
    sound->gainStep = (gain - sound->gain) / static_cast<float>(ticks);
    sound->fadeTicks = ticks;
    return;
  }
  // Nothing would change, so the OpenAL calls are spared. With a fade still running the call goes
  // on, because it has to end the fade.
  if (gain == sound->gain && sound->fadeTicks <= 0) return;
  sound->gain = gain;
  sound->fadeTicks = 0;
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (voice->soundId != id || !voice->active || voice->stopState != 0 || !HasSource(*voice)) continue;
    // An immediate change is sent to the sounding voices now instead of at the next tick, with the
    // same product as in ApplyVoiceGain.
    alSourcef(SourceOf(*voice), AL_GAIN, voice->gain * sound->gain * EmitterGain(*voice));
  }
}

// The same rules as for a sound, but for one play: with a time it sets up a fade for TickVoice,
// without one it cancels any fade and applies the gain at once.
void Audio_SetVoiceGain(CAudioVoice& voice, float gain, int32_t timeMs) {
  gain = std::max(gain, 0.0f);
  if (timeMs != 0) {
    const int32_t ticks = Audio_MsToTicks(timeMs);
    voice.gainStep = (gain - voice.gain) / static_cast<float>(ticks);
    voice.fadeTicks = ticks;
    return;
  }
  if (gain == voice.gain && voice.fadeTicks <= 0) return;
  voice.gain = gain;
  voice.fadeTicks = 0;
  if (voice.active && voice.stopState == 0 && HasSource(voice)) ApplyVoiceGain(voice);
}

float Audio_GetSoundGain(int32_t id) {
  if (Off()) return 0.0f;
  if (id >= kVoiceIdBase) {
    const CAudioVoice* const voice = Audio_GetVoice(id);
    // The voice's own factor, not the product that is heard.
    return voice ? voice->gain : 0.0f;
  }
  const CSoundAsset* const sound = Audio_GetSound(id);
  return sound ? sound->gain.load() : 0.0f;
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
  if (Off()) return;
  constexpr float kLowestPitch = 0.0039f;
  constexpr float kHighestPitch = 256.0f;
  pitch = std::clamp(pitch, kLowestPitch, kHighestPitch);
  if (id >= kVoiceIdBase) {
    CAudioVoice* const voice = Audio_GetVoice(id);
    if (!voice) return;
    voice->pitch = pitch;
    // A pitch set on a voice goes to the source as it is, whereas a pitch set on a sound is
    // multiplied by the emitter's pitch.
    if (HasSource(*voice)) alSourcef(SourceOf(*voice), AL_PITCH, pitch);
    return;
  }
  CSoundAsset* const sound = Audio_GetSound(id);
  if (sound) sound->pitch = pitch;
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (voice->soundId != id || !voice->active || voice->stopState != 0) continue;
    alSourcef(SourceOf(*voice), AL_PITCH, pitch * (voice->emitter ? voice->emitter->pitch : 1.0f));
  }
}

float Audio_GetSoundPitch(int32_t id) {
  if (Off()) return 1.0f;
  if (id >= kVoiceIdBase) {
    const CAudioVoice* const voice = Audio_GetVoice(id);
    return voice ? voice->pitch : 1.0f;
  }
  const CSoundAsset* const sound = Audio_GetSound(id);
  return sound ? sound->pitch : 1.0f;
}

void Audio_SetMasterGain(int32_t listener, double gain) {
  if (listener != 0 || Off()) return;
  Audio_Listener().SetMasterGain(static_cast<float>(std::max(gain, 0.0)));
}

double Audio_GetMasterGain(int32_t listener) {
  if (listener != 0 || Off()) return 0.0;
  return Audio_Listener().masterGain;
}

// Replaces all sources, which ends all sounds. As in Audio_Quit, whatever points to voices is
// cleared before the voices go, but the sound tables stay, so new plays work at once.
void Audio_SetChannelCount(int32_t count) {
  if (!Audio_InUse()) return;
  count = std::max(count, 2);
  // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8, and 1 is first raised to 2 and then
  // becomes 4. An unchanged count returns below without disturbing any sound.
  count = (count + 3) / 4 * 4;
  if (count == g_audio.sourceCount) return;
  g_RunnerLog->Output("Audio setting channel count to %d\n", count);
  Audio_StopAll(true);
  AudioGroup_WaitForLoads();
  Ogg_Free();
  SyncGroup_FreeAll();
  Audio_ClearEmitterVoices();
  DeleteSources();
  ForgetQueueVoices();
  g_audio.voices.clear();
  CreateSources(count);
}

void Audio_SetTrackPos(int32_t id, float position) {
  if (Off()) return;
  position = std::max(position, 0.0f);
  if (IsPlayQueueId(id)) {
    Log("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (id < kVoiceIdBase) {
    CSoundAsset* const sound = Audio_GetSound(id);
    // For a sound this is the point from which later plays start; voices already playing are not
    // moved. A position at or past the end is ignored.
    if (sound && position < Audio_GetSoundLength(id)) sound->trackStartOffset = position;
    return;
  }
  CAudioVoice* const voice = Audio_GetVoice(id);
  if (!voice) return;
  if (voice->streamed) {
    Ogg_SetTrackPos(voice->sourceIndex, position);
  } else if (Audio_IsVoicePlaying(voice)) {
    alSourcef(SourceOf(*voice), AL_SEC_OFFSET, position);
    Audio_CheckError("Set track position failed");
  }
}

double Audio_GetTrackPos(int32_t id) {
  if (Off()) return 0.0;
  const CAudioVoice* voice = nullptr;
  if (id >= kVoiceIdBase) {
    voice = Audio_GetVoice(id);
  } else if (IsPlayQueueId(id)) {
    voice = Audio_FindQueueVoice(id);
  } else if (id >= 0) {
    const CSoundAsset* const sound = Audio_GetSound(id);
    // For a sound this is the stored start offset, not the position of a play.
    return sound ? sound->trackStartOffset : 0.0;
  }
  if (!voice) return 0.0;
  CSoundAsset* const sound = Audio_GetSound(voice->soundId);
  if (!sound) return 0.0;
  const ALuint source = SourceOf(*voice);
  if (!voice->streamed) {
    ALfloat seconds = 0.0f;
    alGetSourcef(source, AL_SEC_OFFSET, &seconds);
    return seconds;
  }
  if (voice->stopped) return 0.0;
  // The sample rate may not be known yet; Ogg_GetLength is called to fill it in before it is used
  // as a divisor.
  if (sound->sampleRate <= 0) Ogg_GetLength(*sound);
  ALint sampleOffset = 0;
  alGetSourcei(source, AL_SAMPLE_OFFSET, &sampleOffset);
  Audio_CheckError("Audio_GetTrackPos");
  OggChannelPosition channel;
  if (!Ogg_ChannelPosition(voice->sourceIndex, &channel) || sound->sampleRate <= 0) return 0.0;
  const int channels = std::max(channel.channels > 0 ? channel.channels : sound->channels, 1);
  // Samples are counted as 2 bytes, so a stereo frame takes 4 bytes of a block.
  const double framesPerBlock = kOggBlockBytes / (channels * 2);
  // The source knows its offset only within the buffers queued on it, so the blocks already played
  // are added. Ten blocks of 1000 frames plus an offset of 500 at 21000 Hz give 0.5 seconds, to
  // which the start offset is added.
  double position = (channel.blocksPlayed * framesPerBlock + sampleOffset) / sound->sampleRate + channel.startOffset;
  if (position > sound->length && sound->length > 0) {
    // The blocks keep counting across loops: with a length of 3 seconds, a position of 7 becomes 1
    // for a looped voice and 3 for any other.
    position = voice->loop ? std::fmod(position, static_cast<double>(sound->length)) : sound->length;
  }
  return position;
}

double Audio_GetSoundLength(int32_t id) {
  if (Off()) return -1.0;
  CSoundAsset* sound = nullptr;
  if (id >= kVoiceIdBase) {
    const CAudioVoice* const voice = Audio_GetVoice(id);
    sound = voice ? Audio_GetSound(voice->soundId) : nullptr;
  } else {
    sound = Audio_GetSound(id);
  }
  if (!sound) return -1.0;
  // A negative length means not yet known. It is worked out at the first request and kept on the
  // sound.
  if (sound->length < 0) {
    if (sound->IsOgg()) {
      Ogg_GetLength(*sound);
    } else if (sound->alBuffer > 0) {
      ALint size = 0, bits = 0, channels = 0, frequency = 0;
      // Clears older errors, so that the check below speaks for these queries alone.
      alGetError();
      const ALuint buffer = static_cast<ALuint>(sound->alBuffer);
      alGetBufferi(buffer, AL_SIZE, &size);
      alGetBufferi(buffer, AL_BITS, &bits);
      alGetBufferi(buffer, AL_CHANNELS, &channels);
      alGetBufferi(buffer, AL_FREQUENCY, &frequency);
      if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0;
      // Bytes to frames to seconds: 176400 bytes in 2 channels of 16 bits are 44100 frames, which
      // at 44100 Hz last 1 second.
      sound->length = static_cast<float>(size / channels / (bits / 8)) / static_cast<float>(frequency);
    }
  }
  return sound->length;
}

void Audio_SetGroupGain(int32_t group, float gain, int32_t timeMs) {
  for (size_t i = 0; i < g_audio.assets.size(); ++i) {
    if (g_audio.assets[i] && g_audio.assets[i]->audioGroup == group) {
      // An asset's place in the table is its sound id, so each one goes through the ordinary gain
      // call, fade included.
      Audio_SetSoundGain(static_cast<int32_t>(i), gain, timeMs);
    }
  }
}

int32_t Audio_DefaultListenerMask() { return g_audio.defaultListenerMask; }
void Audio_SetDefaultListenerMask(int32_t mask) { g_audio.defaultListenerMask = mask; }

int32_t Audio_CreateStream(const char* fileName) {
  char path[kResolvedPathBytes] = "";
  const char* const name = fileName ? fileName : "";
  // The save area is searched first, so a file there takes the place of one with the same name in
  // the bundle.
  const bool inSaveArea = LoadSave_SaveFileExists(name) && LoadSave_ResolveSavePath(path, sizeof path, name);
  if (!inSaveArea && !(LoadSave_BundleFileExists(name) && LoadSave_ResolveBundlePath(path, sizeof path, name))) {
    g_RunnerLog->Output("audio_create_stream : could not file file '%s'\n", name);
    return -1;
  }
  // Takes the first empty slot, or adds one at the end. A stream marked for deletion still fills
  // its slot, so its id is not given out while the object exists.
  size_t slot = 0;
  while (slot < g_audio.streams.size() && g_audio.streams[slot]) ++slot;
  if (slot == g_audio.streams.size()) g_audio.streams.emplace_back();
  auto stream = std::make_unique<CSoundAsset>();
  stream->streamed = true;
  stream->compressed = true;
  stream->alBuffer = 0;
  stream->channels = 1;
  stream->length = -1.0f;
  stream->fileName = path;
  // The path is already final, so Audio_StartSound does not look it up again.
  stream->resolvedPath = path;
  g_audio.streams[slot] = std::move(stream);
  const int32_t id = kStreamIdBase + static_cast<int32_t>(slot);
  g_RunnerLog->Output("create stream %d\n", id);
  return id;
}

int32_t Audio_DestroyStream(int32_t id) {
  if (id < kStreamIdBase || id >= kVoiceIdBase) {
    g_RunnerLog->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  CSoundAsset* const stream = FromTable(g_audio.streams, id - kStreamIdBase);
  if (!stream) return -1;
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    if (voice->soundId == id && voice->active) Audio_StopVoice(voice.get(), true);
  }
  // Set after the voices have been stopped, because from here on Audio_GetSound no longer finds
  // the stream. The object itself is not deleted here.
  stream->markedForDeletion = true;
  return 1;
}

bool Audio_Exists(int32_t id) {
  // A voice id exists only while its voice plays or is paused. Below that range only assets are
  // looked at, so buffer sounds, queues and streams answer false.
  if (id >= kVoiceIdBase) return Audio_IsVoicePlaying(Audio_GetVoice(id));
  return id >= 0 && id < static_cast<int32_t>(g_audio.assets.size()) && g_audio.assets[id];
}

int32_t Audio_GetType(int32_t id) {
  if (id >= kVoiceIdBase) return -1;
  const CSoundAsset* const sound = Audio_GetSound(id);
  if (!sound) return -1;
  return sound->streamed ? 1 : 0;
}

namespace {

void ReleaseQueuesForLoss() {
  for (size_t i = 0; i < g_audio.playQueues.size(); ++i) {
    CSoundAsset* const queue = g_audio.playQueues[i].get();
    if (!queue || !queue->queueVoice) continue;
    const ALuint source = SourceOf(*queue->queueVoice);
    // OpenAL ignores a stop on a source that has never played. Playing it first and then stopping
    // marks all its queued buffers as processed, and only processed buffers can be taken off the
    // queue.
    alSourcePlay(source);
    alSourceStop(source);
    Audio_ReleaseQueuedBuffers(queue->queueVoice, kPlayQueueIdBase + static_cast<int32_t>(i), true);
    queue->queueVoice = nullptr;
  }
}

// The samples are kept in pcm, so a buffer on the new device can be filled from memory.
void RebuildBufferSound(CSoundAsset& sound) {
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, sound.pcmFormat, sound.pcm.data(), static_cast<ALsizei>(sound.pcm.size()), sound.pcmRate);
  sound.alBuffer = static_cast<int32_t>(buffer);
}

// Sets the source up for the voice again as a play would, then starts its sound.
void RestartVoice(CAudioVoice& voice, CSoundAsset& sound) {
  const ALuint source = SourceOf(voice);
  const bool relative = voice.emitter == nullptr;
  alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
  alSourcef(source, AL_MAX_DISTANCE, relative ? g_audio.plainMaximumDistance : voice.emitter->maximumDistance);
  alSourcef(source, AL_PITCH, sound.pitch * (voice.emitter ? voice.emitter->pitch : 1.0f));
  if (voice.emitter) {
    alSourcef(source, AL_REFERENCE_DISTANCE, voice.emitter->referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, voice.emitter->falloffFactor);
    alSourcefv(source, AL_POSITION, voice.emitter->position);
  }
  ApplyVoiceGain(voice);
  // Cleared so that the flag is true again only if Audio_StartSound succeeds; otherwise the voice
  // is released.
  voice.active = false;
  if (!Audio_StartSound(sound, voice)) Audio_ReleaseVoice(voice);
}

}  // namespace

// Takes down all that belongs to the device but keeps the voices, for Audio_DeviceRestored to
// judge. The queues give back their buffers while their sources exist, and the sources go before
// the buffers, since a buffer in use cannot be deleted.
void Audio_DeviceLost() {
  if (!g_audio.inUse) return;
  ReleaseQueuesForLoss();
  Ogg_Free();
  SyncGroup_FreeAll();
  AudioGroup_WaitForLoads();
  DeleteSources();
  for (const std::unique_ptr<CSoundAsset>& sound : g_audio.assets) {
    if (sound) sound->FreeBuffer();
  }
  for (const std::unique_ptr<CSoundAsset>& sound : g_audio.bufferSounds) {
    if (sound) sound->FreeBuffer();
  }
}

// Builds up in order of need: the sources first, then the listener, then the buffers, and last the
// voices that play from them.
void Audio_DeviceRestored() {
  if (!g_audio.inUse) return;
  CreateSources(g_audio.sourceCount);
  Audio_RestoreListener();
  const bool hasGroups = AudioGroup_Count() != 0;
  for (const std::unique_ptr<CSoundAsset>& sound : g_audio.assets) {
    if (sound && AudioGroup_IsLoaded(sound->audioGroup)) sound->LoadWave(sound->audioGroup, hasGroups);
  }
  for (const std::unique_ptr<CSoundAsset>& sound : g_audio.bufferSounds) {
    if (sound) RebuildBufferSound(*sound);
  }
  for (const std::unique_ptr<CAudioVoice>& voice : g_audio.voices) {
    CSoundAsset* const sound = voice->active ? Audio_GetSound(voice->soundId) : nullptr;
    // Only looping voices start again, from their sound's start offset. Other plays, voices about
    // to stop and queue voices end here and become free.
    if (sound && voice->loop && voice->stopState == 0 && !sound->playQueue) {
      RestartVoice(*voice, *sound);
    } else {
      voice->active = false;
      voice->stopState = 0;
      voice->stopped = false;
      if (voice->emitter) Audio_EmitterDetachVoice(*voice->emitter, *voice);
    }
  }
  Audio_CheckError("Audio_DeviceRestored");
}

// Drops the state as Audio_Quit does, but without stopping voices or deleting sources. The loading
// threads are still waited for before the assets go.
void Audio_Forget() {
  if (!g_audio.inUse) return;
  AudioGroup_FreeAll();
  Recorder_FreeAll();
  Audio_ClearEmitterVoices();
  ForgetQueueVoices();
  g_audio.voices.clear();
  for (const std::unique_ptr<CSoundAsset>& sound : g_audio.assets) {
    // No longer a buffer name: Audio_StartSound and Audio_GetSoundLength accept only values above
    // 0.
    if (sound) sound->alBuffer = -1;
  }
  for (const std::unique_ptr<CSoundAsset>& sound : g_audio.bufferSounds) {
    if (sound) sound->alBuffer = -1;
  }
  Audio_FreeTables();
  g_audio.inUse = false;
}
