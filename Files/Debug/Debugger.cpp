#include "Files/Debug/Debugger.h"

#include <cstdio>

#include "Files/Debug/Profiler.h"

bool g_DebugAttached = false;

namespace {
void SayNotBuilt() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "DEBUG: the remote debugger and profiler are not built yet; their hooks stay idle\n");
}
}  // namespace

bool Debug_IsConnected() { return false; }
void Debug_InitRemoteInterface() { SayNotBuilt(); }
void TickDebugger() {}
void Debug_PauseAndWait(const char* text) { SayNotBuilt(); }
void Debug_SendText(const char* text) {}

namespace Profiler {
bool IsRunning() { return false; }
void Push(int category, int id) { SayNotBuilt(); }
void Pop() { SayNotBuilt(); }
void PopIfActive() {}
void BeginFrame() {}
void EndFrame() {}
void Finish() {}
void StartCapture(const char* file, int frames) { SayNotBuilt(); }
void WriteDump() {}
int64_t OwnFrameTimeUs() { return 0; }
}  // namespace Profiler
