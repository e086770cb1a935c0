// The keyboard and mouse state: the window's hand-offs fill the pending state, the update of
// each step turns it into held, pressed and released flags, the keys and the typed text; and the
// same through the real pump of an SDL window on the offscreen driver.
#include "Files/IO/IO_Main.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "Files/IO/IO_State.h"
#include "Files/IO/IO_Variables.h"
#include "Files/Run/RunState.h"
#include "Win32/Window.h"
#include "host/input/Input.h"
#include "host/input/null/NullInput.h"
#include "host/window/sdl/SdlWindow.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

// Letter keys are numbered by their capital letter, whatever case is typed.
constexpr int kA = 'A', kB = 'B';

class IOMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The null back end brings no input of its own, so a test sees just the messages it sends.
    HostInput_UseBackend(NullInput_MakeBackend());
    g_RunOptions.recording = g_RunOptions.playback = false;
    IO_Init();
    IO_Update();
  }
  void TearDown() override {
    IO_End();
    HostInput_Stop();
  }
  // "held " and "pressed " keep their trailing space and "released" has none, so a key that was
  // just pressed reads "held pressed " with a space at the end.
  static std::string Flags(int key) {
    return std::string(IO_KeyDown(key) ? "held " : "") + (IO_KeyPressed(key) ? "pressed " : "") +
           (IO_KeyReleased(key) ? "released" : "");
  }
  static std::string Buttons(int button) {
    return std::string(IO_MouseButtonDown(button, 0) ? "held " : "") +
           (IO_MouseButtonPressed(button, 0) ? "pressed " : "") + (IO_MouseButtonReleased(button, 0) ? "released" : "");
  }
};

TEST_F(IOMainTest, AKeyDownAndUpBetweenStepsIsPressedAndReleasedButNotHeld) {
  // Both messages come before the update, which must remember the press although the key is
  // already up again. The last argument tells whether the message is an auto-repeat.
  IO_OnKeyDown(kA, 0, false);
  IO_OnKeyUp(kA, 0);
  IO_Update();
  EXPECT_EQ("pressed released", Flags(kA));
  IO_Update();
  EXPECT_EQ("", Flags(kA)) << "the flags last one step";
}

TEST_F(IOMainTest, PressedLastsOneStepAndAutoRepeatNeverSetsIt) {
  IO_OnKeyDown(kA, 0, false);
  IO_Update();
  EXPECT_EQ("held pressed ", Flags(kA));
  IO_SetLastKey(0);  // the repeat must set keyboard_key and keyboard_lastkey again
  IO_Update();
  // Writing keyboard_lastkey also drops keyboard_key to 0 at the next step, even with A still
  // held. Without that write a held key keeps its value, as the check after IO_SetKey in
  // ScriptWritesLastAsThePartSays shows.
  EXPECT_EQ(0, IO_GetKey());
  IO_OnKeyDown(kA, 0, true);
  IO_Update();
  EXPECT_EQ("held ", Flags(kA));
  EXPECT_EQ(kA, IO_GetKey());
  EXPECT_EQ(kA, IO_GetLastKey());
}

TEST_F(IOMainTest, ReleasingTheLaterOfTwoHeldKeysGivesBackTheFormerUnlessItRepeated) {
  struct Case {
    const char* name;
    bool repeatB;
    int32_t keyAfter;
  } const cases[] = {{"plain", false, kA}, {"B auto-repeated first", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one IO state, so the keys of the case before have to be forgotten first.
    IO_Clear();
    IO_OnKeyDown(kA, 0, false);
    IO_OnKeyDown(kB, 0, false);
    IO_Update();
    EXPECT_EQ(kB, IO_GetKey());
    // Releasing B falls back to the key that came before it. After a repeat of B that is no longer
    // A, so keyboard_key becomes 0. A stays held in both cases; only the fallback differs.
    if (c.repeatB) IO_OnKeyDown(kB, 0, true);
    IO_OnKeyUp(kB, 0);
    IO_Update();
    EXPECT_EQ(c.keyAfter, IO_GetKey());
    EXPECT_EQ("held ", Flags(kA));
    IO_OnKeyUp(kA, 0);
  }
}

TEST_F(IOMainTest, AClickBetweenStepsShowsOnlyAsReleased) {
  IO_OnMouseDown(1, 10, 20);
  IO_OnMouseUp(1, 10, 20);
  IO_Update();
  // Unlike a key, a button that is down and up again within one step loses its press. The click is
  // left in mouse_lastbutton, while mouse_button is already 0.
  EXPECT_EQ("released", Buttons(1));
  EXPECT_EQ(0, IO_GetMouseButton(0));
  EXPECT_EQ(1, IO_GetMouseLastButton(0));
  IO_OnMouseDown(2, 0, 0);
  IO_Update();
  EXPECT_EQ("held pressed ", Buttons(2));
  EXPECT_EQ(2, IO_GetMouseButton(0));
}

TEST_F(IOMainTest, TypedTextFollowsTheCharacterRules) {
  IO_OnChar('h');
  IO_OnChar('i');
  IO_OnChar(9);  // below 32: only keyboard_lastchar
  IO_Update();
  EXPECT_STREQ("hi", IO_GetKeyboardString());
  EXPECT_EQ(9, IO_GetLastChar());
  // Character 8 deletes the last unit: two of them empty "hi" and the third finds nothing to
  // delete.
  IO_OnChar(8);
  IO_OnChar(8);
  IO_OnChar(8);  // on the empty text: nothing but keyboard_lastchar
  IO_OnChar(0xE9);
  IO_Update();
  // The text takes 0xE9 as one unit and is read back as UTF-8, where that unit becomes the two
  // bytes C3 A9.
  EXPECT_STREQ("\xC3\xA9", IO_GetKeyboardString());
}

TEST_F(IOMainTest, A1024thUnitAfter1023LeavesTwoUnits) {
  std::string text(1022, 'a');
  // 1022 times a and one b make 1023 units. The c would be the 1024th, so the text starts again
  // from its last unit and the new one, "bc".
  text += 'b';
  IO_SetKeyboardString(text.c_str());
  IO_OnChar('c');
  IO_Update();
  EXPECT_STREQ("bc", IO_GetKeyboardString());
}

TEST_F(IOMainTest, ScriptWritesLastAsThePartSays) {
  IO_SetKeyboardString(std::string(1500, 'x').c_str());
  IO_Update();
  // A text set by script is cut from 1500 to 1024 characters, one more than typing can build up,
  // and an update without typed characters leaves it alone.
  EXPECT_EQ(1024u, std::string(IO_GetKeyboardString()).size()) << "a set text keeps 1024 characters and survives";
  IO_OnKeyDown(kA, 0, false);
  IO_Update();
  IO_SetKey(kB);
  EXPECT_EQ(kB, IO_GetKey());
  IO_Update();
  EXPECT_EQ(kA, IO_GetKey()) << "keyboard_key set by script lasts until the next step";
  IO_SetLastKey(7);
  IO_Update();
  // The written 7 survives the update as keyboard_lastkey but does not become keyboard_key, which
  // goes to 0.
  EXPECT_EQ(0, IO_GetKey());
  EXPECT_EQ(7, IO_GetLastKey());
  // The arguments are the button and then the device. Button 4 and device 10 are out of range, so
  // neither write has an effect, and reading device 10 gives 0.
  IO_SetMouseButton(0, 0);
  IO_SetMouseButton(4, 0);
  IO_SetMouseButton(1, 10);
  EXPECT_EQ(0, IO_GetMouseButton(0));
  EXPECT_EQ(0, IO_GetMouseButton(10));
}

TEST_F(IOMainTest, TheKeyMapRedirectsAndDropsKeys) {
  IO_SetKeyMap(kA, kB);
  IO_SetKeyMap(kB, 300);
  IO_OnKeyDown(kA, 0, false);
  IO_OnKeyDown(kB, 0, false);
  IO_Update();
  // The map is applied once and not followed further: A becomes B and stays B, although B itself
  // maps to 300. The real B becomes 300, which is no key, and is dropped without disturbing
  // keyboard_key.
  EXPECT_EQ("held pressed ", Flags(kB));
  EXPECT_EQ("", Flags(kA));
  EXPECT_EQ(kB, IO_GetKey());
  IO_ResetKeyMap();
  EXPECT_EQ(kB, IO_MapKey(kB));
  // After the reset a key maps to itself, and a number beyond the keys comes back unchanged.
  EXPECT_EQ(300, IO_MapKey(300));
  IO_OnKeyDown(-5, 0, false);  // out of range: ignored
  IO_OnMouseDown(7, 0, 0);
  IO_Update();
}

TEST_F(IOMainTest, ClearWhileAKeyIsHeldForgetsItUntilItsNextMessage) {
  IO_OnKeyDown(kA, 0, false);
  IO_Update();
  IO_Clear();
  IO_Update();
  EXPECT_EQ("", Flags(kA));
  // The key never went up, so the next message is an auto-repeat. It brings back held without
  // pressed, and the later release is reported as usual.
  IO_OnKeyDown(kA, 0, true);
  IO_Update();
  EXPECT_EQ("held ", Flags(kA));
  IO_OnKeyUp(kA, 0);
  IO_Update();
  EXPECT_EQ("released", Flags(kA));
}

TEST_F(IOMainTest, WheelAndPositionReachTheStep) {
  bool handled = false;
  IO_OnWheelUp(0, 0, 0, &handled);
  // Two turns within one step still make a single flag; the wheel is not counted.
  IO_OnWheelUp(0, 0, 0, &handled);
  IO_SetPendingMousePosition(-4, 9);
  IO_Update();
  EXPECT_TRUE(handled);
  EXPECT_TRUE(IO_WheelUp(0));
  EXPECT_FALSE(IO_WheelDown(0));
  int32_t x = 0, y = 0;
  IO_GetDeviceMouse(0, &x, &y);
  // The position is taken as it is, even left of the window, and not clamped to 0.
  EXPECT_EQ(-4, x);
  EXPECT_EQ(9, y);
  IO_Update();
  EXPECT_FALSE(IO_WheelUp(0));
}

// ---- The real pump ------------------------------------------------------------------------------

void Push(uint32_t type, SDL_Scancode scancode, SDL_Keycode keycode, bool repeat = false) {
  SDL_Event event{};
  event.type = type;
  // Names the test's window as the receiver, as SDL does for real input.
  event.key.windowID = SDL_GetWindowID(SdlWindow_Native());
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = keycode;
  event.key.repeat = repeat ? 1 : 0;
  // SDL_PushEvent returns 1 only when the event was queued; 0 means filtered out and a negative
  // value an error.
  ASSERT_EQ(1, SDL_PushEvent(&event));
}

void PushButton(uint32_t type, uint8_t button, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.windowID = SDL_GetWindowID(SdlWindow_Native());
  event.button.button = button;
  event.button.x = x;
  event.button.y = y;
  ASSERT_EQ(1, SDL_PushEvent(&event));
}

void PushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = SDL_GetWindowID(SdlWindow_Native());
  std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
  ASSERT_EQ(1, SDL_PushEvent(&event));
}

TEST_F(IOMainTest, SdlEventsReachTheStepThroughTheWindowPump) {
  // Set before Start because SDL reads this variable when its video part starts. The fixture's
  // null input back end can stay, since keys and buttons come in through the window.
  ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  auto backend = SdlWindow_MakeBackend();
  ASSERT_TRUE(backend->Start());
  HostWindow_UseBackend(std::move(backend));
  MainWindowSettings settings;
  MainWindow_Create(320, 240, settings);
  // Pumps and steps once first, so that messages from creating the window are used up before the
  // flags are checked.
  HostWindow_Get().PumpMessages();
  IO_Update();

  // SDLK_a is the lower-case character, so the pump has to translate it to reach the key read as
  // kA below.
  Push(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
  Push(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);
  Push(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b);
  // Text has its own event. The key-downs of A and B add nothing to the typed text, which is why
  // it reads "b" and not "abb".
  PushText("b");
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6);
  HostWindow_Get().PumpMessages();
  IO_Update();
  EXPECT_EQ("pressed released", Flags(kA));
  EXPECT_EQ("held pressed ", Flags(kB));
  EXPECT_EQ(kB, IO_GetKey());
  EXPECT_STREQ("b", IO_GetKeyboardString());
  EXPECT_EQ("released", Buttons(1));

  Push(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, true);
  HostWindow_Get().PumpMessages();
  IO_Update();
  EXPECT_EQ("held ", Flags(kB)) << "SDL's auto-repeat never sets pressed";

  // The window goes before the back end that made it.
  MainWindow_Destroy();
  HostWindow_Stop();
}

}  // namespace
