#pragma once
// The game's option flag word. The options chunk's reader (GameOptions.h) stores it; the runtime
// core reads it too (an unset variable is an error under one flag), so the word sits below both.
#include <cstdint>

// The option flags, in the new form's flag word; the old form's words map onto the same bits.
enum GameOptionFlag : uint32_t {
  OPTION_FULLSCREEN = 0x1,
  OPTION_NEW_AUDIO = 0x4,  // the new audio system
  OPTION_SHOW_CURSOR = 0x10,
  OPTION_CHANGE_DISPLAY_MODE = 0x80,
  OPTION_ALT_ENTER_FULLSCREEN = 0x200,
  OPTION_PAUSE_WHEN_INACTIVE = 0x8000,
  OPTION_ABORT_ON_ALL_ERRORS = 0x200000,
  OPTION_UNINITIALISED_VARIABLES_ARE_ERRORS = 0x400000,  // reading an unset variable fails
  OPTION_SPATIAL_INDEX_COLLISIONS = 0x4000000,
};

// True when the game's flag word has the flag set.
bool Option_IsSet(GameOptionFlag flag);
uint32_t Option_Flags();
// Stores the flag word (tests use it).
void Option_SetFlags(uint32_t flags);
