#pragma once
// The table of images linked into the program (the particle shapes and the debug overlay's
// font): remembered once by the module start-up so that textures can be made from its entries
// later. Not built yet: this build links no image table; the call says so once on stderr.
#include <cstdint>

// table: u32 count, then count entries {u32 byte size, u32 offset from the table's start}, then
// the images; null when the program has none.
void GR_RegisterEmbeddedImages(const uint8_t* table);
