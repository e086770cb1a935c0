#pragma once
// The exchange bitmap: an image of 1 to 32 bits per pixel in the shape of a BMP file held in
// memory, which the BMP reader fills, the screen and surface grabbers return and the engine's
// 32-bit bitmaps convert from and to; and the loader that wraps decoded 32-bit pixels as a
// one-frame source of such bitmaps. BMP data is untrusted: sizes and offsets are checked before
// anything is read, and data that fails a check loads nothing. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

// Pixel formats by bits per pixel: 1 -> 1, 4 -> 2, 8 -> 3, 15 -> 4, 16 -> 5, 24 -> 6, 32 -> 7.
constexpr int32_t kBitmapFormat24 = 6;
constexpr int32_t kBitmapFormat32 = 7;
// Bytes of the in-memory header (a BMP file header without its "BM", then the info header).
constexpr int32_t kBitmapHeaderBytes = 52;

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // Reads a BMP file of size bytes; false, leaving the bitmap empty, for data that is no BMP
  // file this reader takes (compressed, truncated, or sized or placed outside the data).
  virtual bool Load(const uint8_t* data, int64_t size) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t Width() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t Height() const = 0;
  virtual void SetFormat(int32_t format) = 0;
  virtual int32_t Format() const = 0;
  // The pixel rows (allocated on first use as pitch x height): the address of `row` and the
  // pitch in bytes; returns the first row.
  virtual uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) = 0;
  virtual void Unlock() = 0;
  virtual void Free() = 0;
  virtual int32_t FrameCount() const = 0;
};

class TBitmap final : public IBitmap {
 public:
  bool Load(const uint8_t* data, int64_t size) override;
  void SetWidth(int32_t width) override;
  int32_t Width() const override { return m_width; }
  void SetHeight(int32_t height) override;
  int32_t Height() const override { return m_height; }
  void SetFormat(int32_t format) override;
  int32_t Format() const override { return m_format; }
  uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) override;
  void Unlock() override {}
  void Free() override;
  int32_t FrameCount() const override { return 0; }

  void SetSize(int32_t width, int32_t height);
  int32_t Pitch() const { return m_pitch; }
  // The pixel rows, top first; null while the bitmap holds none.
  const uint8_t* Data() const { return m_block.empty() ? nullptr : m_block.data() + m_dataOffset; }
  // Counts every change of size, format or pixel block.
  int32_t ChangeCount() const { return m_changes; }

 private:
  void Changed();
  bool ReadBmp(const uint8_t* data, int64_t size);
  void ExpandPalette(const uint8_t* data, uint32_t pixelOffset, uint32_t paletteOffset, uint32_t paletteEntries);

  std::vector<uint8_t> m_block;
  size_t m_dataOffset = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_format = kBitmapFormat32;
  int32_t m_pitch = 0;
  int32_t m_changes = -1;
};

// An empty bitmap of format 7 and size 0 x 0, owned by the caller.
TBitmap* TBitmap_Create();

// Decoded 32-bit pixels as a source of one frame.
class BitmapLoader {
 public:
  BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height);
  bool Animated() const { return false; }
  int32_t FrameCount() const { return 1; }
  // A new format-7 bitmap with a copy of the pixels for frame 0; null for any other index.
  std::unique_ptr<TBitmap> Frame(int32_t index) const;

 private:
  std::vector<uint32_t> m_pixels;
  int32_t m_width;
  int32_t m_height;
};
