#pragma once
// JSON conversion: script values, maps and lists turned into JSON values (json-c objects) and
// back, the engine's own JSON text form of those values, and the parse of JSON text. A value
// made here lives for one call: the caller releases it with json_object_put. The maps and lists
// built from JSON take handles in the container tables and belong to the script from then on,
// nested ones through their marks. Main thread only: the container tables are not locked.
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"

struct json_object;
class CDS_Map;
class CDS_List;

// Deepest nesting of maps, lists and arrays that is converted either way. The conversions
// recurse once per level, so the limit keeps a deep or cyclic nesting from exhausting the stack;
// it is far above anything a game writes by hand and the same both ways, so every text that is
// written can be read back.
constexpr int kJsonMaxDepth = 512;

// ---- Script values to JSON ------------------------------------------------------------------

// A new JSON value for a script value. A real carrying a container mark is the JSON object or
// array of the live map or list it names (null when it names none); int32 and int64 values are
// integers (int64 kept whole), bools true or false, reals doubles, strings strings (a string
// without text is the empty string), pointers the text of "%p", arrays one flat array of every
// cell row by row, undefined an empty object; everything else, and a kind word with flags other
// than the marks, is null. A container already being converted further up (a cycle) or nested
// deeper than kJsonMaxDepth is null.
json_object* Json_ValueToJson(const ScriptValue& value);
// A new JSON object with one member per pair in the map's iteration order. The member name is a
// string key's text or a numeric key (real, int32, int64) truncated toward zero in decimal; pairs
// with other keys are left out. A later pair whose name repeats an earlier one replaces it and
// moves to the end.
json_object* Json_MapToObject(const CDS_Map& map);

// ---- JSON to script values ------------------------------------------------------------------

// For a null, boolean, double, integer or string: writes its script value into out (old contents
// released) and returns true. Null is the real 0, booleans the reals 1 and 0, integers reals
// (beyond 2^53, where a real cannot hold them, int64 values so that they stay whole), strings a
// copy of the text up to its first zero byte. Objects and arrays give false and leave out alone.
bool Json_ScalarToValue(json_object* json, ScriptValue* out);
// A new default map filled from a JSON object (Json_FillMap), stored under the lowest free map
// handle once filled, so nested maps take lower handles than their parent. A non-object gives an
// empty map. Returns the handle.
int32_t Json_ObjectToNewMap(json_object* object);
// Adds each member of the object in its order with CDS_Map::Add (a present key keeps its value):
// null members are skipped, objects and arrays become new marked maps and lists, scalars as
// Json_ScalarToValue. A member name is a string key.
void Json_FillMap(CDS_Map* map, json_object* object);
// A new list built from the JSON array (or from its member memberName when that is not null):
// each element appended in order, null elements as the real 0, objects and arrays as new marked
// maps and lists. A value that is no array gives an empty list. Returns the list handle, taken
// once the list is filled.
int32_t Json_ArrayToNewList(json_object* value, const char* memberName);

// ---- Text -------------------------------------------------------------------------------------

// Parses a whole NUL-terminated text as one JSON value into *value (which the caller releases; a
// JSON null is the null pointer); only white space may follow the value. False, with *value
// null, for a null text, a syntax error, nesting deeper than kJsonMaxDepth, or anything after
// the value.
bool Json_Parse(const char* text, json_object** value);
// Parses the first complete JSON value at the start of the text into *value (the caller releases
// it) and ignores whatever follows it. False, with *value null, as Json_Parse but for the rest.
bool Json_ParseFirst(const char* text, json_object** value);
// Reads the whole text as the inside of a JSON string (its backslash sequences interpreted) into
// a new JSON string *value. False, with *value null, for a null text, a double quote that is not
// escaped, or a bad escape.
bool Json_ParseStringContents(const char* text, json_object** value);
// Appends the text form of a value: objects "{ \"name\": value, ... }" and "{ }", arrays
// "[ a, b ]" and "[ ]", doubles with "%lf" (NaN, Infinity and -Infinity for the values "%lf"
// cannot write as JSON), integers in decimal, true, false, null, and strings with \b \t \n \r
// \" \/ \\ and \u00xx for the other bytes below 32.
void Json_AppendText(json_object* value, std::string* out);
std::string Json_ToText(json_object* value);

// The first and the last character of text that is not white space (blank, tab, line feed,
// vertical tab, form feed, carriage return). Both null when there is none.
void Json_SkipSpace(const char* text, const char** first, const char** last);

// ---- Maps and text ------------------------------------------------------------------------------

// When the handle names a live map: frees *text (MEM_FREE, may be null) and stores a new
// memory-manager copy of the map's JSON text there. Otherwise *text is left as it was.
void Json_EncodeMap(int32_t handle, char** text);
// Parses the text as a JSON object. With a handle below 0 builds a new map from it and returns
// the new handle; with a handle of 0 or more adds its members to that map (when it is live) and
// returns -1. -1 when the text is no JSON object.
int32_t Json_DecodeToMap(const char* text, int32_t handle);
