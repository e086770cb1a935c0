#pragma once
// The project's own small dialog window: a prompt, one entry (or a user name and a hidden
// password) and its buttons, drawn with SDL's software renderer and DejaVu Sans through
// FreeType. It copies the SDL events meant for its window as they are queued (an event watch,
// on the pushing thread) and acts on them in its polls (main thread), so it runs beside the main
// window's pump (modeless) or in a loop of its own (modal). Keys:
// typing edits the focused entry, Tab moves between entries, Enter is OK (Yes), Escape is Cancel
// (No); a message answers only OK. An error report scrolls (arrows, pages, wheel) and has Copy
// (the report to the clipboard), Clear, Abort (Enter) and, when allowed, Ignore (Escape). For the
// SDL dialog back end only.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/dialog/Dialog.h"

class CSdlEntryDialog {
 public:
  CSdlEntryDialog();
  ~CSdlEntryDialog();
  CSdlEntryDialog(const CSdlEntryDialog&) = delete;
  CSdlEntryDialog& operator=(const CSdlEntryDialog&) = delete;

  // Opens the window for the request; false (with the reason logged) when it cannot be made.
  bool Open(const DialogRequest& request);
  // Draws it when something changed; true once it was answered, with the answer (the window is
  // then closed).
  bool Poll(DialogAnswer& answer);
  // Closes the window without an answer.
  void Close();
  // True once the main window was asked to close (or SDL to quit) while this one was open; the
  // request stays queued for the main window's pump.
  bool CloseRequested() const;
  // The window's SDL id, 0 when none is open (tests push events to it).
  uint32_t WindowId() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The window id of the SDL back end's open entry dialog, 0 when none (tests; any thread).
uint32_t SdlDialog_EntryWindowId();

// A character's advance in pixels.
using SdlGlyphAdvance = std::function<int(uint32_t codePoint)>;
// The lines a dialog shows a text in, each at most `width` pixels wide where it can be: the text
// breaks at CR, LF and CR LF, and a line too wide breaks after its last blank that fits (the blank
// is dropped), else after its last '/' or '\\' that fits (a path), else after its last character
// that fits; each line takes at least one character.
std::vector<std::string> SdlDialog_WrapText(const std::string& text, int width, const SdlGlyphAdvance& advance);
