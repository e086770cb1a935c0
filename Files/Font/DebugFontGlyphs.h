#pragma once
// The glyph table of the built-in debug font: one {x, y, width, height} entry (unsigned bytes, in
// pixels of the 256 x 128 debug image) per character code from 32 to 136. It is drawn together
// with the image by tools/EmbeddedImages, so the two always agree. Codes outside the range have
// no entry; DebugFont_GlyphEntry is the one checked way in.
#include <cstdint>

constexpr int32_t kDebugFontFirst = 32;
constexpr int32_t kDebugFontLast = 136;
constexpr int32_t kDebugFontGlyphCount = kDebugFontLast - kDebugFontFirst + 1;
constexpr int32_t kDebugFontImageWidth = 256;
constexpr int32_t kDebugFontImageHeight = 128;

extern const uint8_t g_DebugFontGlyphTable[kDebugFontGlyphCount][4];

// The entry of a character code, or null for a code without one (below 32, above 136).
inline const uint8_t* DebugFont_GlyphEntry(int32_t code) {
  if (code < kDebugFontFirst || code > kDebugFontLast) return nullptr;
  return g_DebugFontGlyphTable[code - kDebugFontFirst];
}
