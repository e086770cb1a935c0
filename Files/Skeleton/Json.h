#pragma once
// The skeletal runtime's own JSON reader: a tree of nodes read from a skeleton document, with
// look-ups by key that ignore letter case. Separate from the engine's JSON built-ins. Main
// thread only (the failure position is one runtime-wide value).
#include <cstdint>

#include "Files/Skeleton/Extension.h"

enum JsonType : int32_t { JSON_FALSE, JSON_TRUE, JSON_NULL, JSON_NUMBER, JSON_STRING, JSON_ARRAY, JSON_OBJECT };

struct Json : ExtensionAllocated {
  Json* next = nullptr;   // next sibling in the parent's array or object
  Json* child = nullptr;  // first child of an array or object
  int32_t type = JSON_NULL;
  int32_t size = 0;             // children of an array or object
  ExtensionString valueString;  // text of a string value
  int32_t valueInt = 0;         // a number truncated toward zero (clamped to the int range), 1 for true
  float valueFloat = 0.0f;
  ExtensionString name;  // the member's key inside an object
  bool hasName = false;
};

// Documents nest a handful of levels; deeper ones are refused rather than recursed into.
constexpr int32_t kJsonMaxDepth = 128;

// Parses the NUL-ended text; null on failure (then Json_ErrorPosition points at the failing
// character, or is null when an allocation failed). Text after the first whole value is ignored.
// The caller frees the tree.
Json* Json_Parse(const char* text);
const char* Json_ErrorPosition();
// Frees the node, its following siblings and all their children (null allowed).
void Json_Free(Json* node);
// The first child whose name equals key ignoring case, or null.
Json* Json_GetItem(const Json* node, const char* key);
// The item's string (null when it is not a string), or fallback when the item is missing.
const char* Json_GetString(const Json* node, const char* key, const char* fallback);
float Json_GetFloat(const Json* node, const char* key, float fallback);
int32_t Json_GetInt(const Json* node, const char* key, int32_t fallback);
