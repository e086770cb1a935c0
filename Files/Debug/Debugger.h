#pragma once
#include <cstdint>
#include <string>
// The remote debugger's side of the runtime: its server (made only by Debug_CreateServer, which
// nothing in the runner calls, so the debugger stays dormant), the connection state, the
// per-frame tick, the pause that replaces the error dialog while connected, the packets a
// debugger sends and their replies, and the copy of console text sent to it.

// g_DebugAttached (in the module's record, DebugModule.h) is set while a debugger is connected;
// it selects the interpreter's debugging loop.

bool Debug_IsConnected();
// The empty start hook of the remote interface.
void Debug_InitRemoteInterface();
// The per-frame tick: polls the connection and handles requests.
void TickDebugger();
// Pauses for the debugger and serves it until it resumes (0) or asks for a step (1). An error's
// text becomes the pending error text the interpreter-state reply sends once.
int Debug_PauseAndWait(const char* text = nullptr);
// Sends log text to a connected debugger.
void Debug_SendText(const char* text);

class qxSocket;
class qxServer;
class IBuffer;
struct ScriptValue;

// The remote debugger's blocks inside the interpreter-state block (Debug_WriteVMState): its
// captured console output (after the globals), the surface ids (switched by the flag) and the
// pending error text. Its connection fills them; until then they write nothing.
void Debug_WriteOutput(IBuffer* buffer);
void Debug_WriteSurfaceIds(IBuffer* buffer, bool flag);
void Debug_WriteErrorText(IBuffer* buffer);

// The debugger's side of its server's sockets.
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
};  // g_DebugStep, in the module's record (DebugModule.h)

// What the pause and the tick do, for the remote debugger to install (and tests): null puts
// back the idle hooks. Each returns the one it replaced.
using DebugPauseHook = void (*)(const char* text);  // replaces the serving pause when set
using DebugTickHook = void (*)();
DebugPauseHook Debug_SetPauseHook(DebugPauseHook hook);
DebugTickHook Debug_SetTickHook(DebugTickHook hook);
// The microsecond clock the debugging loop reads; null puts back the steady clock.
using DebugClock = int64_t (*)();
DebugClock Debug_SetClock(DebugClock clock);
int64_t Debug_Now();

// A debugger server on the port (0: any), listening on 127.0.0.1 only: 0, or the failing step's
// negative result. Debug_DestroyServer drops it and every client.
int Debug_CreateServer(int port, int maxClients);
void Debug_DestroyServer();
// The port the server listens on, 0 without one.
int Debug_ServerPort();
// The server, or null.
qxServer* Debug_Server();

// Writes a debugger string: u32 length with the zero, the bytes and the zero; null goes as
// "<null>".
void Debug_WriteString(IBuffer* buffer, const char* text);
// The read commands' payload (1, 7, 8, 10, 11, 12, 13, 16, 17, 18) from the request bytes after
// the command word; the number of request bytes consumed. Others print a line and write nothing.
int Debug_ReadCommand(int32_t command, IBuffer* reply, const uint8_t* request, int size);

// The module's switches and figures that the runner never sets (tests do).
struct DebuggerSwitches {
  bool startHold = false;  // the first room waits for a resume
  bool capture = false;    // console messages are kept for the debugger
  bool ping = false;       // announce the game to a debugger
  std::string pingHost;    // where the announcement goes
  int32_t pingPort = 0;
  int32_t pingSocket = -1;  // the socket-table slot whose socket sends it
};
DebuggerSwitches& Debug_Switches();
bool Debug_IsPaused();
bool Debug_FramePacing();
// The capture: appended while the capture switch is on (any thread).
void Debug_AppendOutput(const char* text);
// Serves the debugger from a thread while a modal dialog holds the main thread.
void Debug_StartPollThread();
void Debug_StopPollThread();
void Debug_Step(int32_t mode);
void Debug_PickInstanceUnderMouse();
// Announces the game to a debugger, at most every half second, from the ping socket's slot.
void Debug_Ping();
// Runs one patched watch (size bytes of code; its .ds strings are the table VM_SetDebugStrings
// published) with errors collected, as the paused execution's self, other and locals, or as the
// dummy instance (id 0) outside any execution: the value, or the string "Unable to evaluate"
// when it fails. No dialog, no report; the collection switch and the dialog option come back.
void Debug_EvaluateWatchCode(const char* text, const uint8_t* code, int32_t size, ScriptValue* result);
// The object model collector's roots that the debugger holds: the watches' stand-in instance,
// which is in no room but keeps what watches between frames store in its variables.
void Debug_MarkRoots(uint8_t* marks, int length);
// Command 2: the game's structure, written into reply from its start and sent on the link
// (Files/Debug/DebugGameData.cpp).
void Debug_SendGameStructure(qxSocket* link, IBuffer* reply);
// Back to the state of a fresh run (tests).
void Debug_Reset();
