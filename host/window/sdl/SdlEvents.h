#pragma once
// SDL events as window messages: the translation the SDL back end's pump runs on every event.
// A pure function of the event and the input state it is read with, so it is tested without a
// window system.
#include <SDL.h>

#include "host/window/Window.h"

// The state an event is read with, besides what the event carries itself.
struct SdlEventContext {
  uint16_t modifiers = 0;      // SDL_Keymod now (the wheel's key bits)
  uint32_t buttons = 0;        // SDL_GetMouseState's button mask now (the wheel's button bits)
  WindowPoint windowPosition;  // client area's top-left in screen pixels (the wheel's screen position)
  WindowExtent clientSize;     // the window's client size now (size kinds without a size of their own)
  bool maximised = false;      // the window is maximised now
  bool fullScreen = false;     // the window is full screen now
  // The event queued right after this one is the window's SDL_WINDOWEVENT_RESIZED: SDL pairs
  // a size change the user or the window manager made with it.
  bool resizedNext = false;
  WindowExtent askedSize{-1, -1};  // the client size the program asked for last; -1, -1 none
};

// The most messages one event makes: a text-input event carries at most 32 bytes of UTF-8, so
// at most 32 UTF-16 units.
constexpr int kSdlMaxMessagesPerEvent = 32;

// A size change paired with a resized event (resizedNext) that is neither the program's own size
// nor a full-screen window's plays as the window system's interactive sizing: Sizing, the Size
// message, then ExitSizeMove with the new client size. The resized event itself plays nothing.
//
// Writes the messages an event plays into out (room for kSdlMaxMessagesPerEvent) and returns
// their count; 0 for an event no window message stands for.
int SdlEvents_Translate(const SDL_Event& event, const SdlEventContext& context, WindowMessage* out);

// The virtual-key code of a key (0 for a key without one); extended is set for the keys the
// system marks as extended (the right-hand Alt and Control, the navigation cluster, ...).
int32_t SdlEvents_VirtualKey(SDL_Scancode scancode, SDL_Keycode keycode, bool* extended);
