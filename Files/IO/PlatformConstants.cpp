/*
 * Prints one notice to stderr on the first call; later calls return silently.
 */
#include "Files/IO/PlatformConstants.h"

#include <cstdio>

void Pellux_RegisterConstants() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "PLATFORM: the platform layer's constants (os_*, device_*, ds_type_*, ...) are not built yet\n");
}
