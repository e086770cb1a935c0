#include "Files/Graphics_API/PixelReadBack.h"

#include "Files/Support/NotBuilt.h"

uint32_t* GR_D3D_ReadScreenPixels(int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*) {
  NotBuilt_Say("READBACK", "pixel read-back", "screen reads give nothing");
  return nullptr;
}
