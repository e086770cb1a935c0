#pragma once
#include <cstdint>
// The remote debugger's hooks into the runtime: the connection state, the per-frame tick, the
// pause that replaces the error dialog while connected, and the copy of log text sent to it.
// This game never starts the debugger, so the hooks stay idle. Not built yet: the first call of
// a hook says so once on stderr; none connects.
#include <cstdint>

// Set while a debugger is connected; selects the interpreter's debugging loop.
extern bool g_DebugAttached;

bool Debug_IsConnected();
// The empty start hook of the remote interface.
void Debug_InitRemoteInterface();
// The per-frame tick: polls the connection and handles requests.
void TickDebugger();
// Shows the text in the debugger in place of the error dialog and waits to be resumed.
void Debug_PauseAndWait(const char* text);
// Sends log text to a connected debugger.
void Debug_SendText(const char* text);

class qxSocket;
class IBuffer;

// The remote debugger's blocks inside the interpreter-state block (Debug_WriteVMState): its
// captured console output (after the globals), the surface ids (switched by the flag) and the
// pending error text. Its connection fills them; until then they write nothing.
void Debug_WriteOutput(IBuffer* buffer);
void Debug_WriteSurfaceIds(IBuffer* buffer, bool flag);
void Debug_WriteErrorText(IBuffer* buffer);

// The debugger's side of its server's sockets. Not built yet: each says so once and does nothing.
// A debugger packet (magic 0xBE11C0DE) that arrived on a debugger client: the reply goes into
// reply, which the caller has moved back to its start.
void ProcessDebugPacket(qxSocket* socket, IBuffer* reply, const uint8_t* bytes, int size);
void Debug_SetConnected(bool connected);
void Debug_SetPaused(bool paused);
void Debug_ClearBreakpoints();
void Debug_DestroyPingSocket();
// The debugging loop's step state, written by the remote debugger (and by tests): the step mode
// (-1 none, 0 into, 1 over, 2 out), the unit, source text, line and call depth where the step
// started, the pause request, the last time the debugger was serviced (microseconds) and the
// loop's instruction counter. The loop sets the mode back to -1 and clears the request when it
// stops.
struct Debug_StepState {
  int32_t mode = -1;
  const void* unit = nullptr;  // the code buffer the step started in
  const char* source = nullptr;
  int32_t line = -1;
  int32_t depth = 0;
  bool pauseRequested = false;
  int64_t lastService = 0;
  int32_t instructionCounter = 0;
};
extern Debug_StepState g_DebugStep;

// What the pause and the tick do, for the remote debugger to install (and tests): null puts
// back the idle hooks. Each returns the one it replaced.
using DebugPauseHook = void (*)(const char* text);
using DebugTickHook = void (*)();
DebugPauseHook Debug_SetPauseHook(DebugPauseHook hook);
DebugTickHook Debug_SetTickHook(DebugTickHook hook);
// The microsecond clock the debugging loop reads; null puts back the steady clock.
using DebugClock = int64_t (*)();
DebugClock Debug_SetClock(DebugClock clock);
int64_t Debug_Now();
