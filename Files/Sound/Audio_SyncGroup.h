#pragma once
// Sync groups: several Ogg sounds decoded together, kept sample-aligned to one group clock,
// mixed into 16-bit blocks with a gain ramp per sound and played through one OpenAL source of the
// group's own, on a thread of the group's own (or, on the silent device, in the sound step).
// Main thread only, except the group's thread.
#include <cstdint>

class CSoundAsset;

// Creates a group (its index; a freed slot is reused). A group whose thread does not start is
// marked failed: it ignores requests, a play in it gives -1, and the next tick frees its slot.
int32_t Audio_CreateSyncGroup(bool loop);
// Adds a streamed or compressed sound; the channel index in the group, -1 on error, 0 for a
// group index that names no group.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void SyncGroup_Start(int32_t group);
void SyncGroup_Stop(int32_t group);
void SyncGroup_Pause(int32_t group);
void SyncGroup_Resume(int32_t group);
bool SyncGroup_IsPlaying(int32_t group);
double SyncGroup_TrackPos(int32_t group);
void SyncGroup_Destroy(int32_t group);
bool SyncGroup_Exists(int32_t group);
// The group the debug overlay's sync-group listing shows (-1 none).
void SyncGroup_SetDebugGroup(int32_t group);

// Adds a layer of m 16-bit samples into mix, its gain ramping linearly from `from` to `to`
// across the block; sums are clamped to -32767..32767.
void SyncGroup_MixLayer(int16_t* mix, const int16_t* samples, int m, float from, float to);

// The debug overlay's listing of the debug group (its flag 0x20).
void SyncGroup_DrawDebug();
// The tick's part: messages, and failed groups destroyed.
void SyncGroup_Tick();
// Synchronous groups only (the silent device): every group's pass on the calling thread.
void SyncGroup_RunPasses();
// Synchronous groups only: refills the played blocks of every playing group, and nothing else
// (requests wait for the next pass); the silent device calls it between the slices of a step.
void SyncGroup_Refill();
void SyncGroup_FreeAll();
