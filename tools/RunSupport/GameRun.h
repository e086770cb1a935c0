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
  bool recording = false;              // the recording device instead of the null device (not with gl)
  bool sdlWindow = false;              // the SDL window on the offscreen driver (implied by gl): input
                                       // can then be pushed as SDL events (GameRun_PushKey ...)
  bool sdlInput = false;               // pads and joysticks through SDL: virtual pads can be attached
  std::string display;                 // an X display (":N", e.g. an Xvfb server's): the SDL window
                                       // and GL (when gl) on that display instead of offscreen
  int frameLimit = 36000;              // a run that does not end by then is ended (a fault)
  // "silent" (OpenAL Soft's loopback device, one step rendered per tick) or "openal" (OpenAL
  // Soft's default device on its null driver). Frames are paced by a fake clock either way: what
  // was played is heard through the silent device's render sink, never in real time.
  std::string audio = "silent";
  // Entries of the game's function table replaced for this run, by name (test doubles of scripts
  // and events, which every caller then reaches); GameRun_OriginalEntry gives the game's own.
  std::vector<std::pair<std::string, void*>> entries;
  // The save area's folder (XDG_DATA_HOME), which the caller owns and may read after the run;
  // empty gives a fresh one that goes with the run.
  std::string dataHome;
  // The game's saved progress to start from (a save file's bytes; empty for none): put in the
  // save area as the game's save file after the first frame, before the title reads it. A save
  // that cannot be written ends the run at once with kGameRunNoStartSave.
  std::string startSave;
  // With gl: the rasteriser fills only the frames the callback asks for (GameRun_DrawNextFrame)
  // and one frame a second; every other frame goes through the device and OpenGL whole and is
  // discarded before any pixel is written. A software rasteriser spends most of a play's time
  // filling frames that nobody looks at.
  bool drawAskedFramesOnly = false;
};

// GameRun_Play's status when the start save could not be put in place.
constexpr int kGameRunNoStartSave = -2;

// Called after each frame with the frame's number (1 for the first); returns false to end the run.
using GameFrameCallback = std::function<bool(int frame)>;

// Runs the game (the compiled game linked into the test program) until the callback says stop;
// returns WinMain's status. Call it in a child process (GameRun_InChild).
int GameRun_Play(const GameRunOptions& options, const GameFrameCallback& afterFrame);

// Asks that the next frame be drawn whole in a run with drawAskedFramesOnly (called from the
// callback of the frame before the one a picture is taken of).
void GameRun_DrawNextFrame();

// The game's save file in the running game's save area ("" before the runner has a save area).
std::string GameRun_SaveFilePath();

// Calls a built-in that writes a file (game_save, screen_save) with a bare name, which lands in
// the save area, and returns the file's path there; "" when the built-in is missing or the name
// has no place in the save area.
std::string GameRun_WriteByBuiltin(const char* builtin, const std::string& name);

// Runs body in a child process and returns what it returned; a child that crashes or exits
// gives "child ended: <how>" followed by what it had printed on standard error. errorsSaid, when
// given, receives what the child printed on standard error in either case.
std::string GameRun_InChild(const std::function<std::string()>& body, std::string* errorsSaid = nullptr);

// ---- Reading and changing the world from a callback ----

// Creates an instance of an object (its Create runs at once) and returns its id.
int GameRun_Create(int objectIndex, double x, double y);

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
// An element of an array slot of an instance as a real (0 when missing or not a real).
double GameRun_SlotElement(CInstance* instance, int slot, int index);
std::string GameRun_GlobalText(int slot);
ScriptValue* GameRun_Global(int slot);
// Writes a real into a slot of an instance or of the global object; with an index, into that
// element of the variable's array (made an array when it is not one).
void GameRun_SetSlot(CInstance* instance, int slot, double value, int arrayIndex = -1);
void GameRun_SetGlobal(int slot, double value, int arrayIndex = -1);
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
void GameRun_SetBuiltin(CInstance* instance, const char* name, double value, int arrayIndex = -1);

// ---- Input, as the system would hand it over ----
// Keys and the mouse need sdlWindow: each call pushes the SDL event the action makes, which the
// next frame's pump turns into window messages. Pads need sdlInput.

// A key going down or up, by its virtual-key code (37 left arrow, 32 space, 65 'A' ...).
void GameRun_PushKey(int virtualKey, bool down);
// A mouse button (1 left, 2 right, 3 middle) going down or up at a client position in pixels;
// the pointer moves there first.
void GameRun_PushMouseButton(int button, bool down, int x, int y);
// Attaches an SDL virtual game controller and returns its handle for the calls below (-1 when
// SDL cannot attach one). The engine finds it at its next poll.
int GameRun_AttachPad();
// Sets an axis (SDL's controller numbering: 0 left x, 1 left y ...) to -1..1, positive right and
// down; and a button (SDL's numbering: 0 A, 1 B, 2 X, 3 Y, 4 back, 6 start, 11 pad up ...).
void GameRun_SetPadAxis(int pad, int axis, double value);
void GameRun_SetPadButton(int pad, int button, bool down);
