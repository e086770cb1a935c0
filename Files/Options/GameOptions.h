#pragma once
// The game's general options, read from the game data's "OPTN" chunk: a flag word and a few
// values. The chunk reader is not built yet: until it is, the flag word keeps its default (no
// flag set) unless stored through Option_SetFlags, and the first read says so once on stderr.
#include <cstdint>

enum GameOptionFlag : uint32_t {
  OPTION_UNINITIALISED_VARIABLES_ARE_ERRORS = 0x400000,  // reading an unset variable fails
};

// True when the game's flag word has the flag set.
bool Option_IsSet(GameOptionFlag flag);
// Stores the flag word (the chunk reader's store; tests use it too).
void Option_SetFlags(uint32_t flags);
