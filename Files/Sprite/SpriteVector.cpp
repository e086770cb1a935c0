// Vector sprite data: the reader of kind-1 data, the gradient ramps and the bitmap decoders.
#include "Files/Sprite/SpriteVector.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Files/Graphics/Images.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Limits that keep a hostile file from asking for more than it could describe: a bitmap side,
// and the mask pixels its run bytes could cover.
constexpr int32_t kBitmapMaxSide = 8192;
constexpr int64_t kPixelsPerRunByte = 128;

// Reads words front to back from memory it borrows and never frees. The first failure sticks: from
// then on every read gives 0 or null and the position stays put, so a caller can read a run of
// fields and test Failed() once, before it uses them.
class Cursor {
 public:
  Cursor(const uint8_t* data, int64_t size) : m_data(data), m_size(size) {}

  bool Failed() const { return !m_error.empty(); }
  const std::string& Error() const { return m_error; }
  // The result is false on every path, so a check can end in "return Fail(...)". Only the first
  // message is kept, because later ones would merely follow from it; text past 255 characters is
  // cut.
  [[gnu::format(printf, 2, 3)]] bool Fail(const char* format, ...) {
    if (Failed()) return false;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_error = text;
    return false;
  }
  int64_t Left() const { return m_size - m_at; }
  // Whether count elements of elementBytes each remain (counts read from the data are checked
  // before anything is sized by them).
  bool Has(int64_t count, int64_t elementBytes, const char* what) {
    if (Failed()) return false;
    // Dividing what is left, instead of multiplying the count, keeps a huge count from
    // overflowing. With 35 bytes left and 12 bytes an element, 35 / 12 = 2, so a count of 3 fails.
    if (count < 0 || (elementBytes > 0 && count > Left() / elementBytes)) {
      return Fail("vector data: %s (%lld) runs past the end of the data", what, static_cast<long long>(count));
    }
    return true;
  }
  uint32_t U32() {
    if (Failed()) return 0;
    if (Left() < 4) {
      Fail("vector data ends early at byte %lld", static_cast<long long>(m_at));
      return 0;
    }
    uint32_t v;
    // Copied rather than read through a pointer, since the data may start at an address that is
    // not a multiple of four.
    std::memcpy(&v, m_data + m_at, 4);
    m_at += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // 0xAARRGGBB from the bytes red, green, blue, alpha.
  uint32_t Colour() {
    const uint32_t v = U32();
    // Red is the lowest byte of the word: the bytes 11 22 33 FF (hex) load as 0xFF332211 and come
    // out as 0xFF112233.
    const uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
    return a << 24 | r << 16 | g << 8 | b;
  }
  // A count word that must fit count elements of elementBytes in the rest of the data.
  int32_t Count(int64_t elementBytes, const char* what) {
    // Only the count word is consumed; the elements stay to be read. A count that does not fit
    // becomes 0, so the caller may size an array by the result before it looks at Failed(). For
    // elements of varying length, elementBytes is their least size, and their own reads catch the
    // rest.
    const int32_t count = I32();
    return Has(count, elementBytes, what) ? count : 0;
  }
  // The result points into the caller's data and lasts only as long as that does. A length of 0
  // succeeds; a negative one, or one past the end, gives null and leaves the position alone.
  const uint8_t* Take(int64_t n, const char* what) {
    if (!Has(n, 1, what)) return nullptr;
    const uint8_t* p = m_data + m_at;
    m_at += n;
    return p;
  }
  void Align() {
    // Counted from the start of the data, not from the memory address: position 13 needs 3 bytes
    // to reach 16, and position 16 needs none. Data that ends without its padding is no error, as
    // the position stops at the end.
    const int64_t pad = (4 - (m_at & 3)) & 3;
    if (!Failed()) m_at = std::min(m_size, m_at + pad);
  }
  // A row-major 3 x 3 [a b tx; c d ty; -] as the row-vector 4 x 4 matrix.
  Matrix44 Matrix() {
    float v[9];
    // All nine floats are read, though the last row is not used, so that the cursor ends on the
    // next field. The 2 x 2 part is transposed on the way in: a point becomes x' = a*x + b*y + tx,
    // y' = c*x + d*y + ty.
    for (float& f : v) f = F32();
    Matrix44 m{};
    m.At(0, 0) = v[0];
    m.At(0, 1) = v[3];
    m.At(1, 0) = v[1];
    m.At(1, 1) = v[4];
    m.At(2, 2) = 1;
    m.At(3, 0) = v[2];
    m.At(3, 1) = v[5];
    m.At(3, 3) = 1;
    return m;
  }

 private:
  const uint8_t* m_data;
  int64_t m_size;
  int64_t m_at = 0;
  std::string m_error;
};

// The count must already have been checked against the data, since the array is sized by it at
// once.
void ReadPoints(Cursor& c, int32_t count, std::vector<VectorPoint>& out) {
  out.resize(static_cast<size_t>(count));
  for (VectorPoint& p : out) {
    p.x = c.F32();
    p.y = c.F32();
  }
}

// Index words (the low 16 bits count), each checked against the array they index.
void ReadIndices(Cursor& c, int64_t words, int32_t limit, const char* what, std::vector<uint16_t>& out) {
  out.resize(static_cast<size_t>(words));
  for (uint16_t& index : out) {
    index = static_cast<uint16_t>(c.U32());
    // A limit of 0 refuses any index, so triangles or edges without points fail the load. After an
    // error the words read as 0 and the rest of the array stays 0.
    if (index >= limit) {
      c.Fail("vector data: %s names point %u of %d", what, index, limit);
      return;
    }
  }
}

// A part is three header words, its counts, then its arrays in one fixed order. Nothing in the
// data marks where an array begins, so the order of the reads below is the format itself.
void ReadPart(Cursor& c, uint32_t version, int32_t fillCount, int32_t lineCount, VectorShapePart& p) {
  p.kept = c.I32();
  p.fillStyle = c.I32();
  p.lineStyle = c.I32();
  // Only the upper end is checked, here and for the line colour: a negative number passes and is
  // stored as it is, as with the default of -1.
  if (p.fillStyle >= fillCount) c.Fail("vector data: a part names fill style %d of %d", p.fillStyle, fillCount);
  if (p.lineStyle >= lineCount) c.Fail("vector data: a part names line colour %d of %d", p.lineStyle, lineCount);
  int32_t counts[9] = {};
  // Data before version 5 has five counts, version 5 seven, version 6 and later nine. Counts that
  // are not in the data stay 0, which passes the checks below and leaves their arrays empty.
  const int used = version >= 6 ? 9 : version >= 5 ? 7 : 5;
  for (int i = 0; i < used; ++i) counts[i] = c.I32();
  // Points and offsets take 8 bytes each, pairs and edges 8, triangles 12.
  static const int64_t bytes[9] = {8, 8, 12, 8, 12, 8, 8, 8, 8};
  static const char* const names[9] = {"fill points",          "pairs",
                                       "fill triangles",       "stroke points",
                                       "stroke triangles",     "fill fringe edges",
                                       "fill fringe offsets",  "stroke fringe edges",
                                       "stroke fringe offsets"};
  // Each count is held against the rest of the data before any array is sized, so no single array
  // can ask for more than the data could fill. Counts that fit one by one but not together fail
  // later, in the reads.
  for (int i = 0; i < 9; ++i) {
    if (!c.Has(counts[i], bytes[i], names[i])) return;
  }
  // Offsets run parallel to the points, one for each, or are left out altogether. The same goes
  // for the stroke offsets.
  if (counts[6] != 0 && counts[6] != counts[0])
    c.Fail("vector data: %d fill fringe offsets for %d points", counts[6], counts[0]);
  if (counts[8] != 0 && counts[8] != counts[3])
    c.Fail("vector data: %d stroke fringe offsets for %d points", counts[8], counts[3]);
  ReadPoints(c, counts[0], p.fillPoints);
  p.pairs.resize(static_cast<size_t>(counts[1]) * 2);
  for (uint16_t& v : p.pairs) v = static_cast<uint16_t>(c.U32());
  ReadIndices(c, int64_t{counts[2]} * 3, counts[0], "a fill triangle", p.fillTriangles);
  ReadPoints(c, counts[3], p.strokePoints);
  ReadIndices(c, int64_t{counts[4]} * 3, counts[3], "a stroke triangle", p.strokeTriangles);
  ReadIndices(c, int64_t{counts[5]} * 2, counts[0], "a fill fringe edge", p.fillFringeEdges);
  ReadPoints(c, counts[6], p.fillFringeOffsets);
  ReadIndices(c, int64_t{counts[7]} * 2, counts[3], "a stroke fringe edge", p.strokeFringeEdges);
  ReadPoints(c, counts[8], p.strokeFringeOffsets);
}

// Fills differ in length by type, so each case must read exactly its own fields or every later
// read would be out of step. For an unknown type nothing follows the type word.
void ReadFill(Cursor& c, const std::vector<VectorItem>& items, size_t itemsBefore, VectorFill& f) {
  const int32_t type = c.I32();
  switch (type) {
    case VECTOR_FILL_SOLID:
      f.type = type;
      f.colour = c.Colour();
      return;
    case VECTOR_FILL_GRADIENT: {
      f.type = type;
      f.kind = c.I32();
      f.matrix = c.Matrix();
      const int32_t stops = c.Count(8, "gradient stops");
      f.stops.resize(static_cast<size_t>(stops));
      for (VectorGradientStop& s : f.stops) {
        s.ratio = c.I32();
        s.colour = c.Colour();
      }
      // Skipped after an error, when the stops may be partly zeros. Ramps made before a later
      // error are released when the half-read VectorSprite is destroyed.
      if (!c.Failed()) Vector_BuildGradientTexture(f);
      return;
    }
    case VECTOR_FILL_BITMAP:
      f.type = type;
      f.kind = c.I32();
      f.bitmapId = c.I32();
      f.matrix = c.Matrix();
      f.itemIndex = -1;
      // itemsBefore is the index of the shape being read. Items from there on are not filled in
      // yet, so a bitmap has to stand before the shape that uses it, or the fill keeps -1.
      for (size_t i = 0; i < itemsBefore; ++i) {
        if (items[i].id == f.bitmapId) {
          f.itemIndex = static_cast<int32_t>(i);
          break;
        }
      }
      return;
    default:
      f.type = VECTOR_FILL_EMPTY;
      return;
  }
}

void ReadShape(Cursor& c, uint32_t version, std::vector<VectorItem>& items, size_t index) {
  // The reference holds through the reads below because the caller gave the array its full size
  // beforehand and it does not grow while items are read.
  VectorItem& item = items[index];
  for (int32_t& k : item.kept) k = c.I32();
  // A sub-shape takes at least its three counts.
  const int32_t subShapes = c.Count(12, "sub-shapes");
  item.subShapes.resize(static_cast<size_t>(subShapes));
  for (VectorSubShape& s : item.subShapes) {
    const int32_t fills = c.Count(4, "fill styles");
    const int32_t lines = c.Count(4, "line colours");
    // The least a part can take is eight words: three header words and the five counts of the
    // oldest layout, 32 bytes in all.
    const int32_t parts = c.Count(32, "parts");
    if (c.Failed()) return;
    s.fills.resize(static_cast<size_t>(fills));
    for (VectorFill& f : s.fills) ReadFill(c, items, index, f);
    s.lineColours.resize(static_cast<size_t>(lines));
    for (uint32_t& colour : s.lineColours) colour = c.Colour();
    s.parts.resize(static_cast<size_t>(parts));
    for (VectorShapePart& p : s.parts) {
      // Stops at the first bad part, so the remaining ones are left at their defaults.
      if (c.Failed()) return;
      ReadPart(c, version, fills, lines, p);
    }
  }
}

void ReadBitmap(Cursor& c, const uint8_t* tables, int64_t tablesSize, VectorItem& item) {
  const int32_t format = c.I32();
  const int32_t width = c.I32(), height = c.I32();
  // Values in a braced list are evaluated left to right, which is what puts the three sizes in the
  // order of the data. Function arguments would give no such promise.
  const uint32_t sizes[3] = {c.U32(), c.U32(), c.U32()};
  // Summed in 64 bits, since three 32-bit sizes could wrap round to a small total and pass the
  // length check.
  const int64_t total = int64_t{sizes[0]} + sizes[1] + sizes[2];
  const uint8_t* image = c.Take(total, "a bitmap's bytes");
  c.Align();
  if (!image) return;
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> pixels =
      Vector_DecodeBitmapPixels(format, width, height, image, sizes[0], image + sizes[0], sizes[1],
                                image + sizes[0] + sizes[1], sizes[2], tables, tablesSize, &w, &h);
  // A bitmap that cannot be decoded does not fail the load: the cursor is already past its bytes,
  // and the item just stays without a texture.
  if (pixels.empty()) return;
  item.textureId = GR_Texture_CreateFromPixels(w, h, pixels.data(), w * h * 4);
  // The size the decoder reported, which for the compressed formats need not match the width and
  // height in the header.
  item.width = w;
  item.height = h;
}

// Releases the bitmap textures and the gradient ramps. Each id goes back to -1, so a second call
// finds nothing to free.
void FreeTextures(VectorSprite& v) {
  for (VectorItem& item : v.items) {
    if (item.textureId >= 0) GR_Texture_Free(item.textureId);
    item.textureId = -1;
    for (VectorSubShape& s : item.subShapes) {
      for (VectorFill& f : s.fills) {
        if (f.textureId >= 0) GR_Texture_Free(f.textureId);
        f.textureId = -1;
      }
    }
  }
}

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

int32_t Truncate(float value) { return Vector_WholePixels(value); }

}  // namespace

// Also runs for a load that fails midway, which is how the textures made up to that point are
// released.
VectorSprite::~VectorSprite() { FreeTextures(*this); }

int32_t Vector_WholePixels(float value) {
  // Only a NaN differs from itself. It is caught first, as it would fail both range tests and
  // reach the cast, which is undefined for it.
  if (!(value == value)) return 0;
  // 2147483520 is the largest float below 2 to the 31st, so it and everything above give
  // INT32_MAX. Values in between are cut toward zero: 1.9 gives 1 and -1.9 gives -1.
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

namespace {

// The colour at a position between stops i - 1 and i (the position clamped, past the first stop).
uint32_t Blend(const VectorFill& g, size_t i, int32_t position) {
  const int64_t p0 = g.stops[i - 1].ratio, p1 = g.stops[i].ratio;
  const uint32_t c0 = g.stops[i - 1].colour, c1 = g.stops[i].colour;
  // The weight of the second stop in 256ths; two stops at one position would divide by zero, so
  // the first one counts alone. Between ratios 0 and 255, position 128 gives 128 * 256 / 255 =
  // 128.
  const int64_t t = p1 == p0 ? 0 : ((position - p0) * 256) / (p1 - p0);
  uint32_t out = 0;
  for (const int shift : {0, 8, 16, 24}) {
    // The two shares are rounded down separately. At t = 128, channels 0 and 255 give 0 + 127 =
    // 127, and 255 with 255 gives 127 + 127 = 254, so merging the divisions would change the
    // colours.
    const int64_t v = (Channel(c0, shift) * (256 - t)) / 256 + (Channel(c1, shift) * t) / 256;
    out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << shift;
  }
  return out;
}

// All 256 colours in one pass over the stops: the first stop at or past a position only moves on
// as the position grows, so a gradient of many stops costs its stops once, not once a pixel.
void RampColours(const VectorFill& g, uint32_t (&colours)[256]) {
  int32_t position = 0;
  if (g.stops.empty()) {
    for (uint32_t& c : colours) c = 0;
    return;
  }
  for (; position < 256 && position < g.stops.front().ratio; ++position) colours[position] = g.stops.front().colour;
  // With stops at 64 and 192, positions 0 to 63 take the first colour, 64 to 192 are blended and
  // 193 to 255 take the last. Of two stops with one ratio the second gets no position of its own,
  // which makes a hard edge: the next position blends onward from it.
  for (size_t i = 1; i < g.stops.size() && position < 256; ++i) {
    for (; position < 256 && g.stops[i].ratio >= position; ++position) colours[position] = Blend(g, i, position);
  }
  for (; position < 256; ++position) colours[position] = g.stops.back().colour;
}

}  // namespace

// Answers for one position with the same rules as RampColours, which fills the whole ramp; a
// change to one must be made in the other, or the two will disagree.
uint32_t Vector_GradientColourAt(const VectorFill& g, int32_t position) {
  if (g.stops.empty()) return 0;
  position = std::clamp(position, 0, 255);
  if (position < g.stops.front().ratio) return g.stops.front().colour;
  size_t i = 1;
  while (i < g.stops.size() && g.stops[i].ratio < position) ++i;
  if (i >= g.stops.size()) return g.stops.back().colour;
  return Blend(g, i, position);
}

std::vector<uint32_t> Vector_GradientPixels(const VectorFill& g, int32_t* width, int32_t* height) {
  std::vector<uint32_t> pixels;
  *width = *height = 0;
  // The empty result with size 0 x 0 is what tells Vector_BuildGradientTexture to make no texture.
  if (g.kind != 0 && g.kind != 1) return pixels;
  uint32_t colours[256];
  RampColours(g, colours);
  if (g.kind == 0) {
    *width = 256, *height = 1;
    pixels.assign(colours, colours + 256);
    return pixels;
  }
  *width = *height = 64;
  for (int32_t i = 0; i < 64; ++i) {
    for (int32_t j = 0; j < 64; ++j) {
      // The distance from pixel (31, 31), scaled so that 31 pixels reach the last colour. Ten
      // pixels out gives 10 / 31 * 255 = 82; the corner (63, 63) is about 45 pixels away, would
      // give 372, and is held at 255.
      const float d = std::sqrt(static_cast<float>((j - 31) * (j - 31) + (i - 31) * (i - 31)));
      pixels.push_back(colours[std::clamp(static_cast<int32_t>(d / 31.0f * 255.0f), 0, 255)]);
    }
  }
  return pixels;
}

// The id is overwritten without freeing an older texture, so this is for a fill that has no ramp
// yet.
void Vector_BuildGradientTexture(VectorFill& g) {
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> pixels = Vector_GradientPixels(g, &w, &h);
  if (pixels.empty()) return;
  const int32_t id = GR_Texture_CreateFromPixels(w, h, pixels.data(), w * h * 4);
  // An id that names no texture is stored as -1, the value FreeTextures skips.
  g.textureId = GR_Texture_Exists(id) ? id : -1;
}

// Formats 0 to 2 are JPEG, 3 is PNG and 4 is GIF; these take their size from the decoder. Formats
// 5 and 8 are palette indices and 6, 7 and 9 plain four-byte pixels; these rely on the width and
// height given. The output size stays 0 x 0 whenever the result is empty.
std::vector<uint32_t> Vector_DecodeBitmapPixels(int32_t format, int32_t width, int32_t height, const uint8_t* image,
                                                int64_t imageSize, const uint8_t* alpha, int64_t alphaSize,
                                                const uint8_t* palette, int64_t paletteSize, const uint8_t* tables,
                                                int64_t tablesSize, int32_t* outWidth, int32_t* outHeight) {
  std::vector<uint32_t> pixels;
  *outWidth = *outHeight = 0;
  // Copies the pixels and leaves the decoder's buffer to the caller, because the formats release
  // theirs in different ways.
  auto takeDecoded = [&](uint32_t* decoded, int32_t w, int32_t h) {
    if (!decoded) return;
    if (w > 0 && h > 0) {
      pixels.assign(decoded, decoded + static_cast<size_t>(w) * h);
      *outWidth = w, *outHeight = h;
    }
  };
  const bool sizeAllowed = width > 0 && height > 0 && width <= kBitmapMaxSide && height <= kBitmapMaxSide;
  switch (format) {
    case 0:
    case 1:
    case 2: {
      int32_t w = 0, h = 0;
      uint32_t* decoded = nullptr;
      // Only format 0 may keep its tables in the shared block. They are put in front of the image
      // in one buffer, since the decoder takes a single run of bytes.
      if (format == 0 && tables && tablesSize > 0) {
        std::vector<uint8_t> joined(tables, tables + tablesSize);
        joined.insert(joined.end(), image, image + imageSize);
        decoded = ReadJPEG(joined.data(), static_cast<int64_t>(joined.size()), &w, &h);
      } else {
        decoded = ReadJPEG(image, imageSize, &w, &h);
      }
      takeDecoded(decoded, w, h);
      if (decoded) MEM_FREE(decoded);
      if (format == 2 && !pixels.empty() && alphaSize > 0) {
        // The compressed plane is written behind a word with its length, and the position goes
        // back to the start before it is inflated.
        CByteStream block(0);
        block.WriteInt(static_cast<int32_t>(alphaSize));
        block.WriteBytes(alpha, alphaSize);
        block.SetPosition(0);
        const std::unique_ptr<CByteStream> plane = block.ZDecompressStream();
        // A plane that inflates short leaves the other pixels' alpha as decoded.
        const int64_t n = plane ? std::min<int64_t>(plane->GetSize(), static_cast<int64_t>(pixels.size())) : 0;
        // One byte per pixel replaces the alpha and leaves the colour: 0xFF102030 with plane byte
        // 0x80 becomes 0x80102030.
        for (int64_t i = 0; i < n; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t{plane->GetData()[i]} << 24;
      }
      break;
    }
    case 3: {
      int32_t w = 0, h = 0;
      PNG_Free();  // the slot answers with a decode it already holds
      takeDecoded(PNG_Load(image, imageSize, &w, &h, false), w, h);
      // Must come after takeDecoded has copied the pixels, as the PNG slot holds the decoded image
      // until it is freed here.
      PNG_Free();
      break;
    }
    case 4: {
      int32_t w = 0, h = 0;
      uint32_t* decoded = ReadGIF(image, imageSize, &w, &h);
      takeDecoded(decoded, w, h);
      if (decoded) MEM_FREE(decoded);
      break;
    }
    case 5:
    case 8: {
      // Rows are padded to a multiple of four bytes: a width of 5 takes 8 bytes a row, a width of
      // 8 also takes 8.
      const int64_t stride = (int64_t{width} + 3) / 4 * 4;
      // The side limit and the byte check both come before the resize, so a header with a large
      // size and little data allocates nothing.
      if (!sizeAllowed || stride * height > imageSize) break;
      const int64_t entries = paletteSize / 4;
      pixels.resize(static_cast<size_t>(width) * height);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t index = image[y * stride + x];
          // An index past the palette is transparent black.
          if (index >= entries) continue;
          const uint8_t* e = palette + 4 * index;
          pixels[static_cast<size_t>(y) * width + x] = uint32_t{e[3]} << 24 | uint32_t{e[0]} << 16 | e[1] << 8 | e[2];
        }
      }
      *outWidth = width, *outHeight = height;
      break;
    }
    case 6:
    case 7:
    case 9: {
      // These rows have no padding, so a 100 x 100 bitmap needs 40000 bytes; extra bytes are
      // ignored.
      if (!sizeAllowed || int64_t{width} * height > imageSize / 4) break;
      pixels.resize(static_cast<size_t>(width) * height);
      for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = image + 4 * i;
        pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
      }
      *outWidth = width, *outHeight = height;
      break;
    }
    default:
      break;
  }
  return pixels;
}

// Works in two stages. Everything is first read into a separate VectorSprite, and the caller's
// sprite is touched only once the whole of the data has passed, which is why a failure leaves it
// as it was. New checks belong before that point.
bool Vector_Load(CSprite& sprite, const uint8_t* data, int64_t size, int32_t xOrigin, int32_t yOrigin,
                 std::string* error, bool fromFile) {
  if (!data) {
    if (error) *error = "vector data: none";
    return false;
  }
  Cursor c(data, size);
  auto v = std::make_unique<VectorSprite>();
  const uint32_t sharedWord = c.U32();
  uint32_t sharedLength = sharedWord;
  // The top bit says that a version word follows; the other 31 bits are the length. 0x80000010
  // means 16 shared bytes and a version, while plain 0x00000010 means 16 bytes and the default
  // version 4.
  if (sharedWord & 0x80000000u) {
    sharedLength = sharedWord & 0x7FFFFFFFu;
    v->version = c.U32();
  }
  const uint8_t* shared = sharedLength ? c.Take(sharedLength, "the shared block") : nullptr;
  c.Align();
  // Every item takes at least its two header words.
  const int32_t itemCount = c.Count(8, "items");
  v->items.resize(static_cast<size_t>(itemCount));
  for (size_t i = 0; i < v->items.size() && !c.Failed(); ++i) {
    VectorItem& item = v->items[i];
    // An item of another type is taken to be just these two words. It keeps its slot, so the item
    // numbers in the display entries still count right.
    const int32_t type = c.I32();
    const int32_t id = c.I32();
    if (type == VECTOR_ITEM_SHAPE) {
      item.type = type, item.id = id;
      ReadShape(c, v->version, v->items, i);
    } else if (type == VECTOR_ITEM_BITMAP) {
      item.type = type, item.id = id;
      ReadBitmap(c, shared, sharedLength, item);
    }
  }
  v->timelineKept = c.I32();
  // A frame takes at least its entry count and bounds.
  const int32_t frameCount = c.Count(20, "frames");
  // Bounds are stored in twentieths of a pixel, so 2000 becomes 100. The order in the data is
  // left, right, top, bottom.
  v->left = c.F32() * 0.05f;
  v->right = c.F32() * 0.05f;
  v->top = c.F32() * 0.05f;
  v->bottom = c.F32() * 0.05f;
  // The mask count and size stand before the frames, the masks themselves after them. Each mask
  // takes at least its length word, hence the 4.
  const int32_t maskCount = c.Count(4, "masks");
  const int32_t maskWidth = c.I32(), maskHeight = c.I32();
  v->frames.resize(static_cast<size_t>(frameCount));
  for (VectorFrame& f : v->frames) {
    // An entry is 25 words, 100 bytes: four for its place, eight for the colour transform, four
    // bounds and nine for the matrix.
    const int32_t entries = c.Count(100, "display entries");
    f.left = c.F32() * 0.05f;
    f.right = c.F32() * 0.05f;
    f.top = c.F32() * 0.05f;
    f.bottom = c.F32() * 0.05f;
    if (c.Failed()) break;
    f.entries.resize(static_cast<size_t>(entries));
    for (VectorDisplayEntry& e : f.entries) {
      e.present = c.I32();
      e.itemIndex = c.I32();
      e.depth = c.I32();
      e.clipDepth = c.I32();
      int32_t words[8];
      for (int32_t& w : words) w = c.I32();
      // Held blue, green, red, alpha: the file's first three reversed.
      for (int k = 0; k < 4; ++k) {
        // Slots 0, 1, 2, 3 take words 2, 1, 0, 3; the add values lie four words further on.
        const int from = k < 3 ? 2 - k : 3;
        e.multiply[k] = words[from];
        e.add[k] = words[4 + from];
        e.fringeAdd[k] = e.add[k];
      }
      for (float& b : e.bounds) b = c.F32() * 0.05f;
      e.matrix = c.Matrix();
      // An entry that is not present may hold any index, so code that uses itemIndex has to look
      // at present first.
      if (e.present && (e.itemIndex < 0 || e.itemIndex >= itemCount)) {
        c.Fail("vector data: a display entry names item %d of %d", e.itemIndex, itemCount);
      }
    }
  }
  std::vector<const uint8_t*> runs;
  std::vector<int32_t> runBytes;
  int64_t allRunBytes = 0;
  // Only pointers and lengths are gathered here, because the sprite must not change until the last
  // check has passed.
  for (int32_t m = 0; m < maskCount && !c.Failed(); ++m) {
    const int32_t length = c.I32();
    const uint8_t* bytes = c.Take(length, "a mask");
    c.Align();
    runs.push_back(bytes);
    runBytes.push_back(length);
    allRunBytes += length;
  }
  if (maskCount > 0 && !c.Failed()) {
    // Two masks of 64 x 64 are 8192 pixels and so need at least 8192 / 128 = 64 run bytes between
    // them. Without this a few bytes could ask for enormous masks.
    if (maskWidth < 0 || maskHeight < 0 ||
        int64_t{maskWidth} * maskHeight * maskCount > kPixelsPerRunByte * std::max<int64_t>(allRunBytes, 1)) {
      c.Fail("vector data: %d masks of %d x %d pixels are more than their runs describe", maskCount, maskWidth,
             maskHeight);
    }
  }
  if (c.Failed()) {
    if (error) *error = c.Error();
    return false;
  }

  if (fromFile) {
    // Clear resets the whole sprite, so the name and index that tie it to its slot are carried
    // across.
    const char* const name = sprite.name;
    const int32_t index = sprite.index;
    sprite.Clear();
    sprite.name = name;
    sprite.index = index;
    sprite.vectorFromData = 0;
  }
  sprite.FreeVectorData();
  sprite.kind = SPRITE_VECTOR;
  // A sprite of the game data already has its settings from its record, so the steps below
  // overwrite them only where noted; a sprite from elsewhere gets defaults.
  const bool fromData = sprite.vectorFromData != 0;
  if (maskCount > 0) {
    // Set before the masks are built, as the call below is handed no size of its own.
    sprite.width = maskWidth;
    sprite.height = maskHeight;
    if (!fromData) sprite.precise = 1;
    Sprite_SetMasksFromRuns(sprite, runs.data(), runBytes.data(), maskCount);
  } else {
    // Without masks the size runs from 0 to the right and bottom bounds, not from left to right:
    // bounds of 10 and 110 give a width of 110. A negative bound gives 0.
    sprite.width = std::max(0, Truncate(v->right));
    sprite.height = std::max(0, Truncate(v->bottom));
    if (!fromData) sprite.precise = 0;
  }
  if (!fromData) {
    sprite.bboxMode = BBOX_AUTOMATIC;
    sprite.preload = 1;
  }
  // A sprite of the game data that is not precise keeps the box and origin it has, and the origin
  // passed in is then ignored.
  if (!fromData || sprite.precise) {
    sprite.bbox = {Truncate(v->left), Truncate(v->top), Truncate(v->right), Truncate(v->bottom)};
    sprite.xOrigin = xOrigin;
    sprite.yOrigin = yOrigin;
  }
  sprite.frameCount = frameCount;
  sprite.transparent = 1;
  // Taken from the sprite, not from the parameters, since the step above may have kept the older
  // origin.
  const float xo = static_cast<float>(sprite.xOrigin), yo = static_cast<float>(sprite.yOrigin);
  float radius = 0;
  // The radius is the distance from the origin to the farthest corner of the box: a box from (0,
  // 0) to (30, 40) with its origin at (0, 0) gives 50.
  for (const int32_t x : {sprite.bbox.left, sprite.bbox.right}) {
    for (const int32_t y : {sprite.bbox.top, sprite.bbox.bottom}) {
      const float dx = static_cast<float>(x) - xo, dy = static_cast<float>(y) - yo;
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
    }
  }
  sprite.boundingRadius = Truncate(radius);
  // Hands the data and its textures over to the sprite. It comes last because the bounds above are
  // still read through v.
  sprite.vector = std::move(v);
  return true;
}
