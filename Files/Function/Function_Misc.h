#pragma once
// The miscellaneous built-ins ("Misc.." of the start-up registration): running events by hand,
// defining and calling functions of native libraries (left out of sandboxed games), variables
// by name, debug output and the debug overlay, alarms, the date built-ins at their place, and
// the game speed. Main thread only.

struct ScriptValue;

// Registers the area's built-ins in their fixed order; the 21 external-call rows only when the
// game may load native libraries (neither the header's flag nor "-steam" forbids it).
void InitMiscFunctions();

// show_debug_message's output of any value: a string's own text, anything else in the forms of
// "string", one line on the debug console.
void ShowDebugMessage_Value(const ScriptValue* value);
