// The game with its data linked in, loaded on the null window, device and audio: the link
// record's data lies in a read-only mapping and states its own length, every reference
// resolves, and a room entered by the room-change request holds its creation codes' settings
// with the room's speed as the codes saw it, before the room code sets 60; a creation code runs
// under its own trace frame, and an empty one under none; a restart in the same process loads
// the game with the same ids; the loaded tables hold each resource at its index. The game also
// runs in a real window (SDL offscreen, OpenGL in software) until a stop signal, and the plain
// runner reads the game's data file given with "-game".
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Trace.h"
#include "Files/Code/Variable.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Object/Object.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Runner/Runner.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Timeline/Timeline.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Support/RunnerProcess.h"
#include "Win32/WinMain.h"
#include "host/window/Window.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// The room the test enters, and the instances its creation codes set (the generator's test rooms).
constexpr int32_t kBoardRoom = 2;
constexpr int32_t kSquare = 100006, kWriter = 100007, kChomper = 100008, kEmptyCode = 100009;
constexpr int32_t kElevation = 7, kRegenTime = 19, kNeedRail = 70, kText = 147, kSpawnTime = 198;
constexpr int32_t kTextDelay = 274, kTextGroup = 276;
// The board's creation codes: a square's, and the empty one.
constexpr int32_t kSquareCode = 305, kEmptyCodeId = 308;

// True when the address lies in a mapping of this process that cannot be written.
bool InReadOnlyMapping(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    uintptr_t from = 0, to = 0;
    char permissions[8] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &from, &to, permissions) != 3) continue;
    if (at >= from && at < to) return permissions[1] != 'w';
  }
  return false;
}

std::string SlotText(int32_t id, int32_t slot) {
  CInstance* const instance = Instance_FindById(id);
  if (!instance) return "missing";
  const ScriptValue* const value = Variable_InstanceSlot(instance, slot);
  if (value->Kind() == VALUE_STRING) return "\"" + std::string(ScriptValue_GetStringText(value)) + "\"";
  if (value->Kind() == VALUE_REAL) {
    std::ostringstream out;
    out << value->real;
    return out.str();
  }
  return "kind " + std::to_string(value->Kind());
}

double RoomSpeed() {
  ScriptValue speed;
  speed.kind = VALUE_UNDEFINED;
  speed.flags = 0;
  speed.i64 = 0;
  CInstance* const any = Instance_FindById(kSquare);
  if (!any || !Variable_GetValue(any, Code_Variable_Find("room_speed"), INT32_MIN, &speed)) return -1;
  return ScriptValue_GetReal(&speed);
}

// Wraps room_speed's getter to note the trace chain each read from a creation code runs under: the
// codes of room_speed x n read it from inside themselves. The objects' own events read it too; a
// read whose chain names no creation code is left out.
class CRoomSpeedReads {
 public:
  static void Install() {
    auto* const record = const_cast<BuiltinVariable*>(Variable_BuiltIn_At(Code_Variable_Find("room_speed")));
    s_getter = record->getter;
    record->getter = &Read;
  }
  static const std::string& Chains() { return s_chains; }

 private:
  static bool Read(CInstance* instance, int32_t arrayIndex, ScriptValue* result) {
    char chain[512] = {};
    Trace_AppendChain(chain, sizeof chain);
    if (std::strstr(chain, "ozl_RoomCC_")) s_chains += chain;
    return s_getter(instance, arrayIndex, result);
  }
  static inline BuiltinVariableGetter s_getter = nullptr;
  static inline std::string s_chains;
};

// Asks for the board room after the first frame, notes what it holds once it has started, and
// ends the run.
class CRoomVisit final : public CFrameObserver {
 public:
  CRoomVisit() { m_previous = WinMain_SetFrameObserver(this); }
  ~CRoomVisit() override { WinMain_SetFrameObserver(m_previous); }
  void AfterFrame() override {
    ++m_frames;
    if (m_frames == 1) {
      CRoomSpeedReads::Install();
      NewRoom = kBoardRoom;
    }
    if (m_frames == 3) {
      m_notes = Describe();
      PostQuit();
    }
    if (m_frames == 600) PostQuit();
  }
  const std::string& Notes() const { return m_notes; }

 private:
  static std::string Describe() {
    std::string text = "room " + std::to_string(g_RunRoomIndex) + "\n";
    text += "square elevation " + SlotText(kSquare, kElevation) + " needRail " + SlotText(kSquare, kNeedRail) + "\n";
    text += "writer text " + SlotText(kWriter, kText) + " textDelay " + SlotText(kWriter, kTextDelay) + " TextGroup " +
            SlotText(kWriter, kTextGroup) + "\n";
    text +=
        "chomper SpawnTime " + SlotText(kChomper, kSpawnTime) + " RegenTime " + SlotText(kChomper, kRegenTime) + "\n";
    text += "empty code elevation " + SlotText(kEmptyCode, kElevation) + "\n";
    std::ostringstream speed;
    speed << RoomSpeed();
    text += "room_speed " + speed.str() + "\n";
    return text + "room_speed read under:\n" + CRoomSpeedReads::Chains();
  }
  int m_frames = 0;
  std::string m_notes;
  CFrameObserver* m_previous;
};

// The game on the null window, device and audio, saving into a folder of its own.
struct NullRun {
  NullRun() { Runner_SetCompiledGame(CompiledGame_FillLink); }
  const ScopedEnv window{"QUORVEL_WINDOW", "null"};
  const ScopedEnv gpu{"QUORVEL_GPU", "null"};
  const ScopedEnv audio{"ALSOFT_DRIVERS", "null"};
  TempFolder folder;
  const ScopedEnv dataHome{"XDG_DATA_HOME", folder.At("data").c_str()};
};

std::string RunAndDescribe() {
  const NullRun run;
  CompiledGameLink link{};
  CompiledGame_FillLink(&link);
  uint32_t stated = 0;
  std::memcpy(&stated, link.gameData + 4, 4);
  std::string text = "data " + std::string(reinterpret_cast<const char*>(link.gameData), 4) + " size matches " +
                     std::to_string(link.gameDataSize == static_cast<int32_t>(stated) + 8) + " read-only " +
                     std::to_string(InReadOnlyMapping(link.gameData)) + "\n";
  const CRoomVisit visit;
  const char* const argv[] = {"game"};
  const int status = WinMain(1, argv);
  text += "status " + std::to_string(status) + "\nunresolved:";
  for (CompiledGameReference** ref = link.builtinRefs; *ref; ++ref) {
    if ((*ref)->id < 0) text += std::string(" ") + (*ref)->name;
  }
  return text + "\n" + visit.Notes();
}

// The process's first run belongs to the program's other tests, so the game runs in a child
// process that reports on its last lines.
TEST(LinkedGameTest, TheLinkedGameEntersARoomWhoseCreationCodesHoldTheirSettings) {
  const auto runAndReport = [] {
    const std::string text = RunAndDescribe();
    std::fprintf(stderr, "\n%s", text.c_str());
    std::fflush(stderr);
    std::_Exit(0);
  };
  // textDelay and SpawnTime are room_speed x 4 and x 70 as the codes ran, at the stored 30;
  // the room code then set 60. The text keeps its two blanks; an empty code leaves the square's
  // Create values as they were.
  EXPECT_EXIT(runAndReport(), testing::ExitedWithCode(0),
              "\ndata FORM size matches 1 read-only 1\nstatus 0\nunresolved:\nroom 2\n"
              "square elevation 10 needRail 1\n"
              "writer text \"No time to rhyme.  Just run.\" textDelay 120 TextGroup 2\n"
              "chomper SpawnTime 2100 RegenTime 2100\n"
              "empty code elevation 0\n"
              "room_speed 60\n"
              // The reads of room_speed x n, each under its own code's frame alone (the chain is
              // matched as a pattern, so its brackets are escaped).
              "room_speed read under:\n"
              "called from - ozl_RoomCC_VideoTrailer_306_Create \\(line 1\\)\n"
              "called from - ozl_RoomCC_VideoTrailer_307_Create \\(line 1\\)\n"
              "called from - ozl_RoomCC_VideoTrailer_307_Create \\(line 1\\)\n$");
}

// The ids a run's load hands out: the page textures by page, the textures the entries use, the
// size of the texture table, and every reference the game's code reads its ids from.
std::string LoadedIds(const CompiledGameLink& link) {
  std::string text = "pages";
  for (int32_t page = 0; page < TexturePage_PageCount(); ++page)
    text += " " + std::to_string(TexturePage_PageTexture(page));
  std::set<int32_t> used;
  for (int32_t entry = 0; entry < TexturePage_EntryCount(); ++entry) used.insert(TexturePage_Entry(entry)->texture);
  text += "; " + std::to_string(TexturePage_EntryCount()) + " entries on";
  for (const int32_t texture : used) text += " " + std::to_string(texture);
  text += "; textures " + std::to_string(GR_Texture_Count()) + "; references";
  for (CompiledGameReference* const* refs : {link.variableRefs, link.builtinRefs}) {
    for (CompiledGameReference* const* ref = refs; *ref; ++ref) text += " " + std::to_string((*ref)->id);
  }
  return text;
}

// Notes the ids after the first frame of each run; asks the first run to launch the game again
// (the restart loop then runs it a second time in this process) and ends the second.
class CRestartVisit final : public CFrameObserver {
 public:
  CRestartVisit() { m_previous = WinMain_SetFrameObserver(this); }
  ~CRestartVisit() override { WinMain_SetFrameObserver(m_previous); }
  void AfterFrame() override {
    if (++m_total == 600) PostQuit();
    if (++m_frames != 1 || m_runs.size() == 2) return;
    CompiledGameLink link{};
    CompiledGame_FillLink(&link);
    m_runs.push_back(LoadedIds(link));
    if (m_runs.size() == 1) Runner_SetPendingLaunch("game", "", "");
    m_frames = -1;  // the quit ends this frame's run; the next call is the next run's first
    PostQuit();
  }
  const std::vector<std::string>& Runs() const { return m_runs; }

 private:
  int m_frames = 0, m_total = 0;
  std::vector<std::string> m_runs;
  CFrameObserver* m_previous;
};

TEST(LinkedGameTest, ARestartInTheSameProcessGivesTheSameTextureAndReferenceIds) {
  const auto runAndReport = [] {
    const NullRun run;
    const CRestartVisit visit;
    const char* const argv[] = {"game"};
    const int status = WinMain(1, argv);
    const std::vector<std::string>& runs = visit.Runs();
    std::fprintf(stderr, "\nstatus %d runs %zu\n", status, runs.size());
    for (const std::string& run : runs) std::fprintf(stderr, "%s\n", run.c_str());
    std::fprintf(stderr, "same %d\n", runs.size() == 2 && runs[0] == runs[1]);
    std::fflush(stderr);
    std::_Exit(0);
  };
  EXPECT_EXIT(runAndReport(), testing::ExitedWithCode(0), "\nstatus 0 runs 2\n.*\nsame 1\n$");
}

// The resource tables as the load left them: each object's name, parent, sprite, depth and flags
// (v visible, s solid, p persistent); the sprites, sounds, backgrounds, fonts and timelines at
// the indices the game's code and the menus address by number.
std::string LoadedTables() {
  std::string text;
  for (int32_t i = 0; i < Object_Count(); ++i) {
    const CObjectResource* const object = Object_Data(i);
    if (!object) {
      text += std::to_string(i) + " none\n";
      continue;
    }
    std::string flags;
    if (object->m_flags & kObjectVisible) flags += "v";
    if (object->m_flags & kObjectSolid) flags += "s";
    if (object->m_flags & kObjectPersistent) flags += "p";
    text += std::to_string(i) + " " + object->Name() + " " +
            (object->m_parentIndex >= 0 ? Object_Name(object->m_parentIndex) : "-") + " " +
            (object->m_spriteIndex >= 0 ? Sprite_Name(object->m_spriteIndex) : "-") + " " +
            std::to_string(object->m_depth) + " " + (flags.empty() ? "-" : flags) + "\n";
  }
  text += "sprites";
  for (const int32_t i : {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17,  21,  22,  23, 24,
                          25, 36, 37, 38, 39, 44, 45, 46, 47, 48, 57, 147, 148, 149, 150}) {
    text += " " + std::to_string(i) + ":" + Sprite_Name(i);
  }
  text += "\nsounds";
  for (const int32_t i : {9, 10, 17, 21, 23, 26, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41}) {
    text += " " + std::to_string(i) + ":" + Audio_GetName(i);
  }
  text += "\nbackgrounds";
  for (const int32_t i : {1, 2, 9, 11, 12}) {
    const CBackground* const background = Background_Data(i);
    text += " " + std::to_string(i) + ":" + Background_Name(i) + " " +
            (background ? std::to_string(background->width) + "x" + std::to_string(background->height) : "none");
  }
  text += "\nfonts";
  for (int32_t i = 0; i < 4; ++i) text += " " + std::to_string(i) + ":" + Font_Name(i);
  text += "\ntimelines";
  for (int32_t i = 0; i < 3; ++i) {
    text += " " + std::to_string(i) + ":" + TimeLine_Name(i);
    const CTimeLine* const timeline = TimeLine_Data(i);
    for (int32_t moment = 0; timeline && moment < timeline->GetCount(); ++moment) {
      text += (moment ? "," : " ") + std::to_string(timeline->GetTime(moment));
    }
  }
  return text + "\n";
}

class CTablesVisit final : public CFrameObserver {
 public:
  CTablesVisit() { m_previous = WinMain_SetFrameObserver(this); }
  ~CTablesVisit() override { WinMain_SetFrameObserver(m_previous); }
  void AfterFrame() override {
    if (m_tables.empty()) m_tables = LoadedTables();
    PostQuit();
  }
  const std::string& Tables() const { return m_tables; }

 private:
  std::string m_tables;
  CFrameObserver* m_previous;
};

TEST(LinkedGameTest, TheLoadedTablesHoldEachResourceAtItsIndex) {
  const auto runAndReport = [] {
    const NullRun run;
    const CTablesVisit visit;
    const char* const argv[] = {"game"};
    WinMain(1, argv);
    std::fprintf(stderr, "\nTABLES\n%s", visit.Tables().c_str());
    std::fflush(stderr);
    std::_Exit(0);
  };
  EXPECT_EXIT(runAndReport(), testing::ExitedWithCode(0),
              "\nTABLES\n"
              "0 obj_isoOrigin - - 0 -\n"
              "1 obj_gameGlobals - - 0 vp\n"
              "2 obj_gameMusic - - 0 vp\n"
              "3 obj_cameraTarget - spr_mapPlayer 0 -\n"
              "4 obj_gameAsset - - 0 -\n"
              "5 obj_defaultObject - - 0 v\n"
              "6 obj_mapSquare obj_baseTile spr_mapSquare 100 v\n"
              "7 obj_powerSquare obj_mapSquare spr_mapSquare 100 v\n"
              "8 obj_exitSquare obj_mapSquare spr_exitSquare 100 v\n"
              "9 obj_trackSquare obj_mapSquare spr_mapSquare 100 v\n"
              "10 obj_elevatorSquare obj_triggerSquare spr_mapElevator 100 v\n"
              "11 obj_bollardTile obj_powerSquare spr_bollardTile 100 v\n"
              "12 obj_trackBollard obj_bollardTile spr_bollardTile 100 v\n"
              "13 obj_triggerSquare obj_powerSquare spr_triggerSquare 100 v\n"
              "14 obj_mapFiller obj_baseTile spr_mapFillerBase 100 v\n"
              "15 obj_bonusFiller obj_mapFiller spr_mapBonusFiller 100 v\n"
              "16 obj_angryStump obj_mapFiller spr_angryStump 100 v\n"
              "17 obj_regenTile obj_baseTile spr_mapRegen 100 v\n"
              "18 obj_baseTile obj_gameAsset spr_mapSquare 100 v\n"
              "19 obj_mapAlien obj_mapEnemy spr_mapAlien 50 -\n"
              "20 obj_mapBat obj_mapEnemy spr_mapBat 50 -\n"
              "21 obj_mapMarcher obj_mapEnemy spr_mapMarcher 50 -\n"
              "22 obj_mapJumper obj_mapMarcher spr_mapJumper 50 -\n"
              "23 obj_mapMuncher obj_mapEnemy spr_mapSlug 50 -\n"
              "24 obj_mapPlayer obj_mapEnemy spr_mapPlayer 50 -\n"
              "25 obj_mapCat obj_mapEnemy spr_mapCat 50 -\n"
              "26 obj_mapBerry obj_mapEnemy spr_speedBerryIcon 50 -\n"
              "27 obj_mapEnemy obj_gameAsset spr_defaultSprite 50 -\n"
              "28 obj_mapCameraStart - spr_mapPlayer 0 v\n"
              "29 obj_mapCameraWaypoint - spr_mapPlayer 0 v\n"
              "30 obj_mapBlockHead obj_mapEnemy spr_mapBlockHead 50 -\n"
              "31 obj_isoPlayer obj_gameAsset spr_isoPlayer_DL_walk 50 v\n"
              "32 obj_isoAlien obj_gameAsset spr_alienIdleUL 50 v\n"
              "33 obj_isoFlappyBat obj_gameAsset spr_flappyBat_dl 50 v\n"
              "34 obj_yuckPuddle obj_gameAsset spr_yuckPuddle 100 v\n"
              "35 obj_isoCat obj_gameAsset - 0 v\n"
              "36 obj_isoBerry obj_gameAsset spr_speedBerry 0 v\n"
              "37 obj_isoBalloon obj_gameAsset spr_tinyRedBalloon 0 v\n"
              "38 obj_isoExplosion obj_gameAsset spr_isoExplosionUL 0 v\n"
              "39 obj_dropShadow obj_gameAsset spr_dropShadow 0 v\n"
              "40 obj_isoElevator obj_gameAsset spr_isoElevator 0 v\n"
              "41 obj_textWriter obj_gameAsset - 100000 v\n"
              "42 obj_isoBollard obj_gameAsset spr_isoBollardUp 0 v\n"
              "43 obj_isoBonus obj_gameAsset - 0 v\n"
              "44 obj_isoPointer - spr_pointer 0 v\n"
              "45 obj_rockTrollShadow obj_gameAsset spr_rockTrollShadow 0 v\n"
              "46 obj_DeruzUdev - spr_Logo 0 v\n"
              "47 obj_menuButton - spr_menuButton 0 v\n"
              "48 obj_brevikLogo - spr_BrevikLogoSmall 0 v\n"
              "49 obj_brevikText - spr_BrevikText 0 v\n"
              "50 obj_pauseMenu obj_baseMenu - 0 v\n"
              "51 obj_LevelEndMenu obj_baseMenu - 0 v\n"
              "52 obj_mainMenu obj_baseMenu - 0 v\n"
              "53 obj_deathMenu obj_baseMenu - 0 v\n"
              "54 obj_baseMenu - - 0 v\n"
              "55 obj_catLogo - spr_catLogo -10 v\n"
              "56 obj_starCount - spr_star -4 v\n"
              "57 obj_mapItem obj_menuButton spr_mapItem 0 v\n"
              "58 obj_helpAndOptions - - 0 v\n"
              "59 obj_leaderboards - - 0 v\n"
              "sprites 5:spr_helpOptionsButton 6:spr_helpOptionsTiny 7:spr_touchscreen 8:spr_optionButton "
              "9:spr_storyButton 10:spr_playButton 11:spr_menuButton 12:spr_repeatButton 13:spr_nextButton "
              "14:spr_nextButtonTiny 16:spr_previousButton 17:spr_star 21:spr_noButton 22:spr_noButtonTiny "
              "23:spr_yesButton 24:spr_yesButtonTiny 25:spr_helpButton 36:spr_touchLeft 37:spr_touchSplit "
              "38:spr_touchNone 39:spr_exitButton 44:spr_minus 45:spr_plus 46:spr_creditsButton "
              "47:spr_leaderboard 48:spr_changeUser 57:spr_mapItem 147:spr_useButton 148:spr_pause "
              "149:spr_moveArrowUL 150:spr_moveArrowDL\n"
              "sounds 9:mus_endingJingle 10:mus_openingJingle 17:mus_restartJingle 21:snd_batFlap "
              "23:snd_chomperMarch 26:snd_fruitPickup 31:snd_ogreJump 32:snd_ogreLanding 33:snd_ogreWalk "
              "34:snd_playerJumpDown 35:snd_playerJumpUp 36:snd_playerLand 37:snd_RockTroll 38:snd_slugEating "
              "39:snd_slugExplode 41:snd_slugRoll\n"
              "backgrounds 1:bkg_dirtColumnStrata 64x104 2:bkg_crackedEarth 132x72 9:bkg_dirtColumBottoms 68x148 "
              "11:bkg_fenceDL 29x27 12:bkg_fenceDR 29x27\n"
              "fonts 0:font0 1:font1 2:smallText 3:font2\n"
              "timelines 0:timeline_Test 0,60,90,120 1:timeline_Player 0,60,90,120 2:timeline2 0,60,120,180,300\n$");
}

// Counts the frames of a real-window run: notes the room at the first frame and, at frame 300,
// whether every texture page has its texture, then stops the run with SIGTERM as a user would.
class CStopAfterFrames final : public CFrameObserver {
 public:
  CStopAfterFrames() { m_previous = WinMain_SetFrameObserver(this); }
  ~CStopAfterFrames() override { WinMain_SetFrameObserver(m_previous); }
  void AfterFrame() override {
    if (++m_frames == 1) m_firstRoom = g_RunRoomIndex;
    if (m_frames != 300) return;
    m_pages = TexturePage_PageCount();
    for (int32_t page = 0; page < m_pages; ++page)
      m_pagesWithTexture += GR_Texture_Exists(TexturePage_PageTexture(page));
    std::raise(SIGTERM);
  }
  std::string Notes() const {
    // The signal is taken at the next frame's message pump, so that frame still runs.
    return "first room " + std::to_string(m_firstRoom) + " ran 300 frames " + std::to_string(m_frames >= 300) +
           " pages " + std::to_string(m_pages) + " each with its texture " +
           std::to_string(m_pages > 0 && m_pagesWithTexture == m_pages);
  }

 private:
  int m_frames = 0, m_firstRoom = -1, m_pages = 0, m_pagesWithTexture = 0;
  CFrameObserver* m_previous;
};

// The game in an SDL window on the offscreen driver with OpenGL on the software rasteriser: its
// log names its own program, reads every chunk and resolves every name; it starts in room 0,
// has a texture for every page, and a stop signal after 300 frames ends it with status 0.
TEST(LinkedGameTest, TheGameRunsInARealWindowUntilAStopSignal) {
  const auto runAndReport = [] {
    // As the game's own entry starts it.
    HostWindow_CatchStopSignals();
    Runner_SetCompiledGame(CompiledGame_FillLink);
    const ScopedEnv window{"QUORVEL_WINDOW", nullptr};
    const ScopedEnv gpu{"QUORVEL_GPU", "gl"};
    const ScopedEnv driver{"SDL_VIDEODRIVER", "offscreen"};
    const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    const ScopedEnv audio{"ALSOFT_DRIVERS", "null"};
    TempFolder folder;
    const ScopedEnv dataHome{"XDG_DATA_HOME", folder.At("data").c_str()};
    const std::string log = folder.At("game.log");
    const CStopAfterFrames stop;
    const char* const argv[] = {"game", "-debugoutput", log.c_str()};
    const int status = WinMain(3, argv);
    const std::string text = TempFolder::Read(log);
    std::string report = "status " + std::to_string(status) + " " + stop.Notes() + "\n";
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    report += "own path " +
              std::to_string(length > 0 && text.find("RunnerLoadGame() - " + std::string(self)) != std::string::npos) +
              "\nchunks";
    for (const char* chunk :
         {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT", "GLOB", "SHDR",
          "FONT", "TMLN", "OBJT", "ROOM", "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"}) {
      if (text.find(std::string("Process Chunk: ") + chunk) != std::string::npos) report += std::string(" ") + chunk;
    }
    report += "\nunresolved " + std::to_string(text.find("which is not a function") != std::string::npos) +
              " GL on llvmpipe " + std::to_string(text.find("llvmpipe") != std::string::npos) + " stopped by SIGTERM " +
              std::to_string(text.find("WINDOW: [SIGTERM] received") != std::string::npos) + "\n";
    std::fprintf(stderr, "\nREPORT\n%s", report.c_str());
    std::fflush(stderr);
    std::_Exit(0);
  };
  EXPECT_EXIT(runAndReport(), testing::ExitedWithCode(0),
              "\nREPORT\nstatus 0 first room 0 ran 300 frames 1 pages [1-9][0-9]* each with its texture 1\nown path 1\n"
              "chunks GEN8 OPTN LANG EXTN SOND AGRP SPRT BGND PATH SCPT GLOB SHDR FONT TMLN OBJT ROOM DAFL TPAG CODE "
              "VARI FUNC STRG TXTR AUDO\n"
              "unresolved 0 GL on llvmpipe 1 stopped by SIGTERM 1\n$");
}

// The plain runner given the game's data file with "-game": it reads every chunk, says once that
// the game's code is not linked (the code units stay empty), runs, and a stop signal ends it with
// status 0.
TEST(LinkedGameTest, ThePlainRunnerReadsTheGamesFileGivenWithGame) {
  TempFolder folder;
  const std::string log = folder.At("runner.log");
  CRunnerProcess runner(folder);
  ASSERT_TRUE(
      runner.Start({"-debugoutput", log, "-game", GAME_DATA_FILE}, {{"QUORVEL_WINDOW", "null"},
                                                                    {"QUORVEL_GPU", "null"},
                                                                    {"ALSOFT_DRIVERS", "null"},
                                                                    {"XDG_DATA_HOME", folder.At("data").c_str()}}))
      << "no runner program at " << CRunnerProcess::Program();
  ASSERT_TRUE(runner.WaitForText(log, "Entering main loop.\n")) << TempFolder::Read(log) << runner.StandardError();
  runner.Signal(SIGTERM);
  EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
  const std::string text = TempFolder::Read(log);
  EXPECT_NE(text.find(std::string("Reading File ") + GAME_DATA_FILE), std::string::npos) << text;
  for (const char* chunk : {"GEN8", "SOND", "SPRT", "OBJT", "ROOM", "TXTR", "AUDO"}) {
    EXPECT_NE(text.find(std::string("Process Chunk: ") + chunk), std::string::npos) << chunk;
  }
  const std::string errors = runner.StandardError();
  const std::string notLinked = "VM: the game's code is not linked into this runner";
  EXPECT_NE(errors.find(notLinked), std::string::npos) << errors;
  EXPECT_EQ(errors.find(notLinked), errors.rfind(notLinked)) << errors;
}

// Runs the code with the trace head in a read-only page: a code that pushes a frame faults.
[[noreturn]] void RunUnderReadOnlyHead(int32_t code) {
  CompiledGameLink link{};
  CompiledGame_FillLink(&link);
  void* const page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::_Exit(2);
  *static_cast<TraceFrame**>(page) = nullptr;
  mprotect(page, 4096, PROT_READ);
  Trace_SetHeadAddress(static_cast<TraceFrame**>(page));
  reinterpret_cast<CompiledCodeFunction>(link.functions[code].function)(nullptr, nullptr);
  std::_Exit(0);
}

TEST(LinkedGameTest, AnEmptyCreationCodePushesNoFrameWhereACodedOnePushesOne) {
  CompiledGameLink link{};
  CompiledGame_FillLink(&link);
  ASSERT_STREQ(link.functions[kEmptyCodeId].name, "ozl_RoomCC_VideoTrailer_308_Create");
  EXPECT_EXIT(RunUnderReadOnlyHead(kEmptyCodeId), testing::ExitedWithCode(0), "");
  // The probe sees a push: the square's code faults on the head before it touches its instance.
  const auto failed = [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; };
  EXPECT_EXIT(RunUnderReadOnlyHead(kSquareCode), failed, "");
}

}  // namespace
