#pragma once
// The error dialog ("Code Error"): shows an error report in a text box with the buttons Copy
// (the text to the clipboard), Clear (empties the box), Abort and, when allowed, Ignore, and
// answers the player's choice. The platform's dialog is the host's dialog back end (Dialog.h):
// it first lets the window settle after leaving full screen (two waits of 100 ms, each followed
// by a message pump). Headless or without a display, and on a stop signal or a close request,
// nobody answers: the dialog answers Ignore when allowed, else Abort. Tests install a dialog of
// their own. Main thread only.

enum class ErrorDialogChoice { Abort, Ignore, Count };
extern const char* const kErrorDialogChoiceNames[];

// A dialog implementation.
class CErrorDialog {
 public:
  virtual ~CErrorDialog() = default;
  // Runs the dialog modally with the formatted text; returns the button the player chose.
  virtual ErrorDialogChoice Run(const char* text, bool ignoreAllowed) = 0;
};

// Installs a dialog (null: the platform's). Returns the previous one installed (null for the
// platform's).
CErrorDialog* ErrorDialog_Set(CErrorDialog* dialog);
// Runs the installed dialog.
ErrorDialogChoice ErrorDialog_Run(const char* text, bool ignoreAllowed);
