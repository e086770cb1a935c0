#pragma once
// Bodies of "json_encode" (a map handle -> the JSON text of the map and its nested maps and
// lists) and "json_decode" (a text -> the handle of a new map built from it), registered with the
// file built-ins. Main thread only.
#include "Files/Code/Function.h"

// "json_encode" (map): the JSON text, or the empty text when the handle names no map.
void F_JsonEncode(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// "json_decode" (text or number): the handle of a new map, or -1.
//  - a JSON object text: the object's map;
//  - a JSON array text: a map whose member "default" holds the array's list;
//  - any other text: a map whose member "default" holds the text as it is;
//  - a number: a map whose member "default" holds the number as text with two decimals;
//  - a text that starts and ends like an object or an array but is not valid JSON: -1.
void F_JsonDecode(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
