// Page packing and mask packing for the image chunks: several images on one PNG page with their
// "TPAG" entries, and "SPRT" masks from frame pixels.
#include <algorithm>
#include <string>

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

// Where an image's kept rectangle goes: page and top-left corner of the rectangle itself.
struct Place {
  size_t page;
  int32_t x, y;
};

// The pixel at (x, y) of the kept rectangle, with coordinates outside it clamped to its edge.
uint32_t EdgeClamped(const PageImageSource& image, const Trim& trim, int32_t x, int32_t y) {
  const int32_t cx = std::clamp(x, 0, trim.width - 1), cy = std::clamp(y, 0, trim.height - 1);
  return image.pixels[static_cast<size_t>(trim.top + cy) * image.width + trim.left + cx];
}

struct Layout {
  std::vector<Place> places;
  std::vector<std::pair<int32_t, int32_t>> used;  // each page's width and height
};

// How the shelves go: the space between images, the repeated edge around each, the shelf width
// wanted and the largest side of a page.
struct Spacing {
  int32_t gap, edge, shelf, maxSide;
};

// Shelves left to right, top to bottom; a shelf no wider than the widest padded image or the
// wanted width, whichever is more (but never past maxSide); a new page where the next shelf would
// pass maxSide.
Layout LayOut(const std::vector<Trim>& trims, const Spacing& spacing) {
  const auto [gap, edge, wanted, maxSide] = spacing;
  int32_t shelfWidth = wanted;
  for (const Trim& trim : trims) {
    if (trim.width + 2 * edge > maxSide || trim.height + 2 * edge > maxSide) {
      throw WriterError("PackPages: an image of " + std::to_string(trim.width) + " x " + std::to_string(trim.height) +
                        " does not fit on a page of " + std::to_string(maxSide));
    }
    shelfWidth = std::max(shelfWidth, trim.width + 2 * edge);
  }
  shelfWidth = std::min(shelfWidth, maxSide);
  Layout layout;
  layout.used.emplace_back(1, 1);
  int32_t x = 0, y = 0, shelf = 0;
  for (const Trim& trim : trims) {
    const int32_t width = trim.width + 2 * edge, height = trim.height + 2 * edge;
    if (x > 0 && x + width > shelfWidth) {
      x = 0;
      y += shelf + gap;
      shelf = 0;
    }
    if (y > 0 && y + height > maxSide) {
      layout.used.emplace_back(1, 1);
      x = y = shelf = 0;
    }
    layout.places.push_back({layout.used.size() - 1, x + edge, y + edge});
    auto& [usedWidth, usedHeight] = layout.used.back();
    usedWidth = std::max(usedWidth, x + width);
    usedHeight = std::max(usedHeight, y + height);
    x += width + gap;
    shelf = std::max(shelf, height);
  }
  return layout;
}

std::vector<PackedPage> Pack(const std::vector<PageImageSource>& images, int16_t firstPage, const Spacing& spacing) {
  const int32_t edge = spacing.edge;
  std::vector<Trim> trims;
  for (const PageImageSource& image : images) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
      throw WriterError("PackPage: an image's pixels do not match its size");
    }
    trims.push_back(Opaque(image));
  }
  const Layout layout = LayOut(trims, spacing);
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<PackedPage> pages(layout.used.size());
  for (const auto& [width, height] : layout.used) pixels.emplace_back(static_cast<size_t>(width) * height, 0);
  for (size_t i = 0; i < images.size(); ++i) {
    const Trim& trim = trims[i];
    const Place& place = layout.places[i];
    const int32_t pageWidth = layout.used[place.page].first;
    for (int32_t row = -edge; row < trim.height + edge; ++row) {
      uint32_t* to = &pixels[place.page][static_cast<size_t>(place.y + row) * pageWidth + place.x];
      for (int32_t column = -edge; column < trim.width + edge; ++column) {
        to[column] = EdgeClamped(images[i], trim, column, row);
      }
    }
    TexturePageEntry entry;
    entry.sourceX = static_cast<int16_t>(place.x);
    entry.sourceY = static_cast<int16_t>(place.y);
    entry.sourceWidth = entry.targetWidth = static_cast<int16_t>(trim.width);
    entry.sourceHeight = entry.targetHeight = static_cast<int16_t>(trim.height);
    entry.targetX = static_cast<int16_t>(trim.left);
    entry.targetY = static_cast<int16_t>(trim.top);
    entry.boundingWidth = static_cast<int16_t>(images[i].width);
    entry.boundingHeight = static_cast<int16_t>(images[i].height);
    entry.page = static_cast<int16_t>(firstPage + static_cast<int16_t>(place.page));
    pages[place.page].entries.push_back(entry);
  }
  for (size_t p = 0; p < pages.size(); ++p) {
    pages[p].image.data = EncodePng(layout.used[p].first, layout.used[p].second, pixels[p]);
  }
  return pages;
}

}  // namespace

PackedPage PackPage(const std::vector<PageImageSource>& images, int16_t page) {
  constexpr int32_t kNoLimit = 32767;  // the page entries' coordinates are 16-bit
  std::vector<PackedPage> pages = Pack(images, page, {kGap, 0, 1024, kNoLimit});
  return std::move(pages.front());
}

std::vector<PackedPage> PackPages(const std::vector<PageImageSource>& images, int16_t firstPage,
                                  const PagePacking& packing) {
  return Pack(images, firstPage, {0, packing.edge, packing.maxSide, packing.maxSide});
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
