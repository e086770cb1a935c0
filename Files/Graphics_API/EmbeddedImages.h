#pragma once
// The table of images linked into the program (the particle shapes and the debug overlay's
// font): remembered once by the module start-up so that textures can be made from its entries
// later. Entries are checked against the table's size before they are used. Main thread only.
#include <cstdint>

struct Texture;

// table: u32 count, then count entries {u32 byte size, u32 offset from the table's start}, then
// the images, size bytes in all; null when the program has none.
void GR_RegisterEmbeddedImages(const uint8_t* table, uint32_t size);
// A texture from image index of the table (GR_D3D_CreateTextureFromMemory, format code 0); null
// for an index past the count, an entry that lies outside the table, or an image that cannot be
// decoded.
Texture* GR_CreateEmbeddedTexture(int32_t index);
// The images in the registered table (0 without one).
int32_t GR_EmbeddedImageCount();
