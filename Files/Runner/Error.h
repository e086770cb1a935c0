#pragma once
// Run-time error reporting: composes the report of a script error (where it happened and the
// chain of compiled functions that led to it), logs it on the message console and keeps it as
// the last error. This is the reporting core; the error dialog, the event and object naming of
// the current event and the orderly stop of a fatal error come with the runner shell.
#include <string>

// The report of an error text: a "#" rule, "FATAL " (when fatal) and the text, the rule again,
// then a "-" rule and one "called from - %s (line %d)\n" line per trace frame, innermost first.
std::string Error_ComposeReport(const char* text, bool fatal);
// Composes the report and shows it (Error_Show), unless an abort is under way.
void Error_Report(const char* text, bool fatal);
// Logs "ERROR!!! :: %s\n" on the message console (unless errors are being collected), keeps the
// report as the last error and sets the error-occurred flag; a fatal error starts the abort,
// after which nothing more is reported.
void Error_Show(const char* report, bool fatal);

// error_occurred, error_last and the abort flag.
bool Error_Occurred();
void Error_SetOccurred(bool occurred);
const char* Error_LastText();  // empty before any error
void Error_SetLastText(const char* text);  // null: empty
bool Error_AbortUnderWay();
// Clears the abort flag (a new game started through "-exit") and the last error.
void Error_Reset();
