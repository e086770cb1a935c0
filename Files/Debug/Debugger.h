#pragma once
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

// The debugger's side of its server's sockets. Not built yet: each says so once and does nothing.
// A debugger packet (magic 0xBE11C0DE) that arrived on a debugger client: the reply goes into
// reply, which the caller has moved back to its start.
void ProcessDebugPacket(qxSocket* socket, IBuffer* reply, const uint8_t* bytes, int size);
void Debug_SetConnected(bool connected);
void Debug_SetPaused(bool paused);
void Debug_ClearBreakpoints();
void Debug_DestroyPingSocket();
