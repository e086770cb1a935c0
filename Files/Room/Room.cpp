#include "Files/Room/Room.h"

#include <cstdio>

namespace {
void SayNotBuilt() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "ROOM: rooms are not built yet; no room is found and the current room has no instances\n");
}
}  // namespace

int Room_Find(const char* name) {
  SayNotBuilt();
  return -1;
}

int Room_ActiveInstances(CInstance** out, int capacity) {
  SayNotBuilt();
  return 0;
}
