/*
 * Decodes PNG data held in memory into 32-bit pixels through libpng, and writes pixels out as PNG
 * files. The decoding calls share one global slot: PNG_Load and PNG_GetSize fill it only when it
 * is empty, and ReadSlot decodes into it. A filled slot is used whatever data is passed, so
 * PNG_Free must come between two different images. Decoder errors jump back into ReadSlot, which
 * returns false, and the public call then empties the slot and reports sizes of -1.
 */
#include "Files/Graphics/Images.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics/PngFile.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Win32/Support_FileM.h"

namespace {

constexpr size_t kSignatureBytes = 8;

// The one PNG decode slot: the data it reads from and, once decoded, its pixels.
struct PngSlot {
  bool filled = false;
  bool error = false;
  // Borrowed from the caller, not copied; it must stay valid while ReadSlot runs and is not read
  // after that.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  // Row addresses into pixels; kept here rather than on the stack that libpng may jump across.
  std::vector<png_bytep> rows;
};
PngSlot g_png;

void ReadCallback(png_structp png, png_bytep out, png_size_t count) {
  auto* slot = static_cast<PngSlot*>(png_get_io_ptr(png));
  // position never passes size, so the subtraction cannot wrap: it starts at 8, and HasSignature
  // has already required 8 bytes. png_error does not return, so the copy is not reached.
  if (count > slot->size - slot->position) png_error(png, "PNG data breaks off");
  std::memcpy(out, slot->data + slot->position, count);
  slot->position += count;
}

// libpng reports through longjmp; nothing is printed on the way.
void ErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningCallback(png_structp, png_const_charp) {}

// Owns libpng's read structures for one read.
class PngReader {
 public:
  PngReader() {
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (m_png) m_info = png_create_info_struct(m_png);
  }
  ~PngReader() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  bool Ok() const { return m_png && m_info; }
  png_structp Png() const { return m_png; }
  png_infop Info() const { return m_info; }

 private:
  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
};

// Steps 1 to 4: the header and the conversions to 8-bit B, G, R, A. Runs under the caller's
// setjmp.
void ReadHeader(PngReader& reader, PngSlot& slot) {
  png_structp png = reader.Png();
  png_infop info = reader.Info();
  png_set_read_fn(png, &slot, ReadCallback);
  png_set_user_limits(png, kImageMaxSide, kImageMaxSide);
  // HasSignature has already checked these bytes, so reading starts behind them and libpng is told
  // they are gone. The two settings must agree, or libpng would start at the wrong byte.
  slot.position = kSignatureBytes;
  png_set_sig_bytes(png, kSignatureBytes);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  // Only palette images take alpha from a tRNS chunk; grey and RGB images get the opaque filler
  // below.
  const bool paletteAlpha = colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (paletteAlpha) png_set_tRNS_to_alpha(png);
  // These types have no alpha of their own, so a fourth byte of 0xFF is added to reach four bytes
  // a pixel.
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
      (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha)) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  png_set_interlace_handling(png);
  // The row size tested below reflects the conversions only after this call, so they must all be
  // requested before it.
  png_read_update_info(png, info);
  slot.width = static_cast<int32_t>(png_get_image_width(png, info));
  slot.height = static_cast<int32_t>(png_get_image_height(png, info));
  // The limits given to libpng bound each side, while this also bounds the product: 16384 x 8192
  // passes the first but has twice kImageMaxPixels. It runs before the pixels are allocated.
  if (!Image_SizeAllowed(slot.width, slot.height)) png_error(png, "image too large");
  // ReadSlot spaces its rows exactly width x 4 bytes apart, so a longer row would be written past
  // the end of the pixel block.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(slot.width) * 4) png_error(png, "unexpected row size");
}

bool HasSignature(const PngSlot& slot) {
  return slot.size >= kSignatureBytes && png_sig_cmp(slot.data, 0, kSignatureBytes) == 0;
}

void Failed(PngSlot& slot) {
  slot.error = true;
  g_RunnerLog->Output("ReadPNG :: a PNG error occured\n");
}

// Decodes the slot's data; with headerOnly only its size.
bool ReadSlot(PngSlot& slot, bool headerOnly) {
  if (!HasSignature(slot)) {
    g_RunnerLog->Output("Not a PNG\n");
    Failed(slot);
    return false;
  }
  PngReader reader;
  if (!reader.Ok()) {
    Failed(slot);
    return false;
  }
  // Errors raised by libpng land here. The reader is built before this point, so returning
  // destroys it normally, and the functions jumped over must not hold locals that need a
  // destructor.
  if (setjmp(png_jmpbuf(reader.Png()))) {
    Failed(slot);
    return false;
  }
  ReadHeader(reader, slot);
  if (headerOnly) return true;
  slot.pixels.assign(static_cast<size_t>(slot.width) * slot.height, 0);
  slot.rows.resize(static_cast<size_t>(slot.height));
  for (int32_t y = 0; y < slot.height; ++y) {
    // The addresses are taken after pixels has its final size, since a later reallocation would
    // leave them dangling.
    slot.rows[y] = reinterpret_cast<png_bytep>(slot.pixels.data() + static_cast<size_t>(y) * slot.width);
  }
  png_read_image(reader.Png(), slot.rows.data());
  return true;
}

void Fill(const uint8_t* data, int64_t size) {
  g_png = PngSlot{};
  g_png.filled = true;
  g_png.data = data;
  // Null data or a size of 0 or below becomes an empty input, which HasSignature then refuses
  // without reading it.
  g_png.size = data && size > 0 ? static_cast<size_t>(size) : 0;
}

uint32_t Average(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Channels are separated first because four bytes can add up to 1020. The shift rounds down:
    // 255, 255, 255 and 254 give 254.
    const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
    result |= (sum >> 2) << shift;
  }
  return result;
}

// Halves the slot's image in place with the 2 x 2 box filter.
void Halve(PngSlot& slot) {
  const int32_t width = slot.width / 2;
  const int32_t height = slot.height / 2;
  // Steps are 16.16 fixed point, and both sides must be at least 2 or this divides by zero. Width
  // 5 gives 2 columns and a step of 2.5, so columns 0-1 and 2-3 are averaged and column 4 is
  // dropped.
  const int64_t stepX = static_cast<int64_t>(slot.width) * 65536 / width;
  const int64_t stepY = static_cast<int64_t>(slot.height) * 65536 / height;
  uint32_t* pixels = slot.pixels.data();
  for (int32_t y = 0; y < height; ++y) {
    const int64_t sy = (y * stepY) >> 16;
    const uint32_t* row0 = pixels + sy * slot.width;
    const uint32_t* row1 = row0 + slot.width;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = (x * stepX) >> 16;
      // Writing in place works because the target index never runs ahead of the pixels still to be
      // read.
      pixels[static_cast<size_t>(y) * width + x] = Average(row0[sx], row0[sx + 1], row1[sx], row1[sx + 1]);
    }
  }
  // The old width is the row stride of the source, so it may change only after the loop.
  slot.width = width;
  slot.height = height;
  slot.pixels.resize(static_cast<size_t>(width) * height);
}

}  // namespace

uint32_t* PNG_Load(const uint8_t* data, int64_t size, int32_t* width, int32_t* height, bool reduce) {
  if (!g_png.filled) {
    Fill(data, size);
    if (!ReadSlot(g_png, false)) {
      PNG_Free();
      *width = -1;
      *height = -1;
      return nullptr;
    }
  }
  // At a scale of 8, a 100 x 6 image becomes 50 x 3, then 25 x 1, and stops there because its
  // height is below 2.
  for (int32_t factor = reduce ? GR_Texture_GlobalScale() : 1; factor >= 2 && g_png.width >= 2 && g_png.height >= 2;
       factor /= 2) {
    Halve(g_png);
  }
  *width = g_png.width;
  *height = g_png.height;
  return g_png.pixels.data();
}

void PNG_Free() { g_png = PngSlot{}; }

bool PNG_GetSize(const uint8_t* data, int64_t size, int32_t* width, int32_t* height, bool scaled) {
  if (!g_png.filled) {
    Fill(data, size);
    if (!ReadSlot(g_png, true)) {
      PNG_Free();
      *width = -1;
      *height = -1;
      return false;
    }
  }
  const int32_t divisor = scaled ? GR_Texture_GlobalScale() : 1;
  *width = g_png.width / divisor;
  *height = g_png.height / divisor;
  // After a header-only read the slot has a size but no pixels, so it must not stay filled for
  // PNG_Load. This also drops an image loaded earlier, and its pixel pointer with it.
  PNG_Free();
  return true;
}

bool write_png_file(const char* name, const uint8_t* rgba, int32_t width, int32_t height) {
  char path[kResolvedPathBytes];
  // An empty resolved path counts as a refusal too, and the folder is made only after both tests
  // pass.
  if (!LoadSave_ResolveSavePath(path, sizeof path, name) || path[0] == '\0') return false;
  // A path without a folder needs none made; a folder that cannot be made fails the write below.
  Directory_CreateForFile(path);
  if (!PngFile_Write(path, rgba, width, height)) {
    g_RunnerLog->Output("[write_png_file] Error during writing bytes\n");
    return false;
  }
  return true;
}
