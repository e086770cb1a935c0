#pragma once
// The bodies of the 23 legacy "sound_" built-ins, the 18 "cd_" built-ins and "MCI_command". The
// legacy rows do nothing (their result undefined) when the audio system is in use or with
// "-noaudio"; the CD rows and "MCI_command" always run. The rows that name them belong to the
// sound registrar, ahead of the 93 audio rows (Function_Audio.h); kSoundBuiltins lists each body
// with its name and argument count in the registrar's order.
#include <cstddef>

#include "Files/Code/Function.h"

struct SoundBuiltinRow {
  const char* name;
  BuiltinFunctionBody body;
  int argc;
};

// The 42 rows ("sound_play" .. "sound_3d_set_sound_cone", "cd_init" .. "cd_close_door",
// "MCI_command").
extern const SoundBuiltinRow kSoundBuiltins[];
extern const size_t kSoundBuiltinCount;
