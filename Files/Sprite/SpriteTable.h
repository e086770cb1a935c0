#pragma once
// The sprite table: every sprite of the game by its number (stable slots: an add appends, a
// deleted slot stays empty), its name, and a name map for look-ups by name. It reads the "SPRT"
// chunk and holds the run-time adds, replacements, copies and deletions behind the sprite
// built-ins. Main thread only.
//
// The name map is the engine's Robin Hood map keyed by the name's MurmurHash3 (31 bits); it
// compares the names too, so two names with one hash never answer for each other, and each name
// answers with the lowest sprite that has it. It lives for the whole program and only grows.
#include <cstdint>

class CGameChunk;
class CSprite;

// Size of the name map at program start.
constexpr int32_t kSpriteNameMapStartSize = 128;

// The "SPRT" reader: {u32 count, count u32 record offsets (0: empty slot)}. False after the
// chunk's error for a malformed chunk (what was read stays in the table).
bool Sprite_Load(const CGameChunk& chunk);
// Every sprite destroyed (with its run-time textures), every name released, the table emptied,
// the name map emptied at its present size (before every chunk walk and at shutdown).
void Sprite_FreeAll();
// Start-up, once the display exists: textures and page entries for sprites whose frames are
// bitmaps.
void Sprite_InitTextures();

int32_t Sprite_Count();
bool Sprite_Exists(int32_t index);
// The name, or "<undefined>" when the sprite does not exist.
const char* Sprite_Name(int32_t index);
// The lowest sprite with this name (byte for byte), or -1.
int32_t Sprite_Find(const char* name);
// The sprite in a slot, null for an empty slot or an index outside the table.
CSprite* Sprite_Data(int32_t index);

// A new sprite "__newsprite<index>" loaded from a file (looked for in the save area, then in the
// program folder; a ".qxs" file is the engine's own sprite format), or from an http(s) URL in the
// background (the index comes back at once, the sprite stays empty until the download ends).
// -1, with nothing changed, for a null name, a file in neither place, or a load that fails.
int32_t Sprite_Add(const char* file, int32_t frames, bool separateMasks, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
// Reloads a slot from a file or URL (an empty slot gets a sprite first). False for an index
// outside the table or a file in neither place; false at once for a URL; else the load's result.
bool Sprite_Replace(int32_t index, const char* file, int32_t frames, bool separateMasks, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
// As Sprite_Add for local files only, loaded transparent, not smooth, keeping the background.
int32_t Sprite_AddAlpha(const char* file, int32_t frames, bool separateMasks, bool preload, int32_t xOrigin,
                        int32_t yOrigin);
// Destroys the sprite, empties the slot and takes its name out of the map. False unless it exists.
bool Sprite_Delete(int32_t index);
// A new sprite "__newsprite<index>" copied from index; -1 unless it exists.
int32_t Sprite_Duplicate(int32_t index);
// Copies source into dest (an empty dest slot gets a sprite; dest keeps its index and name).
// False unless the source exists and dest is a slot of the table.
bool Sprite_Assign(int32_t dest, int32_t source);
// A new empty sprite "__newsprite<index>" (the screen and surface captures fill it).
int32_t Sprite_AddEmpty();

// The name map's size (entries), for tests and diagnostics.
int32_t Sprite_NameMapSize();
