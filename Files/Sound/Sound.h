#pragma once
// The sound hardware both sound paths stand on, as the runner shell drives it: the audio device
// opened at the game's preparation (the default OpenAL device, or the silent one when none
// opens), the per-frame sound step, and the shutdown. The audio system itself is Audio_Main.h.
#include "Files/Sound/Audio_Main.h"

class CGameChunk;
class IAudioDevice;

// The empty audio start step of the module start-up.
void Audio_StartHook();
// The game's preparation: opens the device (a failure says so once on stderr and the game runs
// on the silent device), then starts the audio system.
void Sound_StartUp();
// The legacy path's preparation; 1 on success.
int Sound_Prepare();
// The per-frame sound step (nothing with "-noaudio"): the legacy fades, the audio tick, and on
// the silent device the stream players' pass and one step's samples.
void SoundTick();
// The end of the run: stops the audio system and closes the device.
void Sound_ShutDown();
// Frees the legacy sounds (shutdown).
void Sound_FreeAll();
// Adds the sound, CD and audio built-ins to the built-in function table in their fixed order;
// until the subsystem is built, each row answers as with no sound device.
void InitSoundFunctions();
// The readers of the sound chunks: the audio system's when the options select it, else the
// legacy path's.
bool Sound_ReadSOND(const CGameChunk& chunk);
bool Sound_ReadAGRP(const CGameChunk& chunk);
bool Sound_ReadAUDO(const CGameChunk& chunk);
// Empties both paths' sound tables (before a load, and with the game data).
void Sound_ResetTables();
// True when the open device mixes only when asked (the silent device).
bool SoundHardware_RendersOnRequest();
// The open device; null before Sound_StartUp, after Sound_ShutDown, or with "-noaudio".
IAudioDevice* SoundHardware_Device();
