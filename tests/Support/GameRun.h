#pragma once
// Plays the linked game in-process the way the game's suites need it: on the null window and
// device (or GL when asked), the silent audio device, a fresh save area, and an injected clock,
// so frames follow each other without waiting; a callback runs after every frame and may end
// the run, enter a room or read the world. WinMain keeps process-wide state, so each run goes in
// a child process (GameRun_InChild) whose report comes back as text.
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"

class CInstance;

struct GameRunOptions {
  std::vector<std::string> arguments;  // after the program's name ("-noaudio", "-playback", ...)
  bool gl = false;                     // GL under SDL's offscreen driver instead of the null device
  int frameLimit = 36000;              // a run that does not end by then is ended (a fault)
  std::string audio = "silent";        // QUORVEL_AUDIO: "openal" opens OpenAL Soft's default device
  std::string openalDrivers = "null";  // ALSOFT_DRIVERS for that device ("wave" writes a file)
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
