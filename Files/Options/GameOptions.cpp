/*
 * Reads the options chunk into the option flags, a few display values and the game's name/value
 * constants, and answers queries about them. Option_Init sets the defaults, then Option_Load takes
 * one of two layouts, told apart by the top bit of the first word, and both end in the same
 * constant list. Flags are read and written through Option_Flags and Option_SetFlags; the rest
 * sits in one global state whose constant texts are owned here. The window choice has to be made
 * before loading, since it is applied there.
 */
#include "Files/Options/GameOptions.h"

#include <cstdlib>
#include <cstring>

#include "Files/Code/ScriptValue.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

namespace {

// Flags set by Option_Init.
constexpr uint32_t kDefaultFlags =
    OPTION_SHOW_CURSOR | OPTION_ALT_ENTER_FULLSCREEN | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;
// Flags that Option_Init leaves as they were.
constexpr uint32_t kKeptFlags = OPTION_NEW_AUDIO | 0x1000000 | 0x2000000 | OPTION_SPATIAL_INDEX_COLLISIONS;

constexpr uint32_t kNewFormVersion = 2;
constexpr uint32_t kNewFormConstantsAt = 60;
constexpr uint32_t kOldFormConstantsAt = 140;

// The old form's words that hold flags: word offset and its flag bit.
struct OldFlagWord {
  uint32_t at;
  uint32_t flag;
};
// Any non-zero word sets its flag, so a 1 or a 7 at offset 24 both give 0x20. Offsets 32, 40, 44
// and 48 are absent because they hold the display values.
constexpr OldFlagWord kOldFlagWords[] = {
    {0, 0x1},       {4, 0x2},        {8, 0x4},        {12, 0x8},       {16, 0x10},    {24, 0x20},
    {28, 0x40},     {36, 0x80},      {52, 0x100},     {60, 0x200},     {64, 0x400},   {68, 0x800},
    {72, 0x1000},   {76, 0x2000},    {80, 0x4000},    {88, 0x8000},    {92, 0x10000}, {108, 0x20000},
    {116, 0x40000}, {124, 0x100000}, {128, 0x200000}, {132, 0x400000},
};
constexpr uint32_t kOldFlag136 = 0x800000;  // only for bytecode version 5 or more

struct OptionValues {
  uint32_t windowColour = 0xFFFFFF;
  int32_t colourDepth = 0, resolution = 0, frequency = 0;
};

// The options chunk's values, the run's window choice and the game's constants.
struct GameOptionsState {
  OptionValues values;
  bool errorsShown = true;
  bool inAWindow = false;
  int versionMajor = 0, versionMinor = 0;
  char** constantNames = nullptr;
  char** constantValues = nullptr;
  int constantCount = 0;
};
GameOptionsState g_options;

void FreeConstants() {
  for (int i = 0; i < g_options.constantCount; ++i) {
    MEM_FREE(g_options.constantNames[i]);
    MEM_FREE(g_options.constantValues[i]);
  }
  MEM_FREE(g_options.constantNames);
  MEM_FREE(g_options.constantValues);
  // Null pointers and a zero count make a second call find nothing to free, and let ReadConstants
  // allocate afresh.
  g_options.constantNames = g_options.constantValues = nullptr;
  g_options.constantCount = 0;
}

// The read's result is dropped, so callers check the range with InPayload first.
uint32_t Word(const CGameChunk& chunk, uint32_t at) {
  uint32_t value = 0;
  chunk.PayloadU32(at, &value);
  return value;
}

bool ReadConstants(const CGameChunk& chunk, uint32_t at) {
  uint32_t count = 0;
  if (!chunk.PayloadU32(at, &count)) return chunk.Fail("the constant count lies outside the chunk");
  // The 64-bit product matters: 0x20000000 constants times 8 would wrap to 0 in 32 bits and pass
  // the check.
  if (!chunk.InPayload(at + 4, 8ull * count)) {
    return chunk.Fail("%u constants do not fit in a chunk of %u bytes", count, chunk.Length());
  }
  // Runs only after the range checks, so a bad count leaves the earlier constants in place.
  FreeConstants();
  if (count == 0) return true;
  MemoryManager::Resize(&g_options.constantNames, sizeof(char*) * static_cast<int64_t>(count), __FILE__, __LINE__);
  MemoryManager::Resize(&g_options.constantValues, sizeof(char*) * static_cast<int64_t>(count), __FILE__, __LINE__);
  g_options.constantCount = static_cast<int>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* value = nullptr;
    // Each constant is two 4-byte text references, name then value. With at = 60, constant 2 has
    // its name at payload offset 80 and its value at 84.
    const uint32_t pair = chunk.PayloadOffset() + at + 4 + 8 * i;
    if (!chunk.StringRef(pair, &name) || !chunk.StringRef(pair + 4, &value)) {
      return chunk.Fail("constant %u has a text outside the game data", i);
    }
    // A missing text becomes an empty copy, so the strcmp below gets a real string.
    g_options.constantNames[i] = VM_StrDup(name ? name : "");
    g_options.constantValues[i] = VM_StrDup(value ? value : "");
    // The last constant of this name wins. Text that does not start with a number gives 0, and
    // "2.5" gives 2.
    if (std::strcmp(g_options.constantNames[i], "VersionMajor") == 0)
      g_options.versionMajor = std::atoi(g_options.constantValues[i]);
    if (std::strcmp(g_options.constantNames[i], "VersionMinor") == 0)
      g_options.versionMinor = std::atoi(g_options.constantValues[i]);
  }
  return true;
}

}  // namespace

void Option_SetInAWindow(bool inAWindow) { g_options.inAWindow = inAWindow; }

void Option_Init() {
  // The kept flags survive a new start; every other flag falls back to its default. The window
  // choice is not reset either.
  Option_SetFlags((Option_Flags() & kKeptFlags) | kDefaultFlags);
  g_options.values = OptionValues();
  g_options.errorsShown = true;
  g_options.versionMajor = g_options.versionMinor = 0;
  FreeConstants();
}

bool Option_Load(const CGameChunk& chunk, bool* malformed) {
  // Set first so that each early failure reports a malformed chunk without further code; success
  // and an unknown version clear it.
  if (malformed) *malformed = true;
  uint32_t first = 0;
  if (!chunk.PayloadU32(0, &first)) return chunk.Fail("the options chunk is too short");
  uint32_t constantsAt = 0;
  if (first & 0x80000000u) {
    if (!chunk.InPayload(0, kNewFormConstantsAt)) return chunk.Fail("the options chunk is too short");
    // Another version is refused with malformed false, which lets the caller tell an unsupported
    // layout from damaged data.
    if (Word(chunk, 4) != kNewFormVersion) {
      if (malformed) *malformed = false;
      return false;
    }
    Option_SetFlags(Word(chunk, 8));
    g_options.values.windowColour = Word(chunk, 20);
    g_options.values.colourDepth = static_cast<int32_t>(Word(chunk, 24));
    g_options.values.resolution = static_cast<int32_t>(Word(chunk, 28));
    g_options.values.frequency = static_cast<int32_t>(Word(chunk, 32));
    constantsAt = kNewFormConstantsAt;
  } else {
    // The 140 bytes checked here cover every fixed word below, the last being at 136.
    if (!chunk.InPayload(0, kOldFormConstantsAt)) return chunk.Fail("the options chunk is too short");
    // The old form rebuilds the whole word, except that it has no word for the spatial index.
    uint32_t flags = Option_Flags() & OPTION_SPATIAL_INDEX_COLLISIONS;
    for (const OldFlagWord& word : kOldFlagWords) {
      if (Word(chunk, word.at) != 0) flags |= word.flag;
    }
    // The game header's version must be known by now, or this flag is decided wrongly.
    if (GameHeader_BytecodeVersion() >= 5 && Word(chunk, 136) != 0) flags |= kOldFlag136;
    Option_SetFlags(flags);
    g_options.values.windowColour = Word(chunk, 32);
    g_options.values.colourDepth = static_cast<int32_t>(Word(chunk, 40));
    g_options.values.resolution = static_cast<int32_t>(Word(chunk, 44));
    g_options.values.frequency = static_cast<int32_t>(Word(chunk, 48));
    constantsAt = kOldFormConstantsAt;
  }
  // Comes after both layouts have written the flags, which would otherwise bring fullscreen back.
  if (g_options.inAWindow) Option_SetFlags(Option_Flags() & ~OPTION_FULLSCREEN);
  if (!ReadConstants(chunk, constantsAt)) return false;
  if (malformed) *malformed = false;
  return true;
}

uint32_t Option_WindowColour() { return g_options.values.windowColour; }
int32_t Option_ColourDepth() { return g_options.values.colourDepth; }
int32_t Option_Resolution() { return g_options.values.resolution; }
int32_t Option_Frequency() { return g_options.values.frequency; }
bool Option_ErrorsShown() { return g_options.errorsShown; }
int Option_VersionMajor() { return g_options.versionMajor; }
int Option_VersionMinor() { return g_options.versionMinor; }
int Option_ConstantCount() { return g_options.constantCount; }
// The text belongs to this module and goes away when constants are next loaded, reset or freed. An
// index out of range gives null.
const char* Option_ConstantName(int i) {
  return i >= 0 && i < g_options.constantCount ? g_options.constantNames[i] : nullptr;
}
const char* Option_ConstantValue(int i) {
  return i >= 0 && i < g_options.constantCount ? g_options.constantValues[i] : nullptr;
}
// Releases only the constants; flags, display values and version numbers stay as they are.
void Option_Free() { FreeConstants(); }
