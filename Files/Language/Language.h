#pragma once
// The game's language table ("LANG" chunk): entry names and, per language, a name, a region and
// one text per entry; every text points into the game data. Main thread only.
#include <cstdint>

class CGameChunk;

// Reads the table; false (after chunk.Fail) when it is malformed. Counts of 0 or less give an
// empty table with current language -1.
bool Language_Load(const CGameChunk& chunk);
// Empties the table (before a load and at shutdown).
void Language_Free();

int Language_Count();
int Language_EntryCount();
int Language_Current();  // -1 without languages, else 0
// Null outside the table.
const char* Language_EntryName(int entry);
const char* Language_Name(int language);
const char* Language_Region(int language);
const char* Language_Text(int language, int entry);
