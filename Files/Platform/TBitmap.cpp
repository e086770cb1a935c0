#include "Files/Platform/TBitmap.h"

#include "Files/Support/NotBuilt.h"

TBitmap* TBitmap_Create() {
  NotBuilt_Say("BITMAP", "the exchange bitmap", "screen grabs give no bitmap");
  return nullptr;
}
