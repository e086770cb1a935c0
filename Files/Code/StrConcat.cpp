/*
 * Joins two texts in one new block sized from both lengths, or duplicates the only one present.
 */
#include "Files/Code/StrConcat.h"

#include <cstring>

#include "Files/Code/ScriptValue.h"
#include "Platform/MemoryManager.h"

char* VM_StrConcat(const char* a, const char* b) {
  if (!a && !b) return nullptr;
  if (!a) return VM_StrDup(b);
  if (!b) return VM_StrDup(a);
  const size_t lengthA = std::strlen(a);
  const size_t lengthB = std::strlen(b);
  char* const text = static_cast<char*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(lengthA + lengthB + 1)));
  if (!text) return nullptr;
  std::memcpy(text, a, lengthA);
  // The extra byte brings over b's terminating NUL.
  std::memcpy(text + lengthA, b, lengthB + 1);
  return text;
}
