#include "Files/Code/Instance.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#include "Files/Code/InstanceWorld.h"

// The instance class's core: the id table that variable targets and compiled code find
// instances in, and the number of variable slots an instance gets. What instances do in the
// world (motion, paths, collisions, saving) is the world's (Files/Object/Instance.cpp).

uint64_t g_InstanceSerial = 0;

namespace {

struct InstanceTableState {
  CHash<CInstance>* idTable = nullptr;
  int32_t variableSlotCount = 0;
};
InstanceTableState g_instances;

}  // namespace

// ---- Instance storage ----
//
// Instances live in slabs of slots a whole number of cache lines long: those made one after
// another lie one after another in memory, as they lie in the room's list, so the step's walks
// over the list read memory in order, and each slot is placed so that its instance's hot fields
// start on a line of their own. Freed slots
// are reused first. Slabs stay with the process (a room of many instances is likely to come
// back). Under AddressSanitizer every instance is its own heap block, so a stale pointer is
// still caught.
namespace {

#if defined(ENGINE_ASAN) || defined(__SANITIZE_ADDRESS__)
constexpr bool kInstanceSlabs = false;
#else
constexpr bool kInstanceSlabs = true;
#endif

constexpr size_t kLineBytes = 64;

// The lines that walks name when they fetch records ahead of themselves hold the fields they say,
// and a slot is placed so that the first of them starts a line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t LineBit(size_t offset) {
  return size_t{1} << ((offset - CInstanceLookahead::kFirstLineByte) / kLineBytes);
}
static_assert(offsetof(CInstance, m_roomNext) == CInstanceLookahead::kFirstLineByte);
static_assert(LineBit(offsetof(CInstance, m_roomNext)) == CInstanceLookahead::kLinksLine);
static_assert(LineBit(offsetof(CInstance, m_objectIndex)) == CInstanceLookahead::kLinksLine);
static_assert(LineBit(offsetof(CInstance, m_x)) == CInstanceLookahead::kMotionLine);
static_assert(LineBit(offsetof(CInstance, m_maskIndex)) == CInstanceLookahead::kMotionLine);
static_assert(LineBit(offsetof(CInstance, m_alarm)) == CInstanceLookahead::kAlarmLine);
static_assert(LineBit(offsetof(CInstance, m_alarm) + sizeof(CInstance::m_alarm) - 1) == CInstanceLookahead::kAlarmLine);
#pragma GCC diagnostic pop
constexpr size_t kInstanceSlotBytes = (sizeof(CInstance) + kLineBytes - 1) & ~(kLineBytes - 1);
constexpr size_t kInstancesPerSlab = 128;
// Where the first slot starts in a line-aligned slab: its record's first hot line on a boundary.
constexpr size_t kFirstSlotOffset = (kLineBytes - CInstanceLookahead::kFirstLineByte % kLineBytes) % kLineBytes;
static_assert(kFirstSlotOffset % alignof(CInstance) == 0);

class CInstanceSlots {
 public:
  void* Take() {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_free != nullptr) {
      void* const slot = m_free;
      m_free = *static_cast<void**>(slot);
      return slot;
    }
    if (m_fresh == m_freshEnd) {
      void* const slab = std::aligned_alloc(kLineBytes, kInstanceSlotBytes * kInstancesPerSlab + kLineBytes);
      if (slab == nullptr) return nullptr;
      m_fresh = static_cast<char*>(slab) + kFirstSlotOffset;
      m_freshEnd = m_fresh + kInstanceSlotBytes * kInstancesPerSlab;
    }
    void* const slot = m_fresh;
    m_fresh += kInstanceSlotBytes;
    return slot;
  }
  void Give(void* slot) {
    const std::lock_guard<std::mutex> hold(m_lock);
    *static_cast<void**>(slot) = m_free;
    m_free = slot;
  }

 private:
  std::mutex m_lock;
  void* m_free = nullptr;   // freed slots, linked through their first word
  char* m_fresh = nullptr;  // the newest slab's slots not yet handed out
  char* m_freshEnd = nullptr;
};

// Made on first use and never destroyed: instances may be freed during exit.
CInstanceSlots& InstanceSlots() {
  static CInstanceSlots* const slots = new CInstanceSlots;
  return *slots;
}

}  // namespace

void* CInstance::operator new(size_t size) {
  if (!kInstanceSlabs || size != sizeof(CInstance)) return ::operator new(size);
  void* const slot = InstanceSlots().Take();
  // Without a new slab the heap's own new answers, or ends the program as any allocation would;
  // its block later serves as a slot like any other.
  return slot != nullptr ? slot : ::operator new(size);
}

void CInstance::operator delete(void* p, size_t size) {
  if (p == nullptr) return;
  if (!kInstanceSlabs || size != sizeof(CInstance)) {
    ::operator delete(p);
    return;
  }
  InstanceSlots().Give(p);
}

CInstance::~CInstance() {
  // The world lets go of it first (object lists, skeleton, collision records), then the
  // collector's table; the world's part runs only where a world is installed.
  CoreWorld().InstanceDestroyed(this);
  Unregister();
  // A with-statement that is still walking a list must not be left holding this node.
  if (m_withLink.IsLinked()) m_withLink.Unlink();
}

CHash<CInstance>& Instance_IdTable() {
  if (g_instances.idTable == nullptr) g_instances.idTable = new CHash<CInstance>(kInstanceIdTableBuckets);
  return *g_instances.idTable;
}

CHash<CInstance>* Instance_IdTableIfMade() { return g_instances.idTable; }

CInstance* Instance_FindById(int32_t id) {
  if (id < 0 || g_instances.idTable == nullptr) return nullptr;
  return g_instances.idTable->Find(id);
}

void Instance_StartupIdTable() { Instance_IdTable(); }

void Instance_FreeIdTable() {
  if (g_instances.idTable == nullptr) return;
  g_instances.idTable->Clear(HASH_KEEP);
  delete g_instances.idTable;
  g_instances.idTable = nullptr;
}

void Instance_SetVariableSlotCount(int32_t count) { g_instances.variableSlotCount = count < 0 ? 0 : count; }
int32_t Instance_VariableSlotCount() { return g_instances.variableSlotCount; }
