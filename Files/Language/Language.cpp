/*
 * Turns the language chunk into four arrays of pointers and answers lookups by index from them. A
 * load first drops the old table, checks that both counts fit the chunk, and only then allocates
 * and fills the arrays in the order the references are stored. Lookups check their indices against
 * the stored counts, which the load sets together with the arrays.
 */
#include "Files/Language/Language.h"

#include "Files/Runner/GameChunk.h"
#include "Platform/MemoryManager.h"

namespace {

int s_languageCount = 0;
int s_entryCount = 0;
int s_current = -1;
const char** s_entryNames = nullptr;
const char** s_names = nullptr;
const char** s_regions = nullptr;
const char** s_texts = nullptr;  // s_languageCount rows of s_entryCount texts

bool ReadRef(const CGameChunk& chunk, uint32_t at, const char** out) {
  if (!chunk.StringRef(chunk.PayloadOffset() + at, out)) {
    return chunk.Fail("the text reference at +%u lies outside the game data", at);
  }
  return true;
}

}  // namespace

void Language_Free() {
  // Only the pointer arrays are owned here; the texts belong to the game data.
  MEM_FREE(s_entryNames);
  MEM_FREE(s_names);
  MEM_FREE(s_regions);
  MEM_FREE(s_texts);
  s_entryNames = s_names = s_regions = s_texts = nullptr;
  s_languageCount = s_entryCount = 0;
  s_current = -1;
}

bool Language_Load(const CGameChunk& chunk) {
  Language_Free();
  uint32_t languages = 0, entries = 0;
  if (!chunk.PayloadU32(4, &languages) || !chunk.PayloadU32(8, &entries)) {
    return chunk.Fail("the language chunk is too short");
  }
  // Read as signed, so a count of 0xFFFFFFFF is -1 and gives an empty table, not a failure.
  if (static_cast<int32_t>(languages) <= 0 || static_cast<int32_t>(entries) <= 0) return true;
  // Entry names, then per language a name, a region and the entries. Each count alone must fit
  // before their product is formed.
  const uint32_t most = chunk.Length() / 4;
  // Two languages of 3 entries need 3 + 2 * (2 + 3) = 13 references, 52 bytes from offset 12.
  const uint64_t refs = entries + static_cast<uint64_t>(languages) * (2 + entries);
  if (languages > most || entries > most || !chunk.InPayload(12, 4 * refs)) {
    return chunk.Fail("%u languages of %u entries do not fit in a chunk of %u bytes", languages, entries,
                      chunk.Length());
  }
  s_entryNames = static_cast<const char**>(MEM_ALLOC_CLEAR(sizeof(char*) * entries));
  s_names = static_cast<const char**>(MEM_ALLOC_CLEAR(sizeof(char*) * languages));
  s_regions = static_cast<const char**>(MEM_ALLOC_CLEAR(sizeof(char*) * languages));
  s_texts = static_cast<const char**>(MEM_ALLOC_CLEAR(sizeof(char*) * languages * entries));
  // The counts are set before any reference is read, so a load that fails midway leaves a partly
  // filled table until Language_Free.
  s_languageCount = static_cast<int>(languages);
  s_entryCount = static_cast<int>(entries);
  s_current = 0;
  uint32_t at = 12;
  for (uint32_t e = 0; e < entries; ++e, at += 4) {
    if (!ReadRef(chunk, at, &s_entryNames[e])) return false;
  }
  for (uint32_t l = 0; l < languages; ++l) {
    if (!ReadRef(chunk, at, &s_names[l]) || !ReadRef(chunk, at + 4, &s_regions[l])) return false;
    at += 8;
    for (uint32_t e = 0; e < entries; ++e, at += 4) {
      if (!ReadRef(chunk, at, &s_texts[static_cast<uint64_t>(l) * entries + e])) return false;
    }
  }
  return true;
}

int Language_Count() { return s_languageCount; }
int Language_EntryCount() { return s_entryCount; }
int Language_Current() { return s_current; }

const char* Language_EntryName(int entry) { return entry >= 0 && entry < s_entryCount ? s_entryNames[entry] : nullptr; }
const char* Language_Name(int language) {
  return language >= 0 && language < s_languageCount ? s_names[language] : nullptr;
}
const char* Language_Region(int language) {
  return language >= 0 && language < s_languageCount ? s_regions[language] : nullptr;
}
const char* Language_Text(int language, int entry) {
  if (language < 0 || language >= s_languageCount || entry < 0 || entry >= s_entryCount) return nullptr;
  // With 3 entries per language, entry 2 of language 1 is slot 1 * 3 + 2 = 5.
  return s_texts[static_cast<int64_t>(language) * s_entryCount + entry];
}
