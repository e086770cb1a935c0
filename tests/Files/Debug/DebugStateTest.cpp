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
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/Debugger.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Script/Script.h"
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

// Sets value, flags and kind together, so that a record written from it depends on nothing left
// over.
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
  // The number setters pass on to Raw and return the object, which lets a block be written as one
  // chain in the order of its fields.
  Bytes& U32(uint32_t v) { return Raw(&v, 4); }
  Bytes& U64(uint64_t v) { return Raw(&v, 8); }
  Bytes& F64(double v) { return Raw(&v, 8); }
  Bytes& F32(float v) { return Raw(&v, 4); }
  Bytes& S32(int32_t v) { return Raw(&v, 4); }
  Bytes& Append(const std::vector<uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }
  // Copies the bytes as they lie in memory, with no padding or length added. A text therefore
  // needs its length written before it and its terminating zero counted in n, as in Raw("hi", 3).
  Bytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
};

// Takes the bytes up to the write position; what the buffer has allocated beyond it is left out.
std::vector<uint8_t> Written(const IBuffer& buffer) {
  return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetPosition());
}

// Follows the table through its life: refused addresses, a repeated one, a full table, then
// applying, restoring, removing and clearing.
TEST(DebugStateTest, BreakpointsTakeOnlyInstructionStartsOfLoadedUnits) {
  Breakpoint_ClearAll();
  std::string source = "push.i 7\npopz.i\n";
  // push.i takes words 0 and 1, and each popz.i one word. From word 2 on, every word is thus an
  // instruction start, and only the size of the table can refuse the 260 additions below.
  for (int i = 0; i < 300; ++i) source += "popz.i\n";
  const DataWriter::AssembledCode code = DataWriter::Assemble(source);
  CCode unit(0, 0);  // on the code list, as every loaded unit is
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
  unit.m_bytecode->Prepare();
  uint32_t* const words = unit.m_bytecode->words;
  // The size is in bytes, hence the division by four. This copy is the reference for the saved
  // words and for the restored code.
  const std::vector<uint32_t> before(words, words + unit.m_bytecode->size / 4);

  EXPECT_FALSE(Breakpoint_Add(&words[1])) << "the operand of push.i";
  // The word lies on the stack, outside the code of any unit, so it is its address that rules it
  // out.
  uint32_t elsewhere = 0x840F0005u;
  EXPECT_FALSE(Breakpoint_Add(&elsewhere)) << "a word of no unit";
  EXPECT_FALSE(Breakpoint_Add(nullptr));
  EXPECT_FALSE(Breakpoint_Add(words + before.size())) << "past the code";
  EXPECT_TRUE(Breakpoint_Add(&words[0]));
  // Adding an address that is already held succeeds as well, without taking another slot.
  EXPECT_TRUE(Breakpoint_Add(&words[0]));
  EXPECT_EQ(Breakpoint_Count(), 1) << "added twice, one slot";
  // Word 0 holds one slot, so words 2 to 255 fill the table at 255. Word 256, which is 2 + 254, is
  // the first to find no room.
  for (int i = 2; i < 2 + 260; ++i) Breakpoint_Add(&words[i]);
  EXPECT_EQ(Breakpoint_Count(), kBreakpointSlots);
  EXPECT_EQ(Breakpoint_SavedWord(&words[2 + 253]), before[2 + 253]);
  // A saved word of 0 is the answer for an address the table does not hold.
  EXPECT_EQ(Breakpoint_SavedWord(&words[2 + 254]), 0u) << "the 256th is ignored";

  // Applying overwrites the held words. The operand next to the first one and the instruction that
  // found no slot must stay as they were.
  Breakpoint_ApplyAll();
  EXPECT_EQ(words[0], kBreakWord);
  EXPECT_EQ(words[1], before[1]);
  EXPECT_EQ(words[2 + 254], before[2 + 254]);
  Breakpoint_RestoreAll();
  // The whole code is compared, so a word changed outside the table would show too.
  EXPECT_EQ(std::vector<uint32_t>(words, words + before.size()), before);

  Breakpoint_Remove(&words[0]);
  EXPECT_EQ(Breakpoint_Count(), kBreakpointSlots - 1);
  VM_Init();
  EXPECT_EQ(Breakpoint_Count(), 0) << "VM_Init frees every slot";
}

// With the break words in the code (a packet served while they are), an instruction's length is
// still its own: the operand behind a break word is no instruction start, and the break word
// written over it would change what the instruction reads.
TEST(DebugStateTest, InstructionStartsAreFoundThroughTheBreakWordsInPlace) {
  // The table is shared by the whole process, so it is emptied before the test relies on it.
  Breakpoint_ClearAll();
  const DataWriter::AssembledCode code = DataWriter::Assemble("push.i 5\nconv.i.v\nret.v");
  CCode unit(0, 0);
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
  unit.m_bytecode->Prepare();
  uint32_t* const words = unit.m_bytecode->words;
  ASSERT_TRUE(Breakpoint_Add(&words[0]));
  // Word 0 now holds the break word in place of push.i. The search for instruction starts must
  // take the length from the saved word, two words, or it would count the operand in word 1 as an
  // instruction.
  Breakpoint_ApplyAll();
  EXPECT_FALSE(Breakpoint_Add(&words[1])) << "the operand of push.i";
  // Word 2 is conv.i.v, the true second instruction, and is accepted although the one before it is
  // covered.
  EXPECT_TRUE(Breakpoint_Add(&words[2]));
  Breakpoint_RestoreAll();
  EXPECT_EQ(words[1], 5u);
  Breakpoint_ClearAll();
}

// Writes one record after another into the same buffer and compares them at the end. A record is a
// 32-bit kind followed by a payload whose width depends on that kind.
TEST(DebugStateTest, ValueRecords) {
  IBuffer buffer;
  ScriptValue v;
  v.i64 = -2;
  v.flags = 0;
  v.kind = VALUE_INT64;
  Debug_WriteValue(&buffer, &v);
  // The -2 is still in the value, but an undefined record is its kind alone, so none of it may
  // appear.
  v.kind = VALUE_UNDEFINED;
  Debug_WriteValue(&buffer, &v);
  v.i32 = -7;
  v.kind = VALUE_INT32;
  Debug_WriteValue(&buffer, &v);
  ScriptValue text;
  ScriptValue_InitString(&text, "hi");
  Debug_WriteValue(&buffer, &text);
  // The text is freed before the buffer is compared, so the record has to hold the characters
  // themselves.
  ScriptValue_Free(&text);
  ScriptValue real = Real(2.5);
  Debug_WriteValue(&buffer, &real);
  // Bit 31 of this address is set, which makes the sign extension visible: the low half F0000010
  // is widened with ones, and the upper half 12345678 is lost.
  v.ptr = reinterpret_cast<void*>(uintptr_t{0x12345678F0000010ull});
  v.kind = VALUE_PTR;
  Debug_WriteValue(&buffer, &v);
  // A null text is written as the six characters of "<null>" and a zero, which gives the length 7.
  Debug_WriteText(&buffer, nullptr);
  Bytes expected;
  expected.U32(10).U64(static_cast<uint64_t>(-2)).U32(5).U32(7).U32(static_cast<uint32_t>(-7));
  expected.U32(1).U32(3).Raw("hi", 3).U32(0).F64(2.5);
  expected.U32(3).U64(0xFFFFFFFFF0000010ull) /* low 32 bits, sign-extended */;
  expected.U32(7).Raw("<null>", 7);
  EXPECT_EQ(Written(buffer), expected.data);
}

TEST(DebugStateTest, ContainerBlocksSendAtMostTheirRange) {
  // The slot is taken from the table and filled by hand, so the writer finds the list by its
  // handle as it would find one made by a script.
  const int32_t handle = g_DsListTable.Allocate();
  auto* const list = new CDS_List();
  g_DsListTable.slots[handle] = list;
  // Each item holds its own index, so a value in the block tells which position it was read from.
  for (int i = 0; i < 120; ++i) list->Set(i, Real(i), nullptr);
  struct Case {
    int32_t size, start;
    uint32_t count;
    int32_t first;
  };
  // 120 items from 100 leave 20. From 0 the count is capped at 50. From 130 it is 120 - 130 = -10,
  // sent as an unsigned number with no items behind it. A start of -1 sends the short list of 30
  // whole and, for the long one, just its size with a count of 0.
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
    // Read as a signed number, the count of -10 runs this loop no times, so the expected block is
    // then just the two words.
    for (int32_t i = 0; i < static_cast<int32_t>(c.count) && c.count <= 50; ++i)
      expected.U32(VALUE_REAL).F64(c.first + i);
    EXPECT_EQ(Written(buffer), expected.data) << c.size << " from " << c.start;
  }
  IBuffer missing;
  // No list was put under the next handle. The reply is a single -1, without a count.
  Debug_WriteDSList(&missing, handle + 1, 0);
  EXPECT_EQ(Written(missing), Bytes().U32(0xFFFFFFFFu).data);

  const int32_t gridHandle = g_DsGridTable.Allocate();
  auto* const grid = new CDS_Grid();
  g_DsGridTable.slots[gridHandle] = grid;
  // 30 columns by 20 rows are 600 cells. Asked with -1, the block for this grid has its width, its
  // height and a column count of 0.
  grid->Init(30, 20);
  IBuffer big;
  Debug_WriteDSGrid(&big, gridHandle, -1);
  EXPECT_EQ(Written(big), Bytes().U32(30).U32(20).U32(0).data);
  // With 10 by 10 the grid is small enough for -1 to send all ten columns.
  grid->Reset(10, 10);
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y) grid->SetCell(x, y, Real(x * 10 + y));
  IBuffer small;
  Debug_WriteDSGrid(&small, gridHandle, -1);
  Bytes expected;
  expected.U32(10).U32(10).U32(10);
  // The columns are the outer loop: cell (0, 1) with the value 1 comes before cell (1, 0) with the
  // value 10.
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y) expected.U32(VALUE_REAL).F64(x * 10 + y);
  EXPECT_EQ(Written(small), expected.data);
  IBuffer one;
  Debug_WriteDSGrid(&one, gridHandle, 3);
  // A start of 3 gives a single column: 12 bytes of header, then ten cells of 12 bytes, each a
  // kind and a double.
  EXPECT_EQ(one.GetPosition(), 12 + 10 * 12);

  // Setters.
  EXPECT_TRUE(Debug_SetDSGridValue(gridHandle, 9, 9, Real(-1)));
  EXPECT_EQ(grid->Cell(9, 9)->real, -1);
  // Column 10 is the first one outside, and the setter refuses it without growing the grid.
  EXPECT_FALSE(Debug_SetDSGridValue(gridHandle, 10, 0, Real(-1)));
  EXPECT_TRUE(Debug_SetDSListValue(handle, 0, Real(42)));
  EXPECT_EQ(list->GetItem(0)->real, 42);
  // The list's own Set() appended items earlier in this test, but the debugger's setter takes
  // existing positions and refuses the one just past the end.
  EXPECT_FALSE(Debug_SetDSListValue(handle, list->Size(), Real(42)));
  const int32_t queueHandle = g_DsQueueTable.Allocate();
  auto* const queue = new CDS_Queue();
  g_DsQueueTable.slots[queueHandle] = queue;
  for (int i = 0; i < 3; ++i) queue->Enqueue(Real(i));
  // Removing the 0 leaves 1 and 2, so the head is no longer the first item ever stored. Position 0
  // must still mean the head.
  queue->Dequeue();
  EXPECT_TRUE(Debug_SetDSQueueValue(queueHandle, 0, Real(7)));
  EXPECT_EQ(queue->Head()->real, 7) << "counted from the head";
  EXPECT_FALSE(Debug_SetDSQueueValue(queueHandle, queue->Size(), Real(7))) << "position = size";
  EXPECT_FALSE(Debug_SetDSQueueValue(queueHandle + 100, 0, Real(7))) << "unknown handle";
  // After the release the handle lies within the table but has nothing in its slot, a case apart
  // from the unknown handle above.
  g_DsQueueTable.Release(queueHandle);
  EXPECT_FALSE(Debug_SetDSQueueValue(queueHandle, 0, Real(7))) << "empty slot";
  g_DsListTable.Release(handle);
  g_DsGridTable.Release(gridHandle);
}

TEST(DebugStateTest, StackPriorityAndMapBlocksAndSetters) {
  const int32_t stackHandle = g_DsStackTable.Allocate();
  auto* const stack = new CDS_Stack();
  g_DsStackTable.slots[stackHandle] = stack;
  // 3 ends up on top. A start of 1 skips it, which leaves the two entries 2 and 1 in that order.
  for (int i = 1; i <= 3; ++i) stack->Push(Real(i));
  IBuffer stackBlock;
  Debug_WriteDSStack(&stackBlock, stackHandle, 1);
  EXPECT_EQ(Written(stackBlock), Bytes().U32(3).U32(2).U32(VALUE_REAL).F64(2).U32(VALUE_REAL).F64(1).data)
      << "counted from the top";
  // The setter counts from the top like the block does, so position 0 replaces the 3.
  EXPECT_TRUE(Debug_SetDSStackValue(stackHandle, 0, Real(9)));
  EXPECT_EQ(stack->Top()->real, 9);
  EXPECT_FALSE(Debug_SetDSStackValue(stackHandle, 3, Real(9)));

  const int32_t priorityHandle = g_DsPriorityTable.Allocate();
  auto* const priority = new CDS_Priority();
  g_DsPriorityTable.slots[priorityHandle] = priority;
  priority->Add(Real(10), Real(1.5));
  IBuffer priorityBlock;
  Debug_WriteDSPriority(&priorityBlock, priorityHandle, 0);
  // The value goes out as a record with its kind, the priority as a bare double.
  EXPECT_EQ(Written(priorityBlock), Bytes().U32(1).U32(1).U32(VALUE_REAL).F64(10).F64(1.5).data);
  EXPECT_TRUE(Debug_SetDSPriorityValue(priorityHandle, 0, Real(11)));
  EXPECT_EQ(priority->Values()[0].real, 11);
  EXPECT_EQ(priority->Priorities()[0].real, 1.5) << "the priority stays";

  const int32_t mapHandle = g_DsMapTable.Allocate();
  auto* const map = new CDS_Map();
  g_DsMapTable.slots[mapHandle] = map;
  // The single entry has different numbers as key and value, so the block shows which comes first.
  // Both are written with their kinds.
  map->Add(Real(1), Real(2));
  IBuffer mapBlock;
  Debug_WriteDSMap(&mapBlock, mapHandle, -1);
  EXPECT_EQ(Written(mapBlock), Bytes().U32(1).U32(1).U32(VALUE_REAL).F64(1).U32(VALUE_REAL).F64(2).data);
  // The setter takes the entry's position and not its key: 0 reaches the entry whose key is 1.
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
  // All three slots start unset. Only slot 1 is filled below, so the block has one entry, and the
  // entry carries the slot's index.
  QXObjectBase* const global = QXObjectBase::Acquire(3, VALUE_UNSET, true);
  Variable_SetGlobalObject(global, 3);
  *global->GetSlotDirect(1) = Real(4);
  IBuffer buffer;
  const uint32_t before = 0xABCDu;
  // The four bytes in front make the block start away from offset 0. A count patched in at the
  // start of the buffer would overwrite them.
  buffer.WriteBytes(&before, 4, 1);
  Debug_WriteGlobals(&buffer, true);
  // With false the block shrinks to a count of 0.
  Debug_WriteGlobals(&buffer, false);
  EXPECT_EQ(Written(buffer), Bytes().U32(0xABCDu).U32(1).U32(1).U32(VALUE_REAL).F64(4).U32(0).data)
      << "the count is written over its place, after the entries";
  // The earlier globals are put back before the object is recycled, so the VM is never left with a
  // recycled object as its globals.
  Variable_SetGlobalObject(previous, previousSlots);
  QXObjectBase::Recycle(global);

  CRoom* const previousRoom = g_RunRoom;
  // The room is a local that stands in for the running one, so that the list holds just the
  // instance made here.
  CRoom room;
  g_RunRoom = &room;
  CInstance* const a = room.CreateInstance(0, 0, -1);
  IBuffer list;
  Debug_WriteInstanceList(&list, true);
  EXPECT_EQ(Written(list),
            Bytes().U32(1).U32(static_cast<uint32_t>(a->m_id)).U32(static_cast<uint32_t>(a->m_objectIndex)).data);
  // The instances are deleted while their room still exists and is the running one; only then is
  // the earlier room put back.
  room.DeleteAllInstances();
  g_RunRoom = previousRoom;
}

// Gives an address the form it has in a block: the low 32 bits, read as signed and widened to 64.
// The cast to int32_t has to come before the widening, or the upper half would be zero for an
// address with bit 31 set.
uint64_t Identity(const void* address) {
  return static_cast<uint64_t>(
      static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)))));
}

TEST(DebugStateTest, TheInstanceBlockFollowsTheEightyFieldTable) {
  // The fields are given mostly different numbers, so that two exchanged places in the block do
  // not go unnoticed.
  CInstance instance(123, 4, 8);
  CInstance& i = instance;
  i.m_x = 1.5f;
  i.m_y = -2.5f;
  i.m_direction = 90;
  i.m_friction = 0.25f;
  i.m_gravity = 0.5f;
  i.m_gravityDirection = 180;
  i.m_hspeed = 3;
  i.m_vspeed = -4;
  i.m_speed = 5;
  i.m_xprevious = 6;
  i.m_yprevious = 7;
  // Without a sprite the frame count and the four sprite fields of the block are expected as 0.
  i.m_spriteIndex = -1;
  i.m_imageAlpha = 0.75f;
  i.m_imageAngle = 45;
  i.m_imageBlend = 0x00112233u;
  i.m_imageIndex = 2.5f;
  i.m_imageSpeed = 0.5f;
  i.m_imageXScale = 2;
  i.m_imageYScale = -1;
  // One alarm differs from the rest, which fixes where the twelve values begin in the block.
  for (int a = 0; a < 12; ++a) i.m_alarm[a] = a == 3 ? 30 : -1;
  i.m_pathIndex = 9;
  i.m_pathPosition = 0.125f;
  i.m_pathPositionPrevious = 0.0625f;
  i.m_pathEndAction = PATH_END_REVERSE;
  i.m_pathScale = 1.25f;
  i.m_pathSpeed = 8;
  i.m_pathOrientation = 270;
  i.m_xstart = 10;
  i.m_ystart = 11;
  i.m_persistent = true;
  // The depth is sent as a float, whereas the mask and the sprite are sent as integers.
  i.m_depth = -100;
  i.m_visible = false;
  i.m_maskIndex = -1;
  i.m_solid = true;
  i.m_bbox = {20, 21, 22, 23};  // left, top, right, bottom
  // Marks the box as up to date, so that the four edges set by hand are the ones written.
  i.m_boxDirty = false;
  i.m_timelineIndex = 2;
  i.m_timelineRunning = true;
  i.m_timelineSpeed = 1.5f;
  i.m_timelinePosition = 12;
  i.m_timelineLoop = true;
  *i.GetSlotDirect(5) = Real(99);

  IBuffer buffer;
  Debug_WriteInstance(&buffer, &instance);
  Bytes e;
  e.U32(123).U32(4);                                                    // 1-2
  e.F32(1.5f).F32(-2.5f).F32(90).F32(0.25f).F32(0.5f).F32(180);         // 3-8
  e.F32(3).F32(-4).F32(5).F32(6).F32(7);                                // 9-13
  e.U32(0xFFFFFFFFu).F32(0.75f).F32(45).U32(0x00112233u).F32(2.5f);     // 14-18
  e.U32(0).F32(0.5f).F32(2).F32(-1);                                    // 19-22: no sprite, no frames
  for (int a = 0; a < 12; ++a) e.U32(a == 3 ? 30u : 0xFFFFFFFFu);       // 23-34
  e.U32(9).F32(0.125f).F32(0.0625f).U32(3).F32(1.25f).F32(8).F32(270);  // 35-41
  e.F32(10).F32(11).U32(1).F32(-100).U32(0).S32(-1).U32(1);             // 42-48
  e.S32(21).S32(23).S32(20).S32(22);                                    // 49-52: top, bottom, left, right
  e.F32(0).F32(0).F32(0).F32(0);                                        // 53-56: no sprite
  e.U32(0).U32(0);                                                      // 57-58: no body
  // Eight floats of zero fill the places 59 to 66.
  for (int f = 59; f <= 66; ++f) e.F32(0);
  e.U32(0).F32(0).F32(0).U32(0).U32(0).F32(0).F32(0).U32(0);  // 67-74
  e.U32(2).U32(1).F32(1.5f).F32(12).U32(1);                   // 75-79
  // One variable is set. Slot 5 goes out under the number 100000 + 5, followed by its value as a
  // record.
  e.U32(1).S32(100005).U32(VALUE_REAL).F64(99);               // 80: the variables
  EXPECT_EQ(Written(buffer), e.data);
  // Stored in place where the buffer has room; a wrap buffer, which has no room in one piece to
  // give, is written the same bytes, as is a grow buffer that has to grow under the block.
  IBuffer wrap(static_cast<int>(e.data.size()) + 8, BUFFER_WRAP, 1);
  Debug_WriteInstance(&wrap, &instance);
  EXPECT_EQ(Written(wrap), e.data);
  IBuffer small(5, BUFFER_GROW, 1);
  // Starting at offset 3 puts the block where its words are not aligned, and leaves two of the
  // five bytes before the buffer has to grow.
  small.Seek(0, 3);
  Debug_WriteInstance(&small, &instance);
  // The comparison starts where the block does; the three skipped bytes belong to no field.
  EXPECT_EQ(std::vector<uint8_t>(small.GetData() + 3, small.GetData() + small.GetPosition()), e.data);
}

TEST(DebugStateTest, StateBlocksOutsideAnExecutionAndTheDrawingState) {
  IBuffer counts;
  Debug_WriteDSCounts(&counts);
  IBuffer idle;
  // Locals, self and call stack are all asked for, but without an execution they leave no trace in
  // the block beyond the -1 at its start.
  Debug_WriteVMState(&idle, kDebugLocals | kDebugSelf | kDebugCallStack);
  // The debugger's blocks: no captured output (the empty text), no surfaces, no error text.
  EXPECT_EQ(Written(idle), Bytes()
                               .U64(~uint64_t{0})
                               .U32(0)
                               .U32(1)
                               .Raw("", 1)
                               .Append(Written(counts))
                               .U32(0)
                               .U32(0)
                               .U32(0)
                               .U32(1)
                               .Raw("", 1)
                               .data)
      << "no execution: u64 -1, then globals, output, counts, instances, drawing state, surfaces, error text";
  IBuffer missing;
  // Asked for on their own, the call stack answers -1 and the locals answer a count of 0.
  Debug_WriteCallStack(&missing, true);
  Debug_WriteLocals(&missing, true, 200000);
  EXPECT_EQ(Written(missing), Bytes().U32(0xFFFFFFFFu).U32(0).data);

  GR_Draw_SetColour(0x00FF8040u);
  // An alpha of 0.5 is sent as 127: half of 255 is 127.5, and the fraction is cut off.
  GR_Draw_SetAlpha(0.5f);
  IBuffer draw;
  Debug_WriteDrawState(&draw, true);
  std::vector<uint8_t> states(140);
  // The same call that fills this part of the block gives the expected bytes. Its length is
  // checked as well, because the vector has room for exactly 140.
  ASSERT_EQ(GPUState_WriteForDebugger(states.data()), 140);
  EXPECT_EQ(Written(draw),
            Bytes().U32(38).Append(states).U32(GR_Draw_DeviceColour()).U32(127).U32(g_DrawingEnabled ? 1 : 0).data);
  // The drawing colour is global, so it is reset for whatever runs next.
  GR_Draw_ResetColour();
}

TEST(DebugStateTest, ObjectPropertiesGoByName) {
  QXObjectBase* const object = QXObjectBase::Acquire(0, VALUE_UNSET, true);
  // The object has no slots, so the property can be reached by name alone. The block gives the
  // name's length with its terminating zero, 6 + 1 = 7, and then the value as a record.
  object->SetPropertyReal("speedy", 2, 0);
  IBuffer buffer;
  Debug_WriteObjectProperties(&buffer, object, true);
  Debug_WriteObjectProperties(&buffer, object, false);
  EXPECT_EQ(Written(buffer), Bytes().U32(1).U32(7).Raw("speedy", 7).U32(VALUE_REAL).F64(2).U32(0).data);
  QXObjectBase::Recycle(object);
  QXObjectBase::DeleteFreeList();
}

// ---- The debugging loop ----

std::vector<int32_t> g_pausedAt;
// Notes the byte offset at which the unit stopped and returns, which lets the run continue at
// once. The -1 would stay if no unit were running.
void RecordPause(const char*) {
  int32_t pc = -1;
  VM_RunningUnit(&pc);
  g_pausedAt.push_back(pc);
}
std::vector<int32_t> g_tickedAt;
bool g_pauseOnTick = false;
// Stands in for the service of the debugger. With g_pauseOnTick set it also asks for a pause, as a
// command arriving during the service would.
void RecordTick() {
  int32_t pc = -1;
  VM_RunningUnit(&pc);
  g_tickedAt.push_back(pc);
  if (g_pauseOnTick) g_DebugStep.pauseRequested = true;
}
// The time is set by the tests and moves only when they change it. 500001 counts as just over half
// a second, so the unit is the microsecond.
int64_t g_now = 0;
int64_t TestClock() { return g_now; }

// Puts recording hooks and a fixed clock in the place of the real ones, so a run needs no client
// and can be judged by the offsets collected in g_pausedAt and g_tickedAt. The step state and the
// hooks are global, so TearDown() has to put them back.
class DebugLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_DebugStep = Debug_StepState();
    g_pausedAt.clear();
    g_tickedAt.clear();
    // Setting a hook returns the one before it, which is kept for TearDown().
    m_pause = Debug_SetPauseHook(RecordPause);
    m_tick = Debug_SetTickHook(RecordTick);
    m_clock = Debug_SetClock(TestClock);
    g_DebugAttached = true;
  }
  void TearDown() override {
    g_DebugAttached = false;
    g_pauseOnTick = false;
    // The decoded run is switched on again, because one test turns it off and a failed assertion
    // there would leave it so.
    VM_SetDecodedRun(true);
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
    unit->m_name = "ozl_Script_debugged";
    // Without line pairs the unit gets neither a line table nor a source, which is enough for
    // tests that do not step by line.
    if (!lines.empty()) {
      // Four bytes for each number, thus eight for a pair of code offset and source position.
      unit->m_debugLines = new VMBuffer(nullptr, static_cast<int32_t>(4 * lines.size()), 0, 0, 0);
      unit->m_debugLines->words =
          static_cast<uint32_t*>(MemoryManager::Allocate(4 * lines.size(), __FILE__, __LINE__, true));
      std::memcpy(unit->m_debugLines->words, lines.data(), 4 * lines.size());
      unit->m_source = source;
    }
    return unit;
  }
  // Runs the unit with no instance, locals or arguments. The result starts as -1, so a unit that
  // returns nothing cannot be taken for one that returned 5.
  double Run(CCode* unit) {
    ScriptValue result = Real(-1);
    VM_Exec(unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    return result.real;
  }
  DebugPauseHook m_pause = nullptr;
  DebugTickHook m_tick = nullptr;
  DebugClock m_clock = nullptr;
};

// push.i takes eight bytes with its operand, so the instructions start at the offsets 0, 8 and 12.
const char* const kFive = "push.i 5\nconv.i.v\nret.v";

TEST_F(DebugLoopTest, APauseRequestStopsOnceBeforeTheNextInstructionWhichThenRuns) {
  const auto unit = Unit(kFive);
  // The request is set before the run and is cleared by the stop itself; otherwise each later
  // instruction would stop too.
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
  // Word 2 is the byte offset 8, the number the pause hook records.
  ASSERT_TRUE(Breakpoint_Add(&words[2]));
  Breakpoint_ApplyAll();
  // The result can be 5 only if push.i and conv.i.v both ran although break words stood in their
  // places.
  EXPECT_EQ(Run(unit.get()), 5);
  EXPECT_EQ(g_pausedAt, (std::vector<int32_t>{0, 8}));
  // Both break words are back after the run, so a second pass through the unit would stop again.
  EXPECT_EQ(words[0], kBreakWord);
  EXPECT_EQ(words[2], kBreakWord);
  Breakpoint_RestoreAll();
  EXPECT_EQ(words[2], original);
}

TEST_F(DebugLoopTest, StepModesStopWhereTheirLineOrUnitChanges) {
  // Line 1: offsets 0 and 8; line 2: 12 and 20; line 3: 24 on. A step looks at the line of the
  // offset just past the instruction word, so popz at 8 already counts as line 2.
  const char* const source = "a\nb\nc\n";
  // The line pairs give source positions: offset 0 is at 0, the "a"; 12 is at 2, the "b"; 24 is at
  // 4, the "c". At popz, offset 8, the word after it is at 12, so the line changes from 1 to 2 and
  // the step stops there.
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
    // Each case starts from a fresh state, as a step that stopped has already changed the mode.
    g_DebugStep = Debug_StepState();
    g_DebugStep.mode = c.mode;
    // The unit is recognised by its bytecode buffer, which is why a null here counts as having
    // started elsewhere.
    g_DebugStep.unit = c.startUnit;
    g_DebugStep.source = source;
    g_DebugStep.line = 1;
    EXPECT_EQ(Run(unit.get()), 5);
    EXPECT_EQ(g_pausedAt, c.pauses) << "mode " << c.mode;
    // A step that stopped is over and sets the mode to -1. One that found no place to stop stays
    // pending.
    EXPECT_EQ(g_DebugStep.mode, c.pauses.empty() ? c.mode : -1);
  }
}

TEST_F(DebugLoopTest, TheDebuggerIsServicedEvery20001InstructionsWhenHalfASecondHasPassed) {
  std::string assembly;
  // 10001 pairs are 20002 instructions of one word each: enough to reach the service once in a
  // run, and not twice.
  for (int i = 0; i < 10001; ++i) assembly += "pushi.e 1\npopz.i\n";
  const auto unit = Unit(assembly);
  // Measured from the last service at 0, this is too early, so reaching the instruction count
  // alone must not call the hook.
  g_now = 400000;
  Run(unit.get());
  EXPECT_TRUE(g_tickedAt.empty()) << "not yet half a second";
  // The counter starts again from zero, so the second run differs from the first in its time
  // alone.
  g_DebugStep = Debug_StepState();
  g_now = 500001;
  Run(unit.get());
  EXPECT_EQ(g_tickedAt, std::vector<int32_t>{4 * 19999}) << "before the 20,001st instruction";
  // The time of the service is stored, and the next half second is measured from it.
  EXPECT_EQ(g_DebugStep.lastService, 500001);
}

// A loop made of the runs the run loop fuses into single steps (a local compared with a constant
// and the branch; a local and a constant added and stored). Under the debugger its steps stop
// exactly where the word-by-word debugging loop stops: at a breakpoint on any instruction of a
// fused run, at a pause the service asks for whichever instruction of a run the service falls
// before, and at a step.
TEST_F(DebugLoopTest, DecodedStepsStopWhereTheWordByWordLoopStops) {
  const auto unit = Unit(
      "push.i 0\npop.v.i local.#100000\npush.d 0\npop.v.d local.#100001\n"
      "top: pushloc.v local.#100000\npush.i 3000\nset.i.v lt\nbf done\n"
      "pushloc.v local.#100001\npush.d 0.5\nadd.d.v\npop.v.v local.#100001\n"
      "pushloc.v local.#100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
      "b top\n"
      "done: pushloc.v local.#100001\nret.v",
      {0, 0, 16, 2}, "a\nb\n");
  unit->m_localCount = 2;
  std::vector<int32_t> offsets;  // each instruction's
  // Instructions with an operand are longer, so the unit is walked by their lengths. This happens
  // before any breakpoint is applied, while the words are still the original ones.
  for (int32_t at = 0; at < unit->m_bytecode->size; at += VM_InstructionLength(unit->m_bytecode->words[at / 4])) {
    offsets.push_back(at);
  }
  // The cases name instructions by number, from 0 to 18, so those numbers are right only as long
  // as this count holds.
  ASSERT_EQ(offsets.size(), 19u);
  struct Case {
    const char* what;
    int breakAt;  // an instruction's number, or -1
    int32_t counter;
    int64_t now;
    bool pauseOnTick;
    int32_t stepMode;
    size_t pauses;
  };
  // The loop body runs 3000 times and its comparison once more, when it fails. Instructions 4 and
  // 7 belong to the comparison and stop 3001 times, 10 and 11 to the body and stop 3000 times. The
  // counters 0 to 3 move the service by one instruction each, across a fused run of four.
  const Case cases[] = {
      {"a breakpoint on the first instruction of a compare run", 4, 0, 0, false, -1, 3001},
      {"a breakpoint on its branch", 7, 0, 0, false, -1, 3001},
      {"a breakpoint on the add of a store run", 10, 0, 0, false, -1, 3000},
      {"a breakpoint on its pop", 11, 0, 0, false, -1, 3000},
      {"a pause asked for by the service", -1, 0, 500001, true, -1, 1},
      {"... one instruction later", -1, 1, 500001, true, -1, 1},
      {"... two", -1, 2, 500001, true, -1, 1},
      {"... three", -1, 3, 500001, true, -1, 1},
      {"the service alone", -1, 19990, 500001, false, -1, 0},
      {"a step into the loop's line", -1, 0, 0, false, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> pauses[2], ticks[2];
    double results[2];
    // The word-by-word loop runs first and sets the reference. The flag also serves as the index,
    // 0 for that loop and 1 for the decoded one.
    for (const bool decoded : {false, true}) {
      VM_SetDecodedRun(decoded);
      g_pausedAt.clear();
      g_tickedAt.clear();
      g_DebugStep = Debug_StepState();
      g_DebugStep.instructionCounter = c.counter;
      g_DebugStep.mode = c.stepMode;
      g_DebugStep.unit = unit->m_bytecode;
      g_DebugStep.source = unit->m_source;
      g_DebugStep.line = 1;
      g_pauseOnTick = c.pauseOnTick;
      g_now = c.now;
      Breakpoint_ClearAll();
      if (c.breakAt >= 0) {
        // The offset is in bytes and the code is an array of words, hence the division.
        ASSERT_TRUE(Breakpoint_Add(&unit->m_bytecode->words[offsets[c.breakAt] / 4]));
        Breakpoint_ApplyAll();
      }
      results[decoded] = Run(unit.get());
      // The original words are put back before the next round clears the table and decodes or runs
      // the same unit again.
      Breakpoint_RestoreAll();
      pauses[decoded] = g_pausedAt;
      ticks[decoded] = g_tickedAt;
    }
    // 3000 rounds of adding 0.5 give 1500, whichever loop ran and however often it stopped.
    EXPECT_EQ(results[1], 1500) << c.what;
    EXPECT_EQ(results[0], 1500) << c.what;
    EXPECT_EQ(pauses[0].size(), c.pauses) << c.what;
    // Compares the offsets themselves and not just their number, so a stop at the wrong
    // instruction of a fused run would show.
    EXPECT_EQ(pauses[1], pauses[0]) << c.what;
    EXPECT_EQ(ticks[1], ticks[0]) << c.what;
    // With the clock past half a second the service must have come at least once; two empty lists
    // would be equal without proving anything.
    if (c.now > 0) EXPECT_FALSE(ticks[1].empty()) << c.what;
  }
}

// The state block written at a breakpoint inside a script call, byte for byte.
IBuffer* g_stateAtBreak = nullptr;
// The hook is a plain function and cannot carry a reference, so the test hands it both buffers
// through globals.
IBuffer* g_selfAtBreak = nullptr;
void WriteStateAtBreak(const char*) {
  VMDebugState state;
  ASSERT_TRUE(VM_DebugCurrentState(&state));
  Debug_WriteVMState(g_stateAtBreak, kDebugLocals | kDebugSelf | kDebugCallStack);
  // The block of self is also written on its own at the same moment, so the test can set the
  // expected bytes together from it.
  Debug_WriteInstance(g_selfAtBreak, state.self);
}

TEST_F(DebugLoopTest, TheStateBlockAtABreakInsideAScriptCall) {
  // Script 0 ("callee"): its unit is made below and handed to the table, which deletes it.
  std::vector<uint8_t> data(8, 0);
  // Appends one word to the data. The vector grows first, and the word then goes into its last
  // four bytes.
  const auto put = [&data](uint32_t word) {
    data.resize(data.size() + 4);
    std::memcpy(&data[data.size() - 4], &word, 4);
  };
  // The name starts at offset 8 and takes eight bytes with its zeros, which places the record at
  // 16 and the chunk's payload at 24.
  data.insert(data.end(), {'c', 'a', 'l', 'l', 'e', 'e', 0, 0});
  const uint32_t record = static_cast<uint32_t>(data.size());
  // The record is the offset of the name, 8, and a code index of 0. The payload after it is a
  // count of 1 and the record's offset, 16.
  put(8);
  put(0);
  const size_t payload = data.size();
  put(1);
  put(record);
  ASSERT_TRUE(Script_ReadChunk(data.data() + payload, static_cast<int64_t>(data.size() - payload), data.data(),
                               static_cast<int64_t>(data.size())));
  std::unique_ptr<CCode> callee = Unit("pushi.e 1\npopz.i\npush.i 5\nconv.i.v\nret.v");
  Script_At(0)->m_code = callee.release();
  // The caller: local 0 := 4, then callee(7).
  const auto caller = Unit("push.i 4\nconv.i.v\npop.v.v local.#100000\npush.i 7\nconv.i.v\ncall.i #100000 1\nret.v");
  // The breakpoint is on the callee's first instruction, so the block is taken at offset 0, before
  // the callee has set anything.
  ASSERT_TRUE(Breakpoint_Add(Script_At(0)->m_code->m_bytecode->words));
  Breakpoint_ApplyAll();
  Debug_SetPauseHook(WriteStateAtBreak);
  IBuffer state, self;
  g_stateAtBreak = &state;
  g_selfAtBreak = &self;
  CInstance instance(55, 0, 4);
  // The caller's own argument is 3 and the one it passes on is 7, which tells the two argument
  // lists apart in the block.
  ScriptValue args[1] = {Real(3)};
  ScriptValue result = Real(-1);
  QXObjectBase* const locals = QXObjectBase::Acquire(2, VALUE_UNSET, true);
  // The last object passed is null, and the block shows it as 0 where the second instance of each
  // level is written.
  VM_Exec(caller.get(), &instance, nullptr, &result, locals, 1, args, 0, nullptr);
  // The hook only reads, so the run goes on after the stop and the callee's 5 comes back through
  // the caller.
  EXPECT_EQ(result.real, 5);
  QXObjectBase::Recycle(locals);

  IBuffer counts;
  Debug_WriteDSCounts(&counts);
  Bytes e;
  e.U64(Identity(Script_At(0)->m_code->m_bytecode->words)).U32(0).U32(55).U32(0);  // code, pc, self, other
  e.U32(0);                                                                        // the callee's locals: none set
  e.U32(1).Append(Written(self));                                                  // self's block
  e.U32(1).U32(VALUE_REAL).F64(7);                                                 // the current arguments
  e.U32(1);                                                                        // one call
  e.U64(Identity(caller->m_bytecode->words)).U32(40).U32(55).U32(0);  // caller's code, return offset, self, other
  e.U32(1).U32(VALUE_REAL).F64(3);                                    // the caller's arguments
  e.U32(1).S32(200000).U32(VALUE_REAL).F64(4);                        // the caller's locals
  e.U32(0).U32(1).Raw("", 1).Append(Written(counts)).U32(0).U32(0);   // globals, output, counts, instances, drawing
  e.U32(0).U32(1).Raw("", 1);                                         // surfaces, error text
  EXPECT_EQ(Written(state), e.data);
  // The table is cleared while the callee's code still exists, because the script table deleted
  // next owns the words the breakpoint points to.
  Breakpoint_ClearAll();
  Script_DeleteTable();
  QXObjectBase::DeleteFreeList();
}

}  // namespace
