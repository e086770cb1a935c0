#pragma once
// The engine's own 32-bit image in main memory: sprite frames and backgrounds made or changed at
// run time keep one, and it offers the few pixel operations those need (transparent background
// colour, edge smoothing, alpha from another image, resize, opaque bounds, gradients).
// Constructors never fail loudly: unusable input gives an invalid bitmap, on which every
// operation does nothing. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

class TBitmap;

// Opaque bounds of a bitmap, inclusive.
struct BitmapBounds {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

class CBitmap32 {
 public:
  CBitmap32() = default;
  CBitmap32(const CBitmap32& other) = default;
  CBitmap32& operator=(const CBitmap32& other) = default;
  virtual ~CBitmap32() = default;
  // The rectangle of other at (x, y); invalid unless it lies inside other.
  CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);
  // Sizes below 1 become 1; every pixel is the script colour 0x00BBGGRR made opaque.
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  // keepAlpha: a format-7 bitmap's pixels as they are; else formats 6 and 7 made opaque. Other
  // formats give an invalid bitmap. Then RemoveBack when removeBack, and SmoothEdges as well when
  // smooth too.
  CBitmap32(const TBitmap& bitmap, bool removeBack, bool smooth, bool keepAlpha);
  // width x height pixels 0xAARRGGBB, rows top first; invalid for no pixels or a size below 1.
  static CBitmap32 FromPixels(const uint32_t* pixels, int32_t width, int32_t height);
  // The rectangle at (x, y), width x height, of such an image of imageWidth x imageHeight pixels;
  // invalid unless it lies inside.
  static CBitmap32 FromPixels(const uint32_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y,
                              int32_t width, int32_t height);
  // An opaque gradient from colour1 to colour2 of kind 0..5 (other kinds stay black).
  static CBitmap32 Gradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);

  bool IsValid() const { return m_valid; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  const uint32_t* GetBits() const { return m_pixels.data(); }
  uint32_t* GetBits() { return m_pixels.data(); }
  uint32_t Pixel(int32_t x, int32_t y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }

  void Assign(const CBitmap32& other) { *this = other; }
  void RemoveBack();
  void BleedEdges();
  void SmoothEdges();
  void SetAlphaFromBitmap(const CBitmap32& other);
  void Resize(int32_t width, int32_t height);
  // The extremes of the pixels with alpha above 0; {width - 1, height - 1, 0, 0} when none.
  BitmapBounds GetOpaqueBounds() const;
  // A format-7 bitmap of the same size holding the pixels as bytes R, G, B, A; null when invalid.
  std::unique_ptr<TBitmap> ToTBitmap() const;

 private:
  void Make(int32_t width, int32_t height);

  bool m_valid = false;
  int32_t m_width = 0;
  int32_t m_height = 0;
  std::vector<uint32_t> m_pixels;
};
