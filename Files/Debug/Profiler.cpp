#include "Files/Debug/Profiler.h"

#include <cstdio>

// The profiler is not built yet: its marks stay idle, and the first call that would start it
// says so once.
namespace {
void SayNotBuilt() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "DEBUG: the profiler is not built yet; its hooks stay idle\n");
}
}  // namespace

namespace Profiler {
bool IsRunning() { return false; }
void Push(int category, int id) { SayNotBuilt(); }
void Pop() { SayNotBuilt(); }
void PopIfActive() {}
void BeginFrame() {}
void EndFrame() {}
void Finish() {}
void StartCapture(const char* file, int frames) { SayNotBuilt(); }
void WriteDump() {}
int64_t OwnFrameTimeUs() { return 0; }
}  // namespace Profiler
