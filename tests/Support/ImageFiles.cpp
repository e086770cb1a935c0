#include "Support/ImageFiles.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}

void Put16(Bytes& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

int GifWrite(GifFileType* file, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(file->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

Bytes ImageFiles_Png(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < spec.paletteRgb.size(); i += 3) {
    palette.push_back(png_color{spec.paletteRgb[i], spec.paletteRgb[i + 1], spec.paletteRgb[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!spec.transparency.empty()) {
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (int32_t y = 0; y < spec.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(spec.samples.data() + y * rowBytes));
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
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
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

Bytes ImageFiles_Gif(const GifSpec& spec) {
  Bytes out;
  int error = 0;
  GifFileType* file = EGifOpen(&out, GifWrite, &error);
  const int entries = static_cast<int>(spec.paletteRgb.size() / 3);
  ColorMapObject* map = GifMakeMapObject(entries, reinterpret_cast<const GifColorType*>(spec.paletteRgb.data()));
  EGifSetGifVersion(file, true);
  EGifPutScreenDesc(file, spec.screenWidth, spec.screenHeight, 8, 0, map);
  if (spec.transparentIndex >= 0) {
    const uint8_t control[4] = {static_cast<uint8_t>(spec.transparentFlag ? 1 : 0), 0, 0,
                                static_cast<uint8_t>(spec.transparentIndex)};
    EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(file, spec.left, spec.top, spec.width, spec.height, false, nullptr);
  Bytes line(spec.indexes);
  for (int32_t y = 0; y < spec.height; ++y) EGifPutLine(file, &line[static_cast<size_t>(y) * spec.width], spec.width);
  EGifCloseFile(file, &error);
  GifFreeMapObject(map);
  return out;
}

Bytes ImageFiles_Bmp(const BmpSpec& spec) {
  const int32_t rows = spec.height < 0 ? -spec.height : spec.height;
  const size_t pitch = ((static_cast<size_t>(spec.width) * spec.bits + 31) / 32) * 4;
  const size_t pixelOffset = 54 + spec.paletteBgr0.size();
  Bytes out(pixelOffset + pitch * rows, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 10, static_cast<uint32_t>(pixelOffset));
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(spec.width));
  Put32(out, 22, static_cast<uint32_t>(spec.height));
  Put16(out, 26, 1);
  Put16(out, 28, static_cast<uint32_t>(spec.bits));
  Put32(out, 30, spec.compression);
  Put32(out, 46, static_cast<uint32_t>(spec.paletteBgr0.size() / 4));
  std::copy(spec.paletteBgr0.begin(), spec.paletteBgr0.end(), out.begin() + 54);
  for (int32_t i = 0; i < rows && i < static_cast<int32_t>(spec.rows.size()); ++i) {
    const int32_t stored = spec.height < 0 ? i : rows - 1 - i;  // bottom-up unless negative height
    std::copy(spec.rows[i].begin(), spec.rows[i].end(), out.begin() + pixelOffset + stored * pitch);
  }
  return out;
}
