#pragma once
// The run's state that the engine reads and the shell writes: the frame loop's flags and its
// message pump, the run options and the kept tokens of the command line, and the run globals.
// The shell (the program entry, the command line, the start-up) sets them; the world, the
// display and the built-ins read them here, so that nothing below the shell reaches up to it.
// Main thread only.
#include <chrono>
#include <cstdint>
#include <string>

// What qxg_player_run stored for the next run.
struct PendingLaunch {
  bool pending = false;
  std::string gamePath;
  std::string saveFolder;
  std::string returnPath;
};

// The frame loop's flags in one record; the names below are references into it.
struct RunLoopState {
  bool runFlag = false;
  bool restartFlag = false;
  bool launchedGame = false;
  bool firstRun = true;
  bool quitPosted = false;
  bool quitReceived = false;                       // the pump took the quit message this run
  std::chrono::steady_clock::time_point quitTime;  // ... when it took it
  bool runtimeChecks = true;
  PendingLaunch launch;
  bool runningGamePathKept = false;
  std::string runningGamePath;
  bool launchArgsGiven = false;
  std::string launchArgs;
};
extern RunLoopState g_runLoop;

// 1 while the frame loop runs: set by Run_Start, cleared by InitRunGlobals, by the message
// pump on the quit message and by the frame tick on a stop request.
extern bool& g_RunFlag;
// Set when the run that just ended asks for another run in this process.
extern bool& g_RestartFlag;
// Set when this run was started by another game's launch with a return path: a failed load
// then ends the game instead of the process, and external libraries are not called.
extern bool& g_LaunchedGame;
// True until the first run has ended (qxg_player_restarted reads its opposite).
extern bool& g_FirstRun;

// Hands every waiting window message to the window; on the quit message stops pumping and
// clears the run flag.
void ProcessMessages();
// Posts the quit message: the next ProcessMessages clears the run flag.
void PostQuit();
// True once ProcessMessages has taken the quit message in this run (the window was closed, a stop
// signal came, a fatal error stopped the run); InitRunGlobals clears it.
bool Run_QuitReceived();
// True once the quit message was taken more than kStopGraceMs ago: code still running then is
// code that will not end on its own (a script's endless loop), which the interpreter ends at its
// next counted branch. Code that finishes within the grace (the step that was running, the game
// end events) runs whole.
constexpr int kStopGraceMs = 1000;
bool Run_StopOverdue();
// Starts the grace again, for the game end that follows a stop: its events get their own second.
void Run_RenewStopGrace();
// Forgets the quit message, posted or taken: a new run starts (InitRunGlobals).
void Run_ForgetQuit();

// What qxg_player_run stores: the game to run next, the save folder it names and the path to
// return to (the running game; null or "": none). The frame tick stops the run while a launch
// is pending, and RunnerCheckRestart turns it into the next run's command line.
void Runner_SetPendingLaunch(const char* gamePath, const char* saveFolder, const char* returnPath);
bool Runner_LaunchPending();

// The path of the game that ran first in this process, kept for a later game launch (the path a
// launched game returns to); null before a game was loaded.
void Runner_KeepRunningGamePath(const char* path);
const char* Runner_RunningGamePath();

// The launch arguments of an "ozplayer:" token, kept by the command line's parse for
// qxg_player_launch_args; null when none was given.
void CommandLine_KeepLaunchArgs(const std::string& args);
const char* CommandLine_LaunchArgs();

// The run-time checks switch (on at start-up; ozl_release_mode turns it): the grid accessors
// and the vertex-writing built-ins follow it.
void SetRuntimeChecks(bool on);
bool Runner_RuntimeChecks();

// The vertex-buffer method that "-multivb" and "-novb" choose (and options.ini then may not).
enum class VertexBufferChoice : int8_t { NotChosen = -1, Several = 1, None = 2 };

// The run options set by ParseCommandLine.
struct RunOptions {
  bool debugMode = false;                 // "-debug", only while no game file is known
  bool trace = false;                     // "-trace"
  bool noErrors = false;                  // "-noerrors": no error dialog for the rest of the run
  bool audioOff = false;                  // "-noaudio"
  bool inAWindow = false;                 // "-inawindow"
  bool recording = false;                 // "-record"
  bool playback = false;                  // "-playback"
  std::string recordFile;                 // the "-record" or "-playback" file
  bool noExternalLibraries = false;       // "-steam" (as header info flag 0x1000)
  bool softwareVertexProcessing = false;  // "-software"
  bool intelWorkarounds = false;          // "-intel"
  bool networkDebug = false;              // "-networkdebug"
  bool vanillaGFX = false;                // "-vanillaGFX"
  bool headless = false;                  // "-headless"
  std::string outputFile;                 // "-output": the message console's file
  std::string debugOutputFile;            // "-debugoutput": the runner log's file
  std::string profileDumpFile;            // "-profiledump" file
  int profileDumpPeriod = 0;              // "-profiledump" seconds between dumps; 0: at the end only
  bool sleepMarginGiven = false;          // "-sleepmargin": options.ini may not change it
  VertexBufferChoice vertexBuffers = VertexBufferChoice::NotChosen;
  bool compressTextures = false;   // "-compresstextures"
  bool manualVSync = false;        // "-manualvsync": the frame never sleeps
  bool noDirectInput = false;      // "-nodirectinput"
  uint32_t debugOverlayFlags = 0;  // 2 after "-debug"; bit 0x10 by "-audiodebug"
};
extern RunOptions g_RunOptions;

// The kept tokens: the count, and token index ("" outside 0..count-1). Token 0 is the
// program's own path as the system passed it.
int CommandLine_ParameterCount();
const char* CommandLine_Parameter(int index);
// Keeps a token for parameter_string (the command line's parse calls it); Clear empties the list.
void CommandLine_KeepParameter(const std::string& token);
void CommandLine_ClearParameters();

// The run globals, set by InitRunGlobals at the start of every run.
struct RunGlobals {
  std::string captionScore;    // caption_score
  std::string captionLives;    // caption_lives
  std::string captionHealth;   // caption_health
  bool showScore = true;       // show_score
  bool showLives = false;      // show_lives
  bool showHealth = false;     // show_health
  double score = 0.0;          // score
  double lives = -1.0;         // lives
  double health = 100.0;       // health
  int32_t transitionKind = 0;  // transition_kind
  int32_t cursorSprite = -1;   // cursor_sprite
  int32_t viewCurrent = 0;     // view_current
  int32_t gameId = 0;          // game_id
  // The application surface: the marker while it is not created, its wanted and actual sizes.
  uint32_t applicationSurface = kApplicationSurfaceNotCreated;
  int32_t applicationSurfaceWantedWidth = -1;
  int32_t applicationSurfaceWantedHeight = -1;
  int32_t applicationSurfaceWidth = -1;
  int32_t applicationSurfaceHeight = -1;
  bool applicationSurfaceDrawEnabled = true;       // application_surface_draw_enable
  bool applicationSurfaceEnabled = true;           // application_surface_enable
  bool applicationSurfaceResizeRequested = false;  // surface_resize of it; the room drawing acts on it

  static constexpr uint32_t kApplicationSurfaceNotCreated = 0xFEEEDEAD;
};
extern RunGlobals g_RunGlobals;
