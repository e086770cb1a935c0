/*
 * Builds, cuts and edits main-memory images of opaque or transparent 0xAARRGGBB pixels stored in
 * one packed array, top row first. An image comes from a script colour, a gradient, raw pixels, a
 * rectangle of another image or a TBitmap, and can go back out as a TBitmap. The constructors and
 * FromPixels decide validity, and the editing methods return at once on an invalid image, so
 * failures need no other handling. Transparency works in stages: RemoveBack clears the alpha of
 * the background colour, BleedEdges recolours the cleared pixels beside the picture, and
 * SmoothEdges then thins the alpha around them.
 */
#include "Files/Platform/Bitmap32.h"

#include <algorithm>
#include <cstring>

#include "Files/Graphics/Colour.h"
#include "Files/Platform/TBitmap.h"

namespace {

// Swaps the red and blue bytes and sets full alpha: script red 0x000000FF becomes 0xFFFF0000. The
// top byte of the input is ignored.
uint32_t OpaqueFromScript(uint32_t colour) {
  return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Gradient position 0..1 (or beyond, as the kinds define it) of pixel (x, y).
double GradientAmount(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The distance kinds divide by half a side, so the middle comes near 1 without reaching it: for
  // kind 2 on a 10 x 10 image, pixel (4, 4) gives 4 / 5 = 0.8.
  const double half = std::min(width, height) / 2.0;
  switch (kind) {
    case 0:
      return static_cast<double>(x) / width;
    case 1:
      return static_cast<double>(y) / height;
    case 2:
      return std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y)) / half;
    case 4:
      return std::min(x, width - 1 - x) / (width / 2.0);
    case 5:
      return std::min(y, height - 1 - y) / (height / 2.0);
    default:
      return 0;
  }
}

// Kind 3: rings of ellipses, outermost first.
void PaintEllipses(CBitmap32& bitmap, uint32_t colour1, uint32_t colour2) {
  // Each pass paints a filled ellipse one pixel further in on every side, over the one before, so
  // the passes must run from the outside inwards. The corners that no ellipse covers keep colour1
  // from the first fill.
  const int32_t width = bitmap.GetWidth();
  const int32_t height = bitmap.GetHeight();
  const double half = std::min(width, height) / 2.0;
  uint32_t* pixels = bitmap.GetBits();
  std::fill(pixels, pixels + static_cast<size_t>(width) * height, OpaqueFromScript(colour1));
  // i stays below half the shorter side, which keeps both radii above 0 for the divisions below:
  // with a side of 5, i ends at 2 and the radius at 0.5.
  for (int32_t i = 0; i < half; ++i) {
    const uint32_t colour = OpaqueFromScript(Colour_Lerp(colour1, colour2, static_cast<float>(i / half)));
    const double rx = (width - 2.0 * i) / 2;
    const double ry = (height - 2.0 * i) / 2;
    for (int32_t y = i; y <= height - 1 - i; ++y) {
      for (int32_t x = i; x <= width - 1 - i; ++x) {
        const double dx = (x - width / 2.0) / rx;
        const double dy = (y - height / 2.0) / ry;
        if (dx * dx + dy * dy <= 1) pixels[static_cast<size_t>(y) * width + x] = colour;
      }
    }
  }
}

}  // namespace

// Replaces whatever the bitmap held with zeroed, fully transparent pixels. The size is not checked
// here, so callers pass sides of at least 1.
void CBitmap32::Make(int32_t width, int32_t height) {
  m_valid = true;
  m_width = width;
  m_height = height;
  m_pixels.assign(static_cast<size_t>(width) * height, 0);
}

CBitmap32::CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (other.m_valid) *this = FromPixels(other.m_pixels.data(), other.m_width, other.m_height, x, y, width, height);
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
  Make(std::max(width, 1), std::max(height, 1));
  std::fill(m_pixels.begin(), m_pixels.end(), OpaqueFromScript(colour));
}

CBitmap32 CBitmap32::FromPixels(const uint32_t* pixels, int32_t width, int32_t height) {
  return FromPixels(pixels, width, height, 0, 0, width, height);
}

CBitmap32 CBitmap32::FromPixels(const uint32_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y,
                                int32_t width, int32_t height) {
  CBitmap32 bitmap;
  // The sums are widened to 64 bits so that a large x or y cannot overflow past the test. In an
  // image 64 wide, x = 56 with width 8 is accepted and x = 60 is refused, as 68 exceeds 64.
  if (!pixels || x < 0 || y < 0 || width < 1 || height < 1 || static_cast<int64_t>(x) + width > imageWidth ||
      static_cast<int64_t>(y) + height > imageHeight) {
    return bitmap;
  }
  bitmap.m_valid = true;
  bitmap.m_width = width;
  bitmap.m_height = height;
  // Each pixel written once, row by row (no zero fill first): these are the large copies of a
  // strip being cut into frames.
  bitmap.m_pixels.reserve(static_cast<size_t>(width) * height);
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t* const source = pixels + static_cast<size_t>(y + row) * imageWidth + x;
    bitmap.m_pixels.insert(bitmap.m_pixels.end(), source, source + width);
  }
  return bitmap;
}

CBitmap32::CBitmap32(const TBitmap& bitmap, bool removeBack, bool smooth, bool keepAlpha) {
  const int32_t format = bitmap.Format();
  const uint8_t* rows = bitmap.Data();
  if (!rows || bitmap.Width() < 1 || bitmap.Height() < 1) return;
  // A 24-bit bitmap has no alpha byte to keep, so it is accepted only when keepAlpha is off.
  if (format != kBitmapFormat32 && (keepAlpha || format != kBitmapFormat24)) return;
  Make(bitmap.Width(), bitmap.Height());
  const int32_t step = format == kBitmapFormat32 ? 4 : 3;
  for (int32_t y = 0; y < m_height; ++y) {
    // Rows are stepped by the bitmap's pitch and not by width times step, since rows loaded from a
    // file may carry padding.
    const uint8_t* row = rows + static_cast<int64_t>(y) * bitmap.Pitch();
    for (int32_t x = 0; x < m_width; ++x) {
      const uint8_t* at = row + x * step;
      const uint32_t alpha = keepAlpha ? at[3] : 0xFFu;
      m_pixels[static_cast<size_t>(y) * m_width + x] =
          (alpha << 24) | (static_cast<uint32_t>(at[2]) << 16) | (at[1] << 8) | at[0];
    }
  }
  // The background goes first because smoothing works outwards from transparent pixels. Without
  // removeBack, smooth has no effect.
  if (removeBack) {
    RemoveBack();
    if (smooth) SmoothEdges();
  }
}

CBitmap32 CBitmap32::Gradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
  // Starts opaque black, which is what an unknown kind returns. The loops below use the bitmap's
  // own size, as the constructor raises sides below 1 to 1.
  CBitmap32 bitmap(width, height, 0);
  if (kind == 3) {
    PaintEllipses(bitmap, colour1, colour2);
    return bitmap;
  }
  if (kind < 0 || kind > 5) return bitmap;
  for (int32_t y = 0; y < bitmap.m_height; ++y) {
    for (int32_t x = 0; x < bitmap.m_width; ++x) {
      const double t = GradientAmount(kind, x, y, bitmap.m_width, bitmap.m_height);
      bitmap.m_pixels[static_cast<size_t>(y) * bitmap.m_width + x] =
          OpaqueFromScript(Colour_Lerp(colour1, colour2, static_cast<float>(t)));
    }
  }
  return bitmap;
}

void CBitmap32::RemoveBack() {
  if (!m_valid) return;
  // The bottom-left pixel names the background colour. Every pixel of that colour is cleared
  // wherever it lies, including areas enclosed by the picture; alpha plays no part in the
  // comparison.
  const uint32_t back = m_pixels[static_cast<size_t>(m_height - 1) * m_width] & 0xFFFFFF;
  for (uint32_t& pixel : m_pixels) {
    if ((pixel & 0xFFFFFF) == back) pixel &= 0xFFFFFF;
  }
  BleedEdges();
}

// Gives each fully transparent pixel the colour of its first non-transparent neighbour, tried
// left, right, up, down, so that filtered drawing blends the picture's edge with its own colour
// and not with the removed background. The alpha stays 0, so a recoloured pixel never serves as a
// source and the colour spreads one pixel only, even though the image is changed in place.
void CBitmap32::BleedEdges() {
  if (!m_valid) return;
  static constexpr int32_t kDx[4] = {-1, 1, 0, 0};
  static constexpr int32_t kDy[4] = {0, 0, -1, 1};
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      uint32_t& pixel = m_pixels[static_cast<size_t>(y) * m_width + x];
      if (pixel >> 24) continue;
      for (int32_t n = 0; n < 4; ++n) {
        const int32_t nx = x + kDx[n];
        const int32_t ny = y + kDy[n];
        if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
        const uint32_t neighbour = Pixel(nx, ny);
        if (neighbour >> 24) {
          pixel = neighbour & 0xFFFFFF;
          break;
        }
      }
    }
  }
}

void CBitmap32::SmoothEdges() {
  if (!m_valid) return;
  // Transparency is judged on a copy, because a pixel whose alpha drops to 0 during the pass would
  // otherwise start thinning its own neighbours.
  const std::vector<uint32_t> before = m_pixels;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if (before[static_cast<size_t>(y) * m_width + x] >> 24) continue;
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
          uint32_t& pixel = m_pixels[static_cast<size_t>(ny) * m_width + nx];
          // Every transparent pixel among the eight around it costs a pixel 0x20 of alpha: three
          // of them take 255 down to 159. The test stops the subtraction from wrapping, so a lone
          // opaque pixel with eight transparent neighbours ends at 31.
          if ((pixel >> 24) >= 0x20) pixel -= 0x20000000u;
        }
      }
    }
  }
}

// Takes the other image's brightness as a ceiling on alpha, over the area both images share;
// pixels outside it keep theirs. A source of 0xFF8000 averages to (255 + 128 + 0) / 3 = 127, so an
// opaque pixel drops to 127, while one already at 50 stays there.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32& other) {
  if (!m_valid || !other.m_valid) return;
  for (int32_t y = 0; y < std::min(m_height, other.m_height); ++y) {
    for (int32_t x = 0; x < std::min(m_width, other.m_width); ++x) {
      const uint32_t source = other.Pixel(x, y);
      const uint32_t grey = (((source >> 16) & 0xFF) + ((source >> 8) & 0xFF) + (source & 0xFF)) / 3;
      uint32_t& pixel = m_pixels[static_cast<size_t>(y) * m_width + x];
      pixel = (std::min(pixel >> 24, grey) << 24) | (pixel & 0xFFFFFF);
    }
  }
}

void CBitmap32::Resize(int32_t width, int32_t height) {
  if (!m_valid || width < 1 || height < 1 || (width == m_width && height == m_height)) return;
  // Nearest-pixel sampling, rounded down: going from 4 columns to 2 takes columns 0 and 2, and
  // from 2 to 4 takes 0, 0, 1, 1. Pixel() reads the old array by the old width, so the array and
  // the size are replaced only after the loop.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y) * width + x] =
          Pixel(static_cast<int32_t>(static_cast<int64_t>(x) * m_width / width),
                static_cast<int32_t>(static_cast<int64_t>(y) * m_height / height));
    }
  }
  m_pixels = std::move(pixels);
  m_width = width;
  m_height = height;
}

BitmapBounds CBitmap32::GetOpaqueBounds() const {
  // Starts inside out, so that the first visible pixel sets all four sides: in an 8 x 8 image with
  // one at (3, 5), left goes from 7 to 3 and right from 0 to 3.
  BitmapBounds bounds{m_width - 1, m_height - 1, 0, 0};
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if (!(Pixel(x, y) >> 24)) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.top = std::min(bounds.top, y);
      bounds.right = std::max(bounds.right, x);
      bounds.bottom = std::max(bounds.bottom, y);
    }
  }
  return bounds;
}

std::unique_ptr<TBitmap> CBitmap32::ToTBitmap() const {
  if (!m_valid) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  // Format and size must be set before Lock, which allocates the block from them. The 32-bit pitch
  // is exactly width * 4, so the packed pixels can be written with one running index: 0x80112233
  // is stored as the bytes 11 22 33 80.
  bitmap->SetFormat(kBitmapFormat32);
  bitmap->SetSize(m_width, m_height);
  uint8_t* rows = bitmap->Lock(0, nullptr, nullptr);
  for (size_t i = 0; i < m_pixels.size(); ++i) {
    const uint32_t pixel = m_pixels[i];
    rows[i * 4] = static_cast<uint8_t>(pixel >> 16);
    rows[i * 4 + 1] = static_cast<uint8_t>(pixel >> 8);
    rows[i * 4 + 2] = static_cast<uint8_t>(pixel);
    rows[i * 4 + 3] = static_cast<uint8_t>(pixel >> 24);
  }
  return bitmap;
}
