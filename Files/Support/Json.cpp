/*
 * Converts script values to json-c trees and back, and trees to text and back. Encoding walks
 * maps, lists and arrays recursively, with one CEncodeWalk per outer call guarding against cycles
 * and excess depth. Decoding builds new containers, stores them in g_DsMapTable and g_DsListTable,
 * and links a nested one to its parent by a real cell that holds its handle and a mark. Text is
 * read by json-c's tokener but written by the code here. A tree returned to a caller is the
 * caller's to release with json_object_put, and a null tree pointer stands for JSON null
 * throughout.
 */
#include "Files/Support/Json.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Platform/MemoryManager.h"

namespace {

// ---- Script values to JSON ----

// The containers and arrays between the outermost value and the one being converted: one that
// appears again is a cycle, and the length is the depth.
class CEncodeWalk {
 public:
  // False means the container is too deep or already open, and the caller then yields JSON null
  // for it. Only the open path is searched, so a list held twice side by side by one map is
  // encoded twice and is not taken for a cycle.
  bool Enter(const void* container) {
    if (m_path.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    for (const void* open : m_path) {
      if (open == container) return false;
    }
    m_path.push_back(container);
    return true;
  }
  // Must follow each successful Enter once, and must not follow a failed one, which pushed
  // nothing.
  void Leave() { m_path.pop_back(); }

 private:
  std::vector<const void*> m_path;
};

json_object* ValueToJson(const ScriptValue& value, CEncodeWalk& walk);

// Visits the pairs twice: first to learn whether names can clash, then to add the members.
json_object* MapToObject(const CDS_Map& map, CEncodeWalk& walk) {
  if (!walk.Enter(&map)) return nullptr;
  json_object* const object = json_object_new_object();
  // Text keys are unique in a map, so names can only repeat when other keys are present too;
  // without any, each member is added without looking for an earlier one of its name.
  bool namesMayRepeat = false;
  map.ForEach([&](const DsMapPair& pair) {
    // A string key without text counts too, because it is written as "" and could meet a real
    // empty key.
    namesMayRepeat = namesMayRepeat || pair.key.Kind() != VALUE_STRING || !ScriptValue_GetStringText(&pair.key);
  });
  map.ForEach([&](const DsMapPair& pair) {
    char number[32];
    const char* name = nullptr;
    switch (pair.key.Kind()) {
      case VALUE_STRING:
        name = ScriptValue_GetStringText(&pair.key);
        if (!name) name = "";
        break;
      case VALUE_REAL:
        // A real key is named by an integer, so two different reals, or a real and an integer key,
        // can end up with the same name.
        std::snprintf(number, sizeof number, "%" PRId64, Real_TruncateToInt64(pair.key.real));
        name = number;
        break;
      case VALUE_INT32:
        std::snprintf(number, sizeof number, "%" PRId32, pair.key.i32);
        name = number;
        break;
      case VALUE_INT64:
        std::snprintf(number, sizeof number, "%" PRId64, pair.key.i64);
        name = number;
        break;
      default:
        // Leaves the lambda for this pair only; the walk goes on with the next one.
        return;  // no member name for this key
    }
    if (!namesMayRepeat) {
      // The flag skips json-c's lookup of the name, so with a repeated name the object would hold
      // two members. The name may sit in the local buffer because json-c copies it.
      json_object_object_add_ex(object, name, ValueToJson(pair.value, walk), JSON_C_OBJECT_ADD_KEY_IS_NEW);
      return;
    }
    // A repeated name keeps the later value at the later place.
    if (json_object_object_get_ex(object, name, nullptr)) json_object_object_del(object, name);
    // Adding over an existing member would keep its old place, which is why it was deleted first.
    // Integer key 1 and text key "1" are such a pair.
    json_object_object_add(object, name, ValueToJson(pair.value, walk));
  });
  walk.Leave();
  return object;
}

json_object* ListToArray(const CDS_List& list, CEncodeWalk& walk) {
  if (!walk.Enter(&list)) return nullptr;
  json_object* const array = json_object_new_array_ext(list.Size());
  // An item that cannot be converted is added as null, so later items keep their index.
  for (int32_t i = 0; i < list.Size(); ++i) json_object_array_add(array, ValueToJson(*list.GetItem(i), walk));
  walk.Leave();
  return array;
}

// Rows are joined into one flat array: rows of 1, 2 and of 3 give [ 1, 2, 3 ]. A cell that is
// itself an array still becomes a nested one.
json_object* ArrayValueToJson(const ValueArray* cells, CEncodeWalk& walk) {
  if (!cells) return json_object_new_array();
  if (!walk.Enter(cells)) return nullptr;
  json_object* const array = json_object_new_array();
  for (int32_t row = 0; row < cells->rowCount; ++row) {
    const ArrayRow& line = cells->rows[row];
    for (int32_t column = 0; column < line.length; ++column) {
      json_object_array_add(array, ValueToJson(line.cells[column], walk));
    }
  }
  walk.Leave();
  return array;
}

// The handle a marked real names, or -1 when it names nothing a table could hold.
int32_t MarkedHandle(const ScriptValue& value) {
  const double handle = std::trunc(value.real);
  // Written as a negated test so that NaN is refused as well. The upper bound keeps the cast
  // within int32_t: 5.9 gives handle 5, while 2147483648.0 gives -1.
  if (!(handle >= 0.0 && handle < 2147483648.0)) return -1;
  return static_cast<int32_t>(handle);
}

// Returns a new reference, or null for a cycle, excess depth, a handle without a container or a
// kind not listed below.
json_object* ValueToJson(const ScriptValue& value, CEncodeWalk& walk) {
  const uint32_t kind = value.kind;
  // A mark counts on a real cell only, as everywhere in the containers: the payload of any other
  // kind is no handle.
  if ((kind & 0xFFFFu) == 0 && (kind & kDsNestedMask) != 0) {
    const int32_t handle = MarkedHandle(value);
    // The map mark is tested first; a cell with another mark from the mask is looked up as a list.
    if (kind & DS_NESTED_MAP) {
      const CDS_Map* const map = g_DsMapTable.Get(handle);
      return map ? MapToObject(*map, walk) : nullptr;
    }
    const CDS_List* const list = g_DsListTable.Get(handle);
    return list ? ListToArray(*list, walk) : nullptr;
  }
  switch (kind) {
    case VALUE_INT32:
      return json_object_new_int64(value.i32);
    case VALUE_INT64:
      return json_object_new_int64(value.i64);
    case VALUE_BOOL:
      // A boolean keeps its state in the real member, not in an integer one.
      return json_object_new_boolean(value.real != 0.0);
    case VALUE_REAL:
      return json_object_new_double(value.real);
    case VALUE_PTR: {
      // A pointer goes out as text in the platform's "%p" form, and decoding gives back a string,
      // not a pointer.
      char text[32];
      std::snprintf(text, sizeof text, "%p", value.ptr);
      return json_object_new_string(text);
    }
    case VALUE_STRING: {
      const char* const text = ScriptValue_GetStringText(&value);
      return json_object_new_string(text ? text : "");
    }
    case VALUE_ARRAY:
      return ArrayValueToJson(value.arr, walk);
    case VALUE_UNDEFINED:
      // Undefined is written as an empty object, so it reads back as an empty map rather than as
      // undefined.
      return json_object_new_object();
    default:
      return nullptr;
  }
}

// ---- JSON to script values ----

// Integers a real holds exactly.
constexpr int64_t kLargestExactReal = int64_t{1} << 53;

CDS_Map* NewFilledMap(json_object* object);
CDS_List* NewFilledList(json_object* array);

// The table slot takes over the map. Callers fill the map before passing it, so nested children
// get their handles before their parent does.
int32_t StoreMap(CDS_Map* map) {
  const int32_t handle = g_DsMapTable.Allocate();
  g_DsMapTable.slots[handle] = map;
  return handle;
}

int32_t StoreList(CDS_List* list) {
  const int32_t handle = g_DsListTable.Allocate();
  g_DsListTable.slots[handle] = list;
  return handle;
}

void SetMarkedHandle(ScriptValue* out, int32_t handle, uint32_t mark) {
  // Releases what the cell held before its payload and kind are overwritten. Any int32_t handle is
  // exact as a real.
  ScriptValue_FreeToUndefined(out);
  out->real = handle;
  out->kind = VALUE_REAL | mark;
}

// Any JSON value as a cell: containers become new marked children. Null gives false.
bool ToCell(json_object* json, ScriptValue* out) {
  // On null the cell is left untouched and the caller decides: FillMap drops the member,
  // NewFilledList stores 0. So {"a": null, "b": 1} gives a map with b alone, and [null, 1] gives a
  // list of 0 and 1.
  switch (json_object_get_type(json)) {
    case json_type_null:
      return false;
    case json_type_object:
      SetMarkedHandle(out, StoreMap(NewFilledMap(json)), DS_NESTED_MAP);
      return true;
    case json_type_array:
      SetMarkedHandle(out, StoreList(NewFilledList(json)), DS_NESTED_LIST);
      return true;
    default:
      return Json_ScalarToValue(json, out);
  }
}

// Gives a cell a known kind and an empty payload, so the first call that frees it finds nothing to
// release.
ScriptValue UndefinedValue() {
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  return value;
}

void FillMap(CDS_Map* map, json_object* object) {
  // Anything but an object adds nothing. The map is not cleared first either, so a caller's map
  // keeps the pairs it had.
  if (!json_object_is_type(object, json_type_object)) return;
  ScriptValue key = UndefinedValue();
  ScriptValue value = UndefinedValue();
  json_object_object_foreach(object, name, member) {
    if (!ToCell(member, &value)) continue;
    ScriptValue_SetString(&key, name);
    // The parser already keeps one member per name, so a refused pair cannot normally happen;
    // should it, the child made for it must not outlive this call unowned.
    if (!map->Add(key, value)) DsNested_DestroyChild(value);
    ScriptValue_FreeToUndefined(&value);
  }
  ScriptValue_FreeToUndefined(&key);
}

CDS_Map* NewFilledMap(json_object* object) {
  auto* const map = new CDS_Map();
  FillMap(map, object);
  return map;
}

CDS_List* NewFilledList(json_object* array) {
  auto* const list = new CDS_List();
  // A null pointer or any other type gives an empty list, which Json_ArrayToNewList relies on for
  // a missing member.
  if (!json_object_is_type(array, json_type_array)) return list;
  ScriptValue cell = UndefinedValue();
  const size_t length = json_object_array_length(array);
  for (size_t i = 0; i < length; ++i) {
    if (!ToCell(json_object_array_get_idx(array, i), &cell)) DsValue_SetReal(&cell, 0.0);
    list->Add(cell);
    ScriptValue_FreeToUndefined(&cell);
  }
  return list;
}

// ---- Text ----

bool IsRuntimeSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void AppendString(const char* text, size_t length, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, so bytes from 128 up do not pass for control characters below; they are copied as
    // they are, which keeps UTF-8 intact.
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\b':
        out->append("\\b");
        break;
      case '\t':
        out->append("\\t");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '"':
        out->append("\\\"");
        break;
      case '/':
        out->append("\\/");
        break;
      case '\\':
        out->append("\\\\");
        break;
      default:
        if (byte < 32) {
          const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
          out->append(escape, sizeof escape);
        } else {
          out->push_back(static_cast<char>(byte));
        }
    }
  }
  out->push_back('"');
}

void AppendDouble(double number, std::string* out) {
  // The words the parser reads back; "%lf" would write nan and inf, which no JSON reader takes.
  if (std::isnan(number)) {
    out->append("NaN");
    return;
  }
  if (std::isinf(number)) {
    out->append(number > 0 ? "Infinity" : "-Infinity");
    return;
  }
  // "%lf" of the largest double is 309 digits, a sign, a point and six decimals.
  char text[330];
  // The text has a fixed six decimals: 3 is written as 3.000000 and 0.0000001 as 0.000000. With at
  // most 317 characters it fits, so length is the number of characters really written.
  const int length = std::snprintf(text, sizeof text, "%lf", number);
  out->append(text, static_cast<size_t>(length));
}

}  // namespace

json_object* Json_ValueToJson(const ScriptValue& value) {
  CEncodeWalk walk;
  return ValueToJson(value, walk);
}

json_object* Json_MapToObject(const CDS_Map& map) {
  CEncodeWalk walk;
  return MapToObject(map, walk);
}

// Objects and arrays give false and leave out as it was. Null becomes 0 here, while ToCell handles
// null before it gets this far.
bool Json_ScalarToValue(json_object* json, ScriptValue* out) {
  switch (json_object_get_type(json)) {
    case json_type_null:
      DsValue_SetReal(out, 0.0);
      return true;
    case json_type_boolean:
      DsValue_SetReal(out, json_object_get_boolean(json) ? 1.0 : 0.0);
      return true;
    case json_type_double:
      DsValue_SetReal(out, json_object_get_double(json));
      return true;
    case json_type_int: {
      const int64_t number = json_object_get_int64(json);
      // json-c clamps an unsigned number above INT64_MAX to INT64_MAX, so this value needs a
      // second look through the unsigned getter. Such a number becomes a real and may be rounded.
      // Otherwise 9007199254740992 still becomes a real, and 9007199254740993 becomes a
      // VALUE_INT64 to stay exact.
      if (number == INT64_MAX && json_object_get_uint64(json) > static_cast<uint64_t>(INT64_MAX)) {
        DsValue_SetReal(out, static_cast<double>(json_object_get_uint64(json)));
      } else if (number >= -kLargestExactReal && number <= kLargestExactReal) {
        DsValue_SetReal(out, static_cast<double>(number));
      } else {
        ScriptValue_FreeToUndefined(out);
        out->kind = VALUE_INT64;
        out->i64 = number;
      }
      return true;
    }
    case json_type_string:
      ScriptValue_FreeToUndefined(out);
      ScriptValue_SetString(out, json_object_get_string(json));
      return true;
    default:
      return false;
  }
}

// A new map and handle are made even when object is null or no object; the map is then empty.
int32_t Json_ObjectToNewMap(json_object* object) { return StoreMap(NewFilledMap(object)); }

void Json_FillMap(CDS_Map* map, json_object* object) {
  if (map) FillMap(map, object);
}

int32_t Json_ArrayToNewList(json_object* value, const char* memberName) {
  json_object* source = value;
  // Without a member name the value itself is the array. The member found is only borrowed from
  // value, so it is not released here.
  if (memberName && !json_object_object_get_ex(value, memberName, &source)) source = nullptr;
  return StoreList(NewFilledList(source));
}

namespace {

// Parses the first JSON value of text into *value; *end is where the parser stopped.
bool ParseFirstValue(const char* text, json_object** value, size_t* end) {
  *value = nullptr;
  *end = 0;
  if (!text) return false;
  const size_t length = std::strlen(text);
  json_tokener* const tokener = json_tokener_new_ex(kJsonMaxDepth);
  if (!tokener) return false;
  // The terminator goes in too: it ends a number or word at the end of the text.
  json_object* const parsed = json_tokener_parse_ex(tokener, text, static_cast<int>(length + 1));
  // Success is read from the tokener and not from the pointer, because the valid text null also
  // parses to a null pointer.
  const bool complete = json_tokener_get_error(tokener) == json_tokener_success;
  *end = json_tokener_get_parse_end(tokener);
  // The error and the end offset had to be read before this call. The parsed tree does not depend
  // on the tokener and stays valid.
  json_tokener_free(tokener);
  if (!complete) {
    json_object_put(parsed);
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace

bool Json_Parse(const char* text, json_object** value) {
  size_t end = 0;
  if (!ParseFirstValue(text, value, &end)) return false;
  // Only white space may follow the value: "1 " passes and "1 2" is refused.
  const size_t length = std::strlen(text);
  while (end < length && IsRuntimeSpace(text[end])) ++end;
  if (end < length) {
    // The first value was already handed out through value, so it is released before the failure
    // is reported.
    json_object_put(*value);
    *value = nullptr;
    return false;
  }
  return true;
}

// Text after the first value is ignored, unlike in Json_Parse.
bool Json_ParseFirst(const char* text, json_object** value) {
  size_t end = 0;
  return ParseFirstValue(text, value, &end);
}

// Wraps the text in quotes so that the parser resolves its escapes: a backslash followed by n
// comes back as a line break.
bool Json_ParseStringContents(const char* text, json_object** value) {
  *value = nullptr;
  if (!text) return false;
  std::string quoted;
  quoted.reserve(std::strlen(text) + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  // The whole quoted text must be the one string: a quote inside the text ends it early, and
  // what follows is then refused.
  if (!Json_Parse(quoted.c_str(), value)) return false;
  if (json_object_is_type(*value, json_type_string)) return true;
  json_object_put(*value);
  *value = nullptr;
  return false;
}

// Appends without clearing out, which lets it call itself for members and elements.
void Json_AppendText(json_object* value, std::string* out) {
  switch (json_object_get_type(value)) {
    case json_type_null:
      out->append("null");
      return;
    case json_type_boolean:
      out->append(json_object_get_boolean(value) ? "true" : "false");
      return;
    case json_type_double:
      AppendDouble(json_object_get_double(value), out);
      return;
    case json_type_int: {
      char text[24];
      const int length = std::snprintf(text, sizeof text, "%" PRId64, json_object_get_int64(value));
      out->append(text, static_cast<size_t>(length));
      return;
    }
    case json_type_string:
      // Uses the stored length, so a string with a zero byte inside is written whole.
      AppendString(json_object_get_string(value), static_cast<size_t>(json_object_get_string_len(value)), out);
      return;
    case json_type_array: {
      const size_t length = json_object_array_length(value);
      out->push_back('[');
      for (size_t i = 0; i < length; ++i) {
        // The first element gets a space and later ones a comma and space, giving [ 1, 2 ]. An
        // empty array comes out as [ ].
        out->append(i ? ", " : " ");
        Json_AppendText(json_object_array_get_idx(value, i), out);
      }
      out->append(" ]");
      return;
    }
    case json_type_object: {
      bool first = true;
      out->push_back('{');
      json_object_object_foreach(value, name, member) {
        out->append(first ? " " : ", ");
        first = false;
        AppendString(name, std::strlen(name), out);
        out->append(": ");
        Json_AppendText(member, out);
      }
      out->append(" }");
      return;
    }
  }
}

std::string Json_ToText(json_object* value) {
  std::string text;
  Json_AppendText(value, &text);
  return text;
}

// last points at the final character itself, not past it, so the length is last - first + 1. Null
// or blank text leaves both pointers null.
void Json_SkipSpace(const char* text, const char** first, const char** last) {
  *first = nullptr;
  *last = nullptr;
  if (!text) return;
  const char* start = text;
  while (*start && IsRuntimeSpace(*start)) ++start;
  if (!*start) return;
  // start is at a non-space character, so the text is not empty and end cannot fall before start.
  const char* end = start + std::strlen(start) - 1;
  while (end > start && IsRuntimeSpace(*end)) --end;
  *first = start;
  *last = end;
}

void Json_EncodeMap(int32_t handle, char** text) {
  const CDS_Map* const map = g_DsMapTable.Get(handle);
  // An unknown handle leaves the caller's text as it was.
  if (!map) return;
  json_object* const object = Json_MapToObject(*map);
  const std::string encoded = Json_ToText(object);
  json_object_put(object);
  // The old text is freed only after the new one is complete. *text must therefore be something
  // MEM_FREE accepts.
  MEM_FREE(*text);
  *text = VM_StrDup(encoded.c_str());
}

// A negative handle asks for a new map and returns its handle. Filling an existing map returns -1
// even on success, so -1 alone does not tell failure.
int32_t Json_DecodeToMap(const char* text, int32_t handle) {
  json_object* object = nullptr;
  if (!Json_Parse(text, &object) || !json_object_is_type(object, json_type_object)) {
    // Covers both failures: object is null after a failed parse, which json_object_put accepts,
    // and holds a tree when the value was no object.
    json_object_put(object);
    return -1;
  }
  int32_t result = -1;
  if (handle < 0) {
    result = Json_ObjectToNewMap(object);
  } else {
    Json_FillMap(g_DsMapTable.Get(handle), object);
  }
  json_object_put(object);
  return result;
}
