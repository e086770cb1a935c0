// The object-model mode's value collector: a stop-the-world mark and sweep over the registered
// script objects, run between script runs.
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/Debugger.h"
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

// Accepts a null room. Instances in the deactivated list are roots as well: without the second
// walk, objects held only by their variables would stay unmarked and be recycled by the sweep.
void MarkRoom(const CRoom* room, uint8_t* marks, int length) {
  if (!room) return;
  for (CInstance* instance = room->m_active.first; instance; instance = instance->m_roomNext)
    instance->Mark(marks, length);
  for (CInstance* instance = room->m_deactivated.first; instance; instance = instance->m_roomNext)
    instance->Mark(marks, length);
}

template <typename T>
void MarkContainers(const DsHandleTable<T>& table, uint8_t* marks, int length) {
  // Slots for which Get gives null are skipped. What a live container holds counts as referenced
  // even when no script variable reaches it.
  for (int32_t i = 0; i < table.count; ++i) {
    if (const T* container = table.Get(i)) container->CollectRefs(marks, length);
  }
}

}  // namespace

// Has two uses after the same marking. With null it recycles what stayed unmarked and returns
// false; with an object it recycles nothing and answers whether that object is unreachable.
// Outside the object-model mode it returns false at once.
bool VM_CollectGarbage(QXObjectBase* object) {
  if (!g_ObjectModelMode) return false;
  ++g_CollectorPass;
  // One mark byte per registry slot, indexed by RegistryIndex; a byte still zero after marking
  // means that no root reached the slot.
  const int length = g_GCObjectTable.Capacity();
  auto* const marks = static_cast<uint8_t*>(MemoryManager::Allocate(length, __FILE__, __LINE__, true));
  QXObjectBase::BeginMarkBatch();
  if (QXObjectBase* global = Variable_GlobalObject()) global->Mark(marks, length);
  MarkRoom(g_RunRoom, marks, length);
  // A persistent room away from the screen keeps its instances, and what their variables hold.
  for (int32_t i = 0; i < Run_RoomSlotCount(); ++i) {
    const CRoom* room = Run_RoomSlot(i);
    // The running room was marked just above, so its slot is skipped here.
    if (room != g_RunRoom) MarkRoom(room, marks, length);
  }
  if (CInstance* layerScript = CLayerManager::LayerScriptInstance()) layerScript->Mark(marks, length);
  Debug_MarkRoots(marks, length);
  VM_MarkKeptLocals(marks, length);
  JS_MarkRoots(marks, length);
  MarkContainers(g_DsMapTable, marks, length);
  MarkContainers(g_DsListTable, marks, length);
  MarkContainers(g_DsStackTable, marks, length);
  MarkContainers(g_DsQueueTable, marks, length);
  MarkContainers(g_DsGridTable, marks, length);
  MarkContainers(g_DsPriorityTable, marks, length);
  // The batch has to be closed before the marks are read below.
  QXObjectBase::EndMarkBatch(marks, length);
  bool unreachable = false;
  if (object) {
    const int32_t at = object->RegistryIndex();
    // An object whose index lies outside the table is reported as reachable.
    unreachable = at >= 0 && at < length && marks[at] == 0;
  } else {
    QXObjectBase::RecycleUnmarked(marks, length);
  }
  MEM_FREE(marks);
  return unreachable;
}
