#include "host/window/MessageBoxPresenter.h"

#include "Files/Support/MessageBox.h"
#include "host/window/Window.h"

namespace {

// Shows boxes through the window back end: whenever a display exists, even before the run's
// window opens; the text goes to standard error too, and only there in a headless run.
class WindowMessageBoxes final : public IMessageBoxPresenter {
 public:
  bool Show(const char* title, const char* text, MessageBoxStyle style) override {
    const HostMessageBoxIcon icon =
        style == MessageBoxStyle::Topmost ? HostMessageBoxIcon::Error : HostMessageBoxIcon::Information;
    return HostWindow_ShowMessageBox(title, text, icon);
  }
};
WindowMessageBoxes g_presenter;

}  // namespace

void HostWindow_InstallMessageBoxes() { MessageBox_SetPresenter(&g_presenter); }
