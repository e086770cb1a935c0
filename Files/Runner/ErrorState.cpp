#include "Files/Runner/Error.h"

#include <cstdio>
#include <cstdlib>

// The error routine's own state and the forwarding to the installed reporter. This file is in
// the base band: it names nothing above it, so every module can report.

CurrentEvent g_CurrentEvent;

namespace {

struct ErrorState {
  bool abort = false;
  bool occurred = false;
  std::string lastError;
  IErrorReporter* reporter = nullptr;
};
ErrorState g_error;

}  // namespace

IErrorReporter* Error_SetReporter(IErrorReporter* reporter) {
  IErrorReporter* const previous = g_error.reporter;
  g_error.reporter = reporter;
  return previous;
}

std::string Error_ComposeReport(const char* text, bool fatal) {
  if (g_error.reporter) return g_error.reporter->ComposeReport(text, fatal);
  return text ? text : "";
}

void Error_Report(const char* text, bool fatal) {
  if (g_error.abort) return;
  Error_Show(Error_ComposeReport(text, fatal).c_str(), fatal);
}

void Error_Show(const char* report, bool fatal) {
  if (g_error.abort) return;
  if (g_error.reporter) {
    g_error.reporter->Show(report, fatal);
    return;
  }
  // No shell to show it: the report must still be seen and remembered.
  g_error.lastError = report ? report : "";
  std::fprintf(stderr, "ERROR!!! :: %s\n", g_error.lastError.c_str());
  g_error.occurred = true;
  if (fatal) g_error.abort = true;
}

void Error_EndAfterFatal(int exitCode) {
  if (g_error.reporter && g_error.reporter->EndGameInsteadOfProcess()) return;
  std::fflush(stdout);
  std::exit(exitCode);
}

bool Error_Occurred() { return g_error.occurred; }
void Error_SetOccurred(bool occurred) { g_error.occurred = occurred; }
const char* Error_LastText() { return g_error.lastError.c_str(); }
void Error_SetLastText(const char* text) { g_error.lastError = text ? text : ""; }
bool Error_AbortUnderWay() { return g_error.abort; }
void Error_BeginAbort() { g_error.abort = true; }
void Error_ClearAbort() { g_error.abort = false; }

void Error_Reset() {
  g_error.abort = false;
  g_error.lastError.clear();
}
