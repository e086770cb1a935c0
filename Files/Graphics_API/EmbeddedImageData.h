#pragma once
// The program's own embedded image table (the particle shapes and the debug font's image), drawn
// by tools/EmbeddedImages at build time and linked into every program; its layout is the one
// GR_RegisterEmbeddedImages reads.
#include <cstdint>

extern const uint8_t g_EmbeddedImageTable[];
extern const uint32_t g_EmbeddedImageTableSize;

// The image index of the debug font's 256 x 128 picture.
constexpr int32_t kEmbeddedDebugFontImage = 15;
