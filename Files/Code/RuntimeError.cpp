#include "Files/Code/RuntimeError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool g_VMErrorCollecting = false;
bool g_VMErrorSeen = false;

namespace {
RuntimeErrorHandler g_handler = nullptr;
constexpr int kErrorTextBytes = 1024;  // longer messages are cut to fit
}  // namespace

RuntimeErrorHandler VM_SetRuntimeErrorHandler(RuntimeErrorHandler handler) {
  RuntimeErrorHandler previous = g_handler;
  g_handler = handler;
  return previous;
}

void VM_RuntimeError(const char* format, ...) {
  if (g_VMErrorCollecting) {
    g_VMErrorSeen = true;
    return;
  }
  char text[kErrorTextBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_VMErrorCollecting) return;
  if (g_handler) {
    g_handler(text);
    return;
  }
  fprintf(stdout, "ERROR!!! :: %s\n", text);
  fflush(stdout);
  exit(1);
}
