#include "Files/Support/MessageBox.h"

#include <atomic>
#include <cstdio>

bool MessageBox_Show(const char* title, const char* text, MessageBoxStyle /*style*/) {
  static std::atomic<bool> s_told{false};
  if (!s_told.exchange(true)) {
    std::fprintf(stderr, "MESSAGEBOX: not built yet; boxes are not shown (first: [%s] %s)\n",
                 title ? title : "", text ? text : "");
  }
  return false;
}
