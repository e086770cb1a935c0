// The SDL event table: every kind of event the window procedure needs, through the pure
// translation the back end's pump runs.
#include "host/window/sdl/SdlEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Support/WindowTestSupport.h"

namespace {

using K = WindowMessageKind;

// Checks the translation from SDL events to window messages with events made by hand, so no window
// or SDL event loop is involved. The small builders fill in just the fields a kind of event needs,
// and a test lists them as cases with the expected messages and, where it matters, a context.
// RunCases passes each case through Translate and compares the two message lists as text. Order
// and number of messages count as much as their content.
SDL_Event Key(uint32_t type, SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod = 0, uint8_t repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = keycode;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event Down(SDL_Scancode s, SDL_Keycode k, uint16_t mod = 0, uint8_t repeat = 0) {
  return Key(SDL_KEYDOWN, s, k, mod, repeat);
}
SDL_Event Up(SDL_Scancode s, SDL_Keycode k, uint16_t mod = 0) { return Key(SDL_KEYUP, s, k, mod); }

// Makes a text input event from raw bytes, which may be broken UTF-8 on purpose.
SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the array. The event was zeroed, so the text stays
  // terminated even when it is cut.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

SDL_Event Button(uint32_t type, uint8_t button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// Takes the vertical steps first, since most cases scroll only that way. The mouse position is
// relative to the window, as SDL gives it.
SDL_Event Wheel(int y, int mouseX, int mouseY, uint32_t direction = SDL_MOUSEWHEEL_NORMAL, int x = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.x = x;
  e.wheel.y = y;
  e.wheel.direction = direction;
  e.wheel.mouseX = mouseX;
  e.wheel.mouseY = mouseY;
  return e;
}

// What the two numbers mean depends on the event: for a size change they are width and height, for
// a move the position.
SDL_Event WindowEvent(uint8_t id, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = id;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

SDL_Event Plain(uint32_t type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

// One row of a table. The context comes last and has a default, so cases that don't depend on
// window state leave it out.
struct Case {
  const char* name;
  SDL_Event event;
  std::vector<WindowMessage> expected;
  SdlEventContext context{};
};

// Runs one event through the translation and copies out the messages it reports. The buffer has
// room for kSdlMaxMessagesPerEvent, so the translation must not write or report more than that.
std::vector<WindowMessage> Translate(const SDL_Event& event, const SdlEventContext& context) {
  WindowMessage out[kSdlMaxMessagesPerEvent];
  const int count = SdlEvents_Translate(event, context, out);
  return std::vector<WindowMessage>(out, out + count);
}

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Compares descriptions, so a failure prints readable messages with the name of the case.
    // EXPECT lets the remaining cases run after a mismatch.
    EXPECT_EQ(DescribeMessages(c.expected), DescribeMessages(Translate(c.event, c.context))) << "case: " << c.name;
  }
}

constexpr uint8_t kRepeat = WINDOW_MESSAGE_REPEAT;
constexpr uint8_t kExtended = WINDOW_MESSAGE_EXTENDED;
constexpr uint32_t kShift = WINDOW_KEYSTATE_SHIFT;
constexpr uint32_t kAlt = WINDOW_KEYSTATE_ALT;
constexpr uint32_t kControl = WINDOW_KEYSTATE_CONTROL;
constexpr uint32_t kRightShift = WINDOW_KEYSTATE_RIGHT_SHIFT;

// Narrows the scancode to the type the expected message carries, which a braced list wouldn't do
// by itself.
uint16_t Scan(SDL_Scancode s) { return uint16_t(s); }

TEST(SdlEvents, KeysBecomeVirtualKeyMessages) {
  const auto A = SDL_SCANCODE_A, Q = SDL_SCANCODE_Q;
  // Letters take their code from the keycode and their scan value from the position: the Q key
  // typing 'a' gives 'A' with the scan of Q. Punctuation goes by position instead. The numbers
  // follow the Windows virtual keys: numpad 4 is 96 + 4 = 100, F10 is 112 + 9 = 121. A key without
  // such a code must give no message at all.
  RunCases({
      {"letter", Down(A, 'a'), {Message(K::KeyDown, 'A', 0, 0, 0, Scan(A))}},
      {"letter follows the layout", Down(Q, 'a'), {Message(K::KeyDown, 'A', 0, 0, 0, Scan(Q))}},
      {"auto-repeat", Down(A, 'a', 0, 1), {Message(K::KeyDown, 'A', 0, 0, kRepeat, Scan(A))}},
      {"key up", Up(A, 'a'), {Message(K::KeyUp, 'A', 0, 0, 0, Scan(A))}},
      {"digit", Down(SDL_SCANCODE_7, '7'), {Message(K::KeyDown, '7', 0, 0, 0, Scan(SDL_SCANCODE_7))}},
      {"punctuation by position",
       Down(SDL_SCANCODE_SEMICOLON, ';'),
       {Message(K::KeyDown, 186, 0, 0, 0, Scan(SDL_SCANCODE_SEMICOLON))}},
      {"arrow is extended",
       Down(SDL_SCANCODE_LEFT, SDLK_LEFT),
       {Message(K::KeyDown, 37, 0, 0, kExtended, Scan(SDL_SCANCODE_LEFT))}},
      {"numpad digit",
       Down(SDL_SCANCODE_KP_4, SDLK_KP_4),
       {Message(K::KeyDown, 100, 0, 0, 0, Scan(SDL_SCANCODE_KP_4))}},
      {"F1", Down(SDL_SCANCODE_F1, SDLK_F1), {Message(K::KeyDown, 112, 0, 0, 0, Scan(SDL_SCANCODE_F1))}},
      {"F10 is a system key",
       Down(SDL_SCANCODE_F10, SDLK_F10),
       {Message(K::SysKeyDown, 121, 0, 0, 0, Scan(SDL_SCANCODE_F10))}},
      {"key without a code", Down(SDL_SCANCODE_KP_HEXADECIMAL, SDLK_KP_HEXADECIMAL), {}},
  });
}

// Both sides of a modifier share one code: 16 for shift, 17 for control, 18 for alt. Right control
// and right alt are told apart by the extended flag, right shift by its own state bit. On key up
// the state must already lack the key, even if the event's modifiers still hold it, as in "right
// shift up". Alt turns a key into a system key, but not together with control, which is how AltGr
// arrives.
TEST(SdlEvents, ModifierKeysReportTheirSharedCodeWithSideAndState) {
  const auto LS = SDL_SCANCODE_LSHIFT, RS = SDL_SCANCODE_RSHIFT;
  RunCases({
      // SDL applies a modifier key's own edge to its event; events made without it get it too.
      {"left shift down", Down(LS, SDLK_LSHIFT), {Message(K::KeyDown, 16, 0, 0, 0, Scan(LS), kShift)}},
      {"right shift down",
       Down(RS, SDLK_RSHIFT, KMOD_RSHIFT),
       {Message(K::KeyDown, 16, 0, 0, 0, Scan(RS), kShift | kRightShift)}},
      {"right shift down, state not yet applied",
       Down(RS, SDLK_RSHIFT),
       {Message(K::KeyDown, 16, 0, 0, 0, Scan(RS), kShift | kRightShift)}},
      {"right shift up", Up(RS, SDLK_RSHIFT, KMOD_RSHIFT), {Message(K::KeyUp, 16, 0, 0, 0, Scan(RS))}},
      {"left control",
       Down(SDL_SCANCODE_LCTRL, SDLK_LCTRL),
       {Message(K::KeyDown, 17, 0, 0, 0, Scan(SDL_SCANCODE_LCTRL), kControl)}},
      {"right control is extended",
       Down(SDL_SCANCODE_RCTRL, SDLK_RCTRL),
       {Message(K::KeyDown, 17, 0, 0, kExtended, Scan(SDL_SCANCODE_RCTRL), kControl)}},
      {"left alt is a system key",
       Down(SDL_SCANCODE_LALT, SDLK_LALT),
       {Message(K::SysKeyDown, 18, 0, 0, 0, Scan(SDL_SCANCODE_LALT), kAlt)}},
      {"right alt is extended",
       Down(SDL_SCANCODE_RALT, SDLK_RALT),
       {Message(K::SysKeyDown, 18, 0, 0, kExtended, Scan(SDL_SCANCODE_RALT), kAlt)}},
      {"alt up",
       Up(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT),
       {Message(K::SysKeyUp, 18, 0, 0, 0, Scan(SDL_SCANCODE_LALT))}},
      {"shift state on a letter",
       Down(SDL_SCANCODE_B, 'b', KMOD_LSHIFT | KMOD_LCTRL),
       {Message(K::KeyDown, 'B', 0, 0, 0, Scan(SDL_SCANCODE_B), kShift | kControl)}},
      {"alt+F4",
       Down(SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT),
       {Message(K::SysKeyDown, 115, 0, 0, 0, Scan(SDL_SCANCODE_F4), kAlt)}},
      {"control+alt (AltGr) is no system key",
       Down(SDL_SCANCODE_Q, 'q', KMOD_RALT | KMOD_LCTRL),
       {Message(K::KeyDown, 'Q', 0, 0, 0, Scan(SDL_SCANCODE_Q), kAlt | kControl)}},
  });
}

TEST(SdlEvents, ControlKeysTypeTheirCharacters) {
  const auto BS = SDL_SCANCODE_BACKSPACE, RET = SDL_SCANCODE_RETURN;
  // A typing key gives a key message followed by its character, in that order, because SDL sends
  // no text event for these keys. Held alt or control suppresses the character, and so does key
  // up. Only the key message carries the repeat flag and the scan value; the character comes
  // without them.
  RunCases({
      {"enter", Down(RET, SDLK_RETURN), {Message(K::KeyDown, 13, 0, 0, 0, Scan(RET)), Message(K::Char, 13)}},
      {"numpad enter",
       Down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER),
       {Message(K::KeyDown, 13, 0, 0, kExtended, Scan(SDL_SCANCODE_KP_ENTER)), Message(K::Char, 13)}},
      {"backspace repeats its character",
       Down(BS, SDLK_BACKSPACE, 0, 1),
       {Message(K::KeyDown, 8, 0, 0, kRepeat, Scan(BS)), Message(K::Char, 8)}},
      {"tab",
       Down(SDL_SCANCODE_TAB, SDLK_TAB),
       {Message(K::KeyDown, 9, 0, 0, 0, Scan(SDL_SCANCODE_TAB)), Message(K::Char, 9)}},
      {"escape",
       Down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
       {Message(K::KeyDown, 27, 0, 0, 0, Scan(SDL_SCANCODE_ESCAPE)), Message(K::Char, 27)}},
      {"alt+enter types nothing",
       Down(RET, SDLK_RETURN, KMOD_LALT),
       {Message(K::SysKeyDown, 13, 0, 0, 0, Scan(RET), kAlt)}},
      {"control+backspace types nothing",
       Down(BS, SDLK_BACKSPACE, KMOD_LCTRL),
       {Message(K::KeyDown, 8, 0, 0, 0, Scan(BS), kControl)}},
      {"key up types nothing", Up(RET, SDLK_RETURN), {Message(K::KeyUp, 13, 0, 0, 0, Scan(RET))}},
  });
}

TEST(SdlEvents, TextBecomesUtf16Units) {
  // One message per UTF-16 unit, not per byte or code point: C3 A9 becomes E9. For U+1F600, taking
  // off 0x10000 leaves 0xF600, whose upper ten bits 0x3D and lower ten 0x200 give D83D and DE00.
  // Broken bytes are left out while the good characters around them still arrive.
  RunCases({
      {"ascii", Text("ab"), {Message(K::Char, 'a'), Message(K::Char, 'b')}},
      {"two and three bytes", Text("\xC3\xA9\xE2\x82\xAC"), {Message(K::Char, 0xE9), Message(K::Char, 0x20AC)}},
      {"above U+FFFF is a surrogate pair",
       Text("\xF0\x9F\x98\x80"),
       {Message(K::Char, 0xD83D), Message(K::Char, 0xDE00)}},
      {"a cut sequence is skipped", Text("x\xE2\x82"), {Message(K::Char, 'x')}},
      {"a stray continuation byte is skipped", Text("\x80y"), {Message(K::Char, 'y')}},
  });
  // The longest text an event carries fits the message buffer.
  const std::vector<WindowMessage> full = Translate(Text("0123456789012345678901234567890"), {});
  // 31 ASCII bytes fill the event's text array up to its terminator and give one message each, the
  // largest number a text event can make.
  EXPECT_EQ(31u, full.size());
}

TEST(SdlEvents, MouseButtonsMotionAndWheel) {
  SdlEventContext wheelContext;
  // An offset unlike zero shows that wheel positions are turned into screen coordinates: mouse 3,
  // 4 becomes 103, 204. Button and motion messages keep window coordinates.
  wheelContext.windowPosition = {100, 200};
  // Wheel events carry no key or button state of their own, so it has to come from the context.
  // One left and one right modifier are set to check that both sides count.
  wheelContext.modifiers = KMOD_LSHIFT | KMOD_RALT;
  wheelContext.buttons = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK;
  const uint32_t wheelState = kShift | kAlt | WINDOW_KEYSTATE_LEFT_BUTTON | WINDOW_KEYSTATE_MIDDLE_BUTTON;
  // The message numbers the right button 2 and the middle one 3, the reverse of SDL. A wheel step
  // counts 120, so -2 gives -240, and a flipped direction turns the sign. The flipped case has no
  // context, so its position and state stay 0.
  RunCases({
      {"move, negative while captured", Motion(-5, 7), {Message(K::MouseMove, 0, -5, 7)}},
      {"left down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), {Message(K::ButtonDown, 1, 10, 20)}},
      {"right down is button 2",
       Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2),
       {Message(K::ButtonDown, 2, 1, 2)}},
      {"middle down is button 3",
       Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2),
       {Message(K::ButtonDown, 3, 1, 2)}},
      {"right up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, -3, 4), {Message(K::ButtonUp, 2, -3, 4)}},
      {"side button makes nothing", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 2), {}},
      {"wheel away from the user", Wheel(1, 3, 4), {Message(K::Wheel, 120, 103, 204, 0, 0, wheelState)}, wheelContext},
      {"wheel towards, two notches",
       Wheel(-2, 0, 0),
       {Message(K::Wheel, -240, 100, 200, 0, 0, wheelState)},
       wheelContext},
      {"flipped wheel", Wheel(1, 0, 0, SDL_MOUSEWHEEL_FLIPPED), {Message(K::Wheel, -120, 0, 0)}},
      {"sideways only makes nothing", Wheel(0, 0, 0, SDL_MOUSEWHEEL_NORMAL, 1), {}},
  });
}

TEST(SdlEvents, WindowEventsPlaySizeFocusAndCloseMessages) {
  SdlEventContext restored;
  // Events without a size of their own, such as shown or restored, have to take it from here. A
  // size change carries its own numbers, and the cases use different ones to show that those win.
  restored.clientSize = {640, 480};
  SdlEventContext maximised = restored;
  maximised.maximised = true;
  constexpr int32_t kRestored = int32_t(WindowSizeKind::Restored);
  constexpr int32_t kMinimised = int32_t(WindowSizeKind::Minimised);
  constexpr int32_t kMaximised = int32_t(WindowSizeKind::Maximised);
  // The resized event makes nothing here because the size-changed event already gives the size
  // message; answering both would report it twice. Gaining focus activates the program before the
  // window, and losing it goes the other way round, with the focus message last in both. The close
  // button and a quit request end in the same message.
  RunCases({
      {"first show plays a size message",
       WindowEvent(SDL_WINDOWEVENT_SHOWN),
       {Message(K::Size, kRestored, 640, 480)},
       restored},
      {"size change carries its size",
       WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600),
       {Message(K::Size, kRestored, 800, 600)},
       restored},
      {"size change while maximised",
       WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1920, 1000),
       {Message(K::Size, kMaximised, 1920, 1000)},
       maximised},
      {"minimised has no client area",
       WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
       {Message(K::Size, kMinimised)},
       restored},
      {"maximised", WindowEvent(SDL_WINDOWEVENT_MAXIMIZED), {Message(K::Size, kMaximised, 640, 480)}, maximised},
      {"restored", WindowEvent(SDL_WINDOWEVENT_RESTORED), {Message(K::Size, kRestored, 640, 480)}, restored},
      {"resized is followed by size-changed", WindowEvent(SDL_WINDOWEVENT_RESIZED, 800, 600), {}, restored},
      {"moved", WindowEvent(SDL_WINDOWEVENT_MOVED, 5, 5), {}, restored},
      {"focus gained",
       WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
       {Message(K::ActivateApp, 1), Message(K::Activate, 1), Message(K::SetFocus)}},
      {"focus lost to another program",
       WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
       {Message(K::Activate, 0, 0, 0, WINDOW_MESSAGE_OTHER_PROGRAM), Message(K::ActivateApp, 0),
        Message(K::KillFocus)}},
      {"close button", WindowEvent(SDL_WINDOWEVENT_CLOSE), {Message(K::Close)}},
      {"quit request", Plain(SDL_QUIT), {Message(K::Close)}},
      {"unrelated event", Plain(SDL_CLIPBOARDUPDATE), {}},
  });
}

// A size change paired with its resized event is the user's (or the window manager's) sizing,
// unless the program asked for that size or the window is full screen.
TEST(SdlEvents, ResizedPairPlaysAnInteractiveSizing) {
  SdlEventContext paired;
  paired.clientSize = {800, 600};
  // The asked size is what separates the first two cases: 640 by 0 differs from it and counts as
  // the user's sizing, while 800 by 600 matches it and gives a plain size message.
  paired.askedSize = {800, 600};
  paired.resizedNext = true;
  SdlEventContext fullScreen = paired;
  // The size in the full screen case differs from the asked one, so only this flag can hold back
  // the sizing messages.
  fullScreen.fullScreen = true;
  SdlEventContext unpaired = paired;
  // Used with the same event as the user resize, so the missing partner event alone accounts for
  // the different result.
  unpaired.resizedNext = false;
  constexpr int32_t kRestored = int32_t(WindowSizeKind::Restored);
  // An interactive sizing wraps the size message between a start and an end message, and the end
  // repeats the new size. A height of 0 has to pass through unchanged.
  RunCases({
      {"user resize",
       WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 0),
       {Message(K::Sizing), Message(K::Size, kRestored, 640, 0), Message(K::ExitSizeMove, 0, 640, 0)},
       paired},
      {"the size the program asked for",
       WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600),
       {Message(K::Size, kRestored, 800, 600)},
       paired},
      {"full screen",
       WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1920, 1080),
       {Message(K::Size, kRestored, 1920, 1080)},
       fullScreen},
      {"no resized event after it",
       WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 0),
       {Message(K::Size, kRestored, 640, 0)},
       unpaired},
  });
}

}  // namespace
