#pragma once
// The global functions that read numbers: parseInt, parseFloat, isNaN and isFinite, with the
// built-in signature, for the global object to hold as native functions.
#include "Files/Code/Function.h"

// parseInt(text, radix): blanks (tab, line feed, form feed, carriage return, space) skipped,
// a sign, "0x" for radix 16 or 0, digits of the radix up to the first other character. The value
// accumulates in a double, exact up to 2^53. NaN without digits or for a radix outside 2..36.
void JS_ParseInt(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// parseFloat(text): the decimal number at the start after blanks; NaN when there is none or it
// overflows; an underflow gives its 0 or subnormal.
void JS_ParseFloat(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_IsNaN(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_IsFinite(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
