#include "Files/Code/Array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/RuntimeError.h"
#include "Platform/AllocationLog.h"
#include "Platform/MemoryManager.h"

ArrayOutOfRange g_ArrayOutOfRange = {};

namespace {

// Arrays are main-thread only, so a plain count serves.
int64_t g_liveArrays = 0;

void DecodeIndex(int32_t index, int32_t* row, int32_t* column) {
  *row = index / kArrayRowStride;
  *column = index % kArrayRowStride;
}

bool IsUncounted(const ScriptValue* value) { return (value->flags & kValueFlagUncountedCopy) != 0; }

void RecordOutOfRange(const ValueArray* array, int32_t row, int32_t column) {
  g_ArrayOutOfRange.failed = 1;
  g_ArrayOutOfRange.row = row;
  g_ArrayOutOfRange.column = column;
  g_ArrayOutOfRange.rowCount = array ? array->rowCount : 0;
  g_ArrayOutOfRange.rowLength = (array && row >= 0 && row < array->rowCount) ? array->rows[row].length : -1;
}

// Grows the row table to rowCount rows (added rows empty). False, with nothing grown, when a
// bound on building leaves no room for the rows.
bool GrowRows(ValueArray* array, int32_t rowCount, int sourceLine) {
  if (rowCount <= array->rowCount) return true;
  const int64_t added = static_cast<int64_t>(rowCount) - array->rowCount;
  if (!ScriptValue_TakeBuildRoom(added * static_cast<int64_t>(sizeof(ArrayRow)), "array")) return false;
  // The memory manager hands back a zeroed block when it grows, so new rows are {0, null}.
  MemoryManager::Resize(&array->rows, static_cast<int64_t>(rowCount) * sizeof(ArrayRow), "Code_Main", sourceLine);
  array->rowCount = rowCount;
  return true;
}

// Grows a row to length cells (added cells all bytes zero: real 0). False, with nothing grown,
// when a bound on building leaves no room for the cells.
bool GrowRow(ArrayRow* row, int32_t length, int sourceLine) {
  if (length <= row->length) return true;
  const int64_t added = static_cast<int64_t>(length) - row->length;
  if (!ScriptValue_TakeBuildRoom(added * static_cast<int64_t>(sizeof(ScriptValue)), "array")) return false;
  MemoryManager::Resize(&row->cells, static_cast<int64_t>(length) * sizeof(ScriptValue), "Code_Main", sourceLine);
  row->length = length;
  return true;
}

// Makes variable (kind 2) hold an array it may write in place. A shared array it does not own
// is copied; a writer that held a counted reference gives that reference back.
void PrepareForWrite(ScriptValue* variable) {
  ValueArray* array = variable->arr;
  if (!array) {
    variable->arr = Array_Create(variable);
    variable->flags &= ~kValueFlagUncountedCopy;
    return;
  }
  if (array->owner != variable && array->refCount != 1) {
    ValueArray* copy = Array_CloneForWrite(array, variable);
    if (!IsUncounted(variable)) Array_Release(variable);
    variable->arr = copy;
    variable->flags &= ~kValueFlagUncountedCopy;  // it now holds the copy's one reference
  }
}

}  // namespace

ValueArray* Array_Create(ScriptValue* owner) {
  auto* array = static_cast<ValueArray*>(MemoryManager::Allocate(sizeof(ValueArray), "Code_Main", 398, true));
  if (!array) {
    fprintf(stderr, "ARRAY: out of memory making an array\n");
    abort();
  }
  array->refCount = 1;
  array->owner = owner;
  ++g_liveArrays;
  return array;
}

ValueArray* Array_CloneForWrite(const ValueArray* array, ScriptValue* newOwner) {
  if (!array) return nullptr;
  ValueArray* copy = Array_Create(newOwner);
  if (array->rowCount <= 0) return copy;
  copy->rows = static_cast<ArrayRow*>(
      MemoryManager::Allocate(static_cast<int64_t>(array->rowCount) * sizeof(ArrayRow), "Code_Main", 461, true));
  copy->rowCount = array->rowCount;
  for (int32_t row = 0; row < array->rowCount; ++row) {
    const ArrayRow& source = array->rows[row];
    if (source.length <= 0) continue;
    ArrayRow& target = copy->rows[row];
    // Cleared cells are real 0, which releases nothing when assigned over.
    target.cells = static_cast<ScriptValue*>(
        MemoryManager::Allocate(static_cast<int64_t>(source.length) * sizeof(ScriptValue), "Code_Main", 476, true));
    target.length = source.length;
    for (int32_t column = 0; column < source.length; ++column) target.cells[column] = source.cells[column];
  }
  return copy;
}

void Array_Release(ScriptValue* holder) {
  ValueArray* array = holder->arr;
  if (!array) return;
  --array->refCount;
  if (array->owner == holder) array->owner = nullptr;
  if (array->refCount > 0) return;
  for (int32_t row = 0; row < array->rowCount; ++row) {
    ArrayRow& cells = array->rows[row];
    for (int32_t column = 0; column < cells.length; ++column) ScriptValue_FreeToUndefined(&cells.cells[column]);
    MemoryManager::Release(cells.cells);
  }
  MemoryManager::Release(array->rows);
  MemoryManager::Release(array);
  --g_liveArrays;
  holder->arr = nullptr;
}

int64_t Array_LiveCount() { return g_liveArrays; }

const ScriptValue* Array_FindCell(const ValueArray* array, int32_t row, int32_t column) {
  if (!array || row < 0 || row >= array->rowCount || column < 0) return nullptr;
  if (column >= array->rows[row].length) return nullptr;
  return &array->rows[row].cells[column];
}

bool Variable_ReadIndexed(ScriptValue* out, ScriptValue* variable, int32_t index) {
  if (variable->Kind() != VALUE_ARRAY) {
    if (index != kArrayNoIndex) VM_RuntimeError("trying to index a variable which is not an array");
    *out = *variable;
    return true;
  }
  ValueArray* array = variable->arr;
  // An argument copy is gone when the built-in returns: it never becomes an owner.
  if (array && !array->owner && !IsUncounted(variable)) array->owner = variable;
  if (index == kArrayNoIndex) {
    *out = *variable;
    return true;
  }
  int32_t row = 0;
  int32_t column = 0;
  DecodeIndex(index, &row, &column);
  if (const ScriptValue* cell = Array_FindCell(array, row, column)) {
    *out = *cell;
    return true;
  }
  RecordOutOfRange(array, row, column);
  ScriptValue_Free(out);
  out->kind = VALUE_REAL;
  out->i64 = 0;
  return false;
}

void Variable_WriteIndexed(ScriptValue* variable, const ScriptValue* value, int32_t index) {
  if (index == kArrayNoIndex) {
    if (variable->Kind() == VALUE_ARRAY && value->Kind() == VALUE_ARRAY && value->arr && !value->arr->owner &&
        !IsUncounted(value)) {
      value->arr->owner = const_cast<ScriptValue*>(value);
    }
    *variable = *value;
    return;
  }
  if (variable->Kind() != VALUE_ARRAY) {
    ScriptValue_Free(variable);
    variable->kind = VALUE_ARRAY;
    variable->arr = nullptr;
  }
  // The value may live in the array about to be copied or released: hold it first.
  const ScriptValue held = ScriptValue_TakeReference(*value);
  PrepareForWrite(variable);
  if (!variable->arr->owner && !IsUncounted(variable)) variable->arr->owner = variable;
  Array_SetElement(variable, &held, index);
  ScriptValue dropped = held;
  dropped.flags &= ~kValueFlagUncountedCopy;
  ScriptValue_Free(&dropped);
}

ScriptValue* Variable_GetIndexedRef(ScriptValue* variable, int32_t index) {
  int32_t row = 0;
  int32_t column = 0;
  DecodeIndex(index, &row, &column);
  if (variable->Kind() != VALUE_ARRAY || !variable->arr) {
    ScriptValue_Free(variable);
    variable->kind = VALUE_ARRAY;
    variable->flags = 0;
    variable->arr = Array_Create(variable);
  } else {
    PrepareForWrite(variable);
  }
  ValueArray* array = variable->arr;
  if (row >= array->rowCount && !GrowRows(array, row + 1, 787)) return nullptr;
  if (row < 0 || column < 0) return nullptr;
  ArrayRow* cells = &array->rows[row];
  if (column >= cells->length && !GrowRow(cells, column + 1, 800)) return nullptr;
  return &cells->cells[column];
}

void Array_SetElement(ScriptValue* variable, const ScriptValue* value, int32_t index) {
  ValueArray* array = variable->arr;
  if (!array) return;
  int32_t row = 0;
  int32_t column = 0;
  DecodeIndex(index, &row, &column);
  // Growing moves cells, and value may be one of them: take its reference before.
  const ScriptValue taken = ScriptValue_TakeReference(*value);
  const bool logged = AllocationLog_IsOn();
  if (logged) MemoryManager::PushScope("Array Set Value");
  const bool grown = row < array->rowCount || GrowRows(array, row + 1, 655);
  if (!grown || row < 0 || column < 0) {
    if (logged) MemoryManager::PopScope();
    if (grown) RecordOutOfRange(array, row, column);
    ScriptValue dropped = taken;
    dropped.flags &= ~kValueFlagUncountedCopy;
    ScriptValue_Free(&dropped);
    return;
  }
  ArrayRow* cells = &array->rows[row];
  const bool fits = column < cells->length || GrowRow(cells, column + 1, 668);
  if (logged) MemoryManager::PopScope();
  if (!fits) {
    ScriptValue dropped = taken;
    dropped.flags &= ~kValueFlagUncountedCopy;
    ScriptValue_Free(&dropped);
    return;
  }
  ScriptValue_Install(&cells->cells[column], taken);
}
