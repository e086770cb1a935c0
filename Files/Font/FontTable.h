#pragma once
// The font table: every font of the game by its number (stable slots that grow five at a time)
// with its name, the FreeType library the file fonts render through, and the 256-entry character
// table kept from the end of the "FONT" chunk (character code to Unicode code point, used by the
// sprite fonts). It reads the "FONT" chunk and holds the run-time adds, replacements and
// deletions behind the font built-ins. Main thread only.
#include <cstdint>

class CFontOZ;
class CGameChunk;
struct FT_LibraryRec_;

// Entries in the character table, and the bytes it takes at the end of the chunk.
constexpr int32_t kFontCharacterTableEntries = 256;
constexpr uint32_t kFontCharacterTableBytes = 512;
// Slots the table grows by when an add finds it full.
constexpr int32_t kFontTableGrowth = 5;

// Before every chunk walk and at the end of shutdown: (re)starts FreeType ("Error while
// initialising FreeType %d\n" on the runner log when it fails; the table is emptied all the
// same), destroys every font and name, count and capacity 0, no character table.
void Font_Init();
// The FreeType library file fonts open their faces on (null before Font_Init or when it failed).
// Every face must be gone before the next Font_Init.
FT_LibraryRec_* Font_FreeTypeLibrary();
// The "FONT" reader: {u32 count, count u32 record offsets (0: empty slot), the records, the
// 512-byte character table last}. Capacity = count. False after the chunk's error for a
// malformed chunk.
bool Font_Load(const CGameChunk& chunk);
// Start-up, once the display exists: each font makes its texture.
void Font_InitTextures();
// Shutdown: every font releases its texture, then Font_Init.
void Font_FreeAll();

int32_t Font_Count();
int32_t Font_Capacity();
bool Font_Exists(int32_t index);
const char* Font_Name(int32_t index);  // "<undefined>" when it does not exist
int32_t Font_Find(const char* name);   // first existing slot of that name, or -1
CFontOZ* Font_Data(int32_t index);
// Code point of character code c (0..255) by the chunk's table; c itself without a table; -1
// outside 0..255.
int32_t Font_CharacterCode(int32_t c);

// A file font "__newfont<index>" (always added; a file that cannot be read gives a font without
// glyphs). Returns the index.
int32_t Font_Add(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// A sprite font "__newfont<index>": frame i draws character-table entry first + i; frames whose
// entry lies outside the table get no character. Returns the index.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
// A sprite font from a UTF-8 character map (character i drawn with frame i).
int32_t Font_AddSpriteExt(int32_t sprite, const char* characterMap, bool proportional, int32_t separation);
// New fonts for a slot of the table (its name stays); false for an index outside it.
bool Font_Replace(int32_t index, const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// Frame i draws the code point first + i itself (not through the character table).
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characterMap, bool proportional,
                           int32_t separation);
// False unless the font exists; destroyed, slot emptied, name released.
bool Font_Delete(int32_t index);
