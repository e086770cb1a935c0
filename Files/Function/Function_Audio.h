#pragma once
// The bodies of the 93 "audio_" built-ins: each reads its arguments, returns at once with
// "-noaudio" (leaving the result undefined; "audio_stop_recording" alone has no such test) and
// calls one operation of the audio system (Files/Sound/). The rows that name them belong to the
// sound registrar; kAudioBuiltins lists each body with its name and argument count, in the
// registrar's order.
#include <cstddef>

#include "Files/Code/Function.h"

struct AudioBuiltinRow {
  const char* name;
  BuiltinFunctionBody body;
  int argc;
};

// The 93 audio rows in registration order ("audio_listener_position" .. "audio_debug").
extern const AudioBuiltinRow kAudioBuiltins[];
extern const size_t kAudioBuiltinCount;
