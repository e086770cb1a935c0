/*
 * Times nested regions and adds them up in a call tree that lasts across frames. Push moves down
 * to a child node or makes one, Pop adds the elapsed time and moves back up, and BeginFrame and
 * EndFrame keep the frame totals around them. Init must run before anything is recorded. The time
 * spent in Push gathers in one overhead counter that is taken off region, step and frame times.
 * Results leave through Dump, which keeps the totals, or through WriteToBuffer, which empties the
 * tree.
 */
#include "Files/Debug/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"

namespace Profiler {
ProfilerModule g_profilerModule;
}

namespace {

constexpr int kFirstNodeCapacity = 128;
constexpr int kFirstMarkCapacity = 10;
constexpr int kMarkGrowth = 10;
constexpr int kFirstHistoryCapacity = 32768;
constexpr uint32_t kIdMask = 0x0FFFFFFF;
constexpr int kLineBytes = 1022;

// Engine marks (category 6), by id.
constexpr const char* kMarkNames[] = {"HandleCollision",
                                      "Collision_Instance",
                                      "Compute_BoundingBox",
                                      "PreciseCollision",
                                      "HandleStep",
                                      "HandleInstanceMovement",
                                      "PhysicsWorldUpdate",
                                      "UpdateActiveLists",
                                      "HandleAlarm",
                                      "HandleMouse",
                                      "HandleOther",
                                      "ParticleSystem_UpdateAll",
                                      "DrawRoom",
                                      "DrawTheRoom",
                                      "GraphicsFlush",
                                      "SpriteDraw",
                                      "SpriteDrawSimple",
                                      "SoundTick",
                                      "ProcessMessages",
                                      "Mainloop_Process",
                                      "RoomSpeedSync",
                                      "DoAStep",
                                      "RoundTrip",
                                      "ProfileCode",
                                      "TickDebugger",
                                      "Start_Frame",
                                      "End_Frame"};
constexpr int kMarkNameCount = sizeof(kMarkNames) / sizeof(kMarkNames[0]);
// A mark's id is its position in the table, so entries keep their order: kMarkDoAStep is 21 and
// the entry at index 21 is DoAStep.
static_assert(kMarkNameCount == 27);

// Platform names by operating-system type, in the order of the os_* constants.
constexpr const char* kPlatformNames[] = {"Win32",    "MacOS",   "PSP",        "iOS",     "Android", "Symbian", "Linux",
                                          "WinPhone", "Tizen",   "Win8Native", "WiiU",    "3DS",     "PSVita",  "BB10",
                                          "PS4",      "XboxOne", "PS3",        "Xbox360", "UWP"};
static_assert(sizeof(kPlatformNames) / sizeof(kPlatformNames[0]) == 19);

using Profiler::Mark;
using Profiler::Node;
using Profiler::State;
constexpr State& s = Profiler::g_profilerModule.state;
constexpr IProfilerServices*& s_services = Profiler::g_profilerModule.services;

// With no services installed each reading is 0: calls and frames are still counted, but the
// durations stay 0.
uint64_t Now() { return s_services ? s_services->Now() : 0; }

// The category takes the top 4 bits and must stay within 0 to 15. Category 6 with id 21 gives
// 0x60000015, which RecordId later turns into 600021.
uint32_t KeyOf(int category, int id) {
  return static_cast<uint32_t>(category) << 28 | (static_cast<uint32_t>(id) & kIdMask);
}

// Grows while one slot is still free: with a capacity of 128 the array doubles to 256 when 127
// nodes are held. Growth may move the nodes, so callers hold indices and not references across
// this call.
int32_t AppendNode(uint32_t key) {
  if (static_cast<int>(s.nodes.size()) >= s.nodeCapacity - 1) {
    s.nodeCapacity *= 2;
    s.nodes.reserve(s.nodeCapacity);
  }
  s.nodes.push_back({key, 0, 0, -1, -1, 0});
  return static_cast<int32_t>(s.nodes.size() - 1);
}

// Must run outside a frame, because an open mark holds the index of a node that is removed here.
// The new root gets index 0 again, which BeginFrame and Pop rely on.
void ResetFrameData() {
  s.frameCount = 0;
  s.totalFrameTime = 0;
  s.totalStepTime = 0;
  s.totalFrameGap = 0;
  s.marks.clear();
  s.nodes.clear();
  s.current = AppendNode(0);
}

// The display value of a node key kept as category * 100000 + id.
uint32_t RecordId(uint32_t key) { return (key >> 28) * 100000 + (key & kIdMask); }

void AppendHistory(int32_t value) { s.history.push_back(value); }

// Adds one frame's record: three header values and three per node, so 200 nodes take 603 values.
// The capacity must start above 0, as doubling 0 would never end the loop; Init sees to that
// whenever history is kept.
void TakeHistoryRecord(uint64_t frameTime) {
  const int n = static_cast<int>(s.nodes.size());
  const int64_t needed = static_cast<int64_t>(s.history.size()) + 3 * static_cast<int64_t>(n) + 3;
  // A frame with many nodes can need more than one doubling.
  while (needed > s.historyCapacity) s.historyCapacity *= 2;
  s.history.reserve(s.historyCapacity);
  AppendHistory(static_cast<int32_t>(frameTime));
  AppendHistory(static_cast<int32_t>(s.lastStepTime));
  AppendHistory(n);
  // With only the root the header stands alone, so a reader must expect no node values after a
  // count of 1.
  if (n <= 1) return;
  for (Node& node : s.nodes) {
    AppendHistory(static_cast<int32_t>(RecordId(node.key)));
    AppendHistory(static_cast<int32_t>(node.timeThisFrame));
    // Cleared so the next record holds the time of its own frame only; calls and totalTime run on.
    node.timeThisFrame = 0;
    // Two links share one value, the sibling in the high half and the child in the low half. A
    // missing link, -1, becomes 0xFFFF, so sibling 7 with no child gives 0x0007FFFF.
    AppendHistory(static_cast<int32_t>((static_cast<uint32_t>(node.nextSibling) & 0xFFFF) << 16 |
                                       (static_cast<uint32_t>(node.firstChild) & 0xFFFF)));
  }
}

// Dump calls this once per Init and the names are copied, so later dumps do not walk the code list
// again.
void MakeCodeNames() {
  s.haveCodeNames = true;
  const int count = Code_ListCount();
  s.codeNames.assign(count > 0 ? count : 0, std::string());
  for (CCode* code = Code_ListHead(); code; code = code->m_next) {
    if (code->m_codeIndex >= 0 && code->m_codeIndex < count && code->m_name)
      s.codeNames[code->m_codeIndex] = code->m_name;
  }
}

std::string RowName(uint32_t key) {
  const uint32_t category = key >> 28;
  const int id = static_cast<int>(key & kIdMask);
  if (category == Profiler::kBuiltinCall) {
    const char* name = nullptr;
    Code_Function_GetInfo(id, &name, nullptr, nullptr);
    if (name) return name;
  } else if (category == Profiler::kCodeUnit) {
    if (id < static_cast<int>(s.codeNames.size()) && !s.codeNames[id].empty()) return s.codeNames[id];
  } else if (category == Profiler::kEngineScope && id < kMarkNameCount) {
    return std::string("[") + kMarkNames[id] + "]";
  }
  return "<?>";
}

struct Row {
  uint32_t key;
  uint64_t calls;
  uint64_t time;
};

[[gnu::format(printf, 2, 3)]] void WriteLine(FILE* file, const char* format, ...) {
  char line[kLineBytes + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::fputs(line, file);
  std::fputc('\n', file);
}

// The section is put together here and written to the buffer at once: a grow buffer would
// otherwise grow (and copy) at every value.
template <typename T>
void WriteValue(std::vector<uint8_t>* section, T value) {
  const size_t at = section->size();
  section->resize(at + sizeof(value));
  std::memcpy(section->data() + at, &value, sizeof(value));
}

}  // namespace

namespace Profiler {

IProfilerServices* InstallServices(IProfilerServices* services) {
  IProfilerServices* old = s_services;
  s_services = services;
  return old;
}

// Starts from a blank state, so a second call drops all earlier results. The dump name is resolved
// here and not at dump time, so services have to be installed before.
void Init(const char* dumpFile, int periodSeconds) {
  const bool toFile = dumpFile != nullptr && dumpFile[0] != '\0';
  s = State();
  s.dumpToFile = toFile;
  s.keepHistory = !toFile;
  s.initialised = true;
  s.dumpPeriod = periodSeconds;
  s.markCapacity = kFirstMarkCapacity;
  s.marks.reserve(s.markCapacity);
  s.nodeCapacity = kFirstNodeCapacity;
  s.nodes.reserve(s.nodeCapacity);
  g_Running = false;
  // The root must come after the capacities are set: AppendNode grows by doubling, which would
  // leave a capacity of 0 at 0.
  s.current = AppendNode(0);
  if (s.keepHistory) {
    s.historyCapacity = kFirstHistoryCapacity;
    s.history.reserve(s.historyCapacity);
  }
  if (toFile) {
    s.enabled = true;
    if (s_services) {
      s.hasDumpPath = s_services->ResolveDumpPath(dumpFile, &s.dumpPath);
    } else {
      s.dumpPath = dumpFile;
      s.hasDumpPath = true;
    }
  }
}

void Shutdown() {
  if (!s.initialised) return;
  s = State();
  g_Running = false;
}

void BeginFrame() {
  if (!s.initialised || !s.enabled || s.paused) {
    g_Running = false;
    // A start of 0 marks the break, so the first frame after a pause adds no gap for the time in
    // between.
    s.frameStart = 0;
    return;
  }
  g_Running = true;
  s.inFrame = true;
  s.published = s.overhead;
  s.overhead = 0;
  // Marks left open by the last frame are dropped without adding time; the nodes stay, so the tree
  // adds up over many frames.
  s.marks.clear();
  s.current = 0;
  const uint64_t now = Now();
  if (s.frameStart != 0) s.totalFrameGap += now - s.frameStart;
  s.frameStart = now;
}

void EndFrame() {
  s.inFrame = false;
  if (!g_Running) return;
  ++s.frameCount;
  const uint64_t d = Now() - s.overhead - s.frameStart;
  s.totalFrameTime += d;
  if (s.keepHistory) TakeHistoryRecord(d);
  if (s.dumpToFile && s.dumpPeriod > 0) {
    const uint64_t now = Now();
    // Zero means no dump time yet, so the first measured frame only starts the period. With a
    // period of 5, a dump follows at the first frame end more than 5,000,000 microseconds later.
    if (s.lastDumpTime == 0) s.lastDumpTime = now;
    if (now - s.lastDumpTime > static_cast<uint64_t>(s.dumpPeriod) * 1000000) {
      Dump();
      s.lastDumpTime = now;
    }
  }
}

// Looks only among the children of the current node, so a function called from two places gets two
// nodes. A new child joins the end of the sibling list, which keeps children in the order of their
// first call.
void Push(int category, int id) {
  if (!s.initialised) return;
  const uint64_t t0 = Now();
  const uint32_t key = KeyOf(category, id);
  int32_t found = -1;
  int32_t last = -1;
  // Only the low 28 bits of an id are kept, so a larger id matches no node and adds one each time.
  const bool matchable = (static_cast<uint32_t>(id) & ~kIdMask) == 0;
  for (int32_t child = s.nodes[s.current].firstChild; child != -1; child = s.nodes[child].nextSibling) {
    if (matchable && s.nodes[child].key == key) {
      found = child;
      break;
    }
    last = child;
  }
  if (found == -1) {
    found = AppendNode(key);
    if (last == -1) {
      s.nodes[s.current].firstChild = found;
    } else {
      s.nodes[last].nextSibling = found;
    }
  }
  s.current = found;
  if (static_cast<int>(s.marks.size()) == s.markCapacity) {
    s.markCapacity += kMarkGrowth;
    s.marks.reserve(s.markCapacity);
  }
  s.marks.push_back({static_cast<uint32_t>(category), static_cast<uint32_t>(id), found, 0});
  const uint64_t t1 = Now();
  s.overhead += t1 - t0;
  // Start is kept on a clock that leaves out the overhead so far. Pop reads the same clock, so the
  // cost of nested pushes cancels out. Opened at 1000 with 5 of overhead, start is 995; if a
  // nested Push costs 3 and the region closes at 1100, Pop sees 1092 and adds 97.
  s.marks.back().start = t1 - s.overhead;
}

void Pop() {
  // Enabled or paused can switch off between a push and its pop: then there is nothing to close.
  if (s.marks.empty()) return;
  const uint64_t t = Now() - s.overhead;
  const Mark mark = s.marks.back();
  s.marks.pop_back();
  const uint32_t d = static_cast<uint32_t>(t - mark.start);
  Node& node = s.nodes[mark.node];
  node.calls += 1;
  node.totalTime += d;
  node.timeThisFrame += d;
  s.current = s.marks.empty() ? 0 : s.marks.back().node;
}

void PopIfActive() {
  if (g_Running) Pop();
}

void BeginStep() {
  // Read before Push, whose cost drops out again in EndStep because it has raised the overhead
  // meanwhile.
  s.stepStart = Now() - s.overhead;
  s.lastStepTime = 0;
  Push(kEngineScope, kMarkDoAStep);
}

void EndStep() {
  Pop();
  const uint64_t d = Now() - s.overhead - s.stepStart;
  s.totalStepTime += d;
  s.lastStepTime = d;
}

void SetEnabled(bool enabled) {
  // Init leaves enabled false here, so the flag is set after it. Marks start only at the next
  // BeginFrame, which keeps a partial frame out of the totals.
  if (enabled && !s.initialised) Init(nullptr, 0);
  s.enabled = enabled;
  if (!enabled) g_Running = false;
}

void SetPaused(bool paused) {
  s.paused = paused;
  if (paused) g_Running = false;
}

// Layout: frame count, three totals in milliseconds, node count, 20 bytes per node when there is
// more than the root, a history flag and the history values.
void WriteToBuffer(IBuffer* buffer) {
  std::vector<uint8_t> section;
  // During a frame the tree cannot be emptied, so the answer is a lone 0 in place of the frame
  // count and the data stays for a later request.
  if (s.inFrame || s.frameCount == 0 || !s.initialised) {
    WriteValue<int32_t>(&section, 0);
    buffer->WriteBytes(section.data(), 1, section.size());
    return;
  }
  WriteValue<int32_t>(&section, s.frameCount);
  WriteValue<float>(&section, static_cast<float>(s.totalFrameTime) / 1000.0f);
  WriteValue<float>(&section, static_cast<float>(s.totalStepTime) / 1000.0f);
  WriteValue<float>(&section, static_cast<float>(s.totalFrameGap) / 1000.0f);
  const int n = static_cast<int>(s.nodes.size());
  WriteValue<int32_t>(&section, n);
  if (n > 1) {
    for (const Node& node : s.nodes) {
      WriteValue<uint32_t>(&section, RecordId(node.key));
      WriteValue<uint32_t>(&section, static_cast<uint32_t>(node.calls));
      WriteValue<uint32_t>(&section, static_cast<uint32_t>(node.totalTime));
      WriteValue<int32_t>(&section, node.firstChild);
      WriteValue<int32_t>(&section, node.nextSibling);
    }
  }
  if (s.keepHistory) {
    // No length follows the flag: there is one record per counted frame, and each gives its own
    // node count. Two frames of 5 nodes make 2 * (3 + 15) = 36 values.
    WriteValue<uint32_t>(&section, 1);
    const size_t at = section.size();
    section.resize(at + s.history.size() * sizeof(int32_t));
    if (!s.history.empty()) std::memcpy(section.data() + at, s.history.data(), s.history.size() * sizeof(int32_t));
    s.history.clear();
  } else {
    WriteValue<uint32_t>(&section, 0);
  }
  buffer->WriteBytes(section.data(), 1, section.size());
  ResetFrameData();
}

// Reads the totals without clearing them, so each dump covers everything since Init or since
// WriteToBuffer last emptied the tree.
void Dump() {
  if (!s.initialised || !s.hasDumpPath) return;
  const char* path = s.dumpPath.c_str();
  g_RunnerLog->Output("Dumping profile data to %s\n", path);
  // Written beside the old file and moved over it only when complete.
  const std::string temporary = s.dumpPath + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "w");
  if (!file) {
    g_RunnerLog->Output("...FAILED to open file\n");
    return;
  }
  if (!s.haveCodeNames) MakeCodeNames();

  // With no profiled frame every average is 0 rather than a division by zero.
  const float frames = static_cast<float>(s.frameCount);
  const float totalFrameMs = static_cast<float>(s.totalFrameTime) / 1000.0f;
  const float totalStepMs = static_cast<float>(s.totalStepTime) / 1000.0f;
  const float averageFrame = s.frameCount > 0 ? totalFrameMs / frames : 0.0f;
  const float averageStep = s.frameCount > 0 ? totalStepMs / frames : 0.0f;

  std::vector<Row> rows;
  // Starts past the root, whose key 0 is also the key of built-in 0. Nodes with the same key from
  // different places in the tree add up to one row.
  for (size_t i = 1; i < s.nodes.size(); ++i) {
    const Node& node = s.nodes[i];
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == node.key; });
    if (row == rows.end()) {
      rows.push_back({node.key, node.calls, node.totalTime});
    } else {
      row->calls += node.calls;
      row->time += node.totalTime;
    }
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });

  const int osType = s_services ? s_services->OSType() : 0;
  const char* platform = osType >= 0 && osType < 19 ? kPlatformNames[osType] : "?";
  const std::string gamePath = s_services ? s_services->GameFilePath() : std::string();
  WriteLine(file, "%s (%s)\n", gamePath.c_str(), platform);
  WriteLine(file, "%-30s %d", "Frame Count:", s.frameCount);
  WriteLine(file, "%-30s %d", "Frame total ms:", static_cast<int>(totalFrameMs));
  WriteLine(file, "%-30s %.2f", "Average frame time(ms):", averageFrame);
  WriteLine(file, "%-30s %.2f", "Average step time(ms):", averageStep);
  WriteLine(file, "%s", "");
  WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const Row& row : rows) {
    // Times are in microseconds, so 30000 over 10 frames and 60 calls gives 3.000 ms per frame,
    // 0.500 ms per call and 6.000 calls per frame.
    const float msPerFrame = s.frameCount > 0 ? static_cast<float>(row.time * 0.001 / frames) : 0.0f;
    const float msPerCall = row.calls > 0 ? static_cast<float>(row.time * 0.001 / row.calls) : 0.0f;
    const float callsPerFrame = s.frameCount > 0 ? static_cast<float>(row.calls / double(frames)) : 0.0f;
    WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", RowName(row.key).c_str(), msPerFrame, msPerCall, callsPerFrame);
  }
  // Flushing first brings out write errors that buffering would hide, and the file is closed
  // whatever the result. On failure an older dump stays in place.
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    g_RunnerLog->Output("...FAILED to open file\n");
  }
}

void DumpIfAsked() {
  if (s.initialised && s.dumpToFile && s.hasDumpPath) Dump();
}

int64_t PublishedOverhead() { return static_cast<int64_t>(s.published); }

Stats GetStats() {
  return {static_cast<int>(s.nodes.size()),
          s.nodeCapacity,
          static_cast<int>(s.marks.size()),
          s.markCapacity,
          static_cast<int>(s.history.size()),
          s.historyCapacity,
          s.frameCount,
          s.totalFrameTime,
          s.totalStepTime,
          s.lastStepTime,
          s.totalFrameGap};
}

// Index 0 is the root. On false the outputs are left untouched.
bool GetNode(int index, uint32_t* key, uint64_t* calls, uint64_t* totalTime) {
  if (index < 0 || index >= static_cast<int>(s.nodes.size())) return false;
  const Node& node = s.nodes[index];
  *key = node.key;
  *calls = node.calls;
  *totalTime = node.totalTime;
  return true;
}

}  // namespace Profiler
