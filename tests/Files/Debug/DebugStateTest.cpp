// What the remote debugger reads and changes: the breakpoint table over loaded bytecode, the
// value records and container blocks byte for byte, and the container setters.
#include "Files/Debug/DebugState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/Debugger.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/DataStructuresPriority.h"
#include "Files/Support/DataStructuresQueue.h"
#include "Files/Support/DataStructuresStack.h"
#include "Files/VM/VM.h"
#include "Platform/MemoryManager.h"
#include "tools/DataWriter/CodeChunks.h"

namespace {

ScriptValue Real(double d) {
  ScriptValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// Expected bytes, built field by field.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& U32(uint32_t v) { return Raw(&v, 4); }
  Bytes& U64(uint64_t v) { return Raw(&v, 8); }
  Bytes& F64(double v) { return Raw(&v, 8); }
  Bytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
};

std::vector<uint8_t> Written(const IBuffer& buffer) {
  return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetPosition());
}

TEST(DebugStateTest, BreakpointsTakeOnlyInstructionStartsOfLoadedUnits) {
  Breakpoint_ClearAll();
  std::string source = "push.i 7\npopz.i\n";
  for (int i = 0; i < 300; ++i) source += "popz.i\n";
  const DataWriter::AssembledCode code = DataWriter::Assemble(source);
  CCode unit(0, 0);  // on the code list, as every loaded unit is
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
  unit.m_bytecode->Prepare();
  uint32_t* const words = unit.m_bytecode->words;
  const std::vector<uint32_t> before(words, words + unit.m_bytecode->size / 4);

  EXPECT_FALSE(Breakpoint_Add(&words[1])) << "the operand of push.i";
  uint32_t elsewhere = 0x840F0005u;
  EXPECT_FALSE(Breakpoint_Add(&elsewhere)) << "a word of no unit";
  EXPECT_FALSE(Breakpoint_Add(nullptr));
  EXPECT_FALSE(Breakpoint_Add(words + before.size())) << "past the code";
  EXPECT_TRUE(Breakpoint_Add(&words[0]));
  EXPECT_TRUE(Breakpoint_Add(&words[0]));
  EXPECT_EQ(Breakpoint_Count(), 1) << "added twice, one slot";
  for (int i = 2; i < 2 + 260; ++i) Breakpoint_Add(&words[i]);
  EXPECT_EQ(Breakpoint_Count(), kBreakpointSlots);
  EXPECT_EQ(Breakpoint_SavedWord(&words[2 + 253]), before[2 + 253]);
  EXPECT_EQ(Breakpoint_SavedWord(&words[2 + 254]), 0u) << "the 256th is ignored";

  Breakpoint_ApplyAll();
  EXPECT_EQ(words[0], kBreakWord);
  EXPECT_EQ(words[1], before[1]);
  EXPECT_EQ(words[2 + 254], before[2 + 254]);
  Breakpoint_RestoreAll();
  EXPECT_EQ(std::vector<uint32_t>(words, words + before.size()), before);

  Breakpoint_Remove(&words[0]);
  EXPECT_EQ(Breakpoint_Count(), kBreakpointSlots - 1);
  VM_Init();
  EXPECT_EQ(Breakpoint_Count(), 0) << "VM_Init frees every slot";
}

TEST(DebugStateTest, ValueRecords) {
  IBuffer buffer;
  ScriptValue v;
  v.i64 = -2;
  v.flags = 0;
  v.kind = VALUE_INT64;
  Debug_WriteValue(&buffer, &v);
  v.kind = VALUE_UNDEFINED;
  Debug_WriteValue(&buffer, &v);
  v.i32 = -7;
  v.kind = VALUE_INT32;
  Debug_WriteValue(&buffer, &v);
  ScriptValue text;
  ScriptValue_InitString(&text, "hi");
  Debug_WriteValue(&buffer, &text);
  ScriptValue_Free(&text);
  ScriptValue real = Real(2.5);
  Debug_WriteValue(&buffer, &real);
  v.ptr = reinterpret_cast<void*>(uintptr_t{0x12345678F0000010ull});
  v.kind = VALUE_PTR;
  Debug_WriteValue(&buffer, &v);
  Debug_WriteText(&buffer, nullptr);
  Bytes expected;
  expected.U32(10).U64(static_cast<uint64_t>(-2)).U32(5).U32(7).U32(static_cast<uint32_t>(-7));
  expected.U32(1).U32(3).Raw("hi", 3).U32(0).F64(2.5);
  expected.U32(3).U64(0xFFFFFFFFF0000010ull) /* low 32 bits, sign-extended */;
  expected.U32(7).Raw("<null>", 7);
  EXPECT_EQ(Written(buffer), expected.data);
}

TEST(DebugStateTest, ContainerBlocksSendAtMostTheirRange) {
  const int32_t handle = g_DsListTable.Allocate();
  auto* const list = new CDS_List();
  g_DsListTable.slots[handle] = list;
  for (int i = 0; i < 120; ++i) list->Set(i, Real(i), nullptr);
  struct Case {
    int32_t size, start;
    uint32_t count;
    int32_t first;
  };
  const Case cases[] = {{120, 100, 20, 100},
                        {120, -1, 0, 0},
                        {120, 0, 50, 0},
                        {120, 130, static_cast<uint32_t>(-10), 0},
                        {30, -1, 30, 0}};
  // The list shrinks from case to case.
  for (const Case& c : cases) {
    while (list->Size() > c.size) list->Delete(list->Size() - 1);
    IBuffer buffer;
    Debug_WriteDSList(&buffer, handle, c.start);
    Bytes expected;
    expected.U32(static_cast<uint32_t>(c.size)).U32(c.count);
    for (int32_t i = 0; i < static_cast<int32_t>(c.count) && c.count <= 50; ++i)
      expected.U32(VALUE_REAL).F64(c.first + i);
    EXPECT_EQ(Written(buffer), expected.data) << c.size << " from " << c.start;
  }
  IBuffer missing;
  Debug_WriteDSList(&missing, handle + 1, 0);
  EXPECT_EQ(Written(missing), Bytes().U32(0xFFFFFFFFu).data);

  const int32_t gridHandle = g_DsGridTable.Allocate();
  auto* const grid = new CDS_Grid();
  g_DsGridTable.slots[gridHandle] = grid;
  grid->Init(30, 20);
  IBuffer big;
  Debug_WriteDSGrid(&big, gridHandle, -1);
  EXPECT_EQ(Written(big), Bytes().U32(30).U32(20).U32(0).data);
  grid->Reset(10, 10);
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y) grid->SetCell(x, y, Real(x * 10 + y));
  IBuffer small;
  Debug_WriteDSGrid(&small, gridHandle, -1);
  Bytes expected;
  expected.U32(10).U32(10).U32(10);
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y) expected.U32(VALUE_REAL).F64(x * 10 + y);
  EXPECT_EQ(Written(small), expected.data);
  IBuffer one;
  Debug_WriteDSGrid(&one, gridHandle, 3);
  EXPECT_EQ(one.GetPosition(), 12 + 10 * 12);

  // Setters.
  EXPECT_TRUE(Debug_SetDSGridValue(gridHandle, 9, 9, Real(-1)));
  EXPECT_EQ(grid->Cell(9, 9)->real, -1);
  EXPECT_FALSE(Debug_SetDSGridValue(gridHandle, 10, 0, Real(-1)));
  EXPECT_TRUE(Debug_SetDSListValue(handle, 0, Real(42)));
  EXPECT_EQ(list->GetItem(0)->real, 42);
  EXPECT_FALSE(Debug_SetDSListValue(handle, list->Size(), Real(42)));
  const int32_t queueHandle = g_DsQueueTable.Allocate();
  auto* const queue = new CDS_Queue();
  g_DsQueueTable.slots[queueHandle] = queue;
  for (int i = 0; i < 3; ++i) queue->Enqueue(Real(i));
  queue->Dequeue();
  EXPECT_TRUE(Debug_SetDSQueueValue(queueHandle, 0, Real(7)));
  EXPECT_EQ(queue->Head()->real, 7) << "counted from the head";
  EXPECT_FALSE(Debug_SetDSQueueValue(queueHandle, queue->Size(), Real(7))) << "position = size";
  EXPECT_FALSE(Debug_SetDSQueueValue(queueHandle + 100, 0, Real(7))) << "unknown handle";
  g_DsQueueTable.Release(queueHandle);
  EXPECT_FALSE(Debug_SetDSQueueValue(queueHandle, 0, Real(7))) << "empty slot";
  g_DsListTable.Release(handle);
  g_DsGridTable.Release(gridHandle);
}

TEST(DebugStateTest, StackPriorityAndMapBlocksAndSetters) {
  const int32_t stackHandle = g_DsStackTable.Allocate();
  auto* const stack = new CDS_Stack();
  g_DsStackTable.slots[stackHandle] = stack;
  for (int i = 1; i <= 3; ++i) stack->Push(Real(i));
  IBuffer stackBlock;
  Debug_WriteDSStack(&stackBlock, stackHandle, 1);
  EXPECT_EQ(Written(stackBlock), Bytes().U32(3).U32(2).U32(VALUE_REAL).F64(2).U32(VALUE_REAL).F64(1).data)
      << "counted from the top";
  EXPECT_TRUE(Debug_SetDSStackValue(stackHandle, 0, Real(9)));
  EXPECT_EQ(stack->Top()->real, 9);
  EXPECT_FALSE(Debug_SetDSStackValue(stackHandle, 3, Real(9)));

  const int32_t priorityHandle = g_DsPriorityTable.Allocate();
  auto* const priority = new CDS_Priority();
  g_DsPriorityTable.slots[priorityHandle] = priority;
  priority->Add(Real(10), Real(1.5));
  IBuffer priorityBlock;
  Debug_WriteDSPriority(&priorityBlock, priorityHandle, 0);
  EXPECT_EQ(Written(priorityBlock), Bytes().U32(1).U32(1).U32(VALUE_REAL).F64(10).F64(1.5).data);
  EXPECT_TRUE(Debug_SetDSPriorityValue(priorityHandle, 0, Real(11)));
  EXPECT_EQ(priority->Values()[0].real, 11);
  EXPECT_EQ(priority->Priorities()[0].real, 1.5) << "the priority stays";

  const int32_t mapHandle = g_DsMapTable.Allocate();
  auto* const map = new CDS_Map();
  g_DsMapTable.slots[mapHandle] = map;
  map->Add(Real(1), Real(2));
  IBuffer mapBlock;
  Debug_WriteDSMap(&mapBlock, mapHandle, -1);
  EXPECT_EQ(Written(mapBlock), Bytes().U32(1).U32(1).U32(VALUE_REAL).F64(1).U32(VALUE_REAL).F64(2).data);
  EXPECT_TRUE(Debug_SetDSMapValue(mapHandle, 0, Real(3)));
  EXPECT_EQ(map->Find(Real(1))->value.real, 3) << "the key stays";
  EXPECT_FALSE(Debug_SetDSMapValue(mapHandle, 1, Real(3)));

  IBuffer counts;
  Debug_WriteDSCounts(&counts);
  EXPECT_EQ(counts.GetPosition(), 24);
  g_DsStackTable.Release(stackHandle);
  g_DsPriorityTable.Release(priorityHandle);
  g_DsMapTable.Release(mapHandle);
  EXPECT_FALSE(Debug_SetDSMapValue(mapHandle, 0, Real(3))) << "empty slot";
  IBuffer missing;
  Debug_WriteDSStack(&missing, stackHandle, 0);
  EXPECT_EQ(Written(missing), Bytes().U32(0xFFFFFFFFu).data);
}

TEST(DebugStateTest, CountedListsOfGlobalsAndInstances) {
  QXObjectBase* const previous = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  QXObjectBase* const global = QXObjectBase::Acquire(3, VALUE_UNSET, true);
  Variable_SetGlobalObject(global, 3);
  *global->GetSlotDirect(1) = Real(4);
  IBuffer buffer;
  const uint32_t before = 0xABCDu;
  buffer.WriteBytes(&before, 4, 1);
  Debug_WriteGlobals(&buffer, true);
  Debug_WriteGlobals(&buffer, false);
  EXPECT_EQ(Written(buffer), Bytes().U32(0xABCDu).U32(1).U32(1).U32(VALUE_REAL).F64(4).U32(0).data)
      << "the count is written over its place, after the entries";
  Variable_SetGlobalObject(previous, previousSlots);
  QXObjectBase::Recycle(global);

  CRoom* const previousRoom = g_RunRoom;
  CRoom room;
  g_RunRoom = &room;
  CInstance* const a = room.CreateInstance(0, 0, -1);
  IBuffer list;
  Debug_WriteInstanceList(&list, true);
  EXPECT_EQ(Written(list),
            Bytes().U32(1).U32(static_cast<uint32_t>(a->m_id)).U32(static_cast<uint32_t>(a->m_objectIndex)).data);
  room.DeleteAllInstances();
  g_RunRoom = previousRoom;
}

// ---- The debugging loop ----

std::vector<int32_t> g_pausedAt;
void RecordPause(const char*) {
  int32_t pc = -1;
  VM_RunningUnit(&pc);
  g_pausedAt.push_back(pc);
}
std::vector<int32_t> g_tickedAt;
void RecordTick() {
  int32_t pc = -1;
  VM_RunningUnit(&pc);
  g_tickedAt.push_back(pc);
}
int64_t g_now = 0;
int64_t TestClock() { return g_now; }

class DebugLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_DebugStep = Debug_StepState();
    g_pausedAt.clear();
    g_tickedAt.clear();
    m_pause = Debug_SetPauseHook(RecordPause);
    m_tick = Debug_SetTickHook(RecordTick);
    m_clock = Debug_SetClock(TestClock);
    g_DebugAttached = true;
  }
  void TearDown() override {
    g_DebugAttached = false;
    Debug_SetPauseHook(m_pause);
    Debug_SetTickHook(m_tick);
    Debug_SetClock(m_clock);
    g_DebugStep = Debug_StepState();
    Breakpoint_ClearAll();
  }
  // A unit on the code list; lines: {code offset, source position} pairs over source.
  std::unique_ptr<CCode> Unit(const std::string& assembly, const std::vector<int32_t>& lines = {},
                              const char* source = "") {
    const DataWriter::AssembledCode code = DataWriter::Assemble(assembly);
    auto unit = std::make_unique<CCode>(0, 0);
    unit->m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
    unit->m_bytecode->Prepare();
    unit->m_name = "gml_debugged";
    if (!lines.empty()) {
      unit->m_debugLines = new VMBuffer(nullptr, static_cast<int32_t>(4 * lines.size()), 0, 0, 0);
      unit->m_debugLines->words =
          static_cast<uint32_t*>(MemoryManager::Allocate(4 * lines.size(), __FILE__, __LINE__, true));
      std::memcpy(unit->m_debugLines->words, lines.data(), 4 * lines.size());
      unit->m_source = source;
    }
    return unit;
  }
  double Run(CCode* unit) {
    ScriptValue result = Real(-1);
    VM_Exec(unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    return result.real;
  }
  DebugPauseHook m_pause = nullptr;
  DebugTickHook m_tick = nullptr;
  DebugClock m_clock = nullptr;
};

const char* const kFive = "push.i 5\nconv.i.v\nret.v";

TEST_F(DebugLoopTest, APauseRequestStopsOnceBeforeTheNextInstructionWhichThenRuns) {
  const auto unit = Unit(kFive);
  g_DebugStep.pauseRequested = true;
  EXPECT_EQ(Run(unit.get()), 5) << "push.i ran with its operand after the pause";
  EXPECT_EQ(g_pausedAt, std::vector<int32_t>{0});
  EXPECT_FALSE(g_DebugStep.pauseRequested);
}

TEST_F(DebugLoopTest, ABreakpointWordRunsTheReplacedInstructionAndIsAppliedAgain) {
  const auto unit = Unit(kFive);
  uint32_t* const words = unit->m_bytecode->words;
  const uint32_t original = words[2];  // conv.i.v
  ASSERT_TRUE(Breakpoint_Add(&words[0]));
  ASSERT_TRUE(Breakpoint_Add(&words[2]));
  Breakpoint_ApplyAll();
  EXPECT_EQ(Run(unit.get()), 5);
  EXPECT_EQ(g_pausedAt, (std::vector<int32_t>{0, 8}));
  EXPECT_EQ(words[0], kBreakWord);
  EXPECT_EQ(words[2], kBreakWord);
  Breakpoint_RestoreAll();
  EXPECT_EQ(words[2], original);
}

TEST_F(DebugLoopTest, StepModesStopWhereTheirLineOrUnitChanges) {
  // Line 1: offsets 0 and 8; line 2: 12 and 20; line 3: 24 on. A step looks at the line of the
  // offset just past the instruction word, so popz at 8 already counts as line 2.
  const char* const source = "a\nb\nc\n";
  const auto unit = Unit("push.i 1\npopz.i\npush.i 2\npopz.i\npush.i 5\nconv.i.v\nret.v", {0, 0, 12, 2, 24, 4}, source);
  struct Case {
    int32_t mode;
    const void* startUnit;
    std::vector<int32_t> pauses;
  };
  const Case cases[] = {
      {0, unit->m_bytecode, {8}},
      {1, unit->m_bytecode, {8}},  // no call: over is into
      {2, unit->m_bytecode, {}},   // out: the same unit never stops
      {2, nullptr, {8}},           // out: stops in another unit at the same depth
  };
  for (const Case& c : cases) {
    g_pausedAt.clear();
    g_DebugStep = Debug_StepState();
    g_DebugStep.mode = c.mode;
    g_DebugStep.unit = c.startUnit;
    g_DebugStep.source = source;
    g_DebugStep.line = 1;
    EXPECT_EQ(Run(unit.get()), 5);
    EXPECT_EQ(g_pausedAt, c.pauses) << "mode " << c.mode;
    EXPECT_EQ(g_DebugStep.mode, c.pauses.empty() ? c.mode : -1);
  }
}

TEST_F(DebugLoopTest, TheDebuggerIsServicedEvery20001InstructionsWhenHalfASecondHasPassed) {
  std::string assembly;
  for (int i = 0; i < 10001; ++i) assembly += "pushi.e 1\npopz.i\n";
  const auto unit = Unit(assembly);
  g_now = 400000;
  Run(unit.get());
  EXPECT_TRUE(g_tickedAt.empty()) << "not yet half a second";
  g_DebugStep = Debug_StepState();
  g_now = 500001;
  Run(unit.get());
  EXPECT_EQ(g_tickedAt, std::vector<int32_t>{4 * 19999}) << "before the 20,001st instruction";
  EXPECT_EQ(g_DebugStep.lastService, 500001);
}

}  // namespace
