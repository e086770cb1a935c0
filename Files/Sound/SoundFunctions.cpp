// The sound registrar: the 23 legacy "sound_" built-ins, the 18 "cd_" built-ins and
// "MCI_command" (Function_Sound.h), then the 93 "audio_" built-ins (Function_Audio.h), in their
// fixed order.
#include "Files/Code/Function.h"
#include "Files/Function/Function_Audio.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Sound/Sound.h"

void InitSoundFunctions() {
  for (size_t i = 0; i < kSoundBuiltinCount; ++i) {
    Code_Function_Add(kSoundBuiltins[i].name, kSoundBuiltins[i].body, kSoundBuiltins[i].argc);
  }
  for (size_t i = 0; i < kAudioBuiltinCount; ++i) {
    Code_Function_Add(kAudioBuiltins[i].name, kAudioBuiltins[i].body, kAudioBuiltins[i].argc);
  }
}
