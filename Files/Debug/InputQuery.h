#pragma once
// The dialogs the game raises, over the host's dialog back end: modal text-entry and question
// dialogs that block the game, and asynchronous input, question, message and login dialogs that
// queue a request, show one at a time (the oldest first) and answer through the dialog event 63
// of the asynchronous pass, with a map holding "id", "status" and the kind's texts. Every
// dialog first leaves exclusive full screen. Main thread only.
#include <cstdint>
#include <string>

// The longest default the dialogs take, in bytes; longer texts are cut on a character boundary.
constexpr size_t kDialogTextBytes = 8194;
// The longest entry read back, in UTF-16 units.
constexpr size_t kDialogEntryUnits = 4097;

// Text entry: true for OK with the entered text in *out; false for Cancel (*out unchanged).
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out);
// True for Yes.
bool InputQuery_ShowQuestion(const char* caption, const char* prompt);

// The asynchronous dialogs: each queues a request and returns its id; the first is shown at once.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* prompt);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* text);
int32_t InputQuery_GetLoginAsync(const char* userName, const char* password);
// Requests queued and not yet answered.
int InputQuery_PendingCount();

// The file dialogs: filter "name|patterns|name|patterns" (patterns separated by ';'), the name to
// start with, the folder and the title (null or "" for none). The chosen full path, valid until
// the next call, or null when cancelled. A save dialog gives a name chosen without an extension
// the first pattern's ("*.png" gives ".png").
const char* ShowOpenFileDialog(const char* filter, const char* name, const char* directory, const char* title);
const char* ShowSaveFileDialog(const char* filter, const char* name, const char* directory, const char* title);

// A text cut to at most `bytes` bytes (terminator included) without splitting a character.
std::string InputQuery_Cut(const char* text, size_t bytes);
