#pragma once
// RGBA pictures in memory for the art build: reading and writing PNG files, cutting and pasting.
#include <cstdint>
#include <string>
#include <vector>

namespace ArtBuild {

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
  uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// False with the library's message in error when the file is not a readable PNG.
bool ReadPng(const std::string& path, Image& image, std::string& error);
// Writes the same bytes for the same picture every time (no time or text chunks).
bool WritePng(const std::string& path, const Image& image, std::string& error);
// The w x h rectangle of source at (x, y); the rectangle lies inside source.
Image Crop(const Image& source, int x, int y, int w, int h);
// Draws source over target with its top-left corner at (x, y), blending by source's alpha.
void Composite(Image& target, const Image& source, int x, int y);

}  // namespace ArtBuild
