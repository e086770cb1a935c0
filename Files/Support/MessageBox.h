#pragma once
// Message boxes of the platform layer: a modal box with a title and a text, shown through the
// window back end that the run chose (above its window when there is one). Before a back end is
// chosen, and in a headless run, there is nothing to show a box with: the text then goes to
// standard error, so it is never lost.

enum class MessageBoxStyle {
  Plain,    // an ordinary box (an information icon)
  Topmost,  // kept above every other window (fatal errors: an error icon)
  Count
};

// Shows the box and waits for it to be dismissed. Returns false when no box could be shown.
bool MessageBox_Show(const char* title, const char* text, MessageBoxStyle style);
