#pragma once
// The global functions that read numbers: parseInt, parseFloat, isNaN and isFinite, with the
// built-in signature, for the global object to hold as native functions; and the bodies of the
// operators new and instanceof that compiled code calls.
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

// new: argument 0 the constructor, the rest its arguments. The constructor's own
// "[[Construct]]" (never an inherited one) is called with the constructor as self and the
// arguments after it, and writes the result. An unset constructor throws ReferenceError "Trying
// to find a constructor which does not exist", any other non-object TypeError "Trying to
// construct something which isn't an object", an object without a construct routine TypeError
// "Trying to construct something that isn't a function".
void JS_New(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// instanceof: argument 0 the constructor (right-hand side), argument 1 the value. The result is
// a bool from the "[[HasInstance]]" hook found along the constructor's chain. An unset value or
// constructor throws ReferenceError ("lhs of instanceof does not exist", then "rhs ..."); past
// those the result is false first, and a constructor that is no object, a chain without the
// hook ("... (2)"), a null hook ("... (1)") and a constructor whose prototype is no object throw
// a TypeError.
void JS_InstanceOf(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
