/*
 * Keeps the frame loop's flags, the stop request, the queued launch and the command line's tokens,
 * nearly all in one record that the flag names refer into, so a write through either is seen by
 * both. A stop takes two stages: PostQuit marks it, and the next ProcessMessages clears the run
 * flag and stamps the time from which Run_StopOverdue measures the grace.
 */
#include "Files/Run/RunState.h"

#include <vector>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Vertex.h"
#include "host/window/Window.h"

RunLoopState g_runLoop;
bool& g_RunFlag = g_runLoop.runFlag;
bool& g_RestartFlag = g_runLoop.restartFlag;
bool& g_LaunchedGame = g_runLoop.launchedGame;
bool& g_FirstRun = g_runLoop.firstRun;

RunOptions g_RunOptions;
RunGlobals g_RunGlobals;

namespace {
std::vector<std::string> g_parameters;
}  // namespace

void ProcessMessages() {
  if (IWindowBackend* backend = HostWindow_Backend()) backend->PumpMessages();
  // Tested after the pump, so a quit posted while messages are handled takes effect in this same
  // call, and one posted without a window backend still counts.
  if (g_runLoop.quitPosted) {
    g_runLoop.quitPosted = false;
    g_RunFlag = false;
    // A repeated quit leaves the first time standing; otherwise repeated close requests would keep
    // pushing the grace back.
    if (!g_runLoop.quitReceived) g_runLoop.quitTime = std::chrono::steady_clock::now();
    g_runLoop.quitReceived = true;
  }
}

void PostQuit() { g_runLoop.quitPosted = true; }

bool Run_QuitReceived() { return g_runLoop.quitReceived; }

void Run_ForgetQuit() {
  g_runLoop.quitPosted = false;
  g_runLoop.quitReceived = false;
}

void Run_RenewStopGrace() {
  if (g_runLoop.quitReceived) g_runLoop.quitTime = std::chrono::steady_clock::now();
}

bool Run_StopOverdue() {
  // quitTime means nothing until a quit was taken, so that is tested first. At 999 ms this is
  // false, at 1000 ms true.
  return g_runLoop.quitReceived &&
         std::chrono::steady_clock::now() - g_runLoop.quitTime >= std::chrono::milliseconds(kStopGraceMs);
}

void Runner_SetPendingLaunch(const char* gamePath, const char* saveFolder, const char* returnPath) {
  PendingLaunch& launch = g_runLoop.launch;
  // A null path withdraws a queued launch, while an empty one still counts as pending.
  launch.pending = gamePath != nullptr;
  launch.gamePath = gamePath ? gamePath : "";
  launch.saveFolder = saveFolder ? saveFolder : "";
  launch.returnPath = returnPath ? returnPath : "";
}

bool Runner_LaunchPending() { return g_runLoop.launch.pending; }

void Runner_KeepRunningGamePath(const char* path) {
  g_runLoop.runningGamePath = path ? path : "";
  g_runLoop.runningGamePathKept = path != nullptr;
}

const char* Runner_RunningGamePath() {
  return g_runLoop.runningGamePathKept ? g_runLoop.runningGamePath.c_str() : nullptr;
}

void CommandLine_KeepLaunchArgs(const std::string& args) {
  g_runLoop.launchArgs = args;
  g_runLoop.launchArgsGiven = true;
}

const char* CommandLine_LaunchArgs() { return g_runLoop.launchArgsGiven ? g_runLoop.launchArgs.c_str() : nullptr; }

void SetRuntimeChecks(bool on) {
  g_runLoop.runtimeChecks = on;
  DS_SetGridAccessors(on);
  VertexBuffer_SetChecked(on);
}

bool Runner_RuntimeChecks() { return g_runLoop.runtimeChecks; }

int CommandLine_ParameterCount() { return static_cast<int>(g_parameters.size()); }

const char* CommandLine_Parameter(int index) {
  if (index < 0 || index >= static_cast<int>(g_parameters.size())) return "";
  return g_parameters[static_cast<size_t>(index)].c_str();
}

void CommandLine_KeepParameter(const std::string& token) { g_parameters.push_back(token); }
void CommandLine_ClearParameters() { g_parameters.clear(); }
