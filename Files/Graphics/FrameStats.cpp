/*
 * Forwards two queries to the device layer and the debug overlay, keeping no values itself.
 */
#include "Files/Graphics/FrameStats.h"

#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics_API/D3D_Device.h"

int32_t Display_AAMask() { return GR_D3D_GetMultisampleSupport(); }

float FPS_Real() { return DebugOverlay_FpsReal(); }
