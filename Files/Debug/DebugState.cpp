/*
 * Turns the state of the running game into debugger replies, plants and lifts breakpoints in
 * bytecode, and stores edited values into data structures. A slot remembers the word it displaced:
 * adding only records it, applying writes the break words and restoring puts the saved words back,
 * so slots should be dropped only while the code is restored. The writers append to a buffer at
 * its current position, so their call order is the reply's layout. Debug_WriteVMState and
 * Debug_WriteState string the section writers together; a section switched off still leaves a
 * fixed word, so the reader keeps its place.
 */
#include "Files/Debug/DebugState.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/Debugger.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/DataStructuresPriority.h"
#include "Files/Support/DataStructuresQueue.h"
#include "Files/Support/DataStructuresStack.h"
#include "Files/VM/VM.h"

namespace {

constexpr DebugStateModule& g_debugState = g_debugModule.state;

// The word at a place of a unit as the unit holds it: where a breakpoint's break word stands,
// the word it replaced (whose length the instruction has).
uint32_t UnitWord(const uint32_t* word) {
  // Most words are not break words and return here without a search of the slots. A break word
  // that no slot owns falls through the loop and is returned as it stands.
  if (*word != kBreakWord) return *word;
  for (const Breakpoint& slot : g_debugState.breakpoints) {
    if (slot.word == word) return slot.saved;
  }
  return *word;
}

// True when the address is the first word of an instruction of a prepared unit.
bool IsInstructionStart(const uint32_t* word) {
  // Finds the unit whose words enclose the address, then walks that unit from its start, since
  // instructions vary in length and a start can't be told from the word alone. Units without words
  // are passed over.
  for (const CCode* code = Code_ListHead(); code; code = code->m_next) {
    const VMBuffer* const buffer = code->m_bytecode;
    if (!buffer || !buffer->words) continue;
    // Compared as integers, because ordering pointers into different arrays is not defined by the
    // language. The size is in bytes, as is the offset taken from it.
    const auto at = reinterpret_cast<uintptr_t>(word), begin = reinterpret_cast<uintptr_t>(buffer->words);
    if (at < begin || at >= begin + static_cast<uintptr_t>(buffer->size)) continue;
    const auto offset = static_cast<int32_t>(at - begin);
    // The step comes from UnitWord, so planted break words don't upset the instruction lengths.
    // With an 8-byte instruction at 0, an address at offset 4 is its operand: i goes 0, then 8,
    // passes the offset and the answer is false. The bound keeps a whole word readable at i.
    for (int32_t i = 0; i + 4 <= buffer->size; i += VM_InstructionLength(UnitWord(&buffer->words[i / 4]))) {
      if (i == offset) return true;
      if (i > offset) break;
    }
    // The address lay inside this unit but not on a start, so the other units need no look.
    return false;
  }
  return false;
}

// These three fix the type that goes to the buffer: a plain literal 0 passed to PutU32 is
// converted to uint32_t before it is written.
void PutU32(IBuffer* buffer, uint32_t v) { buffer->PutNumber(v); }
void PutU64(IBuffer* buffer, uint64_t v) { buffer->PutNumber(v); }
void PutF64(IBuffer* buffer, double v) { buffer->PutNumber(v); }

// An address as the wire carries it: an identity only (the low 32 bits, sign-extended), never
// followed back.
uint64_t Identity(const void* address) {
  // For example 0x180001000 keeps 0x80001000, whose top bit is set, and goes out as
  // 0xFFFFFFFF80001000. Two addresses that differ only above the low 32 bits give the same
  // identity.
  const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
  return static_cast<uint64_t>(static_cast<int64_t>(low));
}

// Added to a slot number so that one id tells which kind of variable it is: global slots are sent
// as they are, from 0, and local slot 3 goes as 200003. Command 2 numbers the local names from the
// same 200000, so the two have to change together.
constexpr int32_t kLocalBase = 200000;
constexpr int32_t kInstanceVariableBase = 100000;

// The most entries Debug_ClampRange lets into one reply; a longer container is read in several
// requests, each with its own start.
constexpr int32_t kRangeLimit = 50;

// A counted list: the count's place is written as 0 first and the count over it at the end.
template <typename Body>
void CountedList(IBuffer* buffer, bool flag, Body body) {
  // The body writes its entries right behind the placeholder and returns how many it wrote. With
  // the flag off the body isn't run and the zero alone is the whole section.
  const int at = buffer->GetPosition();
  PutU32(buffer, 0);
  if (!flag) return;
  const uint32_t count = body();
  if (count == 0) return;  // the zero stands already
  // The position must come back to the end after the count is patched in, or the next field would
  // be written over the first entries.
  const int end = buffer->GetPosition();
  buffer->Seek(0, at);
  PutU32(buffer, count);
  buffer->Seek(0, end);
}

// Stands where a size or count would, so a reader can tell a container that doesn't exist from an
// empty one, which sends 0.
void Missing(IBuffer* buffer) { PutU32(buffer, 0xFFFFFFFFu); }

// The n-th pair of a map in iteration order, null past its end.
DsMapPair* MapPairAt(const CDS_Map* map, int32_t n) {
  // The walk runs on to the end after the match, as the callback has no way to stop it; the
  // counter picks the pair.
  DsMapPair* found = nullptr;
  int32_t i = 0;
  map->ForEach([&](DsMapPair& pair) {
    if (i++ == n) found = &pair;
  });
  return found;
}

}  // namespace

// Records a breakpoint without touching the code; the break word appears at the next
// Breakpoint_ApplyAll. A word that already has a slot counts as success. The result is false for
// null, for a full table and for an address that doesn't start an instruction of a prepared unit.
bool Breakpoint_Add(uint32_t* word) {
  Breakpoint* free = nullptr;
  for (Breakpoint& slot : g_debugState.breakpoints) {
    // The search goes through all the slots even once a free one is found, because the same word
    // may sit behind a slot that was freed earlier. A second slot for one word could save the
    // break word as if it were the original.
    if (slot.word == word && word) return true;
    if (!slot.word && !free) free = &slot;
  }
  if (!free || !word || !IsInstructionStart(word)) return false;
  free->saved = *word;
  free->word = word;
  return true;
}

// Forgets the slot together with its saved word and writes nothing to the code. A break word still
// planted there would stay with nothing left to restore it from, so Breakpoint_RestoreAll has to
// come first.
void Breakpoint_Remove(uint32_t* word) {
  for (Breakpoint& slot : g_debugState.breakpoints) {
    if (slot.word == word && word) slot = Breakpoint();
  }
}

// As with a single removal, the saved words are lost here, so the code must already be restored.
void Breakpoint_ClearAll() {
  for (Breakpoint& slot : g_debugState.breakpoints) slot = Breakpoint();
}

// Writes the break words of all used slots. Repeating it does no harm, since the saved words were
// taken in Breakpoint_Add and are not read again here.
void Breakpoint_ApplyAll() {
  // While any hold is open the call does nothing, and the last release doesn't plant the words by
  // itself: another call is needed after it.
  if (g_debugState.holds > 0) return;
  for (Breakpoint& slot : g_debugState.breakpoints) {
    if (slot.word) *slot.word = kBreakWord;
  }
}

// Puts the saved words back but keeps the slots, so Breakpoint_ApplyAll can plant them again. It
// ignores holds and may be repeated.
void Breakpoint_RestoreAll() {
  for (int i = kBreakpointSlots - 1; i >= 0; --i) {
    if (g_debugState.breakpoints[i].word) *g_debugState.breakpoints[i].word = g_debugState.breakpoints[i].saved;
  }
}

// Only counts; words already planted stay until Breakpoint_RestoreAll. Holds nest, so two holds
// need two releases before break words can be applied again.
void Breakpoint_Hold() { ++g_debugState.holds; }
void Breakpoint_Release() {
  // A release without a hold is ignored, as a negative count would swallow a later hold.
  if (g_debugState.holds > 0) --g_debugState.holds;
}

int Breakpoint_Count() {
  int n = 0;
  for (const Breakpoint& slot : g_debugState.breakpoints) n += slot.word != nullptr;
  return n;
}

// The word a breakpoint displaced, for whoever has to run or decode the instruction under it. 0
// means that no slot has this address.
uint32_t Breakpoint_SavedWord(const uint32_t* word) {
  for (const Breakpoint& slot : g_debugState.breakpoints) {
    if (slot.word == word && word) return slot.saved;
  }
  return 0;
}

// The length sent includes the closing zero: "abc" goes as 4 and then four bytes, an empty text as
// 1 and a single zero. A null goes as the text <null>, with length 7.
void Debug_WriteText(IBuffer* buffer, const char* text) {
  if (!text) text = "<null>";
  const auto length = static_cast<uint32_t>(std::strlen(text) + 1);
  PutU32(buffer, length);
  buffer->WriteBytes(text, 1, length);
}

// Writes the kind word and then a payload whose width depends on it: 8 bytes for reals, booleans,
// pointers and 64-bit integers, 4 for a 32-bit integer, a counted text for strings. Other kinds
// send the kind alone, so the reader must choose by kind to stay in step.
void Debug_WriteValue(IBuffer* buffer, const ScriptValue* value) {
  PutU32(buffer, value->kind);
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      PutF64(buffer, value->real);
      break;
    case VALUE_STRING:
      Debug_WriteText(buffer, ScriptValue_GetStringText(value));
      break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
      // Arrays and objects are not expanded; the debugger gets an identity to tell them apart by.
      PutU64(buffer, Identity(value->ptr));
      break;
    case VALUE_INT32:
      PutU32(buffer, static_cast<uint32_t>(value->i32));
      break;
    case VALUE_INT64:
      PutU64(buffer, static_cast<uint64_t>(value->i64));
      break;
    default:
      break;
  }
}

// Writes the container's full size and the number of entries that follow, and returns that number
// for the caller's loop. The start is corrected in place, so callers must index with it only after
// this call.
int32_t Debug_ClampRange(IBuffer* buffer, int32_t size, int32_t* start) {
  int32_t count;
  if (*start < 0) {
    *start = 0;
    // A negative start asks for everything, which is granted only up to the limit: 50 entries are
    // all sent, while 51 send the size and a count of 0, and the reader then asks again with a
    // start.
    count = size <= kRangeLimit ? size : 0;
  } else {
    // From a start in range, at most the limit is sent: size 120 with start 10 gives 110, cut to
    // 50, and with start 100 gives the last 20.
    count = size - *start;
    if (count > kRangeLimit) count = kRangeLimit;
  }
  PutU32(buffer, static_cast<uint32_t>(size));
  PutU32(buffer, static_cast<uint32_t>(count));
  return count;
}

void Debug_WriteDSList(IBuffer* buffer, int32_t handle, int32_t start) {
  const CDS_List* const list = g_DsListTable.Get(handle);
  if (!list) {
    PutU32(buffer, 0xFFFFFFFFu);
    return;
  }
  const int32_t count = Debug_ClampRange(buffer, list->Size(), &start);
  for (int32_t i = 0; i < count; ++i) Debug_WriteValue(buffer, list->GetItem(start + i));
}

// Sends width, height and the number of columns that follow, then the cells column by column from
// the top down. A column of 0 or more picks that one; one past the width sends the sizes and no
// cells.
void Debug_WriteDSGrid(IBuffer* buffer, int32_t handle, int32_t column) {
  const CDS_Grid* const grid = g_DsGridTable.Get(handle);
  if (!grid) {
    PutU32(buffer, 0xFFFFFFFFu);
    return;
  }
  const int32_t width = grid->Width(), height = grid->Height();
  int32_t first = 0, columns = 0;
  if (column >= 0) {
    if (column < width) {
      first = column;
      columns = 1;
    }
  } else if (static_cast<int64_t>(width) * height <= 400) {
    columns = width;
  }
  PutU32(buffer, static_cast<uint32_t>(width));
  PutU32(buffer, static_cast<uint32_t>(height));
  PutU32(buffer, static_cast<uint32_t>(columns));
  for (int32_t x = first; x < first + columns; ++x) {
    for (int32_t y = 0; y < height; ++y) Debug_WriteValue(buffer, grid->Cell(x, y));
  }
}

// The setters below share one pattern: look up the handle, check the position against the present
// size, store in place. False means that nothing was changed, and none of them adds an entry.
bool Debug_SetDSListValue(int32_t handle, int32_t position, const ScriptValue& value) {
  CDS_List* const list = g_DsListTable.Get(handle);
  if (!list || position < 0 || position >= list->Size()) return false;
  DsCell_Store(list->GetItem(position), value);
  return true;
}

bool Debug_SetDSQueueValue(int32_t handle, int32_t position, const ScriptValue& value) {
  CDS_Queue* const queue = g_DsQueueTable.Get(handle);
  if (!queue || position < 0 || position >= queue->Size()) return false;
  // Positions count from the head of the queue, matching Debug_WriteDSQueue, so the position shown
  // is the one to send back.
  DsCell_Store(&queue->Cells()[queue->HeadIndex() + position], value);
  return true;
}

bool Debug_SetDSGridValue(int32_t handle, int32_t x, int32_t y, const ScriptValue& value) {
  CDS_Grid* const grid = g_DsGridTable.Get(handle);
  if (!grid || x < 0 || y < 0 || x >= grid->Width() || y >= grid->Height()) return false;
  grid->SetCell(x, y, value);
  return true;
}

void Debug_WriteDSStack(IBuffer* buffer, int32_t handle, int32_t start) {
  const CDS_Stack* const stack = g_DsStackTable.Get(handle);
  if (!stack) return Missing(buffer);
  const int32_t count = Debug_ClampRange(buffer, stack->Size(), &start);
  // Entry 0 is the top of the stack, which is the last cell: with 5 cells, positions 0, 1 and 2
  // read cells 4, 3 and 2. Debug_SetDSStackValue counts the same way.
  for (int32_t i = 0; i < count; ++i) Debug_WriteValue(buffer, &stack->Cells()[stack->Size() - 1 - (start + i)]);
}

void Debug_WriteDSQueue(IBuffer* buffer, int32_t handle, int32_t start) {
  const CDS_Queue* const queue = g_DsQueueTable.Get(handle);
  if (!queue) return Missing(buffer);
  const int32_t count = Debug_ClampRange(buffer, queue->Size(), &start);
  for (int32_t i = 0; i < count; ++i) Debug_WriteValue(buffer, &queue->Cells()[queue->HeadIndex() + start + i]);
}

void Debug_WriteDSPriority(IBuffer* buffer, int32_t handle, int32_t start) {
  const CDS_Priority* const priority = g_DsPriorityTable.Get(handle);
  if (!priority) return Missing(buffer);
  const int32_t count = Debug_ClampRange(buffer, priority->Size(), &start);
  // Each entry is a value followed by its priority, taken from two arrays with a common index.
  // Entries keep their storage order and are not sorted by priority.
  for (int32_t i = 0; i < count; ++i) {
    Debug_WriteValue(buffer, &priority->Values()[start + i]);
    const ScriptValue& p = priority->Priorities()[start + i];
    // The wire has a bare real here, without a kind, so a priority of another kind goes as 0.
    PutF64(buffer, p.Kind() == VALUE_REAL || p.Kind() == VALUE_BOOL ? p.real : 0.0);
  }
}

void Debug_WriteDSMap(IBuffer* buffer, int32_t handle, int32_t start) {
  const CDS_Map* const map = g_DsMapTable.Get(handle);
  if (!map) return Missing(buffer);
  const int32_t count = Debug_ClampRange(buffer, map->Size(), &start);
  int32_t i = 0;
  // A map has no index, so the whole of it is walked and the counter selects the window. The
  // position of a pair is its place in this walk, the same one MapPairAt counts by.
  map->ForEach([&](DsMapPair& pair) {
    if (i >= start && i < start + count) {
      Debug_WriteValue(buffer, &pair.key);
      Debug_WriteValue(buffer, &pair.value);
    }
    ++i;
  });
}

// Six bare words without tags; the reader knows them only by this order.
void Debug_WriteDSCounts(IBuffer* buffer) {
  PutU32(buffer, static_cast<uint32_t>(g_DsListTable.count));
  PutU32(buffer, static_cast<uint32_t>(g_DsStackTable.count));
  PutU32(buffer, static_cast<uint32_t>(g_DsMapTable.count));
  PutU32(buffer, static_cast<uint32_t>(g_DsQueueTable.count));
  PutU32(buffer, static_cast<uint32_t>(g_DsPriorityTable.count));
  PutU32(buffer, static_cast<uint32_t>(g_DsGridTable.count));
}

bool Debug_SetDSStackValue(int32_t handle, int32_t position, const ScriptValue& value) {
  CDS_Stack* const stack = g_DsStackTable.Get(handle);
  if (!stack || position < 0 || position >= stack->Size()) return false;
  DsCell_Store(&stack->Cells()[stack->Size() - 1 - position], value);
  return true;
}

bool Debug_SetDSPriorityValue(int32_t handle, int32_t position, const ScriptValue& value) {
  CDS_Priority* const priority = g_DsPriorityTable.Get(handle);
  if (!priority || position < 0 || position >= priority->Size()) return false;
  DsCell_Store(&priority->Values()[position], value);
  return true;
}

bool Debug_SetDSMapValue(int32_t handle, int32_t n, const ScriptValue& value) {
  CDS_Map* const map = g_DsMapTable.Get(handle);
  // The position is checked against the size before the walk, so a bad one costs nothing and
  // leaves the pair null.
  DsMapPair* const pair = map && n >= 0 && n < map->Size() ? MapPairAt(map, n) : nullptr;
  if (!pair) return false;
  // The key stays as it is; only the value is replaced.
  DsCell_Store(&pair->value, value);
  return true;
}

void Debug_WriteGlobals(IBuffer* buffer, bool flag) {
  CountedList(buffer, flag, [buffer] {
    uint32_t count = 0;
    QXObjectBase* const global = Variable_GlobalObject();
    const int slots = global ? Variable_GlobalSlotCount() : 0;
    for (int i = 0; i < slots; ++i) {
      const ScriptValue* const value = global->GetSlotDirect(i);
      // Unset slots are left out, so the entries can have gaps. That is why each carries its slot
      // number and why the count is known only after the loop.
      if (value->Kind() == VALUE_UNSET) continue;
      PutU32(buffer, static_cast<uint32_t>(i));
      Debug_WriteValue(buffer, value);
      ++count;
    }
    return count;
  });
}

void Debug_WriteInstanceList(IBuffer* buffer, bool flag) {
  CountedList(buffer, flag, [buffer] {
    uint32_t count = 0;
    // Outside a room there is no list to walk, and the section is a count of 0.
    for (const CInstance* i = g_RunRoom ? g_RunRoom->m_active.first : nullptr; i; i = i->m_roomNext) {
      PutU32(buffer, static_cast<uint32_t>(i->m_id));
      PutU32(buffer, static_cast<uint32_t>(i->m_objectIndex));
      ++count;
    }
    return count;
  });
}

// Shared by instance variables, the current locals and the locals of each call frame. A null
// object gives the same lone zero as a switched-off flag.
void Debug_WriteObjectSlots(IBuffer* buffer, QXObjectBase* object, bool flag, int32_t baseId) {
  CountedList(buffer, flag && object, [buffer, object, baseId] {
    uint32_t count = 0;
    const auto entry = [&](int32_t slot, const ScriptValue* value) {
      if (value->Kind() == VALUE_UNSET) return;
      PutU32(buffer, static_cast<uint32_t>(baseId + slot));
      Debug_WriteValue(buffer, value);
      ++count;
    };
    // An object keeps its slots either in a map or in a plain array. The map gives its own slot
    // numbers through the cursor, the array's index is the slot number, and with neither the list
    // is empty.
    if (SlotMap* const map = object->GetSlotMap()) {
      int32_t cursor = 0, slot = 0;
      while (ScriptValue** const value = map->Next(&cursor, &slot)) entry(slot, *value);
    } else if (const ScriptValue* const slots = object->SlotArray()) {
      for (int32_t i = 0; i < object->SlotCount(); ++i) entry(i, &slots[i]);
    }
    return count;
  });
}

void Debug_WriteLocals(IBuffer* buffer, bool flag, int32_t baseId) {
  VMDebugState state;
  // The state is read only when the VM filled it in; with no code running the locals are null and
  // the section is a count of 0.
  Debug_WriteObjectSlots(buffer, VM_DebugCurrentState(&state) ? state.locals : nullptr, flag, baseId);
}

void Debug_WriteInstanceVariables(IBuffer* buffer, CInstance* instance, bool flag, int32_t baseId) {
  Debug_WriteObjectSlots(buffer, instance, flag, baseId);
}

void Debug_WriteObjectProperties(IBuffer* buffer, QXObjectBase* object, bool flag) {
  const CVariableList* const properties = object ? object->PropertyMap() : nullptr;
  CountedList(buffer, flag, [buffer, properties] {
    uint32_t count = 0;
    // Walks the hash buckets and the chain in each, so the order is the table's own and not that
    // of insertion. Without a property map the condition fails at once and the count stays 0.
    for (int bucket = 0; properties && bucket < CVariableList::kBucketCount; ++bucket) {
      for (const CVariableNode* node = properties->BucketHead(bucket); node; node = node->chain) {
        if (node->key.Kind() == VALUE_STRING) {
          Debug_WriteText(buffer, ScriptValue_GetStringText(&node->key));
        } else {
          // A key that isn't a string is sent as its decimal text, so the reader finds a text in
          // both cases. The longest, -2147483648, takes 12 bytes with its zero.
          char number[24];
          std::snprintf(number, sizeof number, "%d", node->key.i32);
          Debug_WriteText(buffer, number);
        }
        Debug_WriteValue(buffer, &node->value);
        ++count;
      }
    }
    return count;
  });
}

namespace {

// The instance block's fixed fields as they go on the wire (this machine is little-endian, as
// the wire is): stored field by field straight into the reply where it has room for them all,
// so the buffer's position and size are not read again for each field and nothing is copied.
// Packed: the block starts wherever the reply has got to.
struct [[gnu::packed]] PhysicsFields {
  uint32_t active, fixedRotation;
  float rotation, linearVelocityX, linearVelocityY, speedX, speedY, positionX, positionY, angularVelocity;
  uint32_t bullet;
  float comX, comY;
  uint32_t dynamic, kinematic;
  float inertia, mass;
  uint32_t sleeping;
};
// The member order is the wire order, so moving or adding one changes what the debugger reads.
// Fields that are integers or flags take a whole word, like the reals.
struct [[gnu::packed]] InstanceFields {
  uint32_t id, objectIndex;
  float x, y, direction, friction, gravity, gravityDirection, hspeed, vspeed, speed, xprevious, yprevious;
  uint32_t spriteIndex;
  float imageAlpha, imageAngle;
  uint32_t imageBlend;
  float imageIndex;
  uint32_t imageNumber;
  float imageSpeed, imageXScale, imageYScale;
  uint32_t alarms[CInstance::kAlarmCount];
  uint32_t pathIndex;
  float pathPosition, pathPositionPrevious;
  uint32_t pathEndAction;
  float pathScale, pathSpeed, pathOrientation, xstart, ystart;
  uint32_t persistent;
  float depth;
  uint32_t visible, maskIndex, solid;
  uint32_t boxTop, boxBottom, boxLeft, boxRight;
  float spriteWidth, spriteHeight, spriteXOrigin, spriteYOrigin;
  PhysicsFields physics;  // all zero words without a body
  uint32_t timelineIndex, timelineRunning;
  float timelineSpeed, timelinePosition;
  uint32_t timelineLoop;
};
// The 79 words are 61 of the instance's own, alarms included, and the 18 of the physics part, 316
// bytes in all.
static_assert(sizeof(PhysicsFields) == 18 * 4 && sizeof(InstanceFields) == 79 * 4, "the wire's fields, unpadded");

// An instance block's physics fields, read through the physics variables.
PhysicsFields ReadPhysicsFields(CInstance& i) {
  const auto physics = [&i](PhysicsVariable which) {
    // Starts as the real 0, so a getter that succeeds without storing anything still gives 0.
    ScriptValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = VALUE_REAL;
    if (!PhysicsVariable_Get(which, &i, 0, &v)) return 0.0;
    const double number = v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL ? v.real
                          : v.Kind() == VALUE_INT32                        ? v.i32
                          : v.Kind() == VALUE_INT64                        ? static_cast<double>(v.i64)
                                                                           : 0.0;
    // The number is taken out first, because freeing may drop what the value holds.
    ScriptValue_Free(&v);
    return number;
  };
  const auto flagOf = [&](PhysicsVariable which) -> uint32_t { return physics(which) != 0.0 ? 1 : 0; };
  const auto realOf = [&](PhysicsVariable which) { return static_cast<float>(physics(which)); };
  PhysicsFields f;
  f.active = flagOf(PhysicsVariable::Active);
  f.fixedRotation = flagOf(PhysicsVariable::FixedRotation);
  f.rotation = realOf(PhysicsVariable::Rotation);
  f.linearVelocityX = realOf(PhysicsVariable::LinearVelocityX);
  f.linearVelocityY = realOf(PhysicsVariable::LinearVelocityY);
  f.speedX = realOf(PhysicsVariable::SpeedX);
  f.speedY = realOf(PhysicsVariable::SpeedY);
  f.positionX = realOf(PhysicsVariable::PositionX);
  f.positionY = realOf(PhysicsVariable::PositionY);
  f.angularVelocity = realOf(PhysicsVariable::AngularVelocity);
  f.bullet = flagOf(PhysicsVariable::Bullet);
  f.comX = realOf(PhysicsVariable::ComX);
  f.comY = realOf(PhysicsVariable::ComY);
  f.dynamic = flagOf(PhysicsVariable::Dynamic);
  f.kinematic = flagOf(PhysicsVariable::Kinematic);
  f.inertia = realOf(PhysicsVariable::Inertia);
  f.mass = realOf(PhysicsVariable::Mass);
  f.sleeping = flagOf(PhysicsVariable::Sleeping);
  return f;
}

uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }

// Must set every field: Debug_WriteInstance hands it memory that hasn't been cleared, and a field
// left out would send whatever bytes were there.
void FillInstanceFields(InstanceFields& f, CInstance& i) {
  const InstanceBox box = i.GetBoundingBox();
  f.id = Word(i.m_id);
  f.objectIndex = Word(i.m_objectIndex);
  f.x = i.m_x;
  f.y = i.m_y;
  f.direction = i.m_direction;
  f.friction = i.m_friction;
  f.gravity = i.m_gravity;
  f.gravityDirection = i.m_gravityDirection;
  f.hspeed = i.m_hspeed;
  f.vspeed = i.m_vspeed;
  f.speed = i.m_speed;
  f.xprevious = i.m_xprevious;
  f.yprevious = i.m_yprevious;
  f.spriteIndex = Word(i.m_spriteIndex);
  f.imageAlpha = i.m_imageAlpha;
  f.imageAngle = i.m_imageAngle;
  f.imageBlend = i.m_imageBlend;
  f.imageIndex = i.m_imageIndex;
  f.imageNumber = Word(i.GetImageNumber());
  f.imageSpeed = i.m_imageSpeed;
  f.imageXScale = i.m_imageXScale;
  f.imageYScale = i.m_imageYScale;
  for (int n = 0; n < CInstance::kAlarmCount; ++n) f.alarms[n] = Word(i.m_alarm[n]);
  f.pathIndex = Word(i.m_pathIndex);
  f.pathPosition = i.m_pathPosition;
  f.pathPositionPrevious = i.m_pathPositionPrevious;
  f.pathEndAction = Word(i.m_pathEndAction);
  f.pathScale = i.m_pathScale;
  f.pathSpeed = i.m_pathSpeed;
  f.pathOrientation = i.m_pathOrientation;
  f.xstart = i.m_xstart;
  f.ystart = i.m_ystart;
  f.persistent = i.m_persistent;
  f.depth = i.m_depth;
  f.visible = i.m_visible;
  f.maskIndex = Word(i.m_maskIndex);
  f.solid = i.m_solid;
  f.boxTop = Word(box.top);
  f.boxBottom = Word(box.bottom);
  f.boxLeft = Word(box.left);
  f.boxRight = Word(box.right);
  const CSprite* const sprite = Sprite_Data(i.m_spriteIndex);
  // Sizes and origins are those on screen, scaled by the instance: a sprite 32 wide at scale 2
  // gives 64, and a mirrored one at scale -1 gives -32. Without a sprite all four are 0.
  f.spriteWidth = sprite ? static_cast<float>(sprite->width) * i.m_imageXScale : 0.0f;
  f.spriteHeight = sprite ? static_cast<float>(sprite->height) * i.m_imageYScale : 0.0f;
  f.spriteXOrigin = sprite ? static_cast<float>(sprite->xOrigin) * i.m_imageXScale : 0.0f;
  f.spriteYOrigin = sprite ? static_cast<float>(sprite->yOrigin) * i.m_imageYScale : 0.0f;
  // The body's fields through the physics variables, which read nothing without a body: most
  // instances have none, and their 18 fields are then zero words, flags and reals alike.
  f.physics = i.m_physicsBody == nullptr ? PhysicsFields{} : ReadPhysicsFields(i);
  f.timelineIndex = Word(i.m_timelineIndex);
  f.timelineRunning = i.m_timelineRunning;
  f.timelineSpeed = i.m_timelineSpeed;
  f.timelinePosition = i.m_timelinePosition;
  f.timelineLoop = i.m_timelineLoop;
}

}  // namespace

// Sends the fixed block and then the counted list of the instance's variables. The two branches
// put the same bytes in the buffer and differ only in whether a copy is made.
void Debug_WriteInstance(IBuffer* buffer, CInstance* instance) {
  if (uint8_t* const room = buffer->AppendRoom(static_cast<int>(sizeof(InstanceFields)))) {
    FillInstanceFields(*new (room) InstanceFields, *instance);
  } else {
    // No room in one piece (a wrap or full buffer): built aside, then written as bytes are.
    InstanceFields f;
    FillInstanceFields(f, *instance);
    buffer->PutBytes(&f, static_cast<int>(sizeof f));
  }
  Debug_WriteInstanceVariables(buffer, instance, true, kInstanceVariableBase);
}

namespace {

void WriteArguments(IBuffer* buffer, int32_t count, const ScriptValue* args) {
  // A missing array or a negative count is sent as no arguments, which also keeps the loop from
  // reading through null.
  if (!args || count < 0) count = 0;
  PutU32(buffer, static_cast<uint32_t>(count));
  for (int32_t n = 0; n < count; ++n) Debug_WriteValue(buffer, &args[n]);
}

}  // namespace

void Debug_WriteCallStack(IBuffer* buffer, bool flag) {
  VMDebugState state;
  // The all-ones word tells a stack that was not asked for, or isn't there, from one without
  // callers, which sends its arguments and a frame count of 0.
  if (!flag || !VM_DebugCurrentState(&state)) return Missing(buffer);
  WriteArguments(buffer, state.argCount, state.args);
  CountedList(buffer, true, [buffer] {
    // The callback captures nothing and gets a bare context pointer, so the buffer and the running
    // count travel in this struct. It lives on the stack, which is enough because the count is
    // read as soon as the walk returns.
    struct Walk {
      IBuffer* buffer;
      uint32_t count;
    } walk{buffer, 0};
    VM_DebugCallFrames(
        [](const VMDebugFrame& frame, void* context) {
          auto* const w = static_cast<Walk*>(context);
          PutU64(w->buffer, Identity(frame.callerWords));
          PutU32(w->buffer, static_cast<uint32_t>(frame.returnPc));
          // An absent instance goes as id 0, here and in the VM state.
          PutU32(w->buffer, frame.self ? static_cast<uint32_t>(frame.self->m_id) : 0u);
          PutU32(w->buffer, frame.other ? static_cast<uint32_t>(frame.other->m_id) : 0u);
          WriteArguments(w->buffer, frame.argCount, frame.args);
          // The caller's own locals: each frame shows what its code saw.
          Debug_WriteObjectSlots(w->buffer, frame.locals, true, kLocalBase);
          ++w->count;
        },
        &walk);
    return walk.count;
  });
}

void Debug_WriteDrawState(IBuffer* buffer, bool flag) {
  if (!flag) return PutU32(buffer, 0);
  // The number of words that follow: 35 render states and the colour, alpha and drawing switch
  // written after them. A change to either part must change this number and, for the states, the
  // array below.
  PutU32(buffer, 38);
  uint8_t states[35 * 4];
  const int32_t bytes = GPUState_WriteForDebugger(states);
  buffer->WriteBytes(states, 1, bytes);
  PutU32(buffer, GR_Draw_DeviceColour());
  PutU32(buffer, GR_Draw_AlphaByte());
  PutU32(buffer, g_DrawingEnabled ? 1u : 0u);
}

// Writes the full reply for a paused or polled game. The flags choose the bulky sections; output,
// data structure counts and error text go every time.
void Debug_WriteVMState(IBuffer* buffer, uint32_t flags) {
  VMDebugState state;
  if (VM_DebugCurrentState(&state)) {
    PutU64(buffer, Identity(state.words));
    PutU32(buffer, static_cast<uint32_t>(state.pc));
    PutU32(buffer, state.self ? static_cast<uint32_t>(state.self->m_id) : 0u);
    PutU32(buffer, state.other ? static_cast<uint32_t>(state.other->m_id) : 0u);
    Debug_WriteLocals(buffer, flags & kDebugLocals, kLocalBase);
    // A 1 announces the instance block and a 0 says that none follows, whether because it wasn't
    // asked for or because the running code has no self.
    if ((flags & kDebugSelf) && state.self) {
      PutU32(buffer, 1);
      Debug_WriteInstance(buffer, state.self);
    } else {
      PutU32(buffer, 0);
    }
    Debug_WriteCallStack(buffer, flags & kDebugCallStack);
  } else {
    // Without running code, 64 one bits stand in place of the code's identity, and the position,
    // instances, locals and call stack are left out entirely. The reader must test for this before
    // it reads on to the globals.
    PutU64(buffer, ~uint64_t{0});
  }
  Debug_WriteGlobals(buffer, flags & kDebugGlobals);
  Debug_WriteOutput(buffer);
  Debug_WriteDSCounts(buffer);
  Debug_WriteInstanceList(buffer, flags & kDebugInstanceList);
  Debug_WriteDrawState(buffer, flags & kDebugDrawState);
  Debug_WriteSurfaceIds(buffer, flags & kDebugSurfaces);
  Debug_WriteErrorText(buffer);
}

// The short form, with no VM part and so no marker for it: three sections in the same relative
// order as in the full reply.
void Debug_WriteState(IBuffer* buffer, uint32_t flags) {
  Debug_WriteGlobals(buffer, flags & kDebugGlobals);
  Debug_WriteDSCounts(buffer);
  Debug_WriteInstanceList(buffer, flags & kDebugInstanceList);
}
