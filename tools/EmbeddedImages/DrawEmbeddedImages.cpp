// Draws the program's own embedded images and writes them as one C++ source: the embedded image
// table (u32 count, count entries {u32 byte size, u32 offset}, then the PNG images) and the debug
// font's glyph table. Every run gives the same bytes: the art is computed, never sampled from
// anything outside this program.
//
//   draw_embedded_images --source OUT.cpp [--contact-sheet SHEET.png]
//
// The build runs it for the source; the committed contact sheet (tools/EmbeddedImages/
// contact-sheet.png) is made with --contact-sheet after a change to the art.
//
// Images: 0 a 64 x 64 placeholder; 1..14 the 64 x 64 particle shapes in the order of their
// constants (pixel, disk, square, line, star, circle, ring, sphere, flare, spark, explosion,
// cloud, smoke, snow), white with the shape in the alpha; 15 the 256 x 128 debug font; 16 a
// 1024 x 1024 palette placeholder.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/EmbeddedImages/DebugFontDesign.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top first

  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

using Bytes = std::vector<uint8_t>;

// ---- PNG writing --------------------------------------------------------------------------

void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Encodes rows of `channels` bytes per pixel (4 RGBA, 1 palette indexes); no time or text chunks,
// so the bytes depend only on the pixels.
Bytes EncodePng(int width, int height, const uint8_t* pixels, int channels, const std::vector<png_color>& palette) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "EMBEDDEDIMAGES: the PNG encoder failed\n");
    std::exit(1);
  }
  png_set_write_fn(png, &out, AppendToBytes, nullptr);
  png_set_compression_level(png, 9);
  const int type = channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_PALETTE;
  png_set_IHDR(png, info, width, height, 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (channels == 1) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * channels));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeRgba(const Image& image) { return EncodePng(image.width, image.height, image.rgba.data(), 4, {}); }

// ---- Shape drawing ------------------------------------------------------------------------

constexpr int kShapeSide = 64;
constexpr int kSubSamples = 4;  // per side, so edges take 17 levels of coverage
constexpr double kPi = 3.14159265358979323846;

// The alpha (0..1) of a point relative to the image's centre, in pixels.
using Coverage = std::function<double(double dx, double dy)>;

// A white shape, alpha from coverage averaged over sub-samples of each pixel.
Image DrawShape(const Coverage& coverage) {
  Image image(kShapeSide, kShapeSide);
  const double centre = kShapeSide / 2.0;
  for (int y = 0; y < kShapeSide; ++y) {
    for (int x = 0; x < kShapeSide; ++x) {
      double sum = 0.0;
      for (int sy = 0; sy < kSubSamples; ++sy) {
        for (int sx = 0; sx < kSubSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSubSamples - centre;
          const double py = y + (sy + 0.5) / kSubSamples - centre;
          sum += std::clamp(coverage(px, py), 0.0, 1.0);
        }
      }
      uint8_t* p = image.At(x, y);
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(255.0 * sum / (kSubSamples * kSubSamples)));
    }
  }
  return image;
}

double Smooth(double edge0, double edge1, double v) {
  const double t = std::clamp((v - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

double Gauss(double v, double width) { return std::exp(-(v * v) / (width * width)); }

// Value noise in 0..1 on a lattice of `cell` pixels, from an integer hash of the lattice point.
double Noise(double x, double y, double cell, uint32_t seed) {
  const auto lattice = [seed](int ix, int iy) {
    uint32_t h = static_cast<uint32_t>(ix) * 374761393u + static_cast<uint32_t>(iy) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
  };
  const double fx = x / cell + 64.0;
  const double fy = y / cell + 64.0;
  const int ix = static_cast<int>(std::floor(fx));
  const int iy = static_cast<int>(std::floor(fy));
  const double tx = Smooth(0.0, 1.0, fx - ix);
  const double ty = Smooth(0.0, 1.0, fy - iy);
  const double top = lattice(ix, iy) * (1 - tx) + lattice(ix + 1, iy) * tx;
  const double bottom = lattice(ix, iy + 1) * (1 - tx) + lattice(ix + 1, iy + 1) * tx;
  return top * (1 - ty) + bottom * ty;
}

// Distance from a point to the segment (0, 0)-(ex, ey).
double SegmentDistance(double px, double py, double ex, double ey) {
  const double t = std::clamp((px * ex + py * ey) / (ex * ex + ey * ey), 0.0, 1.0);
  return std::hypot(px - t * ex, py - t * ey);
}

bool InsideStar(double dx, double dy) {
  // Ten corners alternating between the outer and inner radius, the first pointing up.
  constexpr double kOuter = 30.0;
  constexpr double kInner = 12.0;
  bool inside = false;
  for (int i = 0, j = 9; i < 10; j = i++) {
    const double ai = -kPi / 2 + i * kPi / 5;
    const double aj = -kPi / 2 + j * kPi / 5;
    const double ri = (i % 2) ? kInner : kOuter;
    const double rj = (j % 2) ? kInner : kOuter;
    const double xi = ri * std::cos(ai), yi = ri * std::sin(ai);
    const double xj = rj * std::cos(aj), yj = rj * std::sin(aj);
    if ((yi > dy) != (yj > dy) && dx < (xj - xi) * (dy - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

double Rays(double dx, double dy, int count, double length, double width) {
  double best = 0.0;
  for (int i = 0; i < count; ++i) {
    const double a = i * kPi / count;
    const double along = std::abs(dx * std::cos(a) + dy * std::sin(a));
    const double across = -dx * std::sin(a) + dy * std::cos(a);
    best = std::max(best, Gauss(across, width) * std::max(0.0, 1.0 - along / length));
  }
  return best;
}

double Snowflake(double dx, double dy) {
  double ink = 0.0;
  for (int arm = 0; arm < 6; ++arm) {
    const double a = arm * kPi / 3;
    const double c = std::cos(a), s = std::sin(a);
    // The point in the arm's frame: the arm runs along +x.
    const double ax = dx * c + dy * s;
    const double ay = -dx * s + dy * c;
    double d = SegmentDistance(ax, ay, 28.0, 0.0);
    for (const double at : {12.0, 20.0}) {
      const double len = at == 12.0 ? 8.0 : 5.0;
      d = std::min(d, SegmentDistance(ax - at, ay, len * 0.7, len * 0.7));
      d = std::min(d, SegmentDistance(ax - at, ay, len * 0.7, -len * 0.7));
    }
    ink = std::max(ink, 1.0 - Smooth(1.2, 2.2, d));
  }
  return ink;
}

Image DrawSphere() {
  Image image = DrawShape([](double dx, double dy) { return std::hypot(dx, dy) <= 30.0 ? 1.0 : 0.0; });
  // Light from the upper left: the tint multiplies a grey that shades the ball.
  for (int y = 0; y < kShapeSide; ++y) {
    for (int x = 0; x < kShapeSide; ++x) {
      const double nx = (x + 0.5 - 32.0) / 30.0;
      const double ny = (y + 0.5 - 32.0) / 30.0;
      const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
      const double light = std::max(0.0, (-nx - ny + nz * 1.4) / std::sqrt(1 + 1 + 1.96));
      const uint8_t grey = static_cast<uint8_t>(std::lround(255.0 * (0.3 + 0.7 * light)));
      uint8_t* p = image.At(x, y);
      p[0] = p[1] = p[2] = grey;
    }
  }
  return image;
}

std::vector<Image> DrawParticleShapes() {
  std::vector<Image> shapes;
  shapes.push_back(DrawShape([](double dx, double dy) { return std::abs(dx) < 2 && std::abs(dy) < 2; }));
  shapes.push_back(DrawShape([](double dx, double dy) { return std::hypot(dx, dy) <= 30.0; }));
  shapes.push_back(DrawShape([](double dx, double dy) { return std::abs(dx) <= 30 && std::abs(dy) <= 30; }));
  shapes.push_back(
      DrawShape([](double dx, double dy) { return (std::abs(dy) <= 2.0) * (1.0 - Smooth(20.0, 31.0, std::abs(dx))); }));
  shapes.push_back(DrawShape([](double dx, double dy) { return InsideStar(dx, dy) ? 1.0 : 0.0; }));
  shapes.push_back(DrawShape([](double dx, double dy) { return std::abs(std::hypot(dx, dy) - 27.5) <= 2.5; }));
  shapes.push_back(DrawShape([](double dx, double dy) { return Gauss(std::hypot(dx, dy) - 22.0, 5.0); }));
  shapes.push_back(DrawSphere());
  shapes.push_back(DrawShape([](double dx, double dy) {
    const double r = std::hypot(dx, dy);
    return Gauss(r, 7.0) + 0.5 * Gauss(r, 16.0) * (1.0 - Smooth(24, 31, r)) + Rays(dx, dy, 2, 31.0, 1.2);
  }));
  shapes.push_back(
      DrawShape([](double dx, double dy) { return Gauss(std::hypot(dx, dy), 3.0) + Rays(dx, dy, 4, 30.0, 0.9); }));
  shapes.push_back(DrawShape([](double dx, double dy) {
    const double r = std::hypot(dx, dy);
    return (1.0 - Smooth(12.0, 30.0, r)) * (0.45 + 0.55 * Noise(dx, dy, 6.0, 1));
  }));
  shapes.push_back(DrawShape([](double dx, double dy) {
    double sum = 0.0;
    const double blobs[5][3] = {{-12, 4, 12}, {0, -6, 14}, {13, 3, 12}, {-4, 10, 11}, {7, 10, 10}};
    for (const auto& b : blobs) sum += Gauss(std::hypot(dx - b[0], dy - b[1]), b[2]);
    return std::min(1.0, sum) * (0.7 + 0.3 * Noise(dx, dy, 8.0, 2)) * (1.0 - Smooth(26, 31, std::hypot(dx, dy)));
  }));
  shapes.push_back(DrawShape([](double dx, double dy) {
    const double r = std::hypot(dx, dy);
    return 0.75 * Gauss(r, 16.0) * (0.5 + 0.5 * Noise(dx, dy, 10.0, 3)) * (1.0 - Smooth(26, 31, r));
  }));
  shapes.push_back(DrawShape(Snowflake));
  return shapes;
}

// ---- The debug font -----------------------------------------------------------------------

constexpr int kFontWidth = 256;
constexpr int kFontHeight = 128;
constexpr int kFirstCode = 32;
constexpr int kLastCode = 136;
constexpr int kRowPitch = 16;     // each row of glyphs is 16 pixels tall (the tallest is 15)
constexpr int kCodesPerRow = 16;  // row k holds codes 32 + 16k .. 47 + 16k
constexpr int kDot = 2;           // pixels per design dot
constexpr int kTopMargin = 1;

struct GlyphBox {
  uint8_t x = 0, y = 0, width = 0, height = 0;
};

// Boxes that differ from what the dot pattern gives: the space lies off the picture, 'I' is
// widened so that 'M' begins at x 144, 'M' has a wider box, 'P' a taller one.
GlyphBox Override(int code, GlyphBox box) {
  switch (code) {
    case ' ':
      return {255, 2, 7, 13};
    case 'I':
      box.width = 9;
      break;
    case 'M':
      box.width = 12;
      break;
    case 'P':
      box.height = 15;
      break;
    default:
      break;
  }
  return box;
}

int Columns(const GlyphDesign& d) { return static_cast<int>(std::strlen(d.rows[0])); }

std::vector<GlyphBox> LayOutFont() {
  std::vector<GlyphBox> boxes(kLastCode - kFirstCode + 1);
  int x = 1;
  int row = -1;
  for (const GlyphDesign& d : kDebugFontDesigns) {
    const int code = d.code;
    if ((code - kFirstCode) / kCodesPerRow != row) {
      row = (code - kFirstCode) / kCodesPerRow;
      x = 1;
    }
    GlyphBox box;
    box.x = static_cast<uint8_t>(x);
    box.y = static_cast<uint8_t>(row * kRowPitch);
    box.width = static_cast<uint8_t>(Columns(d) * kDot + 1);
    box.height = static_cast<uint8_t>(d.rows[6] ? 15 : 13);
    box = Override(code, box);
    boxes[code - kFirstCode] = box;
    x += box.width;
  }
  boxes[0] = Override(' ', {});
  return boxes;
}

void DrawGlyph(Image& image, const GlyphDesign& d, const GlyphBox& box) {
  const int columns = Columns(d);
  const int left = box.x + (box.width - 1 - columns * kDot) / 2;
  for (int r = 0; r < 7 && d.rows[r]; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (d.rows[r][c] != '#') continue;
      for (int py = 0; py < kDot; ++py) {
        for (int px = 0; px < kDot; ++px) {
          uint8_t* p = image.At(left + c * kDot + px, box.y + kTopMargin + r * kDot + py);
          p[0] = p[1] = p[2] = p[3] = 255;
        }
      }
    }
  }
}

// Every code has a design and every design fits its box and the image.
bool CheckFont(const std::vector<GlyphBox>& boxes) {
  int expected = kFirstCode + 1;
  for (const GlyphDesign& d : kDebugFontDesigns) {
    const GlyphBox& box = boxes[d.code - kFirstCode];
    const int rows = d.rows[6] ? 7 : 6;
    for (int r = 0; r < rows; ++r) {
      if (!d.rows[r] || static_cast<int>(std::strlen(d.rows[r])) != Columns(d)) {
        fprintf(stderr, "EMBEDDEDIMAGES: [glyph %d] rows of different widths\n", d.code);
        return false;
      }
    }
    if (d.code != expected++ || Columns(d) * kDot + 1 > box.width || kTopMargin + rows * kDot > box.height ||
        box.x + box.width > kFontWidth || box.y + box.height > kFontHeight) {
      fprintf(stderr, "EMBEDDEDIMAGES: [glyph %d] does not fit its box\n", d.code);
      return false;
    }
  }
  return expected == kLastCode + 1;
}

Image DrawFont(const std::vector<GlyphBox>& boxes) {
  Image image(kFontWidth, kFontHeight);
  // Clear pixels stay white so that filtering at a glyph's edge never darkens it.
  for (size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 255;
  for (const GlyphDesign& d : kDebugFontDesigns) DrawGlyph(image, d, boxes[d.code - kFirstCode]);
  return image;
}

// ---- Placeholders -------------------------------------------------------------------------

Image DrawPlaceholder() {
  Image image(kShapeSide, kShapeSide);
  for (int y = 0; y < kShapeSide; ++y) {
    for (int x = 0; x < kShapeSide; ++x) {
      uint8_t* p = image.At(x, y);
      const bool dark = ((x / 8) + (y / 8)) % 2;
      p[0] = dark ? 64 : 255;
      p[1] = 0;
      p[2] = dark ? 64 : 255;
      p[3] = 255;
    }
  }
  return image;
}

Bytes EncodeLargePlaceholder() {
  constexpr int kSide = 1024;
  std::vector<uint8_t> indexes(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) indexes[static_cast<size_t>(y) * kSide + x] = ((x / 64) + (y / 64)) % 2;
  }
  return EncodePng(kSide, kSide, indexes.data(), 1, {{255, 0, 255}, {64, 0, 64}});
}

// ---- Output -------------------------------------------------------------------------------

void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes BuildTable(const std::vector<Bytes>& images) {
  Bytes table;
  Put32(table, static_cast<uint32_t>(images.size()));
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(images.size());
  for (const Bytes& image : images) {
    Put32(table, static_cast<uint32_t>(image.size()));
    Put32(table, offset);
    offset += static_cast<uint32_t>(image.size());
  }
  for (const Bytes& image : images) table.insert(table.end(), image.begin(), image.end());
  return table;
}

bool WriteFile(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  FILE* f = fopen(partial.c_str(), "wb");
  if (!f) return false;
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0 || !written) return false;
  return rename(partial.c_str(), path.c_str()) == 0;
}

std::string SourceText(const Bytes& table, const std::vector<GlyphBox>& boxes) {
  std::string text =
      "// Made by tools/EmbeddedImages/DrawEmbeddedImages.cpp at build time; do not edit.\n"
      "#include \"Files/Font/DebugFontGlyphs.h\"\n"
      "#include \"Files/Graphics_API/EmbeddedImageData.h\"\n\n"
      "alignas(4) const uint8_t g_EmbeddedImageTable[] = {";
  char number[32];
  for (size_t i = 0; i < table.size(); ++i) {
    snprintf(number, sizeof number, "%s%u,", i % 24 == 0 ? "\n  " : "", table[i]);
    text += number;
  }
  snprintf(number, sizeof number, "%zu", table.size());
  text += "\n};\nconst uint32_t g_EmbeddedImageTableSize = " + std::string(number) + ";\n\n";
  text += "const uint8_t g_DebugFontGlyphTable[kDebugFontGlyphCount][4] = {\n";
  for (size_t i = 0; i < boxes.size(); ++i) {
    snprintf(number, sizeof number, "%d", static_cast<int>(i) + kFirstCode);
    text += "  {" + std::to_string(boxes[i].x) + ", " + std::to_string(boxes[i].y) + ", " +
            std::to_string(boxes[i].width) + ", " + std::to_string(boxes[i].height) + "},  // " + number + "\n";
  }
  text += "};\n";
  return text;
}

// The images side by side on a grey ground for a person to look at: 0..14 in a row of 64-pixel
// cells, the font below at twice its size, image 16 not shown (a plain checker board).
Bytes ContactSheet(const std::vector<Image>& images) {
  constexpr int kGap = 8;
  const int width = 15 * (kShapeSide + kGap) + kGap;
  const int height = kGap + kShapeSide + kGap + 2 * kFontHeight + kGap;
  Image sheet(width, height);
  for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 48;
    sheet.rgba[i + 3] = 255;
  }
  const auto blend = [&sheet](int x, int y, const uint8_t* p) {
    uint8_t* s = sheet.At(x, y);
    for (int c = 0; c < 3; ++c) s[c] = static_cast<uint8_t>((p[c] * p[3] + s[c] * (255 - p[3]) + 127) / 255);
  };
  for (int i = 0; i < 15; ++i) {
    const Image& image = images[static_cast<size_t>(i)];
    const int left = kGap + i * (kShapeSide + kGap);
    for (int y = 0; y < kShapeSide; ++y)
      for (int x = 0; x < kShapeSide; ++x) blend(left + x, kGap + y, image.At(x, y));
  }
  const Image& font = images[15];
  for (int y = 0; y < 2 * kFontHeight; ++y)
    for (int x = 0; x < 2 * kFontWidth; ++x) blend(kGap + x, 2 * kGap + kShapeSide + y, font.At(x / 2, y / 2));
  return EncodeRgba(sheet);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  std::string sheet;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--source") == 0) source = argv[i + 1];
    if (std::strcmp(argv[i], "--contact-sheet") == 0) sheet = argv[i + 1];
  }
  if (source.empty()) {
    fprintf(stderr, "usage: draw_embedded_images --source OUT.cpp [--contact-sheet SHEET.png]\n");
    return 2;
  }
  const std::vector<GlyphBox> boxes = LayOutFont();
  if (!CheckFont(boxes)) return 1;

  std::vector<Image> images;
  images.push_back(DrawPlaceholder());
  for (Image& shape : DrawParticleShapes()) images.push_back(std::move(shape));
  images.push_back(DrawFont(boxes));

  std::vector<Bytes> encoded;
  for (const Image& image : images) encoded.push_back(EncodeRgba(image));
  encoded.push_back(EncodeLargePlaceholder());

  if (!WriteFile(source, SourceText(BuildTable(encoded), boxes))) {
    fprintf(stderr, "EMBEDDEDIMAGES: [%s] cannot be written\n", source.c_str());
    return 1;
  }
  if (!sheet.empty() && !WriteBytes(sheet, ContactSheet(images))) {
    fprintf(stderr, "EMBEDDEDIMAGES: [%s] cannot be written\n", sheet.c_str());
    return 1;
  }
  return 0;
}
