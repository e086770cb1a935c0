#pragma once
// Decoding of texture page images into 32-bit pixels: PNG data (through libpng) and "RAW " blocks
// of already decoded pixels. Decoding takes two steps, so that the pixels can go straight into
// memory the caller made for the image's size (a texture's own pixel copy). Any thread; no
// shared state.
#include <cstdint>
#include <memory>
#include <string>

// Sides above this are refused (texture entries keep their sizes in 16 bits, and no device
// takes larger textures).
constexpr int32_t kPageImageMaxSide = 16384;

// One image: Open reads its header, DecodeInto writes its pixels. Data must stay alive between.
// Formats: PNG data (signature 0x89 "PNG"), or a "RAW " block {"RAW ", u32 width, u32 height,
// u32 kind, pixels}: kind 0 bytes R, G, B, A; kind 1 little-endian 16-bit words with alpha in
// bits 0-3, red 4-7, green 8-11, blue 12-15.
class CPageImageDecoder {
 public:
  CPageImageDecoder();
  ~CPageImageDecoder();
  CPageImageDecoder(const CPageImageDecoder&) = delete;
  CPageImageDecoder& operator=(const CPageImageDecoder&) = delete;

  // Reads the header of size bytes of image data. False with the reason in *error (when given)
  // for data it cannot read, a side of 0 or above kPageImageMaxSide, or pixels that run past size.
  bool Open(const uint8_t* data, int64_t size, std::string* error);
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  // True while an open "RAW " block waits to be decoded.
  bool IsRaw() const { return m_raw != nullptr; }
  // Writes the pixels as 0xAARRGGBB words, rows top first, each row rowPixels (at least Width())
  // words after the one before. Once per Open. False with the reason when the data breaks off.
  bool DecodeInto(uint32_t* pixels, int32_t rowPixels, std::string* error);
  // True when the rows can be taken a few at a time (DecodeRows): RAW blocks, and PNG images of
  // 8-bit RGBA without interlacing or chunks that change colours (gamma, chromaticities, colour
  // profile), whose rows are their bytes reordered.
  bool DecodesByRows() const { return m_raw != nullptr || m_rows != nullptr; }
  // Writes the next `rows` rows (in order from the top, until Height() rows are written) as
  // DecodeInto does. False with the reason when the data breaks off or the image takes no rows.
  bool DecodeRows(uint32_t* pixels, int32_t rowPixels, int32_t rows, std::string* error);

 private:
  struct Png;
  struct PngRows;
  bool OpenRows(const uint8_t* data, int64_t size);
  void DecodeRawRows(uint32_t* pixels, int32_t rowPixels, int32_t rows);
  std::unique_ptr<Png> m_png;       // set while a PNG is open (whole-image decoding)
  std::unique_ptr<PngRows> m_rows;  // set while a PNG is open for rows
  int32_t m_nextRow = 0;
  const uint8_t* m_raw = nullptr;  // the pixels of an open RAW block
  uint32_t m_rawKind = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

// A decoded image: width x height pixels 0xAARRGGBB, rows top first.
struct PageImage {
  int32_t width = 0;
  int32_t height = 0;
  std::unique_ptr<uint32_t[]> pixels;
};
// Open and DecodeInto a new block of exactly the image's size.
bool PageImage_Decode(const uint8_t* data, int64_t size, PageImage* image, std::string* error);
