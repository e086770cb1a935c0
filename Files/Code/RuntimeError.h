#pragma once
// The run-time error exit of compiled code, built-ins and the value model.

// Formats the message (cut at 1024 bytes), reports it as a fatal error through Error_Report
// (with the trace chain) and ends the process with exit code 1, or, in a game launched by
// another game that the runner returns to, requests the end of the game (Error_EndAfterFatal).
// It returns to the caller only then, while errors are being collected (the debugger's watch
// evaluation) or while a test has installed a handler; the caller then goes on with a neutral
// value (0, null, undefined).
[[gnu::format(printf, 1, 2)]] void VM_RuntimeError(const char* format, ...);

// Test seam: while a handler is installed, each error text goes to it (and to nothing else) and
// VM_RuntimeError returns, as it does while errors are collected. Returns the previous handler.
using RuntimeErrorHandler = void (*)(const char* text);
RuntimeErrorHandler VM_SetRuntimeErrorHandler(RuntimeErrorHandler handler);

// The error-collection flag (set by the debugger's watch evaluation: errors are then collected
// instead of reported) and the error-seen flag (set by an exit while collecting; cleared by
// Code_Execute before it runs code).
extern bool g_VMErrorCollecting;
extern bool g_VMErrorSeen;

// The current error text: the last message VM_RuntimeError formatted, or what a caller set
// (a failed script wraps it as "In script %s:\n%s"). Empty at start.
const char* VM_GetErrorText();
void VM_SetErrorText(const char* text);
