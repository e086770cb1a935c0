#pragma once
// The script value: the one 16-byte value type of variables, arguments, results, array cells
// and container cells. Compiled game code copies, frees and tests these records inline, so
// the layout, the kind codes and the ownership rules are fixed to the byte.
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
// Flags bit 3: a pointer value that owns (and deletes on free) the object it points to.
constexpr uint32_t kValueFlagOwnsPointer = 8;
// Marks the built-in dispatcher's argument copies, which hold no counted reference; a
// counted copy (operator=) never carries it, so a writer can tell whether it holds a reference.
constexpr uint32_t kValueFlagUncountedCopy = 0x80000000u;

// A reference-counted UTF-8 string shared by values; never changed in place.
struct SharedString {
  char* text;        // NUL-terminated, from the memory manager; may be null
  int32_t refCount;  // values holding a counted reference
  int32_t length;    // bytes of text at creation

  // Count - 1; at 0 frees the text and deletes the record.
  void Release();
  // Release, then delete the record when bit 0 of deleteFlag is set.
  void DeletingDtor(int deleteFlag);
};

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
  // Counted assignment: releases the target, then copies kind, flags and payload by kind.
  ScriptValue& operator=(const ScriptValue& source);

  uint32_t Kind() const { return kind & kValueKindMask; }
};
static_assert(sizeof(ScriptValue) == 16, "compiled code relies on 16-byte values");

// True for the releasing kinds 1..4 (string, array, pointer, vec3).
inline bool ScriptValue_IsReleasingKind(uint32_t kind) { return ((kind - 1) & 0xFFFFFC) == 0; }

// Releases what the value holds; kind and flags are left for the caller.
void ScriptValue_Free(ScriptValue* value);
// Frees and leaves the value undefined (kind 5, flags 0, payload 0).
void ScriptValue_FreeToUndefined(ScriptValue* value);

void ScriptValue_SetReal(ScriptValue* value, double real);
// Returns 1, or 0 when the record cannot be made (the value is then a string without one).
int ScriptValue_SetString(ScriptValue* value, const char* text);
ScriptValue* ScriptValue_InitString(ScriptValue* value, const char* text);
void ScriptValue_SetSharedString(ScriptValue* value, SharedString* record);
SharedString* SharedString_Release(SharedString* record);
const char* ScriptValue_GetStringText(const ScriptValue* value);

double ScriptValue_GetReal(const ScriptValue* value);
intptr_t ScriptValue_GetPtr(const ScriptValue* value);
int64_t ScriptValue_GetInt64(const ScriptValue* value);
int32_t ScriptValue_GetInt32(const ScriptValue* value);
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
  void Free();
};

ScriptValue* ScriptValue_DivAssign(ScriptValue* result, const ScriptValue* left, const ScriptValue* right);
ScriptValue* ScriptValue_MulAssign(ScriptValue* result, const ScriptValue* left, const ScriptValue* right);
void ScriptValue_TypeError(const char* op, const ScriptValue* left, const ScriptValue* right);
void ScriptValue_NewObject(ScriptValue* value);

// The value record of the binary save stream.
void ScriptValue_WriteToBuffer(const ScriptValue* value, IBuffer* buffer);
void ScriptValue_ReadFromBuffer(ScriptValue* value, IBuffer* buffer);

char* VM_StrDup(const char* text);
int VM_StrNLen(const char* text, int n);
void* Code_Alloc(int64_t size);
void* Code_ReAlloc(void* p, int64_t size);
void Code_Free(void* p);
void VM_Free(void* p);
