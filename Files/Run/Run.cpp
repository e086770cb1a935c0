#include "Files/Run/Run.h"

#include "Files/Debug/Profiler.h"
#include "Files/Run/MainLoop.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Support/NotBuilt.h"
#include "Win32/WinMain.h"

int32_t NewRoom = kNewRoomNone;
bool g_Paused = false;
bool g_DrawingEnabled = true;
int32_t g_StepCounter = 0;
bool g_CaptionInUse = false;
CRoom* g_RunRoom = nullptr;
int32_t g_RunRoomIndex = -1;

CPendingInstanceList PendingChangeTable;
CPendingInstanceList PendingDepthTable;
CPendingInstanceList PendingActivationTable;

CPendingInstanceList::CPendingInstanceList() { m_items.reserve(kInitialCapacity); }

void CPendingInstanceList::Remove(CInstance* instance) {
  std::erase(m_items, instance);
}

bool CPendingInstanceList::Contains(const CInstance* instance) const {
  for (const CInstance* entry : m_items) {
    if (entry == instance) return true;
  }
  return false;
}

namespace {
void SayNotBuilt() {
  NotBuilt_Say("WORLD", "the game world (game start and end, the game step, rooms)",
               "the game start, the step and the room transitions do nothing");
}
}  // namespace

bool Run_CurrentRoomSpeed(int32_t* /*speed*/) {
  SayNotBuilt();
  return false;
}

void Run_SetCurrentRoomSpeed(int32_t /*speed*/) { SayNotBuilt(); }

void DoAStep() { SayNotBuilt(); }
void Run_GameStart() {
  SayNotBuilt();
  // A started game has entered its first room, which leaves no request pending.
  NewRoom = kNewRoomNone;
}
void Run_GameEnd() { SayNotBuilt(); }
void Run_LoadGame() {
  SayNotBuilt();
  NewRoom = kNewRoomNone;
}
void SwitchRoom(int32_t /*room*/) { SayNotBuilt(); }
void Run_ClearPendingLists() { SayNotBuilt(); }
void Run_FreePersistentList() { SayNotBuilt(); }

void Run_Start() {
  if (!g_RunFlag) {
    g_RunFlag = true;
    Run_GameStart();
  }
  g_RunFlag = true;
  g_Paused = false;
  Run_EnterMainLoop();
  if (!g_RunOptions.profileDumpFile.empty()) {
    Profiler::StartCapture(g_RunOptions.profileDumpFile.c_str(), g_RunOptions.profileDumpFrames);
  }
}
