// The game with its data linked in, loaded on the null window, device and audio: the link
// record's data lies in a read-only mapping and states its own length, every reference
// resolves, and a room entered by the room-change request holds its creation codes' settings
// with the room's speed as the codes saw it, before the room code sets 60; a creation code runs
// under its own trace frame, and an empty one under none; a restart in the same process loads
// the game with the same ids.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Trace.h"
#include "Files/Code/Variable.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Runner/Runner.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Support/ScopedEnv.h"
#include "Support/TempFolder.h"
#include "Win32/WinMain.h"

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
