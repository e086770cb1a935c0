#pragma once
// The legacy sound path, used when the game's options do not select the audio system: a table of
// sounds read from the game data (or added at run time), each prepared into a slot whose sample
// plays on four OpenAL sources in turn, volume fades in whole frames, and MP3 music (and MIDI,
// played from the MP3 of the same name) through the MCI layer. Main thread only.
#include <cstdint>

class CGameChunk;

// ---- The sound table ----
// "SOND" and "AUDO" for this path. Log "Sound_Init()\n" and "Wave_Init()\n".
bool Sound_Init(const CGameChunk& chunk);
bool Wave_Init(const CGameChunk& chunk);
void Sound_Clear();
// Deletes every sound (game end).
void Sound_FreeLegacy();
// Prepares every sound marked for preloading; always true.
bool Sound_PrepareLegacy();
int32_t Sound_GetCount();
bool Sound_Exists(int32_t index);
const char* Sound_GetName(int32_t index);
int32_t Sound_Add(const char* path, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload);
// Sound_Replace with the sound's own kind and preload setting; false for a missing sound.
bool Sound_ReplaceKeepingSettings(int32_t index, const char* path);
bool Sound_Delete(int32_t index);
// The sound's kind, -1 for a missing sound; its preload flag, false for a missing sound.
int32_t Sound_GetKind(int32_t index);
bool Sound_GetPreload(int32_t index);
// Gives up the sound's slot and its samples (a sample playing stops); its next use prepares it
// again. False for a missing sound.
bool Sound_Release(int32_t index);
// Prepares the sound into a slot of its own when it has none. False for a missing sound.
bool Sound_Restore(int32_t index);

// ---- Playing, by sound index (the built-ins' operations); false for a missing sound ----
bool Sound_Play(int32_t index, bool loop);
bool Sound_Stop(int32_t index);
void Sound_StopAllLegacy();
// -1 for a missing sound, else 1 or 0.
int32_t Sound_IsPlaying(int32_t index);
bool Sound_SetVolume(int32_t index, double volume);
bool Sound_Fade(int32_t index, double volume, int32_t timeMs);
// Prepares the sound (its slot), for the rows that have no effect on this platform.
bool Sound_Touch(int32_t index);
void Sound_SetMasterVolume(float volume);
// The four OpenAL sources of a prepared sound's sample (tests); false when it has none.
bool Sound_SampleSources(int32_t index, uint32_t sources[4]);

// ---- The hardware's part of the start, step and end (Sound.cpp calls them) ----
void SoundSlots_Clear();
void SoundHardware_Tick();
void MP3_Stop();
