#include "Files/Debug/Debugger.h"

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
void TickDebugger() {}
void Debug_PauseAndWait(const char* text) { SayNotBuilt(); }
void Debug_SendText(const char* text) {}

void ProcessDebugPacket(qxSocket* /*socket*/, IBuffer* /*reply*/, const uint8_t* /*bytes*/, int /*size*/) {
  SayNotBuilt();
}
void Debug_SetConnected(bool /*connected*/) { SayNotBuilt(); }
void Debug_SetPaused(bool /*paused*/) { SayNotBuilt(); }
void Debug_ClearBreakpoints() { SayNotBuilt(); }
void Debug_DestroyPingSocket() { SayNotBuilt(); }
