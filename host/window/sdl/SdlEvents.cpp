#include "host/window/sdl/SdlEvents.h"

#include <cstring>
#include <iterator>

namespace {

// ---- Keys -----------------------------------------------------------------------------------

// Virtual-key codes the table below gives that are named elsewhere in the translation.
constexpr int32_t kVkBackspace = 8;
constexpr int32_t kVkTab = 9;
constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkShift = 16;
constexpr int32_t kVkControl = 17;
constexpr int32_t kVkAlt = 18;
constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkF10 = 121;

// A key: its physical code, its virtual-key code, the extended flag the system gives it, and the
// control character typing it sends (0 none). Shift, Control and Alt report their shared code;
// the window procedure adds the left or right variant. Letters follow the keyboard layout (see
// SdlEvents_VirtualKey); everything else is by position.
struct KeyRow {
  SDL_Scancode scancode;
  int32_t virtualKey;
  bool extended;
  uint16_t typed;
};

constexpr KeyRow kKeyTable[] = {
    {SDL_SCANCODE_BACKSPACE, kVkBackspace, false, 8},
    {SDL_SCANCODE_TAB, kVkTab, false, 9},
    {SDL_SCANCODE_CLEAR, 12, false, 0},
    {SDL_SCANCODE_RETURN, kVkReturn, false, 13},
    {SDL_SCANCODE_KP_ENTER, kVkReturn, true, 13},
    {SDL_SCANCODE_LSHIFT, kVkShift, false, 0},
    {SDL_SCANCODE_RSHIFT, kVkShift, false, 0},
    {SDL_SCANCODE_LCTRL, kVkControl, false, 0},
    {SDL_SCANCODE_RCTRL, kVkControl, true, 0},
    {SDL_SCANCODE_LALT, kVkAlt, false, 0},
    {SDL_SCANCODE_RALT, kVkAlt, true, 0},
    {SDL_SCANCODE_PAUSE, 19, false, 0},
    {SDL_SCANCODE_CAPSLOCK, 20, false, 0},
    {SDL_SCANCODE_ESCAPE, kVkEscape, false, 27},
    {SDL_SCANCODE_SPACE, 32, false, 0},
    {SDL_SCANCODE_PAGEUP, 33, true, 0},
    {SDL_SCANCODE_PAGEDOWN, 34, true, 0},
    {SDL_SCANCODE_END, 35, true, 0},
    {SDL_SCANCODE_HOME, 36, true, 0},
    {SDL_SCANCODE_LEFT, 37, true, 0},
    {SDL_SCANCODE_UP, 38, true, 0},
    {SDL_SCANCODE_RIGHT, 39, true, 0},
    {SDL_SCANCODE_DOWN, 40, true, 0},
    {SDL_SCANCODE_SELECT, 41, false, 0},
    {SDL_SCANCODE_EXECUTE, 43, false, 0},
    {SDL_SCANCODE_PRINTSCREEN, 44, true, 0},
    {SDL_SCANCODE_INSERT, 45, true, 0},
    {SDL_SCANCODE_DELETE, 46, true, 0},
    {SDL_SCANCODE_HELP, 47, false, 0},
    {SDL_SCANCODE_0, '0', false, 0},
    {SDL_SCANCODE_1, '1', false, 0},
    {SDL_SCANCODE_2, '2', false, 0},
    {SDL_SCANCODE_3, '3', false, 0},
    {SDL_SCANCODE_4, '4', false, 0},
    {SDL_SCANCODE_5, '5', false, 0},
    {SDL_SCANCODE_6, '6', false, 0},
    {SDL_SCANCODE_7, '7', false, 0},
    {SDL_SCANCODE_8, '8', false, 0},
    {SDL_SCANCODE_9, '9', false, 0},
    {SDL_SCANCODE_A, 'A', false, 0},
    {SDL_SCANCODE_B, 'B', false, 0},
    {SDL_SCANCODE_C, 'C', false, 0},
    {SDL_SCANCODE_D, 'D', false, 0},
    {SDL_SCANCODE_E, 'E', false, 0},
    {SDL_SCANCODE_F, 'F', false, 0},
    {SDL_SCANCODE_G, 'G', false, 0},
    {SDL_SCANCODE_H, 'H', false, 0},
    {SDL_SCANCODE_I, 'I', false, 0},
    {SDL_SCANCODE_J, 'J', false, 0},
    {SDL_SCANCODE_K, 'K', false, 0},
    {SDL_SCANCODE_L, 'L', false, 0},
    {SDL_SCANCODE_M, 'M', false, 0},
    {SDL_SCANCODE_N, 'N', false, 0},
    {SDL_SCANCODE_O, 'O', false, 0},
    {SDL_SCANCODE_P, 'P', false, 0},
    {SDL_SCANCODE_Q, 'Q', false, 0},
    {SDL_SCANCODE_R, 'R', false, 0},
    {SDL_SCANCODE_S, 'S', false, 0},
    {SDL_SCANCODE_T, 'T', false, 0},
    {SDL_SCANCODE_U, 'U', false, 0},
    {SDL_SCANCODE_V, 'V', false, 0},
    {SDL_SCANCODE_W, 'W', false, 0},
    {SDL_SCANCODE_X, 'X', false, 0},
    {SDL_SCANCODE_Y, 'Y', false, 0},
    {SDL_SCANCODE_Z, 'Z', false, 0},
    {SDL_SCANCODE_LGUI, 91, true, 0},
    {SDL_SCANCODE_RGUI, 92, true, 0},
    {SDL_SCANCODE_APPLICATION, 93, true, 0},
    {SDL_SCANCODE_SLEEP, 95, false, 0},
    {SDL_SCANCODE_KP_0, 96, false, 0},
    {SDL_SCANCODE_KP_1, 97, false, 0},
    {SDL_SCANCODE_KP_2, 98, false, 0},
    {SDL_SCANCODE_KP_3, 99, false, 0},
    {SDL_SCANCODE_KP_4, 100, false, 0},
    {SDL_SCANCODE_KP_5, 101, false, 0},
    {SDL_SCANCODE_KP_6, 102, false, 0},
    {SDL_SCANCODE_KP_7, 103, false, 0},
    {SDL_SCANCODE_KP_8, 104, false, 0},
    {SDL_SCANCODE_KP_9, 105, false, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 106, false, 0},
    {SDL_SCANCODE_KP_PLUS, 107, false, 0},
    {SDL_SCANCODE_SEPARATOR, 108, false, 0},
    {SDL_SCANCODE_KP_MINUS, 109, false, 0},
    {SDL_SCANCODE_KP_PERIOD, 110, false, 0},
    {SDL_SCANCODE_KP_DIVIDE, 111, true, 0},
    {SDL_SCANCODE_F1, 112, false, 0},
    {SDL_SCANCODE_F2, 113, false, 0},
    {SDL_SCANCODE_F3, 114, false, 0},
    {SDL_SCANCODE_F4, 115, false, 0},
    {SDL_SCANCODE_F5, 116, false, 0},
    {SDL_SCANCODE_F6, 117, false, 0},
    {SDL_SCANCODE_F7, 118, false, 0},
    {SDL_SCANCODE_F8, 119, false, 0},
    {SDL_SCANCODE_F9, 120, false, 0},
    {SDL_SCANCODE_F10, kVkF10, false, 0},
    {SDL_SCANCODE_F11, 122, false, 0},
    {SDL_SCANCODE_F12, 123, false, 0},
    {SDL_SCANCODE_F13, 124, false, 0},
    {SDL_SCANCODE_F14, 125, false, 0},
    {SDL_SCANCODE_F15, 126, false, 0},
    {SDL_SCANCODE_F16, 127, false, 0},
    {SDL_SCANCODE_F17, 128, false, 0},
    {SDL_SCANCODE_F18, 129, false, 0},
    {SDL_SCANCODE_F19, 130, false, 0},
    {SDL_SCANCODE_F20, 131, false, 0},
    {SDL_SCANCODE_F21, 132, false, 0},
    {SDL_SCANCODE_F22, 133, false, 0},
    {SDL_SCANCODE_F23, 134, false, 0},
    {SDL_SCANCODE_F24, 135, false, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144, true, 0},
    {SDL_SCANCODE_SCROLLLOCK, 145, false, 0},
    {SDL_SCANCODE_AC_BACK, 166, true, 0},
    {SDL_SCANCODE_AC_FORWARD, 167, true, 0},
    {SDL_SCANCODE_AC_REFRESH, 168, true, 0},
    {SDL_SCANCODE_AC_STOP, 169, true, 0},
    {SDL_SCANCODE_AC_SEARCH, 170, true, 0},
    {SDL_SCANCODE_AC_BOOKMARKS, 171, true, 0},
    {SDL_SCANCODE_AC_HOME, 172, true, 0},
    {SDL_SCANCODE_MUTE, 173, true, 0},
    {SDL_SCANCODE_VOLUMEDOWN, 174, true, 0},
    {SDL_SCANCODE_VOLUMEUP, 175, true, 0},
    {SDL_SCANCODE_AUDIONEXT, 176, true, 0},
    {SDL_SCANCODE_AUDIOPREV, 177, true, 0},
    {SDL_SCANCODE_AUDIOSTOP, 178, true, 0},
    {SDL_SCANCODE_AUDIOPLAY, 179, true, 0},
    {SDL_SCANCODE_MAIL, 180, true, 0},
    {SDL_SCANCODE_MEDIASELECT, 181, true, 0},
    {SDL_SCANCODE_SEMICOLON, 186, false, 0},
    {SDL_SCANCODE_EQUALS, 187, false, 0},
    {SDL_SCANCODE_COMMA, 188, false, 0},
    {SDL_SCANCODE_MINUS, 189, false, 0},
    {SDL_SCANCODE_PERIOD, 190, false, 0},
    {SDL_SCANCODE_SLASH, 191, false, 0},
    {SDL_SCANCODE_GRAVE, 192, false, 0},
    {SDL_SCANCODE_LEFTBRACKET, 219, false, 0},
    {SDL_SCANCODE_BACKSLASH, 220, false, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 221, false, 0},
    {SDL_SCANCODE_APOSTROPHE, 222, false, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 226, false, 0},
    {SDL_SCANCODE_NONUSHASH, 220, false, 0},
};

// The table indexed by physical code, built once from the rows above.
struct KeyIndex {
  const KeyRow* rows[SDL_NUM_SCANCODES] = {};
  constexpr KeyIndex() {
    for (const KeyRow& row : kKeyTable) rows[row.scancode] = &row;
  }
};
constexpr KeyIndex kKeyIndex;

const KeyRow* FindKey(SDL_Scancode scancode) {
  return (scancode >= 0 && scancode < SDL_NUM_SCANCODES) ? kKeyIndex.rows[scancode] : nullptr;
}

// ---- Events -----------------------------------------------------------------------------------

// How a row's messages take their fields from the event.
enum class Fill : uint8_t {
  Plain,   // kind and code only
  Key,     // KeyDown/KeyUp, or their system forms; a typed control character follows a key down
  Text,    // one Char per UTF-16 unit of the text
  Button,  // button number and client position; other buttons make nothing
  Motion,  // client position
  Wheel,   // delta, screen position, key state; a purely sideways turn makes nothing
  Size,    // code: the size kind, or kByWindowState; the size the event carries, else the window's
};

// Code of a size row whose kind follows the window's state (maximised or not).
constexpr int32_t kByWindowState = -1;

// A size change the user or the window manager made: SDL follows it with a resized event, which
// a size the program asked for (or a switch to full screen) does not get or is told apart by.
bool IsUserSizing(const WindowMessage& size, const SdlEventContext& context) {
  if (!context.resizedNext || context.fullScreen) return false;
  return size.x != context.askedSize.width || size.y != context.askedSize.height;
}

struct EventRow {
  uint32_t type;        // SDL event type
  int32_t windowEvent;  // SDL_WindowEventID for SDL_WINDOWEVENT rows, else -1
  Fill fill;
  int count;
  WindowMessageKind kinds[3];
  int32_t codes[3];
  uint8_t flags[3];
};

// The SDL events that play window messages. A window being shown plays the size message a
// newly shown window gets (the one the window procedure ignores); a window system without an
// interactive sizing phase reports every size change as a finished one; SDL_QUIT (the last window
// closing, an interrupt signal) asks the window to close like its close button.
constexpr EventRow kEventTable[] = {
    {SDL_KEYDOWN, -1, Fill::Key, 1, {WindowMessageKind::KeyDown}, {0}, {0}},
    {SDL_KEYUP, -1, Fill::Key, 1, {WindowMessageKind::KeyUp}, {0}, {0}},
    {SDL_TEXTINPUT, -1, Fill::Text, 1, {WindowMessageKind::Char}, {0}, {0}},
    {SDL_MOUSEMOTION, -1, Fill::Motion, 1, {WindowMessageKind::MouseMove}, {0}, {0}},
    {SDL_MOUSEBUTTONDOWN, -1, Fill::Button, 1, {WindowMessageKind::ButtonDown}, {0}, {0}},
    {SDL_MOUSEBUTTONUP, -1, Fill::Button, 1, {WindowMessageKind::ButtonUp}, {0}, {0}},
    {SDL_MOUSEWHEEL, -1, Fill::Wheel, 1, {WindowMessageKind::Wheel}, {0}, {0}},
    {SDL_QUIT, -1, Fill::Plain, 1, {WindowMessageKind::Close}, {0}, {0}},
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, Fill::Size, 1, {WindowMessageKind::Size}, {kByWindowState}, {0}},
    {SDL_WINDOWEVENT,
     SDL_WINDOWEVENT_MINIMIZED,
     Fill::Size,
     1,
     {WindowMessageKind::Size},
     {int32_t(WindowSizeKind::Minimised)},
     {0}},
    {SDL_WINDOWEVENT,
     SDL_WINDOWEVENT_MAXIMIZED,
     Fill::Size,
     1,
     {WindowMessageKind::Size},
     {int32_t(WindowSizeKind::Maximised)},
     {0}},
    {SDL_WINDOWEVENT,
     SDL_WINDOWEVENT_RESTORED,
     Fill::Size,
     1,
     {WindowMessageKind::Size},
     {int32_t(WindowSizeKind::Restored)},
     {0}},
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, Fill::Size, 1, {WindowMessageKind::Size}, {kByWindowState}, {0}},
    {SDL_WINDOWEVENT,
     SDL_WINDOWEVENT_FOCUS_GAINED,
     Fill::Plain,
     3,
     {WindowMessageKind::ActivateApp, WindowMessageKind::Activate, WindowMessageKind::SetFocus},
     {1, 1, 0},
     {0, 0, 0}},
    {SDL_WINDOWEVENT,
     SDL_WINDOWEVENT_FOCUS_LOST,
     Fill::Plain,
     3,
     {WindowMessageKind::Activate, WindowMessageKind::ActivateApp, WindowMessageKind::KillFocus},
     {0, 0, 0},
     {WINDOW_MESSAGE_OTHER_PROGRAM, 0, 0}},
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, Fill::Plain, 1, {WindowMessageKind::Close}, {0}, {0}},
};

const EventRow* FindRow(const SDL_Event& event) {
  const int32_t windowEvent = event.type == SDL_WINDOWEVENT ? int32_t(event.window.event) : -1;
  for (const EventRow& row : kEventTable) {
    if (row.type == event.type && row.windowEvent == windowEvent) return &row;
  }
  return nullptr;
}

uint32_t KeyStateOf(uint16_t modifiers, uint32_t buttons) {
  uint32_t state = 0;
  if (modifiers & KMOD_SHIFT) state |= WINDOW_KEYSTATE_SHIFT;
  if (modifiers & KMOD_ALT) state |= WINDOW_KEYSTATE_ALT;
  if (modifiers & KMOD_CTRL) state |= WINDOW_KEYSTATE_CONTROL;
  if (modifiers & KMOD_RSHIFT) state |= WINDOW_KEYSTATE_RIGHT_SHIFT;
  if (buttons & SDL_BUTTON_LMASK) state |= WINDOW_KEYSTATE_LEFT_BUTTON;
  if (buttons & SDL_BUTTON_RMASK) state |= WINDOW_KEYSTATE_RIGHT_BUTTON;
  if (buttons & SDL_BUTTON_MMASK) state |= WINDOW_KEYSTATE_MIDDLE_BUTTON;
  return state;
}

// Engine button numbers: 1 left, 2 right, 3 middle (SDL counts middle before right).
int32_t ButtonNumber(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 3;
    default:
      return 0;
  }
}

int FillKey(const SDL_KeyboardEvent& key, WindowMessageKind kind, WindowMessage* out) {
  bool extended = false;
  const int32_t vk = SdlEvents_VirtualKey(key.keysym.scancode, key.keysym.sym, &extended);
  if (vk == 0) return 0;
  const bool down = kind == WindowMessageKind::KeyDown;
  // The modifier state with this key's own edge applied (SDL applies it to the event of a modifier
  // key; events made elsewhere may not).
  uint16_t modifiers = key.keysym.mod;
  const SDL_Scancode scancode = key.keysym.scancode;
  const uint16_t own = scancode == SDL_SCANCODE_LSHIFT   ? KMOD_LSHIFT
                       : scancode == SDL_SCANCODE_RSHIFT ? KMOD_RSHIFT
                       : scancode == SDL_SCANCODE_LCTRL  ? KMOD_LCTRL
                       : scancode == SDL_SCANCODE_RCTRL  ? KMOD_RCTRL
                       : scancode == SDL_SCANCODE_LALT   ? KMOD_LALT
                       : scancode == SDL_SCANCODE_RALT   ? KMOD_RALT
                                                         : 0;
  modifiers = down ? uint16_t(modifiers | own) : uint16_t(modifiers & ~own);

  // Keys pressed with Alt (without Control, which makes AltGr), Alt itself and F10 are system keys.
  const bool alt = (modifiers & KMOD_ALT) != 0 || vk == kVkAlt;
  const bool control = (modifiers & KMOD_CTRL) != 0;
  const bool system = !control && (alt || vk == kVkF10);

  WindowMessage& message = out[0];
  message = WindowMessage{};
  message.kind = system ? (down ? WindowMessageKind::SysKeyDown : WindowMessageKind::SysKeyUp) : kind;
  message.code = vk;
  message.scanCode = uint16_t(scancode);
  message.keyState = KeyStateOf(modifiers, 0);
  if (extended) message.flags |= WINDOW_MESSAGE_EXTENDED;
  if (down && key.repeat) message.flags |= WINDOW_MESSAGE_REPEAT;
  int count = 1;

  // Text input carries printable characters only; the control characters of Backspace, Tab,
  // Enter and Escape are typed here, with each auto-repeat too, unless Alt or Control is held.
  const KeyRow* const row = FindKey(scancode);
  if (down && row && row->typed != 0 && !(modifiers & (KMOD_ALT | KMOD_CTRL))) {
    WindowMessage& typed = out[count++];
    typed = WindowMessage{};
    typed.kind = WindowMessageKind::Char;
    typed.code = row->typed;
  }
  return count;
}

// Decodes UTF-8 into UTF-16 units (a character above U+FFFF gives a surrogate pair); malformed
// bytes are skipped.
int FillText(const char* text, WindowMessage* out) {
  int count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = p + strnlen(text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
  while (p < end && count < kSdlMaxMessagesPerEvent) {
    uint32_t c = *p;
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || end - p < length) {
      ++p;
      continue;
    }
    if (length > 1) {
      c &= 0x7F >> length;
      bool good = true;
      for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) good = false;
        c = (c << 6) | (p[i] & 0x3F);
      }
      if (!good) {
        ++p;
        continue;
      }
    }
    p += length;
    auto put = [&](uint32_t unit) {
      if (count >= kSdlMaxMessagesPerEvent) return;
      out[count] = WindowMessage{};
      out[count].kind = WindowMessageKind::Char;
      out[count].code = int32_t(unit);
      ++count;
    };
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  return count;
}

}  // namespace

int32_t SdlEvents_VirtualKey(SDL_Scancode scancode, SDL_Keycode keycode, bool* extended) {
  if (extended) *extended = false;
  // Letter keys report the letter the layout puts on them, as the system's key codes do.
  if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
  const KeyRow* const row = FindKey(scancode);
  if (!row) return 0;
  if (extended) *extended = row->extended;
  return row->virtualKey;
}

int SdlEvents_Translate(const SDL_Event& event, const SdlEventContext& context, WindowMessage* out) {
  const EventRow* const row = FindRow(event);
  if (!row) return 0;
  switch (row->fill) {
    case Fill::Key:
      return FillKey(event.key, row->kinds[0], out);
    case Fill::Text:
      return FillText(event.text.text, out);
    case Fill::Button: {
      const int32_t button = ButtonNumber(event.button.button);
      if (button == 0) return 0;
      out[0] = WindowMessage{};
      out[0].kind = row->kinds[0];
      out[0].code = button;
      out[0].x = event.button.x;
      out[0].y = event.button.y;
      out[0].keyState = KeyStateOf(context.modifiers, context.buttons);
      return 1;
    }
    case Fill::Motion:
      out[0] = WindowMessage{};
      out[0].kind = row->kinds[0];
      out[0].x = event.motion.x;
      out[0].y = event.motion.y;
      return 1;
    case Fill::Wheel: {
      int32_t notches = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) return 0;
      out[0] = WindowMessage{};
      out[0].kind = row->kinds[0];
      out[0].code = notches * WINDOW_WHEEL_DELTA;
      out[0].x = context.windowPosition.x + event.wheel.mouseX;
      out[0].y = context.windowPosition.y + event.wheel.mouseY;
      out[0].keyState = KeyStateOf(context.modifiers, context.buttons);
      return 1;
    }
    case Fill::Size: {
      out[0] = WindowMessage{};
      out[0].kind = row->kinds[0];
      int32_t kind = row->codes[0];
      if (kind == kByWindowState) {
        kind = int32_t(context.maximised ? WindowSizeKind::Maximised : WindowSizeKind::Restored);
      }
      out[0].code = kind;
      if (kind == int32_t(WindowSizeKind::Minimised)) return 1;  // a minimised window has no client area
      const bool carriesSize = event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      out[0].x = carriesSize ? event.window.data1 : context.clientSize.width;
      out[0].y = carriesSize ? event.window.data2 : context.clientSize.height;
      if (!carriesSize || !IsUserSizing(out[0], context)) return 1;
      out[1] = out[0];
      out[0] = WindowMessage{};
      out[0].kind = WindowMessageKind::Sizing;
      out[2] = WindowMessage{};
      out[2].kind = WindowMessageKind::ExitSizeMove;
      out[2].x = out[1].x;
      out[2].y = out[1].y;
      return 3;
    }
    case Fill::Plain:
      for (int i = 0; i < row->count; ++i) {
        out[i] = WindowMessage{};
        out[i].kind = row->kinds[i];
        out[i].code = row->codes[i];
        out[i].flags = row->flags[i];
      }
      return row->count;
  }
  return 0;
}
