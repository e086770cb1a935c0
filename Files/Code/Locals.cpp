/*
 * Acquires a script call's locals object, then clears its outer scope.
 */
#include "Files/Code/Locals.h"

#include "Files/Code/ScriptObject.h"

QXObjectBase* VM_NewLocals(int slotCount) {
  QXObjectBase* const locals = QXObjectBase::Acquire(slotCount, VALUE_UNSET, true);
  locals->SetOuterScope(nullptr);
  return locals;
}
