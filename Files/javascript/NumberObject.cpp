// Number and Boolean: their constructors, prototypes and the Number.prototype texts in a radix
// and in the standard library's fixed, exponent and general formats.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/LibrarySupport.h"
#include "Files/javascript/NumberText.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/StandardObjects.h"

namespace {
namespace number_object {

using JSLib::SetReal;
using JSLib::SetText;

// The texts of a formatted number are built in a buffer of this size; the widest, "%.20f" of a
// magnitude below 1e21, takes 43 bytes.
constexpr int kFormatBufferBytes = 256;
// This also caps the precision of toPrecision, and keeps the counts small enough for an exact cast
// to int.
constexpr int kMaxFractionDigits = 20;

// Copying the bytes keeps the exact bit pattern, which a numeric conversion of the integer would
// not.
double BitsToDouble(uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The receiver's "[[PrimitiveValue]]" as a number (NaN without one).
double ReceiverNumber(CInstance* self) {
  // A null receiver passes through here as well: PrimitiveValue answers null for it, and the
  // result is NaN.
  const ScriptValue* const primitive = JSLib::PrimitiveValue(JSLib::ThisObject(self));
  if (primitive == nullptr) return std::numeric_limits<double>::quiet_NaN();
  switch (primitive->Kind()) {
    case VALUE_REAL:
    // Booleans share the read of reals because their value is held as 1.0 or 0.0 in the same
    // member.
    case VALUE_BOOL:
      return primitive->real;
    case VALUE_INT32:
      return primitive->i32;
    case VALUE_INT64:
      return static_cast<double>(primitive->i64);
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

// The number goes through the engine's own ToString, so these texts match what script gets from
// converting the number itself.
void SetNumberText(ScriptValue& result, double number) {
  ScriptValue value{};
  value.real = number;
  value.kind = VALUE_REAL;
  JS_ToString(&result, &value);
}

// ToInteger of argument 0; false when its conversion threw.
bool DigitCount(int argc, ScriptValue* args, double* count) {
  // The count is cut toward zero: 2.9 gives 2, and -0.5 gives -0, which passes a caller's test for
  // less than zero. NaN counts as 0. An infinity stays infinite, so callers must test the range
  // before they cast to int.
  double number = 0;
  const int code = JSLib::Number(JSLib::Argument(argc, args, 0), &number);
  // Code 2 means an exception is already unwinding, so only code 1 raises one here; both make the
  // caller return.
  if (code == 1) JS_ThrowTypeError("NoMessage");
  *count = std::isnan(number) ? 0.0 : std::trunc(number);
  return code == 0;
}

// Leaving the argument out and passing undefined count as the same thing.
bool Undefined(int argc, ScriptValue* args) { return argc < 1 || args[0].Kind() == VALUE_UNDEFINED; }

// Called without an argument the answer is 0, not NaN. The result is written only when the
// conversion succeeds.
void JS_NumberCall(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1) return SetReal(result, 0);
  double number = 0;
  const int code = JSLib::Number(&args[0], &number);
  if (code == 1) JS_ThrowTypeError("Could not convert to a number");
  if (code == 0) SetReal(result, number);
}

void JS_NumberToString(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!JSLib::HasClass(JSLib::ThisObject(self), "Number")) {
    return JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
  }
  const double number = ReceiverNumber(self);
  double radix = 10;
  if (argc == 1 && args[0].Kind() != VALUE_UNDEFINED && !DigitCount(argc, args, &radix)) return;
  // The test sees the truncated radix, so 36.9 passes as 36 and 1.9 fails as 1. It must come
  // before the digit routines: they index a table of 36 digits with remainders of the radix and
  // divide by it.
  if (radix < 2 || radix > 36) {
    return JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
  }
  // NaN and the infinities must leave here, since the digit loops below take remainders and need a
  // finite value.
  if (radix == 10 || !std::isfinite(number)) return SetNumberText(result, number);
  // The whole text stays within one radix buffer: a fraction that does not end in the radix is
  // cut where the buffer would overflow.
  char integerDigits[kRadixTextSize];
  char fractionDigits[kRadixTextSize];
  double integerPart = 0;
  // The two parts are converted apart, without the sign. For -255.5 in radix 16 the integer part
  // 255 gives "ff", the fraction 0.5 times 16 gives "8", and the text becomes "-ff.8". Negative
  // zero is not below 0 and so gets no sign.
  const double fraction = std::modf(std::fabs(number), &integerPart);
  JS_RadixIntegerText(integerPart, static_cast<int>(radix), integerDigits);
  JS_RadixFractionText(fraction, static_cast<int>(radix), fractionDigits);
  std::string text = number < 0 ? "-" : "";
  text += integerDigits;
  const size_t room = kRadixTextSize - 1;
  // Two free characters are required, one for the point and one for a digit, so the text never
  // ends in a bare point. One byte of the buffer size is set aside for the terminator.
  if (fractionDigits[0] != '\0' && text.size() + 2 <= room) {
    text += '.';
    text.append(fractionDigits, std::min(std::strlen(fractionDigits), room - text.size()));
  }
  SetText(result, text.c_str());
}

void JS_NumberToLocaleString(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  if (!JSLib::HasClass(JSLib::ThisObject(self), "Number")) return JS_ThrowTypeError("NoMessage");
  // No locale is consulted: the text is the one ToString gives.
  SetNumberText(result, ReceiverNumber(self));
}

void JS_NumberValueOf(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  if (!JSLib::HasClass(JSLib::ThisObject(self), "Number")) return JS_ThrowTypeError("NoMessage");
  SetReal(result, ReceiverNumber(self));
}

// The standard library's formats write "inf"; the model's texts for the infinities are ToString's.
bool InfinityText(ScriptValue& result, double number) {
  // True means the result has been written and the caller must return at once.
  if (!std::isinf(number)) return false;
  SetText(result, number < 0 ? "-Infinity" : "Infinity");
  return true;
}

void JS_NumberToFixed(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  double digits = 0;
  if (argc > 0 && !DigitCount(argc, args, &digits)) return;
  // The range is tested before the receiver is read, so a bad count throws even when the number is
  // NaN.
  if (digits < 0 || digits > kMaxFractionDigits) {
    return JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
  }
  const double number = ReceiverNumber(self);
  if (std::isnan(number)) return SetText(result, "NaN");
  // This also catches the infinities. Below the limit at most 21 digits stand before the point,
  // which is what bounds the length of the fixed format.
  if (std::fabs(number) >= 1e21) return SetNumberText(result, number);
  char text[kFormatBufferBytes];
  // Rounding works on the exact binary value: 1.005 with 2 digits gives "1.00", because the stored
  // double lies just below 1.005.
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(digits), number);
  SetText(result, text);
}

void JS_NumberToExponential(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  // Without a count five fraction digits are written: 12345.678 gives "1.23457e+04", its exponent
  // having at least two digits.
  double digits = 5;
  if (!Undefined(argc, args) && !DigitCount(argc, args, &digits)) return;
  if (digits < 0 || digits > kMaxFractionDigits) {
    return JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
  }
  const double number = ReceiverNumber(self);
  if (std::isnan(number)) return SetText(result, "NaN");
  if (InfinityText(result, number)) return;
  char text[kFormatBufferBytes];
  std::snprintf(text, sizeof text, "%.*e", static_cast<int>(digits), number);
  SetText(result, text);
}

void JS_NumberToPrecision(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  const double number = ReceiverNumber(self);
  // A missing precision is settled first, so NaN and the infinities take ToString's texts here
  // too.
  if (Undefined(argc, args)) return SetNumberText(result, number);
  double precision = 0;
  if (!DigitCount(argc, args, &precision)) return;
  // The lower limit is 1, not 0, because the precision counts significant digits, including those
  // before the point.
  if (precision < 1 || precision > kMaxFractionDigits) {
    return JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
  }
  if (std::isnan(number)) return SetText(result, "NaN");
  if (InfinityText(result, number)) return;
  const int p = static_cast<int>(precision);
  char text[kFormatBufferBytes];
  std::snprintf(text, sizeof text, "%.*g", p, number);
  // The general format drops trailing zeros: a whole number short of the precision is written
  // again with the missing digits as decimals. The sign is no digit.
  const int digitsWritten = static_cast<int>(std::strlen(text)) - (text[0] == '-' ? 1 : 0);
  // With precision 5, 42 is first written as "42": two digits, three missing, so it is written
  // again with "%.3f" as "42.000". For -42 the sign is left out of the count, and the text becomes
  // "-42.000".
  if (p > digitsWritten && std::strchr(text, '.') == nullptr) {
    std::snprintf(text, sizeof text, "%.*f", p - digitsWritten, number);
  }
  SetText(result, text);
}

void JS_BooleanCall(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Without an argument the conversion is skipped and the answer is false.
  JSLib::SetBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void JS_BooleanToString(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  QXObjectBase* const object = JSLib::ThisObject(self);
  if (!JSLib::HasClass(object, "Boolean")) return JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
  const ScriptValue* const primitive = JSLib::PrimitiveValue(object);
  // This must be tested before the number is read: ReceiverNumber answers NaN for a missing
  // primitive, and since NaN != 0 holds, the text would be "true".
  if (primitive == nullptr) return SetText(result, "unknown-bool");
  SetText(result, ReceiverNumber(self) != 0 ? "true" : "false");
}

void JS_BooleanValueOf(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  QXObjectBase* const object = JSLib::ThisObject(self);
  if (!JSLib::HasClass(object, "Boolean")) return JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
  const ScriptValue* const primitive = JSLib::PrimitiveValue(object);
  // The whole 64 bits are tested: 0.0 has none set and gives false, 1.0 has some and gives true.
  // Without a primitive the result stays as it came in.
  if (primitive != nullptr) JSLib::SetBool(result, primitive->i64 != 0);
}

// The object prototype must be in place before this runs, because its link is skipped while that
// global is null. The constructor is published last, with its constants already set.
void BuildNumber() {
  QXObjectBase* const prototype = JSLib::NewPrototype("Number");
  g_JSNumberPrototype = prototype;
  const struct {
    const char* name;
    BuiltinFunctionBody routine;
    int length;
  } methods[] = {{"toString", JS_NumberToString, 0},
                 {"toLocaleString", JS_NumberToLocaleString, 0},
                 {"valueOf", JS_NumberValueOf, 0},
                 {"toFixed", JS_NumberToFixed, 1},
                 {"toExponential", JS_NumberToExponential, 1},
                 {"toPrecision", JS_NumberToPrecision, 1}};
  for (const auto& m : methods) JSLib::SetFunction(prototype, m.name, m.routine, m.length, JSLib::kWC);
  // The prototype passes the "Number" class test itself, so this value makes toString called
  // directly on it give "0" instead of "NaN".
  prototype->SetPropertyReal("[[PrimitiveValue]]", 0, 0);
  QXObjectBase* const constructor = JS_NewNativeFunction(JS_NumberCall, 0, false);
  // A plain call runs JS_NumberCall, which answers a bare real; construction has a routine of its
  // own.
  JS_SetConstructRoutine(constructor, JS_NewNumberObject);
  // The limits are given as IEEE 754 bit patterns: the largest finite double, then the smallest
  // positive subnormal, then a quiet NaN.
  constructor->SetPropertyReal("MAX_VALUE", BitsToDouble(0x7FEFFFFFFFFFFFFFull), 0);
  constructor->SetPropertyReal("MIN_VALUE", BitsToDouble(0x0000000000000001ull), 0);
  constructor->SetPropertyReal("NaN", BitsToDouble(0x7FFFFFFFFFFFFFFFull), 0);
  constructor->SetPropertyReal("NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity(), 0);
  constructor->SetPropertyReal("POSITIVE_INFINITY", std::numeric_limits<double>::infinity(), 0);
  // Number does not inherit Function.prototype's "call", "apply" and "toString".
  if (g_JSObjectPrototype != nullptr) constructor->SetPropertyObject("[[Prototype]]", g_JSObjectPrototype, 0);
  JSLib::Publish("Number", constructor, prototype, JSLib::kWC);
}

void BuildBoolean() {
  QXObjectBase* const prototype = JSLib::NewPrototype("Boolean");
  g_JSBooleanPrototype = prototype;
  // With the class and this zero, the prototype itself reads as false in both methods.
  prototype->SetPropertyReal("[[PrimitiveValue]]", 0, 0);
  // These methods are set with no attributes, whereas those of Number's prototype are writable and
  // configurable.
  JSLib::SetFunction(prototype, "toString", JS_BooleanToString, 0, 0);
  JSLib::SetFunction(prototype, "valueOf", JS_BooleanValueOf, 0, 0);
  QXObjectBase* const constructor = JS_NewNativeFunction(JS_BooleanCall, 0, false);
  JS_SetConstructRoutine(constructor, JS_NewBooleanObject);
  JSLib::Publish("Boolean", constructor, prototype, JSLib::kWC);
}

}  // namespace number_object
}  // namespace

void JS_InitNumber() { number_object::BuildNumber(); }

void JS_InitBoolean() { number_object::BuildBoolean(); }
