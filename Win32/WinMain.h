#pragma once
// The program's entry and its restart loop: one process runs the whole life of a game (module
// start-up, start-up sequence, frame loop, game end, shutdown) and may then start the same or
// another game again from a new command line. Beside it stand the process-wide run state and
// the message pump that the shell and other modules share. Main thread only.
#include <string>

// The entry of the plain runner and of the game: builds the command line from the argument
// vector, then runs passes of the restart loop until a run ends without asking for another.
// Returns 0, or 1 when the last run ended because its game could not be started: its data could
// not be loaded or prepared, or the graphics device did not start (a failed start that must end
// the process at once exits on its own, also with 1).
int WinMain(int argc, const char* const* argv);

// ---- Run state ---------------------------------------------------------------------------

// 1 while the frame loop runs: set by Run_Start, cleared by InitRunGlobals, by the message
// pump on the quit message and by the frame tick on a stop request.
extern bool g_RunFlag;
// Set when the run that just ended asks for another run in this process.
extern bool g_RestartFlag;
// Set when this run was started by another game's launch with a return path: a failed load
// then ends the game instead of the process, and external libraries are not called.
extern bool g_LaunchedGame;
// True until the first run has ended (qxg_player_restarted reads its opposite).
extern bool g_FirstRun;

// The whole command line as one UTF-8 text, as the tokenizer reads it.
const std::string& Runner_CommandLine();
void Runner_SetCommandLine(const std::string& text);

// The game data file in use (full path); null when none is known. After the loader has taken
// the game data linked into the program, the executable's own path.
const char* Runner_GameFilePath();
// Copies the path (null or "" clears it).
void Runner_SetGameFilePath(const char* path);

// ---- Launching another game --------------------------------------------------------------

// What qxg_player_run stores: the game to run next, the save folder it names and the path to
// return to (the running game; null or "": none). The frame tick stops the run while a launch
// is pending, and RunnerCheckRestart turns it into the next run's command line.
void Runner_SetPendingLaunch(const char* gamePath, const char* saveFolder, const char* returnPath);
bool Runner_LaunchPending();

// After every run: turns a pending launch, or the "-exit" game, into the next command line and
// sets the restart flag; otherwise leaves it clear (the program ends).
void RunnerCheckRestart();

// ---- Messages ----------------------------------------------------------------------------

// Hands every waiting window message to the window; on the quit message stops pumping and
// clears the run flag.
void ProcessMessages();
// Posts the quit message: the next ProcessMessages clears the run flag.
void PostQuit();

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
