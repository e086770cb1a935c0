/*
 * Parses DDS headers, decodes DXT1, DXT3 and DXT5 blocks to 32-bit pixels, and encodes pixels as
 * DXT5. DDS_Read checks the header and hands back a pointer into the caller's buffer, so that
 * buffer must outlive the DdsImage. DXT_Decode does no bounds checks on its input: it needs as
 * many bytes as DDS_LevelBytes gives for the level, and later levels are reached by adding those
 * sizes. The encoder picks its indices from the same palette builders the decoder uses, so it
 * measures error against the values decoding will produce.
 */
#include "Files/Graphics/DdsImage.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

constexpr int64_t kHeaderBytes = 128;  // "DDS " and the 124-byte header
constexpr int64_t kHeightAt = 12, kWidthAt = 16, kMipCountAt = 28, kPixelFlagsAt = 80, kFourCCAt = 84;
constexpr uint32_t kFourCCFlag = 0x4;

uint32_t U32(const uint8_t* p) {
  // Assembled byte by byte, so the pointer needs no alignment and the host's byte order does not
  // matter.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Levels of the whole chain of an image with the given sides (each 1..kDdsMaxSide): halving the
// longer side down to 1, so the last level is 1x1.
int32_t ChainLevels(uint32_t width, uint32_t height) {
  int32_t levels = 1;
  // Sides 5 and 3 go 5, 2, 1, which is 3 levels; a side of 8192 gives 14.
  for (uint32_t side = std::max(width, height); side > 1; side >>= 1) ++levels;
  return levels;
}

bool Fail(std::string* error, const char* reason) {
  // The caller may pass no error string. The false result lets a check end with return Fail(...).
  if (error) *error = reason;
  return false;
}

int32_t FormatCodeOf(uint32_t fourCC) {
  switch (fourCC) {
    case 0x31545844:  // "DXT1"
      return 1;
    case 0x33545844:  // "DXT3"
      return 3;
    case 0x35545844:  // "DXT5"
      return 5;
    default:
      // 0 means unsupported; DDS_Read uses the same value when the header has no four-character
      // code.
      return 0;
  }
}

// ---- Decoding -------------------------------------------------------------------------------

using Colour = std::array<uint32_t, 4>;  // r, g, b, a

Colour Expand565(uint16_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  // The top bits are repeated in the low ones so the full range is reached: 31 becomes 248 | 7 =
  // 255, where a plain shift would stop at 248.
  return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255};
}

Colour Mix(const Colour& a, const Colour& b, uint32_t wa, uint32_t wb) {
  const uint32_t sum = wa + wb;
  return {(a[0] * wa + b[0] * wb) / sum, (a[1] * wa + b[1] * wb) / sum, (a[2] * wa + b[2] * wb) / sum, 255};
}

// The four colours of a colour block; DXT1 alone has the three-colour mode with transparency.
std::array<Colour, 4> Palette(uint16_t c0, uint16_t c1, bool allowThreeColour) {
  const Colour a = Expand565(c0), b = Expand565(c1);
  // The order of the raw 16-bit endpoints selects the mode, so swapping them changes the meaning
  // of indices 2 and 3. Equal endpoints in DXT1 count as three-colour mode.
  if (c0 > c1 || !allowThreeColour) return {a, b, Mix(a, b, 2, 1), Mix(a, b, 1, 2)};
  return {a, b, Mix(a, b, 1, 1), Colour{0, 0, 0, 0}};
}

std::array<uint32_t, 8> Dxt5Alphas(uint32_t a0, uint32_t a1) {
  std::array<uint32_t, 8> alphas{a0, a1};
  // The order of the endpoints selects the mode here too. 255 and 0 give six steps between them,
  // 218, 182, 145, 109, 72 and 36; 0 and 255 give four, 51, 102, 153 and 204, followed by fixed 0
  // and 255.
  if (a0 > a1) {
    for (uint32_t i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (uint32_t i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
  return alphas;
}

// The 16 alphas of a block's alpha half (DXT3 explicit, DXT5 interpolated).
std::array<uint32_t, 16> BlockAlphas(int32_t formatCode, const uint8_t* block) {
  std::array<uint32_t, 16> out{};
  if (formatCode == 3) {
    // Two pixels share a byte, the low four bits first. Multiplying by 17 spreads 0..15 over
    // 0..255 exactly.
    for (int i = 0; i < 16; ++i) out[i] = ((block[i / 2] >> (4 * (i % 2))) & 15) * 17;
    return out;
  }
  const std::array<uint32_t, 8> alphas = Dxt5Alphas(block[0], block[1]);
  uint64_t bits = 0;
  // The 3-bit indices cross byte borders (pixel 5 uses bits 15 to 17), so the six bytes are joined
  // into one 48-bit number first.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] = alphas[(bits >> (3 * i)) & 7];
  return out;
}

void DecodeBlock(int32_t formatCode, const uint8_t* block, uint32_t out[16]) {
  const bool dxt1 = formatCode == 1;
  // A DXT1 block is only the 8 colour bytes; the other formats put 8 alpha bytes in front of them.
  const uint8_t* colours = dxt1 ? block : block + 8;
  const std::array<Colour, 4> palette = Palette(U16(colours), U16(colours + 2), dxt1);
  const uint32_t indices = U32(colours + 4);
  std::array<uint32_t, 16> alphas{};
  if (!dxt1) alphas = BlockAlphas(formatCode, block);
  for (int i = 0; i < 16; ++i) {
    const Colour& c = palette[(indices >> (2 * i)) & 3];
    // Only DXT1 takes alpha from the palette, where index 3 may be transparent; otherwise the
    // palette's 255 is ignored.
    const uint32_t a = dxt1 ? c[3] : alphas[i];
    out[i] = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
  }
}

// ---- Encoding -------------------------------------------------------------------------------

uint16_t To565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 255; }

// The 16 pixels of the block at (bx, by); pixels past the image repeat its last row and column.
std::array<uint32_t, 16> GatherBlock(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowPixels,
                                     int32_t bx, int32_t by) {
  std::array<uint32_t, 16> block{};
  for (int i = 0; i < 16; ++i) {
    // In an image 5 wide, the block at bx = 4 reads column 4 four times. The padding thus adds no
    // new colour that could pull the endpoints apart.
    const int32_t x = std::min(bx + i % 4, width - 1), y = std::min(by + i / 4, height - 1);
    block[i] = pixels[static_cast<size_t>(y) * rowPixels + x];
  }
  return block;
}

void EncodeAlpha(const std::array<uint32_t, 16>& block, uint8_t* out) {
  uint32_t lo = 255, hi = 0;
  for (const uint32_t p : block) {
    lo = std::min(lo, Channel(p, 24));
    hi = std::max(hi, Channel(p, 24));
  }
  out[0] = static_cast<uint8_t>(hi);
  out[1] = static_cast<uint8_t>(lo);
  // With hi == lo the six-alpha mode applies, but entry 0 already matches every pixel exactly, so
  // all indices are 0.
  const std::array<uint32_t, 8> alphas = Dxt5Alphas(hi, lo);  // eight-alpha mode unless hi == lo
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    const uint32_t a = Channel(block[i], 24);
    uint64_t best = 0;
    // Larger than any possible difference (255), so entry 0 is always accepted first; the strict
    // comparison then keeps the lowest index on a tie.
    uint32_t bestError = 1024;
    for (uint64_t k = 0; k < 8; ++k) {
      const uint32_t error = a > alphas[k] ? a - alphas[k] : alphas[k] - a;
      if (error < bestError) bestError = error, best = k;
    }
    bits |= best << (3 * i);
  }
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t DistanceSquared(uint32_t a, uint32_t b) {
  int32_t sum = 0;
  // Alpha is left out, as it is coded separately.
  for (const int shift : {16, 8, 0}) {
    const int32_t d = static_cast<int32_t>(Channel(a, shift)) - static_cast<int32_t>(Channel(b, shift));
    sum += d * d;
  }
  return sum;
}

// The endpoints are the block's two colours farthest apart, so blocks of one or two colours
// come back exactly (up to 565 precision).
void EncodeColour(const std::array<uint32_t, 16>& block, uint8_t* out) {
  uint32_t first = block[0], second = block[0];
  // Below any distance, so the first pair is taken even when all pixels are equal.
  int32_t widest = -1;
  for (int i = 0; i < 16; ++i) {
    for (int j = i + 1; j < 16; ++j) {
      const int32_t d = DistanceSquared(block[i], block[j]);
      if (d > widest) widest = d, first = block[i], second = block[j];
    }
  }
  const std::array<uint32_t, 3> hi{Channel(first, 16), Channel(first, 8), Channel(first, 0)};
  const std::array<uint32_t, 3> lo{Channel(second, 16), Channel(second, 8), Channel(second, 0)};
  uint16_t c0 = To565(hi[0], hi[1], hi[2]), c1 = To565(lo[0], lo[1], lo[2]);
  // The larger value goes first, the order that stands for four colours. This must precede
  // building the palette, since the indices refer to the swapped endpoints.
  if (c0 < c1) std::swap(c0, c1);
  const std::array<Colour, 4> palette = Palette(c0, c1, false);
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t best = 0, bestError = UINT32_MAX;
    for (uint32_t k = 0; k < 4; ++k) {
      uint32_t error = 0;
      for (int c = 0; c < 3; ++c) {
        // The palette holds red, green, blue at 0 to 2, matching shifts 16, 8 and 0.
        const int32_t d = static_cast<int32_t>(Channel(block[i], 16 - 8 * c)) - static_cast<int32_t>(palette[k][c]);
        error += static_cast<uint32_t>(d * d);
      }
      if (error < bestError) bestError = error, best = k;
    }
    indices |= best << (2 * i);
  }
  const uint8_t header[8] = {static_cast<uint8_t>(c0),
                             static_cast<uint8_t>(c0 >> 8),
                             static_cast<uint8_t>(c1),
                             static_cast<uint8_t>(c1 >> 8),
                             static_cast<uint8_t>(indices),
                             static_cast<uint8_t>(indices >> 8),
                             static_cast<uint8_t>(indices >> 16),
                             static_cast<uint8_t>(indices >> 24)};
  std::copy(header, header + 8, out);
}

}  // namespace

bool DDS_IsDds(const uint8_t* data, int64_t size) {
  return data && size >= 4 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ';
}

int64_t DDS_LevelBytes(int32_t formatCode, int32_t width, int32_t height) {
  // Sides round up to whole blocks, so a 1x1 level still takes one. A 5x5 level has 2 * 2 = 4
  // blocks: 32 bytes in DXT1, 64 otherwise.
  const int64_t blocks = static_cast<int64_t>((width + 3) / 4) * ((height + 3) / 4);
  return blocks * (formatCode == 1 ? 8 : 16);
}

bool DDS_Read(const uint8_t* data, int64_t size, DdsImage* image, std::string* error) {
  // The length check comes before any field is read, as the offsets below reach well past the
  // signature.
  if (!DDS_IsDds(data, size) || size < kHeaderBytes) return Fail(error, "not a DDS image");
  const uint32_t pixelFlags = U32(data + kPixelFlagsAt);
  const int32_t code = (pixelFlags & kFourCCFlag) ? FormatCodeOf(U32(data + kFourCCAt)) : 0;
  if (code == 0) return Fail(error, "DDS image is not DXT1, DXT3 or DXT5");
  const uint32_t width = U32(data + kWidthAt), height = U32(data + kHeightAt);
  // Compared while still unsigned, so a huge value is rejected here and cannot turn negative in
  // the casts below.
  if (width < 1 || height < 1 || width > kDdsMaxSide || height > kDdsMaxSide) return Fail(error, "bad DDS image size");
  // Filled locally and copied out at the end, so a failed read leaves the caller's image
  // unchanged.
  DdsImage read;
  read.width = static_cast<int32_t>(width);
  read.height = static_cast<int32_t>(height);
  read.formatCode = code;
  read.blocks = data + kHeaderBytes;
  // The header's count is untrusted: levels stop at 1x1, so it never asks a shift past the sides.
  const int32_t chain = ChainLevels(width, height);
  // A count of 0 is read as 1, so level 0 is always tried.
  const int32_t wanted = static_cast<int32_t>(std::clamp<uint32_t>(U32(data + kMipCountAt), 1, chain));
  int64_t used = 0;
  int32_t levels = 0;
  for (; levels < wanted; ++levels) {
    // The shorter side reaches 0 first: 8x2 at level 2 shifts to 2x0 and is measured as 2x1.
    const int64_t bytes = DDS_LevelBytes(code, std::max(1, read.width >> levels), std::max(1, read.height >> levels));
    // Levels lie one after another, so the first that does not fit ends the count even if a
    // smaller one would.
    if (used + bytes > size - kHeaderBytes) break;
    used += bytes;
  }
  if (levels == 0) return Fail(error, "DDS image data is truncated");
  read.levels = levels;
  *image = read;
  return true;
}

void DXT_Decode(int32_t formatCode, const uint8_t* blocks, int32_t width, int32_t height, uint32_t* pixels,
                int32_t rowPixels) {
  const int32_t blockBytes = formatCode == 1 ? 8 : 16;
  for (int32_t by = 0; by < height; by += 4) {
    // The block pointer moves on for partly used edge blocks as well, because they are stored
    // whole.
    for (int32_t bx = 0; bx < width; bx += 4, blocks += blockBytes) {
      uint32_t block[16];
      DecodeBlock(formatCode, blocks, block);
      for (int i = 0; i < 16; ++i) {
        const int32_t x = bx + i % 4, y = by + i / 4;
        // Drops the part of an edge block outside the image, so nothing is written past the width
        // or height.
        if (x < width && y < height) pixels[static_cast<size_t>(y) * rowPixels + x] = block[i];
      }
    }
  }
}

std::vector<uint8_t> DXT5_Encode(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowPixels) {
  // The size matches the loops below exactly: one 16-byte block for each 4x4 step, partial ones
  // included.
  std::vector<uint8_t> out(static_cast<size_t>(DDS_LevelBytes(5, width, height)));
  uint8_t* at = out.data();
  for (int32_t by = 0; by < height; by += 4) {
    for (int32_t bx = 0; bx < width; bx += 4, at += 16) {
      const std::array<uint32_t, 16> block = GatherBlock(pixels, width, height, rowPixels, bx, by);
      // Alpha fills the first 8 bytes and colour the last 8, the layout DecodeBlock expects.
      EncodeAlpha(block, at);
      EncodeColour(block, at + 8);
    }
  }
  return out;
}
