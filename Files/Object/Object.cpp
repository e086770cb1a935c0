#include "Files/Object/Object.h"

#include <cstdio>

namespace {
void SayNotBuilt() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "OBJECT: the object table and its instance lists are not built yet; no object is found\n");
}
}  // namespace

CObjectResource* Object_Data(int32_t objectIndex) {
  SayNotBuilt();
  return nullptr;
}

int Object_Find(const char* name) {
  SayNotBuilt();
  return -1;
}

const char* Object_Name(int32_t objectIndex) {
  SayNotBuilt();
  return nullptr;
}

int Object_ActiveInstances(int32_t objectIndex, uint32_t sources, CInstance** out, int capacity) {
  SayNotBuilt();
  return 0;
}
