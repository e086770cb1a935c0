/*
 * Answers each sound lookup with -1 and prints one notice per process, however many lookups
 * follow.
 */
#include "Files/Resource/ResourceFind.h"

#include <cstdio>

namespace {
int NotBuilt(const char* table) {
  static bool said = false;
  if (!said) {
    said = true;
    std::fprintf(stderr, "RESOURCE: the resource tables are not built yet; [%s] and the others find nothing\n", table);
  }
  return -1;
}
}  // namespace

int Sound_Find(const char* name) { return NotBuilt("sounds"); }
