#pragma once
// Decoding of texture page images into 32-bit pixels: PNG data (through libpng) and "RAW " blocks
// of already decoded pixels. Any thread; no shared state.
#include <cstdint>
#include <memory>
#include <string>

// Sides above this are refused (texture entries keep their sizes in 16 bits, and no device
// takes larger textures).
constexpr int32_t kPageImageMaxSide = 16384;

// A decoded image: width x height pixels 0xAARRGGBB, rows top first.
struct PageImage {
  int32_t width = 0;
  int32_t height = 0;
  std::unique_ptr<uint32_t[]> pixels;
};

// Decodes size bytes of PNG data (signature 0x89 "PNG") or of a "RAW " block {"RAW ", u32 width,
// u32 height, u32 kind, pixels}: kind 0 bytes R, G, B, A; kind 1 little-endian 16-bit words with
// alpha in bits 0-3, red 4-7, green 8-11, blue 12-15. False with the reason in *error (when
// given) for data it cannot read, a side of 0 or above kPageImageMaxSide, or pixels that run past
// size.
bool PageImage_Decode(const uint8_t* data, int64_t size, PageImage* image, std::string* error);
