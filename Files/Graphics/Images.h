#pragma once
// Image files held in memory: PNG, JPEG and GIF data decoded into 32-bit pixels, the size of a
// PNG read from its header, and 32-bit pixels written as a PNG file in the save area. Image data
// is untrusted: sizes are checked before anything is allocated, and data a decoder rejects gives
// no image, never an exit. Main thread only (the PNG decode slot is one global).
#include <cstdint>

// Sides above this are refused: no device takes larger textures, and it keeps width x height x 4
// well inside 32 bits.
constexpr int32_t kImageMaxSide = 16384;
// Images of more pixels are refused before their block is allocated: no device texture holds
// more, and a few bytes of header must not make a decode allocate gigabytes.
constexpr int64_t kImageMaxPixels = int64_t{8192} * 8192;
// True for sides of 1 .. kImageMaxSide whose product is at most kImageMaxPixels.
inline bool Image_SizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
         width * height <= kImageMaxPixels;
}

// Decodes PNG data into the one decode slot, or uses the slot's decode when it is already filled.
// With reduce, the image is halved (2 x 2 box filter) while the global texture scale left is at
// least 2 and the image at least 2 x 2. Returns the slot's pixels (0xAARRGGBB, rows top first,
// owned by the slot until PNG_Free) with their size, or null with width and height -1. Palette,
// grey and 16-bit images come out as 8-bit B, G, R, A.
uint32_t* PNG_Load(const uint8_t* data, int64_t size, int32_t* width, int32_t* height, bool reduce);
// Empties the decode slot.
void PNG_Free();
// Reads a PNG's size from its header (divided by the global texture scale when scaled), leaving
// the slot empty. False, with width and height -1, for data that is no readable PNG.
bool PNG_GetSize(const uint8_t* data, int64_t size, int32_t* width, int32_t* height, bool scaled);

// A new memory-manager block (MEM_FREE) of width x height pixels 0xAARRGGBB, or null for data the
// decoder rejects (a JPEG failing after its header included).
uint32_t* ReadJPEG(const uint8_t* data, int64_t size, int32_t* width, int32_t* height);
// As ReadJPEG. The logical screen's size; pixels outside the first image, indexes outside the
// colour map and the transparent index are transparent black.
uint32_t* ReadGIF(const uint8_t* data, int64_t size, int32_t* width, int32_t* height);

// Writes width x height pixels given as bytes R, G, B, A as an 8-bit RGBA PNG file named name in
// the save area (folders made as needed). The old file is replaced only once the new one is
// complete. False, logged, when the name is refused or the file cannot be encoded or written.
bool write_png_file(const char* name, const uint8_t* rgba, int32_t width, int32_t height);
