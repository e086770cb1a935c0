/*
 * Puts up text prompts, questions, messages, logins and file choosers through the host's dialog
 * layer. The blocking calls and the file choosers return the answer directly. The asynchronous
 * ones append a request to a shared queue and return its id, and only the front of that queue is
 * on screen. A per-step poll stores the host's answer and marks the request complete; its
 * completion callback then turns the answer into a ds_map, unlinks the request and opens the next
 * dialog.
 */
#include "Files/Debug/InputQuery.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "Files/Debug/DebugModule.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Support/Utf8.h"
#include "host/dialog/Dialog.h"

// A dialog waiting in the asynchronous list for its answer.
class DialogRequestContext final : public HTTP_REQ_CONTEXT {
 public:
  DialogRequestContext(const DialogRequest& dialog, OnComplete onComplete, CleanUp cleanUp)
      : HTTP_REQ_CONTEXT(nullptr, 0, onComplete, cleanUp, nullptr, false, false), request(dialog) {}
  // The request's own copy, because a queued dialog may open long after the call that made it has
  // returned.
  DialogRequest request;
  // Filled by PollOnScreen before the request is marked complete; the completion callbacks read
  // it.
  DialogAnswer answer;
};

namespace {

// Holds the queue of waiting dialogs and the last chosen path. The queue's pointers don't own
// their requests: taking one out doesn't delete it.
constexpr InputQueryState& g_dialogs = g_debugModule.dialogs;

// Building a std::string from a null pointer is undefined, so null becomes empty text here.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The entry as at most 4097 UTF-16 units (a character beyond U+FFFF counts as two).
std::string CutEntry(const std::string& text) {
  size_t units = 0;
  const char* p = text.c_str();
  while (*p && units < kDialogEntryUnits) {
    const unsigned char lead = static_cast<unsigned char>(*p);
    // The lead byte gives the length of the UTF-8 sequence. A byte that starts no valid sequence
    // is taken as one character, so the scan still moves forward.
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 1;
    const size_t need = length == 4 ? 2 : 1;
    // A character is kept whole or dropped. With 4096 units used, one beyond U+FFFF needs 2 and is
    // left out, while an accented letter needs 1 and still fits.
    if (units + need > kDialogEntryUnits) break;
    units += need;
    // Stops at the terminating zero too, so a sequence cut short at the end can't carry the
    // pointer past the text.
    for (size_t i = 0; i < length && *p; ++i) ++p;
  }
  return std::string(text.c_str(), size_t(p - text.c_str()));
}

void LeaveFullScreen() {
  if (Window_GetFullscreen()) Window_SetFullscreen(false);
}

int32_t NewMap() { return DsMap_Create(); }

// The longest name a file dialog starts with, in bytes.
constexpr size_t kFileNameBytes = 260;

// Splits at each '|' and pairs the parts as description and pattern: "Text|*.txt|All|*.*" gives
// two pairs. Null or empty gives none.
std::vector<std::pair<std::string, std::string>> Filters(const char* filter) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = filter ? filter : ""; *p; ++p) {
    if (*p == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  // The text after the last '|' counts even when empty, so "Maps|" still pairs "Maps" with an
  // empty pattern.
  if (!part.empty() || !parts.empty()) parts.push_back(part);
  std::vector<std::pair<std::string, std::string>> pairs;
  // An unpaired last part is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

// The save dialog's default extension: after the first '.' that follows the first '|'.
std::string DefaultExtension(const char* filter) {
  const char* const bar = filter ? std::strchr(filter, '|') : nullptr;
  const char* const dot = bar ? std::strchr(bar, '.') : nullptr;
  if (!dot) return std::string();
  // "Text|*.txt;*.md" gives "txt", as the extension ends at the next ';' or '|'. "All|*.*" gives
  // "*", which the next line turns into no extension.
  const std::string extension(dot + 1, std::strcspn(dot + 1, ";|"));
  return extension.find('*') == std::string::npos ? extension : std::string();
}

// Returns null when nothing is chosen, leaving the previous path in place. Otherwise the pointer
// refers to shared storage that the next successful choice overwrites, so a caller that keeps the
// path must copy it.
const char* ChooseFile(bool save, const char* filter, const char* name, const char* directory, const char* title) {
  LeaveFullScreen();
  FileDialogRequest request;
  request.save = save;
  request.title = Text(title);
  request.directory = Text(directory);
  request.name = InputQuery_Cut(name, kFileNameBytes);
  request.filters = Filters(filter);
  std::string path;
  if (!HostDialog_Get().ChooseFile(request, &path)) return nullptr;
  const std::string extension = save ? DefaultExtension(filter) : std::string();
  const size_t slash = path.rfind('/');
  // The search starts at the last slash so that a dot in a folder name doesn't count:
  // "/my.saves/slot" still gets the default extension.
  const bool hasExtension = path.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
  if (!extension.empty() && !hasExtension) path += "." + extension;
  g_dialogs.chosenPath = path;
  return g_dialogs.chosenPath.c_str();
}

// The cast is unchecked. It holds because Queue, which installs these callbacks, only creates
// DialogRequestContext objects.
DialogRequestContext* Dialog(HTTP_REQ_CONTEXT* request) { return static_cast<DialogRequestContext*>(request); }

void ShowNext();

// Unlinks the answered request from the queue and shows the next one.
void Finish(DialogRequestContext* request) {
  std::erase(g_dialogs.queue, request);
  ShowNext();
}

int32_t OnInput(HTTP_REQ_CONTEXT* base, void*, int32_t* outMap) {
  DialogRequestContext* const request = Dialog(base);
  const int32_t map = NewMap();
  const bool ok = request->answer.ok;
  // A confirmed question reports "1" and a refused one an empty string, so "value" below becomes 1
  // or 0. For typed text "value" is the leading number: "12abc" gives 12.
  const std::string result = ok ? (request->request.kind == DialogKind::Question ? "1" : request->answer.first) : "";
  DsMap_AddDoubleDirect(map, "id", request->m_id);
  DsMap_AddDoubleDirect(map, "status", ok ? 1 : 0);
  DsMap_AddStringDirect(map, "result", result.c_str());
  DsMap_AddDoubleDirect(map, "value", std::strtod(result.c_str(), nullptr));
  *outMap = map;
  Finish(request);
  return ASYNC_EVENT_DIALOG;
}

int32_t OnMessage(HTTP_REQ_CONTEXT* base, void*, int32_t* outMap) {
  DialogRequestContext* const request = Dialog(base);
  const int32_t map = NewMap();
  DsMap_AddDoubleDirect(map, "id", request->m_id);
  DsMap_AddDoubleDirect(map, "status", 1);
  *outMap = map;
  Finish(request);
  return ASYNC_EVENT_DIALOG;
}

int32_t OnLogin(HTTP_REQ_CONTEXT* base, void*, int32_t* outMap) {
  DialogRequestContext* const request = Dialog(base);
  const DialogAnswer& answer = request->answer;
  const int32_t map = NewMap();
  const size_t length = answer.ok ? answer.first.size() : 0;
  DsMap_AddDoubleDirect(map, "id", request->m_id);
  // The status is the user name's length in bytes plus one, so "bob" gives 4. A cancelled login
  // and an empty name both give 0.
  DsMap_AddDoubleDirect(map, "status", length ? double(length + 1) : 0.0);
  DsMap_AddStringDirect(map, "username", answer.ok ? answer.first.c_str() : "");
  DsMap_AddStringDirect(map, "password", answer.ok ? answer.second.c_str() : "");
  *outMap = map;
  Finish(request);
  return ASYNC_EVENT_DIALOG;
}

// The pass's per-step look at the dialog on screen: an answer completes its request.
void PollOnScreen(HTTP_REQ_CONTEXT* base) {
  DialogRequestContext* const request = Dialog(base);
  if (g_dialogs.queue.empty() || g_dialogs.queue.front() != request) return;
  // An answered request stays at the front until its callback runs, and must not take a second
  // answer meanwhile.
  if (request->m_status.load() == ASYNC_STATUS_COMPLETE) return;
  DialogAnswer answer;
  if (!HostDialog_Get().Poll(answer)) return;
  answer.first = CutEntry(answer.first);
  answer.second = CutEntry(answer.second);
  request->answer = answer;
  // Set last, so that whoever sees the request complete finds the answer already stored.
  request->m_status = ASYNC_STATUS_COMPLETE;
}

void ShowNext() {
  if (g_dialogs.queue.empty()) return;
  HostDialog_Get().Open(g_dialogs.queue.front()->request);
}

// A request deleted without its event (the run ended) leaves the queue too.
void Forget(HTTP_REQ_CONTEXT* base) { std::erase(g_dialogs.queue, Dialog(base)); }

int32_t Queue(const DialogRequest& dialog, HTTP_REQ_CONTEXT::OnComplete onComplete) {
  LeaveFullScreen();
  auto* const request = new DialogRequestContext(dialog, onComplete, &Forget);
  request->m_perStep = &PollOnScreen;
  g_dialogs.queue.push_back(request);
  // Opens at once only if nothing was waiting; otherwise Finish opens it when its turn comes.
  if (g_dialogs.queue.size() == 1) ShowNext();
  return request->m_id;
}

DialogRequest Make(DialogKind kind, const char* caption, const char* prompt, const char* first = nullptr,
                   const char* second = nullptr) {
  DialogRequest request;
  request.kind = kind;
  request.caption = Text(caption);
  request.prompt = Text(prompt);
  request.first = InputQuery_Cut(first, kDialogTextBytes);
  request.second = InputQuery_Cut(second, kDialogTextBytes);
  return request;
}

}  // namespace

// The limit includes a terminating zero, so at most bytes - 1 bytes remain. The cut backs up over
// continuation bytes to avoid splitting a character: with a limit of 5, "abc" plus a two-byte
// letter becomes "abc".
std::string InputQuery_Cut(const char* text, size_t bytes) {
  if (!text || bytes == 0) return std::string();
  size_t length = std::strlen(text);
  if (length < bytes) return std::string(text, length);
  length = bytes - 1;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return std::string(text, length);
}

// Blocks until answered. On cancel it returns false and leaves out untouched; out may be null.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out) {
  LeaveFullScreen();
  const DialogAnswer answer = HostDialog_Get().RunModal(Make(DialogKind::Input, caption, prompt, defaultText));
  if (!answer.ok) return false;
  if (out) *out = CutEntry(answer.first);
  return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* prompt) {
  LeaveFullScreen();
  return HostDialog_Get().RunModal(Make(DialogKind::Question, caption, prompt)).ok;
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
  return Queue(Make(DialogKind::Input, caption, prompt, defaultText), &OnInput);
}

// Shares OnInput with the text prompt, which tells the two apart by the request's kind.
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* prompt) {
  return Queue(Make(DialogKind::Question, caption, prompt), &OnInput);
}

int32_t InputQuery_ShowMessageAsync(const char* caption, const char* text) {
  return Queue(Make(DialogKind::Message, caption, text), &OnMessage);
}

int32_t InputQuery_GetLoginAsync(const char* userName, const char* password) {
  return Queue(Make(DialogKind::Login, "Login", "", userName, password), &OnLogin);
}

const char* ShowOpenFileDialog(const char* filter, const char* name, const char* directory, const char* title) {
  return ChooseFile(false, filter, name, directory, title);
}

const char* ShowSaveFileDialog(const char* filter, const char* name, const char* directory, const char* title) {
  return ChooseFile(true, filter, name, directory, title);
}

// Includes the dialog on screen, which stays queued until its callback has run.
int InputQuery_PendingCount() { return int(g_dialogs.queue.size()); }
