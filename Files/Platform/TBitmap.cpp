/*
 * Holds a bitmap as one byte block, a header followed by rows stored top first, and reads
 * uncompressed BMP data into that form. The block appears in one of two ways: Load copies and
 * normalises file data, or the setters choose format and size and the first Lock allocates zeroed
 * rows. Format, width and pitch move together, and the pitch is what steps from row to row.
 * Changes to the size, format or block raise a change counter. BitmapLoader uses the second way to
 * hand out copies of a pixel array as 32-bit bitmaps.
 */
#include "Files/Platform/TBitmap.h"

#include <cstring>

namespace {

constexpr uint32_t kFileHeaderBytes = 14;  // "BM", size, reserved, pixel offset
constexpr uint32_t kInfoHeaderBytes = 40;
// Sides above this are refused: no device takes larger textures.
constexpr int32_t kMaxSide = 16384;

// Assembles the little-endian value byte by byte, because header fields in a BMP file need not be
// aligned: the bytes 10 27 00 00 (hex) give 10000.
uint32_t Read32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}
uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
void Write32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void Write16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Depths not listed, 32 among them, fall to format 7; ReadBmp has refused unsupported depths
// before it calls this.
int32_t FormatFromBits(int32_t bits) {
  switch (bits) {
    case 1:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    case 15:
      return 4;
    case 16:
      return 5;
    case 24:
      return 6;
    default:
      return 7;
  }
}

// Row length without padding, for blocks that Lock allocates. File rows are padded to four bytes,
// so ReadBmp sets its own pitch: three 24-bit pixels take 9 bytes here and 12 in a file.
int32_t PitchOf(int32_t format, int32_t width) {
  switch (format) {
    case 1:
      return width / 8;
    case 2:
      return width / 2;
    case 3:
      return width;
    case 4:
    case 5:
      return width * 2;
    case 6:
      return width * 3;
    default:
      return width * 4;
  }
}

// The 52-byte in-memory header of a width x height 32-bit bitmap.
void WriteHeader(uint8_t* block, int32_t width, int32_t height) {
  // The fields lie where a BMP file has them, less its two signature bytes: the width, at 18 in a
  // file, is at 16 here. Fields not written stay 0, which for the compression field means
  // uncompressed.
  std::memset(block, 0, kBitmapHeaderBytes);
  Write32(block + 8, kBitmapHeaderBytes);
  Write32(block + 12, kInfoHeaderBytes);
  Write32(block + 16, static_cast<uint32_t>(width));
  Write32(block + 20, static_cast<uint32_t>(height));
  Write16(block + 24, 1);
  Write16(block + 26, 32);
}

}  // namespace

// Lock counts only when it allocates, so writing pixels through a pointer it returned earlier does
// not raise the counter.
void TBitmap::Changed() { ++m_changes; }

// The setters never resize an existing block. Set format and size before the first Lock, or call
// Free in between.
void TBitmap::SetWidth(int32_t width) {
  m_width = width;
  m_pitch = PitchOf(m_format, m_width);
  Changed();
}

void TBitmap::SetHeight(int32_t height) {
  m_height = height;
  Changed();
}

void TBitmap::SetFormat(int32_t format) {
  m_format = format;
  m_pitch = PitchOf(m_format, m_width);
  Changed();
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  SetWidth(width);
  SetHeight(height);
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) {
  // Allocates only when there is no block, so after Load the caller gets the loaded rows. A
  // negative pitch or height counts as 0, leaving just the header; 100 x 50 in format 7 takes 400
  // * 50 + 52 = 20052 bytes. The pointer holds until Free or Load, and row is not checked against
  // the height.
  if (m_block.empty()) {
    const int64_t rows = static_cast<int64_t>(m_pitch > 0 ? m_pitch : 0) * (m_height > 0 ? m_height : 0);
    m_block.assign(static_cast<size_t>(rows) + kBitmapHeaderBytes, 0);
    WriteHeader(m_block.data(), m_width, m_height);
    m_dataOffset = kBitmapHeaderBytes;
    Changed();
  }
  uint8_t* data = m_block.data() + m_dataOffset;
  if (rowAddress) *rowAddress = data + static_cast<int64_t>(row) * m_pitch;
  if (pitch) *pitch = m_pitch;
  return data;
}

// Size and format survive, so a later Lock allocates zeroed rows of the same shape.
void TBitmap::Free() {
  m_block.clear();
  m_block.shrink_to_fit();
  m_dataOffset = 0;
  Changed();
}

bool TBitmap::Load(const uint8_t* data, int64_t size) {
  // The old block is released before the data is read, so data must not point into this bitmap. A
  // failed load leaves an empty 0 x 0 bitmap of the 32-bit format, not the earlier picture.
  Free();
  if (ReadBmp(data, size)) return true;
  Free();
  m_width = 0;
  m_height = 0;
  m_format = kBitmapFormat32;
  m_pitch = 0;
  return false;
}

// Checks the headers and every size and offset against the data before taking any pixel.
bool TBitmap::ReadBmp(const uint8_t* data, int64_t size) {
  // The size test comes first because the reads below rely on those 54 bytes being there.
  if (!data || size < kFileHeaderBytes + kInfoHeaderBytes || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t pixelOffset = Read32(data + 10);
  const uint32_t infoBytes = Read32(data + 14);
  const int32_t width = static_cast<int32_t>(Read32(data + 18));
  const int32_t rawHeight = static_cast<int32_t>(Read32(data + 22));
  const int32_t bits = Read16(data + 28);
  const uint32_t compression = Read32(data + 30);
  // Compressed pixels are not read; a negative height stores the rows top first.
  if (infoBytes < kInfoHeaderBytes || compression != 0 || rawHeight == INT32_MIN) return false;
  const bool topDown = rawHeight < 0;
  // INT32_MIN was refused above because it has no positive counterpart to negate to.
  const int32_t height = topDown ? -rawHeight : rawHeight;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Rounds the row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which take 3 units
  // or 12 bytes.
  const int64_t filePitch = ((static_cast<int64_t>(width) * bits + 31) / 32) * 4;
  if (pixelOffset < kFileHeaderBytes + infoBytes || pixelOffset > size ||
      filePitch * height > size - static_cast<int64_t>(pixelOffset)) {
    return false;
  }
  // Dropping the two signature bytes puts the header fields where WriteHeader puts them, and the
  // pixel offset falls by the same 2.
  m_block.assign(data + 2, data + size);
  m_dataOffset = pixelOffset - 2;
  m_width = width;
  m_height = height;
  m_format = FormatFromBits(bits);
  m_pitch = static_cast<int32_t>(filePitch);
  uint8_t* rows = m_block.data() + m_dataOffset;
  // Rows stored bottom first are exchanged in pairs through a one-row buffer; with 5 rows, 0 and 4
  // swap, then 1 and 3, and row 2 stays.
  if (!topDown) {
    std::vector<uint8_t> swap(static_cast<size_t>(filePitch));
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      std::memcpy(swap.data(), rows + top * filePitch, swap.size());
      std::memcpy(rows + top * filePitch, rows + bottom * filePitch, swap.size());
      std::memcpy(rows + bottom * filePitch, swap.data(), swap.size());
    }
  }
  // A top-first file stores a negative height; the header now gets the positive one, matching
  // m_height.
  Write32(m_block.data() + 20, static_cast<uint32_t>(height));
  // Only 8-bit bitmaps are expanded, and only after the flip, since the expansion copies the rows
  // in the order it finds them. A colour count of 0 means the full 256.
  if (m_format == 3) {
    const uint32_t paletteOffset = kFileHeaderBytes + infoBytes;
    const uint32_t used = Read32(data + 46);
    const uint32_t entries = used == 0 || used > 256 ? 256 : used;
    ExpandPalette(data, pixelOffset, paletteOffset, entries);
  }
  Changed();
  return true;
}

// Rebuilds an 8-bit bitmap as opaque 32-bit pixels; palette entries that lie outside the file
// (and indexes past the palette) give opaque black.
void TBitmap::ExpandPalette(const uint8_t* data, uint32_t pixelOffset, uint32_t paletteOffset,
                            uint32_t paletteEntries) {
  // A full table of 256 lets any pixel byte serve as an index without a check. Entries are stored
  // blue, green, red and an ignored fourth byte, and must end before the pixels start.
  uint32_t palette[256] = {};
  for (uint32_t i = 0; i < 256; ++i) {
    const int64_t at = static_cast<int64_t>(paletteOffset) + i * 4;
    palette[i] = 0xFF000000u;
    if (i < paletteEntries && at + 4 <= pixelOffset) {
      palette[i] |= (static_cast<uint32_t>(data[at + 2]) << 16) | (data[at + 1] << 8) | data[at];
    }
  }
  std::vector<uint8_t> block(kBitmapHeaderBytes + static_cast<size_t>(m_width) * m_height * 4);
  WriteHeader(block.data(), m_width, m_height);
  const uint8_t* source = m_block.data() + m_dataOffset;
  auto* target = reinterpret_cast<uint32_t*>(block.data() + kBitmapHeaderBytes);
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      // The source steps by the padded file pitch, while the target rows are packed.
      target[static_cast<size_t>(y) * m_width + x] = palette[source[static_cast<int64_t>(y) * m_pitch + x]];
    }
  }
  // source points into the old block, so the block is replaced only once every pixel has been
  // copied; the format and pitch then change to describe the new one.
  m_block = std::move(block);
  m_dataOffset = kBitmapHeaderBytes;
  m_format = kBitmapFormat32;
  m_pitch = m_width * 4;
}

// Nothing here keeps the pointer, so the caller must release it.
TBitmap* TBitmap_Create() { return new TBitmap(); }

// Copies the pixels, so the caller's array may go afterwards; it must hold width * height values.
BitmapLoader::BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height)
    : m_pixels(pixels, pixels + static_cast<size_t>(width) * height), m_width(width), m_height(height) {}

std::unique_ptr<TBitmap> BitmapLoader::Frame(int32_t index) const {
  // There is a single frame, so any index but 0 gives null. Each call returns a separate bitmap,
  // and one copy suffices because 32-bit rows have no padding.
  if (index != 0) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetFormat(kBitmapFormat32);
  bitmap->SetSize(m_width, m_height);
  uint8_t* rows = bitmap->Lock(0, nullptr, nullptr);
  std::memcpy(rows, m_pixels.data(), m_pixels.size() * 4);
  return bitmap;
}
