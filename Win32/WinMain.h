#pragma once
// The program's entry and its restart loop: one process runs the whole life of a game (module
// start-up, start-up sequence, frame loop, game end, shutdown) and may then start the same or
// another game again from a new command line. Beside it stand the process-wide run state and
// the message pump that the shell and other modules share. Main thread only.
#include <string>

#include "Files/Run/RunState.h"

// The entry of the plain runner and of the game: builds the command line from the argument
// vector, then runs passes of the restart loop until a run ends without asking for another.
// "--help", "-h" or "--version" among the arguments prints the usage or the version instead and
// starts nothing (status 0). Otherwise returns 0, or 1 when the last run ended because its game
// could not be started: its data could not be loaded or prepared, or the graphics device did not
// start (a failed start that must end the process at once exits on its own, also with 1).
int WinMain(int argc, const char* const* argv);

// ---- Run state ---------------------------------------------------------------------------

// The game data file in use (full path); null when none is known. After the loader has taken
// the game data linked into the program, the executable's own path. The path itself is the
// loaded game data's (LoadGame_GameFilePath); these read and write it.
const char* Runner_GameFilePath();
// Copies the path (null or "" clears it).
void Runner_SetGameFilePath(const char* path);

// ---- Launching another game --------------------------------------------------------------

// After every run: turns a pending launch, or the "-exit" game, into the next command line and
// sets the restart flag; otherwise leaves it clear (the program ends).
void RunnerCheckRestart();

// ---- Messages ----------------------------------------------------------------------------

// Module start-up of the platform's libraries; clears the input state block.
void InitWindowsLibraries();
// Shutdown of what InitWindowsLibraries started.
void ShutdownGdiplus();

// ---- Test seam ---------------------------------------------------------------------------

// Told after every frame of the frame loop (tests drive runs through it).
class CFrameObserver {
 public:
  virtual ~CFrameObserver() = default;
  virtual void AfterFrame() = 0;
};
// Null removes it. Returns the previous observer.
CFrameObserver* WinMain_SetFrameObserver(CFrameObserver* observer);
