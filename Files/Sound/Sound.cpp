#include "Files/Sound/Sound.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("AUDIO", "the audio subsystem", "the game runs silent"); }
}  // namespace

void Audio_StartHook() { SayNotBuilt(); }
void SoundTick() { SayNotBuilt(); }
void Sound_StartUp() { SayNotBuilt(); }
int Sound_Prepare() {
  SayNotBuilt();
  return 1;
}
void Audio_PrepareSounds() { SayNotBuilt(); }
void Audio_StopAll(int /*flag*/) { SayNotBuilt(); }
void Audio_EndRun() { SayNotBuilt(); }
void Sound_FreeAll() { SayNotBuilt(); }
