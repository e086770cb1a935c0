#pragma once
// The locals object of a script call.

class QXObjectBase;

// A plain script object (recycled when one is free) with slotCount unset slots in an array made
// at once and no enclosing scope; registered in GCObjectTable.
QXObjectBase* VM_NewLocals(int slotCount);
