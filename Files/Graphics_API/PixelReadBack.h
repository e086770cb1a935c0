#pragma once
// Reading drawn pixels back from the device into main memory, writing pixels into a surface and
// copying between surfaces: rectangles of the screen (or of the surface being drawn into) and of
// textures. Every operation first flushes the vertex batch so that all queued drawing has
// reached the device; a texture made on demand is made first. Main thread only.
#include <cstdint>

struct Texture;

// A rectangle of the current target (the surface bound at index 0, else the back buffer) as a
// new memory-manager block of 0xAARRGGBB words, rows of width x 4 bytes top first (the caller
// frees it), with width and height cut to the screen and the target; null when nothing can be
// read. x and y below 0 count as 0.
uint32_t* GR_D3D_ReadScreenPixels(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t* width,
                                  int32_t* height);
// A rectangle of a texture (its render-target surface for a render target, so that drawing not
// yet resolved is read) as a new block of exactly width x height words; what lies outside the
// texture is 0. Null for an empty rectangle, one wholly off the texture, or a failed read.
uint32_t* GR_D3D_ReadTexturePixels(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
uint32_t* GR_ReadTexturePixels(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes width x height pixels (rows width x 4 bytes apart) at (x, y) of a texture, clipped to it.
void GR_D3D_WriteTexturePixels(const uint32_t* pixels, Texture* texture, int32_t x, int32_t y, int32_t width,
                               int32_t height);
// Copies a rectangle of the source's render target onto the destination's at (x, y), clipped to
// both.
void GR_D3D_CopyTextureRect(Texture* destination, int32_t x, int32_t y, Texture* source, int32_t sourceX,
                            int32_t sourceY, int32_t width, int32_t height);
