#include "host/window/MessageBoxPresenter.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Support/MessageBox.h"
#include "host/dialog/Dialog.h"

namespace {

// Shows boxes as message dialogs of the dialog back end, so that one switch (QUORVEL_DIALOG)
// chooses for every dialog and box, and a box ends on a stop signal as any modal dialog does,
// in the runner's own process: nothing of it outlives the run. The text goes to standard error
// too, and only there in a headless run or where the null back end answers dialogs.
class DialogMessageBoxes final : public IMessageBoxPresenter {
 public:
  bool Show(const char* title, const char* text, MessageBoxStyle) override {
    IDialogBackend* const dialogs = Console_IsHeadless() ? nullptr : &HostDialog_Get();
    const bool shown = dialogs && std::strcmp(dialogs->Name(), "null") != 0;
    std::fprintf(stderr, "MESSAGEBOX: %s[%s] %s\n",
                 shown     ? ""
                 : dialogs ? "no dialog to show it: "
                           : "no window system to show it: ",
                 title, text);
    if (!shown) return false;
    DialogRequest request;
    request.kind = DialogKind::Message;
    request.caption = title;
    request.prompt = text;
    dialogs->RunModal(request);
    return true;
  }
};
DialogMessageBoxes g_presenter;

}  // namespace

void HostWindow_InstallMessageBoxes() { MessageBox_SetPresenter(&g_presenter); }
