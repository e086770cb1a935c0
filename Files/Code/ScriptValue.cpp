/*
 * Implements the tagged script value: how it is copied, released, converted, printed, multiplied
 * or divided in place, and saved. Strings and arrays are counted references: assignment goes
 * through ScriptValue_TakeReference and then ScriptValue_Install, and ScriptValue_Free gives the
 * reference back, so a value must be initialised before it is assigned to. Numeric conversions
 * first resolve an array to its cell [0] and then switch on the kind found there. Printing
 * recurses through arrays under the stamps in g_valueState, which also holds the byte budget that
 * new strings draw on. Saved records are written and read by two mirrored recursive functions
 * under one depth limit.
 */
#include "Files/Code/ScriptValue.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "Files/Buffer/Crc32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Run/SaveStream.h"
#include "Platform/AllocationLog.h"
#include "Platform/MemoryManager.h"

// ---------------------------------------------------------------------------------------------
// Memory wrappers

namespace {
// VM_StrDup of a text whose length the caller has measured.
char* CopyText(const char* text, size_t length) {
  // The log state is read once, so the push and the pop stay paired even if logging is switched in
  // between.
  const bool logged = AllocationLog_IsOn();
  if (logged) MemoryManager::PushScope("string copy");
  char* copy = static_cast<char*>(MemoryManager::Allocate(static_cast<int64_t>(length) + 1, "VM_Exec", 9393, true));
  if (logged) MemoryManager::PopScope();
  // The extra byte carries the terminator over, so text must be terminated exactly at length.
  if (copy) memcpy(copy, text, length + 1);
  return copy;
}
}  // namespace

// A null text stays null instead of becoming an empty copy, so callers can still tell the two
// apart.
char* VM_StrDup(const char* text) { return text ? CopyText(text, strlen(text)) : nullptr; }

void* Code_Alloc(int64_t size) { return MemoryManager::Allocate(size, "Code_Main", 1165, false); }
void Code_Free(void* p) { MemoryManager::Release(p); }
void VM_Free(void* p) { MemoryManager::Release(p); }

// ---------------------------------------------------------------------------------------------
// Room to build

namespace {
// The value model's own state: the room left to build and the text writer's cycle guard.
struct ScriptValueState {
  // What code under a bound may still build, in bytes; kNoBuildBound: no bound.
  int64_t buildRoomLeft = kNoBuildBound;
  // Cycle guard of the text of a value: every AppendText call counts; the count at a top-level
  // call is its stamp, and an array whose stamp is not below it was printed already in this call.
  // Objects keep no stamp: those printed in this call are in a set of their own, emptied when a
  // top-level call starts.
  int32_t textCallCount = 0;
  // Counts the ScriptValue_AppendText calls now running; 0 means that the next call is a top-level
  // one.
  int32_t textDepth = 0;
  // The call count taken when the current top-level call began; array stamps are compared with it.
  int32_t textTopStamp = 0;
};
ScriptValueState g_valueState;
}  // namespace

// Any negative argument lifts the bound. The previous room is returned so that a caller can set a
// bound for one run and hand the old value back afterwards, whether it was a byte count or no
// bound.
int64_t ScriptValue_SetBuildRoom(int64_t bytes) {
  const int64_t previous = g_valueState.buildRoomLeft;
  g_valueState.buildRoomLeft = bytes < 0 ? kNoBuildBound : bytes;
  return previous;
}

int64_t ScriptValue_BuildRoom() { return g_valueState.buildRoomLeft; }

// Checks without taking anything. A request equal to the room passes: with 10 bytes left, 10 is
// accepted, while 11 raises the runtime error and gives false.
bool ScriptValue_RoomToBuild(int64_t bytes, const char* what) {
  if (g_valueState.buildRoomLeft < 0 || bytes <= g_valueState.buildRoomLeft) return true;
  VM_RuntimeError("%s : %" PRId64 " bytes would pass the %" PRId64 " bytes left to build", what, bytes,
                  g_valueState.buildRoomLeft);
  return false;
}

bool ScriptValue_TakeBuildRoom(int64_t bytes, const char* what) {
  // Without a bound the marker must stay as it is, so nothing is subtracted from it.
  if (g_valueState.buildRoomLeft < 0) return true;
  if (!ScriptValue_RoomToBuild(bytes, what)) return false;
  // Subtracted only after the check, so a refused request costs nothing: from 100, taking 40
  // leaves 60, and a following request for 70 fails with 60 still left. Releasing a string later
  // does not give its bytes back.
  g_valueState.buildRoomLeft -= bytes;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Shared strings

SharedString* SharedString_Create(const char* text) {
  auto* record = static_cast<SharedString*>(MEM_ALLOC(sizeof(SharedString)));
  if (!record) return nullptr;
  // The text is measured once, for its copy and its length.
  size_t length = text ? strlen(text) : 0;
  // Past the room a bounded run has left, the text is not kept: the string is made empty.
  if (length > 0 && !ScriptValue_TakeBuildRoom(static_cast<int64_t>(length), "string")) {
    // The refused text becomes an owned empty string, not a null one, so the record still has text
    // to read. The room is left untouched by the refusal.
    text = "";
    length = 0;
  }
  record->text = text ? CopyText(text, length) : nullptr;
  record->refCount = 1;
  record->length = static_cast<int32_t>(length);
  return record;
}

// Takes over the buffer without copying it or charging build room. The buffer must come from
// MemoryManager, because the record's release hands it back there. When null is returned the
// buffer still belongs to the caller.
SharedString* SharedString_Adopt(char* text, int32_t length) {
  auto* record = static_cast<SharedString*>(MEM_ALLOC(sizeof(SharedString)));
  if (!record) return nullptr;
  record->text = text;
  record->refCount = 1;
  record->length = length;
  return record;
}

SharedString* SharedString_WithCapacity(size_t length) {
  // The length is kept in 32 bits and the terminator needs one byte more, so INT32_MAX - 1 is the
  // longest string accepted. The test comes before the room is charged.
  if (length >= static_cast<size_t>(INT32_MAX)) return nullptr;
  if (!ScriptValue_TakeBuildRoom(static_cast<int64_t>(length), "string")) return nullptr;
  const bool logged = AllocationLog_IsOn();
  if (logged) MemoryManager::PushScope("string copy");
  auto* text = static_cast<char*>(MemoryManager::Allocate(static_cast<int64_t>(length) + 1, "VM_Exec", 9393, true));
  if (logged) MemoryManager::PopScope();
  if (!text) return nullptr;
  // The record already carries the full length, so the caller has to fill exactly that many
  // characters and keep the terminator after them.
  SharedString* const record = SharedString_Adopt(text, static_cast<int32_t>(length));
  // Adoption failed, so the buffer has no owner yet and has to be released here.
  if (!record) MemoryManager::Release(text);
  return record;
}

void SharedString::Release() {
  // Other holders remain, so only the count changes. Once the last one lets go, the text is
  // released before the record that points to it, and the caller's pointer is no longer valid.
  if (--refCount > 0) return;
  MemoryManager::Release(text);
  text = nullptr;
  length = 0;
  MemoryManager::Release(this);
}

// Drops the text whatever the reference count says. Bit 0 of deleteFlag decides whether the
// record's own memory goes too; without it the record stays behind, empty and with a count of 0.
void SharedString::DeletingDtor(int deleteFlag) {
  MemoryManager::Release(text);
  text = nullptr;
  length = 0;
  refCount = 0;
  if (deleteFlag & 1) MemoryManager::Release(this);
}

// The result is null in every case, so a holder can release and clear its pointer in one
// assignment, as ScriptValue_Free does.
SharedString* SharedString_Release(SharedString* record) {
  if (record) record->Release();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Copy and free

void ScriptValue_Free(ScriptValue* value) {
  // Only the payload is released here; kind and flags stay as they were. A caller that keeps using
  // the value must set them itself or go through ScriptValue_FreeToUndefined.
  const uint32_t kind = value->Kind();
  if (!ScriptValue_IsReleasingKind(kind)) return;
  if (value->flags & kValueFlagUncountedCopy) {
    // The dispatcher's argument copies borrow their payload: nothing here is theirs to drop.
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) value->ptr = nullptr;
    return;
  }
  switch (kind) {
    case VALUE_STRING:
      value->str = SharedString_Release(value->str);
      break;
    case VALUE_ARRAY:
      Array_Release(value);
      break;
    case VALUE_PTR:
      // Only the value that carries the ownership flag deletes the object. ScriptValue_Install
      // strips that flag from copies, so a copied pointer does not lead to a second delete.
      if ((value->flags & kValueFlagOwnsPointer) && value->ptr) {
        delete static_cast<CScriptOwnedObject*>(value->ptr);
        value->ptr = nullptr;
      }
      break;
    default:
      break;
  }
}

// Leaves the value with no payload, no flags and the undefined kind, so a later release or
// assignment finds nothing to drop. The release has to come first, because it needs the old kind,
// flags and pointer.
void ScriptValue_FreeToUndefined(ScriptValue* value) {
  ScriptValue_Free(value);
  value->i64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

void ScriptValue_SetReal(ScriptValue* value, double real) {
  // The number shares its storage with the string or array pointer, so the old payload must be
  // released before real is written.
  ScriptValue_Free(value);
  value->flags = 0;
  value->kind = VALUE_REAL;
  value->real = real;
}

// First half of an assignment: a plain copy of the fields plus one more reference on the string or
// array. The result still has the source's flags and should go to one ScriptValue_Install, which
// uses up that reference.
ScriptValue ScriptValue_TakeReference(const ScriptValue& source) {
  ScriptValue taken = source;
  switch (source.Kind()) {
    case VALUE_STRING:
      if (taken.str) ++taken.str->refCount;
      break;
    case VALUE_ARRAY:
      if (taken.arr) ++taken.arr->refCount;
      break;
    default:
      break;
  }
  return taken;
}

void ScriptValue_Install(ScriptValue* target, const ScriptValue& taken) {
  // Adds no reference of its own: the one counted in taken passes to the target. The old payload
  // goes first, while the target's fields still describe it.
  ScriptValue_Free(target);
  // Every payload is copied whole: kinds that keep none carry zeros or stale bytes that no
  // reader looks at, and a copy never reads outside the source.
  target->i64 = taken.i64;
  target->kind = taken.kind;
  // The target now holds a counted reference, so it must not keep the mark that would make
  // ScriptValue_Free skip the release.
  uint32_t flags = taken.flags & ~kValueFlagUncountedCopy;
  // The source stays responsible for deleting the object; the copy only points to it.
  if (taken.Kind() == VALUE_PTR) flags &= ~kValueFlagOwnsPointer;
  target->flags = flags;
  // The first value to receive an array without an owner becomes its owner; an array that has one
  // keeps it.
  if (taken.Kind() == VALUE_ARRAY && taken.arr && !taken.arr->owner) taken.arr->owner = target;
}

ScriptValue& ScriptValue::operator=(const ScriptValue& source) {
  if (this == &source) return *this;
  // References are taken before the target lets go, so a source held only through the
  // target (a cell of the target's own array) stays alive through the release.
  const ScriptValue taken = ScriptValue_TakeReference(source);
  ScriptValue_Install(this, taken);
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Strings

int ScriptValue_SetString(ScriptValue* value, const char* text) {
  // The old string is released before the new text is copied, so text must not point into the
  // string this value holds.
  ScriptValue_FreeToUndefined(value);
  value->kind = VALUE_STRING;
  value->flags = 0;
  value->str = SharedString_Create(text);
  // Gives 0 only when no record could be allocated. A text refused for lack of build room still
  // gives 1, with an empty string.
  return value->str ? 1 : 0;
}

// Meant for storage that holds nothing yet: the old payload is overwritten without a release, and
// flags are left for the caller to set.
ScriptValue* ScriptValue_InitString(ScriptValue* value, const char* text) {
  value->kind = VALUE_STRING;
  value->str = SharedString_Create(text);
  return value;
}

// The value takes a reference of its own, so the caller's reference remains the caller's to
// release. A null record gives a string value without text.
void ScriptValue_SetSharedString(ScriptValue* value, SharedString* record) {
  if (record) ++record->refCount;  // first, in case the value held the last reference
  ScriptValue_Free(value);
  value->flags = 0;
  value->kind = VALUE_STRING;
  value->str = record;
}

// The pointer is borrowed from the shared record and lasts only as long as that record does. Null
// comes back for other kinds, for a missing record and for a record without text.
const char* ScriptValue_GetStringText(const ScriptValue* value) {
  if (value->Kind() != VALUE_STRING || !value->str) return nullptr;
  return value->str->text;
}

// ---------------------------------------------------------------------------------------------
// Conversions

namespace {

// Arrays nested inside cell [0] are followed this deep; deeper (a cycle) is a type error.
constexpr int kMaxCellZeroDepth = 64;

int64_t TruncateToInt64(double real) { return Real_TruncateToInt64(real); }
int32_t TruncateToInt32(double real) { return Real_TruncateToInt32(real); }

// Follows an array value to its cell [0] (through nested arrays); null when the cell is missing.
// Sets *tooDeep for a chain longer than kMaxCellZeroDepth.
const ScriptValue* FollowCellZero(const ScriptValue* value, bool* tooDeep) {
  *tooDeep = false;
  for (int depth = 0; value->Kind() == VALUE_ARRAY; ++depth) {
    // Depth counts the arrays already entered, so 64 nested arrays still resolve, and a 65th is
    // reported as too deep. This also ends the walk through an array that holds itself in cell
    // [0].
    if (depth == kMaxCellZeroDepth) {
      *tooDeep = true;
      return nullptr;
    }
    if (!value->arr) return nullptr;
    value = Array_FindCell(value->arr, 0, 0);
    // A missing cell is not an error: tooDeep stays false and the conversion quietly gives 0.
    if (!value) return nullptr;
  }
  return value;
}

const char* SkipSpace(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  return text;
}

// Decimal number at the start of the text: optional sign, digits, fraction, exponent. Hex forms,
// "inf" and "nan" are not numbers here; no digits give 0.
double ParseDecimal(const char* text) {
  // First marks the end of the number by hand, then converts only that stretch. For "-12.5e3abc"
  // the sign is set aside, the stretch is "12.5e3", and the result is -12500. "0x10" stops at the
  // x and gives 0.
  const char* p = SkipSpace(text);
  bool negative = false;
  // The sign is consumed here because std::from_chars does not accept a leading plus.
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  const char* begin = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool digits = p != begin;
  if (*p == '.') {
    const char* fraction = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    // Digits on either side of the point are enough, so "5." and ".5" are numbers, while "." alone
    // gives 0.
    digits = digits || p != fraction;
  }
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // The exponent counts only when a digit follows it; otherwise p stays before the e, and "2e+"
    // reads as 2.
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  double result = 0.0;
  const auto parsed = std::from_chars(begin, p, result, std::chars_format::general);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the C reader knows which.
    result = strtod(std::string(begin, p).c_str(), nullptr);
  }
  return negative ? -result : result;
}

int64_t ParseInteger(const char* text, int base) {
  errno = 0;
  // Reading stops at the first character that is no digit of the base: "12abc" gives 12 in base
  // 10, and "ff" gives 255 in base 16. Text without digits gives 0.
  return strtoll(text, nullptr, base);  // saturates at the 64-bit limits
}

// Clamps instead of cutting off high bits: 3000000000 becomes 2147483647.
int32_t SaturateToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Resolves an array to its cell [0]; reports a chain too deep with the given conversion name.
// Returns null when the conversion should give 0.
const ScriptValue* ResolveForConversion(const ScriptValue* value, const char* name) {
  if (value->Kind() != VALUE_ARRAY) return value;
  bool tooDeep = false;
  const ScriptValue* cell = FollowCellZero(value, &tooDeep);
  // The cell is null in this case, so after the report the caller gives 0, just as for a missing
  // cell.
  if (tooDeep) VM_RuntimeError("%s argument incorrect type %d", name, static_cast<int>(VALUE_ARRAY));
  return cell;
}

}  // namespace

double ScriptValue_GetReal(const ScriptValue* value) {
  // From here on value is the resolved cell, so the switch and its error messages speak of the
  // cell's kind, not of the array's.
  value = ResolveForConversion(value, "REAL");
  if (!value) return 0.0;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A bool keeps its state in the real field, which is why the two kinds share a case here and
      // in the other conversions.
      return value->real;
    case VALUE_STRING:
      return value->str && value->str->text ? ParseDecimal(value->str->text) : 0.0;
    case VALUE_INT32:
      return value->i32;
    case VALUE_INT64:
      return static_cast<double>(value->i64);
    case VALUE_UNDEFINED:
      return 0.0;
    case VALUE_UNSET:
      VM_RuntimeError("REAL argument is unset");
      return 0.0;
    default:
      VM_RuntimeError("REAL argument incorrect type %d", static_cast<int>(value->Kind()));
      return 0.0;
  }
}

intptr_t ScriptValue_GetPtr(const ScriptValue* value) {
  value = ResolveForConversion(value, "PTR");
  if (!value) return 0;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return static_cast<intptr_t>(TruncateToInt64(value->real));
    case VALUE_STRING:
      // Pointer text is read in base 16, unlike the integer conversions: "10" gives 16 here and 10
      // in ScriptValue_GetInt64.
      return value->str && value->str->text ? static_cast<intptr_t>(ParseInteger(value->str->text, 16)) : 0;
    case VALUE_PTR:
      return reinterpret_cast<intptr_t>(value->ptr);
    case VALUE_INT32:
      return value->i32;
    case VALUE_INT64:
      return static_cast<intptr_t>(value->i64);
    case VALUE_UNDEFINED:
      return 0;
    case VALUE_UNSET:
      VM_RuntimeError("PTR argument is unset");
      return 0;
    default:
      VM_RuntimeError("PTR argument incorrect type %d", static_cast<int>(value->Kind()));
      return 0;
  }
}

int64_t ScriptValue_GetInt64(const ScriptValue* value) {
  value = ResolveForConversion(value, "I64");
  if (!value) return 0;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncateToInt64(value->real);
    case VALUE_STRING:
      // Text is parsed as an integer, not as a real that is then cut: "1e3" gives 1 here, while
      // ScriptValue_GetReal gives 1000.
      return value->str && value->str->text ? ParseInteger(value->str->text, 10) : 0;
    case VALUE_PTR:
      return static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr));
    case VALUE_INT32:
      return value->i32;
    case VALUE_INT64:
      return value->i64;
    case VALUE_UNDEFINED:
      return 0;
    case VALUE_UNSET:
      VM_RuntimeError("I64 argument is unset");
      return 0;
    default:
      VM_RuntimeError("I64 argument incorrect type %d", static_cast<int>(value->Kind()));
      return 0;
  }
}

int32_t ScriptValue_GetInt32(const ScriptValue* value) {
  value = ResolveForConversion(value, "I32");
  if (!value) return 0;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncateToInt32(value->real);
    case VALUE_STRING:
      // Numbers in text are clamped to the 32-bit range, while the 64-bit case below keeps the low
      // 32 bits: 4294967301 gives 5 as an INT64 but 2147483647 as text.
      return value->str && value->str->text ? SaturateToInt32(ParseInteger(value->str->text, 10)) : 0;
    case VALUE_PTR:
      return static_cast<int32_t>(reinterpret_cast<intptr_t>(value->ptr));
    case VALUE_INT32:
      return value->i32;
    case VALUE_INT64:
      return static_cast<int32_t>(value->i64);
    case VALUE_UNDEFINED:
      return 0;
    case VALUE_UNSET:
      VM_RuntimeError("I32 argument is unset");
      return 0;
    default:
      VM_RuntimeError("I32 argument incorrect type %d", static_cast<int>(value->Kind()));
      return 0;
  }
}

uint32_t ScriptValue_GetHash(const ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
      // The fraction is dropped, so 1.2 and 1.9 share the hash 1. Equal hashes therefore do not
      // prove equal values.
      return static_cast<uint32_t>(TruncateToInt64(value->real));
    case VALUE_STRING:
      return value->str ? CRC32_String(value->str->text) : 0;
    case VALUE_ARRAY:
      // An array is hashed by the address of its row table, not by its cells: equal contents in
      // two arrays hash apart, and the hash changes when the table moves.
      return value->arr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->arr->rows)) : 0;
    case VALUE_UNDEFINED:
      return 0;
    case VALUE_UNSET:
      VM_RuntimeError("HASH argument is unset");
      return static_cast<uint32_t>(value->i64);
    default:
      return static_cast<uint32_t>(value->i64);
  }
}

// ---------------------------------------------------------------------------------------------
// Text of a value

namespace {

std::unordered_set<const QXObjectBase*>& TextObjectsSeen() {
  // Created on first use and never deleted, so the set stays usable while other static objects are
  // being destroyed.
  static auto* const seen = new std::unordered_set<const QXObjectBase*>();
  return *seen;
}

void AppendRealText(char** cursor, char** start, int* capacity, double real) {
  char text[400];  // "%.2f" of the largest double has 309 digits before the point
  if (std::isnan(real)) {
    TextBuffer_Append(cursor, start, capacity, "NaN");
    return;
  }
  // Converting a double outside the 64-bit range to an integer is undefined, so the range is
  // tested before the cast. The upper limit is excluded because 2^63 itself does not fit.
  // Infinities fail the test and take the "%.2f" path.
  const bool inRange = real >= -9223372036854775808.0 && real < 9223372036854775808.0;
  // Whole numbers print without a fraction and the others with two decimals: 3.0 gives "3",
  // 3.14159 gives "3.14", and 1e19, past the range, gives "10000000000000000000.00".
  if (inRange && static_cast<double>(static_cast<int64_t>(real)) == real) {
    snprintf(text, sizeof text, "%lld", static_cast<long long>(static_cast<int64_t>(real)));
  } else {
    snprintf(text, sizeof text, "%.2f", real);
  }
  TextBuffer_Append(cursor, start, capacity, text);
}

void AppendArrayText(char** cursor, char** start, int* capacity, ValueArray* array) {
  // One row holding 1 and 2 comes out as "{ { 1,2 },  }"; a null array, or one already printed in
  // this call, as "{  }".
  TextBuffer_Append(cursor, start, capacity, "{ ");
  // With a top stamp of 7, an array first met at count 9 is stamped 9 and fails this test if it is
  // met again; the next top-level call has a higher stamp and prints it anew. An array that merely
  // appears twice side by side is also printed only once.
  if (array && array->visitStamp < g_valueState.textTopStamp) {
    // Stamped before its cells are printed, so an array that contains itself ends at the inner
    // occurrence.
    array->visitStamp = g_valueState.textCallCount;
    for (int32_t row = 0; row < array->rowCount; ++row) {
      TextBuffer_Append(cursor, start, capacity, "{ ");
      // The row record is read afresh each step: printing a cell cannot reshape the array,
      // but the pointer is only as good as the array's row table.
      for (int32_t column = 0; column < array->rows[row].length; ++column) {
        if (column > 0) TextBuffer_Append(cursor, start, capacity, ",");
        ScriptValue_AppendText(cursor, start, capacity, &array->rows[row].cells[column]);
      }
      TextBuffer_Append(cursor, start, capacity, " }, ");
    }
  }
  TextBuffer_Append(cursor, start, capacity, " }");
}

void AppendObjectText(char** cursor, char** start, int* capacity, QXObjectBase* object) {
  if (!object) {
    TextBuffer_Append(cursor, start, capacity, "null");
    return;
  }
  // The object is entered in the set before its text is asked for, so an object that leads back to
  // itself adds nothing the second time instead of recursing on.
  if (!TextObjectsSeen().insert(object).second) return;
  ScriptValue text;
  text.kind = VALUE_UNDEFINED;
  text.flags = 0;
  text.i64 = 0;
  if (ScriptObject_CallToString(object, &text) && text.Kind() == VALUE_STRING) {
    const char* characters = ScriptValue_GetStringText(&text);
    if (characters) TextBuffer_Append(cursor, start, capacity, characters);
  }
  // The result is released whether or not it was a usable string; anything but a string is dropped
  // without output.
  ScriptValue_FreeToUndefined(&text);
}
}  // namespace

void TextBuffer_Append(char** cursor, char** start, int* capacity, const char* text) {
  const int64_t textLength = static_cast<int64_t>(strlen(text));
  // Counts the terminator, so an empty or missing buffer has 1 byte in use.
  const int64_t used = *start ? (*cursor - *start) + 1 : 1;
  if (!*start || *capacity < used + textLength) {
    // At least doubles, which keeps many small appends cheap. With capacity 256 and 250 characters
    // stored, used is 251; adding 10 needs 261, so the buffer grows to 512.
    int64_t newCapacity = std::max<int64_t>(static_cast<int64_t>(*capacity) * 2, used + textLength + 1);
    char* block = static_cast<char*>(MemoryManager::Reallocate(*start, newCapacity, "Code_Main", 818));
    if (!block) return;  // the old text stays whole; this piece is lost with the memory
    // A new block has no text yet and is made an empty string. The cursor is then rebuilt from its
    // offset, since the block may have moved.
    if (!*start) block[0] = '\0';
    *start = block;
    *cursor = block + (used - 1);
    *capacity = static_cast<int>(newCapacity);
  }
  memcpy(*cursor, text, textLength + 1);
  *cursor += textLength;
}

void ScriptValue_AppendText(char** cursor, char** start, int* capacity, const ScriptValue* value) {
  // Unsigned step: the count may wrap after 2^32 calls without undefined behaviour.
  g_valueState.textCallCount = static_cast<int32_t>(static_cast<uint32_t>(g_valueState.textCallCount) + 1u);
  // Only a top-level call takes a new stamp and empties the object set; calls made for nested
  // cells keep both, and that is how repeats are noticed.
  if (g_valueState.textDepth == 0) {
    g_valueState.textTopStamp = g_valueState.textCallCount;
    if (!TextObjectsSeen().empty()) TextObjectsSeen().clear();
  }
  // Paired with the decrement at the end. The cases leave by break, not return: a skipped
  // decrement would make later top-level calls look nested, and they would keep an old stamp.
  ++g_valueState.textDepth;
  char text[64];
  switch (value->Kind()) {
    case VALUE_REAL:
      AppendRealText(cursor, start, capacity, value->real);
      break;
    case VALUE_STRING:
      if (value->str && value->str->text) TextBuffer_Append(cursor, start, capacity, value->str->text);
      break;
    case VALUE_ARRAY:
      AppendArrayText(cursor, start, capacity, value->arr);
      break;
    case VALUE_PTR:
      snprintf(text, sizeof text, "%p", value->ptr);
      TextBuffer_Append(cursor, start, capacity, text);
      break;
    case VALUE_INT32:
      snprintf(text, sizeof text, "%d", value->i32);
      TextBuffer_Append(cursor, start, capacity, text);
      break;
    case VALUE_INT64:
      snprintf(text, sizeof text, "%lld", static_cast<long long>(value->i64));
      TextBuffer_Append(cursor, start, capacity, text);
      break;
    case VALUE_BOOL:
      TextBuffer_Append(cursor, start, capacity, value->real == 0.0 ? "0" : "1");
      break;
    case VALUE_UNDEFINED:
      TextBuffer_Append(cursor, start, capacity, "undefined");
      break;
    case VALUE_OBJECT:
      AppendObjectText(cursor, start, capacity, value->obj);
      break;
    case VALUE_UNSET:
      VM_RuntimeError("STRING argument is unset");
      break;
    default:
      break;
  }
  --g_valueState.textDepth;
}

void TextBuilder::AppendValue(const ScriptValue* value) {
  constexpr int kFirstRenderBytes = 256;
  int renderCapacity = kFirstRenderBytes;
  // The value is rendered into a buffer of its own, because ScriptValue_AppendText may reallocate
  // the buffer it is given and grows it by other rules than the builder.
  char* renderStart = static_cast<char*>(MEM_ALLOC_CLEAR(renderCapacity));
  char* renderCursor = renderStart;
  ScriptValue_AppendText(&renderCursor, &renderStart, &renderCapacity, value);
  const int rendered = static_cast<int>(renderCursor - renderStart);

  // An empty builder has capacity 0, so the left side is -1 and a block is allocated even for an
  // empty rendering. After this call text can be read as a string.
  if (capacity - length - 1 < rendered + 1) {
    int newCapacity = capacity == 0 ? (rendered + 1) * 3 / 2 : capacity * 3 / 2;
    // Growth by half may still fall short. With capacity 9, length 5 and 20 new characters, 13 is
    // too small, so (5 + 20 + 1) * 3 / 2 = 39 is used.
    if (newCapacity - length - 1 < rendered + 1) newCapacity = (length + rendered + 1) * 3 / 2;
    char* block = static_cast<char*>(MEM_ALLOC_CLEAR(newCapacity));
    if (text) memcpy(block, text, length + 1);
    MEM_FREE(text);
    text = block;
    capacity = newCapacity;
  }
  memcpy(text + length, renderStart, rendered + 1);
  length += rendered;
  MEM_FREE(renderStart);
}

bool TextBuilder::Append(const char* bytes, int count) {
  // A negative count or a total past kTextBuilderMaxBytes is refused before anything changes, so
  // after false the builder still holds its old text.
  if (count < 0) return false;
  const int64_t needed = static_cast<int64_t>(length) + count + 1;
  if (needed > kTextBuilderMaxBytes) return false;
  if (needed > capacity) {
    int64_t grown = capacity == 0 ? (static_cast<int64_t>(count) + 1) * 3 / 2 : static_cast<int64_t>(capacity) * 3 / 2;
    // With capacity 16, length 10 and 20 more bytes, needed is 31; half as much again gives only
    // 24, so the new capacity is 46.
    if (grown < needed) grown = needed * 3 / 2;
    // The cap cannot cut below needed, which was checked against the same maximum above.
    if (grown > kTextBuilderMaxBytes) grown = kTextBuilderMaxBytes;
    char* const block = static_cast<char*>(MEM_ALLOC(grown));
    if (text) memcpy(block, text, static_cast<size_t>(length) + 1);
    MEM_FREE(text);
    text = block;
    capacity = static_cast<int>(grown);
  }
  // The bytes need no terminator, as one is written below. With a count of 0 they are not read at
  // all, so bytes may then be null.
  if (count > 0) memcpy(text + length, bytes, static_cast<size_t>(count));
  length += count;
  text[length] = 0;
  return true;
}

// Clearing all three fields returns the builder to its empty state, from which it can be filled
// again.
void TextBuilder::Free() {
  MEM_FREE(text);
  text = nullptr;
  capacity = 0;
  length = 0;
}

// ---------------------------------------------------------------------------------------------
// Compound operators

void ScriptValue_TypeError(const char* op, const ScriptValue* left, const ScriptValue* right) {
  // Both operands are rendered with the normal value printer, so the message shows contents as
  // well as kinds. AppendValue leaves text set even for an empty rendering, which the %s arguments
  // rely on.
  TextBuilder leftText;
  TextBuilder rightText;
  leftText.AppendValue(left);
  rightText.AppendValue(right);
  VM_RuntimeError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, leftText.text,
                  static_cast<int>(left->Kind()), rightText.text, static_cast<int>(right->Kind()));
  leftText.Free();
  rightText.Free();
}

namespace {
enum class CompoundOp { kDivide, kMultiply };

// The left operand's kind chooses the arithmetic and the kind of the result, and the right one is
// converted to it: INT32 7 divided by REAL 2.9 divides by 2 and gives 3. The work is done on a
// copy, so result may be the same value as either operand.
ScriptValue* CompoundAssign(CompoundOp op, ScriptValue* result, const ScriptValue* left, const ScriptValue* right) {
  ScriptValue temporary;
  // Assignment first releases what its target holds, so the temporary must be a valid undefined
  // value before left is copied into it.
  temporary.kind = VALUE_UNDEFINED;
  temporary.flags = 0;
  temporary.i64 = 0;
  temporary = *left;
  const bool divide = op == CompoundOp::kDivide;
  switch (temporary.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      const double r = ScriptValue_GetReal(right);
      // Real division has no test for zero: it follows floating-point rules and gives an infinity
      // or NaN.
      temporary.real = divide ? temporary.real / r : temporary.real * r;
      break;
    }
    case VALUE_INT32: {
      const int32_t r = ScriptValue_GetInt32(right);
      if (divide) {
        // Division by 0 gives 0; INT32_MIN / -1 wraps to INT32_MIN. Neither may fault.
        if (r == 0)
          temporary.i32 = 0;
        else if (r == -1)
          temporary.i32 = static_cast<int32_t>(0u - static_cast<uint32_t>(temporary.i32));
        else
          temporary.i32 /= r;
      } else {
        // Multiplied as unsigned because signed overflow is undefined; the result wraps to the low
        // 32 bits.
        temporary.i32 = static_cast<int32_t>(static_cast<uint32_t>(temporary.i32) * static_cast<uint32_t>(r));
      }
      break;
    }
    case VALUE_INT64: {
      const int64_t r = ScriptValue_GetInt64(right);
      if (divide) {
        // The same two special divisors as in the 32-bit case: 0 gives 0, and -1 negates with
        // wrapping.
        if (r == 0)
          temporary.i64 = 0;
        else if (r == -1)
          temporary.i64 = static_cast<int64_t>(0ull - static_cast<uint64_t>(temporary.i64));
        else
          temporary.i64 /= r;
      } else {
        temporary.i64 = static_cast<int64_t>(static_cast<uint64_t>(temporary.i64) * static_cast<uint64_t>(r));
      }
      break;
    }
    default:
      // The temporary is left unchanged here, so once the error is reported result receives a
      // plain copy of left.
      ScriptValue_TypeError(divide ? "/=" : "*=", &temporary, right);
      break;
  }
  *result = temporary;
  // result has taken its own reference by now, so the temporary's one must be given back.
  ScriptValue_FreeToUndefined(&temporary);
  return result;
}
}  // namespace

ScriptValue* ScriptValue_DivAssign(ScriptValue* result, const ScriptValue* left, const ScriptValue* right) {
  return CompoundAssign(CompoundOp::kDivide, result, left, right);
}

ScriptValue* ScriptValue_MulAssign(ScriptValue* result, const ScriptValue* left, const ScriptValue* right) {
  return CompoundAssign(CompoundOp::kMultiply, result, left, right);
}

// ---------------------------------------------------------------------------------------------
// Objects

void ScriptValue_NewObject(ScriptValue* value) {
  // Overwrites the payload without releasing it and leaves flags alone, so the value passed in
  // must hold nothing that needs a release.
  value->obj = ScriptObject_NewForValue();
  value->kind = VALUE_OBJECT;
}

// ---------------------------------------------------------------------------------------------
// Save stream records

namespace {
constexpr int kRecordKindBytes = 4;  // the smallest record: a kind word alone

// Declared ahead because ReadArrayRows and ReadRecord call each other, once per level of nesting.
bool ReadRecord(ScriptValue* value, IBuffer* buffer, int depth);

bool ReadArrayRows(ScriptValue* value, IBuffer* buffer, int depth) {
  // The array is attached to the value before any row is read. On failure it stays there partly
  // built, and ReadRecord releases it.
  ValueArray* array = Array_Create(value);
  value->arr = array;
  int32_t rowCount = 0;
  if (!SaveStream_ReadS32(buffer, &rowCount)) return false;
  // Every row needs at least its length word: a count the stream cannot hold is refused
  // before anything is sized by it.
  if (rowCount < 0 || rowCount > SaveStream_BytesLeft(buffer) / kRecordKindBytes) return false;
  if (rowCount == 0) return true;
  array->rows = static_cast<ArrayRow*>(
      MemoryManager::Allocate(static_cast<int64_t>(rowCount) * sizeof(ArrayRow), "Code_Main", 1840, true));
  array->rowCount = rowCount;
  for (int32_t row = 0; row < rowCount; ++row) {
    int32_t length = 0;
    if (!SaveStream_ReadS32(buffer, &length)) return false;
    // The same limit for cells, each of which takes at least its kind word.
    if (length < 0 || length > SaveStream_BytesLeft(buffer) / kRecordKindBytes) return false;
    if (length == 0) continue;
    array->rows[row].cells = static_cast<ScriptValue*>(
        MemoryManager::Allocate(static_cast<int64_t>(length) * sizeof(ScriptValue), "Code_Main", 1846, true));
    array->rows[row].length = length;
    for (int32_t column = 0; column < length; ++column) {
      // ReadRecord releases its target before filling it, so the new cells must hold nothing to
      // release when they get here.
      if (!ReadRecord(&array->rows[row].cells[column], buffer, depth + 1)) return false;
    }
  }
  return true;
}

bool ReadRecord(ScriptValue* value, IBuffer* buffer, int depth) {
  // Undefined is the starting point, and a false result leaves the value undefined too: each
  // failing path either has written nothing yet or releases what it built.
  ScriptValue_FreeToUndefined(value);
  int32_t kindWord = 0;
  if (!SaveStream_ReadS32(buffer, &kindWord)) return false;
  // The masked bits choose the branch, while real, string and array values store the whole word,
  // so bits outside the mask survive a save and a load.
  switch (static_cast<uint32_t>(kindWord) & kValueKindMask) {
    case VALUE_REAL: {
      double real = 0;
      if (!SaveStream_ReadF64(buffer, &real)) return false;
      value->kind = static_cast<uint32_t>(kindWord);
      value->real = real;
      return true;
    }
    case VALUE_STRING: {
      ScriptValue text;
      text.kind = VALUE_UNDEFINED;
      text.flags = 0;
      text.i64 = 0;
      const int status = buffer->Read(BUFFER_STRING, &text);
      if (status != 0 || text.Kind() != VALUE_STRING) {
        ScriptValue_FreeToUndefined(&text);
        return false;
      }
      // Copies the text, so it has to run before the scratch value that owns the original is
      // released.
      ScriptValue_SetString(value, ScriptValue_GetStringText(&text));
      ScriptValue_FreeToUndefined(&text);
      // Written after ScriptValue_SetString, which sets the bare string kind and would otherwise
      // overwrite the word read from the stream.
      value->kind = static_cast<uint32_t>(kindWord);
      return true;
    }
    case VALUE_ARRAY: {
      // Bounds the recursion on nested input. Top-level arrays have depth 0, so the deepest one
      // accepted is at kMaxSavedArrayDepth - 1, the same limit WriteRecord keeps.
      if (depth >= kMaxSavedArrayDepth) return false;
      value->kind = static_cast<uint32_t>(kindWord);
      value->flags = 0;
      value->arr = nullptr;
      if (ReadArrayRows(value, buffer, depth)) return true;
      ScriptValue_FreeToUndefined(value);
      return false;
    }
    default:
      // No payload was written: the value is undefined rather than whatever it held before.
      return true;
  }
}
}  // namespace

namespace {
void WriteRecord(const ScriptValue* value, IBuffer* buffer, int depth) {
  if (value->Kind() == VALUE_ARRAY && depth >= kMaxSavedArrayDepth) {
    // Only an array that holds itself gets this deep; the reader would refuse the record.
    SaveStream_WriteS32(buffer, VALUE_UNDEFINED);
    return;
  }
  switch (value->Kind()) {
    case VALUE_REAL:
      SaveStream_WriteS32(buffer, static_cast<int32_t>(value->kind));
      SaveStream_WriteF64(buffer, value->real);
      break;
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
      // These have no record of their own: they travel as reals holding their value.
      SaveStream_WriteS32(buffer, VALUE_REAL);
      // The kind is not restored on reading, where these come back as reals. A 64-bit integer
      // beyond 2^53 in magnitude may be rounded on the way.
      SaveStream_WriteF64(buffer, ScriptValue_GetReal(value));
      break;
    case VALUE_STRING: {
      SaveStream_WriteS32(buffer, static_cast<int32_t>(value->kind));
      const char* text = ScriptValue_GetStringText(value);
      ScriptValue scratch;
      scratch.kind = VALUE_UNDEFINED;
      scratch.flags = 0;
      scratch.i64 = 0;
      // The buffer takes its string as a script value, so the text is wrapped in a scratch one. A
      // missing text is written as an empty string.
      ScriptValue_SetString(&scratch, text ? text : "");
      buffer->Write(BUFFER_STRING, &scratch);
      ScriptValue_FreeToUndefined(&scratch);
      break;
    }
    case VALUE_ARRAY: {
      SaveStream_WriteS32(buffer, static_cast<int32_t>(value->kind));
      const ValueArray* array = value->arr;
      if (!array) {
        // A null array is written as one with no rows, so the reader gives back an empty array.
        SaveStream_WriteS32(buffer, 0);
        break;
      }
      SaveStream_WriteS32(buffer, array->rowCount);
      for (int32_t row = 0; row < array->rowCount; ++row) {
        // Each count goes ahead of what it counts, because the reader sizes its storage by it. One
        // row with one real takes four 4-byte words (array kind, 1, 1, real kind) and then 8 bytes
        // for the number.
        SaveStream_WriteS32(buffer, array->rows[row].length);
        for (int32_t column = 0; column < array->rows[row].length; ++column) {
          WriteRecord(&array->rows[row].cells[column], buffer, depth + 1);
        }
      }
      break;
    }
    default:
      // Other kinds, such as pointers and objects, leave only their kind word, and the reader
      // turns them into undefined.
      SaveStream_WriteS32(buffer, static_cast<int32_t>(value->kind));
      break;
  }
}

}  // namespace

void ScriptValue_WriteToBuffer(const ScriptValue* value, IBuffer* buffer) { WriteRecord(value, buffer, 0); }

// A false result may come after part of the record was consumed; the buffer is not moved back to
// where the record began.
bool ScriptValue_ReadFromBuffer(ScriptValue* value, IBuffer* buffer) { return ReadRecord(value, buffer, 0); }
