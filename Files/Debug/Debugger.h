#pragma once
// The remote debugger's hooks into the runtime: the connection state, the per-frame tick, the
// pause that replaces the error dialog while connected, and the copy of log text sent to it.
// This game never starts the debugger, so the hooks stay idle. Not built yet: the first call of
// a hook says so once on stderr; none connects.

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
