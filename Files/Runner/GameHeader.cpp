/*
 * Decodes the game's header chunk into one record, g_header, which the getters read.
 * GameHeader_PrePass takes the names, the scale mode and the mode switches; GEN8_Load later takes
 * the identifier, the id counters, the room order and the game speed, and both store the window
 * size and info flags. Each checks the payload's length against the layout of its bytecode version
 * before it reads on. The run flags sit outside the record and must be set before either pass,
 * since both mask the info flags with them.
 */
#include "Files/Runner/GameHeader.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Room/Room.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/GameChunk.h"

namespace {

constexpr uint32_t kDefaultWindowWidth = 800;
constexpr uint32_t kDefaultWindowHeight = 480;
// No scale bit is set in 0x2, so a header without its own info flags ends up with scale mode 3.
constexpr uint32_t kDefaultInfoFlags = 0x2;
// Version-2 headers carry 40 bytes between the room order and the game speed.
constexpr uint32_t kVersion2GapBytes = 40;

// Header payload offsets (bytecode version 14 and above; older versions end where their room
// count stands).
constexpr uint32_t kAtBytecodeVersion = 1;
constexpr uint32_t kAtConfigName = 8;
constexpr uint32_t kAtLastInstanceId = 12;
constexpr uint32_t kAtLastTileId = 16;
constexpr uint32_t kAtGameId = 20;
constexpr uint32_t kAtGuid = 24;
constexpr uint32_t kAtProjectName = 40;
constexpr uint32_t kAtMajor = 44;
constexpr uint32_t kAtWindowWidth = 60;
constexpr uint32_t kAtWindowHeight = 64;
constexpr uint32_t kAtInfoFlags = 68;
// From here on a field exists only from a certain version: offset 100 needs version 10, 104 needs
// 11, 112 needs 12, 120 needs 13 and 124 needs 14. One version earlier the room count stands at
// that same offset, so reading without the version test would return the count.
constexpr uint32_t kAtDisplayName = 100;
constexpr uint32_t kAtUnused104 = 104;
constexpr uint32_t kAtControllerFlags = 112;
constexpr uint32_t kAtSteamAppId = 120;
constexpr uint32_t kAtUnused124 = 124;

// The initial values matter for old headers: a version-7 header carries no window size, so a fresh
// record keeps 800 by 480.
struct HeaderState {
  int bytecodeVersion = 0;
  bool newCodeLayout = false;
  std::string configName, projectName, displayName;
  bool hasConfigName = false, hasProjectName = false, hasDisplayName = false;
  uint32_t gameId = 0;
  uint8_t guid[16] = {};
  uint32_t major = 0;
  bool version2 = false;
  uint32_t windowWidth = kDefaultWindowWidth;
  uint32_t windowHeight = kDefaultWindowHeight;
  uint32_t infoFlags = kDefaultInfoFlags;
  uint8_t flags = 0;  // payload byte 0; bit 0: built without debugging (debug_mode)
  int scaleMode = kDefaultScaleMode;
  bool noExternalLibraries = false;
  bool objectModel = false;
  uint64_t unused104 = 0;
  uint64_t controllerFlags = ~0ull;
  int32_t steamAppId = 0;
  uint32_t unused124 = 0;
  uint32_t lastInstanceId = 0;
  uint32_t lastTileId = 0;
  float gameSpeed = 0.0f;
  std::vector<int32_t> roomOrder;
};

HeaderState g_header;
// Kept apart from HeaderState so that GameHeader_Reset does not wipe what the command line chose.
bool g_inAWindow = false;
bool g_launchedGame = false;

// A payload word; the caller has checked the payload is long enough for the version's layout.
uint32_t Word(const CGameChunk& chunk, uint32_t at) {
  uint32_t value = 0;
  chunk.PayloadU32(at, &value);
  return value;
}

uint64_t Quad(const CGameChunk& chunk, uint32_t at) {
  uint64_t value = 0;
  // U64 counts from the start of the game data, while the offsets in this file count from the
  // payload, so the payload's own offset is added.
  chunk.U64(chunk.PayloadOffset() + at, &value);
  return value;
}

// The header must reach past its room order (and the game speed of a version-2 header).
bool CheckLength(const CGameChunk& chunk, int version, bool version2, uint32_t* roomCount) {
  const uint32_t roomAt = GameHeader_RoomCountOffset(version);
  if (!chunk.PayloadU32(roomAt, roomCount)) {
    return chunk.Fail("the header of %u bytes ends before its room count at %u (version %d)", chunk.Length(), roomAt,
                      version);
  }
  // Summed in 64 bits: a count of 0x40000000 would make the room bytes wrap to 0 in 32 bits and
  // pass. For version 15 in version-2 mode with 3 rooms the need is 128 + 4 + 12 + 44 = 188 bytes.
  uint64_t need = roomAt + 4 + 4ull * *roomCount;
  if (version >= 14 && version2) need += kVersion2GapBytes + 4;
  if (need > chunk.Length()) {
    return chunk.Fail("the header of %u bytes is shorter than its %u rooms need", chunk.Length(), *roomCount);
  }
  return true;
}

// Copies the text into the record. A null reference is no error: it succeeds with has set to
// false, which keeps an absent text apart from an empty one.
bool ReadText(const CGameChunk& chunk, uint32_t at, std::string* out, bool* has) {
  const char* text = nullptr;
  if (!chunk.StringRef(chunk.PayloadOffset() + at, &text)) {
    return chunk.Fail("the header's string at +%u lies outside the game data", at);
  }
  *has = text != nullptr;
  *out = text ? text : "";
  return true;
}

uint32_t WindowFlags(uint32_t flags) { return g_inAWindow ? flags & ~INFO_FULLSCREEN : flags; }

}  // namespace

// The count moves back as versions add fields in front of it, so this must stay in step with the
// version tests in both passes.
uint32_t GameHeader_RoomCountOffset(int version) {
  if (version < 8) return 36;
  if (version < 10) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

// The order of the tests settles mixed bits: 0x600 gives 4, while 0xA00 gives 1 because 0x200 is
// tested before 0x800.
int GameHeader_ScaleMode(uint32_t flags) {
  if ((flags & INFO_SCALE_1) && (flags & INFO_SCALE_2)) return 4;
  if (flags & INFO_SCALE_1) return 1;
  if (flags & INFO_SCALE_2) return 2;
  if (flags & INFO_SCALE_3) return 3;
  return kDefaultScaleMode;
}

void GameHeader_SetRunFlags(bool inAWindow, bool launchedGame) {
  g_inAWindow = inAWindow;
  g_launchedGame = launchedGame;
}

void GameHeader_Reset() { g_header = HeaderState(); }

bool GameHeader_PrePass(const CGameChunk& chunk) {
  uint8_t version = 0;
  // Asking for the byte at offset 1 also covers byte 0, so a payload of a single byte is refused
  // too.
  if (!chunk.InPayload(kAtBytecodeVersion, 1)) return chunk.Fail("the header is empty");
  version = chunk.Payload()[kAtBytecodeVersion];
  // The length is not checked yet and an old header may end before offset 44, hence the test
  // before the read.
  const bool version2 = chunk.InPayload(kAtMajor, 4) && Word(chunk, kAtMajor) >= 2;
  uint32_t roomCount = 0;
  // Runs before the first store, so a header that is too short leaves g_header unchanged.
  if (!CheckLength(chunk, version, version2, &roomCount)) return false;
  HeaderState& h = g_header;
  h.bytecodeVersion = version;
  if (!ReadText(chunk, kAtConfigName, &h.configName, &h.hasConfigName)) return false;
  if (version >= 8 && !ReadText(chunk, kAtProjectName, &h.projectName, &h.hasProjectName)) return false;
  h.gameId = Word(chunk, kAtGameId);
  // Kept unmasked for the scale mode and library tests; only the stored infoFlags lose the
  // full-screen bit.
  const uint32_t fileFlags = version >= 8 ? Word(chunk, kAtInfoFlags) : h.infoFlags;
  h.scaleMode = GameHeader_ScaleMode(fileFlags);
  h.noExternalLibraries = (fileFlags & INFO_NO_EXTERNAL_LIBRARIES) != 0 || g_launchedGame;
  // Mode 3 is also the default, so the display name is read when no scale bit is set, but not in
  // modes 1 and 4.
  if (version >= 10 && (h.scaleMode == 2 || h.scaleMode == 3)) {
    if (!ReadText(chunk, kAtDisplayName, &h.displayName, &h.hasDisplayName)) return false;
  }
  if (version >= 11) h.unused104 = Quad(chunk, kAtUnused104);
  // Versions below 12 get all bits set again, so a value from an earlier header does not linger.
  h.controllerFlags = version >= 12 ? Quad(chunk, kAtControllerFlags) : ~0ull;
  if (version >= 13) h.steamAppId = static_cast<int32_t>(Word(chunk, kAtSteamAppId));
  if (version >= 14) h.unused124 = Word(chunk, kAtUnused124);
  if (version >= 8) {
    h.windowWidth = Word(chunk, kAtWindowWidth);
    h.windowHeight = Word(chunk, kAtWindowHeight);
    h.infoFlags = WindowFlags(fileFlags);
    h.objectModel = (h.infoFlags & INFO_OBJECT_MODEL) != 0;
  }
  h.newCodeLayout = version >= 15;
  // In a version-7 header offset 44 holds the second room index, which must not be taken for a
  // major version.
  h.major = version >= 8 ? Word(chunk, kAtMajor) : 0;
  h.version2 = h.major >= 2;
  return true;
}

bool GEN8_Load(const CGameChunk& chunk) {
  if (!chunk.InPayload(kAtBytecodeVersion, 1)) return chunk.Fail("the header is empty");
  const uint8_t version = chunk.Payload()[kAtBytecodeVersion];
  HeaderState& h = g_header;
  // Needed before the length check, which depends on version-2 mode, so it brings its own bounds
  // test. Below version 8 the stored value stays.
  h.major = version >= 8 && chunk.InPayload(kAtMajor, 4) ? Word(chunk, kAtMajor) : h.major;
  h.version2 = h.version2 || h.major >= 2;
  uint32_t roomCount = 0;
  if (!CheckLength(chunk, version, h.version2, &roomCount)) return false;
  h.bytecodeVersion = version;
  h.flags = chunk.Payload()[0];
  h.gameId = Word(chunk, kAtGameId);
  // Older headers are shorter than the identifier's 16 bytes only when they are malformed;
  // CheckLength has seen at least the 40 bytes up to a version-7 room order.
  std::memcpy(h.guid, chunk.Payload() + kAtGuid, sizeof h.guid);
  h.lastInstanceId = Word(chunk, kAtLastInstanceId);
  h.lastTileId = Word(chunk, kAtLastTileId);
  Room_SetLastInstanceID(static_cast<int32_t>(h.lastInstanceId));
  Room_SetLastTileID(static_cast<int32_t>(h.lastTileId));
  if (version >= 8) {
    h.windowWidth = Word(chunk, kAtWindowWidth);
    h.windowHeight = Word(chunk, kAtWindowHeight);
    // This overwrites the pre-pass value with the file's word, so the mask is applied again;
    // otherwise full screen would come back in a windowed run.
    h.infoFlags = WindowFlags(Word(chunk, kAtInfoFlags));
  }
  const uint32_t roomAt = GameHeader_RoomCountOffset(version);
  // CheckLength has already bounded the count by the payload's length, so a corrupt count cannot
  // ask for a huge table here.
  h.roomOrder.resize(roomCount);
  // The indices follow the count directly: with the count at 128, room 2 is read at 128 + 4 + 8 =
  // 140.
  for (uint32_t i = 0; i < roomCount; ++i) h.roomOrder[i] = static_cast<int32_t>(Word(chunk, roomAt + 4 + 4 * i));
  Room_LoadOrder(h.roomOrder.data(), static_cast<int>(roomCount));
  // Cleared first so that a header without a speed does not report the one of an earlier game.
  h.gameSpeed = 0.0f;
  if (version >= 14 && h.version2) {
    // With 3 rooms and the count at 128 the speed lies at 128 + 4 + 12 + 40 = 184, the last four
    // of the 188 bytes CheckLength asked for.
    chunk.F32(chunk.PayloadOffset() + roomAt + 4 + 4 * roomCount + kVersion2GapBytes, &h.gameSpeed);
    g_TimingSource.SetFPS(h.gameSpeed);
  }
  return true;
}

int GameHeader_BytecodeVersion() { return g_header.bytecodeVersion; }
bool GameHeader_NewCodeLayout() { return g_header.newCodeLayout; }
// The pointer leads into the record's own copy, so it holds only until the next header read or
// GameHeader_Reset.
const char* GameHeader_ConfigName() { return g_header.hasConfigName ? g_header.configName.c_str() : nullptr; }
const char* GameHeader_ProjectName() { return g_header.hasProjectName ? g_header.projectName.c_str() : nullptr; }
const char* GameHeader_DisplayName() { return g_header.hasDisplayName ? g_header.displayName.c_str() : nullptr; }
uint32_t GameHeader_GameId() { return g_header.gameId; }
const uint8_t* GameHeader_Guid() { return g_header.guid; }
uint32_t GameHeader_MajorVersion() { return g_header.major; }
bool GameHeader_Version2Mode() { return g_header.version2; }
uint32_t GameHeader_WindowWidth() { return g_header.windowWidth; }
uint32_t GameHeader_WindowHeight() { return g_header.windowHeight; }
uint32_t GameHeader_InfoFlags() { return g_header.infoFlags; }
uint8_t GameHeader_Flags() { return g_header.flags; }
int GameHeader_ScaleMode() { return g_header.scaleMode; }
bool GameHeader_NoExternalLibraries() { return g_header.noExternalLibraries; }
bool GameHeader_ObjectModelMode() { return g_header.objectModel; }
uint64_t GameHeader_ControllerFlags() { return g_header.controllerFlags; }
int32_t GameHeader_SteamAppId() { return g_header.steamAppId; }
uint32_t GameHeader_LastInstanceId() { return g_header.lastInstanceId; }
uint32_t GameHeader_LastTileId() { return g_header.lastTileId; }
float GameHeader_GameSpeed() { return g_header.gameSpeed; }
int GameHeader_RoomCount() { return static_cast<int>(g_header.roomOrder.size()); }
// Filled by GEN8_Load alone, so the order is empty after the pre-pass; a later full read may move
// the storage and leave an old pointer dangling.
const int32_t* GameHeader_RoomOrder() { return g_header.roomOrder.data(); }
