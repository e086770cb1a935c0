#pragma once
// What the art tests read: the manifest's lines, PNG pictures as RGBA and files as bytes.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ArtLine {
  std::string name;
  std::string kind;
  int width = 0;
  int height = 0;
  int frames = 0;
  int xOrigin = 0;
  int yOrigin = 0;
};

// The manifest's entries; blank and '#' lines skipped.
inline std::vector<ArtLine> ArtFiles_Manifest(const std::string& path) {
  std::vector<ArtLine> lines;
  std::ifstream file(path);
  std::string text;
  while (std::getline(file, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream in(text);
    ArtLine line;
    in >> line.name >> line.kind >> line.width >> line.height >> line.frames >> line.xOrigin >> line.yOrigin;
    lines.push_back(line);
  }
  return lines;
}

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // straight RGBA, rows top first
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The picture in the PNG file; width 0 when it cannot be read.
inline Rgba ArtFiles_ReadPng(const std::string& path) {
  Rgba image;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGBA;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return Rgba{};
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  return image;
}

inline std::string ArtFiles_Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}
