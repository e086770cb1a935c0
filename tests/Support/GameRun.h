#pragma once
// Plays the linked game in-process the way the game's suites need it: on the null window and
// device (or GL when asked), the silent audio device, a fresh save area, and an injected clock,
// so frames follow each other without waiting; a callback runs after every frame and may end
// the run, enter a room or read the world. WinMain keeps process-wide state, so each run goes in
// a child process (GameRun_InChild) whose report comes back as text.
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/ScriptValue.h"

class CInstance;

struct GameRunOptions {
  std::vector<std::string> arguments;  // after the program's name ("-noaudio", "-playback", ...)
  bool gl = false;                     // GL under SDL's offscreen driver instead of the null device
  int frameLimit = 36000;              // a run that does not end by then is ended (a fault)
  // "silent" (OpenAL Soft's null driver, one step rendered per tick) or "openal" (the driver
  // that ALSOFT_DRIVERS and ALSOFT_CONF name, left as the caller set them).
  std::string audio = "silent";
  bool realClock = false;  // frames paced by the real clock (real-time audio captures)
  // Entries of the game's function table replaced for this run, by name (test doubles of scripts
  // and events, which every caller then reaches); GameRun_OriginalEntry gives the game's own.
  std::vector<std::pair<std::string, void*>> entries;
};

// Called after each frame with the frame's number (1 for the first); returns false to end the run.
using GameFrameCallback = std::function<bool(int frame)>;

// Runs the game (the compiled game linked into the test program) until the callback says stop;
// returns WinMain's status. Call it in a child process (GameRun_InChild).
int GameRun_Play(const GameRunOptions& options, const GameFrameCallback& afterFrame);

// Runs body in a child process and returns what it returned; a child that crashes or exits
// gives "child ended: <how>" followed by what it had printed on standard error.
std::string GameRun_InChild(const std::function<std::string()>& body);

// ---- Reading and changing the world from a callback ----

// Asks for a room change at the end of this frame.
void GameRun_GoToRoom(int room);
int GameRun_Room();
// The instances of an object (and its descendants), in the room's order; the first, or null.
std::vector<CInstance*> GameRun_Instances(int objectIndex);
CInstance* GameRun_First(int objectIndex);
// The instance of an id, or null.
CInstance* GameRun_Find(int id);
// A slot of an instance or of the global object, as a real (undefined reads 0) or as text
// ("<kind N>" for what is neither a real nor a string).
double GameRun_SlotReal(CInstance* instance, int slot);
std::string GameRun_SlotText(CInstance* instance, int slot);
double GameRun_GlobalReal(int slot);
std::string GameRun_GlobalText(int slot);
ScriptValue* GameRun_Global(int slot);
// A built-in variable of an instance by name ("x", "depth", "room_speed", "view_xview" ...).
double GameRun_BuiltinReal(CInstance* instance, const char* name, int arrayIndex = -1);

// The game's own function of a table entry, by name (null for an unknown name).
void* GameRun_OriginalEntry(const char* name);
// Frames finished so far; a call made during frame n sees n - 1.
int GameRun_FramesDone();

// ---- Recording built-in calls ----

// From now on, calls of the named built-ins are recorded (each still runs its own body) as
// "name(arg, ...) -> result" with the frame they happen in. Reals print with %.10g, strings
// quoted, undefined as "undefined". Call it once the built-ins exist (from a frame callback or
// a replaced entry that runs before the calls to see). A name already recorded stays as it is.
void GameRun_RecordCalls(std::initializer_list<const char*> names);
struct GameRunCall {
  int frame;
  std::string text;
};
const std::vector<GameRunCall>& GameRun_Calls();
void GameRun_ClearCalls();
// Calls a built-in by name with real arguments (self the given instance, or none) and returns
// its result as a real (undefined reads 0).
double GameRun_CallReal(const char* name, const std::vector<double>& args, CInstance* self = nullptr);
// The innermost compiled function running (its trace frame's name), "" when none: what a test
// double of a script reads to tell its callers apart.
std::string GameRun_Caller();
