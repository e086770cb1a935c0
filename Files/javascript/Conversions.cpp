/*
 * Converts script values to text, 32-bit integers, whole numbers, booleans and primitives. The
 * integer conversions share one path: NumberOf obtains a double, Low32Bits or a truncation shapes
 * it, and the result is written only when the conversion succeeded. Text conversion of an object
 * first asks for a primitive and then converts that. The default-value routine supplies primitives
 * by calling the object's own valueOf and toString, so it can run script and may return with an
 * exception unwinding.
 */
#include "Files/javascript/Conversions.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/javascript/NumberText.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Properties.h"

namespace {

// The old content is released before the new text is stored, so text must not point into the
// string that result holds. Resetting the kind keeps the released reference from being seen again.
void SetText(ScriptValue* result, const char* text) {
  ScriptValue_Free(result);
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
  ScriptValue_SetString(result, text);
}

void SetNumber(ScriptValue* result, double number) {
  ScriptValue_Free(result);
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = number;
}

void NumberText(ScriptValue* result, double number) {
  char text[256];
  if (std::isnan(number)) {
    SetText(result, "NaN");
  } else if (std::isinf(number)) {
    SetText(result, number < 0 ? "-Infinity" : "Infinity");
  } else if (number == 0.0) {
    // Both zeros compare equal to 0.0, so negative zero loses its sign in the text.
    SetText(result, "0");
  } else {
    SetText(result, NumberToText(text, number, 0, sizeof text) ? text : "NaN");
  }
}

// ToNumber as a double; NaN when the value has no number.
int NumberOf(const ScriptValue* value, double* number) {
  ScriptValue converted{};
  converted.kind = VALUE_REAL;
  // Starting from NaN means that a conversion which writes nothing reads as "not a number" rather
  // than as 0.
  converted.real = std::numeric_limits<double>::quiet_NaN();
  const int code = JS_ToNumber(&converted, value);
  *number = converted.Kind() == VALUE_REAL ? converted.real : std::numeric_limits<double>::quiet_NaN();
  return code;
}

// The low 32 bits of a finite number truncated toward zero; magnitudes of 2^63 and more give 0.
uint32_t Low32Bits(double number) {
  const double truncated = std::trunc(number);
  // Casting a double outside the int64 range is undefined in C++, so such magnitudes are cut off
  // before the cast below.
  if (!std::isfinite(truncated) || std::fabs(truncated) >= 9223372036854775808.0) return 0;
  // Going through int64 wraps negatives modulo 2^32: -1.5 truncates to -1 and gives 4294967295,
  // while 4294967301 gives 5.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(truncated)));
}

}  // namespace

int JS_ToString(ScriptValue* result, const ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
      NumberText(result, value->real);
      return 0;
    case VALUE_INT32:
      NumberText(result, value->i32);
      return 0;
    case VALUE_INT64:
      NumberText(result, static_cast<double>(value->i64));
      return 0;
    case VALUE_STRING:
      // Result and value may be the same object, in which case the text is already in place.
      if (result != value) *result = *value;
      return 0;
    case VALUE_UNDEFINED:
      SetText(result, "undefined");
      return 0;
    case VALUE_NULL:
      SetText(result, "null");
      return 0;
    case VALUE_BOOL:
      SetText(result, value->real == 0.0 ? "false" : "true");
      return 0;
    case VALUE_OBJECT: {
      ScriptValue primitive{};
      primitive.kind = VALUE_UNSET;
      const int code = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
      if (code != 0) {
        ScriptValue_Free(&primitive);
        return code;
      }
      // A primitive that is still an object is reported as a failure, which also keeps this call
      // from recursing on objects without end.
      const int text = primitive.Kind() == VALUE_OBJECT ? 1 : JS_ToString(result, &primitive);
      ScriptValue_Free(&primitive);
      return text;
    }
    default:
      SetText(result, "[[unknown]]");
      return 0;
  }
}

int JS_ToUint32(ScriptValue* result, const ScriptValue* value) {
  double number = 0;
  const int code = NumberOf(value, &number);
  if (code != 0) return code;
  SetNumber(result, Low32Bits(number));
  return 0;
}

int JS_ToInt32(ScriptValue* result, const ScriptValue* value) {
  double number = 0;
  const int code = NumberOf(value, &number);
  if (code != 0) return code;
  // The same 32 bits read as signed: 3000000000 becomes -1294967296.
  SetNumber(result, static_cast<int32_t>(Low32Bits(number)));
  return 0;
}

double JS_ToInteger(const ScriptValue* value) {
  double number = 0;
  NumberOf(value, &number);
  if (std::isnan(number)) return 0.0;
  if (std::isinf(number) || number == 0.0) return number;
  return std::trunc(number);
}

bool JS_ToBoolean(const ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return !(value->real == 0.0 || std::isnan(value->real));
    case VALUE_INT32:
      return value->i32 != 0;
    case VALUE_INT64:
      return value->i64 != 0;
    case VALUE_STRING: {
      const char* const text = ScriptValue_GetStringText(value);
      // Only emptiness counts, so the texts "0" and "false" are both true.
      return text != nullptr && *text != 0;
    }
    case VALUE_OBJECT:
      return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return false;
    default:
      VM_RuntimeError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
      return false;
  }
}

int JS_Object_DefaultValue(QXObjectBase* object, ScriptValue* result, int hint) {
  bool stringFirst = hint == VALUE_STRING;
  // Without a string or number hint, the internal class decides: a "Date" tries toString first,
  // other objects try valueOf first.
  if (hint != VALUE_STRING && hint != VALUE_REAL && hint != VALUE_INT32 && hint != VALUE_INT64) {
    const ScriptValue* const kind = JS_InternalProperty(object, "[[Class]]");
    const char* const text = kind && kind->Kind() == VALUE_STRING ? ScriptValue_GetStringText(kind) : nullptr;
    stringFirst = text != nullptr && std::strcmp(text, "Date") == 0;
  }
  const char* const order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
  for (const char* name : order) {
    ScriptValue method;
    JS_Get(object, &method, name);
    if (!JS_IsCallable(&method)) continue;
    ScriptValue scratch{};
    scratch.kind = VALUE_UNDEFINED;
    const int code = JS_Call(object, &scratch, &method, 0, nullptr);
    if (code == 2) {
      ScriptValue_Free(&scratch);
      return 2;
    }
    // Only a primitive ends the search. The VALUE_ARRAY to VALUE_VEC3 test is a numeric range, so
    // a new kind numbered between those two would be rejected as well.
    if (code == 0 && scratch.Kind() != VALUE_OBJECT && scratch.Kind() != VALUE_UNSET &&
        !(scratch.Kind() >= VALUE_ARRAY && scratch.Kind() <= VALUE_VEC3) && scratch.Kind() != VALUE_VEC4 &&
        scratch.Kind() != VALUE_MATRIX && scratch.Kind() != VALUE_ACCESSOR && scratch.Kind() != VALUE_ITERATOR) {
      ScriptValue_Free(result);
      // The bytes are copied without taking a new reference, so scratch must not be released after
      // this point.
      std::memcpy(static_cast<void*>(result), &scratch, sizeof scratch);  // the reference moves
      return 0;
    }
    // A failed call or a non-primitive answer is dropped here, and the other method gets its turn.
    ScriptValue_Free(&scratch);
  }
  return 1;
}
