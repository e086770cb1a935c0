#pragma once
// The background table: every background of the game by its number (stable slots: an add
// appends, a deleted slot stays empty) with its name. It reads the "BGND" chunk and holds the
// run-time adds, replacements, copies and deletions behind the background built-ins. Main
// thread only.
#include <cstdint>

class CBackground;
class CGameChunk;

// The "BGND" reader: {u32 count, count u32 record offsets (0: empty slot)}. False after the
// chunk's error for a malformed chunk.
bool Background_Load(const CGameChunk& chunk);
// Every background destroyed, the table emptied (before every chunk walk).
void Background_Clear();
// Shutdown: every name released, every background's texture freed, every background destroyed.
void Background_FreeAll();
// Start-up, once the display exists: each background makes its texture from its bitmap.
void Background_InitTextures();

int32_t Background_Count();
bool Background_Exists(int32_t index);
const char* Background_Name(int32_t index);  // "<undefined>" when it does not exist
int32_t Background_Find(const char* name);   // first existing slot of that name, or -1
CBackground* Background_Data(int32_t index);

// A new background "__newbackground<index>" from a file (the save area, then the program folder)
// or from an http(s) URL in the background (the index at once). -1, nothing added, for a null
// name or a file in neither place; a failed load takes the slot back.
int32_t Background_Add(const char* file, bool removeBackground, bool smooth, bool preload);
// False for an index outside the table or a file in neither place; false at once for a URL;
// else the load's result (an empty slot gets a background first).
bool Background_Replace(int32_t index, const char* file, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* file, bool preload);
// False unless it exists; destroyed, slot emptied, name released.
bool Background_Delete(int32_t index);
// A new background copied from index (a copy of a page-based one gets a bitmap of its own when
// that can be read back); -1 unless it exists.
int32_t Background_Duplicate(int32_t index);
// False unless the source exists and dest is a slot of the table.
bool Background_Assign(int32_t dest, int32_t source);
// A new empty background "__newbackground<index>".
int32_t Background_AddEmpty();
