/*
 * Keeps the fonts in one slot table and owns the FreeType library that file fonts open their faces
 * on. Font_Init comes first; Font_Load then fills the slots from the chunk and keeps a pointer to
 * its character table, and Font_InitTextures lets each font make its texture. Run-time adds and
 * replacements build a new CFontOZ and go through Append or Replace. The sprite variants that take
 * a first character turn it and the sprite's frame count into a UTF-8 map, then use the map
 * variants.
 */
#include "Files/Font/FontTable.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Font/Font.h"
#include "Files/Resource/RecordList.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/ResourceTable.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/Utf8.h"

namespace {

ResourceTable<CFontOZ> g_fonts(kFontTableGrowth);
FT_Library g_freeType = nullptr;
const uint8_t* g_characterTable = nullptr;  // 256 little-endian u16 inside the game data

int32_t Append(CFontOZ* font) {
  char name[32];
  // Count is read before the append, so a table of 7 slots gives "__newfont7".
  std::snprintf(name, sizeof name, "__newfont%d", g_fonts.Count());
  return g_fonts.Append(font, name);
}

// A new font in an existing slot; the slot keeps its name (none for an empty slot).
void Replace(int32_t index, CFontOZ* font) {
  // A copy, so that the name handed to Store does not depend on the slot being overwritten.
  const std::string name = g_fonts.Exists(index) ? g_fonts.Name(index) : std::string();
  g_fonts.Store(index, font, g_fonts.Exists(index) ? name.c_str() : nullptr);
}

// A UTF-8 map of count characters; code(i) gives character i's code point, or -1 to end the map.
template <typename Code>
std::string CharacterMap(int32_t count, Code code) {
  std::string map;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t point = code(i);
    if (point < 0) break;
    char bytes[4];
    char* end = bytes;
    // UTF8_PutChar moves end past the bytes it wrote, so the map grows by exactly that character's
    // length.
    UTF8_PutChar(&end, static_cast<uint32_t>(point));
    map.append(bytes, end);
  }
  return map;
}

// A missing sprite counts as 0 frames and so gives an empty character map.
int32_t FramesOf(int32_t sprite) { return Sprite_Exists(sprite) ? Sprite_Data(sprite)->frameCount : 0; }

}  // namespace

void Font_Init() {
  g_fonts.Clear();
  // The pointer leads into the previous game data, so it is dropped before another chunk is read.
  g_characterTable = nullptr;
  // Faces die with their fonts, so the library is started afresh only once none is left.
  if (g_freeType) FT_Done_FreeType(g_freeType);
  g_freeType = nullptr;
  const FT_Error error = FT_Init_FreeType(&g_freeType);
  if (error) {
    g_freeType = nullptr;
    g_RunnerLog->Output("Error while initialising FreeType %d\n", error);
  }
}

FT_LibraryRec_* Font_FreeTypeLibrary() { return g_freeType; }

bool Font_Load(const CGameChunk& chunk) {
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  // Computed in 64 bits: with a count of 0x40000000, 4 + 4 * count would wrap to 4 in 32 bits.
  if (!chunk.InPayload(4 + 4 * uint64_t{count}, kFontCharacterTableBytes)) {
    return chunk.Fail("the %u-byte character table does not fit after the %u font offsets", kFontCharacterTableBytes,
                      count);
  }
  // Not copied: the chunk's memory must stay in place for as long as Font_CharacterCode reads the
  // table.
  g_characterTable = chunk.Payload() + chunk.Length() - kFontCharacterTableBytes;
  return Resource_LoadRecordList(
      chunk, g_fonts, RecordName::Copied,
      [](CFontOZ& font, CRecordReader& reader, uint32_t at) { return font.LoadFromChunk(reader, at); });
}

void Font_InitTextures() {
  for (int32_t index = 0; index < g_fonts.Count(); ++index) {
    if (CFontOZ* font = g_fonts.Data(index)) font->CreateTexture();
  }
}

void Font_FreeAll() {
  for (int32_t index = 0; index < g_fonts.Count(); ++index) {
    // Textures go while the fonts still exist, since Font_Init below destroys them.
    if (CFontOZ* font = g_fonts.Data(index)) font->FreeTexture();
  }
  Font_Init();
}

int32_t Font_Count() { return g_fonts.Count(); }
int32_t Font_Capacity() { return g_fonts.Capacity(); }
bool Font_Exists(int32_t index) { return g_fonts.Exists(index); }
const char* Font_Name(int32_t index) { return g_fonts.Name(index); }
int32_t Font_Find(const char* name) { return g_fonts.Find(name); }
CFontOZ* Font_Data(int32_t index) { return g_fonts.Data(index); }

int32_t Font_CharacterCode(int32_t c) {
  if (c < 0 || c >= kFontCharacterTableEntries) return -1;
  if (!g_characterTable) return c;
  // Low byte first: c = 65 reads bytes 130 and 131, and the bytes 0xAC, 0x20 would give 0x20AC.
  return g_characterTable[2 * c] | g_characterTable[2 * c + 1] << 8;
}

int32_t Font_Add(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  return Append(new CFontOZ(file, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  // The map ends at the first entry outside the table: first = 250 with 10 frames maps entries 250
  // to 255.
  const std::string map = CharacterMap(FramesOf(sprite), [first](int32_t i) { return Font_CharacterCode(first + i); });
  return Font_AddSpriteExt(sprite, map.c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characterMap, bool proportional, int32_t separation) {
  return Append(new CFontOZ(sprite, characterMap, proportional, separation));
}

bool Font_Replace(int32_t index, const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  // Tested before the new font is built, so a bad index allocates nothing.
  if (index < 0 || index >= g_fonts.Count()) return false;
  Replace(index, new CFontOZ(file, size, bold, italic, first, last));
  return true;
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  if (index < 0 || index >= g_fonts.Count()) return false;
  const std::string map = CharacterMap(FramesOf(sprite), [first](int32_t i) {
    // Summed in 64 bits so that a large first cannot overflow. The map ends past 0xFFFF, so first
    // = 0xFFFE maps two frames.
    const int64_t point = int64_t{first} + i;
    return point >= 0 && point <= 0xFFFF ? static_cast<int32_t>(point) : -1;
  });
  return Font_ReplaceSpriteExt(index, sprite, map.c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characterMap, bool proportional,
                           int32_t separation) {
  if (index < 0 || index >= g_fonts.Count()) return false;
  Replace(index, new CFontOZ(sprite, characterMap, proportional, separation));
  return true;
}

bool Font_Delete(int32_t index) { return g_fonts.Delete(index); }
