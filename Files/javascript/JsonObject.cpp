// The JSON object: parse through json-c's tokener into script objects, and stringify of an
// object's own enumerable properties as json-c writes them.
#include <json-c/json.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Support/Json.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ForIn.h"
#include "Files/javascript/LibrarySupport.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/StandardObjects.h"

namespace {
namespace json_object_routines {

void ObjectFromParsed(json_object* parsed, ScriptValue* result, bool release);

// A member's value: false for a null member, which is left out. With release, a member object's
// own members are given back to json-c as they are converted (see ObjectFromParsed).
bool MemberValue(json_object* member, ScriptValue* value, bool release) {
  switch (json_object_get_type(member)) {
    case json_type_null:
      return false;
    case json_type_object:
      ObjectFromParsed(member, value, release);
      return true;
    case json_type_array:
      ScriptValue_SetReal(value, 0);
      return true;
    default:
      return Json_ScalarToValue(member, value);
  }
}

// The members of a parsed object become properties of a new plain object, in json-c's order.
// With release, each member leaves json-c's table once converted: its key, value and entry are
// freed while they are still in the cache, and the final put of the parsed tree does not walk
// them a second time.
void ObjectFromParsed(json_object* parsed, ScriptValue* result, bool release) {
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  JSLib::SetObject(*result, object);
  CVariableList* const map = object->PropertyMap();
  const bool hasSlots = object->SlotCount() > 0;
  lh_table* const table = json_object_get_object(parsed);
  lh_entry* entry = table != nullptr ? lh_table_head(table) : nullptr;
  while (entry != nullptr) {
    lh_entry* const next = lh_entry_next(entry);
    // The entries are linked in insertion order but lie where their hashes put them: the next
    // one's key and value are fetched while this one is converted.
    if (next != nullptr) {
      __builtin_prefetch(lh_entry_k(next));
      __builtin_prefetch(lh_entry_v(next));
      if (const lh_entry* const after = lh_entry_next(next)) __builtin_prefetch(after);
    }
    const char* const key = static_cast<const char*>(lh_entry_k(entry));
    auto* const member = static_cast<json_object*>(lh_entry_v(entry));
    ScriptValue value{};
    value.kind = VALUE_UNDEFINED;
    if (MemberValue(member, &value, release)) {
      // json-c keeps one member of a name, and a new object holds no name but its internal ones
      // and its variable slots: any other member joins the map without a search, which would
      // walk the map's buckets once per member.
      const int slot = hasSlots ? Code_Variable_FindSlot(object, key) : -1;
      const bool internal = key[0] == '[' && key[1] == '[';
      if (map != nullptr && !internal && (slot < 0 || slot >= object->SlotCount())) {
        CVariableNode* const node = CVariableList::NewNamedNode(key);
        // The node takes the value's reference over (its own value is a real): nothing to count.
        std::memcpy(static_cast<void*>(&node->value), &value, sizeof value);
        node->value.flags = kAttrAll;
        map->InsertNode(node);
      } else {
        object->SetProperty(key, &value, kAttrAll);
        ScriptValue_Free(&value);
      }
    }
    if (release) lh_table_delete_entry(table, entry);
    entry = next;
  }
}

void JS_JsonParse(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // A string argument is parsed where it lies; anything else is converted first.
  const ScriptValue* const argument = JSLib::Argument(argc, args, 0);
  const char* source = argument->Kind() == VALUE_STRING ? ScriptValue_GetStringText(argument) : nullptr;
  std::string converted;
  if (source == nullptr) {
    const int code = JSLib::Text(argument, &converted);
    if (code == 2) return;
    if (code == 1) return JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    source = converted.c_str();
  }
  const std::string_view text(source);
  // The tokener counts in int.
  if (text.size() >= static_cast<size_t>(INT_MAX)) return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
  json_tokener* const tokener = json_tokener_new();
  if (tokener == nullptr) return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
  // The terminator is handed over too: it tells the tokener that a number or a word at the very
  // end is complete.
  json_object* const parsed = json_tokener_parse_ex(tokener, text.data(), static_cast<int>(text.size()) + 1);
  const size_t reached = json_tokener_get_parse_end(tokener);
  const json_tokener_error error = json_tokener_get_error(tokener);
  json_tokener_free(tokener);
  if (reached < text.size()) {
    json_object_put(parsed);
    char message[128];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                  static_cast<int>(reached));
    return JS_ThrowSyntaxError(message);
  }
  if (error != json_tokener_success) {
    json_object_put(parsed);
    return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
  }
  // A top value that is no object is that value, as members are; null is null.
  ScriptValue value{};
  value.kind = VALUE_UNDEFINED;
  if (!MemberValue(parsed, &value, true)) value.kind = VALUE_NULL;
  json_object_put(parsed);
  JSLib::SetUndefined(result);
  result = value;
  ScriptValue_Free(&value);
}

void JS_JsonStringify(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_UNSET) {
    return JSLib::SetUndefined(result);
  }
  json_object* json = nullptr;
  if (args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr) {
    QXObjectBase* const object = args[0].obj;
    json = json_object_new_object();
    ForInIterator names(object, kAttrEnumerable);
    ScriptValue name{};
    name.kind = VALUE_UNDEFINED;
    while (names.Next(&name)) {
      const char* const text = ScriptValue_GetStringText(&name);
      ScriptValue property;
      JS_GetProperty(object, &property, text ? text : "");
      json_object_object_add(json, text ? text : "", Json_ValueToJson(property));
    }
    ScriptValue_Free(&name);
  } else {
    // Any other value is written as its own JSON value.
    json = Json_ValueToJson(args[0]);
  }
  const char* const text = json ? json_object_to_json_string(json) : "null";
  JSLib::SetText(result, text);
  json_object_put(json);
}

void Build() {
  QXObjectBase* const json = JS_NewPlainObjectRaw();
  JSLib::SetFunction(json, "parse", JS_JsonParse, 0, JSLib::kWC);
  JSLib::SetFunction(json, "stringify", JS_JsonStringify, 0, JSLib::kWC);
  if (QXObjectBase* const global = Variable_GlobalObject()) global->SetPropertyObject("JSON", json, 0);
}

}  // namespace json_object_routines
}  // namespace

void JS_InitJSON() { json_object_routines::Build(); }
