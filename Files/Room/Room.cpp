#include "Files/Room/Room.h"

#include <cstdio>

int Room_ActiveInstances(CInstance** out, int capacity) {
  static bool said = false;
  if (!said) {
    said = true;
    std::fprintf(stderr, "ROOM: rooms are not built yet; the current room has no instances\n");
  }
  return 0;
}
