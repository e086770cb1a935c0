/*
 * Turns a formatted run-time error into one of three outcomes: a flag while errors are collected,
 * a call to an installed handler, or a fatal report followed by the exit step. The last two also
 * store the text for VM_GetErrorText.
 */
#include "Files/Code/RuntimeError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Code/RuntimeErrorExit.h"
#include "Files/Runner/Error.h"

bool g_VMErrorCollecting = false;
bool g_VMErrorSeen = false;

namespace {
RuntimeErrorHandler g_handler = nullptr;
constexpr int kErrorTextBytes = 1024;  // longer messages are cut to fit
char g_errorText[kErrorTextBytes] = "";
}  // namespace

RuntimeErrorHandler VM_SetRuntimeErrorHandler(RuntimeErrorHandler handler) {
  RuntimeErrorHandler previous = g_handler;
  g_handler = handler;
  return previous;
}

const char* VM_GetErrorText() { return g_errorText; }

void VM_SetErrorText(const char* text) { snprintf(g_errorText, sizeof g_errorText, "%s", text ? text : ""); }

void VM_RuntimeError(const char* format, ...) {
  if (g_VMErrorCollecting) {
    g_VMErrorSeen = true;
    return;
  }
  // Formatting into a local buffer lets an argument point at g_errorText, as when an earlier
  // message is wrapped.
  char text[kErrorTextBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A nested report (the collection flag set while formatting) leaves the error to the collector.
  if (g_VMErrorCollecting) return;
  VM_ReportFatal(text, 1);
}

// Does not test g_VMErrorCollecting; a direct call reports even during collection.
void VM_ReportFatal(const char* text, int exitCode) {
  VM_SetErrorText(text);
  if (g_handler) {
    g_handler(text);
    return;
  }
  Error_Report(text, true);
  Error_EndAfterFatal(exitCode);
}
