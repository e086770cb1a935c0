#include "Files/Code/Instance.h"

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
