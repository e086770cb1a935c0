#pragma once
// Answers the project's own dialog window while a modal call waits on the main thread: another
// thread waits until the window is open, then acts on it (pushes SDL events with the window's id,
// raises a signal). SDL_PushEvent may be called from any thread; the dialog acts on what it is
// pushed on the main thread. Joined when the pusher goes out of scope.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "host/dialog/sdl/SdlEntryDialog.h"

namespace dialog_test {

// Events for the dialog window whose id is given.
inline SDL_Event Key(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  return event;
}

inline SDL_Event Text(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
  return event;
}

inline SDL_Event Click(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  return event;
}

// An error report's Copy button, the first of its button row, below the report's `lines` lines
// (the box is as high as its text).
inline SDL_Event ClickErrorCopy(int lines) { return Click(20, 12 + lines * 20 + 6 + 6 + 5); }

// Pushes the event with its window id set to `windowId`.
inline void PushTo(uint32_t windowId, SDL_Event event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      event.key.windowID = windowId;
      break;
    case SDL_TEXTINPUT:
      event.text.windowID = windowId;
      break;
    case SDL_MOUSEBUTTONDOWN:
      event.button.windowID = windowId;
      break;
    default:
      break;
  }
  SDL_PushEvent(&event);
}

class DialogPusher {
 public:
  // Runs act(window id) once a dialog window is open.
  explicit DialogPusher(std::function<void(uint32_t)> act)
      : m_thread([act = std::move(act)] {
          // A bound only so that a dialog that never opens cannot keep the test from ending.
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          uint32_t id = 0;
          while ((id = SdlDialog_EntryWindowId()) == 0 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          if (id != 0) act(id);
        }) {}
  // Pushes the events once a dialog window is open.
  explicit DialogPusher(std::vector<SDL_Event> events)
      : DialogPusher([events = std::move(events)](uint32_t id) {
          for (const SDL_Event& event : events) PushTo(id, event);
        }) {}
  ~DialogPusher() { m_thread.join(); }
  DialogPusher(const DialogPusher&) = delete;
  DialogPusher& operator=(const DialogPusher&) = delete;

 private:
  std::thread m_thread;
};

}  // namespace dialog_test
