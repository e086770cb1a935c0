#include "Files/Support/ErrorDialog.h"

#include "Files/Support/NotBuilt.h"

const char* const kErrorDialogChoiceNames[] = {"abort", "ignore"};
static_assert(sizeof(kErrorDialogChoiceNames) / sizeof(kErrorDialogChoiceNames[0]) ==
              static_cast<int>(ErrorDialogChoice::Count));

namespace {

class CPlatformErrorDialog final : public CErrorDialog {
 public:
  ErrorDialogChoice Run(const char* /*text*/, bool ignoreAllowed) override {
    NotBuilt_Say("ERRORDIALOG", "the error dialog", "errors are logged, and the game goes on when it may");
    return ignoreAllowed ? ErrorDialogChoice::Ignore : ErrorDialogChoice::Abort;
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
