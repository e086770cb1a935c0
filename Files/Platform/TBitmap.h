#pragma once
// The exchange bitmap: an image of 1 to 32 bits per pixel in the shape of a BMP file held in
// memory, which the BMP reader fills, the screen and surface grabbers return and the engine's
// 32-bit bitmaps convert from and to. Not built yet: this is the part of its interface the
// screen grabber needs; creation says once on stderr that it is missing and gives no bitmap.
// Main thread only.
#include <cstdint>

// Pixel formats by bits per pixel: 1 -> 1, 4 -> 2, 8 -> 3, 15 -> 4, 16 -> 5, 24 -> 6, 32 -> 7.
constexpr int32_t kBitmapFormat32 = 7;

class TBitmap {
 public:
  virtual ~TBitmap() = default;
  virtual void SetSize(int32_t width, int32_t height) = 0;
  virtual void SetFormat(int32_t format) = 0;
  // The pixel rows (allocated on first use): the address of `row` and the pitch in bytes.
  virtual uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) = 0;
  virtual void Unlock() = 0;
};

// An empty bitmap of format 7 and size 0 x 0, owned by the caller; null while not built.
TBitmap* TBitmap_Create();
