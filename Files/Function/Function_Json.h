#pragma once
// Bodies of "json_encode" (a map handle -> JSON text) and "json_decode" (JSON text -> a new map
// handle), registered with the file built-ins. Not built yet: until they are, each says so once
// on stderr; "json_encode" gives the empty text and "json_decode" -1.
#include "Files/Code/Function.h"

void F_JsonEncode(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_JsonDecode(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
