#include "Files/Code/Instance.h"

#include <cstdio>

#include "Files/Support/NotBuilt.h"

CInstance::CInstance(int32_t id, int32_t objectIndex, int slotCount)
    : QXObjectBase(slotCount, VALUE_UNSET), m_id(id), m_objectIndex(objectIndex) {
  // Instance variables always live in the slot map: instances never get a slot array.
  SetKind(OBJECT_INSTANCE);
  Register();
}

CInstance::~CInstance() { Unregister(); }

CInstance* Instance_FindById(int32_t id) {
  if (id < 0) return nullptr;
  static bool said = false;
  if (!said) {
    said = true;
    std::fprintf(stderr, "INSTANCE: the instance-id table is not built yet; no instance is found by id\n");
  }
  return nullptr;
}

void Instance_DeleteAll() {
  NotBuilt_Say("INSTANCES", "the game world's instance table", "there are none to delete");
}
