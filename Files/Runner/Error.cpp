/*
 * Turns an error text into a report that names where the error happened, shows or logs it, and
 * stops the run when it is fatal. Composing comes first and draws on the current event, the
 * running bytecode unit and the trace chain; showing is a separate step that takes the finished
 * text. The base error routine reaches both through one reporter object, once that is installed.
 * The dialog's text stays in a shared form that outlives the dialog.
 */
#include "Files/Runner/ErrorReporter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Trace.h"
#include "Files/Debug/Debugger.h"
#include "Files/Function/Function_Game.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/IO/IO_State.h"
#include "Files/Object/EventName.h"
#include "Files/Object/Object.h"
#include "Files/Options/GameOptions.h"
#include "Files/Run/Run.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Support/ErrorDialog.h"
#include "Files/Timeline/Timeline.h"
#include "Files/VM/VM.h"
#include "Win32/WinMain.h"

namespace {

constexpr int kTraceBytes = 32768;
constexpr const char* kHashRule =
    "############################################################################################\n";
constexpr const char* kDashRule =
    "--------------------------------------------------------------------------------------------\n";
constexpr int kDialogRuleLength = 43;
constexpr int kDialogTabBlanks = 7;

ErrorForm g_form;

// The message naming where the error happened (at most kErrorMessageBytes).
std::string ComposeMessage(const char* text, bool fatal) {
  const char* const prefix = fatal ? "FATAL " : "";
  const char* const body = text ? text : "";
  // The stored action counts from 0 and the report from 1, so a stored 2 prints as action number
  // 3.
  int action = g_CurrentEvent.action + 1;
  // Bytecode event units carry their action number at the end of their name.
  int32_t pc = 0;
  const CCode* const unit = VM_RunningUnit(&pc);
  if (unit && unit->m_debugLines && unit->m_name && std::strncmp(unit->m_name, "ozl_Object", 10) == 0) {
    const char* digits = unit->m_name + std::strlen(unit->m_name);
    while (digits > unit->m_name && std::isdigit(static_cast<unsigned char>(digits[-1]))) --digits;
    // A name ending in "_12" gives 12, used without adding 1; a name without trailing digits keeps
    // the number from the event.
    if (*digits) action = std::atoi(digits);
  }
  std::string message;
  if (g_CurrentEvent.type == kEventContextShader) {
    message = g_CurrentEvent.fragmentShader ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                            : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
    message += g_CurrentEvent.shaderName ? g_CurrentEvent.shaderName : "";
    message += "\n\n\n";
    message += body;
    message += "\n";
  } else {
    // Only the head is limited to this buffer, so long names are cut there; the error text is
    // appended to the string afterwards.
    char head[512];
    if (g_CurrentEvent.type == kEventTypeTimeline) {
      std::snprintf(head, sizeof head, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n", prefix,
                    action, g_CurrentEvent.number, TimeLine_Name(g_CurrentEvent.objectIndex));
    } else {
      const char* const objectName = Object_Name(g_CurrentEvent.objectIndex);
      std::snprintf(head, sizeof head, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n", prefix, action,
                    Event_Description(g_CurrentEvent.type, g_CurrentEvent.number), objectName ? objectName : "");
    }
    message = head;
    message += body;
  }
  // The cut comes before the rules and the trace are added, so a very long error text cannot push
  // the trace out of the report.
  if (message.size() > static_cast<size_t>(kErrorMessageBytes)) message.resize(kErrorMessageBytes);
  return message;
}

std::string ComposeFullReport(const char* text, bool fatal) {
  char trace[kTraceBytes];
  // The rule is written first because the chain is appended to what the buffer already holds.
  std::snprintf(trace, sizeof trace, "%s", kDashRule);
  Trace_AppendChain(trace, sizeof trace);

  std::string report = kHashRule;
  report += ComposeMessage(text, fatal);
  report += "\n";
  // Bytecode: the running unit, and its line when the debug side file gave it one.
  int32_t pc = 0;
  if (const CCode* const unit = VM_RunningUnit(&pc)) {
    const char* const name = unit->m_name ? unit->m_name : "";
    char where[512];
    if (unit->m_debugLines) {
      // A "#line" directive of the source names the file its lines are from.
      report += VM_DescribeSourceLine(name, unit->m_debugLines, unit->m_source, pc);
    } else {
      std::snprintf(where, sizeof where, "at %s\n", name);
      report += where;
    }
  }
  report += kHashRule;
  report += trace;
  return report;
}

// A launched game that the runner returns to ends its game and lets the call return.
bool EndLaunchedGame() {
  if (!g_LaunchedGame) return false;
  Game_End();
  return true;
}

// The fatal flag can be raised twice before it is acted on: by the game's option, which also takes
// Ignore away from the dialog, and by the player choosing Abort.
void ShowReport(const char* report, bool fatal) {
  if (Option_IsSet(OPTION_ABORT_ON_ALL_ERRORS)) fatal = true;
  if (!g_RunOptions.headless) {
    GR_D3D_LeaveFullscreen();
    // "-noerrors" keeps the dialog away for the whole run; the game's own option is set back to
    // "shown" by every chunk walk.
    if (Option_ErrorsShown() && !g_RunOptions.noErrors) {
      if (Error_ShowDialog(report, !fatal)) fatal = true;
    }
  }
  IO_Clear();
  // Stored before logging, since both outputs below print the stored text. While errors are being
  // collected nothing is logged, but the text and the occurred flag are still set.
  Error_SetLastText(report);
  if (!g_VMErrorCollecting) {
    if (g_MessageConsole) g_MessageConsole->Output("ERROR!!! :: %s\n", Error_LastText());
    // A headless run shows no dialog and prints no log: standard error is where it is seen.
    if (g_RunOptions.headless) std::fprintf(stderr, "ERROR!!! :: %s\n", Error_LastText());
  }
  Error_SetOccurred(true);
  if (fatal) {
    // From here the base routine drops further reports, so errors raised before the run ends bring
    // up no second dialog.
    Error_BeginAbort();
    NewRoom = kNewRoomStopRun;
    PostQuit();
  }
}

class ShellErrorReporter final : public IErrorReporter {
 public:
  std::string ComposeReport(const char* text, bool fatal) override { return ComposeFullReport(text, fatal); }
  void Show(const char* report, bool fatal) override { ShowReport(report, fatal); }
  bool EndGameInsteadOfProcess() override { return EndLaunchedGame(); }
};
// Static because the base keeps only a pointer to it and does not own it.
ShellErrorReporter g_reporter;

}  // namespace

void Error_InstallReporter() { Error_SetReporter(&g_reporter); }

std::string Error_DialogText(const char* text) {
  std::string out = "\r\n";
  out.append(kDialogRuleLength, '_');
  out += "\r\n";
  for (const char* p = text ? text : ""; *p; ++p) {
    const char c = *p;
    if (c == '\r' || c == '\n') {
      // Two line-end characters in a row count as one pair whatever their order, so "\n\n\n"
      // becomes two line ends. Reading p[1] stays in range because p is not yet at the terminator.
      if (p[1] == '\r' || p[1] == '\n') ++p;  // the pair is one line end
      out += "\r\n";
    } else if (c == '\t') {
      out.append(kDialogTabBlanks, ' ');
    } else {
      out += c;
    }
  }
  return out;
}

bool Error_ShowDialog(const char* text, bool ignoreAllowed) {
  GR_D3D_LeaveFullscreen();
  g_form.text = Error_DialogText(text);
  g_form.ignoreAllowed = ignoreAllowed;
  // With a debugger connected the pause replaces the dialog and counts as no abort; an error that
  // was already fatal still stops the run, because ShowReport keeps its own flag.
  if (Debug_IsConnected()) {
    Debug_PauseAndWait(g_form.text.c_str());
    return false;
  }
  return ErrorDialog_Run(g_form.text.c_str(), ignoreAllowed) == ErrorDialogChoice::Abort;
}

const ErrorForm& Error_Form() { return g_form; }

void Error_CreateForm() { g_form = ErrorForm{}; }
