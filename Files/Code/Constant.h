#pragma once
// Named constants: one table of names and values that answers name lookups at run time
// (asset_get_index, the virtual-button INI) and receives the constants that extensions and the
// game options declare. Entries are never removed; a later entry of the same name shadows an
// earlier one. Main thread only.

struct ScriptValue;

// Registers the 414 built-in constants, then the platform layer's.
void Code_Constant_Init();
// Appends a copy of the name and a counted copy of the value.
void Constant_Add(const char* name, const ScriptValue* value);
void Constant_AddReal(const char* name, double value);
// Case-insensitive, newest first; the stored value or null.
const ScriptValue* Constant_Find(const char* name);
// out starts as real -1; the name is looked up as an asset (sprite, sound, object, audio,
// background, path, font, timeline, script, room, shader: the first index found, as a real),
// else as a constant (case-sensitive, newest first; a counted copy). False when unknown.
bool Constant_Resolve(const char* name, ScriptValue* out);
// Non-empty; a letter or "_" first, then letters, digits or "_".
bool Constant_IsValidName(const char* text);
// Trims the text and adds it with the value real 0 (the value text is not evaluated); an
// invalid name shows "Constant name %s  is not valid." and gives false.
bool Constant_Define(const char* text, const char* valueText);
// Defines the game options' constants (name and value text in pairs); false at the first
// failure.
bool Code_Constant_Prepare(const char* const* pairs, int pairCount);
// Frees everything (shutdown).
void Code_Constant_Finish();
int Constant_Count();
// The name and value of the entry at a table position (registration order); null outside it.
const char* Constant_NameAt(int index);
const ScriptValue* Constant_ValueAt(int index);

// Test seam: while set, the invalid-name message goes here instead of a message box.
using ConstantMessageSink = void (*)(const char* text);
ConstantMessageSink Constant_SetMessageSink(ConstantMessageSink sink);
