#pragma once
// Message boxes: a modal box with a title and a text. The box itself is the platform layer's
// (host/window installs its presenter at start-up, shown above the run's window when there is
// one); this routine sits in the base band so that even the memory manager can show one. With
// no presenter, and in a headless run, the text goes to standard error, so it is never lost.

enum class MessageBoxStyle {
  Plain,    // an ordinary box (an information icon)
  Topmost,  // kept above every other window (fatal errors: an error icon)
  Count
};

// Shows the box and waits for it to be dismissed. Returns false when no box could be shown.
bool MessageBox_Show(const char* title, const char* text, MessageBoxStyle style);

// What shows the boxes. Installed by the platform layer; the presenter is not owned.
class IMessageBoxPresenter {
 public:
  virtual ~IMessageBoxPresenter() = default;
  // Shows the box (title and text never null); false when none could be shown.
  virtual bool Show(const char* title, const char* text, MessageBoxStyle style) = 0;
};
// Installs the presenter (null: none); returns the one it replaces.
IMessageBoxPresenter* MessageBox_SetPresenter(IMessageBoxPresenter* presenter);
