#pragma once
// The frame profiler: instrumented regions open and close marks, which the profiler keeps as a
// call tree (a mark opened inside another is its child) with calls and microseconds per node,
// plus frame and step totals. Its own cost (the time spent inside Push) is left out of every
// total. The results leave as the "-profiledump" text file and as the remote debugger's profile
// section. The clock and the dump's file services come from above the core through
// Profiler::InstallServices (Runner_InstallSeams); without them time stands still and the dump
// name is used as given. Main thread only; no lock.

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

// What the profiler needs from the engine.
class IProfilerServices {
 public:
  virtual ~IProfilerServices() = default;
  // Microseconds on the run's clock.
  virtual uint64_t Now() = 0;
  // The file a dump name is written to: a name without a folder goes into the save area.
  // False when it cannot be placed.
  virtual bool ResolveDumpPath(const char* name, std::string* path) = 0;
  // The game file's path, for the dump's first line.
  virtual std::string GameFilePath() = 0;
  // The operating-system type the game sees (os_type).
  virtual int OSType() = 0;
};

namespace Profiler {

// Mark categories.
constexpr int kBuiltinCall = 0;  // id: the built-in's index
constexpr int kCodeUnit = 1;     // id: the code unit's index
constexpr int kEngineScope = 6;  // id: the mark's index in the mark-name table
// The game step's mark, opened by BeginStep.
constexpr int kMarkDoAStep = 21;

// Installs the services (null: none); returns the ones replaced. Not owned.
IProfilerServices* InstallServices(IProfilerServices* services);

// A node of the call tree and an open mark.
struct Node {
  uint32_t key;
  uint64_t calls;
  uint64_t totalTime;
  int32_t firstChild;
  int32_t nextSibling;
  uint32_t timeThisFrame;
};

struct Mark {
  uint32_t category;
  uint32_t id;
  int32_t node;
  uint64_t start;
};

// The profiler's state, reset whole by Init and Shutdown (the services and the running flag
// stay apart from it).
struct State {
  bool initialised = false;
  bool enabled = false;
  bool paused = false;
  bool inFrame = false;
  bool keepHistory = false;
  bool dumpToFile = false;
  bool hasDumpPath = false;
  std::string dumpPath;
  int dumpPeriod = 0;
  uint64_t lastDumpTime = 0;
  bool haveCodeNames = false;
  std::vector<std::string> codeNames;
  uint64_t overhead = 0;
  uint64_t published = 0;
  int frameCount = 0;
  uint64_t frameStart = 0;
  uint64_t totalFrameTime = 0;
  uint64_t totalFrameGap = 0;
  uint64_t stepStart = 0;
  uint64_t totalStepTime = 0;
  uint64_t lastStepTime = 0;
  int32_t current = 0;
  // The arrays keep their own capacities: they grow in the steps the debugger's reader expects.
  std::vector<Mark> marks;
  int markCapacity = 0;
  std::vector<Node> nodes;
  int nodeCapacity = 0;
  std::vector<int32_t> history;
  int historyCapacity = 0;
};

// The profiler's one record, defined once in Profiler.cpp.
struct ProfilerModule {
  bool running = false;
  IProfilerServices* services = nullptr;  // not owned
  State state;
};
extern ProfilerModule g_profilerModule;

// Read before every mark: true from a frame's begin while enabled and not paused.
inline constexpr bool& g_Running = g_profilerModule.running;
inline bool IsRunning() { return g_Running; }

// Sets the profiler up for a run: with a dump file it is enabled from the first frame and dumps
// every period seconds (0 or less: only at the end); without one it keeps per-frame history for
// the debugger and waits to be enabled.
void Init(const char* dumpFile, int periodSeconds);
// Frees everything; the profiler stays off until the next Init.
void Shutdown();
// Brackets of a frame; EndFrame also takes the frame's history record and dumps when due.
void BeginFrame();
void EndFrame();
// The game step (mark DoAStep) and its totals. Only while running.
void BeginStep();
void EndStep();
// Opens a mark under the current one; Pop closes the innermost (nothing when none is open).
// Only while running.
void Push(int category, int id);
void Pop();
// Pop, only while running.
void PopIfActive();
// The debugger's switches; off takes effect at once. Enabling a profiler that was never set up
// sets it up as Init(none, 0) first.
void SetEnabled(bool enabled);
void SetPaused(bool paused);
// The profile section of the debugger's status reply; once written, the tree starts empty.
void WriteToBuffer(IBuffer* buffer);
// Writes the dump file whole; DumpIfAsked does so only when a dump file was given.
void Dump();
void DumpIfAsked();
// The profiler's own time during the previous frame in microseconds, published at the frame's
// begin: the frame pacer takes it off the measured frame time.
int64_t PublishedOverhead();

// For tests: the state of the tree and its arrays.
struct Stats {
  int nodeCount, nodeCapacity, markDepth, markCapacity, historyCount, historyCapacity, frameCount;
  uint64_t totalFrameTime, totalStepTime, lastStepTime, totalFrameGap;
};
Stats GetStats();
// Node i's key, calls and total time; false when there is no such node.
bool GetNode(int index, uint32_t* key, uint64_t* calls, uint64_t* totalTime);

}  // namespace Profiler
