#pragma once
// Small image files made in memory for the decoder tests and the fuzz seeds: PNG of any colour
// type and depth, JPEG stored as RGB at full quality (so flat colours survive exactly), GIF with
// an optional transparent index, BMP with any bit depth, row order and compression word, and DDS
// around given DXT blocks.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PngLayout {
  int32_t width = 1;
  int32_t height = 1;
  int colourType = 6;  // libpng colour type
  int bitDepth = 8;
  Bytes samples;                    // rows packed as libpng takes them (big-endian 16-bit samples)
  std::vector<uint8_t> paletteRgb;  // colour type 3: three bytes per entry
  Bytes transparency;               // colour type 3: tRNS alphas
};
Bytes ImageFiles_Png(const PngLayout& layout);

// width x height pixels all of one colour.
Bytes ImageFiles_JpegFlat(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue);

struct GifLayout {
  int32_t screenWidth = 1;
  int32_t screenHeight = 1;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 1;
  int32_t height = 1;
  std::vector<uint8_t> paletteRgb;  // entries (a power of two of them)
  Bytes indexes;                    // width x height
  int transparentIndex = -1;        // -1: no graphics-control extension
  bool transparentFlag = true;      // the extension's bit 0
};
Bytes ImageFiles_Gif(const GifLayout& layout);

struct BmpLayout {
  int32_t width = 1;
  int32_t height = 1;  // negative: rows stored top first
  int bits = 24;
  uint32_t compression = 0;
  std::vector<uint8_t> paletteBgr0;  // 8-bit: four bytes per entry
  std::vector<Bytes> rows;           // top first, unpadded
};
Bytes ImageFiles_Bmp(const BmpLayout& layout);

// A DDS image: the 128-byte header (four-character pixel format such as "DXT5", the mip count)
// and then the blocks as given.
Bytes ImageFiles_Dds(const char* fourCC, uint32_t width, uint32_t height, uint32_t mipCount, const Bytes& blocks);
