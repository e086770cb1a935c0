#pragma once
// The string built-ins of scripts: characters, positions, copies, searches, replacement, case
// and number formatting over UTF-8 text (Files/Support/Utf8.h). Positions that scripts pass are
// 1-based characters; lengths count characters unless a name says bytes. Each built-in returns
// a new string and never changes its arguments; a missing text (a wrong kind, already reported
// by the argument getter) behaves as the empty string. Main thread; the case mappings switch
// the calling thread's locale only.

struct ScriptValue;

// Number of rows Function_String_Register adds.
constexpr int kStringBuiltinCount = 23;
// Appends "string_format" .. "string_count" to the built-in table in their fixed order; the
// mathematics registrar calls it at their place in its table.
void Function_String_Register();

// The text of any value in the forms of "string" (3, 2.50, NaN, undefined, { { 1,2 },  } ...),
// in a new memory-manager block that the caller frees with Code_Free.
char* Value_ToNewText(const ScriptValue* value);
