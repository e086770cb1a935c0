#pragma once
// The game's header ("GEN8", or the older tags "GEN7" and "GENL"): format versions, the game's
// names and id, the id counters, the window size, the info flags that choose window, graphics
// and run modes, and the order in which the rooms are played. Read twice: by the header
// pre-pass before the window exists, and by GEN8_Load in the full walk. Main thread only.
#include <cstdint>

class CGameChunk;

// Info flags (header offset 68) that the runner itself reads; the window and device read more.
enum GameInfoFlag : uint32_t {
  INFO_FULLSCREEN = 0x1,
  INFO_SCALE_1 = 0x200,
  INFO_SCALE_2 = 0x400,
  INFO_SCALE_3 = 0x800,
  INFO_NO_EXTERNAL_LIBRARIES = 0x1000,
  INFO_SAVE_IN_CONFIG = 0x2000,  // save area below the configuration folder
  INFO_OBJECT_MODEL = 0x8000,
};

// The default scale mode when no scale bit is set.
constexpr int kDefaultScaleMode = 3;

// The room count's offset inside the payload for a bytecode version.
uint32_t GameHeader_RoomCountOffset(int bytecodeVersion);
// Scale mode of the info flags: 0x200 and 0x400 together give 4; else 0x200 gives 1, 0x400 2,
// 0x800 3; none gives the default 3.
int GameHeader_ScaleMode(uint32_t infoFlags);

// "-inawindow" (clears full screen in both reads) and the launched-game flag (no external
// libraries); set by the start-up from the command line before the pre-pass.
void GameHeader_SetRunFlags(bool inAWindow, bool launchedGame);

// The pre-pass over the header chunk; false (after chunk.Fail) when it is malformed.
bool GameHeader_PrePass(const CGameChunk& chunk);
// The full walk's reader; hands the id counters and the room order to the room table and, in
// version-2 mode, the game speed to the frame timing object.
bool GEN8_Load(const CGameChunk& chunk);
// Back to the defaults before any header (window 800 x 480, info flags 0x2, scale mode 3).
void GameHeader_Reset();

// What the header gave. Texts point into the game data (null when absent) and live as long as it.
int GameHeader_BytecodeVersion();
bool GameHeader_NewCodeLayout();  // bytecode version 15 or more
const char* GameHeader_ConfigName();
const char* GameHeader_ProjectName();
const char* GameHeader_DisplayName();
uint32_t GameHeader_GameId();
const uint8_t* GameHeader_Guid();  // 16 bytes
uint32_t GameHeader_MajorVersion();
bool GameHeader_Version2Mode();  // major version 2 or more
uint32_t GameHeader_WindowWidth();
uint32_t GameHeader_WindowHeight();
uint32_t GameHeader_InfoFlags();
uint8_t GameHeader_Flags();  // the header's first byte (debug_mode reads bit 0)
int GameHeader_ScaleMode();
bool GameHeader_NoExternalLibraries();
bool GameHeader_ObjectModelMode();
uint64_t GameHeader_ControllerFlags();
int32_t GameHeader_SteamAppId();
uint32_t GameHeader_LastInstanceId();
uint32_t GameHeader_LastTileId();
// Version-2 headers of version 14 or more: the timing object's frames per second; 0 otherwise.
float GameHeader_GameSpeed();
// The room order of the last full read: room indices in play order.
int GameHeader_RoomCount();
const int32_t* GameHeader_RoomOrder();
