#pragma once
// Run-time error reporting: every script error (a wrong argument, a missing variable, a failed
// look-up) from compiled code, built-ins and the engine ends here. The report names where the
// error happened (the current event and object, the timeline moment, or the shader being
// compiled) and the chain of compiled functions that led to it; it is logged, shown in the error
// dialog where the player may abort or ignore, and a fatal error (or an abort) stops the run at
// the end of the frame. Main thread only.
#include <cstdint>
#include <string>

// The current event context: written by the event dispatch (and the shader compiler, and the
// timeline moments), read by the report and by the event built-in variables.
struct CurrentEvent {
  int32_t type = 0;                  // event_type; kEventContextShader, or 100000 while a moment runs
  int32_t number = 0;                // event_number; the moment's step for a timeline
  int32_t objectIndex = -1;          // event_object; the timeline's index for a timeline moment
  int32_t action = 0;                // event_action, counting from 0
  const char* shaderName = nullptr;  // while a shader is compiled
  bool fragmentShader = false;       // the fragment (not the vertex) shader failed
};
extern CurrentEvent g_CurrentEvent;
// The event type while a shader is compiled.
constexpr int32_t kEventContextShader = -1;

// Longest report message, without its terminator.
constexpr int kErrorMessageBytes = 32767;

// The report of an error text (null counts as empty): a "#" rule, the message naming the place
// (with "FATAL " first when fatal), the rule again, then a "-" rule and one "called from" line
// per trace frame, innermost first. Without an installed reporter: the text as it is.
std::string Error_ComposeReport(const char* text, bool fatal);
// Composes the report and shows it (Error_Show), unless an abort is under way.
void Error_Report(const char* text, bool fatal);
// What follows the report of a fatal run-time error: a game launched by another game that the
// runner returns to has its end requested (Game_End) and the call returns, so the failing code
// goes on with a neutral value and the launcher runs again after the frame; any other run ends
// the process at once with exitCode (standard output flushed first).
void Error_EndAfterFatal(int exitCode);
// Shows a finished report: the game's abort-on-all-errors option makes it fatal; unless
// "-headless", full screen is left and, when errors are shown, the dialog runs (Abort only for
// a fatal error; Abort makes any error fatal); the input state is cleared; the report becomes
// the last error and is logged as "ERROR!!! :: %s\n" (unless errors are being collected); a
// fatal error starts the abort: the run stops at the end of the frame. Nothing while an abort
// is under way. Without an installed reporter the report goes to standard error, becomes the
// last error, and a fatal one starts the abort.
void Error_Show(const char* report, bool fatal);

// Composing a report names events, objects and timelines, and showing it leaves full screen,
// runs the dialog and stops the run: that needs the world and the shell, which sit above this
// file. The shell installs its reporter at start-up (Error_InstallReporter).
class IErrorReporter {
 public:
  virtual ~IErrorReporter() = default;
  virtual std::string ComposeReport(const char* text, bool fatal) = 0;
  virtual void Show(const char* report, bool fatal) = 0;
  // After a fatal run-time error: true when the run was a game launched by another game, whose
  // end the reporter has now requested (the process goes on); false to end the process.
  virtual bool EndGameInsteadOfProcess() = 0;
};
// Installs the reporter (null: none); returns the one it replaces. The reporter is not owned.
IErrorReporter* Error_SetReporter(IErrorReporter* reporter);

// error_occurred, error_last and the abort flag.
bool Error_Occurred();
void Error_SetOccurred(bool occurred);
const char* Error_LastText();              // empty before any error
void Error_SetLastText(const char* text);  // null: empty
bool Error_AbortUnderWay();
// Starts the abort: later reports are dropped until it is cleared.
void Error_BeginAbort();
// Clears the abort flag (a new game started through "-exit").
void Error_ClearAbort();
// Clears the abort flag and the last error (tests).
void Error_Reset();
