#include "Files/Graphics/DebugOverlay.h"

#include "Files/Support/NotBuilt.h"

void DebugTimer_Begin(uint32_t /*colour*/, const char* /*name*/) {
  NotBuilt_Say("DEBUGOVERLAY", "the debug overlay", "its timing marks are not recorded");
}

void DebugTimer_End() {}
