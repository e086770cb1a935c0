#pragma once
// The game's general options, read from the game data's "OPTN" chunk: a flag word, a few values
// and the user constants. Option_Init sets the defaults before the chunks are read; Option_Load
// reads either form of the chunk (the new form, whose first word has its top bit set, or the
// old form of one word per option). "options.ini" settings are read by ReadOptionsIni
// (OptionsIni.h). Main thread only.
#include <cstdint>

#include "Files/Options/OptionFlags.h"

class CGameChunk;

// "-inawindow": full screen is forced off in every load; set by the start-up.
void Option_SetInAWindow(bool inAWindow);

// The defaults: show cursor, Alt+Enter and the other set-by-default flags; window colour
// 0xFFFFFF; errors shown; no constants. The new-audio, 0x1000000, 0x2000000 and spatial-index
// flags keep their values.
void Option_Init();
// Reads the chunk. A new form whose version is not 2 changes nothing and gives false (the walk
// goes on); a malformed chunk gives false after chunk.Fail (the load fails). *malformed tells
// the two apart when given.
bool Option_Load(const CGameChunk& chunk, bool* malformed = nullptr);

// The values of the chunk.
uint32_t Option_WindowColour();
int32_t Option_ColourDepth();
int32_t Option_Resolution();
int32_t Option_Frequency();
bool Option_ErrorsShown();
// The game's major and minor version, from the constants "VersionMajor" and "VersionMinor".
int Option_VersionMajor();
int Option_VersionMinor();

// The user constants: count parallel names and value texts (owned by the options).
int Option_ConstantCount();
const char* Option_ConstantName(int index);   // null outside the list
const char* Option_ConstantValue(int index);  // null outside the list
// Frees the constant lists (shutdown).
void Option_Free();
