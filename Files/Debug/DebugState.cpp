#include "Files/Debug/DebugState.h"

#include <cstdio>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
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

namespace {

struct Breakpoint {
  uint32_t saved = 0;
  uint32_t* word = nullptr;  // null: a free slot
};
Breakpoint g_breakpoints[kBreakpointSlots];

// True when the address is the first word of an instruction of a prepared unit.
bool IsInstructionStart(const uint32_t* word) {
  for (const CCode* code = Code_ListHead(); code; code = code->m_next) {
    const VMBuffer* const buffer = code->m_bytecode;
    if (!buffer || !buffer->words) continue;
    const auto at = reinterpret_cast<uintptr_t>(word), begin = reinterpret_cast<uintptr_t>(buffer->words);
    if (at < begin || at >= begin + static_cast<uintptr_t>(buffer->size)) continue;
    const auto offset = static_cast<int32_t>(at - begin);
    for (int32_t i = 0; i + 4 <= buffer->size; i += VM_InstructionLength(buffer->words[i / 4])) {
      if (i == offset) return true;
      if (i > offset) break;
    }
    return false;
  }
  return false;
}

void PutU32(IBuffer* buffer, uint32_t v) { buffer->WriteBytes(&v, 4, 1); }
void PutU64(IBuffer* buffer, uint64_t v) { buffer->WriteBytes(&v, 8, 1); }
void PutF64(IBuffer* buffer, double v) { buffer->WriteBytes(&v, 8, 1); }

constexpr int32_t kRangeLimit = 50;

// A counted list: the count's place is written as 0 first and the count over it at the end.
template <typename Body>
void CountedList(IBuffer* buffer, bool flag, Body body) {
  const int at = buffer->GetPosition();
  PutU32(buffer, 0);
  if (!flag) return;
  const uint32_t count = body();
  const int end = buffer->GetPosition();
  buffer->Seek(0, at);
  PutU32(buffer, count);
  buffer->Seek(0, end);
}

void Missing(IBuffer* buffer) { PutU32(buffer, 0xFFFFFFFFu); }

// The n-th pair of a map in iteration order, null past its end.
DsMapPair* MapPairAt(const CDS_Map* map, int32_t n) {
  DsMapPair* found = nullptr;
  int32_t i = 0;
  map->ForEach([&](DsMapPair& pair) {
    if (i++ == n) found = &pair;
  });
  return found;
}

}  // namespace

bool Breakpoint_Add(uint32_t* word) {
  Breakpoint* free = nullptr;
  for (Breakpoint& slot : g_breakpoints) {
    if (slot.word == word && word) return true;
    if (!slot.word && !free) free = &slot;
  }
  if (!free || !word || !IsInstructionStart(word)) return false;
  free->saved = *word;
  free->word = word;
  return true;
}

void Breakpoint_Remove(uint32_t* word) {
  for (Breakpoint& slot : g_breakpoints) {
    if (slot.word == word && word) slot = Breakpoint();
  }
}

void Breakpoint_ClearAll() {
  for (Breakpoint& slot : g_breakpoints) slot = Breakpoint();
}

void Breakpoint_ApplyAll() {
  for (Breakpoint& slot : g_breakpoints) {
    if (slot.word) *slot.word = kBreakWord;
  }
}

void Breakpoint_RestoreAll() {
  for (int i = kBreakpointSlots - 1; i >= 0; --i) {
    if (g_breakpoints[i].word) *g_breakpoints[i].word = g_breakpoints[i].saved;
  }
}

int Breakpoint_Count() {
  int n = 0;
  for (const Breakpoint& slot : g_breakpoints) n += slot.word != nullptr;
  return n;
}

uint32_t Breakpoint_SavedWord(const uint32_t* word) {
  for (const Breakpoint& slot : g_breakpoints) {
    if (slot.word == word && word) return slot.saved;
  }
  return 0;
}

void Debug_WriteText(IBuffer* buffer, const char* text) {
  if (!text) text = "<null>";
  const auto length = static_cast<uint32_t>(std::strlen(text) + 1);
  PutU32(buffer, length);
  buffer->WriteBytes(text, 1, length);
}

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
    case VALUE_OBJECT: {
      // An identity only: the low 32 bits of the address, sign-extended as the wire carries it.
      const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->ptr)));
      PutU64(buffer, static_cast<uint64_t>(static_cast<int64_t>(low)));
      break;
    }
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

int32_t Debug_ClampRange(IBuffer* buffer, int32_t size, int32_t* start) {
  int32_t count;
  if (*start < 0) {
    *start = 0;
    count = size <= kRangeLimit ? size : 0;
  } else {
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

bool Debug_SetDSListValue(int32_t handle, int32_t position, const ScriptValue& value) {
  CDS_List* const list = g_DsListTable.Get(handle);
  if (!list || position < 0 || position >= list->Size()) return false;
  DsCell_Store(list->GetItem(position), value);
  return true;
}

bool Debug_SetDSQueueValue(int32_t handle, int32_t position, const ScriptValue& value) {
  CDS_Queue* const queue = g_DsQueueTable.Get(handle);
  if (!queue || position < 0 || position >= queue->Size()) return false;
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
  for (int32_t i = 0; i < count; ++i) {
    Debug_WriteValue(buffer, &priority->Values()[start + i]);
    const ScriptValue& p = priority->Priorities()[start + i];
    PutF64(buffer, p.Kind() == VALUE_REAL || p.Kind() == VALUE_BOOL ? p.real : 0.0);
  }
}

void Debug_WriteDSMap(IBuffer* buffer, int32_t handle, int32_t start) {
  const CDS_Map* const map = g_DsMapTable.Get(handle);
  if (!map) return Missing(buffer);
  const int32_t count = Debug_ClampRange(buffer, map->Size(), &start);
  int32_t i = 0;
  map->ForEach([&](DsMapPair& pair) {
    if (i >= start && i < start + count) {
      Debug_WriteValue(buffer, &pair.key);
      Debug_WriteValue(buffer, &pair.value);
    }
    ++i;
  });
}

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
  DsMapPair* const pair = map && n >= 0 && n < map->Size() ? MapPairAt(map, n) : nullptr;
  if (!pair) return false;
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
    for (const CInstance* i = g_RunRoom ? g_RunRoom->m_active.first : nullptr; i; i = i->m_roomNext) {
      PutU32(buffer, static_cast<uint32_t>(i->m_id));
      PutU32(buffer, static_cast<uint32_t>(i->m_objectIndex));
      ++count;
    }
    return count;
  });
}

void Debug_WriteOwnState(IBuffer*, int, bool) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "DEBUG: the remote debugger's own state blocks are not built yet; none is written\n");
}
