#include "Files/Run/Run.h"
#include "Files/Graphics/RoomDraw.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "Files/Camera/Camera.h"
#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/StartupList.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Function/Pellux_Functions.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/Text.h"
#include "Files/Graphics/Views.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPasses.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Options/GameOptions.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"
#include "Files/Run/WorldServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Sound.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/VM/VM.h"
#include "Platform/AllocationLog.h"
#include "Platform/MemoryManager.h"
#include "Win32/Window.h"

namespace {

// The run's state: the room change asked for, the step's flags and counter, the running room,
// the step's pending lists, the draw observer, the kept rooms and the carried instances.
struct RunModule {
  int32_t newRoom = kNewRoomNone;
  bool paused = false;
  bool drawingEnabled = true;
  int32_t stepCounter = 0;
  bool captionInUse = false;
  CRoom* runRoom = nullptr;
  int32_t runRoomIndex = -1;
  CPendingInstanceList changeTable;
  CPendingInstanceList depthTable;
  CPendingInstanceList activationTable;
  RunDrawObserver drawObserver = nullptr;
  // The running room of each room index: the current room and the kept persistent rooms.
  std::vector<CRoom*> roomSlots;
  // Copies of the persistent instances taken at the last room end.
  std::vector<CInstance*> carried;
};
RunModule g_run;

}  // namespace

int32_t& NewRoom = g_run.newRoom;
bool& g_Paused = g_run.paused;
bool& g_DrawingEnabled = g_run.drawingEnabled;
int32_t& g_StepCounter = g_run.stepCounter;
bool& g_CaptionInUse = g_run.captionInUse;
CRoom*& g_RunRoom = g_run.runRoom;
int32_t& g_RunRoomIndex = g_run.runRoomIndex;

CPendingInstanceList& PendingChangeTable = g_run.changeTable;
CPendingInstanceList& PendingDepthTable = g_run.depthTable;
CPendingInstanceList& PendingActivationTable = g_run.activationTable;

CPendingInstanceList::CPendingInstanceList() { m_items.reserve(kInitialCapacity); }

void CPendingInstanceList::Remove(CInstance* instance) { std::erase(m_items, instance); }

bool CPendingInstanceList::Contains(const CInstance* instance) const {
  for (const CInstance* entry : m_items) {
    if (entry == instance) return true;
  }
  return false;
}

namespace {

// Event types and subtypes the step and the transitions raise themselves.
constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;
constexpr int32_t kOtherAnimationEnd = 7;
constexpr int32_t kOtherEndOfPath = 8;

// Debug overlay marks of the step.
constexpr uint32_t kMarkCollectorColour = 0xFF808080;
constexpr uint32_t kMarkInputColour = 0xFF00FF00;
constexpr uint32_t kMarkUpdateColour = 0xFF0000FF;
constexpr uint32_t kMarkDrawColour = 0xFF00FFFF;
constexpr uint32_t kMarkScrollColour = 0xFF008080;
// Profiler scopes of the engine's own work.
constexpr int kProfilerScopeMovement = 5;
constexpr int kProfilerScopeActiveLists = 7;

// The header's info flag that switches texture interpolation on at game start.
constexpr uint32_t kInfoFlagInterpolate = 0x8;

// The carry list starts with room for this many persistent instances.
constexpr size_t kCarryInitialCapacity = 10;

// The process start-up list's slots of the step's lists. The three pending lists are built empty
// with room for 32 by their constructors; at exit they give back their storage, the carried
// copies are deleted and so are the kept rooms.
[[maybe_unused]] const bool g_startupListed[] = {
    Startup_Register(StartupSlot::RoomSlots, nullptr, [] { Run_ResetRoomSlots(0); }),
    Startup_Register(StartupSlot::ChangedObjects, nullptr, [] { PendingChangeTable.Free(); }),
    Startup_Register(StartupSlot::ChangedDepths, nullptr, [] { PendingDepthTable.Free(); }),
    Startup_Register(StartupSlot::Activations, nullptr, [] { PendingActivationTable.Free(); }),
    Startup_Register(StartupSlot::PersistentCarry, nullptr, Run_FreePersistentList),
};

// A debug overlay mark that closes when the scope ends, also on an early return.
class CStepMark {
 public:
  CStepMark(uint32_t colour, const char* name) { DebugTimer_Begin(colour, name); }
  ~CStepMark() { DebugTimer_End(); }
  CStepMark(const CStepMark&) = delete;
  CStepMark& operator=(const CStepMark&) = delete;
};

// A profiler scope of the engine, only while the profiler runs.
class CProfilerScope {
 public:
  explicit CProfilerScope(int id) : m_active(Profiler::IsRunning()) {
    if (m_active) Profiler::Push(Profiler::kEngineScope, id);
  }
  ~CProfilerScope() {
    if (m_active) Profiler::Pop();
  }
  CProfilerScope(const CProfilerScope&) = delete;
  CProfilerScope& operator=(const CProfilerScope&) = delete;

 private:
  bool m_active;
};

void RemoveDestroyed() {
  if (g_RunRoom != nullptr) g_RunRoom->RemoveDestroyedInstances();
}

// The pending list's instances, each once, in the order of their first entry.
std::vector<CInstance*> Distinct(const CPendingInstanceList& list) {
  std::vector<CInstance*> out;
  out.reserve(static_cast<size_t>(list.Count()));
  if (list.Count() == 1) {
    out.push_back(list.At(0));
    return out;
  }
  std::unordered_set<CInstance*> seen;
  for (CInstance* instance : list) {
    if (seen.insert(instance).second) out.push_back(instance);
  }
  return out;
}

void FreeCarried() {
  for (CInstance* instance : g_run.carried) delete instance;
  g_run.carried.clear();
}

void DeleteRoomSlots() {
  for (CRoom*& room : g_run.roomSlots) {
    delete room;
    room = nullptr;
  }
}

bool UsesPhysics(const CInstance* instance) {
  return instance->m_object != nullptr && instance->m_object->m_physics.usesPhysics;
}

// Runs a room's creation code with the global object (object-model mode) or a scratch instance
// as self and other.
void RunRoomCreationCode(CCode* code) {
  ScriptValue result;
  result.kind = VALUE_UNDEFINED;
  result.flags = 0;
  result.i64 = 0;
  if (GameHeader_ObjectModelMode() && Variable_GlobalObject() != nullptr) {
    // The global object is a plain script object, not an instance: compiled code reaches self's
    // variables through the script-object interface only, which it has. It is never cast down.
    CInstance* const global = reinterpret_cast<CInstance*>(Variable_GlobalObject());
    Code_ExecuteAndReport(global, global, code, &result, 0);
  } else {
    CInstance* const scratch = new CInstance(0, 0, Instance_VariableSlotCount());
    Code_ExecuteAndReport(scratch, scratch, code, &result, 0);
    delete scratch;
  }
  ScriptValue_FreeToUndefined(&result);
}

// The carried instances enter the room that is starting.
void TakeInCarried(CRoom* room) {
  for (CInstance* carried : g_run.carried) {
    CInstance* held = Instance_FindById(carried->m_id);
    if (held != nullptr) {
      held->CopyFrom(*carried, true);
      held->m_id = carried->m_id;
      held->RecreatePhysicsBody(room);
    } else {
      held = new CInstance(carried->m_x, carried->m_y, carried->m_id, carried->m_objectIndex, true);
      if (GameHeader_Version2Mode()) held->m_depth = carried->m_depth;
      held->CopyFrom(*carried, true);
      held->m_id = carried->m_id;
      if (UsesPhysics(held)) held->CreatePhysicsBody(room);
      room->m_active.InsertByDepth(held);
      Instance_IdTable().Insert(held->m_id, held);
      Collision_AddInstance(held);
    }
    held->m_skipCreate = true;
    delete carried;
  }
  g_run.carried.clear();
  g_run.carried.shrink_to_fit();
}

}  // namespace

// ---- Room slots and the current room ----

bool Run_CurrentRoomSpeed(int32_t* speed) {
  if (g_RunRoom == nullptr) return false;
  *speed = g_RunRoom->m_speed;
  return true;
}

void Run_SetCurrentRoomSpeed(int32_t speed) {
  if (g_RunRoom != nullptr) g_RunRoom->m_speed = speed;
}

int32_t Run_RoomSlotCount() { return static_cast<int32_t>(g_run.roomSlots.size()); }

CRoom* Run_RoomSlot(int32_t index) {
  return index >= 0 && index < Run_RoomSlotCount() ? g_run.roomSlots[static_cast<size_t>(index)] : nullptr;
}

void Run_ResetRoomSlots(int32_t count) {
  DeleteRoomSlots();
  g_run.roomSlots.assign(static_cast<size_t>(count > 0 ? count : 0), nullptr);
  g_RunRoom = nullptr;
}

void Run_SetRoomSlot(int32_t index, CRoom* room) {
  CRoom*& slot = g_run.roomSlots[static_cast<size_t>(index)];
  if (slot != room) delete slot;
  slot = room;
}

int32_t Run_CarriedCount() { return static_cast<int32_t>(g_run.carried.size()); }

// ---- The active lists ----

void Run_ProcessChangedInstances() {
  for (CInstance* instance : Distinct(PendingChangeTable)) instance->RelinkObjectLists();
  PendingChangeTable.Clear();
}

void Run_ProcessDepthChanges() {
  const std::vector<CInstance*> changed = Distinct(PendingDepthTable);
  PendingDepthTable.Clear();
  if (g_RunRoom == nullptr) return;
  for (CInstance* instance : changed) {
    if (!instance->m_deactivated) g_RunRoom->m_active.Remove(instance);
  }
  for (CInstance* instance : changed) {
    if (!instance->m_deactivated) g_RunRoom->m_active.InsertByDepth(instance);
  }
}

void Run_ClearPendingLists() {
  PendingChangeTable.Clear();
  PendingDepthTable.Clear();
}

void UpdateActiveLists() {
  const CProfilerScope scope(kProfilerScopeActiveLists);
  if (PendingChangeTable.Count() > 0) Run_ProcessChangedInstances();
  if (PendingDepthTable.Count() > 0) Run_ProcessDepthChanges();
  if (PendingActivationTable.Count() > 0) {
    if (g_RunRoom != nullptr) g_RunRoom->ApplyActivation();
    PendingActivationTable.Clear();
  }
}

// ---- Image animation and motion ----

void Run_AnimateImage(CInstance* instance) {
  if (GameHeader_Version2Mode()) {
    const double fps = g_TimingSource.GetFPS();
    const CSprite* const sprite = Sprite_Data(instance->m_spriteIndex);
    if (sprite != nullptr && fps != 0.0) {
      instance->m_imageIndex += static_cast<float>(sprite->playbackSpeed / fps * instance->m_imageSpeed);
    }
  } else {
    instance->m_imageIndex += instance->m_imageSpeed;
  }
  const float frames = static_cast<float>(instance->GetImageNumber());
  if (std::trunc(instance->m_imageIndex) >= frames) {
    instance->m_imageIndex -= frames;
    Perform_Event(instance, instance, kEventOther, kOtherAnimationEnd);
  } else if (instance->m_imageIndex < 0.0f) {
    instance->m_imageIndex += frames;
    Perform_Event(instance, instance, kEventOther, kOtherAnimationEnd);
  }
}

bool HandleInstanceMovement(bool anyInstanceOnPath) {
  const CProfilerScope scope(kProfilerScopeMovement);
  if (g_RunRoom == nullptr) return false;
  // A physics room's world moves its instances, paths included.
  if (CPhysicsWorld* const world = g_RunRoom->m_physicsWorld) {
    const int32_t rate = GameHeader_Version2Mode() ? static_cast<int32_t>(g_TimingSource.GetFPS()) : g_RunRoom->m_speed;
    world->Update(rate, anyInstanceOnPath);
    return true;
  }
  const uint64_t start = g_InstanceSerial++;
  // As with the animation, every instance on the list moves, one destroyed earlier in this
  // step included.
  CInstanceLookahead::Cursor ahead =
      g_RunRoom->m_active.StartWalk(false, CInstanceLookahead::kLinksLine | CInstanceLookahead::kMotionLine);
  for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr;) {
    CInstance* const next = instance->m_roomNext;
    ahead.Reached(instance);
    instance->ApplyFrictionAndGravity();
    if (instance->AdvancePath() && instance->m_creationSerial <= start) {
      Perform_Event(instance, instance, kEventOther, kOtherEndOfPath);
    }
    instance->MoveTo(instance->m_x + instance->m_hspeed, instance->m_y + instance->m_vspeed);
    instance = next;
  }
  return false;
}

// ---- The step ----

void Run_SetDrawObserver(RunDrawObserver observer) { g_run.drawObserver = observer; }

void DoAStep() {
  MainLoop_StepStarted();
  {
    const CStepMark mark(kMarkCollectorColour, "Garbage Collector");
    VM_CollectGarbage(nullptr);
  }
  Game_ProcessPendingLoad();
  {
    const CStepMark mark(kMarkInputColour, "IO&Pellux");
    IO_Update();
    Pellux_Tick();
  }
  if (Option_IsSet(OPTION_PAUSE_WHEN_INACTIVE) && !g_HasFocus) return;

  {
    const CStepMark mark(kMarkUpdateColour, "Update");
    bool anyTimeline = false;
    bool anyPath = false;
    if (g_RunRoom != nullptr) {
      CInstanceLookahead::Cursor ahead =
          g_RunRoom->m_active.StartWalk(false, CInstanceLookahead::kLinksLine | CInstanceLookahead::kMotionLine);
      for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr;) {
        CInstance* const next = instance->m_roomNext;
        ahead.Reached(instance);
        instance->m_xprevious = instance->m_x;
        instance->m_yprevious = instance->m_y;
        instance->ChangePathPositionPrevious(instance->m_pathPosition);
        // An instance destroyed since the last removal is still on the list and still
        // animates; the removal after the passes takes it away.
        Run_AnimateImage(instance);
        anyTimeline = anyTimeline || instance->m_timelineRunning;
        anyPath = anyPath || instance->m_pathIndex >= 0;
        instance = next;
      }
      g_RunRoom->StepLayers();
    }

    // Each pass is followed by the list update; a room change asked for ends the step.
    const auto settled = [] {
      UpdateActiveLists();
      return NewRoom == kNewRoomNone;
    };
    HandleStep(kStepBegin);
    if (!settled()) return;
    Network_Poll();
    Steam_Tick();
    if (!settled()) return;
    if (anyTimeline) HandleTimelines();
    if (!settled()) return;
    HandleAlarm();
    if (!settled()) return;
    HandleKeyboard();
    if (!settled()) return;
    HandleJoystick();
    if (!settled()) return;
    HandleMouse();
    if (!settled()) return;
    HandleStep(kStepNormal);
    if (!settled()) return;
    const bool physicsStepped = HandleInstanceMovement(anyPath);
    if (!settled()) return;
    HandleOther();
    if (!settled()) return;
    UpdateAsyncRequests();
    if (!settled()) return;
    if (!physicsStepped) {
      HandleCollision();
      if (!settled()) return;
    }
    HandleStep(kStepEnd);
    if (!settled()) return;
    ParticleSystem_UpdateAll();
  }
  {
    const CStepMark mark(kMarkDrawColour, "Draw");
    RemoveDestroyed();
    if (g_DrawingEnabled) {
      if (g_run.drawObserver != nullptr) g_run.drawObserver(true);
      DrawRoom();
      UpdateActiveLists();
      if (g_run.drawObserver != nullptr) g_run.drawObserver(false);
    }
  }
  {
    const CStepMark mark(kMarkScrollColour, "Scroll");
    if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
    UpdateActiveLists();
    ++g_StepCounter;
  }
}

// ---- Room transitions ----

void Run_RoomEnd(bool gameEnding) {
  if (GameHeader_Version2Mode()) g_CameraManager.DeleteWorkingInstance();
  CRoom* const room = g_RunRoom;
  if (room == nullptr) return;
  room->RemoveDestroyedInstances();
  // The end events run even though a change is pending: the gate is opened for them.
  const int32_t pending = NewRoom;
  NewRoom = kNewRoomNone;
  Perform_Event_All(kEventOther, kOtherRoomEnd);
  RemoveDestroyed();
  if (gameEnding) {
    Perform_Event_All(kEventOther, kOtherGameEnd);
    RemoveDestroyed();
  }
  NewRoom = pending;
  IO_ClearVirtualButtons();

  FreeCarried();
  g_run.carried.reserve(kCarryInitialCapacity);
  for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
    if (!instance->m_persistent || instance->m_markedForDestruction || instance->m_deactivated) continue;
    CInstance* const copy = new CInstance(instance->m_x, instance->m_y, instance->m_id, instance->m_objectIndex, false);
    copy->CopyFrom(*instance, false);
    copy->m_id = instance->m_id;
    g_run.carried.push_back(copy);
    instance->m_markedForDestruction = true;
  }
  room->RemoveDestroyedInstances();
  // Every instance lets go of its layer; a persistent room binds them again at its next start.
  ParticleSystem_RemoveLayerElements();
  CLayerManager::CleanRoomRuntimeData(room);

  if (room->m_persistent) {
    room->DetachInstances();
  } else {
    for (CRoom*& slot : g_run.roomSlots) {
      if (slot == room) slot = nullptr;
    }
    delete room;
    g_RunRoom = nullptr;
  }
  Collision_Reset();
  PendingActivationTable.Clear();
}

void Run_RoomStart(int32_t roomIndex, bool startingGame) {
  NewRoom = kNewRoomNone;
  if (startingGame) IO_Clear();
  ParticleSystem_ClearEffects();

  if (roomIndex < 0) return;
  if (static_cast<size_t>(roomIndex) >= g_run.roomSlots.size())
    g_run.roomSlots.resize(static_cast<size_t>(roomIndex) + 1, nullptr);
  g_RunRoomIndex = roomIndex;
  CRoom* room = g_run.roomSlots[static_cast<size_t>(roomIndex)];
  const bool newRoom = room == nullptr;
  if (newRoom) {
    room = new CRoom();
    g_run.roomSlots[static_cast<size_t>(roomIndex)] = room;
    g_RunRoom = room;
    room->Assign(Room_Data(roomIndex), true);
  } else {
    g_RunRoom = room;
    room->AttachInstances();
  }
  if (GameHeader_Version2Mode()) g_CameraManager.MakeWorkingInstance();
  Window_FitToRoom();

  TakeInCarried(room);
  CLayerManager::BuildRoomRuntimeData(room);
  ParticleSystem_AddLayerElements();

  if (newRoom) {
    const std::vector<int32_t> created = std::move(room->m_createdInstanceIds);
    room->m_createdInstanceIds.clear();
    for (const int32_t id : created) {
      CInstance* const instance = Instance_FindById(id);
      if (instance == nullptr) continue;
      if (instance->m_skipCreate) {
        instance->m_skipCreate = false;
        continue;
      }
      if (instance->m_markedForDestruction) continue;
      Perform_Event_Object(instance, instance, instance->m_objectIndex, EVENT_CREATE, 0);
      if (instance->m_creationCode != nullptr) {
        ScriptValue result;
        result.kind = VALUE_UNDEFINED;
        result.flags = 0;
        result.i64 = 0;
        Code_ExecuteAndReport(instance, instance, instance->m_creationCode, &result, 0);
        ScriptValue_FreeToUndefined(&result);
      }
      instance->m_createDone = true;
    }
  }
  RemoveDestroyed();

  if (startingGame) {
    Perform_Event_All(kEventOther, kOtherGameStart);
    RemoveDestroyed();
  }
  if (newRoom && g_RunRoom != nullptr && g_RunRoom->m_creationCode != nullptr) {
    RunRoomCreationCode(g_RunRoom->m_creationCode);
    if (g_RunOptions.headless) std::exit(0);
  }
  Perform_Event_All(kEventOther, kOtherRoomStart);
  RemoveDestroyed();
}

void SwitchRoom(int32_t room) {
  MemoryManager::LogEvent("SwitchRoom to %s", Room_Name(room));
  Run_RoomEnd(false);
  Run_RoomStart(room, false);
}

// ---- Game start and end ----

void Run_GameStart() {
  ObjectLists_Build();
  g_RunGlobals.score = 0.0;
  g_RunGlobals.lives = -1.0;
  g_RunGlobals.cursorSprite = -1;
  g_StepCounter = 0;
  g_RunGlobals.transitionKind = 0;
  if (!Extension_RunInit()) return;
  const bool showCursor = Option_IsSet(OPTION_SHOW_CURSOR);
  MainWindow_SetCursor(showCursor ? 0 : -1, showCursor ? WindowCursor::Arrow : WindowCursor::None);
  GR_D3D_SetTextureInterpolation((GameHeader_InfoFlags() & kInfoFlagInterpolate) != 0);
  Run_ResetRoomSlots(Room_Count());
  // Persistent instances do not outlive a game: a restart starts without them.
  FreeCarried();

  NewRoom = Room_First();
  if (NewRoom < 0) {
    NewRoom = kNewRoomNone;
  } else if (Debug_Switches().startHold) {
    // Waiting for a debugger: the run begins paused and TickDebugger starts the first room once
    // the debugger resumes it.
    NewRoom = kNewRoomNone;
    Debug_SetPaused(true);
  } else {
    Run_RoomStart(NewRoom, true);
    if (NewRoom >= 0) {
      // The first room asked for another during its start.
      MemoryManager::LogEvent("SwitchRoom to %s", Room_Name(NewRoom));
      Run_RoomEnd(false);
      Run_RoomStart(NewRoom, false);
    }
  }
  MemoryManager::PrintTotal();
}

void Run_GameEnd() {
  Run_RoomEnd(true);
  Run_ResetRoomSlots(0);
  g_RunRoom = nullptr;
  g_RunRoomIndex = -1;
  Collision_Reset();
  Game_ClearPendingLoad();
  if (!Extension_RunFinal()) return;
  MainWindow_SetCursor(0, WindowCursor::Arrow);
  Audio_StopAll(false);
  GR_ResetDrawState();
  GPUState::Reset();
  VM_CollectGarbage(nullptr);
}

void Run_LoadGame() {
  NewRoom = kNewRoomNone;
  IO_Clear();
  Game_LoadQueuedFile();
}

void Run_FreePersistentList() {
  FreeCarried();
  g_run.carried.shrink_to_fit();
}

void Run_Start() {
  if (!g_RunFlag) {
    g_RunFlag = true;
    Run_GameStart();
  }
  // A quit taken while the first room started (a stop signal during its creation code) still
  // ends the run: the window it closed is gone.
  g_RunFlag = !Run_QuitReceived();
  g_Paused = false;
  Run_EnterMainLoop();
  if (!g_RunOptions.profileDumpFile.empty()) {
    Profiler::Init(g_RunOptions.profileDumpFile.c_str(), g_RunOptions.profileDumpPeriod);
  }
}
