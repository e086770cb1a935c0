/*
 * Turns PNG data or a simple RAW block in memory into 0xAARRGGBB pixels, either a few rows at a
 * time or all at once. Open checks the header and picks one of three readers: the RAW block,
 * libpng's row reader for plain 8-bit RGBA images, or libpng's simplified whole-image reader for
 * other PNGs. DecodeRows serves the first two and moves m_nextRow forward, while DecodeInto fills
 * a whole image from whichever is open. The readers keep pointing into the caller's data, so it
 * must stay alive until decoding is done.
 */
#include "Files/Graphics/PageImage.h"

#include <png.h>

#include <cstring>

namespace {

// Just the first four bytes of the PNG signature, enough to choose the path; libpng checks the
// rest.
constexpr uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};
constexpr char kRawMagic[4] = {'R', 'A', 'W', ' '};
// Four 4-byte fields: the magic, width at 4, height at 8 and pixel kind at 12. The pixels follow
// directly.
constexpr int64_t kRawHeaderBytes = 16;
enum RawKind : uint32_t { RAW_32BIT = 0, RAW_16BIT = 1 };

// Returns false in every case, so a caller can report and leave in one statement; a null error
// drops the text.
bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Compares while the side is still unsigned, so a huge value cannot turn negative in the later
// cast to int32_t.
bool SideOk(uint32_t side) { return side > 0 && side <= static_cast<uint32_t>(kPageImageMaxSide); }

std::string SizeText(uint32_t width, uint32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// Copies the bytes because the header may lie at an unaligned address; the value is read in the
// machine's own byte order.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

}  // namespace

struct CPageImageDecoder::Png {
  png_image image;
};

namespace {

// Where libpng reads the image data from, and where its error message goes.
struct RowsIo {
  // position and error point back into the owning PngRows, which therefore has to stay at one
  // address once libpng holds this struct.
  const uint8_t* data;
  size_t size;
  size_t* position;
  const char** error;
};

}  // namespace

// libpng's row reader over the image data in memory. libpng reports errors through longjmp: the
// calls that may fail run in functions with nothing to unwind.
struct CPageImageDecoder::PngRows {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  const char* error = nullptr;  // the reason of the last failure
  RowsIo io{};

  // Also covers a half-built reader: OpenRows can return early with png or info still null.
  ~PngRows() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

namespace {

void RowsSource(png_structp png, png_bytep out, png_size_t count) {
  auto* const io = static_cast<RowsIo*>(png_get_io_ptr(png));
  // position never passes size, so the subtraction cannot wrap. At position 96 of 100, a request
  // for 8 bytes exceeds the 4 left, and png_error does not return to the copy.
  if (count > io->size - *io->position) png_error(png, "the PNG data breaks off");
  std::memcpy(out, io->data + *io->position, count);
  *io->position += count;
}

void RowsError(png_structp png, png_const_charp message) {
  *static_cast<RowsIo*>(png_get_io_ptr(png))->error = message;
  // libpng requires its error handler not to return; this lands in the setjmp of RowsOpen or
  // RowsRead, whichever is running.
  png_longjmp(png, 1);
}
void RowsWarning(png_structp, png_const_charp) {}

// Reads the header; true when the image is 8-bit RGBA, not interlaced, with no chunk that would
// make whole-image decoding change its colours (gamma, chromaticities, colour profile, significant
// bits; an sRGB intent alone changes nothing, the pixels being sRGB already): its rows are then
// its bytes in B, G, R, A order.
bool RowsOpen(png_structp png, png_infop info) {
  // Each function that calls into failing libpng code sets its own jump point, because one set in
  // a function that has returned may not be jumped to.
  if (setjmp(png_jmpbuf(png))) return false;
  // Must come before the header is read, so that png_read_info itself refuses an oversized image.
  png_set_user_limits(png, kPageImageMaxSide, kPageImageMaxSide);
  png_read_info(png, info);
  // libpng marks the gamma and chromaticities of an sRGB intent as given too.
  const bool sRgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
  // Any one of these chunks rules the row reader out. With an sRGB chunk only iCCP and sBIT count;
  // without it gAMA or cHRM is enough.
  const png_uint_32 changing = PNG_INFO_iCCP | PNG_INFO_sBIT | (sRgb ? 0 : PNG_INFO_gAMA | PNG_INFO_cHRM);
  if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || png_get_valid(png, info, changing)) {
    return false;
  }
  png_set_bgr(png);
  png_read_update_info(png, info);
  // Makes sure a row is exactly four bytes per pixel, 400 for a width of 100, as RowsRead writes
  // straight into the caller's words.
  return png_get_rowbytes(png, info) == static_cast<size_t>(png_get_image_width(png, info)) * 4;
}

// rowPixels is the distance between output rows in pixels and may exceed the image width. A
// failure part way leaves the rows already read in the output.
bool RowsRead(png_structp png, uint32_t* pixels, int32_t rowPixels, int32_t rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int32_t y = 0; y < rows; ++y) {
    png_read_row(png, reinterpret_cast<png_bytep>(pixels + static_cast<int64_t>(y) * rowPixels), nullptr);
  }
  return true;
}

}  // namespace

// Constructor and destructor are defined here, after Png and PngRows, because a unique_ptr needs
// the complete type to destroy what it holds.
CPageImageDecoder::CPageImageDecoder() = default;

CPageImageDecoder::~CPageImageDecoder() {
  if (m_png) png_image_free(&m_png->image);
}

bool CPageImageDecoder::Open(const uint8_t* data, int64_t size, std::string* error) {
  if (!data || size < 4) return Fail(error, "no image data");
  if (std::memcmp(data, kRawMagic, 4) == 0) {
    if (size < kRawHeaderBytes) return Fail(error, "a RAW block shorter than its header");
    const uint32_t width = ReadU32(data + 4);
    const uint32_t height = ReadU32(data + 8);
    const uint32_t kind = ReadU32(data + 12);
    if (!SideOk(width) || !SideOk(height)) return Fail(error, "a RAW block of " + SizeText(width, height) + " pixels");
    if (kind != RAW_32BIT && kind != RAW_16BIT) return Fail(error, "a RAW block of pixel kind " + std::to_string(kind));
    // Worked out in 64 bits, so large sides do not overflow: 100 x 50 pixels of 16 bits need 10000
    // bytes, and so at least 10016 with the header.
    const int64_t bytes = int64_t{width} * height * (kind == RAW_32BIT ? 4 : 2);
    if (bytes > size - kRawHeaderBytes) return Fail(error, "a RAW block whose pixels run past its data");
    m_raw = data + kRawHeaderBytes;
    m_rawKind = kind;
    m_nextRow = 0;
    m_width = static_cast<int32_t>(width);
    m_height = static_cast<int32_t>(height);
    return true;
  }
  if (std::memcmp(data, kPngSignature, 4) != 0) return Fail(error, "data that is neither PNG nor a RAW block");
  // A false here is no error yet: the image may merely be interlaced, paletted or colour-managed,
  // and the whole-image reader below gets its turn.
  if (OpenRows(data, size)) return true;
  auto png = std::make_unique<Png>();
  // libpng's simplified API requires the struct zeroed and its version set before the first call.
  std::memset(&png->image, 0, sizeof png->image);
  png->image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png->image, data, static_cast<size_t>(size))) {
    return Fail(error, std::string("PNG data libpng cannot read: ") + png->image.message);
  }
  if (!SideOk(png->image.width) || !SideOk(png->image.height)) {
    const std::string size_text = SizeText(png->image.width, png->image.height);
    // Png has no destructor of its own, and m_png does not own this one yet, so the reader has to
    // be freed by hand.
    png_image_free(&png->image);
    return Fail(error, "a PNG image of " + size_text + " pixels");
  }
  // Bytes B, G, R, A in memory: the 0xAARRGGBB words of the textures.
  png->image.format = PNG_FORMAT_BGRA;
  m_width = static_cast<int32_t>(png->image.width);
  m_height = static_cast<int32_t>(png->image.height);
  m_png = std::move(png);
  return true;
}

bool CPageImageDecoder::OpenRows(const uint8_t* data, int64_t size) {
  auto rows = std::make_unique<PngRows>();
  rows->data = data;
  rows->size = static_cast<size_t>(size);
  rows->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RowsError, RowsWarning);
  if (!rows->png) return false;
  rows->info = png_create_info_struct(rows->png);
  if (!rows->info) return false;
  rows->io = RowsIo{rows->data, rows->size, &rows->position, &rows->error};
  png_set_read_fn(rows->png, &rows->io, RowsSource);
  if (!RowsOpen(rows->png, rows->info)) return false;
  const uint32_t width = png_get_image_width(rows->png, rows->info);
  const uint32_t height = png_get_image_height(rows->png, rows->info);
  if (!SideOk(width) || !SideOk(height)) return false;
  m_width = static_cast<int32_t>(width);
  m_height = static_cast<int32_t>(height);
  m_nextRow = 0;
  // Handed over only after every check. Moving the unique_ptr leaves PngRows at its address, so
  // the pointers given to libpng stay good.
  m_rows = std::move(rows);
  return true;
}

bool CPageImageDecoder::DecodeRows(uint32_t* pixels, int32_t rowPixels, int32_t rows, std::string* error) {
  // With a height of 10 and 8 rows taken, at most 2 more are allowed. The readers below rely on
  // this check.
  if (rows < 0 || rows > m_height - m_nextRow) return Fail(error, "rows past the image's end");
  if (m_raw) {
    DecodeRawRows(pixels, rowPixels, rows);
    return true;
  }
  // Also the answer for a PNG opened by the whole-image reader, which can only be decoded through
  // DecodeInto.
  if (!m_rows) return Fail(error, "no image open for rows");
  if (!RowsRead(m_rows->png, pixels, rowPixels, rows)) {
    const std::string reason = m_rows->error ? m_rows->error : "unknown";
    // libpng cannot carry on after an error, so the reader goes and later calls find no image
    // open.
    m_rows.reset();
    return Fail(error, "PNG data libpng cannot decode: " + reason);
  }
  m_nextRow += rows;
  if (m_nextRow == m_height) m_rows.reset();
  return true;
}

void CPageImageDecoder::DecodeRawRows(uint32_t* pixels, int32_t rowPixels, int32_t rows) {
  const int64_t pixelBytes = m_rawKind == RAW_32BIT ? 4 : 2;
  // Continues where the last call stopped: with a width of 10, 3 rows taken and 16-bit pixels,
  // reading starts at byte 60.
  const uint8_t* in = m_raw + static_cast<int64_t>(m_nextRow) * m_width * pixelBytes;
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* const out = pixels + static_cast<int64_t>(y) * rowPixels;
    if (m_rawKind == RAW_32BIT) {
      for (int32_t x = 0; x < m_width; ++x, in += 4) {
        // The bytes come as R, G, B, A: 10 20 30 FF in hex gives 0xFF102030.
        out[x] = uint32_t{in[3]} << 24 | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
      }
    } else {
      // Each 4-bit field is widened to 8 bits by repeating it (0xF -> 0xFF).
      for (int32_t x = 0; x < m_width; ++x, in += 2) {
        const uint32_t word = uint32_t{in[0]} | uint32_t{in[1]} << 8;
        // Alpha is in the lowest four bits, then red, green and blue: 0x321F becomes 0xFF112233.
        const uint32_t a = word & 0xF, r = (word >> 4) & 0xF, g = (word >> 8) & 0xF, b = (word >> 12) & 0xF;
        out[x] = (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
      }
    }
  }
  m_nextRow += rows;
  if (m_nextRow == m_height) m_raw = nullptr;
}

bool CPageImageDecoder::DecodeInto(uint32_t* pixels, int32_t rowPixels, std::string* error) {
  if (m_rows || (m_raw && m_nextRow > 0)) {
    // A whole image can only start from row 0; after a partial DecodeRows the earlier rows are no
    // longer available.
    if (m_nextRow != 0) return Fail(error, "rows already taken");
    return DecodeRows(pixels, rowPixels, m_height, error);
  }
  if (m_png) {
    const std::unique_ptr<Png> png = std::move(m_png);  // finishing frees the reader either way
    // The stride is given in bytes here, hence the factor of 4, where the other readers count
    // pixels.
    if (!png_image_finish_read(&png->image, nullptr, pixels, rowPixels * 4, nullptr)) {
      return Fail(error, std::string("PNG data libpng cannot decode: ") + png->image.message);
    }
    return true;
  }
  if (!m_raw) return Fail(error, "no image open");
  DecodeRawRows(pixels, rowPixels, m_height);
  return true;
}

// Decodes into a tightly packed buffer of its own and touches the caller's image only after
// success.
bool PageImage_Decode(const uint8_t* data, int64_t size, PageImage* image, std::string* error) {
  CPageImageDecoder decoder;
  if (!decoder.Open(data, size, error)) return false;
  std::unique_ptr<uint32_t[]> pixels(new uint32_t[int64_t{decoder.Width()} * decoder.Height()]);
  if (!decoder.DecodeInto(pixels.get(), decoder.Width(), error)) return false;
  image->width = decoder.Width();
  image->height = decoder.Height();
  image->pixels = std::move(pixels);
  return true;
}
