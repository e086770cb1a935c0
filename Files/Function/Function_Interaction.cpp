/*
 * Connects script calls for keys, mouse, joysticks, dialogs, splash screens and high scores to the
 * input, window and score layers. The bodies read their arguments through small helpers that turn
 * a missing one into 0, false, null or empty text, then answer through SetReal, SetFlag or
 * ScriptValue_SetString. Input checks read the state kept by the IO layer, and calls that wait or
 * clear pump the window messages first so that this state is current. Dialog bodies mostly end
 * with IO_Clear, so that input given to the dialog does not carry over into the game. Settings
 * without a reader are still recorded in g_interaction.
 */
#include "Files/Function/Function_Interaction.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/StartupList.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Text.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/IO_Variables.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Score.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/MessageBox.h"
#include "Files/Support/Support_Various.h"
#include "host/input/Input.h"
#include "host/window/Window.h"

namespace {

constexpr int32_t kVkNumLock = 144;
// How long the waits sleep between looks at the window messages.
constexpr auto kWaitPause = std::chrono::milliseconds(50);

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }
void SetFlag(ScriptValue& result, bool value) { ScriptValue_SetReal(&result, value ? 1.0 : 0.0); }
// Missing arguments count as 0, which is a meaningful value for some callers: a key or button
// check without an argument asks whether none is down.
int32_t IntArg(int argc, ScriptValue* args, int position) { return argc > position ? Arg_GetInt32(args, position) : 0; }

// A check over the 256 key codes: 0 none has the flag, 1 any has it, 2..255 that key.
template <bool (*Flag)(int32_t)>
bool KeyCheck(int32_t key) {
  // Codes 0 and 1 are questions about the whole table here, so those two entries count in the scan
  // but cannot be asked for on their own. The scan stops at the first hit. With only key 65 down,
  // 0 answers false, and 1 and 65 answer true.
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < kKeyCodes && !any; ++k) any = Flag(k);
    return key == 0 ? !any : any;
  }
  // The range test comes before Flag, so a negative code or one past the table answers false
  // without reaching the IO layer.
  return key >= 2 && key < kKeyCodes && Flag(key);
}

// The mouse counterpart of KeyCheck, with different special values: 0 asks for no button and -1
// for any, because 1 is already a real button. Other values outside 1..kMouseButtons answer false.
template <bool (*Flag)(int32_t, int32_t)>
bool ButtonCheck(int32_t button, int32_t device) {
  if (button == 0 || button == -1) {
    bool any = false;
    for (int32_t b = 1; b <= kMouseButtons; ++b) any = any || Flag(b, device);
    return button == 0 ? !any : any;
  }
  return button >= 1 && button <= kMouseButtons && Flag(button, device);
}

// Waits, pumping the window messages, until done() or until the run is asked to stop (a close
// request, a stop signal) or no window is there to bring any input.
template <class Done>
void WaitFor(Done done) {
  // Remembered at the start, so that only a change from running to stopped ends the wait. If the
  // flag is already down on entry, it is ignored and the wait ends through done() or the window.
  const bool running = g_RunFlag;
  for (;;) {
    // Messages are pumped before the test, so done() sees input that arrived during the last
    // sleep. The pump and the test run at least once, even without a window.
    ProcessMessages();
    if (done()) return;
    if (running && !g_RunFlag) return;
    // Fetched again on each round, since the messages just handled may have closed the window.
    IWindowBackend* const window = HostWindow_Backend();
    if (!window || !window->IsOpen()) return;
    std::this_thread::sleep_for(kWaitPause);
  }
}

// The joystick the scripts' id names: 2 the second, any other the first.
int32_t JoystickId(int argc, ScriptValue* args) { return IntArg(argc, args, 0) == 2 ? 2 : 1; }

// One axis as -1..1.00003; 0 when the joystick is absent.
void JoystickAxis(ScriptValue& result, int argc, ScriptValue* args, uint32_t JoystickPosition::*axis) {
  // The member pointer picks the field, so one body serves all six axes. Positions run from 0 to
  // 65535: 0 gives -1, 32767 gives 0, and 65535 gives 65535 / 32767 - 1, the 1.00003 at the top.
  // The position is looked at only after a successful read.
  JoystickPosition position;
  SetReal(result, Joystick_Read(JoystickId(argc, args), &position) ? position.*axis / 32767.0 - 1.0 : 0.0);
}

// The line goes through "%s", so a percent sign in it is printed and not taken as a format. The
// callers supply the line end.
void Unsupported(const char* line) { g_RunnerLog->Output("%s", line); }

// The caption of every dialog: the game's display name.
const char* DialogCaption() {
  // A missing or empty display name falls back to the fixed caption.
  const char* const name = GameHeader_DisplayName();
  return name && *name ? name : "Made with Quorvel";
}

// A value as dialog text: '#' starts a new line, a backslash before '#' keeps the '#'.
std::string DialogText(int argc, ScriptValue* args, int position) {
  if (argc <= position) return std::string();
  TextBuilder builder;
  // Values of other kinds are formatted as text too, so a script can show a number directly.
  // StringArg, in contrast, gives null for anything but a string.
  builder.AppendValue(&args[position]);
  std::string text = builder.text ? builder.text : "";
  builder.Free();
  String_HashToNewline(text.data());
  // The rewrite works on the string's own characters and may move the terminator forward. Cutting
  // the length back to it keeps stale characters from the tail out of the text.
  text.resize(std::strlen(text.c_str()));
  return text;
}

const char* StringArg(int argc, ScriptValue* args, int position) {
  return argc > position && args[position].Kind() == VALUE_STRING ? ScriptValue_GetStringText(&args[position])
                                                                  : nullptr;
}

}  // namespace

bool Keyboard_Check(int32_t key) { return KeyCheck<IO_KeyDown>(key); }

bool Mouse_CheckButton(int32_t button, int32_t device) { return ButtonCheck<IO_MouseButtonDown>(button, device); }
bool Mouse_CheckButtonPressed(int32_t button, int32_t device) {
  return ButtonCheck<IO_MouseButtonPressed>(button, device);
}
bool Mouse_CheckButtonReleased(int32_t button, int32_t device) {
  return ButtonCheck<IO_MouseButtonReleased>(button, device);
}

// ---- Keys -------------------------------------------------------------------------------------------

void F_KeyboardCheck(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The argument may also be 0 or 1, which KeyCheck takes as "no key" and "any key".
  SetFlag(result, Keyboard_Check(IntArg(argc, args, 0)));
}

void F_KeyboardCheckPressed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetFlag(result, KeyCheck<IO_KeyPressed>(IntArg(argc, args, 0)));
}

void F_KeyboardCheckReleased(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetFlag(result, KeyCheck<IO_KeyReleased>(IntArg(argc, args, 0)));
}

void F_KeyboardCheckDirect(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Asks the host about the key directly instead of the state the IO layer keeps. The code is
  // passed on as it is, so 0 and 1 do not get the "none" and "any" meaning that KeyCheck gives
  // them.
  SetFlag(result, HostInput_Get().KeyHeldNow(IntArg(argc, args, 0)));
}

void F_KeyboardSetMap(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IO_SetKeyMap(IntArg(argc, args, 0), IntArg(argc, args, 1));
}

void F_KeyboardGetMap(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, IO_MapKey(IntArg(argc, args, 0)));
}

void F_KeyboardUnsetMap(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { IO_ResetKeyMap(); }

void F_KeyboardClear(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Key messages still waiting in the queue are taken in first. Cleared the other way round, a
  // press already on its way would show up again at the next pump.
  ProcessMessages();
  IO_KeyClear(IntArg(argc, args, 0));
}

void F_KeyboardGetNumlock(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetFlag(result, HostInput_Get().NumLockOn());
}

void F_KeyboardSetNumlock(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IInputBackend& input = HostInput_Get();
  const bool on = argc > 0 && Arg_GetBool(args, 0);
  // The key toggles the lock, so it is sent only when the state differs from the one asked for;
  // sending it regardless would switch the lock away from the wanted state.
  if (input.NumLockOn() == on) return;
  // A full stroke, down and up, so that the key is not left held.
  input.SynthesiseKey(kVkNumLock, true);
  input.SynthesiseKey(kVkNumLock, false);
}

void F_KeyboardKeyPress(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Sends the press alone. The script has to call F_KeyboardKeyRelease for the other half of the
  // stroke.
  HostInput_Get().SynthesiseKey(IntArg(argc, args, 0), true);
}

void F_KeyboardKeyRelease(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  HostInput_Get().SynthesiseKey(IntArg(argc, args, 0), false);
}

void F_KeyboardWait(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  // Forgets the last key first, or a key pressed before the call would end the wait at once.
  IO_SetLastKey(0);
  WaitFor([] { return IO_PendingLastKey() != 0; });
}

// ---- Mouse ------------------------------------------------------------------------------------------

void F_MouseCheckButton(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetFlag(result, Mouse_CheckButton(IntArg(argc, args, 0), 0));
}

void F_MouseCheckButtonPressed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetFlag(result, Mouse_CheckButtonPressed(IntArg(argc, args, 0), 0));
}

void F_MouseCheckButtonReleased(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetFlag(result, Mouse_CheckButtonReleased(IntArg(argc, args, 0), 0));
}

void F_DeviceMouseCheckButton(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Scripts pass the device first and the button second, while the Mouse_ functions take the
  // button first, hence the crossed positions. The pressed and released bodies below do the same.
  SetFlag(result, Mouse_CheckButton(IntArg(argc, args, 1), IntArg(argc, args, 0)));
}

void F_DeviceMouseCheckButtonPressed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetFlag(result, Mouse_CheckButtonPressed(IntArg(argc, args, 1), IntArg(argc, args, 0)));
}

void F_DeviceMouseCheckButtonReleased(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetFlag(result, Mouse_CheckButtonReleased(IntArg(argc, args, 1), IntArg(argc, args, 0)));
}

void F_DeviceMouseX(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Both coordinates come from one call and the unused one is dropped. They start at 0, which is
  // the answer if the call sets nothing.
  int32_t x = 0, y = 0;
  Window_ViewsMouse(IntArg(argc, args, 0), &x, &y);
  SetReal(result, x);
}

void F_DeviceMouseY(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  int32_t x = 0, y = 0;
  Window_ViewsMouse(IntArg(argc, args, 0), &x, &y);
  SetReal(result, y);
}

void F_MouseClear(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // As in F_KeyboardClear, queued messages are handled first so that a click already waiting does
  // not survive the clearing.
  ProcessMessages();
  const int32_t button = IntArg(argc, args, 0);
  if (button != -1) {
    IO_MouseButtonClear(button, 0);
    return;
  }
  // -1 means every button, matching the "any" value of ButtonCheck. Only device 0 is cleared.
  for (int32_t b = 1; b <= kMouseButtons; ++b) IO_MouseButtonClear(b, 0);
}

void F_MouseWheelUp(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetFlag(result, IO_WheelUp(0)); }

void F_MouseWheelDown(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetFlag(result, IO_WheelDown(0));
}

void F_MouseWait(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  // Compares a count of button-down messages instead of the button state. A button held since
  // before the call does not end the wait, and a quick click that is down and up again within one
  // pause still does.
  const uint32_t before = IO_MouseDownMessages();
  WaitFor([before] { return IO_MouseDownMessages() != before; });
}

void F_DeviceMouseDbclickEnable(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  // Double clicks reach scripts as two clicks either way; the switch has no reader.
}

void F_IoClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  // Pumps first so that input already queued is cleared along with the recorded state.
  ProcessMessages();
  IO_Clear();
}

// Lets a script that loops within one event take in new window messages without waiting for the
// frame to end.
void F_IoHandle(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { ProcessMessages(); }

// ---- Joysticks --------------------------------------------------------------------------------------

void F_JoystickExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickPosition position;
  // A joystick counts as present when its position can be read; the position itself is not used.
  SetFlag(result, Joystick_Read(JoystickId(argc, args), &position));
}

void F_JoystickName(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const name = Joystick_Name(JoystickId(argc, args));
  ScriptValue_SetString(&result, name ? name : "");
}

void F_JoystickAxes(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickPosition position;
  // An absent joystick answers 0 here and in F_JoystickButtons, so a script can loop over the
  // count without asking for existence first.
  SetReal(result, Joystick_Read(JoystickId(argc, args), &position) ? position.axisCount : 0);
}

void F_JoystickButtons(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickPosition position;
  SetReal(result, Joystick_Read(JoystickId(argc, args), &position) ? position.buttonCount : 0);
}

void F_JoystickHasPov(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickPosition position;
  SetFlag(result, Joystick_Read(JoystickId(argc, args), &position) && position.hasPov);
}

void F_JoystickCheckButton(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickPosition position;
  const int32_t button = IntArg(argc, args, 1);
  // The range test keeps the shift below within the 32 bits of the button mask and runs before the
  // joystick is read. The position is filled only when known is true.
  const bool known = button >= 1 && button <= 32 && Joystick_Read(JoystickId(argc, args), &position);
  // Button n is bit n - 1: button 3 is down when the mask has the value 4 in it. The shift and the
  // mask bind tighter than &&, so the bit is looked at only for a known button.
  SetFlag(result, known && (position.buttons >> (button - 1)) & 1u);
}

void F_JoystickXpos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickAxis(result, argc, args, &JoystickPosition::x);
}
void F_JoystickYpos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickAxis(result, argc, args, &JoystickPosition::y);
}
void F_JoystickZpos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickAxis(result, argc, args, &JoystickPosition::z);
}
void F_JoystickRpos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickAxis(result, argc, args, &JoystickPosition::r);
}
void F_JoystickUpos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickAxis(result, argc, args, &JoystickPosition::u);
}
void F_JoystickVpos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickAxis(result, argc, args, &JoystickPosition::v);
}

void F_JoystickPov(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickPosition position;
  double degrees = -1.0;
  // The hat position comes in hundredths of a degree: 9000 is 90 degrees. A reading above 36000 is
  // no direction and becomes -1; 65535, for example, gives 655.35. An absent joystick gives -1 as
  // well.
  if (Joystick_Read(JoystickId(argc, args), &position)) degrees = position.pov / 100.0;
  SetReal(result, degrees > 360.0 ? -1.0 : degrees);
}

void F_JoystickDirection(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JoystickPosition position;
  if (!Joystick_Read(JoystickId(argc, args), &position)) {
    // 101 is the same code as a centred stick, so the answer does not tell an absent joystick from
    // one at rest.
    SetReal(result, 101);
    return;
  }
  // The codes are those of the numeric keypad, 97 to 105 for keys 1 to 9, laid out as on the
  // keyboard. A small y is up and picks the top row. With x at 32767 and y at 0 the sum is 96 + 6
  // + 2 = 104, keypad 8; a stick at rest gives 96 + 3 + 2 = 101, keypad 5. Readings of exactly
  // 20000 and 44000 still count as centred.
  const int row = position.y < 20000 ? 6 : position.y > 44000 ? 0 : 3;
  const int column = position.x < 20000 ? 1 : position.x > 44000 ? 3 : 2;
  SetReal(result, 96 + row + column);
}

// ---- Dialogs ----------------------------------------------------------------------------------------

namespace {
// While a debugger is connected a modal dialog holds the main thread: a thread serves the
// debugger until the dialog ends.
struct DebuggerServedDuringDialog {
  // Taken once when the guard is built, so the destructor stops the thread exactly when the
  // constructor started it, even if the debugger connects or disconnects while the dialog is open.
  bool served = Debug_IsConnected();
  DebuggerServedDuringDialog() {
    if (served) Debug_StartPollThread();
  }
  ~DebuggerServedDuringDialog() {
    if (served) Debug_StopPollThread();
  }
  // A copy would stop the poll thread a second time when it went out of scope.
  DebuggerServedDuringDialog(const DebuggerServedDuringDialog&) = delete;
  DebuggerServedDuringDialog& operator=(const DebuggerServedDuringDialog&) = delete;
};
}  // namespace

void F_ShowMessage(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The text is built before the guard below, so the script values have been read by the time the
  // poll thread starts.
  const std::string text = DialogText(argc, args, 0);
  const DebuggerServedDuringDialog served;
  // Holds the main thread until the dialog ends, which is why the guard above must already exist.
  MessageBox_Show(DialogCaption(), text.c_str(), MessageBoxStyle::Topmost);
  IO_Clear();
}

void F_ShowQuestion(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const std::string text = DialogText(argc, args, 0);
  const DebuggerServedDuringDialog served;
  // The answer becomes 1 or 0. It is stored before the input is cleared, and the guard ends last,
  // when the body returns.
  SetFlag(result, InputQuery_ShowQuestion(DialogCaption(), text.c_str()));
  IO_Clear();
}

void F_ShowMessageAsync(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const std::string text = DialogText(argc, args, 0);
  // No guard here, unlike in F_ShowMessage, since that one exists for dialogs that hold the main
  // thread. The number returned by the query goes to the script.
  SetReal(result, InputQuery_ShowMessageAsync(DialogCaption(), text.c_str()));
  IO_Clear();
}

void F_ShowQuestionAsync(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const std::string text = DialogText(argc, args, 0);
  SetReal(result, InputQuery_ShowQuestionAsync(DialogCaption(), text.c_str()));
  IO_Clear();
}

void F_GetString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const std::string defaultText = DialogText(argc, args, 1);
  // Starts empty, so the script gets "" if the query writes nothing. The default may be a value of
  // any kind, as DialogText formats it, but a prompt that is no string is passed as null.
  std::string entered;
  const DebuggerServedDuringDialog served;
  InputQuery_GetString(DialogCaption(), StringArg(argc, args, 0), defaultText.c_str(), &entered);
  ScriptValue_SetString(&result, entered.c_str());
  IO_Clear();
}

void F_GetInteger(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const std::string defaultText = DialogText(argc, args, 1);
  std::string entered;
  const DebuggerServedDuringDialog served;
  // The result is set only when the query succeeds; otherwise it stays as the caller left it.
  if (InputQuery_GetString(DialogCaption(), StringArg(argc, args, 0), defaultText.c_str(), &entered)) {
    // The number is read as a real and not rounded: "3.7" answers 3.7, and text that starts with
    // no number answers 0.
    SetReal(result, std::strtod(entered.c_str(), nullptr));
  }
  IO_Clear();
}

void F_GetStringAsync(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const std::string defaultText = DialogText(argc, args, 1);
  SetReal(result, InputQuery_GetStringAsync(DialogCaption(), StringArg(argc, args, 0), defaultText.c_str()));
}

void F_GetLoginAsync(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Arguments that are missing or no strings reach the query as null, without a default put in
  // their place.
  SetReal(result, InputQuery_GetLoginAsync(StringArg(argc, args, 0), StringArg(argc, args, 1)));
}

namespace {

// A chosen path joins the whitelist the game may then read (open) or write (save) through.
void ChooseFileBody(ScriptValue& result, int argc, ScriptValue* args, bool save) {
  const char* const filter = StringArg(argc, args, 0);
  const char* const name = StringArg(argc, args, 1);
  const char* const directory = StringArg(argc, args, 2);
  const char* const title = StringArg(argc, args, 3);
  const char* const path =
      save ? ShowSaveFileDialog(filter, name, directory, title) : ShowOpenFileDialog(filter, name, directory, title);
  // The grant matches the dialog used: a file chosen for opening is listed for reading only, and
  // one chosen for saving for writing only. Without a path nothing is listed and the script gets
  // "".
  if (path) LoadSave_AddToWhitelist(save ? WHITELIST_WRITE : WHITELIST_READ, path, false);
  ScriptValue_SetString(&result, path ? path : "");
  IO_Clear();
}

}  // namespace

void F_GetOpenFilename(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ChooseFileBody(result, argc, args, false);
}

void F_GetSaveFilename(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ChooseFileBody(result, argc, args, true);
}

// ---- Splash and show --------------------------------------------------------------------------------

namespace {

// What the splash and show built-ins record; nothing on this platform reads it.
struct SplashSettings {
  std::string caption;
  bool fullScreen = false;
  int32_t width = 640, height = 480;
  bool adapt = true, border = true, top = true;
  int32_t colour = 0;
  bool mainWindow = true;
  double scale = -1.0;
  bool cursor = true, interrupt = true, stopKey = true, stopMouse = true;
};

// The display settings kept beside the high-score table; only the nobody text has a reader. The
// three texts are set by the process start-up list, before the first run.
struct HighscoreDisplaySettings {
  int32_t background = -1;
  bool border = true;
  int32_t backgroundColour = 15793151, newColour = 255, otherColour = 0;
  std::string font;
  int32_t fontSize = 12;
  std::string caption;
  std::string escape;
};

struct InteractionState {
  SplashSettings splash;
  HighscoreDisplaySettings highscores;
};
// Defined above the start-up registrations because objects in one source file are built in order
// of definition, and the registered functions write into this one.
InteractionState g_interaction;

// The array exists for its initialisers: registering happens while the program's static objects
// are built, and the texts are set later, when the list runs. No code reads the stored flags,
// hence the attribute.
[[maybe_unused]] const bool g_startupListed[] = {
    Startup_Register(
        StartupSlot::HighScoreFont, [] { g_interaction.highscores.font = "Times New Roman"; }, nullptr),
    Startup_Register(
        StartupSlot::HighScoreCaption, [] { g_interaction.highscores.caption = "Top Ten Players"; }, nullptr),
    Startup_Register(
        StartupSlot::HighScoreCloseHint, [] { g_interaction.highscores.escape = "press <Escape> to close"; }, nullptr),
};

// A missing argument is false. For splash options that start out true, calling the setter without
// an argument therefore turns them off.
bool BoolArg(int argc, ScriptValue* args, int position) { return argc > position && Arg_GetBool(args, position); }

// The display service shows nothing here and reports success; input is cleared as after a dialog.
void ShowSplash() { IO_Clear(); }

// "show_image", "show_video" and "show_text": full screen as asked, the main window otherwise.
void SetShowMode(int argc, ScriptValue* args) {
  // The flag is the second argument; the first is not read. The two fields are set as opposites
  // here, while F_SplashSetFullscreen and F_SplashSetMain each change their own field and leave
  // the other as it was.
  g_interaction.splash.fullScreen = BoolArg(argc, args, 1);
  g_interaction.splash.mainWindow = !g_interaction.splash.fullScreen;
}

}  // namespace

void F_SplashSetCaption(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringArg(argc, args, 0);
  // Anything but a string clears the caption instead of keeping the old one.
  g_interaction.splash.caption = text ? text : "";
}
void F_SplashSetFullscreen(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.fullScreen = BoolArg(argc, args, 0);
}
void F_SplashSetBorder(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.border = BoolArg(argc, args, 0);
}
void F_SplashSetSize(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Both sides are stored as given, with no lower limit; a missing one becomes 0 and not the
  // starting 640 or 480.
  g_interaction.splash.width = IntArg(argc, args, 0);
  g_interaction.splash.height = IntArg(argc, args, 1);
}
void F_SplashSetAdapt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.adapt = BoolArg(argc, args, 0);
}
void F_SplashSetTop(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.top = BoolArg(argc, args, 0);
}
void F_SplashSetColor(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.colour = IntArg(argc, args, 0);
}
void F_SplashSetMain(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.mainWindow = BoolArg(argc, args, 0);
}
void F_SplashSetScale(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Without an argument the scale becomes 0, which is not the -1 it starts with.
  g_interaction.splash.scale = argc > 0 ? Arg_GetReal(args, 0) : 0.0;
}
void F_SplashSetCursor(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.cursor = BoolArg(argc, args, 0);
}
void F_SplashSetInterrupt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.interrupt = BoolArg(argc, args, 0);
}
void F_SplashSetStopKey(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.stopKey = BoolArg(argc, args, 0);
}
void F_SplashSetStopMouse(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.splash.stopMouse = BoolArg(argc, args, 0);
}
void F_SplashShowVideo(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { ShowSplash(); }
void F_SplashShowImage(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { ShowSplash(); }
void F_SplashShowText(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { ShowSplash(); }

void F_ShowImage(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetShowMode(argc, args);
  ShowSplash();
}

void F_ShowVideo(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetShowMode(argc, args);
  ShowSplash();
}

void F_ShowText(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetShowMode(argc, args);
  // The third argument also sets the splash colour, which F_ShowImage and F_ShowVideo leave alone.
  // The change stays after the call, like that of the F_SplashSet bodies.
  g_interaction.splash.colour = IntArg(argc, args, 2);
  ShowSplash();
}

// ---- High scores ------------------------------------------------------------------------------------

void F_HighscoreShow(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Highscore_Show();
  IO_Clear();
}

void F_HighscoreShowExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The settings are changed for good, not for this call alone. The first argument is not read,
  // and the background colour, the caption and the closing hint keep their values.
  HighscoreDisplaySettings& h = g_interaction.highscores;
  h.background = IntArg(argc, args, 1);
  h.border = BoolArg(argc, args, 2);
  h.newColour = IntArg(argc, args, 3);
  h.otherColour = IntArg(argc, args, 4);
  const char* const font = StringArg(argc, args, 5);
  // A font that is no string becomes "" here, while F_HighscoreSetFont keeps the old one in that
  // case.
  h.font = font ? font : "";
  h.fontSize = IntArg(argc, args, 6);
  Highscore_Show();
  IO_Clear();
}

void F_HighscoreSetBackground(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.highscores.background = IntArg(argc, args, 0);
}

void F_HighscoreSetBorder(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.highscores.border = BoolArg(argc, args, 0);
}

void F_HighscoreSetColors(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_interaction.highscores.backgroundColour = IntArg(argc, args, 0);
  g_interaction.highscores.newColour = IntArg(argc, args, 1);
  g_interaction.highscores.otherColour = IntArg(argc, args, 2);
}

void F_HighscoreSetFont(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const name = StringArg(argc, args, 0);
  if (!name) return;  // a name that is no string changes neither the font nor its size
  g_interaction.highscores.font = name;
  g_interaction.highscores.fontSize = IntArg(argc, args, 1);
}

void F_HighscoreSetStrings(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const caption = StringArg(argc, args, 0);
  const char* const nobody = StringArg(argc, args, 1);
  const char* const escape = StringArg(argc, args, 2);
  g_interaction.highscores.caption = caption ? caption : "";
  // The middle text is not kept in g_interaction but handed to the score table, as the name it
  // uses by default. The other two are only recorded. A text that is no string becomes "" in all
  // three places.
  Highscore_SetDefaultName(nobody ? nobody : "");
  g_interaction.highscores.escape = escape ? escape : "";
}

void F_HighscoreClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Highscore_Clear(); }

void F_HighscoreAdd(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const name = StringArg(argc, args, 0);
  Highscore_Add(name ? name : "", IntArg(argc, args, 1));
}

void F_HighscoreAddCurrent(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  // Takes the running score from the game's globals and enters it under a fixed name; the player
  // is not asked for one.
  Highscore_Add("DEFAULT", int32_t(g_RunGlobals.score));
  IO_Clear();
}

void F_HighscoreValue(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Places count from 1, as in the loop of Highscore_Draw. The number is passed on unchecked, so
  // the table decides what a place outside its range answers.
  SetReal(result, Highscore_GetValue(IntArg(argc, args, 0)));
}

void F_HighscoreName(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const name = Highscore_GetName(IntArg(argc, args, 0));
  ScriptValue_SetString(&result, name ? name : "");
}

// Draws the table as two columns, names starting at x1 and scores ending at x2, with one line for
// each place. Font, colour and alignment are whatever the text layer has set at the time; the
// recorded display settings play no part.
void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // In 64 bits, so that far-apart edges do not overflow; every line still lies between them.
  const int64_t step = (int64_t{y2} - int64_t{y1}) / 10;
  for (int place = 1; place <= kHighscoreCount; ++place) {
    // The first place sits on y1 itself. From y1 = 0 to y2 = 200 the step is 20, so place 3 is
    // drawn at 40. The division drops any remainder, so 0 to 105 gives a step of 10, and a y2
    // above y1 makes the lines run upwards.
    const auto y = static_cast<float>(int64_t{y1} + step * (place - 1));
    // The text layer rewrites what it draws in place: it gets copies.
    const char* const entryName = Highscore_GetName(place);
    std::string name = entryName ? entryName : "";
    GR_Text_Draw(static_cast<float>(x1), y, name.data(), -1, -1);
    std::string score = std::to_string(Highscore_GetValue(place));
    // The width is measured first so that scores line up on the right: with x2 = 300 and a score
    // 40 wide, drawing starts at 260.
    const int32_t width = GR_Text_Width(score.data(), -1);
    GR_Text_Draw(static_cast<float>(int64_t{x2} - width), y, score.data(), -1, -1);
  }
}

void F_DrawHighscore(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Highscore_Draw(IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2), IntArg(argc, args, 3));
}

void F_ShowError(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringArg(argc, args, 0);
  // Text that is no string is reported as an empty message, and a missing second argument counts
  // as false.
  Error_Report(text ? text : "", BoolArg(argc, args, 1));
}

// ---- Not on this platform ---------------------------------------------------------------------------

void F_ShowInfo(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("show_info(str) not supported\n");
  // No dialog appears, but the input is cleared just as after a real one, so a script sees the
  // same input state on either path.
  IO_Clear();
}

void F_LoadInfo(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("load_info(str) not supported\n");
  SetReal(result, 0);
}

void F_ShowMessageExt(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("show_message_ext(str,but1,but2,but3) not impleneted\n");
  // Answers 1, while the other unsupported calls that give a number answer 0.
  SetReal(result, 1);
  IO_Clear();
}

void F_MessageBackground(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  // This and the other message_ bodies below only log their line. They record nothing, and dialogs
  // shown later look the same.
  Unsupported("message_background(back) not impleneted\n");
}
void F_MessageButton(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_button(spr) not impleneted\n");
}
void F_MessageTextFont(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_text_font(name,size,color,style) not impleneted\n");
}
void F_MessageButtonFont(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_button_font(name,size,color,style) not impleneted\n");
}
void F_MessageInputFont(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_input_font(name,size,color,style) not impleneted\n");
}
void F_MessageAlpha(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_alpha(alpha) not impleneted\n");
}
void F_MessageMouseColor(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_mouse_color(col) not impleneted\n");
}
void F_MessageInputColor(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_input_color(col) not impleneted\n");
}
void F_MessagePosition(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_position(x,y) not impleneted\n");
}
void F_MessageSize(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_size(w,h)not impleneted\n");
}
void F_MessageCaption(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("message_caption(show,str) not impleneted\n");
}

void F_ShowMenu(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("show_menu(str,default) not implemented.\n");
  SetReal(result, 0);
  IO_Clear();
}

void F_ShowMenuPos(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("show_menu_pos(X,Y,str,default) not implemented.\n");
  SetReal(result, 0);
  IO_Clear();
}

void F_GetColor(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("get_color(def) is not implemented\n");
  SetReal(result, 0);
  IO_Clear();
}

void F_GetDirectory(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("get_directory(dname) not implemented.\n");
  // An empty path is also what the file dialogs give when nothing is chosen, so scripts can treat
  // both alike.
  ScriptValue_SetString(&result, "");
  IO_Clear();
}

void F_GetDirectoryAlt(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Unsupported("get_directory_alt(capt,root) not implemented.\n");
  ScriptValue_SetString(&result, "");
  IO_Clear();
}

// Leaves the result as the caller set it and writes nothing to the log, unlike the unsupported
// bodies above.
void F_NoEffect(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {}
