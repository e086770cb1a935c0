#pragma once
// The profiler's timed marks around built-in calls, code units and engine scopes. Not built
// yet: it never runs, and the first call that would start it says so once on stderr.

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

}  // namespace Profiler
