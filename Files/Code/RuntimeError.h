#pragma once
// The run-time error exit of compiled code, built-ins and the value model.

// Formats the message (cut at 1024 bytes), reports it as a fatal error and ends the process
// with exit code 1. It returns to the caller only while errors are being collected (the
// debugger's watch evaluation), while a test has installed a handler, or after asking a
// launching game to end; the caller then goes on with a neutral value (0, null, undefined).
[[gnu::format(printf, 1, 2)]] void VM_RuntimeError(const char* format, ...);

// Test seam: while a handler is installed, each error text goes to it and VM_RuntimeError
// returns, as it does while errors are collected. Returns the previous handler.
using RuntimeErrorHandler = void (*)(const char* text);
RuntimeErrorHandler VM_SetRuntimeErrorHandler(RuntimeErrorHandler handler);

// The error-collection flag (set by the debugger's watch evaluation) and the error-seen flag.
extern bool g_VMErrorCollecting;
extern bool g_VMErrorSeen;
