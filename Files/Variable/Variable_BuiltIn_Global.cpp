// The 124 built-in variables whose value does not belong to the instance that reads them: the
// running script call's arguments, special values, the current room with its backgrounds and
// views, score, lives and health with their captions, input, clocks and calendar, the event being
// run, the last error, the program's paths and the operating system's values. Each reads or
// writes the module that owns the value; the room, background and view variables need a current
// room and fail without one.
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Array.h"
#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Function/Function_Date.h"
#include "Files/Graphics/FrameStats.h"
#include "Files/Graphics_API/Display.h"
#include "Files/IO/IO_Variables.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Support/Utf8.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Files/Variable/RoomMouse.h"
#include "Platform/MemoryManager.h"

namespace {

using Getter = BuiltinVariableGetter;
using Setter = BuiltinVariableSetter;

// Highest argument position that has a name of its own. It bounds the clamp in SV_Argument and
// sizes the getter table in Variable_BuiltIn_ArgumentPosition, so it must agree with the ARGN
// entries of the list.
constexpr int kMaxArgumentIndex = 15;
// Event subtypes of the "other" events that lives and health raise.
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;

// Builds a value that has no setter helper here by writing its fields directly. The release comes
// first: once kind is overwritten, whatever the result held could no longer be found and freed.
void ResultSpecial(ScriptValue* result, uint32_t kind, int64_t payload) {
  ScriptValue_FreeToUndefined(result);
  result->kind = kind;
  result->flags = 0;
  result->i64 = payload;
}

// Null text becomes an empty string, so callers can pass on a module's pointer without testing it.
void ResultText(ScriptValue* result, const char* text) { ScriptValue_SetString(result, text != nullptr ? text : ""); }

// The text of a string value, null for any other kind.
const char* StringText(const ScriptValue* value) {
  return value->Kind() == VALUE_STRING ? ScriptValue_GetStringText(value) : nullptr;
}

// Background or view i: an index below 0 or above 7, and the no-index value, select 0.
int Slot(int32_t index) { return index < 0 || index >= kRoomBackgrounds ? 0 : index; }

// Stores a flag as 1.0 or 0.0. The return value says that the read succeeded, not what the flag
// was, so a getter can return this call directly.
bool Bool(bool value, ScriptValue* result) {
  BuiltinResult_Real(result, value ? 1.0 : 0.0);
  return true;
}

// Returns true for the same reason as Bool. Room getters write "room != nullptr && Real(...)":
// without a room the call is skipped, the getter fails and the result stays untouched.
bool Real(double value, ScriptValue* result) {
  BuiltinResult_Real(result, value);
  return true;
}

// ---- Script call arguments ----

bool GV_ArgumentRelative(CInstance*, int32_t, ScriptValue* result) { return Bool(g_ArgumentRelative, result); }

// Reading "argument" without an index fails too, because the no-index value INT32_MIN is negative.
// With two arguments passed, indices 0 and 1 succeed and 2 reports the error.
bool GV_Argument(CInstance*, int32_t index, ScriptValue* result) {
  if (index < 0 || index >= g_ScriptArgumentCount || !g_ScriptArguments) {
    Error_Report("illegal access of argument, argument is not provided to script", true);
    return false;
  }
  *result = g_ScriptArguments[index];
  return true;
}

// The clamp lets a write reach argument 15 whatever the call passed; a position the call did
// not pass has no value behind it, so such a write is refused.
bool SV_Argument(CInstance*, int32_t index, const ScriptValue* value) {
  // Unlike the getter, an index outside 0 to 15 selects position 0 here. With two arguments
  // passed, index 1 writes the second, index 5 is refused by the next line and index 20 writes the
  // first.
  const int position = index < 0 || index > kMaxArgumentIndex ? 0 : index;
  if (position >= g_ScriptArgumentCount || !g_ScriptArguments) return false;
  g_ScriptArguments[position] = *value;
  return true;
}

template <int N>
bool GetArgumentN(CInstance*, int32_t index, ScriptValue* result) {
  // An argument the call did not pass reads as undefined and counts as a success, where
  // argument[N] would report an error. With two arguments passed, argument1 is read and argument2
  // is undefined.
  if (g_ScriptArgumentCount <= N || !g_ScriptArguments) {
    ScriptValue_FreeToUndefined(result);
    return true;
  }
  // The index applies inside the argument's own value, not to the argument list: argument0[3]
  // looks for element 3 of what argument 0 holds.
  return Variable_ReadIndexed(result, &g_ScriptArguments[N], index);
}

template <int N>
bool SetArgumentN(CInstance*, int32_t index, const ScriptValue* value) {
  // Reading a missing argument gives undefined, but writing one fails, since there is no element
  // of g_ScriptArguments to store into.
  if (g_ScriptArgumentCount <= N || !g_ScriptArguments) return false;
  Variable_WriteIndexed(&g_ScriptArguments[N], value, index);
  return true;
}

bool GV_ArgumentCount(CInstance*, int32_t, ScriptValue* result) { return Real(g_ScriptArgumentCount, result); }

// ---- Special values ----

// Bit 0 of the game header's flags byte marks a game built without debugging.
bool GV_DebugMode(CInstance*, int32_t, ScriptValue* result) { return Bool((GameHeader_Flags() & 1) == 0, result); }

// The payload is -1, that is, all 64 bits set, which keeps this pointer distinct from the zero
// payload of pointer_null.
bool GV_PointerInvalid(CInstance*, int32_t, ScriptValue* result) {
  ResultSpecial(result, VALUE_PTR, -1);
  return true;
}

bool GV_PointerNull(CInstance*, int32_t, ScriptValue* result) {
  ResultSpecial(result, VALUE_PTR, 0);
  return true;
}

// Undefined carries no payload, so releasing the old value is the whole job.
bool GV_Undefined(CInstance*, int32_t, ScriptValue* result) {
  ScriptValue_FreeToUndefined(result);
  return true;
}

// Differs from pointer_null in its kind, not its payload: both store 0, but one is VALUE_NULL and
// the other VALUE_PTR.
bool GV_Null(CInstance*, int32_t, ScriptValue* result) {
  ResultSpecial(result, VALUE_NULL, 0);
  return true;
}

// Shared by transition_steps, event_action and secure_mode, which read as a constant 0. Changing
// it for one of them changes the others.
bool GV_Zero(CInstance*, int32_t, ScriptValue* result) { return Real(0.0, result); }

// Accepts the value and drops it. It stands in the list instead of a null setter because a null
// one would make the record read-only and Variable_SetValue would then return false.
bool IgnoreWrite(CInstance*, int32_t, const ScriptValue*) { return true; }

// ---- Room, game and paths ----

bool GV_Room(CInstance*, int32_t, ScriptValue* result) { return Real(g_RunRoomIndex, result); }

// The room index is not assigned here: the write is handed on as a room change command. The number
// is rounded with halves to even, so 2.5 asks for room 2 and 3.5 for room 4.
bool SV_Room(CInstance*, int32_t, const ScriptValue* value) {
  Command_RoomGoto(BuiltinReal_Rounded(BuiltinValue_Real(value)));
  return true;
}

bool GV_RoomFirst(CInstance*, int32_t, ScriptValue* result) { return Real(Room_First(), result); }

bool GV_RoomLast(CInstance*, int32_t, ScriptValue* result) { return Real(Room_Last(), result); }

bool GV_TransitionKind(CInstance*, int32_t, ScriptValue* result) { return Real(g_RunGlobals.transitionKind, result); }

// Room transitions are not supported: the kind is taken, reported and put back to 0.
bool SV_TransitionKind(CInstance*, int32_t, const ScriptValue* value) {
  g_RunGlobals.transitionKind = BuiltinReal_Rounded(BuiltinValue_Real(value));
  g_RunnerLog->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  // The written kind lasts only as long as the log call above, so a script that reads the variable
  // back right after writing it gets 0.
  g_RunGlobals.transitionKind = 0;
  return true;
}

bool GV_Score(CInstance*, int32_t, ScriptValue* result) { return Real(g_RunGlobals.score, result); }

// Score is kept whole: 10.5 is stored as 10 and 11.5 as 12, and values outside the int32 range
// stop at its ends.
bool SV_Score(CInstance*, int32_t, const ScriptValue* value) {
  g_RunGlobals.score = BuiltinReal_Rounded(BuiltinValue_Real(value));
  return true;
}

bool GV_Lives(CInstance*, int32_t, ScriptValue* result) { return Real(g_RunGlobals.lives, result); }

// The no-more-lives event is raised on the crossing from positive to not positive only.
bool SV_Lives(CInstance*, int32_t, const ScriptValue* value) {
  // The old value has to be taken before the store, or the crossing could not be seen.
  const double old = g_RunGlobals.lives;
  g_RunGlobals.lives = BuiltinReal_Rounded(BuiltinValue_Real(value));
  // The new count is already stored when the event runs, so its handlers read the new value. Going
  // from 1 to 0.4 rounds to 0 and raises the event; going from 0 to -1 does not, because the old
  // count was not positive.
  if (old > 0.0 && g_RunGlobals.lives < 1.0) Perform_Event_All(EVENT_OTHER, kOtherNoMoreLives);
  return true;
}

bool GV_Health(CInstance*, int32_t, ScriptValue* result) { return Real(g_RunGlobals.health, result); }

bool SV_Health(CInstance*, int32_t, const ScriptValue* value) {
  const double old = g_RunGlobals.health;
  // Health keeps its fraction, unlike lives: a write of 0.4 stays 0.4 and raises nothing, while 0
  // or -5 after a positive value raises the event.
  g_RunGlobals.health = BuiltinValue_Real(value);
  if (old > 0.0 && g_RunGlobals.health <= 0.0) Perform_Event_All(EVENT_OTHER, kOtherNoMoreHealth);
  return true;
}

bool GV_GameId(CInstance*, int32_t, ScriptValue* result) { return Real(GameHeader_GameId(), result); }

bool GV_GameGuid(CInstance*, int32_t, ScriptValue* result) {
  ScriptValue_SetString(result, nullptr);
  return true;
}

bool GV_GameDisplayName(CInstance*, int32_t, ScriptValue* result) {
  // The fallback text replaces a null name only; an empty name is returned as it is.
  const char* const name = GameHeader_DisplayName();
  ResultText(result, name != nullptr ? name : "Made with Quorvel");
  return true;
}

bool GV_GameProjectName(CInstance*, int32_t, ScriptValue* result) {
  ResultText(result, GameHeader_ProjectName());
  return true;
}

bool GV_GameSaveId(CInstance*, int32_t, ScriptValue* result) {
  ResultText(result, GetSavePrePend());
  return true;
}

bool GV_WorkingDirectory(CInstance*, int32_t, ScriptValue* result) {
  ResultText(result, File_WorkingDirectory());
  return true;
}

bool GV_TempDirectory(CInstance*, int32_t, ScriptValue* result) {
  ResultText(result, File_TempDirectory());
  return true;
}

bool GV_ProgramDirectory(CInstance*, int32_t, ScriptValue* result) {
  // The folder string belongs to this function. It is copied into a std::string before being
  // freed, so the trimming below works on memory that is still valid.
  char* const folder = Filename_GetDir(GetExecutablePath());
  std::string text = folder != nullptr ? folder : "";
  MEM_FREE(folder);
  // Drops one trailing separator of either style: "/games/demo/" reads as "/games/demo". The empty
  // test must come first, as back() on an empty string is undefined.
  if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  ResultText(result, text.c_str());
  return true;
}

// With no current room the count is 0 and the read succeeds, unlike the room variables below,
// which fail.
bool GV_InstanceCount(CInstance*, int32_t, ScriptValue* result) {
  return Real(g_RunRoom != nullptr ? g_RunRoom->m_active.count : 0, result);
}

// Finds the index-th active instance by following the room's links from the first one, so the cost
// grows with the index. An index out of range, a missing index or no room gives -4 and still
// counts as a successful read.
bool GV_InstanceId(CInstance*, int32_t index, ScriptValue* result) {
  constexpr int32_t kNoone = -4;
  int32_t id = kNoone;
  if (g_RunRoom != nullptr && index >= 0 && index < g_RunRoom->m_active.count) {
    const CInstance* instance = g_RunRoom->m_active.first;
    // The null test ends the walk early if the chain turns out shorter than the count, and the id
    // then stays at -4.
    for (int32_t i = 0; i < index && instance != nullptr; ++i) instance = instance->m_roomNext;
    if (instance != nullptr) id = instance->m_id;
  }
  return Real(id, result);
}

// ---- The current room's own values ----

bool GV_RoomWidth(CInstance*, int32_t, ScriptValue* result) {
  // The && stops before the room is used, so a null room makes the getter return false with the
  // result unchanged. The other room getters in this form rely on the same order.
  return g_RunRoom != nullptr && Real(g_RunRoom->m_width, result);
}

bool SV_RoomWidth(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  g_RunRoom->m_width = BuiltinReal_Rounded(BuiltinValue_Real(value));
  return true;
}

bool GV_RoomHeight(CInstance*, int32_t, ScriptValue* result) {
  return g_RunRoom != nullptr && Real(g_RunRoom->m_height, result);
}

bool SV_RoomHeight(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  g_RunRoom->m_height = BuiltinReal_Rounded(BuiltinValue_Real(value));
  return true;
}

bool GV_RoomCaption(CInstance*, int32_t, ScriptValue* result) {
  if (g_RunRoom == nullptr) return false;
  ResultText(result, g_RunRoom->Caption());
  return true;
}

bool SV_RoomCaption(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  // A value that is not a string reaches Set as null, because StringText returns text for strings
  // only.
  g_RunRoom->m_caption.Set(StringText(value));
  return true;
}

// The speed has two homes. In version 2 mode it belongs to the timing source and can be read
// without a room; otherwise it is a field of the current room. The setter picks the same home.
bool GV_RoomSpeed(CInstance*, int32_t, ScriptValue* result) {
  if (GameHeader_Version2Mode()) return Real(g_TimingSource.GetFPS(), result);
  return g_RunRoom != nullptr && Real(g_RunRoom->m_speed, result);
}

bool SV_RoomSpeed(CInstance*, int32_t, const ScriptValue* value) {
  const double speed = BuiltinValue_Real(value);
  // The test uses the rounded speed and covers both modes. Exactly 0.5 rounds to the even
  // neighbour 0 and is refused, while 0.6 rounds to 1 and passes.
  if (BuiltinReal_Rounded(speed) <= 0) {
    Error_Report("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  if (GameHeader_Version2Mode()) {
    // The timing source gets the speed with its fraction, so 59.5 stays 59.5 here, while the room
    // field below holds whole numbers only.
    g_TimingSource.SetFPS(speed);
    return true;
  }
  if (g_RunRoom == nullptr) return false;
  // A speed from 0.5 up to 1 passes the check but truncates to 0, which the frame pacing cannot
  // run at: it is kept at 1.
  const int32_t whole = Real_TruncateToInt32(speed);
  // A speed of 0.6 passes the test above, truncates to 0 and is raised to 1; 59.9 becomes 59.
  g_RunRoom->m_speed = whole < 1 ? 1 : whole;
  return true;
}

bool GV_RoomPersistent(CInstance*, int32_t, ScriptValue* result) {
  return g_RunRoom != nullptr && Bool(g_RunRoom->m_persistent, result);
}

bool SV_RoomPersistent(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  g_RunRoom->m_persistent = BuiltinValue_Flag(value);
  return true;
}

// The colour is made unsigned before it becomes a real, so one with its top bit set does not read
// as negative: a stored -1 reads as 4294967295.
bool GV_BackgroundColour(CInstance*, int32_t, ScriptValue* result) {
  return g_RunRoom != nullptr && Real(static_cast<uint32_t>(g_RunRoom->m_colour), result);
}

// Registered under both spellings, background_color and background_colour, so the two names read
// and write the same field.
bool SV_BackgroundColour(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  g_RunRoom->m_colour = BuiltinReal_Rounded(BuiltinValue_Real(value));
  return true;
}

bool GV_BackgroundShowColour(CInstance*, int32_t, ScriptValue* result) {
  return g_RunRoom != nullptr && Bool(g_RunRoom->m_showColour, result);
}

bool SV_BackgroundShowColour(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  // BuiltinValue_Flag rounds first: 0.5 becomes 0 and switches the colour off, 0.6 becomes 1 and
  // switches it on. The other flags written through it follow the same rule.
  g_RunRoom->m_showColour = BuiltinValue_Flag(value);
  return true;
}

bool GV_ViewEnabled(CInstance*, int32_t, ScriptValue* result) {
  return g_RunRoom != nullptr && Bool(g_RunRoom->m_viewsEnabled, result);
}

bool SV_ViewEnabled(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  g_RunRoom->m_viewsEnabled = BuiltinValue_Flag(value);
  return true;
}

// Comes from the run globals rather than the room, so it can be read without a current room.
bool GV_ViewCurrent(CInstance*, int32_t, ScriptValue* result) { return Real(g_RunGlobals.viewCurrent, result); }

// ---- Backgrounds and views of the current room, by field ----

template <typename Field, Field RoomBackground::*Member>
bool GetBackground(CInstance*, int32_t index, ScriptValue* result) {
  if (g_RunRoom == nullptr) return false;
  // The member is a template argument, so one body yields a plain function for each field, which
  // is what the table's function pointers need. Slot keeps the index in range: background_x[3]
  // reads entry 3, while background_x alone reads entry 0.
  return Real(static_cast<double>(g_RunRoom->m_backgrounds[Slot(index)].*Member), result);
}

template <float RoomBackground::*Member>
bool SetBackgroundSingle(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  // The value is narrowed to a float, so a script that writes 0.1 reads back the nearest float,
  // not exactly the double it wrote.
  g_RunRoom->m_backgrounds[Slot(index)].*Member = BuiltinValue_Single(value);
  return true;
}

template <int32_t RoomBackground::*Member>
bool SetBackgroundRounded(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  // Rounds with halves to even and saturates, so a huge number ends at the int32 limit instead of
  // overflowing in the conversion.
  g_RunRoom->m_backgrounds[Slot(index)].*Member = BuiltinReal_Rounded(BuiltinValue_Real(value));
  return true;
}

template <bool RoomBackground::*Member>
bool SetBackgroundFlag(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  g_RunRoom->m_backgrounds[Slot(index)].*Member = BuiltinValue_Flag(value);
  return true;
}

// The size comes from the background resource that the entry's index selects, not from the entry
// itself, so the entry's scale plays no part. Both dimensions share this body, and Width chooses
// between them at compile time.
template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t index, ScriptValue* result) {
  if (g_RunRoom == nullptr) return false;
  const int32_t background = g_RunRoom->m_backgrounds[Slot(index)].index;
  double size = 0.0;
  // The existence test must precede Background_Data. An entry whose index names no background
  // keeps the size 0 and the read still succeeds.
  if (Background_Exists(background)) {
    const CBackground* const data = Background_Data(background);
    size = Width ? data->width : data->height;
  }
  return Real(size, result);
}

template <typename Field, Field RoomView::*Member>
bool GetView(CInstance*, int32_t index, ScriptValue* result) {
  if (g_RunRoom == nullptr) return false;
  // Slot applies the background limit kRoomBackgrounds to views as well, so m_views must have at
  // least that many entries.
  return Real(static_cast<double>(g_RunRoom->m_views[Slot(index)].*Member), result);
}

template <float RoomView::*Member>
bool SetViewSingle(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  // Narrowed like the background fields; it serves the view's position, size and angle.
  g_RunRoom->m_views[Slot(index)].*Member = BuiltinValue_Single(value);
  return true;
}

template <int32_t RoomView::*Member>
bool SetViewRounded(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  // Serves the port, border, speed, object, surface and camera fields, which are whole numbers: a
  // view_wport of 640.5 is stored as 640.
  g_RunRoom->m_views[Slot(index)].*Member = BuiltinReal_Rounded(BuiltinValue_Real(value));
  return true;
}

// A plain function rather than a template, as visible is the one flag among the listed view
// fields. Its list entry pairs it with GetView<bool, ...>.
bool SetViewVisible(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom == nullptr) return false;
  g_RunRoom->m_views[Slot(index)].visible = BuiltinValue_Flag(value);
  return true;
}

// Builds a list entry whose getter and setter use the same member, so the two cannot drift apart.
// The type is spelled out, so using the macro on a field that is not a float fails to compile.
#define BG_SINGLE(name, member) \
  { name, GetBackground<float, &RoomBackground::member>, SetBackgroundSingle<&RoomBackground::member> }
// For int32_t fields, here the background index and the blend colour; the setter rounds instead of
// narrowing.
#define BG_ROUNDED(name, member) \
  { name, GetBackground<int32_t, &RoomBackground::member>, SetBackgroundRounded<&RoomBackground::member> }
#define BG_FLAG(name, member) \
  { name, GetBackground<bool, &RoomBackground::member>, SetBackgroundFlag<&RoomBackground::member> }
#define VIEW_SINGLE(name, member) \
  { name, GetView<float, &RoomView::member>, SetViewSingle<&RoomView::member> }
// A view field that changes between float and int32_t must move between this macro and
// VIEW_SINGLE, or the build stops.
#define VIEW_ROUNDED(name, member) \
  { name, GetView<int32_t, &RoomView::member>, SetViewRounded<&RoomView::member> }

// ---- Input, display, clocks, events and errors ----

bool GV_MouseX(CInstance*, int32_t, ScriptValue* result) { return Real(Window_ViewsMouseGetX(0), result); }

// Runs the whole view mapping again for device 0 and keeps the other coordinate, so reading
// mouse_x and mouse_y maps the position twice.
bool GV_MouseY(CInstance*, int32_t, ScriptValue* result) { return Real(Window_ViewsMouseGetY(0), result); }

bool GV_MouseButton(CInstance*, int32_t, ScriptValue* result) { return Real(IO_GetMouseButton(0), result); }

bool SV_MouseButton(CInstance*, int32_t, const ScriptValue* value) {
  // The value goes first and the device second; device 0 matches the one the getter reads.
  IO_SetMouseButton(BuiltinReal_Rounded(BuiltinValue_Real(value)), 0);
  return true;
}

bool GV_MouseLastButton(CInstance*, int32_t, ScriptValue* result) { return Real(IO_GetMouseLastButton(0), result); }

bool SV_MouseLastButton(CInstance*, int32_t, const ScriptValue* value) {
  IO_SetMouseLastButton(BuiltinReal_Rounded(BuiltinValue_Real(value)), 0);
  return true;
}

bool GV_KeyboardKey(CInstance*, int32_t, ScriptValue* result) { return Real(IO_GetKey(), result); }

bool SV_KeyboardKey(CInstance*, int32_t, const ScriptValue* value) {
  IO_SetKey(BuiltinReal_Rounded(BuiltinValue_Real(value)));
  return true;
}

bool GV_KeyboardLastKey(CInstance*, int32_t, ScriptValue* result) { return Real(IO_GetLastKey(), result); }

bool SV_KeyboardLastKey(CInstance*, int32_t, const ScriptValue* value) {
  IO_SetLastKey(BuiltinReal_Rounded(BuiltinValue_Real(value)));
  return true;
}

bool GV_KeyboardLastChar(CInstance*, int32_t, ScriptValue* result) {
  // The buffer starts zeroed, so a character encoded in up to three bytes is followed by a
  // terminator without one being written. An "é", for example, fills two bytes and leaves two
  // zeros.
  char text[4] = {};
  char* cursor = text;
  UTF8_PutChar(&cursor, IO_GetLastChar());
  ResultText(result, text);
  return true;
}

bool SV_KeyboardLastChar(CInstance*, int32_t, const ScriptValue* value) {
  const char* const text = StringText(value);
  // Text that is empty, or a value that is not a string, changes nothing, yet the write reports
  // success. The cast keeps a byte of 128 or more from turning negative where char is signed.
  if (text != nullptr && text[0] != '\0') IO_SetLastChar(static_cast<uint8_t>(text[0]));
  return true;
}

bool GV_KeyboardString(CInstance*, int32_t, ScriptValue* result) {
  ResultText(result, IO_GetKeyboardString());
  return true;
}

bool SV_KeyboardString(CInstance*, int32_t, const ScriptValue* value) {
  // Only a string supplies text; for other kinds the call receives null.
  IO_SetKeyboardString(StringText(value));
  return true;
}

bool GV_CursorSprite(CInstance*, int32_t, ScriptValue* result) { return Real(g_RunGlobals.cursorSprite, result); }

bool SV_CursorSprite(CInstance*, int32_t, const ScriptValue* value) {
  g_RunGlobals.cursorSprite = BuiltinReal_Rounded(BuiltinValue_Real(value));
  return true;
}

template <bool RunGlobals::*Flag>
bool GetShow(CInstance*, int32_t, ScriptValue* result) {
  // The flag is chosen by a member pointer at compile time, giving show_score, show_lives and
  // show_health a getter each from one body.
  return Bool(g_RunGlobals.*Flag, result);
}

template <bool RunGlobals::*Flag>
bool SetShow(CInstance*, int32_t, const ScriptValue* value) {
  // Used by show_lives and show_health. The score has a setter of its own because it must raise
  // g_CaptionInUse as well.
  g_RunGlobals.*Flag = BuiltinValue_Flag(value);
  return true;
}

// show_score also tells the window caption to show the captions.
bool SV_ShowScore(CInstance*, int32_t, const ScriptValue* value) {
  // Raised on each write, even one that turns show_score off, and this setter does not lower it
  // again.
  g_CaptionInUse = true;
  g_RunGlobals.showScore = BuiltinValue_Flag(value);
  return true;
}

template <std::string RunGlobals::*Caption>
bool GetCaption(CInstance*, int32_t, ScriptValue* result) {
  // c_str() points into the caption held by g_RunGlobals, so the text is handed over at once and
  // the pointer is not kept.
  ResultText(result, (g_RunGlobals.*Caption).c_str());
  return true;
}

// A string's text becomes the caption; any other value leaves it without text.
template <std::string RunGlobals::*Caption>
bool SetCaption(CInstance*, int32_t, const ScriptValue* value) {
  // The null test is needed because assigning a null char pointer to a std::string is undefined.
  // Writing the number 5 therefore empties the caption instead of storing "5".
  const char* const text = StringText(value);
  g_RunGlobals.*Caption = text != nullptr ? text : "";
  return true;
}

bool GV_Fps(CInstance*, int32_t, ScriptValue* result) { return Real(MainLoop_Fps(), result); }

bool GV_FpsReal(CInstance*, int32_t, ScriptValue* result) { return Real(FPS_Real(), result); }

bool GV_CurrentTime(CInstance*, int32_t, ScriptValue* result) {
  // The division comes before the conversion to a real: a timer value of 5000000 reads as 5000.
  return Real(static_cast<double>(Timing_Time() / 1000), result);
}

// Selects the field at compile time as the template argument of GetCalendar; the values are not
// stored or shown to scripts.
enum Calendar { YEAR, MONTH, DAY, WEEKDAY, HOUR, MINUTE, SECOND };

template <Calendar Part>
bool GetCalendar(CInstance*, int32_t, ScriptValue* result) {
  // The clock is read anew for each variable, so two reads can fall on either side of a change:
  // current_hour just before 11:00 gives 10, and current_minute a moment later gives 0.
  const std::tm now = Date_NowTm();
  int value = 0;
  switch (Part) {
    case YEAR:
      // tm_year counts from 1900, so 124 reads as 2024.
      value = now.tm_year + 1900;
      break;
    case MONTH:
      // tm_mon runs from 0 to 11 and is shifted to 1 to 12, while the day of the month already
      // starts at 1.
      value = now.tm_mon + 1;
      break;
    case DAY:
      value = now.tm_mday;
      break;
    case WEEKDAY:
      value = now.tm_wday;
      // Left unshifted: 0 is Sunday and 6 is Saturday.
      break;
    case HOUR:
      value = now.tm_hour;
      break;
    case MINUTE:
      value = now.tm_min;
      break;
    case SECOND:
      value = now.tm_sec;
      break;
  }
  return Real(value, result);
}

// Reads g_CurrentEvent at the moment of the call, as the two getters below do, so the type, number
// and object describe the same event when they are read within it.
bool GV_EventType(CInstance*, int32_t, ScriptValue* result) { return Real(g_CurrentEvent.type, result); }

bool GV_EventNumber(CInstance*, int32_t, ScriptValue* result) { return Real(g_CurrentEvent.number, result); }

bool GV_EventObject(CInstance*, int32_t, ScriptValue* result) { return Real(g_CurrentEvent.objectIndex, result); }

bool GV_ErrorOccurred(CInstance*, int32_t, ScriptValue* result) { return Bool(Error_Occurred(), result); }

bool SV_ErrorOccurred(CInstance*, int32_t, const ScriptValue* value) {
  // Compares without rounding, so exactly 0.5 sets the flag here, whereas BuiltinValue_Flag would
  // round it to 0 and clear it.
  Error_SetOccurred(BuiltinValue_Real(value) >= 0.5);
  return true;
}

bool GV_ErrorLast(CInstance*, int32_t, ScriptValue* result) {
  ResultText(result, Error_LastText());
  return true;
}

bool SV_ErrorLast(CInstance*, int32_t, const ScriptValue* value) {
  // As with the other text setters, a value that is not a string is passed on as null.
  Error_SetLastText(StringText(value));
  return true;
}

bool GV_ApplicationSurface(CInstance*, int32_t, ScriptValue* result) {
  // The cast makes the handle signed before it becomes a real: one with all 32 bits set reads as
  // -1 rather than 4294967295.
  return Real(static_cast<int32_t>(g_RunGlobals.applicationSurface), result);
}

// ---- The operating system's values ----

bool GV_OsType(CInstance*, int32_t, ScriptValue* result) { return Real(0.0, result); }

// Shared by os_device and os_browser, which both read as a constant -1.
bool GV_MinusOne(CInstance*, int32_t, ScriptValue* result) { return Real(-1.0, result); }

// The system's version as major * 65536 + minor; -1 when it cannot be read.
bool GV_OsVersion(CInstance*, int32_t, ScriptValue* result) {
  utsname names;
  int major = 0;
  int minor = 0;
  // uname fills names only on success, so it is tested before release is parsed. Both numbers must
  // be found: "5.15.0-generic" gives 5 and 15 and ignores the rest, while a release of just "6"
  // gives -1.
  if (uname(&names) != 0 || std::sscanf(names.release, "%d.%d", &major, &minor) != 2) return Real(-1.0, result);
  // Computed in double, so a large major number cannot overflow an int. For 5.15 the result is 5 *
  // 65536 + 15 = 327695.
  return Real(static_cast<double>(major) * 65536 + minor, result);
}

// Reports the width of the display, and browser_height likewise its height.
bool GV_BrowserWidth(CInstance*, int32_t, ScriptValue* result) { return Real(Display_GetWidth(), result); }

bool GV_BrowserHeight(CInstance*, int32_t, ScriptValue* result) { return Real(Display_GetHeight(), result); }

// Joins the number to the name and uses it as the template argument, so ARGN(3) registers
// "argument3" with GetArgumentN<3> and SetArgumentN<3>.
#define ARGN(n) \
  { "argument" #n, GetArgumentN<n>, SetArgumentN<n> }

}  // namespace

// The order fixes the ids: entry k becomes id 84 + k, so argument_relative is 84, argument0 is 86
// and argument_count is 102. Inserting, removing or moving an entry shifts the ids after it. The
// array size is fixed: an extra entry fails to compile, but a missing one leaves a record with a
// null name and getter at the end, so change kBuiltinVariableCount together with the list.
const BuiltinVariableRegistration kGlobalBuiltinVariables[kBuiltinVariableCount - kBuiltinVariableInstanceCount] = {
    {"argument_relative", GV_ArgumentRelative, nullptr},
    {"argument", GV_Argument, SV_Argument},
    ARGN(0),
    ARGN(1),
    ARGN(2),
    ARGN(3),
    ARGN(4),
    ARGN(5),
    ARGN(6),
    ARGN(7),
    ARGN(8),
    ARGN(9),
    ARGN(10),
    ARGN(11),
    ARGN(12),
    ARGN(13),
    ARGN(14),
    ARGN(15),
    {"argument_count", GV_ArgumentCount, nullptr},
    {"debug_mode", GV_DebugMode, nullptr},
    {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr},
    {"undefined", GV_Undefined, nullptr},
    {"null", GV_Null, nullptr},
    {"room", GV_Room, SV_Room},
    {"room_first", GV_RoomFirst, nullptr},
    {"room_last", GV_RoomLast, nullptr},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind},
    {"transition_steps", GV_Zero, IgnoreWrite},
    {"score", GV_Score, SV_Score},
    {"lives", GV_Lives, SV_Lives},
    {"health", GV_Health, SV_Health},
    {"game_id", GV_GameId, nullptr},
    {"game_guid", GV_GameGuid, nullptr},
    {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr},
    {"game_save_id", GV_GameSaveId, nullptr},
    {"working_directory", GV_WorkingDirectory, nullptr},
    {"temp_directory", GV_TempDirectory, nullptr},
    {"program_directory", GV_ProgramDirectory, nullptr},
    {"instance_count", GV_InstanceCount, nullptr},
    {"instance_id", GV_InstanceId, nullptr},
    {"room_width", GV_RoomWidth, SV_RoomWidth},
    {"room_height", GV_RoomHeight, SV_RoomHeight},
    {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
    {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
    {"background_color", GV_BackgroundColour, SV_BackgroundColour},
    {"background_showcolor", GV_BackgroundShowColour, SV_BackgroundShowColour},
    {"background_colour", GV_BackgroundColour, SV_BackgroundColour},
    {"background_showcolour", GV_BackgroundShowColour, SV_BackgroundShowColour},
    BG_FLAG("background_visible", visible),
    BG_FLAG("background_foreground", foreground),
    BG_ROUNDED("background_index", index),
    BG_SINGLE("background_x", x),
    BG_SINGLE("background_y", y),
    {"background_width", GetBackgroundSize<true>, nullptr},
    {"background_height", GetBackgroundSize<false>, nullptr},
    BG_FLAG("background_htiled", htiled),
    BG_FLAG("background_vtiled", vtiled),
    BG_SINGLE("background_xscale", xscale),
    BG_SINGLE("background_yscale", yscale),
    BG_SINGLE("background_hspeed", hspeed),
    BG_SINGLE("background_vspeed", vspeed),
    BG_ROUNDED("background_blend", blend),
    BG_SINGLE("background_alpha", alpha),
    {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
    {"view_current", GV_ViewCurrent, nullptr},
    {"view_visible", GetView<bool, &RoomView::visible>, SetViewVisible},
    VIEW_SINGLE("view_xview", xview),
    VIEW_SINGLE("view_yview", yview),
    VIEW_SINGLE("view_wview", wview),
    VIEW_SINGLE("view_hview", hview),
    VIEW_ROUNDED("view_xport", xport),
    VIEW_ROUNDED("view_yport", yport),
    VIEW_ROUNDED("view_wport", wport),
    VIEW_ROUNDED("view_hport", hport),
    VIEW_SINGLE("view_angle", angle),
    VIEW_ROUNDED("view_hborder", hborder),
    VIEW_ROUNDED("view_vborder", vborder),
    VIEW_ROUNDED("view_hspeed", hspeed),
    VIEW_ROUNDED("view_vspeed", vspeed),
    VIEW_ROUNDED("view_object", objectFollowed),
    VIEW_ROUNDED("view_surface_id", surfaceId),
    VIEW_ROUNDED("view_camera", cameraId),
    {"mouse_x", GV_MouseX, nullptr},
    {"mouse_y", GV_MouseY, nullptr},
    {"mouse_button", GV_MouseButton, SV_MouseButton},
    {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton},
    {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
    {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},
    {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
    {"show_score", GetShow<&RunGlobals::showScore>, SV_ShowScore},
    {"show_lives", GetShow<&RunGlobals::showLives>, SetShow<&RunGlobals::showLives>},
    {"show_health", GetShow<&RunGlobals::showHealth>, SetShow<&RunGlobals::showHealth>},
    {"caption_score", GetCaption<&RunGlobals::captionScore>, SetCaption<&RunGlobals::captionScore>},
    {"caption_lives", GetCaption<&RunGlobals::captionLives>, SetCaption<&RunGlobals::captionLives>},
    {"caption_health", GetCaption<&RunGlobals::captionHealth>, SetCaption<&RunGlobals::captionHealth>},
    {"fps", GV_Fps, nullptr},
    {"fps_real", GV_FpsReal, nullptr},
    {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GetCalendar<YEAR>, nullptr},
    {"current_month", GetCalendar<MONTH>, nullptr},
    {"current_day", GetCalendar<DAY>, nullptr},
    {"current_weekday", GetCalendar<WEEKDAY>, nullptr},
    {"current_hour", GetCalendar<HOUR>, nullptr},
    {"current_minute", GetCalendar<MINUTE>, nullptr},
    {"current_second", GetCalendar<SECOND>, nullptr},
    {"event_type", GV_EventType, nullptr},
    {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr},
    {"event_action", GV_Zero, nullptr},
    {"secure_mode", GV_Zero, nullptr},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast},
    {"application_surface", GV_ApplicationSurface, nullptr},
    {"os_type", GV_OsType, nullptr},
    {"os_device", GV_MinusOne, nullptr},
    {"os_version", GV_OsVersion, nullptr},
    {"os_browser", GV_MinusOne, nullptr},
    {"browser_width", GV_BrowserWidth, nullptr},
    {"browser_height", GV_BrowserHeight, nullptr},
};

// Recognises an argument record by its getter, not by its name or id, so it keeps working if the
// list is reordered. With the present order, id 86 gives 0 and id 101 gives 15, while "argument"
// itself gives -1 because it uses GV_Argument.
int Variable_BuiltIn_ArgumentPosition(int index) {
  // The place in this array is the position returned, so the getters must stay in ascending order
  // without gaps.
  static constexpr BuiltinVariableGetter kGetters[kMaxArgumentIndex + 1] = {
      GetArgumentN<0>,  GetArgumentN<1>,  GetArgumentN<2>,  GetArgumentN<3>, GetArgumentN<4>,  GetArgumentN<5>,
      GetArgumentN<6>,  GetArgumentN<7>,  GetArgumentN<8>,  GetArgumentN<9>, GetArgumentN<10>, GetArgumentN<11>,
      GetArgumentN<12>, GetArgumentN<13>, GetArgumentN<14>, GetArgumentN<15>};
  const BuiltinVariable* const record = Variable_BuiltIn_At(index);
  // The lookup returns null for an id outside the registered records, which also covers a call
  // made before the table is filled.
  if (!record) return -1;
  for (int position = 0; position <= kMaxArgumentIndex; ++position) {
    // Works because different instantiations have different addresses; giving two arguments a
    // common getter would make the later one report the earlier position.
    if (record->getter == kGetters[position]) return position;
  }
  return -1;
}
