#pragma once
// Reading drawn pixels back from the device into main memory: rectangles of the screen (or of
// the surface being drawn into) and of textures. Not built yet: this is the interface the 2D
// view's grabbers need; every read says once on stderr that it is missing and gives nothing.
// Main thread only.
#include <cstdint>

// A rectangle of the current target as a new memory-manager block of 0xAARRGGBB words, rows
// of width x 4 bytes top first (the caller frees it), with width and height cut to what could
// be read; null when nothing can be read.
uint32_t* GR_D3D_ReadScreenPixels(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t* width,
                                  int32_t* height);
