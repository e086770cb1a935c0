#pragma once
// The high-score table: the ten best scores with a player name each, entry 1 the best. It is
// filled with the default name at module start-up, read from "hiscore.dat" in the save area when
// the built-ins are registered, changed by the high-score built-ins and written back at shutdown
// when a score was added since it was last read or written. Main thread only.
#include <cstdint>

constexpr int kHighscoreCount = 10;
// The file's name in the save area.
constexpr const char* kHighscoreFileName = "hiscore.dat";

// Module start-up: every entry becomes (default name, 0); the changed flag is left alone.
void Highscore_Init();
// "highscore_clear": the same as Highscore_Init.
void Highscore_Clear();
// Entry index (1 to 10; others do nothing) becomes a copy of name ("" for null) and score,
// without setting the changed flag.
void Highscore_Set(int index, const char* name, int32_t score);
// Inserts (name, score) below every entry whose score is equal or higher; entry 10 drops out.
// Nothing happens when no entry is lower. Sets the changed flag when it inserted.
void Highscore_Add(const char* name, int32_t score);
// The score of entry index, 0 outside 1 to 10.
int32_t Highscore_GetValue(int index);
// The name of entry index; null outside 1 to 10 and for an entry without a name.
const char* Highscore_GetName(int index);
// The name new entries get ("<nobody>" at program start; "highscore_set_strings" changes it).
void Highscore_SetDefaultName(const char* name);
// True when the table must be written at shutdown.
bool Highscore_Changed();

// Reads the file at the resolved path; a missing file, one without "HISC" first, or one shorter
// than its size field leaves the table as it is; a record longer than 256 name bytes or cut off
// by the end stops the reading there. Clears the changed flag. True when the file was read.
bool Highscore_LoadFile(const char* path);
// Writes the table under exactly the resolved path (folders created, the old file replaced only
// when the new one is complete). The changed flag is cleared only when the file was written; a
// failure is logged with the path and the reason.
bool Highscore_SaveFile(const char* path);
// Highscore_LoadFile of the save area's "hiscore.dat".
void Highscore_Load();
// At shutdown: Highscore_SaveFile of the save area's "hiscore.dat" when the table changed.
void Highscore_Save();
// The high-score window of other platforms: does nothing here.
void Highscore_Show();
