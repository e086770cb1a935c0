// The keyboard, mouse, joystick and gamepad built-ins over the step's input state: the key and
// button checks with their 0 and 1 (or -1) codes, the joysticks of SDL's virtual devices, the
// pad settings, and the waits (key waits and modal dialogs) that end on a key or a stop signal.
#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/IO_Variables.h"
#include "Files/Run/RunState.h"
#include "Support/DialogPusher.h"
#include "Win32/Window.h"
#include "host/dialog/Dialog.h"
#include "host/dialog/sdl/SdlDialog.h"
#include "host/input/Input.h"
#include "host/input/sdl/SdlInput.h"
#include "host/window/null/NullWindow.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

using InteractionBody = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// The body's result as a real (-999 when it set none).
double CallInteraction(InteractionBody body, std::initializer_list<double> arguments = {}) {
  // The vector owns the argument cells and its data goes to the body as one array, so an empty
  // list means a count of 0 and a body that must not read any argument.
  std::vector<ScriptValue> args(arguments.size());
  size_t i = 0;
  for (const double a : arguments) {
    args[i].kind = VALUE_REAL;
    args[i].flags = 0;
    args[i++].real = a;
  }
  // Starting as undefined lets a body that sets nothing be told apart from one that answers 0.
  ScriptValue result{};
  result.kind = VALUE_UNDEFINED;
  body(result, nullptr, nullptr, int(args.size()), args.data());
  // The number has to be taken out before the free below, which leaves the result undefined. A
  // string result would give -999 as well, since only a real is accepted.
  const double real = result.Kind() == VALUE_REAL ? result.real : -999.0;
  ScriptValue_FreeToUndefined(&result);
  return real;
}

// Starts SDL's input backend and the IO state for each test and stops them afterwards. SetUp ends
// with one IO_Update, so a test begins after a completed step, and it feeds events or device
// changes and calls IO_Update again before it reads them through the built-ins.
class InteractionFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto input = SdlInput_MakeBackend();
    ASSERT_TRUE(input->Start()) << SDL_GetError();
    HostInput_UseBackend(std::move(input));
    g_RunOptions.recording = g_RunOptions.playback = false;
    IO_Init();
    IO_Update();
  }
  void TearDown() override {
    // SDL renumbers device indexes when a device goes away, so the loop runs downwards: with two
    // sticks, detaching 0 first would turn index 1 into 0 and the second call would miss it. It
    // must also come before HostInput_Stop, while SDL's joysticks are still up.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
    IO_End();
    Async_ForgetRequests();
    HostInput_Stop();
  }
};

// Key 0 asks for no key and key 1 for any key, so their columns are opposites: holding A turns the
// first false and the second true. Codes outside the key table, 256 and -3, must read false in
// both states.
TEST_F(InteractionFunctionsTest, KeyboardCheckOfNoKeyAnyKeyAndCodesOutOfRange) {
  struct Row {
    int32_t key;
    bool idle, withA;
  } const rows[] = {{0, true, false},    {1, false, true},    {'A', false, true},
                    {'B', false, false}, {256, false, false}, {-3, false, false}};
  for (const Row& row : rows) EXPECT_EQ(row.idle, Keyboard_Check(row.key)) << row.key;
  IO_OnKeyDown('A', 0, false);
  IO_Update();
  for (const Row& row : rows) EXPECT_EQ(row.withA, Keyboard_Check(row.key)) << row.key;
  EXPECT_EQ(1.0, CallInteraction(F_KeyboardCheck, {1}));
  EXPECT_EQ(0.0, CallInteraction(F_KeyboardCheckPressed, {0})) << "a step in which a key went down";
  // No event arrives before this update, so A is still held but no longer newly pressed, and the
  // check for no pressed key turns from 0 to 1.
  IO_Update();
  EXPECT_EQ(1.0, CallInteraction(F_KeyboardCheckPressed, {0})) << "a quiet step";
  IO_OnKeyUp('A', 0);
  IO_Update();
  EXPECT_EQ(1.0, CallInteraction(F_KeyboardCheckReleased, {'A'}));
  CallInteraction(F_KeyboardSetMap, {'C', 'D'});
  EXPECT_EQ('D', CallInteraction(F_KeyboardGetMap, {'C'}));
  // Removing the map takes no arguments and brings C back to itself.
  CallInteraction(F_KeyboardUnsetMap);
  EXPECT_EQ('C', CallInteraction(F_KeyboardGetMap, {'C'}));
}

// For buttons, 0 stands for none and -1 for any. Buttons 1 and 3 go down on device 0, so the same
// button asked of device 1 reads 0, and so does an index past the devices.
TEST_F(InteractionFunctionsTest, MouseChecksAndClearingOfTheSystemMouse) {
  EXPECT_EQ(1.0, CallInteraction(F_MouseCheckButton, {0}));
  IO_OnMouseDown(1, 0, 0);
  IO_OnMouseDown(3, 0, 0);
  IO_Update();
  EXPECT_EQ(0.0, CallInteraction(F_MouseCheckButton, {0}));
  EXPECT_EQ(1.0, CallInteraction(F_MouseCheckButtonPressed, {-1}));
  EXPECT_EQ(1.0, CallInteraction(F_DeviceMouseCheckButton, {0, 3}));
  EXPECT_EQ(0.0, CallInteraction(F_DeviceMouseCheckButton, {1, 3})) << "another device";
  EXPECT_EQ(0.0, CallInteraction(F_DeviceMouseCheckButton, {12, 3})) << "no such device";
  // Clearing with -1 drops both held buttons at once, without waiting for a step. The update after
  // it shows that no stored press brings them back.
  CallInteraction(F_MouseClear, {-1});
  EXPECT_EQ(1.0, CallInteraction(F_MouseCheckButton, {0}));
  IO_Update();
  EXPECT_EQ(1.0, CallInteraction(F_MouseCheckButton, {0})) << "the pending flags went too";
}

// The first three checks run with nothing attached and fix the answers for a missing stick: 0 for
// existence, 101 for the direction and -1 for the hat.
TEST_F(InteractionFunctionsTest, JoysticksOfTheOlderInterface) {
  EXPECT_EQ(0.0, CallInteraction(F_JoystickExists, {1}));
  EXPECT_EQ(101.0, CallInteraction(F_JoystickDirection, {1}));
  EXPECT_EQ(-1.0, CallInteraction(F_JoystickPov, {1}));
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 1);
  ASSERT_GE(index, 0);
  SDL_Joystick* const stick = SDL_JoystickOpen(index);
  SDL_JoystickSetVirtualAxis(stick, 0, -1);  // at rest
  // This is the lowest value of SDL's signed 16-bit axis, and a negative y is up, so the direction
  // below reads 104 while x still reads exactly 0.
  SDL_JoystickSetVirtualAxis(stick, 1, -32768);
  // SDL counts buttons from 0 and the built-in from 1, so SDL's button 2 is asked for as 3 below.
  // Button 33 is past the four the stick has and reads 0.
  SDL_JoystickSetVirtualButton(stick, 2, 1);
  IO_Update();
  EXPECT_EQ(1.0, CallInteraction(F_JoystickExists, {3})) << "any id but 2 is the first";
  EXPECT_EQ(0.0, CallInteraction(F_JoystickExists, {2}));
  EXPECT_EQ(-1.0, CallInteraction(F_JoystickPov, {1})) << "centred";
  EXPECT_EQ(0.0, CallInteraction(F_JoystickXpos, {1}));
  EXPECT_EQ(104.0, CallInteraction(F_JoystickDirection, {1})) << "up";
  EXPECT_EQ(1.0, CallInteraction(F_JoystickCheckButton, {1, 3}));
  EXPECT_EQ(0.0, CallInteraction(F_JoystickCheckButton, {1, 33}));
  EXPECT_EQ(4.0, CallInteraction(F_JoystickButtons, {1}));
  EXPECT_EQ(1.0, CallInteraction(F_JoystickHasPov, {1}));
  // The hat's angle runs clockwise from up, so right is 90. The new position shows only after the
  // next IO_Update.
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
  IO_Update();
  EXPECT_EQ(90.0, CallInteraction(F_JoystickPov, {1}));
  SDL_JoystickClose(stick);
}

TEST_F(InteractionFunctionsTest, PadSettingsAndReadsThroughTheBuiltIns) {
  // With 12 slots the valid indexes are 0 to 11, which makes 12 the first one outside. The
  // threshold and dead zone of slot 0 can be read and set before a pad is attached.
  EXPECT_EQ(12.0, CallInteraction(F_GamepadGetDeviceCount));
  EXPECT_EQ(0.0, CallInteraction(F_GamepadIsConnected, {12})) << "outside the table";
  EXPECT_EQ(0.5, CallInteraction(F_GamepadGetButtonThreshold, {0}));
  CallInteraction(F_GamepadSetAxisDeadzone, {0, 0.25});
  EXPECT_EQ(0.25, CallInteraction(F_GamepadGetAxisDeadzone, {0}));
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0);
  SDL_Joystick* const stick = SDL_JoystickOpen(index);
  // 32767 is the top of SDL's axis range, a trigger pulled all the way. Asked for as button 32776,
  // it counts as down.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  IO_Update();
  EXPECT_EQ(1.0, CallInteraction(F_GamepadIsConnected, {0}));
  EXPECT_EQ(1.0, CallInteraction(F_GamepadButtonCheck, {0, 32776}));
  // The value is 255/256, just under 1 even at full pull. It has an exact binary form, so it can
  // be compared for equality.
  EXPECT_EQ(0.99609375, CallInteraction(F_GamepadButtonValue, {0, 32776}));
  EXPECT_EQ(16.0, CallInteraction(F_GamepadButtonCount, {0}));
  EXPECT_EQ(0.0, CallInteraction(F_GamepadButtonCheck, {0, -5})) << "a negative index";
  SDL_JoystickClose(stick);
}

// ---- Waiting ----------------------------------------------------------------------------------------

class WaitTest : public ::testing::Test {
 protected:
  // The host takes ownership of the window backend, so the raw pointer is saved before the move.
  // The run flag is set last, after the pump has handled what creating the window left behind.
  void SetUp() override {
    auto window = std::make_unique<CNullWindow>();
    m_window = window.get();
    HostWindow_UseBackend(std::move(window));
    MainWindow_Create(64, 64, MainWindowSettings{});
    ProcessMessages();
    g_RunFlag = true;
  }
  void TearDown() override {
    g_RunFlag = false;
    MainWindow_Destroy();
    HostWindow_Stop();
    // The signal's handler belongs to the whole process, so the default action is put back for
    // later tests, and a quit request left by a stop is dropped too.
    signal(SIGTERM, SIG_DFL);
    Run_ForgetQuit();
  }
  // Not owned: it is valid only until HostWindow_Stop in TearDown.
  CNullWindow* m_window = nullptr;
};

TEST_F(WaitTest, KeyboardWaitReturnsOnAKeyAndLeavesItPending) {
  WindowMessage key;
  key.kind = WindowMessageKind::KeyDown;
  key.code = 'K';
  // The wait blocks this thread, so the key must be queued before the call; nothing could press it
  // afterwards.
  m_window->Inject(key);
  CallInteraction(F_KeyboardWait);
  EXPECT_EQ('K', IO_PendingLastKey());
  EXPECT_TRUE(g_RunFlag);
}

TEST_F(WaitTest, KeyboardAndMouseWaitReturnOnAStopSignal) {
  for (InteractionBody wait : {F_KeyboardWait, F_MouseWait}) {
    // The close request of the first pass can take the window away, so the second pass makes a new
    // one when none is left.
    if (!MainWindow_Exists()) MainWindow_Create(64, 64, MainWindowSettings{});
    ProcessMessages();
    g_RunFlag = true;
    // The handler has to be in place before the raise, because the default action of SIGTERM would
    // end the test process.
    HostWindow_CatchStopSignals();
    ASSERT_EQ(0, std::raise(SIGTERM));
    CallInteraction(wait);
    EXPECT_FALSE(g_RunFlag) << "the close request ends the run";
  }
}

TEST_F(WaitTest, AModalDialogEndsOnAStopSignalAsCancelledAndTheRunThenStops) {
  // The driver name must be set before the dialog backend starts, and it stays set until the test
  // ends.
  const ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  std::unique_ptr<IDialogBackend> dialogs = SdlDialog_MakeBackend(SdlDialogDrivers::Any);
  ASSERT_TRUE(dialogs->Start()) << SDL_GetError();
  HostDialog_UseBackend(std::move(dialogs));
  struct Case {
    InteractionBody dialog;
    double cancelled;
  };
  // Cancelled, get_integer gives undefined and show_question 0.
  for (const Case c : {Case{F_GetInteger, -999.0}, Case{F_ShowQuestion, 0.0}}) {
    if (!MainWindow_Exists()) MainWindow_Create(64, 64, MainWindowSettings{});
    ProcessMessages();
    g_RunFlag = true;
    HostWindow_CatchStopSignals();
    double answer = 0;
    {
      // The dialog call blocks, so the signal is raised from the pusher's callback. The inner
      // scope ends the pusher before the results are checked.
      const dialog_test::DialogPusher pusher([](uint32_t) { std::raise(SIGTERM); });
      answer = CallInteraction(c.dialog, {1, 2});
    }
    EXPECT_EQ(c.cancelled, answer);
    ProcessMessages();
    EXPECT_FALSE(g_RunFlag) << "the stop request is left for the pump, which ends the run";
  }
  // Only this test installs a dialog backend, so it is stopped here and not in TearDown.
  HostDialog_Stop();
}

}  // namespace
