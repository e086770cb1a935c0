#include "Files/Runner/Error.h"

#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Trace.h"

namespace {

constexpr int kMessageBytes = 32768;  // the message part of a report, NUL included
constexpr int kTraceBytes = 32768;
constexpr const char* kHashRule =
    "############################################################################################\n";
constexpr const char* kDashRule =
    "--------------------------------------------------------------------------------------------\n";

bool g_abort = false;
bool g_occurred = false;
std::string g_lastError;

}  // namespace

std::string Error_ComposeReport(const char* text, bool fatal) {
  std::string message = fatal ? "FATAL " : "";
  message += text ? text : "";
  if (message.size() > kMessageBytes - 1) message.resize(kMessageBytes - 1);

  char trace[kTraceBytes];
  std::strcpy(trace, kDashRule);
  Trace_AppendChain(trace, sizeof trace);

  std::string report = kHashRule;
  report += message;
  report += "\n";
  report += kHashRule;
  report += trace;
  return report;
}

void Error_Report(const char* text, bool fatal) {
  if (g_abort) return;
  Error_Show(Error_ComposeReport(text, fatal).c_str(), fatal);
}

void Error_Show(const char* report, bool fatal) {
  if (g_abort) return;
  g_lastError = report ? report : "";
  if (!g_VMErrorCollecting && g_MessageConsole) g_MessageConsole->Output("ERROR!!! :: %s\n", g_lastError.c_str());
  g_occurred = true;
  if (fatal) g_abort = true;
}

bool Error_Occurred() { return g_occurred; }
void Error_SetOccurred(bool occurred) { g_occurred = occurred; }
const char* Error_LastText() { return g_lastError.c_str(); }
void Error_SetLastText(const char* text) { g_lastError = text ? text : ""; }
bool Error_AbortUnderWay() { return g_abort; }

void Error_Reset() {
  g_abort = false;
  g_lastError.clear();
}
