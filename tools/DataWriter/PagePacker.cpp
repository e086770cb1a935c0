// Page packing and mask packing for the image chunks: several images on one PNG page with their
// "TPAG" entries, and "SPRT" masks from frame pixels.
#include <algorithm>

#include "tools/DataWriter/GraphicsChunks.h"

namespace DataWriter {

namespace {

constexpr int32_t kGap = 1;  // transparent pixels between images, so that filtering never bleeds

struct Trim {
  int32_t left, top, width, height;
};

// The smallest rectangle holding every pixel with alpha above 0 (one pixel when none has).
Trim Opaque(const PageImageSource& image) {
  int32_t left = image.width, top = image.height, right = -1, bottom = -1;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (!(image.pixels[static_cast<size_t>(y) * image.width + x] >> 24)) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

PackedPage PackPage(const std::vector<PageImageSource>& images, int16_t page) {
  std::vector<Trim> trims;
  int32_t pageWidth = 1;
  for (const PageImageSource& image : images) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
      throw WriterError("PackPage: an image's pixels do not match its size");
    }
    trims.push_back(Opaque(image));
    pageWidth = std::max(pageWidth, trims.back().width);
  }
  // Shelves no wider than the widest image or 1024, whichever is more.
  pageWidth = std::max(pageWidth, 1024);
  PackedPage packed;
  int32_t x = 0, y = 0, shelf = 0, usedWidth = 1;
  std::vector<std::pair<int32_t, int32_t>> places;
  for (const Trim& trim : trims) {
    if (x > 0 && x + trim.width > pageWidth) {
      x = 0;
      y += shelf + kGap;
      shelf = 0;
    }
    places.emplace_back(x, y);
    usedWidth = std::max(usedWidth, x + trim.width);
    x += trim.width + kGap;
    shelf = std::max(shelf, trim.height);
  }
  const int32_t usedHeight = std::max(1, y + shelf);
  std::vector<uint32_t> pixels(static_cast<size_t>(usedWidth) * usedHeight, 0);
  for (size_t i = 0; i < images.size(); ++i) {
    const Trim& trim = trims[i];
    const auto [px, py] = places[i];
    for (int32_t row = 0; row < trim.height; ++row) {
      const uint32_t* from = &images[i].pixels[static_cast<size_t>(trim.top + row) * images[i].width + trim.left];
      std::copy(from, from + trim.width, &pixels[static_cast<size_t>(py + row) * usedWidth + px]);
    }
    TexturePageEntry entry;
    entry.sourceX = static_cast<int16_t>(px);
    entry.sourceY = static_cast<int16_t>(py);
    entry.sourceWidth = entry.targetWidth = static_cast<int16_t>(trim.width);
    entry.sourceHeight = entry.targetHeight = static_cast<int16_t>(trim.height);
    entry.targetX = static_cast<int16_t>(trim.left);
    entry.targetY = static_cast<int16_t>(trim.top);
    entry.boundingWidth = static_cast<int16_t>(images[i].width);
    entry.boundingHeight = static_cast<int16_t>(images[i].height);
    entry.page = page;
    packed.entries.push_back(entry);
  }
  packed.image.data = EncodePng(usedWidth, usedHeight, pixels);
  return packed;
}

std::vector<uint8_t> PackMask(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, uint8_t tolerance) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) {
    throw WriterError("PackMask: the pixels do not match the size");
  }
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> mask(rowBytes * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if ((pixels[static_cast<size_t>(y) * width + x] >> 24) > tolerance) {
        mask[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return mask;
}

}  // namespace DataWriter
