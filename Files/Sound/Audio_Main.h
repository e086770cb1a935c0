#pragma once
// The audio system: the sound tables (assets from the game data, buffer sounds, play queues,
// streams), the pool of OpenAL sources with one voice per source, playing, stopping, pausing,
// gains, pitches and fades, the per-frame tick, emitters and the listener. Sound ids name a
// table entry (0.., 100000.., 200000.., 300000..) and voice ids (400001 upwards) name one play.
// Main thread only, except where a function says otherwise.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Sound/SoundAsset.h"

class CGameChunk;
class CAudioEmitter;

constexpr int32_t kBufferSoundIdBase = 100000;
constexpr int32_t kPlayQueueIdBase = 200000;
constexpr int32_t kStreamIdBase = 300000;
constexpr int32_t kVoiceIdBase = 400000;
// The pool's size at start: 127 voices plus one.
constexpr int32_t kDefaultSourceCount = 128;

// One playing instance of a sound, bound to the pool source of the same index for its life.
class CAudioVoice {
 public:
  bool loop = false;
  bool active = false;
  int32_t stopState = 0;  // 0 none, 1 stop pending (muted), 2 stopped by the tick
  bool streamed = false;  // played by the Ogg player
  bool stopped = false;   // stopped at once; its stream may still be winding down
  int32_t sourceIndex = -1;
  int32_t voiceId = 0;
  int32_t soundId = 0;
  float priority = 1.0f;  // -1e9 once a stop is pending
  float pitch = 1.0f;
  float gain = 1.0f;
  float gainStep = 0.0f;
  int32_t fadeTicks = 0;
  int32_t syncGroup = -1;
  int32_t listenerMask = 1;
  CAudioEmitter* emitter = nullptr;
};

// ---- Start-up, shut-down and the tick ----

// Starts the audio system once an OpenAL context is current: the listener, the pool of
// kDefaultSourceCount sources, the distance model. Nothing with "-noaudio" or when the game's
// options do not select the audio system.
void Audio_Init();
// Stops every voice, frees the players, groups, pool and every sound table.
void Audio_Quit();
// The per-frame update (groups, listener, streams, fades, voices, emitters, recorders, queues).
void Audio_Tick();
// True between Audio_Init (in use) and Audio_Quit.
bool Audio_InUse();
// Logs "OpenAL error: %d (%s)\n" (or without a place) when OpenAL has an error pending.
void Audio_CheckError(const char* place);
// The game speed in frames per second that fades count in (at least 1).
int Audio_GameSpeed();

// ---- Chunk readers (the audio system's path; the options select it) ----

// "SOND": the asset table and the asset-name list. Logs "Audio_Load()\n".
bool Audio_Load(const CGameChunk& chunk);
// "AUDO" of the game data: binds the sounds of group 0. Logs "Audio_WAVs()\n".
bool Audio_WAVsChunk(const CGameChunk& chunk);
// Binds the sounds of `group` to the entries of an audio data table: `table` points at {u32
// count, count u32 offsets} inside `base` (offsets count from base; an entry is {u32 size,
// bytes}); entries must lie in [regionBegin, regionEnd) of base. An entry outside, or an index
// outside the table, gives the sound no data and one log line naming it.
void Audio_WAVs(const uint8_t* base, uint64_t regionBegin, uint64_t regionEnd, uint64_t tableAt, int group);
// Lists the sounds of every group and prepares those of group 0.
void Audio_PrepareSounds();
// Empties every sound table (before a load, and with the game data).
void Audio_FreeTables();

// ---- Sound tables ----

int32_t Audio_GetAssetCount();
const char* Audio_GetAssetName(int32_t index);  // null for an empty slot or a bad index
int Audio_Find(const char* name);
CSoundAsset* Audio_GetSound(int32_t id);
// The name of a sound id for messages and "audio_get_name" ("<undefined>" when none).
const char* Audio_GetName(int32_t id);
// The tables of run-time sounds (Parts of buffer sounds and streams fill them).
std::vector<std::unique_ptr<CSoundAsset>>& Audio_BufferSounds();
std::vector<std::unique_ptr<CSoundAsset>>& Audio_PlayQueues();
std::vector<std::unique_ptr<CSoundAsset>>& Audio_Streams();

// ---- Voices ----

CAudioVoice* Audio_GetVoice(int32_t voiceId);
CAudioVoice* Audio_FindQueueVoice(int32_t queueId);
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
// Gives an allocated voice a new voice id and the play's sound, loop and priority (gain 1, no fade).
void Audio_TakeVoice(CAudioVoice& voice, int32_t soundId, double priority, int32_t loop);
const std::vector<std::unique_ptr<CAudioVoice>>& Audio_Voices();
uint32_t Audio_SourceName(int32_t sourceIndex);
int32_t Audio_SourceCount();

int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double referenceDistance,
                          double maximumDistance, double rolloffFactor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, double priority);
CAudioVoice* Audio_StartSound(CSoundAsset& sound, CAudioVoice& voice);
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_ReleaseVoice(CAudioVoice& voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_StopGroup(int32_t group);
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsVoicePlaying(const CAudioVoice* voice);
bool Audio_IsVoicePaused(const CAudioVoice* voice);
// "audio_is_playing": a voice id asks that voice; a sound id any of its voices.
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
void Audio_SetSoundGain(int32_t id, float gain, int32_t timeMs);
void Audio_SetVoiceGain(CAudioVoice& voice, float gain, int32_t timeMs);
// The sound's or the voice's current gain ("audio_sound_get_gain"); 0 when none.
float Audio_GetSoundGain(int32_t id);
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetSoundPitch(int32_t id);
void Audio_SetMasterGain(int32_t listener, double gain);
double Audio_GetMasterGain(int32_t listener);
void Audio_SetChannelCount(int32_t count);
void Audio_SetTrackPos(int32_t id, float position);
double Audio_GetTrackPos(int32_t id);
double Audio_GetSoundLength(int32_t id);
bool Audio_NoVoiceOfGroupPlaying(int32_t group);
void Audio_SetGroupGain(int32_t group, float gain, int32_t timeMs);
// Fade length: milliseconds to ticks at the game speed (at least 1).
int32_t Audio_MsToTicks(int32_t timeMs);

// ---- A lost device ----
// The device is lost (its context still current): every stream player and sync group stops,
// play queues release their buffers with "queue_shutdown" 1, and the pool's sources and every
// buffer are deleted; the sounds keep what they were made from.
void Audio_DeviceLost();
// A new device's context is current: the pool and every buffer are made again (the game data's
// and loaded groups' WAV images, whole-decoded Ogg images, buffer sounds' bytes), the listener
// restored, looping voices restarted from their start offset and the others released.
void Audio_DeviceRestored();
// The run ends without a device: the tables and voices go without any OpenAL call.
void Audio_Forget();

// ---- Streams from files ----
// "audio_create_stream": the save area first, then the program folder; the stream id or -1.
int32_t Audio_CreateStream(const char* fileName);
// "audio_destroy_stream": stops its voices and marks it; 1, or -1 for a bad id.
int32_t Audio_DestroyStream(int32_t id);
// "audio_exists" and "audio_get_type".
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);

// The debug overlay's listing of the playing sources (its flag 0x10).
void Audio_DrawSourceDebug();

// ---- Listener masks and the listener ----
int32_t Audio_DefaultListenerMask();
void Audio_SetDefaultListenerMask(int32_t mask);
