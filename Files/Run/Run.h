#pragma once
// The game step and the room transitions that the frame loop triggers through the room-change
// request: the step's passes in their fixed order with the pending instance-list changes applied
// after each, entering and leaving rooms (persistent instances carried over, persistent rooms
// kept for the next visit), starting, ending and restarting the game, loading a saved game, and
// the start of the run (Run_Start). Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CRoom;

// The room-change request, read after every step: -1 nothing pending, 0 or more go to that room.
extern int32_t& NewRoom;
constexpr int32_t kNewRoomNone = -1;
constexpr int32_t kNewRoomEndGame = -100;      // run flag 0; the game-end sequence follows
constexpr int32_t kNewRoomRestartGame = -200;  // game end, then game start
constexpr int32_t kNewRoomLoadGame = -300;     // load the queued saved game
constexpr int32_t kNewRoomStopRun = -400;      // run flag 0 (also a pending launch, a fatal error)

// While set the frame skips the step (the remote debugger, a held game start).
extern bool& g_Paused;
// draw_enable_drawevent: the step draws and the frame presents only while set.
extern bool& g_DrawingEnabled;
// Steps since the game started (+1 at the end of every full step).
extern int32_t& g_StepCounter;
// Set whenever show_score or action_set_caption was used: the window caption shows the score,
// lives and health captions. Kept by the game save.
extern bool& g_CaptionInUse;

// The running room (null before the first room and after the game end) and its index.
extern CRoom*& g_RunRoom;
extern int32_t& g_RunRoomIndex;

// A list of instance references with a count, kept until the active-list update applies it.
// Adding never checks for an entry already there; the update tolerates repeats.
class CPendingInstanceList {
 public:
  // Room for kInitialCapacity entries from the start.
  static constexpr int kInitialCapacity = 32;
  CPendingInstanceList();

  void Add(CInstance* instance) { m_items.push_back(instance); }
  // Takes every entry of the instance out, keeping the others in order.
  void Remove(CInstance* instance);
  void Clear() { m_items.clear(); }
  // Empties the list and gives its storage back (program exit).
  void Free() { std::vector<CInstance*>().swap(m_items); }
  bool Contains(const CInstance* instance) const;
  int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
  CInstance* At(int32_t i) const { return m_items[static_cast<size_t>(i)]; }
  CInstance* const* begin() const { return m_items.data(); }
  CInstance* const* end() const { return m_items.data() + m_items.size(); }

 private:
  std::vector<CInstance*> m_items;
};
// Instances whose object changed and that are not yet on their new object's instance lists
// (instance_change); the with-iteration also visits them.
extern CPendingInstanceList& PendingChangeTable;
// Instances whose depth changed; they are sorted into the room's list again.
extern CPendingInstanceList& PendingDepthTable;
// Instances activated or deactivated during the step and not yet moved between the room's lists;
// the with-iteration also visits them.
extern CPendingInstanceList& PendingActivationTable;

// The current room's speed in frames per second; false when there is no current room.
bool Run_CurrentRoomSpeed(int32_t* speed);
// Stores a corrected speed into the current room (nothing without one).
void Run_SetCurrentRoomSpeed(int32_t speed);

// One game step.
void DoAStep();
// Called with true just before the step draws the room and with false just after (the list
// update that follows the drawing included), only while drawing is on: what times the drawing
// apart from the rest of the step (a benchmark). Null for none, the default.
using RunDrawObserver = void (*)(bool starting);
void Run_SetDrawObserver(RunDrawObserver observer);
// Applies the pending lists: changed objects relinked, changed depths re-sorted, activation
// changes moved between the room's lists.
void UpdateActiveLists();
void Run_ProcessChangedInstances();
void Run_ProcessDepthChanges();
// Empties the changed-object and changed-depth lists without processing them.
void Run_ClearPendingLists();
// The image animation of one step: image_index advances and wraps once, with Animation End.
void Run_AnimateImage(CInstance* instance);
// The motion pass: friction and gravity, path steps (End of Path), then x += hspeed and
// y += vspeed. Returns true when the room's physics world stepped instead.
bool HandleInstanceMovement(bool anyInstanceOnPath);

void Run_RoomEnd(bool gameEnding);
void Run_RoomStart(int32_t roomIndex, bool startingGame);
void SwitchRoom(int32_t room);
void Run_GameStart();
void Run_GameEnd();
void Run_LoadGame();
// Deletes every carried persistent instance (shutdown).
void Run_FreePersistentList();

// The room slot table: the running room of each room index that has one (the current room and
// the kept persistent rooms), null elsewhere.
int32_t Run_RoomSlotCount();
CRoom* Run_RoomSlot(int32_t index);
// Replaces the table with count empty slots, deleting the rooms it held (the game load).
void Run_ResetRoomSlots(int32_t count);
// Puts room into slot index (which must exist), deleting the room it held unless it is the same.
void Run_SetRoomSlot(int32_t index, CRoom* room);

// The carry list: copies of the persistent instances taken at the last room end.
int32_t Run_CarriedCount();

// After "Run_Start": sets the run flag (starting the game when it was clear), unpauses, enters
// the main loop, and starts the profiler's capture when "-profiledump" named a file.
void Run_Start();
