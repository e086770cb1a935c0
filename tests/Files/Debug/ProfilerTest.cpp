// The frame profiler on an injected clock: the call tree and its arrays, the profiler's own
// cost left out, frames and steps, the dump file and its periods, and the debugger's section.
#include "Files/Debug/Profiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Support/LogCapture.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

constexpr int kEngine = Profiler::kEngineScope;

// A clock the test moves; each read may also move it by a tick. A bare dump name goes into a
// temporary folder that stands for the save area.
class CFakeServices final : public IProfilerServices {
 public:
  uint64_t Now() override {
    const uint64_t now = time;
    time += tick;
    return now;
  }
  bool ResolveDumpPath(const char* name, std::string* path) override {
    *path = std::strchr(name, '/') ? std::string(name) : saveArea.At(name);
    return true;
  }
  std::string GameFilePath() override { return "/games/iso/data.win"; }
  int OSType() override { return osType; }

  uint64_t time = 1000;
  uint64_t tick = 0;
  int osType = 0;
  TempFolder saveArea;
};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override { m_previous = Profiler::InstallServices(&clock); }
  void TearDown() override {
    Profiler::Shutdown();
    Profiler::InstallServices(m_previous);
  }
  void Mark(int category, int id, uint64_t us) {
    Profiler::Push(category, id);
    clock.time += us;
    Profiler::Pop();
  }
  // A frame of fn that lasts `us` beyond what fn takes.
  template <typename F>
  void Frame(F fn, uint64_t us = 0) {
    Profiler::BeginFrame();
    fn();
    clock.time += us;
    Profiler::EndFrame();
  }
  static Profiler::Stats Stats() { return Profiler::GetStats(); }
  static uint32_t KeyOf(int category, int id) { return static_cast<uint32_t>(category) << 28 | id; }
  // The total time of node index, checking its key.
  static uint64_t TimeOf(int index, uint32_t key, uint64_t* calls = nullptr) {
    uint32_t k = 0;
    uint64_t c = 0, t = 0;
    EXPECT_TRUE(Profiler::GetNode(index, &k, &c, &t)) << index;
    EXPECT_EQ(k, key) << index;
    if (calls) *calls = c;
    return t;
  }

  CFakeServices clock;
  IProfilerServices* m_previous = nullptr;
};

TEST_F(ProfilerTest, SameMarkUnderTwoParentsIsTwoNodesAndOneMergedRow) {
  Profiler::Init("tree.txt", 0);
  for (int i = 0; i < 3; ++i) {
    Frame([&] {
      Profiler::Push(kEngine, 4);
      Mark(kEngine, 1, 10);
      Profiler::Pop();
      Profiler::Push(kEngine, 0);
      Mark(kEngine, 1, 20);
      Profiler::Pop();
    });
  }
  // root, HandleStep, its Collision_Instance, HandleCollision, its Collision_Instance
  EXPECT_EQ(Stats().nodeCount, 5);
  EXPECT_EQ(TimeOf(2, KeyOf(kEngine, 1)), 30u);
  EXPECT_EQ(TimeOf(4, KeyOf(kEngine, 1)), 60u);

  Profiler::DumpIfAsked();
  const std::string text = TempFolder::Read(clock.saveArea.At("tree.txt"));
  const size_t row = text.find("[Collision_Instance]");
  ASSERT_NE(row, std::string::npos) << text;
  EXPECT_EQ(text.find("[Collision_Instance]", row + 1), std::string::npos) << text;
  EXPECT_NE(text.find("[Collision_Instance]                               0.030        0.015        2.000"),
            std::string::npos)
      << text;
}

TEST_F(ProfilerTest, IdOfTwoToThe28thAddsANodeAtEveryPush) {
  Profiler::Init("ids.txt", 0);
  Frame([&] {
    for (int i = 0; i < 3; ++i) Mark(Profiler::kBuiltinCall, 1 << 28, 5);
    for (int i = 0; i < 3; ++i) Mark(Profiler::kBuiltinCall, (1 << 28) - 1, 5);
  });
  // Three nodes for the large id (each with the low 28 bits only), one for the largest id kept.
  EXPECT_EQ(Stats().nodeCount, 1 + 3 + 1);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(TimeOf(i, KeyOf(0, 0)), 5u);
  EXPECT_EQ(TimeOf(4, KeyOf(0, (1 << 28) - 1)), 15u);
}

TEST_F(ProfilerTest, NodeArrayDoublesFrom128AndMarkStackGrowsBy10) {
  Profiler::Init("grow.txt", 0);
  EXPECT_EQ(Stats().nodeCapacity, 128);
  EXPECT_EQ(Stats().markCapacity, 10);
  Profiler::BeginFrame();
  // The array doubles when an append finds the count at capacity - 1.
  for (int id = 0; id < 126; ++id) Mark(kEngine, id + 100, 1);
  EXPECT_EQ(Stats().nodeCount, 127);
  EXPECT_EQ(Stats().nodeCapacity, 128);
  Mark(kEngine, 500, 1);
  EXPECT_EQ(Stats().nodeCount, 128);
  EXPECT_EQ(Stats().nodeCapacity, 256);

  const struct { int depth, capacity; } stack[] = {{10, 10}, {11, 20}, {20, 20}, {21, 30}};
  int depth = 0;
  for (const auto& step : stack) {
    while (depth < step.depth) Profiler::Push(kEngine, 1000 + depth++);
    EXPECT_EQ(Stats().markDepth, step.depth);
    EXPECT_EQ(Stats().markCapacity, step.capacity) << step.depth;
  }
  while (depth-- > 0) Profiler::Pop();
  Profiler::EndFrame();
  // Every one of the nested marks closed into its own node, each holding the rest below it.
  EXPECT_EQ(Stats().nodeCount, 128 + 21);
}

TEST_F(ProfilerTest, TimeInsidePushIsInNoTotal) {
  Profiler::Init("cost.txt", 0);
  clock.tick = 7;  // every read of the clock moves it, inside Push too
  Frame([&] {
    Profiler::Push(kEngine, 4);
    Profiler::Push(kEngine, 1);
    Profiler::Pop();
    Profiler::Pop();
    Profiler::Push(kEngine, 0);
    Profiler::Pop();
  });
  // From the frame's first read to its last: 10 ticks (2 reads per push, 1 per pop), 3 of them
  // between a push's two reads. An inner mark takes one tick (from its push's return to its
  // pop's read); the outer one has the inner push's first read and its own pop's read besides.
  EXPECT_EQ(Stats().totalFrameTime, (10u - 3u) * 7u);
  EXPECT_EQ(TimeOf(2, KeyOf(kEngine, 1)), 7u);
  EXPECT_EQ(TimeOf(1, KeyOf(kEngine, 4)), 3u * 7u);
  EXPECT_EQ(TimeOf(3, KeyOf(kEngine, 0)), 7u);
  // The next frame's begin publishes that cost for the frame pacer.
  Profiler::BeginFrame();
  EXPECT_EQ(Profiler::PublishedOverhead(), 3 * 7);
  Profiler::EndFrame();
  Profiler::BeginFrame();
  EXPECT_EQ(Profiler::PublishedOverhead(), 0);
  Profiler::EndFrame();
}

TEST_F(ProfilerTest, PausedFramesAreNotCountedAndSwitchesStopAtOnce) {
  Profiler::Init("frames.txt", 0);
  Frame([] {}, 100);  // begins at 1000
  clock.time = 2000;
  Profiler::SetPaused(true);
  Frame([] {}, 100);
  Profiler::SetPaused(false);
  clock.time = 3000;
  Frame([] {}, 100);  // the paused frame broke the gap chain
  clock.time = 4000;
  Frame([] {}, 100);
  EXPECT_EQ(Stats().frameCount, 3);
  EXPECT_EQ(Stats().totalFrameTime, 300u);
  EXPECT_EQ(Stats().totalFrameGap, 1000u);

  const struct {
    const char* name;
    void (*off)();
    void (*on)();
  } switches[] = {
      {"disabled", [] { Profiler::SetEnabled(false); }, [] { Profiler::SetEnabled(true); }},
      {"paused", [] { Profiler::SetPaused(true); }, [] { Profiler::SetPaused(false); }},
  };
  for (const auto& s : switches) {
    SCOPED_TRACE(s.name);
    Profiler::BeginFrame();
    EXPECT_TRUE(Profiler::IsRunning());
    Profiler::Push(kEngine, 9);
    s.off();
    EXPECT_FALSE(Profiler::IsRunning());
    Profiler::PopIfActive();  // the region's pop is skipped; the next frame empties the stack
    Profiler::EndFrame();
    s.on();
    Profiler::BeginFrame();
    EXPECT_EQ(Stats().markDepth, 0);
    Profiler::Pop();  // on an empty stack: nothing
    Profiler::EndFrame();
  }
  // The frames switched off midway end uncounted; the ones after them count.
  EXPECT_EQ(Stats().frameCount, 5);
}

TEST_F(ProfilerTest, StepTotalsAndDoAStepNode) {
  Profiler::Init("step.txt", 0);
  for (int i = 0; i < 2; ++i) {
    Frame(
        [&] {
          clock.time += 5;
          Profiler::BeginStep();
          Mark(kEngine, 4, 30);
          clock.time += 10;
          Profiler::EndStep();
        },
        5);
  }
  EXPECT_EQ(Stats().lastStepTime, 40u);
  EXPECT_EQ(Stats().totalStepTime, 80u);
  EXPECT_EQ(Stats().totalFrameTime, 100u);
  uint64_t calls = 0;
  EXPECT_EQ(TimeOf(1, KeyOf(kEngine, Profiler::kMarkDoAStep), &calls), 80u);
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(TimeOf(2, KeyOf(kEngine, 4)), 60u);
}

std::string Pad(const std::string& text, size_t width) {
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

std::string Row(const char* name, const char* perFrame, const char* perCall, const char* callsPerFrame) {
  return Pad(name, 50) + " " + Pad(perFrame, 12) + " " + Pad(perCall, 12) + " " + callsPerFrame + "\n";
}

TEST_F(ProfilerTest, DumpFileLayoutNamesAndOrder) {
  const int builtin = Code_Function_Add("profiled_builtin", nullptr, 0) - 1;
  CCode unit(0, 0);
  unit.m_name = "ozl_Script_profiled";
  Profiler::Init("layout.txt", 0);
  for (int frame = 0; frame < 60; ++frame) {
    Frame([&] {
      Mark(Profiler::kBuiltinCall, builtin, 300);
      Profiler::BeginStep();
      Mark(kEngine, 4, 100);
      Mark(kEngine, 4, 100);
      clock.time += 40;
      Profiler::EndStep();
      Mark(Profiler::kCodeUnit, 0, 50);
      Mark(3, 2, 10);
    });
  }
  Profiler::DumpIfAsked();
  const std::string expected =
      "/games/iso/data.win (Win32)\n\n" + Pad("Frame Count:", 30) + " 60\n" + Pad("Frame total ms:", 30) + " 36\n" +
      Pad("Average frame time(ms):", 30) + " 0.60\n" + Pad("Average step time(ms):", 30) + " 0.24\n\n" +
      Row("CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME") + Row("profiled_builtin", "0.300", "0.300", "1.000") +
      Row("[DoAStep]", "0.240", "0.240", "1.000") + Row("[HandleStep]", "0.200", "0.100", "2.000") +
      Row("ozl_Script_profiled", "0.050", "0.050", "1.000") + Row("<?>", "0.010", "0.010", "1.000");
  EXPECT_EQ(TempFolder::Read(clock.saveArea.At("layout.txt")), expected);

  // A type past the table names "?".
  clock.osType = 19;
  Profiler::Dump();
  EXPECT_EQ(TempFolder::Read(clock.saveArea.At("layout.txt")).rfind("/games/iso/data.win (?)\n", 0), 0u);
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(ProfilerTest, DumpPeriods) {
  const struct {
    const char* name;
    int period;
    int dumpsDuringRun;
  } cases[] = {{"period 5", 5, 2}, {"period 0", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerLogCapture log;
    const std::string path = clock.saveArea.At("prof.txt");
    std::remove(path.c_str());
    Profiler::Init("prof.txt", c.period);
    // The first frame ends at 1 s and starts the period; 5 s later is not yet more than 5 s.
    for (const uint64_t end : {1000000u, 6000000u, 6000001u, 9000000u, 11000002u}) {
      Frame([&] { Mark(kEngine, 4, 1); });
      clock.time = end;
      Profiler::BeginFrame();
      Profiler::EndFrame();
    }
    EXPECT_EQ(Count(log.Text(), "Dumping profile data to " + path + "\n"), c.dumpsDuringRun);
    EXPECT_EQ(TempFolder::Read(path) == "<missing>", c.dumpsDuringRun == 0);
    Profiler::DumpIfAsked();
    EXPECT_EQ(Count(log.Text(), "Dumping profile data to"), c.dumpsDuringRun + 1);
    EXPECT_NE(TempFolder::Read(path).find("[HandleStep]"), std::string::npos);
    EXPECT_EQ(TempFolder::Read(path + ".tmp"), "<missing>");
    Profiler::Shutdown();
  }
}

TEST_F(ProfilerTest, UnopenableFileSaysSoAndTriesAgainNextPeriod) {
  RunnerLogCapture log;
  const std::string path = clock.saveArea.At("no-such-folder/prof.txt");
  Profiler::Init(path.c_str(), 1);
  for (const uint64_t end : {1000000u, 2000001u, 3000002u}) {
    clock.time = end;
    Frame([] {});
  }
  EXPECT_EQ(Count(log.Text(), "Dumping profile data to " + path + "\n...FAILED to open file\n"), 2);
  clock.saveArea.Write("no-such-folder/other.txt", "");
  clock.time = 4000003u;
  Frame([] {});
  EXPECT_NE(TempFolder::Read(path).find("Frame Count:"), std::string::npos);
}

// Reads the debugger's section back.
class CSection {
 public:
  explicit CSection(const IBuffer& buffer) : m_data(buffer.GetData()), m_size(buffer.GetPosition()) {}
  template <typename T>
  T Get() {
    T value{};
    EXPECT_LE(m_at + sizeof(T), m_size);
    if (m_at + sizeof(T) <= m_size) std::memcpy(&value, m_data + m_at, sizeof(T));
    m_at += sizeof(T);
    return value;
  }
  bool AtEnd() const { return m_at == m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

TEST_F(ProfilerTest, DebuggerSectionThenAnEmptyTree) {
  Profiler::Init(nullptr, 0);
  Profiler::SetEnabled(true);
  {
    IBuffer before;
    Profiler::WriteToBuffer(&before);  // no profiled frame has ended
    Profiler::BeginFrame();
    IBuffer inFrame;
    Profiler::WriteToBuffer(&inFrame);
    Profiler::EndFrame();
    for (IBuffer* buffer : {&before, &inFrame}) {
      CSection section(*buffer);
      EXPECT_EQ(section.Get<int32_t>(), 0);
      EXPECT_TRUE(section.AtEnd());
    }
  }
  clock.time = 10000;
  Frame([&] { Mark(kEngine, 4, 300); }, 200);  // a frame with the one node: no triples
  clock.time = 20000;
  Frame([&] {
    Profiler::BeginStep();
    Mark(Profiler::kCodeUnit, 7, 1500);
    Profiler::EndStep();
  });

  IBuffer buffer;
  Profiler::WriteToBuffer(&buffer);
  CSection section(buffer);
  EXPECT_EQ(section.Get<int32_t>(), 3);          // frames (the first had no marks)
  EXPECT_FLOAT_EQ(section.Get<float>(), 2.0f);   // frame ms: 0 + 0.5 + 1.5
  EXPECT_FLOAT_EQ(section.Get<float>(), 1.5f);   // step ms
  EXPECT_FLOAT_EQ(section.Get<float>(), 19.0f);  // gap ms: 1000 -> 10000 -> 20000
  ASSERT_EQ(section.Get<int32_t>(), 4);          // root, HandleStep, DoAStep, its unit
  const uint32_t nodes[4][5] = {
      {0, 0, 0, 1, -1u}, {600004, 1, 300, -1u, 2}, {600021, 1, 1500, 3, -1u}, {100007, 1, 1500, -1u, -1u}};
  for (const auto& node : nodes) {
    for (const uint32_t field : node) EXPECT_EQ(section.Get<uint32_t>(), field);
  }
  EXPECT_EQ(section.Get<uint32_t>(), 1u);  // history follows
  // One record per frame: frame time, step time, n, then n triples {id, time this frame,
  // next sibling << 16 | first child} when n > 1.
  const int32_t none = 0xFFFF;
  const std::vector<int32_t> history = {0,      0,    1,  // the first frame
                                        500,    0,    2,
                                        0,      0,    none << 16 | 1,
                                        600004, 300,  -1,  // HandleStep
                                        1500,   1500, 4,
                                        0,      0,    none << 16 | 1,
                                        600004, 0,    2 << 16 | none,  // the step
                                        600021, 1500, none << 16 | 3,
                                        100007, 1500, -1};
  for (size_t i = 0; i < history.size(); ++i) EXPECT_EQ(section.Get<int32_t>(), history[i]) << i;
  EXPECT_TRUE(section.AtEnd());

  // Written once; the next section starts from an empty tree.
  EXPECT_EQ(Stats().nodeCount, 1);
  EXPECT_EQ(Stats().frameCount, 0);
  EXPECT_EQ(Stats().historyCount, 0);
  IBuffer again;
  Profiler::WriteToBuffer(&again);
  EXPECT_EQ(CSection(again).Get<int32_t>(), 0);
}

TEST_F(ProfilerTest, HistoryGrowsUntilAFrameWithManyNodesFits) {
  Profiler::Init(nullptr, 0);
  Profiler::SetEnabled(true);
  EXPECT_EQ(Stats().historyCapacity, 32768);
  // 148 marks with 148 marks inside each, 22,053 nodes: the record takes 66,162 entries, more
  // than one doubling gives.
  Frame([&] {
    for (int outer = 0; outer < 148; ++outer) {
      Profiler::Push(Profiler::kCodeUnit, outer);
      for (int inner = 0; inner < 148; ++inner) Mark(Profiler::kBuiltinCall, inner, 1);
      Profiler::Pop();
    }
  });
  const int nodes = 1 + 148 + 148 * 148;
  EXPECT_EQ(Stats().historyCount, 3 + 3 * nodes);
  EXPECT_EQ(Stats().historyCapacity, 131072);
  IBuffer buffer;
  Profiler::WriteToBuffer(&buffer);
  EXPECT_EQ(buffer.GetPosition(), 4 + 12 + 4 + 20 * nodes + 4 + 4 * (3 + 3 * nodes));
}

TEST_F(ProfilerTest, EnablingBeforeInitSetsUpForTheDebugger) {
  Profiler::SetPaused(true);  // only a flag: nothing is set up yet
  Profiler::SetPaused(false);
  Profiler::SetEnabled(true);
  EXPECT_EQ(Stats().nodeCapacity, 128);
  Frame([&] { Mark(kEngine, 17, 40); });
  IBuffer buffer;
  Profiler::WriteToBuffer(&buffer);
  CSection section(buffer);
  EXPECT_EQ(section.Get<int32_t>(), 1);
  section.Get<float>();
  section.Get<float>();
  section.Get<float>();
  ASSERT_EQ(section.Get<int32_t>(), 2);
  for (int i = 0; i < 10; ++i) section.Get<uint32_t>();
  EXPECT_EQ(section.Get<uint32_t>(), 1u);  // no dump file: the history follows
}

}  // namespace
