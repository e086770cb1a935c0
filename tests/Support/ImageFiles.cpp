/*
 * Builds each image in a Bytes vector and returns it by value. PNG, JPEG and GIF are encoded by
 * libpng, libjpeg and giflib, while BMP and DDS headers are written by hand at fixed little-endian
 * offsets. The PNG and GIF encoders append through write callbacks; the JPEG one fills a buffer of
 * its own that is copied at the end. Sample and index data must cover the stated dimensions, since
 * the row loops index them by width and height.
 */
#include "Support/ImageFiles.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// libpng hands back the pointer given to png_set_write_fn, here the output vector.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}

// Overwrites bytes in place, so the vector must already reach past the field.
void Put16(Bytes& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// giflib compares the returned count with the length it asked for, and a different value counts as
// a failed write.
int GifWrite(GifFileType* file, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(file->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

Bytes ImageFiles_Png(const PngLayout& layout) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value; the caller then gets an
  // empty vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // An incomplete last entry is dropped: 7 bytes give two colours, as i = 6 fails 8 < 7.
  for (size_t i = 0; i + 2 < layout.paletteRgb.size(); i += 3) {
    palette.push_back(png_color{layout.paletteRgb[i], layout.paletteRgb[i + 1], layout.paletteRgb[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!layout.transparency.empty()) {
    png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  // Rows are packed to whole bytes, so 10 pixels of 1-bit grey take 2 bytes.
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (int32_t y = 0; y < layout.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(layout.samples.data() + y * rowBytes));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes ImageFiles_JpegFlat(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates one with malloc and stores its address here, so it must
  // be freed after the copy.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they also choose YCbCr for RGB
  // input, so the colour space override has to follow.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_RGB);  // no YCbCr round trip: flat colours come back exactly
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(width) * 3);
  for (int32_t x = 0; x < width; ++x) {
    row[x * 3] = red;
    row[x * 3 + 1] = green;
    row[x * 3 + 2] = blue;
  }
  // libjpeg advances next_scanline itself; the same row is sent each time.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

Bytes ImageFiles_Gif(const GifLayout& layout) {
  Bytes out;
  int error = 0;
  GifFileType* file = EGifOpen(&out, GifWrite, &error);
  const int entries = static_cast<int>(layout.paletteRgb.size() / 3);
  ColorMapObject* map = GifMakeMapObject(entries, reinterpret_cast<const GifColorType*>(layout.paletteRgb.data()));
  // Selects GIF89a, the version that defines the graphics-control extension.
  EGifSetGifVersion(file, true);
  EGifPutScreenDesc(file, layout.screenWidth, layout.screenHeight, 8, 0, map);
  if (layout.transparentIndex >= 0) {
    // The four bytes are the flags, a two-byte delay of zero and the transparent index. With the
    // flag off the index is still written, but bit 0 marks it as not in use.
    const uint8_t control[4] = {static_cast<uint8_t>(layout.transparentFlag ? 1 : 0), 0, 0,
                                static_cast<uint8_t>(layout.transparentIndex)};
    EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(file, layout.left, layout.top, layout.width, layout.height, false, nullptr);
  // EGifPutLine takes a writable line, so it works on a copy of the const layout.
  Bytes line(layout.indexes);
  for (int32_t y = 0; y < layout.height; ++y)
    EGifPutLine(file, &line[static_cast<size_t>(y) * layout.width], layout.width);
  EGifCloseFile(file, &error);
  GifFreeMapObject(map);
  return out;
}

Bytes ImageFiles_Bmp(const BmpLayout& layout) {
  const int32_t rows = layout.height < 0 ? -layout.height : layout.height;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const size_t pitch = ((static_cast<size_t>(layout.width) * layout.bits + 31) / 32) * 4;
  // 54 is the 14-byte file header plus the 40-byte info header; the palette sits between them and
  // the pixels.
  const size_t pixelOffset = 54 + layout.paletteBgr0.size();
  Bytes out(pixelOffset + pitch * rows, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 10, static_cast<uint32_t>(pixelOffset));
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(layout.width));
  Put32(out, 22, static_cast<uint32_t>(layout.height));
  Put16(out, 26, 1);
  Put16(out, 28, static_cast<uint32_t>(layout.bits));
  Put32(out, 30, layout.compression);
  Put32(out, 46, static_cast<uint32_t>(layout.paletteBgr0.size() / 4));
  std::copy(layout.paletteBgr0.begin(), layout.paletteBgr0.end(), out.begin() + 54);
  // Rows not given stay zero. A given row must fit in the pitch, or it runs into its neighbour.
  // With three bottom-up rows, row 0 lands in slot 2.
  for (int32_t i = 0; i < rows && i < static_cast<int32_t>(layout.rows.size()); ++i) {
    const int32_t stored = layout.height < 0 ? i : rows - 1 - i;  // bottom-up unless negative height
    std::copy(layout.rows[i].begin(), layout.rows[i].end(), out.begin() + pixelOffset + stored * pitch);
  }
  return out;
}

Bytes ImageFiles_Dds(const char* fourCC, uint32_t width, uint32_t height, uint32_t mipCount, const Bytes& blocks) {
  // The 4-byte magic and the 124-byte header; offsets below count from the start of the file,
  // magic included.
  Bytes out(128, 0);
  const auto put = [&out](size_t at, uint32_t word) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(word >> (8 * i));
  };
  memcpy(out.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);  // caps, height, width, pixel format, mip count
  put(12, height);
  put(16, width);
  put(28, mipCount);
  put(76, 32);
  put(80, 0x4);  // the pixel format is a four-character code
  memcpy(out.data() + 84, fourCC, 4);
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}
