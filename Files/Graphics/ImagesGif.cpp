// GIF decoding through giflib from memory, record by record, so that only the first image is
// read and its size is checked before its raster is allocated: the first image on the logical
// screen, through the global colour map (or the image's own when there is none).
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Images.h"
#include "Platform/MemoryManager.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

int ReadCallback(GifFileType* file, GifByteType* out, int count) {
  auto* reader = static_cast<Reader*>(file->UserData);
  size_t take = count > 0 ? static_cast<size_t>(count) : 0;
  if (take > reader->size - reader->position) take = reader->size - reader->position;
  std::memcpy(out, reader->data + reader->position, take);
  reader->position += take;
  return static_cast<int>(take);
}

// The first image as read: its place, its colour map and its indexes (rows top first).
struct FirstImage {
  GifImageDesc desc{};
  std::vector<GifPixelType> raster;
  int transparent = -1;
};

// The graphics-control extension's transparent index when its flag bit is set, else -1.
int TransparentIndex(const GifByteType* block) {
  if (!block || block[0] != 4 || !(block[1] & 1)) return -1;
  return block[4];
}

// Skips the rest of an extension; the first block of a graphics control may set the index.
bool ReadExtension(GifFileType* file, FirstImage& image) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(file, &code, &block) != GIF_OK) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE) image.transparent = TransparentIndex(block);
  while (block) {
    if (DGifGetExtensionNext(file, &block) != GIF_OK) return false;
  }
  return true;
}

// Reads the indexes of the image whose descriptor was just read, de-interlaced. Images larger
// than any screen this decoder accepts are refused before anything is allocated.
bool ReadRaster(GifFileType* file, FirstImage& image) {
  image.desc = file->Image;
  const int width = image.desc.Width;
  const int height = image.desc.Height;
  if (!Image_SizeAllowed(width, height)) return false;
  image.raster.assign(static_cast<size_t>(width) * height, 0);
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  const int passes = image.desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int step = image.desc.Interlace ? kStep[pass] : 1;
    for (int y = image.desc.Interlace ? kStart[pass] : 0; y < height; y += step) {
      if (DGifGetLine(file, &image.raster[static_cast<size_t>(y) * width], width) != GIF_OK) return false;
    }
  }
  return true;
}

// Reads records up to the first image's raster.
bool ReadFirstImage(GifFileType* file, FirstImage& image) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(file, &type) != GIF_OK) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(file, image)) return false;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      return DGifGetImageDesc(file) == GIF_OK && ReadRaster(file, image);
    } else {
      return false;
    }
  }
}

// Paints the first image onto the cleared screen; what it does not cover stays transparent.
void Paint(const GifFileType& file, const FirstImage& image, uint32_t* pixels) {
  const ColorMapObject* map = file.SColorMap ? file.SColorMap : image.desc.ColorMap;
  if (!map) return;
  const GifImageDesc& desc = image.desc;
  for (int y = 0; y < desc.Height; ++y) {
    const int screenY = desc.Top + y;
    if (screenY < 0 || screenY >= file.SHeight) continue;
    for (int x = 0; x < desc.Width; ++x) {
      const int screenX = desc.Left + x;
      if (screenX < 0 || screenX >= file.SWidth) continue;
      const int index = image.raster[static_cast<size_t>(y) * desc.Width + x];
      if (index == image.transparent || index >= map->ColorCount) continue;
      const GifColorType& colour = map->Colors[index];
      pixels[static_cast<size_t>(screenY) * file.SWidth + screenX] =
          0xFF000000u | (static_cast<uint32_t>(colour.Red) << 16) | (colour.Green << 8) | colour.Blue;
    }
  }
}

}  // namespace

uint32_t* ReadGIF(const uint8_t* data, int64_t size, int32_t* width, int32_t* height) {
  if (!data || size <= 0) return nullptr;
  Reader reader{data, static_cast<size_t>(size), 0};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, ReadCallback, &error);
  if (!file) return nullptr;
  uint32_t* pixels = nullptr;
  const bool sized = Image_SizeAllowed(file->SWidth, file->SHeight);
  FirstImage image;
  if (sized && ReadFirstImage(file, image)) {
    const size_t count = static_cast<size_t>(file->SWidth) * file->SHeight;
    pixels = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(count * 4));
    Paint(*file, image, pixels);
    *width = file->SWidth;
    *height = file->SHeight;
  }
  DGifCloseFile(file, &error);
  return pixels;
}
