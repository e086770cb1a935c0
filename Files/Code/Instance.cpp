#include "Files/Code/Instance.h"

#include "Files/Support/NotBuilt.h"

uint64_t g_InstanceSerial = 0;

namespace {

CHash<CInstance>* g_idTable = nullptr;
int32_t g_variableSlotCount = 0;

}  // namespace

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool registerWithObject)
    : QXObjectBase(g_variableSlotCount, VALUE_UNSET) {
  (void)registerWithObject;
  InitDefaults(x, y);
  m_id = id;
  m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
  Register();
  SetKind(OBJECT_INSTANCE);
}

CInstance::CInstance(int32_t id, int32_t objectIndex, int slotCount) : QXObjectBase(slotCount, VALUE_UNSET) {
  InitDefaults(0.0f, 0.0f);
  m_id = id;
  m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
  Register();
  SetKind(OBJECT_INSTANCE);
}

CInstance::~CInstance() { Unregister(); }

void CInstance::InitDefaults(float x, float y) {
  m_movedLink.Reset();
  m_dirtyLink.Reset();
  m_withLink.Reset();
  m_movedLink.instance = m_dirtyLink.instance = m_withLink.instance = this;
  m_creationSerial = g_InstanceSerial;
  m_x = m_xstart = m_xprevious = x;
  m_y = m_ystart = m_yprevious = y;
  for (int32_t& alarm : m_alarm) alarm = -1;
}

CHash<CInstance>& Instance_IdTable() {
  if (g_idTable == nullptr) g_idTable = new CHash<CInstance>(kInstanceIdTableBuckets);
  return *g_idTable;
}

CInstance* Instance_FindById(int32_t id) {
  if (id < 0 || g_idTable == nullptr) return nullptr;
  return g_idTable->Find(id);
}

void Instance_DeleteAll() {
  if (g_idTable == nullptr) return;
  g_idTable->Clear(HASH_DELETE);
}

void Instance_SetVariableSlotCount(int32_t count) { g_variableSlotCount = count < 0 ? 0 : count; }
int32_t Instance_VariableSlotCount() { return g_variableSlotCount; }
