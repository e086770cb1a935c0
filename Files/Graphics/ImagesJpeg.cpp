// JPEG decoding through libjpeg from memory. The library's errors come back here through longjmp,
// so a file failing after its header gives no image instead of ending the program.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "Files/Graphics/Images.h"
#include "Platform/MemoryManager.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr standard;
  jmp_buf resume;
};

void ErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->resume, 1); }
void OutputMessage(j_common_ptr) {}

// The whole data is the buffer: there is never more to fill in.
void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr) { return FALSE; }
void SkipInput(j_decompress_ptr info, long count) {
  jpeg_source_mgr* source = info->src;
  if (count <= 0) return;
  const size_t skip =
      static_cast<size_t>(count) < source->bytes_in_buffer ? static_cast<size_t>(count) : source->bytes_in_buffer;
  source->next_input_byte += skip;
  source->bytes_in_buffer -= skip;
}
void TermSource(j_decompress_ptr) {}

uint32_t Pixel(const JSAMPLE* at, int components) {
  switch (components) {
    case 1:
      return 0xFF000000u + at[0] * 0x010101u;
    case 3:
      return 0xFF000000u + (static_cast<uint32_t>(at[0]) << 16) + (at[1] << 8) + at[2];
    default:
      return (static_cast<uint32_t>(at[3]) << 24) + (static_cast<uint32_t>(at[0]) << 16) + (at[1] << 8) + at[2];
  }
}

// What a decode fills. It lives on the heap behind a pointer set before the library can jump
// back, so that a jump out of the middle of a decode leaves nothing undestroyed or indeterminate.
struct Decoded {
  std::vector<JSAMPLE> row;
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
};

// Decodes under the caller's setjmp.
void Decode(jpeg_decompress_struct& info, Decoded& out) {
  int header = jpeg_read_header(&info, TRUE);
  while (header == JPEG_HEADER_TABLES_ONLY) header = jpeg_read_header(&info, TRUE);
  if (header != JPEG_HEADER_OK) return;
  jpeg_start_decompress(&info);
  const int components = info.output_components;
  if (!Image_SizeAllowed(info.output_width, info.output_height) ||
      (components != 1 && components != 3 && components != 4)) {
    return;
  }
  out.row.resize(static_cast<size_t>(info.output_width) * components);
  out.pixels.resize(static_cast<size_t>(info.output_width) * info.output_height);
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    JSAMPROW rows[1] = {out.row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) {
      out.pixels.clear();
      return;
    }
    for (size_t x = 0; x < info.output_width; ++x) {
      out.pixels[y * info.output_width + x] = Pixel(&out.row[x * components], components);
    }
  }
  jpeg_finish_decompress(&info);
  out.width = static_cast<int32_t>(info.output_width);
  out.height = static_cast<int32_t>(info.output_height);
}

}  // namespace

uint32_t* ReadJPEG(const uint8_t* data, int64_t size, int32_t* width, int32_t* height) {
  if (!data || size <= 0) return nullptr;
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = ErrorExit;
  errors.standard.output_message = OutputMessage;
  jpeg_source_mgr source;
  const std::unique_ptr<Decoded> decoded = std::make_unique<Decoded>();
  if (setjmp(errors.resume)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  source.next_input_byte = data;
  source.bytes_in_buffer = static_cast<size_t>(size);
  source.init_source = InitSource;
  source.fill_input_buffer = FillInput;
  source.skip_input_data = SkipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = TermSource;
  info.src = &source;
  Decode(info, *decoded);
  jpeg_destroy_decompress(&info);
  if (decoded->pixels.empty() || decoded->width < 1) return nullptr;
  auto* block = static_cast<uint32_t*>(MEM_ALLOC(decoded->pixels.size() * 4));
  std::memcpy(block, decoded->pixels.data(), decoded->pixels.size() * 4);
  *width = decoded->width;
  *height = decoded->height;
  return block;
}
