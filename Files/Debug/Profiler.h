#pragma once
// The profiler's timed marks around built-in calls, code units and engine scopes. Not built
// yet: it never runs, and the first call that would start it says so once on stderr.

#include <cstdint>

namespace Profiler {

// Mark categories.
constexpr int kBuiltinCall = 0;  // id: the built-in's index
constexpr int kCodeUnit = 1;     // id: the script's or unit's index
constexpr int kEngineScope = 6;  // id: the scope's index in the profiler's name table

// True while the profiler runs (never, until it is built).
bool IsRunning();
// Begins a timed mark; Pop ends the innermost one. Only while running.
void Push(int category, int id);
void Pop();
void PopIfActive();
// Brackets of a frame, and the shutdown hook.
void BeginFrame();
void EndFrame();
void Finish();
// Starts recording frames into file ("-profiledump"); the dump is written at the end of the run.
void StartCapture(const char* file, int frames);
// Writes the capture ("Dumping profile data to %s\n") when one was started and frames were
// recorded; nothing otherwise.
void WriteDump();
// The profiler's own time during the last frame in microseconds (0 while it does not run).
int64_t OwnFrameTimeUs();

}  // namespace Profiler
