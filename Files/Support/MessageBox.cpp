#include "Files/Support/MessageBox.h"

#include <cstdio>

#include "Files/Code/Console.h"
#include "host/window/Window.h"

bool MessageBox_Show(const char* title, const char* text, MessageBoxStyle style) {
  IWindowBackend* const window = HostWindow_Backend();
  if (!window || Console_IsHeadless()) {
    // The box would have been the only place the text appears (often a fatal error): keep it.
    std::fprintf(stderr, "MESSAGEBOX: no window system to show it: [%s] %s\n", title ? title : "", text ? text : "");
    return false;
  }
  const HostMessageBoxIcon icon =
      style == MessageBoxStyle::Topmost ? HostMessageBoxIcon::Error : HostMessageBoxIcon::Information;
  return window->ShowMessageBox(title ? title : "", text ? text : "", icon);
}
