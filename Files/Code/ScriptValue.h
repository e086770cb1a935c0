#pragma once
// The script value: the one 16-byte value type of variables, arguments, results, array cells
// and container cells. Compiled game code copies, frees and tests these records inline, so
// the layout, the kind codes and the ownership rules are fixed to the byte.
#include <cstddef>
#include <cstdint>

struct SharedString;
struct ValueArray;
class QXObjectBase;
class IBuffer;

// The kind word's low 24 bits; the high 8 bits travel with copies and are ignored by tests.
enum ScriptValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_MATRIX = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0xFFFFFF,
};
constexpr uint32_t kValueKindMask = 0xFFFFFF;
// Flags bit 3: a pointer value that owns (and deletes on free) the object it points to. Only
// the value that made the object owns it: a copy (operator=) never carries the bit, so two
// values never delete one object.
constexpr uint32_t kValueFlagOwnsPointer = 8;
// Marks the built-in dispatcher's argument copies, which hold no counted reference; a
// counted copy (operator=) never carries it, so a writer can tell whether it holds a reference.
constexpr uint32_t kValueFlagUncountedCopy = 0x80000000u;

// What an owning pointer value (kind 3 with kValueFlagOwnsPointer) points at: freeing the
// value deletes the object through this virtual destructor.
class CScriptOwnedObject {
 public:
  virtual ~CScriptOwnedObject() = default;
};

// A reference-counted UTF-8 string shared by values; never changed in place.
struct SharedString {
  char* text;        // NUL-terminated, from the memory manager; may be null
  int32_t refCount;  // values holding a counted reference
  int32_t length;    // bytes of text at creation

  // Count - 1; at 0 frees the text and deletes the record.
  void Release();
  // Destroys the record whatever its count: frees the text (text null, length 0, count 0),
  // then frees the record itself when bit 0 of deleteFlag is set.
  void DeletingDtor(int deleteFlag);
};
static_assert(sizeof(SharedString) == 16, "text pointer, count, length");

// A new record {copy of text (null for null), count 1, byte length}; null when the memory
// manager cannot give the record. Under a bound on building (below), a text past the room left
// makes an empty string.
SharedString* SharedString_Create(const char* text);
// A new record {cleared text block of length + 1 bytes, count 1, length} for a text of that many
// bytes that the caller writes in place; null when the memory manager cannot give the record or
// the block, or when a bounded run has not that much room left to build (that error raised).
SharedString* SharedString_WithCapacity(size_t length);
// A new record {text, count 1, length} that takes text as its own without copying it: a
// memory-manager block holding a NUL at text[length], freed with the record. Null (text still the
// caller's) when the memory manager cannot give the record.
SharedString* SharedString_Adopt(char* text, int32_t length);

// ---- Room to build ----
// Code that must not hold the engine (a debugger's watch) runs under a bound on the bytes it
// builds: every string made and every array row and cell added takes its bytes from the room
// left, and one that does not fit is not made (a string comes out empty, an array keeps its
// size), with the run-time error "<what> : N bytes would pass the M bytes left to build".
// Builders that know a result's size before making it ask first, so nothing that large is built
// at all. Without a bound nothing is counted. Main thread only.
constexpr int64_t kNoBuildBound = -1;
// Sets the room left (kNoBuildBound, or any negative: no bound); returns the room before.
int64_t ScriptValue_SetBuildRoom(int64_t bytes);
int64_t ScriptValue_BuildRoom();
// True when bytes more may be built (always without a bound); false, with the error naming
// what, when they do not fit. Takes nothing.
bool ScriptValue_RoomToBuild(int64_t bytes, const char* what);
// The same, and takes the bytes when they fit.
bool ScriptValue_TakeBuildRoom(int64_t bytes, const char* what);

struct ScriptValue {
  // The 8-byte payload: a double (real, bool), a 64-bit integer, or a 32-bit integer or
  // whole pointer. On this 64-bit build pointers take all 8 bytes.
  union {
    double real;
    int64_t i64;
    int32_t i32;
    void* ptr;
    SharedString* str;
    ValueArray* arr;
    QXObjectBase* obj;
  };
  uint32_t flags;
  uint32_t kind;

  // Plain 16-byte copy that takes no reference: the built-in dispatcher's argument copies.
  ScriptValue(const ScriptValue&) = default;
  ScriptValue() = default;
  // Counted assignment: nothing when source is this value; otherwise releases the target and
  // copies kind, flags and payload by kind (string and array + 1 reference; an ownerless array
  // takes the target as owner). The copy never carries kValueFlagUncountedCopy, nor the
  // owning bit of a pointer value. Safe when the source lives inside what the target releases.
  ScriptValue& operator=(const ScriptValue& source);
  // Compound addition of compiled code, decided by this value's kind: real and bool add the
  // right operand read as a real (the kind is kept), int32 and int64 add it read as an integer
  // with wrap-around, a string appends the right operand's text (a right operand that is not a
  // string raises "unable to add a number to string"); other kinds raise the "+=" type error and
  // stay unchanged.
  ScriptValue& operator+=(const ScriptValue& right);

  uint32_t Kind() const { return kind & kValueKindMask; }
};
static_assert(sizeof(ScriptValue) == 16, "compiled code relies on 16-byte values");

// Truncation toward zero as the hardware does it: NaN and values out of range give the most
// negative integer of the width.
inline int64_t Real_TruncateToInt64(double real) {
  if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(real);
}
inline int32_t Real_TruncateToInt32(double real) {
  if (!(real > -2147483649.0 && real < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(real);
}

// True for the releasing kinds 1..4 (string, array, pointer, vec3).
inline bool ScriptValue_IsReleasingKind(uint32_t kind) { return ((kind - 1) & 0xFFFFFC) == 0; }

// Releases what the value holds; kind and flags are left for the caller. A string's pointer
// and a fully freed array's pointer become null. An uncounted copy (kValueFlagUncountedCopy)
// holds no reference and releases nothing.
void ScriptValue_Free(ScriptValue* value);
// Frees and leaves the value undefined (kind 5, flags 0, payload 0).
void ScriptValue_FreeToUndefined(ScriptValue* value);

// Releases the old contents; the value becomes a real with flags 0.
void ScriptValue_SetReal(ScriptValue* value, double real);
// Returns 1, or 0 when the record cannot be made (the value is then a string without one).
int ScriptValue_SetString(ScriptValue* value, const char* text);
ScriptValue* ScriptValue_InitString(ScriptValue* value, const char* text);
void ScriptValue_SetSharedString(ScriptValue* value, SharedString* record);
SharedString* SharedString_Release(SharedString* record);
const char* ScriptValue_GetStringText(const ScriptValue* value);

// Conversions to numbers. An array converts its cell [0] (0 when it is missing); the value is
// not changed. Wrong kinds raise "REAL/PTR/I64/I32 argument incorrect type %d" (or "... is
// unset") through VM_RuntimeError and give 0. Texts: decimal for REAL, I64 and I32 (I32 and
// I64 saturate), base 16 with an optional "0x" for PTR; no digits give 0. The PTR result is a
// number that callers may compare, never an address to follow.
double ScriptValue_GetReal(const ScriptValue* value);
intptr_t ScriptValue_GetPtr(const ScriptValue* value);
int64_t ScriptValue_GetInt64(const ScriptValue* value);
int32_t ScriptValue_GetInt32(const ScriptValue* value);
// The 32-bit key of the instance variable lists: CRC-32 of a string's text, low 32 bits of
// everything else (a real truncated).
uint32_t ScriptValue_GetHash(const ScriptValue* value);

// Growing NUL-terminated text; cursor points at the terminating NUL.
void TextBuffer_Append(char** cursor, char** start, int* capacity, const char* text);
void ScriptValue_AppendText(char** cursor, char** start, int* capacity, const ScriptValue* value);

// A growing text object that values render into.
struct TextBuilder {
  char* text = nullptr;
  int capacity = 0;
  int length = 0;
  void AppendValue(const ScriptValue* value);
  // Appends `count` bytes of text and keeps the whole zero-terminated. A block too small grows
  // to 1.5 x its capacity (1.5 x what is asked when empty), or to 1.5 x the whole when that is
  // still short. False, with nothing appended, when the whole would pass kTextBuilderMaxBytes.
  bool Append(const char* bytes, int count);
  void Free();
};
// The longest text a builder holds, its terminator included.
constexpr int kTextBuilderMaxBytes = 0x7FFFFFFF;

// "/=" and "*=" of compiled code: result = left op right, keeping left's kind (real, bool,
// int32, int64); other left kinds report ScriptValue_TypeError. Integer division by 0 gives 0;
// integer overflow wraps.
ScriptValue* ScriptValue_DivAssign(ScriptValue* result, const ScriptValue* left, const ScriptValue* right);
ScriptValue* ScriptValue_MulAssign(ScriptValue* result, const ScriptValue* left, const ScriptValue* right);
void ScriptValue_TypeError(const char* op, const ScriptValue* left, const ScriptValue* right);

// The three-operand arithmetic of compiled code. The result slot must hold nothing to release;
// it receives left's kind (IntAdd: a real) and the left operand is never changed. Each reads
// the right operand in the left one's representation (real, or int32 / int64 with wrap-around)
// and raises the type error with its word ("+=", "-=", "*=") for a left kind without that
// arithmetic, the result then being a copy of the left. The Int and Real forms take a constant
// right operand (IntAdd a constant left one).
ScriptValue* ScriptValue_Add(ScriptValue* result, const ScriptValue* left, const ScriptValue* right);
ScriptValue* ScriptValue_IntAdd(ScriptValue* result, int32_t left, const ScriptValue* right);
// A string left reports "unable to add a number to string"; other kinds without arithmetic pass
// through unchanged, without an error.
ScriptValue* ScriptValue_AddInt(ScriptValue* result, const ScriptValue* left, int32_t right);
ScriptValue* ScriptValue_Sub(ScriptValue* result, const ScriptValue* left, const ScriptValue* right);
ScriptValue* ScriptValue_SubInt(ScriptValue* result, const ScriptValue* left, int32_t right);
ScriptValue* ScriptValue_MulReal(ScriptValue* result, const ScriptValue* left, double right);
ScriptValue* ScriptValue_MulInt(ScriptValue* result, const ScriptValue* left, int32_t right);
// Makes the value kind 6 holding a new object with the game's instance-variable slot count;
// the old contents and the flags are not touched.
void ScriptValue_NewObject(ScriptValue* value);

// The value record of the binary save stream: kind (s32), then a real (f64) for kind 0, a text
// for kind 1, rows of records for kind 2. Bool, int32 and int64 values are written as reals.
void ScriptValue_WriteToBuffer(const ScriptValue* value, IBuffer* buffer);
// Reads one record into value (old contents released). Kinds without a payload read back as
// undefined. Returns false, leaving the value undefined, when the stream ends early or holds
// an impossible record (counts beyond the bytes left, nesting deeper than kMaxSavedArrayDepth).
bool ScriptValue_ReadFromBuffer(ScriptValue* value, IBuffer* buffer);
// Arrays nested deeper than this in a save stream are refused: each level recurses.
constexpr int kMaxSavedArrayDepth = 256;

// The two halves of a counted copy, for callers whose source may move or be released between
// them: Take adds the references (no owner change) and returns the raw record; Install releases
// the target and stores the record with operator='s flag and owner rules.
ScriptValue ScriptValue_TakeReference(const ScriptValue& source);
void ScriptValue_Install(ScriptValue* target, const ScriptValue& taken);

// Copies through the memory manager (cleared); null for null.
char* VM_StrDup(const char* text);
void* Code_Alloc(int64_t size);
void Code_Free(void* p);
void VM_Free(void* p);
