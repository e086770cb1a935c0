/*
 * Runs a loop body once per selected instance by switching the caller's self and other. A Begin
 * function saves both pointers, sets the first self and returns the number of instances, 0 for
 * none or -1 for a selector it does not iterate. Next then supplies the remaining instances from a
 * list that ends at a null entry, and End frees that list and restores both pointers.
 */
#include "Files/Code/WithIterator.h"

#include <cstring>

#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"

namespace {

CInstance** NewList(int count, int line) {
  return static_cast<CInstance**>(MemoryManager::Allocate(static_cast<int64_t>(count) * sizeof(CInstance*),
                                                          "VM_Exec", line, true));
}

// The iteration over a list of n >= 1 instances i1..in held in list[0..n-1]: the list becomes
// {null, i1, .., in-1} and self becomes in.
int StartOver(WithIterator* it, CInstance** list, int count, CInstance** self, CInstance** other) {
  // Taken before the shift, which overwrites the last slot when count is above 1.
  CInstance* const last = list[count - 1];
  std::memmove(list + 1, list, sizeof(CInstance*) * (count - 1));
  list[0] = nullptr;
  it->list = list;
  // The cursor starts one past the end and Next steps it back. With three instances the list is
  // {null, i1, i2}: self starts as i3, Next gives i2, then i1, then meets the null.
  it->cursor = list + count;
  *other = it->savedSelf;
  *self = last;
  return count;
}

// The slot is not written here: the loop ends after one round because Next reads null from it.
int BeginSingle(WithIterator* it, int line) {
  it->list = NewList(1, line);
  it->cursor = it->list + 1;
  return 1;
}

}  // namespace

int WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t selector) {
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
      const int count = Room_ActiveInstances(nullptr, 0);
      if (count <= 0) return 0;
      CInstance** const list = NewList(count, 6830);
      const int written = Room_ActiveInstances(list, count);
      // The list is filled by a second call, so a differing count drops it; it->list is still null
      // then.
      if (written != count) {
        MEM_FREE(list);
        return 0;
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
  // Negative selectors not handled above select nothing.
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
  constexpr uint32_t kSources = kFromChangedOwn | kFromActivatedOwn | kCollectOnce;
  const int count = Object_ActiveInstances(objectIndex, kSources, nullptr, 0);
  if (count <= 0) return 0;
  CInstance** const list = NewList(count, 6728);
  if (Object_ActiveInstances(objectIndex, kSources, list, count) != count) {
    MEM_FREE(list);
    return 0;
  }
  return StartOver(it, list, count, self, other);
}

bool WithIterator_Next(WithIterator* it, CInstance** self) {
  // Once the null entry is reached the cursor rests on the list's start, so further calls keep
  // returning false.
  if (!it->list || it->cursor == it->list) return false;
  --it->cursor;
  CInstance* const next = *it->cursor;
  if (!next) return false;
  *self = next;
  return true;
}

// Restores from the saved pair, so it does not matter how far the iteration got.
void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other) {
  MEM_FREE(it->list);
  it->list = nullptr;
  it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}
