/*
 * Answers typeof, ===, == and < for script values. Loose equality settles two numbers or two
 * values of one kind at once; otherwise it converts one operand and calls itself again, so a mixed
 * pair shrinks step by step until a direct rule applies. The relational comparison turns both
 * operands into primitives first, then compares two texts by code point or anything else as
 * numbers. A conversion code of 1 becomes a TypeError here, while 2 means an exception is already
 * unwinding and is only passed on.
 */
#include "Files/javascript/Comparisons.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Properties.h"

namespace {

bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

// Callers check IsNumberKind first, since the default branch reads the real payload whatever the
// kind is. An int64 beyond 2^53 in magnitude is rounded to the nearest double.
double NumberPayload(const ScriptValue& value) {
  switch (value.Kind()) {
    case VALUE_INT32:
      return value.i32;
    case VALUE_INT64:
      return static_cast<double>(value.i64);
    default:
      return value.real;
  }
}

const char* TextOf(const ScriptValue& value) {
  const char* const text = ScriptValue_GetStringText(&value);
  return text ? text : "";
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// One UTF-8 character of one to four bytes, by its lead byte; stops at the terminator.
uint32_t NextCodePoint(const char** text) {
  const auto* p = reinterpret_cast<const unsigned char*>(*text);
  const unsigned lead = p[0];
  const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The mask drops the length marker bits of the lead byte: for three bytes 0xFF >> 4 leaves 0x0F.
  // E2 82 AC therefore starts as 2 and becomes 0x20AC after two more groups of six bits.
  uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
  int used = 1;
  for (; used < length && p[used] != 0; ++used) code = (code << 6) | (p[used] & 0x3F);
  *text += used;
  return code;
}

// Writes the payload only. The relational comparison sets the kind itself, but loose equality
// leaves that to its caller.
void Answer(ScriptValue* result, bool answer) { result->real = answer ? 1.0 : 0.0; }

ScriptValue Unset() {
  ScriptValue value{};
  value.kind = VALUE_UNSET;
  return value;
}

// Runs the comparison again on a converted operand; the converted value is released after.
int CompareConverted(ScriptValue* result, const ScriptValue* x, const ScriptValue* y, ScriptValue* converted) {
  // One of x and y points at converted, so the release has to wait until the nested comparison has
  // finished reading it.
  const int code = JS_AbstractEqualityComparison(result, x, y);
  ScriptValue_Free(converted);
  return code;
}

int ToNumberValue(ScriptValue* out, const ScriptValue* value) {
  out->real = 0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  return JS_ToNumber(out, value);
}

}  // namespace

const char* JS_TypeOfText(const ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      return "number";
    case VALUE_STRING:
      return "string";
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return "undefined";
    case VALUE_OBJECT:
      return JS_IsCallableObject(value->obj) ? "function" : "object";
    case VALUE_NULL:
      return "object";
    case VALUE_BOOL:
      return "boolean";
    default:
      return "[[unknown]]";
  }
}

bool JS_StrictEquals(const ScriptValue* left, const ScriptValue* right) {
  const uint32_t kind = left->Kind();
  // An int32 5 and a real 5.0 differ here although == calls them equal, because no conversion
  // takes place.
  if (kind != right->Kind()) return false;
  switch (kind) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_REAL:
    case VALUE_BOOL:
      return left->real == right->real;
    case VALUE_INT32:
      return left->i32 == right->i32;
    case VALUE_INT64:
      return left->i64 == right->i64;
    case VALUE_STRING:
      return std::strcmp(TextOf(*left), TextOf(*right)) == 0;
    case VALUE_OBJECT:
      // Objects are equal by identity: two objects with the same contents are different values.
      return left->obj == right->obj;
    default:
      return false;
  }
}

int JS_AbstractEqualityComparison(ScriptValue* result, const ScriptValue* x, const ScriptValue* y) {
  const uint32_t kx = x->Kind();
  const uint32_t ky = y->Kind();
  // Integer operands are numbers here as in the relational comparison.
  if (IsNumberKind(kx) && IsNumberKind(ky)) {
    Answer(result, NumberPayload(*x) == NumberPayload(*y));
    return 0;
  }
  if (kx == ky) {
    Answer(result, JS_StrictEquals(x, y));
    return 0;
  }
  if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
    Answer(result, true);
    return 0;
  }
  ScriptValue converted = Unset();
  // Both helpers fill the shared converted value. They throw for code 1 only, because with code 2
  // an exception is already on its way.
  const auto number = [&](const ScriptValue* from, const char* failure) {
    const int code = ToNumberValue(&converted, from);
    if (code == 1) JS_ThrowTypeError(failure);
    return code;
  };
  const auto primitive = [&](const ScriptValue* from, const char* failure) {
    const int code = F_JS_ToPrimitive(&converted, from, VALUE_REAL);
    if (code == 1) JS_ThrowTypeError(failure);
    return code;
  };
  constexpr const char* kRightNumber = "Failed to convert right-hand-side of == to a number.";
  constexpr const char* kLeftNumber = "Failed to convert left-hand-side of == to a number.";
  int code;
  if (IsNumberKind(kx) && ky == VALUE_STRING) {
    if ((code = number(y, kRightNumber)) != 0) return code;
    return CompareConverted(result, x, &converted, &converted);
  }
  if (kx == VALUE_STRING && IsNumberKind(ky)) {
    if ((code = number(x, kLeftNumber)) != 0) return code;
    return CompareConverted(result, &converted, y, &converted);
  }
  // Booleans become numbers before objects are looked at. For true == "1", x becomes 1.0, the
  // nested call turns "1" into 1.0, and the answer is true.
  if (kx == VALUE_BOOL) {
    if ((code = number(x, kLeftNumber)) != 0) return code;
    return CompareConverted(result, &converted, y, &converted);
  }
  if (ky == VALUE_BOOL) {
    if ((code = number(y, kRightNumber)) != 0) return code;
    return CompareConverted(result, x, &converted, &converted);
  }
  if ((kx == VALUE_STRING || IsNumberKind(kx)) && ky == VALUE_OBJECT) {
    if ((code = primitive(y, "Failed to convert right-hand-side of == to a primitive.")) != 0) return code;
    return CompareConverted(result, x, &converted, &converted);
  }
  if (kx == VALUE_OBJECT && (ky == VALUE_STRING || IsNumberKind(ky))) {
    if ((code = primitive(x, "Failed to convert left-hand-side of == to a primitive.")) != 0) return code;
    return CompareConverted(result, &converted, y, &converted);
  }
  // What is left includes undefined or null against a number, string or object, so null == 0 is
  // false without any conversion.
  Answer(result, false);
  return 0;
}

int JS_AbstractRelationalComparison(ScriptValue* result, const ScriptValue* x, const ScriptValue* y, bool leftFirst) {
  result->kind = VALUE_REAL;
  result->flags = 0;
  ScriptValue px = Unset();
  ScriptValue py = Unset();
  // Only the order of conversion changes with leftFirst. It matters because converting an object
  // can run script; px still receives x and py receives y, so the comparison itself keeps its
  // direction.
  const ScriptValue* const first = leftFirst ? x : y;
  const ScriptValue* const second = leftFirst ? y : x;
  ScriptValue* const firstOut = leftFirst ? &px : &py;
  ScriptValue* const secondOut = leftFirst ? &py : &px;
  int code = F_JS_ToPrimitive(firstOut, first, VALUE_REAL);
  if (code == 0) code = F_JS_ToPrimitive(secondOut, second, VALUE_REAL);
  // An operand that is still an object after conversion counts as a failed conversion.
  if (code == 0 && (px.Kind() == VALUE_OBJECT || py.Kind() == VALUE_OBJECT)) code = 1;
  if (code != 0) {
    ScriptValue_Free(&px);
    ScriptValue_Free(&py);
    if (code == 1) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    return code;
  }
  if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
    const char* a = TextOf(px);
    const char* b = TextOf(py);
    bool answer;
    // Prefixes are settled first: "abc" < "ab" and "ab" < "ab" are false, "ab" < "abc" is true.
    // The loop below then only meets texts that differ before either one ends.
    if (StartsWith(a, b)) {
      answer = false;
    } else if (StartsWith(b, a)) {
      answer = true;
    } else {
      // Whole code points: four-byte characters decode in full here, so U+1F600 > U+FFFF.
      answer = true;
      while (*a != 0 && *b != 0) {
        const uint32_t ca = NextCodePoint(&a);
        const uint32_t cb = NextCodePoint(&b);
        if (ca != cb) {
          answer = ca < cb;
          break;
        }
      }
    }
    Answer(result, answer);
  } else {
    // Unless both sides are strings, both are compared as numbers, so "10" < 9 is false by value
    // and not by text.
    ScriptValue nx{}, ny{};
    ToNumberValue(&nx, &px);
    ToNumberValue(&ny, &py);
    const double a = nx.real;
    const double b = ny.real;
    if (std::isnan(a) || std::isnan(b)) {
      result->i64 = 0;
      result->kind = VALUE_UNDEFINED;
    } else if (a == b || a == HUGE_VAL || b == -HUGE_VAL) {
      Answer(result, false);
    } else if (b == HUGE_VAL || a == -HUGE_VAL) {
      Answer(result, true);
    } else {
      Answer(result, a < b);
    }
  }
  // Released only now, because a and b in the text branch point into the strings these values
  // hold.
  ScriptValue_Free(&px);
  ScriptValue_Free(&py);
  return 0;
}
