/*
 * Holds a fixed array of named getter and setter records, filled from the front, and resolves
 * numeric ids for variable access. A record's position is its id, so registration order matters
 * and records are cleared together, not singly. Reads and writes by id split the same way: low ids
 * call the record's function, higher ones reach the instance's property map or its slots.
 */
#include "Files/Variable/BuiltinVariable.h"

#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Support/MessageBox.h"
#include "Files/Variable/BuiltinVariableRegistry.h"
#include "Platform/MemoryManager.h"

namespace {

BuiltinVariable g_table[kBuiltinVariableCapacity];
int g_count = 0;

// True when the property map is the instance's sole storage; a slot array, a slot map or a
// non-zero slot count sends the access to GetSlot instead.
bool HasPropertiesOnly(const CInstance* instance) {
  return instance->PropertyMap() && !instance->SlotArray() && !instance->GetSlotMap() && instance->SlotCount() == 0;
}

ScriptValue* SlotOf(CInstance* instance, int slot) {
  if (slot < 0) return nullptr;
  // The capacity bounds the array only; an instance without one passes its non-negative slot
  // straight to GetSlot.
  if (instance->SlotArray() && slot >= instance->SlotCapacity()) return nullptr;
  return instance->GetSlot(slot);
}

}  // namespace

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter, bool flag) {
  if (g_count == kBuiltinVariableCapacity) {
    MessageBox_Show("Error", "INTERNAL ERROR: Adding too many variables", MessageBoxStyle::Plain);
    return;
  }
  BuiltinVariable& record = g_table[g_count];
  MEM_FREE(record.name);
  record.name = VM_StrDup(name);
  record.getter = getter;
  record.setter = setter;
  record.settable = setter != nullptr;
  ++g_count;
}

int Variable_BuiltIn_Find(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < g_count; ++i) {
    if (g_table[i].name && std::strcmp(g_table[i].name, name) == 0) return i;
  }
  return -1;
}

const char* Variable_BuiltIn_GetName(int index) {
  if (index < 0 || index >= g_count) return "<unknown built-in variable>";
  return g_table[index].name;
}

int Variable_BuiltIn_Count() { return g_count; }

const BuiltinVariable* Variable_BuiltIn_At(int index) {
  return index >= 0 && index < g_count ? &g_table[index] : nullptr;
}

void Variable_BuiltIn_RegisterList(const BuiltinVariableRegistration* list, int count) {
  for (int i = 0; i < count; ++i) Variable_BuiltIn_Add(list[i].name, list[i].getter, list[i].setter, true);
}

void Variable_BuiltIn_Clear() {
  // Goes over the whole capacity rather than the first g_count records, so later registrations
  // start from null names.
  for (BuiltinVariable& record : g_table) {
    MEM_FREE(record.name);
    record = {};
  }
  g_count = 0;
}

bool Variable_GetValue(CInstance* instance, int id, int32_t arrayIndex, ScriptValue* result) {
  if (id < kBuiltinVariableIdLimit) {
    if (id < 0 || id >= g_count) return false;
    return g_table[id].getter(instance, arrayIndex, result);
  }
  if (id < kVariableSlotBase || !instance) return false;
  // The map is keyed by the full id, while slots count from kVariableSlotBase, so the base is
  // subtracted on the slot path only.
  if (HasPropertiesOnly(instance)) return instance->PropertyMap()->GetById(id, arrayIndex, result);
  ScriptValue* const slot = SlotOf(instance, id - kVariableSlotBase);
  return slot && Variable_ReadIndexed(result, slot, arrayIndex);
}

bool Variable_SetValue(CInstance* instance, int id, int32_t arrayIndex, const ScriptValue* value) {
  if (id >= kBuiltinVariableIdLimit) {
    if (id < kVariableSlotBase || !instance) return false;
    if (HasPropertiesOnly(instance)) {
      instance->PropertyMap()->SetById(id, arrayIndex, value);
      return true;
    }
    ScriptValue* const slot = SlotOf(instance, id - kVariableSlotBase);
    if (!slot) return false;
    Variable_WriteIndexed(slot, value, arrayIndex);
    return true;
  }
  // Testing settable here keeps a null setter from being called.
  if (id < 0 || id >= g_count || !g_table[id].settable) return false;
  return g_table[id].setter(instance, arrayIndex, value);
}
