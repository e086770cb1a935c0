#pragma once
// Instances: the script objects of the game world, with their variable slots and the two flags
// that decide whether an instance takes part in the step. This is the part the runtime core
// needs; the instance state (position, motion, sprite, events) and the id table that
// Instance_FindById searches come with the game world.
#include <cstdint>

#include "Files/Code/ScriptObject.h"

class CInstance : public QXObjectBase {
 public:
  // An instance of the object with slotCount unset variable slots (in the slot map); registered in
  // GCObjectTable for its life.
  CInstance(int32_t id, int32_t objectIndex, int slotCount);
  ~CInstance() override;

  int32_t m_id;
  int32_t m_objectIndex;
  bool m_markedForDestruction = false;
  bool m_deactivated = false;

  // Neither marked for destruction nor deactivated.
  bool IsActive() const { return !m_markedForDestruction && !m_deactivated; }
};

// The live instance with that id (negative ids give null at once), or null.
// Not built yet: the instance-id table comes with the game world.
CInstance* Instance_FindById(int32_t id);
// Deletes every instance (shutdown). Not built yet: instances are made by the game world.
void Instance_DeleteAll();
