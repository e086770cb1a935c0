#include "Files/Graphics_API/Surfaces.h"

#include <cstdio>

namespace {
void SayNotBuilt() {
  static bool said = false;
  if (!said) fprintf(stderr, "SURFACE: the surface module is not built yet; no surfaces exist\n");
  said = true;
}
}  // namespace

void GR_Surface_FreeAll() { SayNotBuilt(); }
int32_t GR_Surface_StackDepth() {
  SayNotBuilt();
  return 0;
}
void GR_Surface_PopTarget() { SayNotBuilt(); }
void GR_Surface_ClearStack() { SayNotBuilt(); }
