#include "Files/Debug/Debugger.h"

#include <chrono>
#include <cstdio>

bool g_DebugAttached = false;

namespace {
void SayNotBuilt() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "DEBUG: the remote debugger is not built yet; its hooks stay idle\n");
}
}  // namespace

bool Debug_IsConnected() { return false; }
void Debug_InitRemoteInterface() { SayNotBuilt(); }
Debug_StepState g_DebugStep;

namespace {
DebugPauseHook g_pauseHook = nullptr;
DebugTickHook g_tickHook = nullptr;
DebugClock g_clock = nullptr;
}  // namespace

void TickDebugger() {
  if (g_tickHook) g_tickHook();
}
void Debug_PauseAndWait(const char* text) {
  if (g_pauseHook) {
    g_pauseHook(text);
    return;
  }
  SayNotBuilt();
}
DebugPauseHook Debug_SetPauseHook(DebugPauseHook hook) {
  const DebugPauseHook previous = g_pauseHook;
  g_pauseHook = hook;
  return previous;
}
DebugTickHook Debug_SetTickHook(DebugTickHook hook) {
  const DebugTickHook previous = g_tickHook;
  g_tickHook = hook;
  return previous;
}
DebugClock Debug_SetClock(DebugClock clock) {
  const DebugClock previous = g_clock;
  g_clock = clock;
  return previous;
}
int64_t Debug_Now() {
  if (g_clock) return g_clock();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
void Debug_SendText(const char* text) {}
void Debug_WriteOutput(IBuffer* /*buffer*/) { SayNotBuilt(); }
void Debug_WriteSurfaceIds(IBuffer* /*buffer*/, bool /*flag*/) { SayNotBuilt(); }
void Debug_WriteErrorText(IBuffer* /*buffer*/) { SayNotBuilt(); }

void ProcessDebugPacket(qxSocket* /*socket*/, IBuffer* /*reply*/, const uint8_t* /*bytes*/, int /*size*/) {
  SayNotBuilt();
}
void Debug_SetConnected(bool /*connected*/) { SayNotBuilt(); }
void Debug_SetPaused(bool /*paused*/) { SayNotBuilt(); }
void Debug_ClearBreakpoints() { SayNotBuilt(); }
void Debug_DestroyPingSocket() { SayNotBuilt(); }
