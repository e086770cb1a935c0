#pragma once
// The audio subsystem as the runner shell drives it: its start hook, the per-frame tick, the
// sound preparation of the start-up, the end of a run, stopping every sound at game end, the
// shutdown and the registrar of its built-ins. Not built yet: until it is, these say so once on
// stderr; the steps that report success answer 1 so that a game without sound still runs.

// The empty audio start step of the module start-up.
void Audio_StartHook();
// The per-frame sound step (nothing with "-noaudio").
void SoundTick();
// The sound preparation of the start-up: Sound_Prepare answers 1 on success.
void Sound_StartUp();
int Sound_Prepare();
void Audio_PrepareSounds();
// Stops every sound (game end).
void Audio_StopAll(int flag);
// The audio's end-of-run step.
void Audio_EndRun();
// Frees the sounds (shutdown).
void Sound_FreeAll();
// Adds the sound, CD and audio built-ins to the built-in function table in their fixed order;
// until the subsystem is built, each row answers as with no sound device.
void InitSoundFunctions();
