#pragma once
// Audio groups: named sets of sounds whose audio data can live in a file of its own
// ("audiogroup%d.dat" beside the program), loaded on a thread of its own and unloaded while the
// game runs. Group 0 is the default group: always loaded, its data in the game data. Main thread
// only, except the loading thread's preparation of the group's sounds.
#include <cstdint>
#include <memory>
#include <vector>

class CGameChunk;
class CSoundAsset;

// "AGRP": the group table and the groups' names. Logs "AudioGroup_Load()\n".
bool AudioGroup_LoadChunk(const CGameChunk& chunk);
// The number of groups of the game data (0 when it has none).
int32_t AudioGroup_Count();
// Enters every asset into its group's sound list (Audio_PrepareSounds).
void AudioGroup_ListSounds(const std::vector<std::unique_ptr<CSoundAsset>>& assets);
// "audio_group_load": reads the group's file and starts its loading thread.
bool AudioGroup_StartLoad(int32_t group);
// "audio_group_unload": the group reads unloaded at once; its buffers go once no voice plays.
bool AudioGroup_Unload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
double AudioGroup_GetProgress(int32_t group);
// The group's name, or "<undefined>".
const char* AudioGroup_GetName(int32_t group);
// The tick's part (finished loads give event 72, unloads complete).
void AudioGroup_Tick();
// Waits for every loading thread (before the pool or the groups are freed).
void AudioGroup_WaitForLoads();
// Audio_Quit: waits for loading threads, then frees every group.
void AudioGroup_FreeAll();
