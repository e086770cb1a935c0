#include "Files/javascript/ObjectModel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/ScriptValue.h"

bool g_ObjectModelMode = false;

namespace {

void SayNotBuilt() {
  static bool s_said = false;
  if (s_said) return;
  s_said = true;
  std::fprintf(stderr, "JS: the script object model is not built yet; objects have no named properties\n");
}

}  // namespace

void JS_GetProperty(QXObjectBase* object, ScriptValue* out, const char* name) {
  SayNotBuilt();
  out->i64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
}

bool JS_IsCallable(const ScriptValue* value) {
  SayNotBuilt();
  return false;
}

int JS_Call(QXObjectBase* self, ScriptValue* out, const ScriptValue* function, int argumentCount,
            ScriptValue* arguments) {
  SayNotBuilt();
  return 1;
}

namespace {

// The numeric text of a string: white space first, then "0x" hexadecimal, a signed
// "Infinity", or a decimal number; what follows the number is ignored and no number gives 0.
double ParseNumericText(const char* text) {
  if (text == nullptr) return 0.0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    double number = 0.0;
    for (const char* p = text + 2; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
      const char c = *p;
      number = number * 16.0 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return number;
  }
  const char* rest = text;
  double sign = 1.0;
  if (*rest == '+' || *rest == '-') sign = *rest++ == '-' ? -1.0 : 1.0;
  if (std::strncmp(rest, "Infinity", 8) == 0) return sign * HUGE_VAL;
  // strtod would also take "inf", "nan" and hexadecimal floats; only digits, a point and an
  // exponent may start the decimal form here.
  if (!std::isdigit(static_cast<unsigned char>(*rest)) &&
      !(*rest == '.' && std::isdigit(static_cast<unsigned char>(rest[1])))) {
    return 0.0;
  }
  return std::strtod(text, nullptr);
}

}  // namespace

int JS_ToNumber(ScriptValue* out, const ScriptValue* value) {
  double number;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      number = value->real;
      break;
    case VALUE_INT32:
      number = value->i32;
      break;
    case VALUE_INT64:
      number = static_cast<double>(value->i64);
      break;
    case VALUE_STRING:
      number = ParseNumericText(ScriptValue_GetStringText(value));
      break;
    case VALUE_NULL:
      number = 0.0;
      break;
    case VALUE_UNDEFINED:
      number = std::nan("");
      break;
    default:
      // Objects convert through their primitive value, which only the model can give.
      SayNotBuilt();
      return 1;
  }
  out->flags = 0;
  out->kind = VALUE_REAL;
  out->real = number;
  return 0;
}
