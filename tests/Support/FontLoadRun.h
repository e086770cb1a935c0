#pragma once
// One font_add of untrusted bytes, shared by the fuzz target and the replay of its kept inputs:
// the bytes become a font file, which the engine opens through FreeType as a script's font_add
// does, on the null graphics device; then the font measures and draws a line that takes glyphs
// into its cache, and is deleted.
#include <cstddef>
#include <cstdint>

// Returns true when the font came out with glyphs.
bool FontLoadRun_Once(const uint8_t* bytes, size_t size);
