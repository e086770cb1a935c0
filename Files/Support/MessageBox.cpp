#include "Files/Support/MessageBox.h"

#include <cstdio>

namespace {
IMessageBoxPresenter* g_presenter = nullptr;
}  // namespace

IMessageBoxPresenter* MessageBox_SetPresenter(IMessageBoxPresenter* presenter) {
  IMessageBoxPresenter* const previous = g_presenter;
  g_presenter = presenter;
  return previous;
}

bool MessageBox_Show(const char* title, const char* text, MessageBoxStyle style) {
  const char* const safeTitle = title ? title : "";
  const char* const safeText = text ? text : "";
  if (g_presenter) return g_presenter->Show(safeTitle, safeText, style);
  // The box would have been the only place the text appears (often a fatal error): keep it.
  std::fprintf(stderr, "MESSAGEBOX: no window system to show it: [%s] %s\n", safeTitle, safeText);
  return false;
}
