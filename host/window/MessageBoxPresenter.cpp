#include "host/window/MessageBoxPresenter.h"

#include <cstdio>

#include "Files/Code/Console.h"
#include "Files/Support/MessageBox.h"
#include "host/window/Window.h"

namespace {

// Shows boxes through the chosen window back end (above its window when it has one).
class WindowMessageBoxes final : public IMessageBoxPresenter {
 public:
  bool Show(const char* title, const char* text, MessageBoxStyle style) override {
    CWindowBackend* const window = HostWindow_Backend();
    if (!window || Console_IsHeadless()) {
      // The box would have been the only place the text appears (often a fatal error): keep it.
      std::fprintf(stderr, "MESSAGEBOX: no window system to show it: [%s] %s\n", title, text);
      return false;
    }
    const HostMessageBoxIcon icon =
        style == MessageBoxStyle::Topmost ? HostMessageBoxIcon::Error : HostMessageBoxIcon::Information;
    return window->ShowMessageBox(title, text, icon);
  }
};
WindowMessageBoxes g_presenter;

}  // namespace

void HostWindow_InstallMessageBoxes() { MessageBox_SetPresenter(&g_presenter); }
