#pragma once
// Script arrays: the reference-counted, two-dimensional, ragged table of values behind a kind-2
// ScriptValue. Copying an array value shares the array; a value that writes into an array it
// shares and does not own first takes its own copy. Main thread only.
#include <cstdint>

#include "Files/Code/ScriptValue.h"

// One row: `length` consecutive values (null while the row is empty).
struct ArrayRow {
  int32_t length;
  ScriptValue* cells;
};

struct ValueArray {
  int32_t refCount;    // counted holders; the dispatcher's argument copies are not counted
  ArrayRow* rows;      // null while there is no row
  ScriptValue* owner;  // the value that owns the array, or null; compared, never followed
  int32_t visitStamp;  // cycle guard of the text form
  int32_t rowCount;
};

// A cell index is row * 32000 + column, decoded by truncating division (a negative index
// keeps its sign in both parts). kArrayNoIndex addresses the whole variable.
constexpr int32_t kArrayRowStride = 32000;
constexpr int32_t kArrayNoIndex = INT32_MIN;

// Written by a failed access, never cleared here: a caller that wants to know clears `failed`
// (and `notFound`, the variable accessors' flag that sits beside it) before the access and
// tests it after.
struct ArrayOutOfRange {
  uint8_t failed;
  uint8_t notFound;
  int32_t row;
  int32_t column;
  int32_t rowCount;   // 0 when the variable held no array
  int32_t rowLength;  // -1 when the addressed row does not exist
};
extern ArrayOutOfRange g_ArrayOutOfRange;

// A new empty array: count 1, the given owner (may be null). Stops the run when the memory
// manager has no block.
ValueArray* Array_Create(ScriptValue* owner);
// A copy with count 1 and the new owner: same rows and lengths, every cell a counted copy.
// The source is not touched. Null for null.
ValueArray* Array_CloneForWrite(const ValueArray* array, ScriptValue* newOwner);
// Drops the reference that `holder` has on its array (ScriptValue_Free of kind 2): clears the
// owner when it is holder, and at count 0 frees every cell, the rows and the record and sets
// holder's pointer to null.
void Array_Release(ScriptValue* holder);
// How many array records are alive. While none is, no cell can own one, so storage that moves
// has no owner to follow.
int64_t Array_LiveCount();

// Reads the whole variable (kArrayNoIndex) or one cell into out (old contents released).
// Indexing a non-array raises "trying to index a variable which is not an array" and gives the
// whole value. A missing cell gives real 0, returns false and fills g_ArrayOutOfRange.
bool Variable_ReadIndexed(ScriptValue* out, ScriptValue* variable, int32_t index);
// Plain assignment for kArrayNoIndex; otherwise makes the variable an array it may write
// (copy on write when shared) and stores a counted copy of value in the cell.
void Variable_WriteIndexed(ScriptValue* variable, const ScriptValue* value, int32_t index);
// Makes the variable an array it may write and the cell exist (new cells real 0); returns the
// cell for compiled code to change in place, or null for a negative row or column. The pointer
// is valid until the next change of that array's shape.
ScriptValue* Variable_GetIndexedRef(ScriptValue* variable, int32_t index);
// Stores a counted copy of value in the cell of the array that variable holds, growing rows and
// cells (new cells real 0); always in place. A negative row or column stores nothing and fills
// g_ArrayOutOfRange. value may be a cell of the same array.
void Array_SetElement(ScriptValue* variable, const ScriptValue* value, int32_t index);

// The cell, or null when it does not exist. Never changes the array.
const ScriptValue* Array_FindCell(const ValueArray* array, int32_t row, int32_t column);
