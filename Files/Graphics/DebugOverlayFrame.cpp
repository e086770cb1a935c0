/*
 * Routes the three frame hooks into one static flag, so whichever runs first prints the notice and
 * later calls are silent.
 */
#include "Files/Graphics/DebugOverlayFrame.h"

#include <cstdio>

namespace {
void SayNotBuilt() {
  static bool said = false;
  if (!said) fprintf(stderr, "DEBUGOVERLAY: the debug overlay is not built yet; nothing is drawn or printed\n");
  said = true;
}
}  // namespace

void DebugOverlay_BeginFrame() { SayNotBuilt(); }
void DebugOverlay_Draw() { SayNotBuilt(); }
void DebugOverlay_PrintFPSStats() { SayNotBuilt(); }
