#pragma once
// The start-up and shutdown order: the modules come up before each run in a fixed order, the
// game is started with each step announced on the runner log, the game data is loaded and
// prepared, and after the run the modules finish in a fixed order, leaving the process ready
// for a restart. The program entry calls, per pass of its restart loop: RunnerInitModules,
// RunnerStart, the frame loop, the game end, RunnerFinishRun, RunnerShutdown, the restart
// decision and ResetRunGlobals. Main thread only.
#include <cstdint>
#include <ctime>
#include <string>

#include "Files/Run/RunState.h"

struct CompiledGameLink;

// Installs the upper bands' answers under the lower bands' hooks: the shell's error reporter,
// the platform's message boxes and the world's services to the runtime core. The program entry
// calls it first; tests that run the whole engine call it from their main.
void Runner_InstallSeams();
// Module start-up before each run; always true.
bool RunnerInitModules();
// The start-up sequence up to the first room. Returns early, leaving the run flag 0, when a step
// fails; exits the process with 1 when there is no usable game data (a launched game ends its
// game instead).
void RunnerStart();
// Loads, prepares and starts the game; true on success.
bool PrepareGame();
// The preparation steps; a failing step shows its text in a message box and gives false.
bool PrepareGameSteps();
// Display mode, device and the textures of the resource tables; false without a device.
bool InitGraphics();
// Registers every built-in module in the fixed order that fixes the built-in indices (the
// header pre-pass calls it).
void InitOZLFunctions();
// After the run: forgets the pending asynchronous requests (no events) and any open save/load
// group, closes the file built-ins' files, ends the audio's run, writes the profile.
void RunnerFinishRun();
// Finishes the modules in order; afterwards every table the game data filled is empty and the
// window is gone.
void RunnerShutdown();

// The compiled game's filler of the link record; null (the default) for the plain runner.
using CompiledGameFill = CompiledGameLink* (*)(CompiledGameLink* link);
void Runner_SetCompiledGame(CompiledGameFill fill);
// True once a compiled game is set: the program runs it and takes no game file.
bool Runner_HasCompiledGame();

// Run flag 0, not paused, the run globals above at their start values, step counter 0 and
// drawing enabled.
void InitRunGlobals();
// After each run: frees the run's texts (captions, game file path), puts the application
// surface back to not created, clears the game id and deletes the script objects waiting in
// the free pool.
void ResetRunGlobals();
