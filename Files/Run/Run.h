#pragma once
// The game step and the room transitions that the frame loop triggers through the room-change
// request: the step's passes, entering and leaving rooms, starting, ending and restarting the
// game, loading a saved game, and the start of the run (Run_Start). The game world is not built
// yet: until it is, the game start, the step and the room transitions say so once on stderr
// and do nothing; Run_Start and the request itself work. Main thread only.
#include <cstdint>

// The room-change request, read after every step: -1 nothing pending, 0 or more go to that room.
extern int32_t NewRoom;
constexpr int32_t kNewRoomNone = -1;
constexpr int32_t kNewRoomEndGame = -100;      // run flag 0; the game-end sequence follows
constexpr int32_t kNewRoomRestartGame = -200;  // game end, then game start
constexpr int32_t kNewRoomLoadGame = -300;     // load the queued saved game
constexpr int32_t kNewRoomStopRun = -400;      // run flag 0 (also a pending launch, a fatal error)

// While set the frame skips the step (the remote debugger, a held game start).
extern bool g_Paused;
// draw_enable_drawevent: the step draws and the frame presents only while set.
extern bool g_DrawingEnabled;
// Steps since the game started.
extern int32_t g_StepCounter;

// The current room's speed in frames per second; false when there is no current room.
bool Run_CurrentRoomSpeed(int32_t* speed);
// Stores a corrected speed into the current room (nothing without one).
void Run_SetCurrentRoomSpeed(int32_t speed);

// One game step.
void DoAStep();
void Run_GameStart();
void Run_GameEnd();
void Run_LoadGame();
void SwitchRoom(int32_t room);
// Empties the changed-object and changed-depth lists without processing them.
void Run_ClearPendingLists();
// Deletes every carried persistent instance (shutdown).
void Run_FreePersistentList();

// After "Run_Start": sets the run flag (starting the game when it was clear), unpauses, enters
// the main loop, and starts the profiler's capture when "-profiledump" named a file.
void Run_Start();
