/*
 * Reads numbers out of script values for the global number functions, and carries out new and
 * instanceof through a routine or hook looked up on the constructor object. The two parsers turn
 * argument 0 into text, skip blanks and read as far as the number goes, so trailing text is
 * ignored; the two tests convert to a number and classify it. Plain answers go through two setters
 * that release the old result first. When a throw helper is called, the body returns without
 * computing an answer.
 */
#include "Files/javascript/Globals.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Properties.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The old value is freed before the fields are overwritten, since it may own something; the result
// must therefore come in as a valid value.
void SetRealResult(ScriptValue& result, double number) {
  ScriptValue_Free(&result);
  result.flags = 0;
  result.kind = VALUE_REAL;
  result.real = number;
}

void SetBoolResult(ScriptValue& result, bool value) {
  ScriptValue_Free(&result);
  result.flags = 0;
  result.kind = VALUE_BOOL;
  result.real = value ? 1.0 : 0.0;
}

// Vertical tab is not in the set, and the terminating zero is not either, so a skipping loop stops
// at the end of the text.
bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// ToString of argument 0; false (TypeError thrown with the message) when it cannot convert, or
// when a conversion threw.
bool ArgumentText(ScriptValue* args, const char* failure, std::string* text) {
  // Code 1 means no conversion exists and the TypeError is raised here; any other nonzero code
  // means an exception was already thrown, so nothing is thrown over it.
  ScriptValue converted{};
  converted.kind = VALUE_UNDEFINED;
  const int code = JS_ToString(&converted, &args[0]);
  if (code == 1) JS_ThrowTypeError(failure);
  if (code == 0 && converted.Kind() == VALUE_STRING) {
    const char* const chars = ScriptValue_GetStringText(&converted);
    text->assign(chars ? chars : "");
  }
  // Freed only after the characters were copied into text, because chars points into this value.
  ScriptValue_Free(&converted);
  return code == 0;
}

}  // namespace

// When the text conversion fails, the result is left as it was. For "-0x1F" without a radix, the
// sign gives -1, the prefix picks 16, and the digits give 1, then 1 * 16 + 15 = 31, so the result
// is -31.
void JS_ParseInt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1) return SetRealResult(result, kNaN);
  std::string text;
  if (!ArgumentText(args, "parseInt expects a string as the first argument", &text)) return;
  const char* p = text.c_str();
  while (IsBlank(*p)) ++p;
  double sign = 1.0;
  if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1.0 : 1.0;
  int radix = 0;
  if (argc > 1) {
    ScriptValue converted{};
    JS_ToInt32(&converted, &args[1]);
    radix = converted.Kind() == VALUE_REAL ? static_cast<int>(converted.real) : 0;
  }
  // Tested after the sign, so a signed prefix counts too. With radix 10, "0x10" keeps its prefix
  // and reads as 0, stopping at the x.
  const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (radix == 0) {
    radix = hexPrefix ? 16 : 10;
    if (hexPrefix) p += 2;
  } else if (radix < 2 || radix > 36) {
    return SetRealResult(result, kNaN);
  } else if (radix == 16 && hexPrefix) {
    p += 2;
  }
  // Needs one digit after any skipped prefix, so "0x" alone gives NaN rather than 0.
  if (JS_DigitValue(*p, radix) < 0) return SetRealResult(result, kNaN);
  double value = 0;
  for (int digit; (digit = JS_DigitValue(*p, radix)) >= 0; ++p) value = value * radix + digit;
  SetRealResult(result, value == 0 ? 0.0 : sign * value);  // a zero's sign is not kept
}

void JS_ParseFloat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1) return SetRealResult(result, kNaN);
  std::string text;
  if (!ArgumentText(args, "parseFloat expects a string as the first argument", &text)) return;
  const char* p = text.c_str();
  while (IsBlank(*p)) ++p;
  const size_t length = JS_DecimalPrefix(p);
  if (length == 0) return SetRealResult(result, kNaN);
  // The copy ends where the decimal number does, so strtod cannot read on into forms it also
  // accepts, such as hexadecimal.
  const std::string number(p, length);
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE must be
  // wiped first.
  errno = 0;
  const double value = std::strtod(number.c_str(), nullptr);
  // ERANGE also reports underflow, hence the infinity test: "1e400" gives NaN, while "1e-400"
  // keeps its 0.
  if (errno == ERANGE && std::isinf(value)) return SetRealResult(result, kNaN);
  SetRealResult(result, value);
}

// The number starts as NaN and is reset to it after a failed conversion, so a missing or
// unconvertible argument answers true.
void JS_IsNaN(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ScriptValue number{};
  number.kind = VALUE_REAL;
  number.real = kNaN;
  if (argc > 0 && JS_ToNumber(&number, &args[0]) != 0) number.real = kNaN;
  SetBoolResult(result, std::isnan(number.real));
}

// Starts from NaN as in JS_IsNaN, so here a missing or unconvertible argument answers false.
void JS_IsFinite(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ScriptValue number{};
  number.kind = VALUE_REAL;
  number.real = kNaN;
  if (argc > 0 && JS_ToNumber(&number, &args[0]) != 0) number.real = kNaN;
  SetBoolResult(result, std::isfinite(number.real));
}

void JS_New(ScriptValue& result, CInstance*, CInstance* other, int argc, ScriptValue* args) {
  // The compiler always passes the constructor; a call without one is refused like a number.
  const uint32_t kind = argc > 0 ? args[0].Kind() : VALUE_UNDEFINED;
  if (kind == VALUE_UNSET) return JS_ThrowReferenceError("Trying to find a constructor which does not exist");
  if (kind != VALUE_OBJECT || args[0].obj == nullptr) {
    return JS_ThrowTypeError("Trying to construct something which isn't an object");
  }
  QXObjectBase* const constructor = args[0].obj;
  const BuiltinFunctionBody construct = JS_NativeRoutine(JS_InternalProperty(constructor, "[[Construct]]"));
  if (construct == nullptr) return JS_ThrowTypeError("Trying to construct something that isn't a function");
  // The constructor takes the self position and its own argument is dropped from the count; with
  // nothing left, the routine gets 0 and a null array.
  construct(result, reinterpret_cast<CInstance*>(constructor), other, argc - 1, argc > 1 ? args + 1 : nullptr);
}

void JS_InstanceOf(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 2 || args[1].Kind() == VALUE_UNSET) return JS_ThrowReferenceError("lhs of instanceof does not exist");
  if (args[0].Kind() == VALUE_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
  // Set before the remaining checks, so the paths that throw or return early below leave false
  // behind.
  SetBoolResult(result, false);
  if (args[0].Kind() != VALUE_OBJECT) {
    return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
  }
  QXObjectBase* const constructor = args[0].obj;
  // An object value that holds no object answers false without throwing, unlike a value of another
  // kind.
  if (constructor == nullptr) return;
  ScriptValue stored;
  JS_GetPropertyOnChain(constructor, &stored, "[[HasInstance]]");
  if (stored.Kind() != VALUE_PTR) {
    return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
  }
  const HasInstanceHook hook = JS_HasInstanceHookOf(&stored);
  if (hook == nullptr) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
  // The hook answers 1 for an instance and 2 when the test cannot be made, which becomes the
  // TypeError; other answers count as false.
  const int answer = hook(constructor, &args[1]);
  if (answer == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
  SetBoolResult(result, answer == 1);
}
