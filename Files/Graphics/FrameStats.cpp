#include "Files/Graphics/FrameStats.h"

#include "Files/Support/NotBuilt.h"

namespace {

void SayNotBuilt() {
  NotBuilt_Say("FRAME STATS", "the device's multisample levels and the measured frame rate", "both read 0");
}

}  // namespace

int32_t Display_AAMask() {
  SayNotBuilt();
  return 0;
}

float FPS_Real() {
  SayNotBuilt();
  return 0.0f;
}
