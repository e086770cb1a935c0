#pragma once
// The script object model's conversions that the runtime core calls outside object-model mode
// too (the argument getters convert strings and objects to numbers through them).
// Not built yet: the conversions come with the script object model.

struct ScriptValue;

// ECMAScript ToNumber into out (a real). Returns 0 on success, 1 when the value cannot be
// converted. Not built yet: says so once on stderr, leaves out real 0 and returns 1.
int JS_ToNumber(ScriptValue* out, const ScriptValue* value);
