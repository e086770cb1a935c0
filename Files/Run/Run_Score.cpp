/*
 * Keeps the ten best scores in memory, best first, and converts them to and from a small binary
 * file. Changes go straight into one shared array; an inserted score also marks it changed, which
 * lets the shutdown save skip an untouched table. Saving builds the whole file image before
 * writing it, while loading checks the header and then replaces entries one record at a time.
 */
#include "Files/Run/Run_Score.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/StartupList.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr char kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr uint32_t kHeaderBytes = 8;
// A longer name in the file is taken for damage: the reading stops there.
constexpr uint32_t kLongestFileName = 256;
// Names are padded with this byte to a multiple of 4.
constexpr uint8_t kPadByte = 0xF0;

struct HighscoreEntry {
  std::string name;
  bool hasName = false;
  int32_t score = 0;
};

HighscoreEntry g_table[kHighscoreCount];
std::string g_defaultName = "<nobody>";
bool g_changed = false;

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The widening casts come before the shifts, so a high byte of 0x80 or more does not overflow a
// signed int.
uint32_t GetU32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Rounds up to a multiple of 4: length 5 gives 8, length 8 stays 8, and 0 stays 0.
uint32_t PaddedLength(uint32_t length) { return (length + 3) & ~3u; }

std::vector<uint8_t> FileBytes() {
  std::vector<uint8_t> bytes(kMagic, kMagic + 4);
  // Holds the place of the size field, which is filled in below once the length is known.
  PutU32(&bytes, 0);
  for (const HighscoreEntry& entry : g_table) {
    const uint32_t length = entry.hasName ? static_cast<uint32_t>(entry.name.size()) : 0;
    // The length stored is the unpadded one, so the reader can drop the padding. A five-letter
    // name takes 4 + 8 + 4 = 16 bytes, 3 of them padding.
    PutU32(&bytes, length);
    bytes.insert(bytes.end(), entry.name.begin(), entry.name.begin() + length);
    bytes.insert(bytes.end(), PaddedLength(length) - length, kPadByte);
    PutU32(&bytes, static_cast<uint32_t>(entry.score));
  }
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return bytes;
}

std::string SavePath() {
  char path[kResolvedPathBytes];
  LoadSave_ResolveSavePath(path, sizeof path, kHighscoreFileName);
  // The return copies the characters into a string before the local array goes away.
  return path;
}

// The process start-up list's slot of the default name: set before the first run.
[[maybe_unused]] const bool g_startupListed = Startup_Register(
    StartupSlot::HighScoreDefaultName, [] { g_defaultName = "<nobody>"; }, nullptr);

}  // namespace

void Highscore_Init() {
  for (int index = 1; index <= kHighscoreCount; ++index) Highscore_Set(index, g_defaultName.c_str(), 0);
}

void Highscore_Clear() { Highscore_Init(); }

void Highscore_Set(int index, const char* name, int32_t score) {
  if (index < 1 || index > kHighscoreCount) return;
  HighscoreEntry& entry = g_table[index - 1];
  entry.name = name ? name : "";
  entry.hasName = true;
  entry.score = score;
}

void Highscore_Add(const char* name, int32_t score) {
  int at = 0;
  while (at < kHighscoreCount && g_table[at].score >= score) ++at;
  if (at == kHighscoreCount) return;
  // Moves from the bottom up, so each entry is taken before it is overwritten. Adding 70 to 90,
  // 70, 70, 50 gives at = 3: the new entry lands below both 70s and the 50 becomes fifth.
  for (int i = kHighscoreCount - 1; i > at; --i) g_table[i] = std::move(g_table[i - 1]);
  g_table[at] = HighscoreEntry{name ? name : "", true, score};
  g_changed = true;
}

int32_t Highscore_GetValue(int index) { return index >= 1 && index <= kHighscoreCount ? g_table[index - 1].score : 0; }

const char* Highscore_GetName(int index) {
  if (index < 1 || index > kHighscoreCount || !g_table[index - 1].hasName) return nullptr;
  return g_table[index - 1].name.c_str();
}

void Highscore_SetDefaultName(const char* name) { g_defaultName = name ? name : ""; }
bool Highscore_Changed() { return g_changed; }

bool Highscore_LoadFile(const char* path) {
  int64_t size = 0;
  auto* data = static_cast<uint8_t*>(LoadSave_ReadSaveFile(path, &size));
  const bool valid = data && size >= kHeaderBytes && memcmp(data, kMagic, 4) == 0 && GetU32(data + 4) <= size;
  if (valid) {
    // Only the bytes the size field counts belong to the table.
    const uint32_t end = GetU32(data + 4);
    uint32_t at = kHeaderBytes;
    for (HighscoreEntry& entry : g_table) {
      if (end - at < 4) break;
      const uint32_t length = GetU32(data + at);
      // Checked before the length is padded and summed, so a huge length cannot overflow
      // recordBytes.
      if (length > kLongestFileName) break;
      const uint32_t recordBytes = 4 + PaddedLength(length) + 4;
      if (end - at < recordBytes) break;
      // A length of 0 reads back as no name, so an entry saved with an empty name afterwards gives
      // null from Highscore_GetName.
      entry.hasName = length > 0;
      entry.name.assign(reinterpret_cast<const char*>(data + at + 4), length);
      entry.score = static_cast<int32_t>(GetU32(data + at + 4 + PaddedLength(length)));
      at += recordBytes;
    }
  }
  // The entries hold copies of their names, so nothing points into the data any more.
  MEM_FREE(data);
  g_changed = false;
  return valid;
}

bool Highscore_SaveFile(const char* path) {
  const std::vector<uint8_t> bytes = FileBytes();
  if (!File_WriteWholeReporting("HIGHSCORE", path, bytes.data(), int64_t(bytes.size()))) return false;
  g_changed = false;
  return true;
}

void Highscore_Load() { Highscore_LoadFile(SavePath().c_str()); }

void Highscore_Save() {
  if (g_changed) Highscore_SaveFile(SavePath().c_str());
}

void Highscore_Show() {}
