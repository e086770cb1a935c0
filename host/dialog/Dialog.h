#pragma once
// The dialogs a game raises: text entry, yes-or-no questions, messages and logins, each shown
// either modally (the call returns with the answer) or modelessly (opened, then polled every
// step until answered). The engine keeps the queue of requests and their events; a back end only
// shows one dialog at a time and reports its answer.
//
// The engine sees only the types of this header. A back end (host/dialog/sdl/, host/dialog/null/)
// is chosen at run time by HostDialog_Start; everything here runs on the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class DialogKind : uint8_t {
  Input,     // a prompt and a text entry with its default; OK and Cancel
  Question,  // a prompt; Yes and No
  Message,   // a text; only OK closes it
  Login,     // a user name and a hidden password with their defaults; OK and Cancel
  Error,     // an error report, scrolling; Copy, Clear, Abort and (when allowed) Ignore
  Count
};

// What a dialog shows; texts are UTF-8.
struct DialogRequest {
  DialogKind kind = DialogKind::Message;
  std::string caption;
  std::string prompt;          // the prompt, question or message
  std::string first;           // the entry's default, or the user name's
  std::string second;          // the password's default (logins)
  bool ignoreAllowed = false;  // errors: the Ignore button is shown
};

// How a dialog was answered: ok for OK or Yes (Abort for an error); the entered texts after OK.
struct DialogAnswer {
  bool ok = false;
  std::string first;   // the entry, or the user name
  std::string second;  // the password
};

// The answer of a dialog nobody answered (no display, a stop request, a close request): Cancel,
// No, OK for a message (its only answer), and for an error Ignore when allowed, else Abort.
DialogAnswer HostDialog_Cancelled(const DialogRequest& request);

// A file to choose: for opening (it must exist) or saving (asking before one is replaced).
struct FileDialogRequest {
  bool save = false;
  std::string title;      // "" for the system's own
  std::string directory;  // where the dialog starts, "" for the current folder
  std::string name;       // the name it starts with
  // Name and pattern pairs: {"Images", "*.png;*.jpg"}; the first is chosen at first.
  std::vector<std::pair<std::string, std::string>> filters;
};

class IDialogBackend {
 public:
  virtual ~IDialogBackend() = default;
  virtual const char* Name() const = 0;
  // False (with the reason logged) when the back end cannot start; the next one is tried.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // Shows the dialog and returns once it is answered, or (as HostDialog_Cancelled) once a stop
  // signal or a close request ends the wait.
  virtual DialogAnswer RunModal(const DialogRequest& request) = 0;
  // Shows the dialog without waiting (one at a time; an open one is closed first).
  virtual void Open(const DialogRequest& request) = 0;
  // Drives the open dialog; true once it was answered (it is then closed), with the answer.
  virtual bool Poll(DialogAnswer& answer) = 0;
  // Shows a file dialog and waits; true with the chosen full path, false when cancelled.
  virtual bool ChooseFile(const FileDialogRequest& request, std::string* path) = 0;
};

// Chooses the back end once through the host's back-end table (host/Backends.h): the one named
// by QUORVEL_DIALOG ("sdl", "null") when set; else "null" when the run is headless or no display
// answers, otherwise the first of sdl, null that starts (sdl refuses a video driver that shows
// nobody its windows, such as SDL's offscreen driver of the tests, so no run ever waits on a
// dialog nobody can see). Logs the choice in one runner-log line.
bool HostDialog_Start();
// Installs a back end of the caller's (tests); the previous one is stopped. It must be started.
void HostDialog_UseBackend(std::unique_ptr<IDialogBackend> backend);
void HostDialog_Stop();
// The chosen back end, started on first use; the null one when nothing else starts.
IDialogBackend& HostDialog_Get();
