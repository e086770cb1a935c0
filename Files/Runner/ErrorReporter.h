#pragma once
// The shell's side of error reports: it composes the report with the names of the current
// event, object or timeline, shows the error dialog, and stops the run on a fatal error. It is
// installed under the base's error routine (Error_SetReporter) at start-up, so that every module
// below the shell reports through Error_Report without reaching up. Main thread only.
#include <string>

// Installs the shell's reporter; the start-up calls it before any module can report.
void Error_InstallReporter();

// Formats the report for the dialog and runs it; true when the player chose Abort.
bool Error_ShowDialog(const char* text, bool ignoreAllowed);
// The dialog's text: a CR LF, a rule of 43 '_', a CR LF, then the lines of text each ended by
// CR LF (a CR or LF ends a line, and one CR or LF right after it belongs to the same line end),
// tabs as seven blanks, the last line without a line end.
std::string Error_DialogText(const char* text);

// The error form: what the dialog shows and whether Ignore is offered.
struct ErrorForm {
  std::string text;
  bool ignoreAllowed = false;
};
// The form made by the start-up's "Create Error Form"; its last contents.
const ErrorForm& Error_Form();
void Error_CreateForm();
