// The object-model mode's value collector: a stop-the-world mark and sweep over the registered
// script objects, run between script runs.
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Layer/LayerManager.h"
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
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Startup.h"
#include "Platform/MemoryManager.h"

namespace {

void MarkRoom(const CRoom* room, uint8_t* marks, int length) {
  if (!room) return;
  for (CInstance* instance = room->m_active.first; instance; instance = instance->m_roomNext)
    instance->Mark(marks, length);
  for (CInstance* instance = room->m_deactivated.first; instance; instance = instance->m_roomNext)
    instance->Mark(marks, length);
}

template <typename T>
void MarkContainers(const DsHandleTable<T>& table, uint8_t* marks, int length) {
  for (int32_t i = 0; i < table.count; ++i) {
    if (const T* container = table.Get(i)) container->CollectRefs(marks, length);
  }
}

}  // namespace

bool VM_CollectGarbage(QXObjectBase* object) {
  if (!g_ObjectModelMode) return false;
  ++g_CollectorPass;
  const int length = g_GCObjectTable.Capacity();
  auto* const marks = static_cast<uint8_t*>(MemoryManager::Allocate(length, __FILE__, __LINE__, true));
  if (QXObjectBase* global = Variable_GlobalObject()) global->Mark(marks, length);
  MarkRoom(g_RunRoom, marks, length);
  // A persistent room away from the screen keeps its instances, and what their variables hold.
  for (int32_t i = 0; i < Run_RoomSlotCount(); ++i) {
    const CRoom* room = Run_RoomSlot(i);
    if (room != g_RunRoom) MarkRoom(room, marks, length);
  }
  if (CInstance* layerScript = CLayerManager::LayerScriptInstance()) layerScript->Mark(marks, length);
  VM_MarkKeptLocals(marks, length);
  JS_MarkRoots(marks, length);
  MarkContainers(g_DsMapTable, marks, length);
  MarkContainers(g_DsListTable, marks, length);
  MarkContainers(g_DsStackTable, marks, length);
  MarkContainers(g_DsQueueTable, marks, length);
  MarkContainers(g_DsGridTable, marks, length);
  MarkContainers(g_DsPriorityTable, marks, length);
  bool unreachable = false;
  if (object) {
    const int32_t at = object->RegistryIndex();
    unreachable = at >= 0 && at < length && marks[at] == 0;
  } else {
    // The objects lie apart on the heap: each is fetched some entries before the sweep reaches
    // it, and its slot array (which Recycle empties) half as far ahead.
    constexpr int32_t kAhead = 16;
    for (int32_t i = 0; i < length; ++i) {
      if (i + kAhead < length && marks[i + kAhead] == 0) {
        if (const QXObjectBase* const later = g_GCObjectTable.At(i + kAhead)) __builtin_prefetch(later);
      }
      if (i + kAhead / 2 < length && marks[i + kAhead / 2] == 0) {
        const QXObjectBase* const later = g_GCObjectTable.At(i + kAhead / 2);
        if (later != nullptr && later->SlotArray() != nullptr) __builtin_prefetch(later->SlotArray());
      }
      QXObjectBase* const candidate = g_GCObjectTable.At(i);
      // Instances belong to their rooms, which delete them; the sweep leaves them alone.
      if (marks[i] || !candidate || candidate->Kind() == OBJECT_INSTANCE) continue;
      QXObjectBase::Recycle(candidate);
    }
  }
  MEM_FREE(marks);
  return unreachable;
}
