#pragma once
// Message boxes of the platform layer: a modal box with a title and a text, shown on the
// desktop without an owner window. The windowing back end is not built yet; until it is,
// a call says so once on stderr and shows nothing.

enum class MessageBoxStyle {
  Plain,    // an ordinary box
  Topmost,  // kept above every other window (fatal errors)
  Count
};

// Shows the box and waits for it to be dismissed. Returns false when no box could be shown.
bool MessageBox_Show(const char* title, const char* text, MessageBoxStyle style);
