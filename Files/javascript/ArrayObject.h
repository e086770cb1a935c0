#pragma once
// The Array constructor, the array literal and Array.prototype: the generic text and editing
// methods (which work on any object through "length" and its decimal index names), the methods
// that walk an Array's element store (sort, indexOf, lastIndexOf, unshift and the iteration
// methods), and the quicksort with its two comparisons. The Array object maker, its hooks and
// the element writes are in Objects.h.
#include <cstdint>

#include "Files/Code/Function.h"

struct ScriptValue;

// Array called or constructed. One real, int32 or int64 argument is a length: a whole number in
// 0..4294967295, else RangeError "NoMessage"; a length whose store does not fit 32 bits of bytes,
// or cannot be allocated, throws RangeError "Unable to resize array". In both cases nothing is
// made. One argument of another kind is element 0; none or several are the elements (W C).
void JS_ArrayConstructor(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// "@@NewArray@@", the array literal: the arguments as elements, attributes W C E.
void F_JS_NewArray(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// The start-up step: Array.prototype, the Array constructor and the global object's "Array".
void JS_InitArray();

// Array "isArray": true for an object whose class is "Array".
void JS_ArrayIsArray(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// Array.prototype "toString": the receiver's "join" when callable, else Object.prototype's.
void JS_ArrayToString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);

// The generic methods. Text is unbounded; a receiver met again while its own text is being built
// (an array that holds itself) gives the empty text rather than recursing without end.
void JS_ArrayJoin(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayToLocaleString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayConcat(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayPop(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayPush(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayReverse(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayShift(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArraySlice(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArraySplice(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);

// The methods on the element store. Their receiver must be an Array object: any other throws
// TypeError "Array.prototype.<name> called on an object that is not an Array".
void JS_ArrayUnshift(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayIndexOf(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayLastIndexOf(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// Sorts the elements in place. The comparator sees the elements as they stood at the call: one
// that edits the array cannot pull the values from under the sort.
void JS_ArraySort(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayEvery(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArraySome(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayForEach(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayMap(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayFilter(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// reduce and reduceRight of an array without elements and without an initial value throw
// TypeError "Reduce of empty array with no initial value".
void JS_ArrayReduce(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ArrayReduceRight(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);

// A comparison of the sort: negative when a sorts before b, or one of the abort codes.
using JSSortCompare = int (*)(void* context, const ScriptValue* a, const ScriptValue* b);
constexpr int kJSSortUnwinding = -4;     // an exception is unwinding: the sort stops
constexpr int kJSSortNotConverted = -5;  // an element had no text: the sort throws
// Quicksorts values[first..last] in place, the middle value as pivot, left part before right;
// values move whole (no reference counting). The parts wait on a stack of their own, so no input
// runs the processor stack deep. 0, or the abort code the comparison gave.
int JS_QuickSortValues(ScriptValue* values, int32_t first, int32_t last, void* context, JSSortCompare compare);
// The abort code of a ToString answer: 1 (failed) kJSSortNotConverted, 2 kJSSortUnwinding, else 0.
int JS_SortAbortCode(int status);
// The comparison function called with x and y and no this: the sign of its result truncated
// toward zero (so 0.5 and -0.9 count as equal), kJSSortUnwinding when it threw,
// kJSSortNotConverted when the function is not an object. Missing elements are not handed to
// script: they sort after every other value (two of them answer 1).
int JS_CallCompareFunction(const ScriptValue* function, const ScriptValue* x, const ScriptValue* y);
// Without a comparison function: the texts compared as unsigned bytes; undefined sorts after
// every other value and missing elements after undefined (two alike answer 1).
int JS_DefaultSortCompare(const ScriptValue* x, const ScriptValue* y);
