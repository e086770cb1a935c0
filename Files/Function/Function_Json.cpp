#include "Files/Function/Function_Json.h"

#include <json-c/json.h>

#include <cstdio>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/Support/Json.h"

namespace {

constexpr const char* kDefaultMember = "default";

void SetReal(ScriptValue& result, double real) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = real;
}

// The first complete JSON value of the text when it is of the given type (what follows it is
// ignored), or null.
json_object* FirstValueAs(const char* text, json_type type) {
  json_object* parsed = nullptr;
  if (Json_ParseFirst(text, &parsed) && json_object_is_type(parsed, type)) return parsed;
  json_object_put(parsed);
  return nullptr;
}

json_object* HeldUnderDefault(json_object* member) {
  json_object* const object = json_object_new_object();
  json_object_object_add(object, kDefaultMember, member);
  return object;
}

// The JSON value that json_decode makes a map of, or null when the text cannot stand for one.
// An object text is its first complete object; an array text its first complete array, held
// under the member "default" (null when it does not parse); every other text, an object text
// that does not parse included, is read as the inside of a JSON string and held there (null when
// it holds an unescaped quote or a bad escape). The texts are never spliced into JSON text, so
// nothing in the caller's text can add members or change how the rest is read.
json_object* DecodedObject(const char* text) {
  const char* first = nullptr;
  const char* last = nullptr;
  Json_SkipSpace(text, &first, &last);
  if (first && *first == '{' && *last == '}') {
    if (json_object* const object = FirstValueAs(first, json_type_object)) return object;
  } else if (first && *first == '[' && *last == ']') {
    json_object* const array = FirstValueAs(first, json_type_array);
    return array ? HeldUnderDefault(array) : nullptr;
  }
  json_object* contents = nullptr;
  return Json_ParseStringContents(text, &contents) ? HeldUnderDefault(contents) : nullptr;
}

}  // namespace

void F_JsonEncode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ScriptValue_SetString(&result, "");
  if (argc < 1) return;
  char* text = nullptr;
  Json_EncodeMap(Arg_GetInt32(args, 0), &text);
  if (!text) return;
  ScriptValue_SetString(&result, text);
  VM_Free(text);
}

void F_JsonDecode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (argc < 1) return;
  const char* text = args[0].Kind() == VALUE_STRING ? ScriptValue_GetStringText(&args[0]) : nullptr;
  std::string number;
  if (!text) {
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.2f", Arg_GetReal(args, 0));
    number = digits;
    text = number.c_str();
  }
  json_object* const object = DecodedObject(text);
  if (!object) return;
  SetReal(result, Json_ObjectToNewMap(object));
  json_object_put(object);
}
