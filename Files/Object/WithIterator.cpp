/*
 * Collects the instances a with-statement selects into an array, then hands them out from the
 * back. Begin saves self and other, picks the instances by selector and sets up the first run;
 * Next walks a cursor down to a null entry; End frees the array and puts self and other back. For
 * an object index the instances first pass through one global linked list, which removes
 * duplicates, and are then drained into the array. The array is a snapshot, so instances the body
 * creates are not visited.
 */
#include "Files/Object/WithIterator.h"

#include <cstring>

#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Platform/MemoryManager.h"

namespace {

// The with-list's sentinel head: the list is circular through it, and a node on the list has it
// as its owner.
InstanceLink g_withHead = {&g_withHead, &g_withHead, nullptr, nullptr};

// Pending tables can have empty slots, hence the null check. IsDescendantOf does not count the
// object itself, so its own instances are matched by index.
void AddPending(const CPendingInstanceList& table, int32_t objectIndex, bool family) {
  for (CInstance* const instance : table) {
    if (instance == nullptr || !instance->IsActive()) continue;
    const bool own = instance->m_objectIndex == objectIndex;
    if (own || (family && instance->m_object != nullptr && instance->m_object->IsDescendantOf(objectIndex))) {
      WithList_Append(instance);
    }
  }
}

CInstance** NewList(int count, int line) {
  return static_cast<CInstance**>(
      MemoryManager::Allocate(static_cast<int64_t>(count) * sizeof(CInstance*), "VM_Exec", line, true));
}

// The iteration over a list of n >= 1 instances i1..in held in list[0..n-1]: the list becomes
// {null, i1, .., in-1} and self becomes in.
int StartOver(WithIterator* it, CInstance** list, int count, CInstance** self, CInstance** other) {
  CInstance* const last = list[count - 1];
  // The last instance goes straight to self, which frees a slot for the end marker without a
  // larger block. With {a, b, c}, self becomes c and the list {null, a, b}; the cursor starts past
  // b, so Next gives b, then a, then reads the null and stops.
  std::memmove(list + 1, list, sizeof(CInstance*) * (count - 1));
  list[0] = nullptr;
  it->list = list;
  it->cursor = list + count;
  *other = it->savedSelf;
  *self = last;
  return count;
}

int BeginSingle(WithIterator* it, int line) {
  // The single entry is not written here and has to be null: the first Next steps onto it and ends
  // the loop after one run.
  it->list = NewList(1, line);
  it->cursor = it->list + 1;
  return 1;
}

}  // namespace

int WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t selector) {
  // Saved before any selector is looked at, so End can restore self and other even when nothing
  // was selected.
  it->savedSelf = *self;
  it->savedOther = *other;
  it->list = nullptr;
  it->cursor = nullptr;
  switch (selector) {
    case kSelectSelf:
    case kSelectBuiltin:
      BeginSingle(it, 6792);
      *other = it->savedSelf;
      return 1;
    case kSelectOther:
      BeginSingle(it, 6802);
      *self = it->savedOther;
      *other = it->savedSelf;
      return 1;
    case kSelectAll: {
      if (g_RunRoom == nullptr) return 0;
      int count = 0;
      for (CInstance* instance = g_RunRoom->m_active.first; instance; instance = instance->m_roomNext) {
        if (instance->IsActive()) ++count;
      }
      if (count <= 0) return 0;
      // The array is sized by a first pass and filled by a second with the same test; the written
      // < count bound keeps the fill inside it.
      CInstance** const list = NewList(count, 6830);
      int written = 0;
      for (CInstance* instance = g_RunRoom->m_active.first; instance && written < count;
           instance = instance->m_roomNext) {
        if (instance->IsActive()) list[written++] = instance;
      }
      return StartOver(it, list, count, self, other);
    }
    case kSelectNoone:
    case kSelectGlobal:
    case kSelectLocal:
      return -1;
    default:
      break;
  }
  if (selector < 0) return 0;
  if (selector < kFirstInstanceId) return WithIterator_BeginObject(it, self, other, selector);
  CInstance* const instance = Instance_FindById(selector);
  if (!instance || !instance->IsActive()) return 0;
  BeginSingle(it, 6885);
  *other = it->savedSelf;
  *self = instance;
  return 1;
}

int WithIterator_BeginObject(WithIterator* it, CInstance** self, CInstance** other, int32_t objectIndex) {
  it->savedSelf = *self;
  it->savedOther = *other;
  it->list = nullptr;
  it->cursor = nullptr;
  if (!Object_Data(objectIndex)) return 0;
  WithList_Clear();
  WithList_AddObjectInstances(objectIndex);
  // With family false, pending instances of descendant objects are left out, although the object's
  // own list does include descendants.
  WithList_AddChangedInstances(objectIndex, false);
  WithList_AddActivatedInstances(objectIndex, false);
  // Counted before the drain, because the array needs its size and draining empties the list.
  const int count = WithList_Count();
  if (count <= 0) return 0;
  CInstance** const list = NewList(count, 6728);
  WithList_Drain(list, count);
  return StartOver(it, list, count, self, other);
}

bool WithIterator_Next(WithIterator* it, CInstance** self) {
  // Once the cursor has reached the null entry, further calls keep returning false instead of
  // stepping below the array.
  if (!it->list || it->cursor == it->list) return false;
  --it->cursor;
  CInstance* const next = *it->cursor;
  if (!next) return false;
  *self = next;
  return true;
}

void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other) {
  MEM_FREE(it->list);
  it->list = nullptr;
  it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}

// ---- The with-list ----

void WithList_Clear() {
  while (g_withHead.next != &g_withHead) g_withHead.next->Unlink();
  g_withHead.Reset();
}

bool WithList_Append(CInstance* instance) {
  InstanceLink& node = instance->m_withLink;
  const bool wasLinked = node.owner == &g_withHead;
  // Moving a linked node to the tail keeps each instance on the list once, at its latest place:
  // with a, b listed and a also pending, the order becomes b, a, and the body runs with a first.
  if (wasLinked) node.Unlink();
  node.previous = g_withHead.previous;
  node.next = &g_withHead;
  g_withHead.previous->next = &node;
  g_withHead.previous = &node;
  node.owner = &g_withHead;
  return wasLinked;
}

void WithList_AddObjectInstances(int32_t objectIndex) {
  const CObjectResource* const object = Object_Data(objectIndex);
  if (object == nullptr) return;
  for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) {
    if (node->item->IsActive()) WithList_Append(node->item);
  }
}

void WithList_AddChangedInstances(int32_t objectIndex, bool family) {
  AddPending(PendingChangeTable, objectIndex, family);
}

void WithList_AddActivatedInstances(int32_t objectIndex, bool family) {
  AddPending(PendingActivationTable, objectIndex, family);
}

int WithList_Count() {
  int count = 0;
  for (const InstanceLink* node = g_withHead.next; node != &g_withHead; node = node->next) ++count;
  return count;
}

int WithList_Drain(CInstance** out, int capacity) {
  int count = 0;
  while (g_withHead.next != &g_withHead) {
    InstanceLink* const node = g_withHead.next;
    // Instances beyond capacity are still unlinked and counted, just not written.
    if (count < capacity) out[count] = node->instance;
    ++count;
    node->Unlink();
  }
  g_withHead.Reset();
  return count;
}
