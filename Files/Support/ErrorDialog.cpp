#include "Files/Support/ErrorDialog.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Run/RunState.h"
#include "host/dialog/Dialog.h"

const char* const kErrorDialogChoiceNames[] = {"abort", "ignore"};
static_assert(sizeof(kErrorDialogChoiceNames) / sizeof(kErrorDialogChoiceNames[0]) ==
              static_cast<int>(ErrorDialogChoice::Count));

namespace {

// How long the window gets, twice, to settle after leaving full screen before the dialog shows.
constexpr auto kSettlePause = std::chrono::milliseconds(100);

// Two pauses, each followed by a message pump. False when the run was asked to stop meanwhile
// (the pump took the stop request): nobody is then asked about the error.
bool SettleWindow() {
  const bool running = g_RunFlag;
  for (int i = 0; i < 2; ++i) {
    std::this_thread::sleep_for(kSettlePause);
    ProcessMessages();
  }
  return !running || g_RunFlag;
}

ErrorDialogChoice Choice(const DialogAnswer& answer) {
  return answer.ok ? ErrorDialogChoice::Abort : ErrorDialogChoice::Ignore;
}

// The host's dialog back end: its own window where a display shows one, else the null back end,
// which answers at once as cancelled (Ignore when allowed, else Abort) and says so once.
class CPlatformErrorDialog final : public CErrorDialog {
 public:
  ErrorDialogChoice Run(const char* text, bool ignoreAllowed) override {
    IDialogBackend& dialogs = HostDialog_Get();
    DialogRequest request;
    request.kind = DialogKind::Error;
    request.caption = "Code Error";
    request.prompt = text ? text : "";
    request.ignoreAllowed = ignoreAllowed;
    const bool shown = std::strcmp(dialogs.Name(), "null") != 0;
    if (shown && !SettleWindow()) return Choice(HostDialog_Cancelled(request));
    return Choice(dialogs.RunModal(request));
  }
};

CPlatformErrorDialog g_platformDialog;
CErrorDialog* g_dialog = &g_platformDialog;

}  // namespace

CErrorDialog* ErrorDialog_Set(CErrorDialog* dialog) {
  CErrorDialog* const previous = g_dialog == &g_platformDialog ? nullptr : g_dialog;
  g_dialog = dialog ? dialog : &g_platformDialog;
  return previous;
}

ErrorDialogChoice ErrorDialog_Run(const char* text, bool ignoreAllowed) { return g_dialog->Run(text, ignoreAllowed); }
