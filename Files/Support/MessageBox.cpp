/*
 * Turns the box style into one of two host icons and hands the box to the window layer.
 */
#include "Files/Support/MessageBox.h"

#include "host/window/Window.h"

bool MessageBox_Show(const char* title, const char* text, MessageBoxStyle style) {
  const HostMessageBoxIcon icon =
      style == MessageBoxStyle::Topmost ? HostMessageBoxIcon::Error : HostMessageBoxIcon::Information;
  return HostWindow_ShowMessageBox(title, text, icon);
}
