#include "Files/Run/MainLoop.h"

#include "Files/Code/Console.h"
#include "Files/Code/RuntimeRandom.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/IO/IO_State.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Sound.h"
#include "Platform/MemoryManager.h"
#include "Win32/Window.h"

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
// A frame never waits longer than a second, whatever its rate.
constexpr float kLongestFrameWaitUs = 1000000.0f;
constexpr int kDefaultRate = 60;  // no room, or a version-2 game in real time
constexpr uint32_t kTimingWaitColour = 0xFF804040;
constexpr int kProfilerScopeTimingWait = 20;

// The frame loop's timing: the wait, the frame rate and its count, the step's delta time.
struct MainLoopState {
  int64_t lastWaitTime = 0;  // clock at the end of the previous frame's wait
  int64_t sleepTime = 0;
  int frameRate = kDefaultRate;
  int64_t fpsSecondStart = 0;
  int framesThisSecond = 0;
  int fps = 0;
  int64_t stepStartTime = 0;
  int64_t deltaTime = 0;
  bool waitingEnabled = true;
};
MainLoopState g_mainLoop;

int TargetRate() {
  if (GameHeader_Version2Mode()) {
    g_TimingSource.Update();
    if (g_TimingSource.TargetFPS() <= 0.0) return kDefaultRate;
    // A target below one frame a second would make a rate of 0 and a division by zero.
    const int rate = static_cast<int>(g_TimingSource.GetFPS());
    return rate < 1 ? 1 : rate;
  }
  int32_t speed = 0;
  if (!Run_CurrentRoomSpeed(&speed)) return kDefaultRate;
  if (speed <= 0) {
    speed = 1;
    Run_SetCurrentRoomSpeed(speed);
  }
  return speed;
}

// The countdown of a pending display change: the window follows the pending size for a few
// frames, then the device is reset.
void StepDisplayReset() {
  if (g_DisplayResetCountdown > 1) {
    GR_D3D_SyncWindowSize();
    --g_DisplayResetCountdown;
  } else if (g_DisplayResetCountdown == 1) {
    GR_D3D_ResetLost();
    g_DisplayResetCountdown = 0;
  }
}

// Acts on the room-change request; false when the run stops.
bool ActOnNewRoom() {
  switch (NewRoom) {
    case kNewRoomNone:
      return true;
    case kNewRoomEndGame:
    case kNewRoomStopRun:
      g_RunFlag = false;
      return false;
    case kNewRoomLoadGame:
      Run_LoadGame();
      return true;
    case kNewRoomRestartGame:
      Run_GameEnd();
      Gamepad_ReannounceAll();
      Run_GameStart();
      RuntimeRandom_Seed(kRuntimeSeed);
      return true;
    default:
      break;
  }
  if (NewRoom >= 0) {
    SwitchRoom(NewRoom);
  } else {
    // No script sets another request; a stray one is dropped instead of being taken for a room.
    g_RunnerLog->Output("RUN: [%d] is no room-change request; dropped\n", NewRoom);
    NewRoom = kNewRoomNone;
  }
  return true;
}

}  // namespace

int64_t MainLoop_SleepTime(int rate, int64_t elapsedUs) {
  double wait = static_cast<double>(kMicrosecondsPerSecond) / rate - static_cast<double>(elapsedUs);
  if (wait < 0.0) wait = 0.0;
  float waitUs = static_cast<float>(static_cast<int64_t>(wait));
  if (waitUs > kLongestFrameWaitUs) waitUs = kLongestFrameWaitUs;
  return static_cast<int64_t>(waitUs);
}

void MainLoop_Frame() {
  Profiler::BeginFrame();
  MemoryManager::Tick();

  int64_t now = Timing_Time();
  if (now < g_mainLoop.lastWaitTime) g_mainLoop.lastWaitTime = now;  // the clock went back

  g_mainLoop.frameRate = TargetRate();
  GR_D3D_SetTargetFrameRate(g_mainLoop.frameRate);

  int64_t frameElapsed = now - g_mainLoop.lastWaitTime;
  if (Profiler::IsRunning()) frameElapsed -= Profiler::PublishedOverhead();

  g_mainLoop.sleepTime = GameHeader_Version2Mode() && g_TimingSource.TargetFPS() <= 0.0
                             ? 0
                             : MainLoop_SleepTime(g_mainLoop.frameRate, frameElapsed);

  if (g_mainLoop.waitingEnabled) {
    if (g_RunOptions.manualVSync) g_mainLoop.sleepTime = 0;
    DebugTimer_Begin(kTimingWaitColour, "TimingWait");
    const bool profiling = Profiler::IsRunning();
    if (profiling) Profiler::Push(Profiler::kEngineScope, kProfilerScopeTimingWait);
    Timing_Wait(g_mainLoop.sleepTime);
    if (profiling) Profiler::Pop();
    DebugTimer_End();
  }

  if (!g_RunFlag) {  // the quit message arrived during the wait
    Profiler::EndFrame();
    return;
  }

  now = Timing_Time();
  g_mainLoop.lastWaitTime = now;
  if (now < g_mainLoop.fpsSecondStart) g_mainLoop.fpsSecondStart = now;
  if (now / kMicrosecondsPerSecond > g_mainLoop.fpsSecondStart / kMicrosecondsPerSecond) {
    g_mainLoop.fps = g_mainLoop.framesThisSecond;
    g_mainLoop.framesThisSecond = 0;
    g_mainLoop.fpsSecondStart = now;
  }
  ++g_mainLoop.framesThisSecond;

  SoundTick();

  if (!g_Paused) {
    StepDisplayReset();
    Start_Frame();
    const bool profiling = Profiler::IsRunning();
    if (profiling) Profiler::BeginStep();
    DoAStep();
    if (profiling) Profiler::EndStep();
    IO_DrawVirtualButtons();
    End_Frame(NewRoom < 0 && g_DrawingEnabled);
    if (Runner_LaunchPending()) NewRoom = kNewRoomStopRun;
    if (!ActOnNewRoom()) return;
  }

  Profiler::EndFrame();
  TickDebugger();
}

void Run_EnterMainLoop() {
  const int64_t now = Timing_Time();
  g_mainLoop.lastWaitTime = now;
  g_mainLoop.fpsSecondStart = now;
  g_mainLoop.stepStartTime = now;
  g_mainLoop.fps = 0;
  g_mainLoop.framesThisSecond = 0;
  ProcessMessages();
  g_RunnerLog->Output("**********************************.\n");
  g_RunnerLog->Output("Entering main loop.\n");
  g_RunnerLog->Output("**********************************.\n");
  MemoryManager::DumpStats("Current Memory Stats");
}

void MainLoop_StepStarted() {
  const int64_t now = Timing_Time();
  g_mainLoop.deltaTime = now - g_mainLoop.stepStartTime;
  g_mainLoop.stepStartTime = now;
}

int MainLoop_Fps() { return g_mainLoop.fps; }

int64_t MainLoop_DeltaTime() { return g_mainLoop.deltaTime; }

int MainLoop_FrameRate() { return g_mainLoop.frameRate; }

int64_t MainLoop_LastSleepTime() { return g_mainLoop.sleepTime; }

void MainLoop_SetWaitingEnabled(bool enabled) { g_mainLoop.waitingEnabled = enabled; }
