#pragma once
// The frame loop's one frame: it paces itself to the target rate (the room speed, or the frame
// timing object's rate in version-2 games) by waiting out what is left of the frame period,
// counts frames per second over whole seconds of the clock, runs the sound tick and the game
// step inside the graphics frame, and then acts on the room-change request. Main thread only.
#include <cstdint>

// One frame (while the run flag is 1).
void MainLoop_Frame();
// Restarts the frame counters and the step clock (called by Run_Start) and logs the main-loop
// banner.
void Run_EnterMainLoop();

// The wait of a frame at rate frames per second whose work took elapsedUs: 1,000,000 / rate
// less the work, not below 0 and not above 1,000,000 microseconds.
int64_t MainLoop_SleepTime(int rate, int64_t elapsedUs);

// Marks the start of a game step: delta_time becomes the time since the previous step's start.
void MainLoop_StepStarted();

// fps: the frames of the last whole second of the clock.
int MainLoop_Fps();
// delta_time: microseconds between the starts of the last two game steps.
int64_t MainLoop_DeltaTime();
// The target rate of the current frame (frames per second).
int MainLoop_FrameRate();
// What the last frame asked to wait, in microseconds.
int64_t MainLoop_LastSleepTime();
// Waiting on (the default); the remote debugger switches it off, and then no frame waits.
void MainLoop_SetWaitingEnabled(bool enabled);
