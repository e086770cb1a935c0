/*
 * Reads JSON text into a tree by recursive descent and looks values up in it. ParseValue chooses a
 * reader from the first characters, and ParseList calls back into ParseValue for its children. The
 * readers return the position after what they consumed; null means failure and travels straight up
 * to Json_Parse, which frees the partial tree. The failing position is kept in the shared module
 * state, so a new parse overwrites the last one's.
 */
#include "Files/Skeleton/Json.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Files/Skeleton/SkeletonModuleState.h"
#include "Files/Support/Utf8Append.h"

namespace {

// The cast matters where char is signed: UTF-8 bytes of 0x80 and above would be negative there and
// pass for white space.
const char* Skip(const char* p) {
  while (*p != '\0' && static_cast<unsigned char>(*p) <= 32) ++p;
  return p;
}

int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  // Converting an out-of-range float to int is undefined, so the ends are caught first. The
  // constant rounds to 2147483648.0f; the next float below it, 2147483520, still fits.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t Hex4(const char* p) {
  int32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value |= c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value |= c - 'A' + 10;
    } else {
      // The terminating NUL also lands here, so a cut-off escape is never read past the end of the
      // text.
      return -1;
    }
  }
  return value;
}

// Reads a quoted string starting at p (the quote); gives the position after it.
const char* ParseString(ExtensionString* out, const char* p) {
  ++p;
  while (*p != '\0' && *p != '"') {
    if (*p != '\\') {
      out->push_back(*p++);
      continue;
    }
    ++p;
    switch (*p) {
      case '\0':
        // Leaves at once so that the shared ++p below cannot step over the terminator.
        return p;
      case 'b':
        out->push_back('\b');
        break;
      case 'f':
        out->push_back('\f');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'u': {
        int32_t code = Hex4(p + 1);
        if (code < 0) break;  // not four digits: the 'u' itself is dropped
        // Moves from the 'u' to the last digit; the ++p after the switch steps past it.
        p += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          const int32_t low = p[1] == '\\' && p[2] == 'u' ? Hex4(p + 3) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // Joins the ten low bits of each half: D83D and DE00 give 0x10000 + 0xF600 = 0x1F600.
            code = 0x10000 + (((code & 0x3FF) << 10) | (low & 0x3FF));
            p += 6;
          } else {
            // Zero means nothing is appended. Only the lone high half is consumed, so whatever
            // follows it is read in its own right.
            code = 0;
          }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          code = 0;
        }
        if (code != 0) UTF8_AppendCodePoint(out, static_cast<uint32_t>(code));
        break;
      }
      default:
        out->push_back(*p);
        break;
    }
    ++p;
  }
  return *p == '"' ? p + 1 : p;
}

// A decimal number: sign, digits, fraction, exponent (no hexadecimal, infinities or NaN).
const char* ParseNumber(Json* node, const char* p) {
  const char* end = p;
  if (*end == '-' || *end == '+') ++end;
  const char* digits = end;
  while (*end >= '0' && *end <= '9') ++end;
  bool any = end != digits;
  if (*end == '.') {
    const char* fraction = ++end;
    while (*end >= '0' && *end <= '9') ++end;
    any = any || end != fraction;
  }
  if (!any) return nullptr;
  if (*end == 'e' || *end == 'E') {
    // The exponent counts only if a digit follows; "2e" reads as 2 and leaves the 'e' to the
    // caller.
    const char* e = end + 1;
    if (*e == '-' || *e == '+') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      end = e;
    }
  }
  // The copy confines strtod to the characters accepted above; given "0x10" directly, it would
  // read a hexadecimal 16 instead of 0.
  const std::string text(p, end);
  node->type = JSON_NUMBER;
  node->valueFloat = static_cast<float>(std::strtod(text.c_str(), nullptr));
  // Taken from the float, so it shares its rounding: 16777217 is stored as 16777216.
  node->valueInt = TruncateToInt(node->valueFloat);
  return end;
}

const char* ParseValue(Json* node, const char* p, int32_t depth);

const char* Fail(const char* p) {
  g_skeletonModule.jsonErrorPosition = p;
  return nullptr;
}

// Array or object: children appended in order, separated by ','.
const char* ParseList(Json* node, const char* p, int32_t depth, bool object) {
  const char close = object ? '}' : ']';
  node->type = object ? JSON_OBJECT : JSON_ARRAY;
  // The root is at depth 0, so 128 nested lists pass and the next one fails. The limit also bounds
  // the recursion in Json_Free.
  if (depth >= kJsonMaxDepth) return Fail(p);
  p = Skip(p + 1);
  // The one place an empty list is accepted. After a comma another child is required, so "[1,]"
  // fails.
  if (*p == close) return p + 1;
  Json** link = &node->child;
  for (;;) {
    Json* const child = new (std::nothrow) Json;
    if (child == nullptr) return nullptr;
    *link = child;
    // The child is linked in before its content is read, so a failure further on still leaves it
    // reachable from the root for freeing.
    link = &child->next;
    ++node->size;
    if (object) {
      if (*p != '"') return Fail(p);
      p = Skip(ParseString(&child->name, p));
      child->hasName = true;
      if (*p != ':') return Fail(p);
      p = Skip(p + 1);
    }
    p = ParseValue(child, p, depth + 1);
    if (p == nullptr) return nullptr;
    p = Skip(p);
    if (*p == ',') {
      p = Skip(p + 1);
      continue;
    }
    if (*p == close) return p + 1;
    return Fail(p);
  }
}

// Literals match by prefix: "trueX" yields true and leaves the 'X' for the caller to reject or
// ignore.
const char* ParseValue(Json* node, const char* p, int32_t depth) {
  if (std::strncmp(p, "false", 5) == 0) {
    node->type = JSON_FALSE;
    return p + 5;
  }
  if (std::strncmp(p, "null", 4) == 0) {
    node->type = JSON_NULL;
    return p + 4;
  }
  if (std::strncmp(p, "true", 4) == 0) {
    node->type = JSON_TRUE;
    node->valueInt = 1;
    return p + 4;
  }
  if (*p == '"') {
    node->type = JSON_STRING;
    return ParseString(&node->valueString, p);
  }
  if (*p == '-' || (*p >= '0' && *p <= '9')) {
    const char* const end = ParseNumber(node, p);
    return end != nullptr ? end : Fail(p);
  }
  if (*p == '[') return ParseList(node, p, depth, false);
  if (*p == '{') return ParseList(node, p, depth, true);
  return Fail(p);
}

}  // namespace

Json* Json_Parse(const char* text) {
  g_skeletonModule.jsonErrorPosition = nullptr;
  if (text == nullptr) return nullptr;
  Json* const root = new (std::nothrow) Json;
  if (root == nullptr) return nullptr;
  const char* end = nullptr;
  try {
    end = ParseValue(root, Skip(text), 0);
  } catch (const std::bad_alloc&) {  // a string's block, from the hooks
    end = nullptr;
  }
  if (end == nullptr) {
    Json_Free(root);
    return nullptr;
  }
  return root;
}

// Points into the caller's text, so it is usable only while that text lives.
const char* Json_ErrorPosition() { return g_skeletonModule.jsonErrorPosition; }

// Siblings are handled by the loop and only children recurse, so long arrays cost no stack. The
// next pointer must be read before the node is deleted.
void Json_Free(Json* node) {
  while (node != nullptr) {
    Json* const next = node->next;
    Json_Free(node->child);
    delete node;
    node = next;
  }
}

Json* Json_GetItem(const Json* node, const char* key) {
  if (node == nullptr) return nullptr;
  for (Json* c = node->child; c != nullptr; c = c->next) {
    if (!c->hasName) {
      // A null key finds the first unnamed child, such as the first element of an array.
      if (key == nullptr) return c;
    } else if (key != nullptr && strcasecmp(c->name.c_str(), key) == 0) {
      return c;
    }
  }
  return nullptr;
}

const char* Json_GetString(const Json* node, const char* key, const char* fallback) {
  const Json* const item = Json_GetItem(node, key);
  if (item == nullptr) return fallback;
  // The pointer belongs to the node and ends with the tree.
  return item->type == JSON_STRING ? item->valueString.c_str() : nullptr;
}

float Json_GetFloat(const Json* node, const char* key, float fallback) {
  const Json* const item = Json_GetItem(node, key);
  // The type is not checked: a present item that is not a number gives 0, not the fallback.
  return item != nullptr ? item->valueFloat : fallback;
}

int32_t Json_GetInt(const Json* node, const char* key, int32_t fallback) {
  const Json* const item = Json_GetItem(node, key);
  return item != nullptr ? item->valueInt : fallback;
}
