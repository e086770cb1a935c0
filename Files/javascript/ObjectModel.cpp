/*
 * Forwards named-property reads, calls and object-to-primitive conversion to the installed model,
 * and does the number conversion of text and primitive kinds itself. Each forwarding function
 * reads the pointer in g_objectModel at the time of the call, so a call made before installation
 * gets a fixed fallback answer. JS_ToNumber joins the two halves: strings go to JS_TextToNumber,
 * while an object goes through F_JS_ToPrimitive to the model and its primitive comes back into
 * JS_ToNumber. Status codes from the model pass through unchanged.
 */
#include "Files/javascript/ObjectModel.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Support/Utf8.h"

ObjectModelState g_objectModel;

namespace {

// The flag is shared by all fallbacks, so whichever runs first prints the message and the rest
// stay silent.
void SayNotBuilt() {
  static bool s_said = false;
  if (s_said) return;
  s_said = true;
  std::fprintf(stderr, "JS: the script object model is not installed; objects have no named properties\n");
}

}  // namespace

// Keeps the bare pointer and takes no ownership: the model must outlive its last use here. Null
// brings the fallbacks back.
void ObjectModel_Install(IObjectModel* model) { g_objectModel.model = model; }

void JS_GetProperty(QXObjectBase* object, ScriptValue* out, const char* name) {
  if (g_objectModel.model != nullptr) return g_objectModel.model->GetProperty(object, out, name);
  SayNotBuilt();
  // The fields are overwritten without a release, so out must not hold a reference on entry.
  out->i64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
}

bool JS_IsCallable(const ScriptValue* value) {
  if (g_objectModel.model != nullptr) return g_objectModel.model->IsCallable(value);
  SayNotBuilt();
  return false;
}

int JS_Call(QXObjectBase* self, ScriptValue* out, const ScriptValue* function, int argumentCount,
            ScriptValue* arguments) {
  if (g_objectModel.model != nullptr) return g_objectModel.model->Call(self, out, function, argumentCount, arguments);
  SayNotBuilt();
  return 1;
}

void JS_CallAccessor(QXObjectBase* self, ScriptValue* value, const ScriptValue* pair, int side) {
  if (g_objectModel.model != nullptr) return g_objectModel.model->CallAccessor(self, value, pair, side);
  SayNotBuilt();
  // For a setter, value is the caller's input, so it is left untouched.
  if (side == 0) {
    value->i64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
  }
}

int F_JS_ToPrimitive(ScriptValue* result, const ScriptValue* value, int hint) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
      // A caller may convert a value in place; the copy is then skipped.
      if (result != value) *result = *value;
      return 0;
    case VALUE_OBJECT:
      if (value->obj == nullptr) return 1;
      if (g_objectModel.model != nullptr) return g_objectModel.model->DefaultValue(value->obj, result, hint);
      SayNotBuilt();
      return 1;
    default:
      VM_RuntimeError("unhandled type for F_JS_ToPrimitive");
      return 1;
  }
}

bool JS_IsWhiteSpace(uint32_t c) {
  switch (c) {
    case 0x20:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x0B:
    case 0xA0:
    case 0x0C:
    case 0x2028:
      return true;
    default:
      break;
  }
  // Below this bound only the listed characters count. Without it, controls such as 0x01 or 0x85
  // would pass through category Cc.
  if (c <= 0xA0) return false;
  if (c > 0x10FFFF) return false;  // unassigned (Cn)
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
      return true;
    default:
      return false;
  }
}

int JS_DigitValue(int character, int radix) {
  const unsigned char c = static_cast<unsigned char>(character);
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'z')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z')
    value = c - 'A' + 10;
  // 'g' gives 16 and fails in radix 16; the -1 of a non-digit passes the comparison and is
  // returned as it is.
  return value < radix ? value : -1;
}

bool JS_IsDigitInRadix(int character, int radix) { return JS_DigitValue(character, radix) >= 0; }

namespace {

const char* SkipWhiteSpace(const char* text) {
  for (;;) {
    const char* next = text;
    const uint16_t c = UTF8_NextChar(&next);
    if (c == 0 || !JS_IsWhiteSpace(c)) return text;
    text = next;
  }
}

}  // namespace

// A digit on either side of the point is enough: "5." gives 2, ".5" gives 2, "." gives 0.
size_t JS_DecimalPrefix(const char* text) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool any = p != digits;
  if (*p == '.') {
    const char* fraction = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    any = any || p != fraction;
  }
  if (!any) return 0;
  if (*p == 'e' || *p == 'E') {
    // Looks ahead with its own pointer, so an exponent without digits is not taken: "12e+" gives
    // 2, and the leftover "e+" makes JS_TextToNumber answer NaN.
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  return static_cast<size_t>(p - text);
}

double JS_TextToNumber(const char* text) {
  if (text == nullptr) return 0.0;
  text = SkipWhiteSpace(text);
  if (*text == 0) return 0.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double number = nan;
  const char* rest = text;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    rest = text + 2;
    if (!JS_IsDigitInRadix(*rest, 16)) return nan;
    // Hexadecimal accumulates in 32-bit two's complement: 0xFFFFFFFF is -1.
    uint32_t value = 0;
    // Unsigned arithmetic drops the high bits: 0x100000001 becomes 1.
    for (; JS_IsDigitInRadix(*rest, 16); ++rest) value = value * 16u + static_cast<uint32_t>(JS_DigitValue(*rest, 16));
    number = static_cast<int32_t>(value);
  } else {
    const char* word = text;
    double sign = 1.0;
    if (*word == '+' || *word == '-') sign = *word++ == '-' ? -1.0 : 1.0;
    if (std::strncmp(word, "Infinity", 8) == 0) {
      number = sign * HUGE_VAL;
      rest = word + 8;
    } else if (*text != 'I') {
      const size_t length = JS_DecimalPrefix(text);
      if (length > 0) {
        char small[64];
        std::string large;
        const char* copy = small;
        // Up to 63 characters fit beside the terminator; longer text goes to the heap. The copy
        // ends where the accepted prefix ends, so strtod cannot read beyond it.
        if (length < sizeof small) {
          std::memcpy(small, text, length);
          small[length] = 0;
        } else {
          large.assign(text, length);
          copy = large.c_str();
        }
        number = std::strtod(copy, nullptr);
        rest = text + length;
      }
    }
  }
  // An unmoved rest means no form matched, so the text is not a number.
  if (rest == text) return nan;
  // " 12 " gives 12, "12px" gives NaN.
  return *SkipWhiteSpace(rest) == 0 ? number : nan;
}

int JS_ToNumber(ScriptValue* out, const ScriptValue* value) {
  double number;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A bool keeps 1.0 or 0.0 in the same field as a real.
      number = value->real;
      break;
    case VALUE_INT32:
      number = value->i32;
      break;
    case VALUE_INT64:
      // Magnitudes above 2^53 may round.
      number = static_cast<double>(value->i64);
      break;
    case VALUE_STRING:
      number = JS_TextToNumber(ScriptValue_GetStringText(value));
      break;
    case VALUE_NULL:
      number = 0.0;
      break;
    case VALUE_UNDEFINED:
      number = std::nan("");
      break;
    case VALUE_OBJECT: {
      // Objects convert through their primitive value, which only the model can give.
      ScriptValue primitive{};
      primitive.kind = VALUE_UNSET;
      int code = F_JS_ToPrimitive(&primitive, value, VALUE_REAL);
      // A result that is still an object fails here, so the recursion goes one level deep at most.
      if (code == 0) code = primitive.Kind() == VALUE_OBJECT ? 1 : JS_ToNumber(out, &primitive);
      ScriptValue_Free(&primitive);
      return code;
    }
    default:
      // Arrays, pointers, vectors and unset values have no number: out stays as it was.
      return 0;
  }
  // Reached only with a number in hand; what out held is overwritten, not released.
  out->flags = 0;
  out->kind = VALUE_REAL;
  out->real = number;
  return 0;
}
