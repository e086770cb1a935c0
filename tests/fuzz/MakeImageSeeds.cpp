// Writes the image fuzzer's first inputs into a folder: one small file of each kind the decoders
// take (PNG of several colour types, JPEG, GIF, BMP of 8 and 24 bits).
#include <cstdio>
#include <fstream>
#include <string>

#include "Support/ImageFiles.h"

namespace {

void Write(const std::string& folder, const char* name, const Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_image_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  Write(folder, "rgba.png", ImageFiles_Png({2, 2, 6, 8, Bytes(16, 0x80)}));
  Write(folder, "palette-trns.png", ImageFiles_Png({2, 1, 3, 8, {0, 1}, {255, 0, 0, 0, 0, 255}, {0x00}}));
  Write(folder, "grey16.png", ImageFiles_Png({1, 2, 0, 16, {0x12, 0x34, 0x56, 0x78}}));
  Write(folder, "flat.jpg", ImageFiles_JpegFlat(8, 8, 18, 52, 86));
  Write(folder, "transparent.gif", ImageFiles_Gif({3, 2, 1, 0, 2, 2, {255, 0, 0, 0, 255, 0}, {0, 1, 1, 0}, 1, true}));
  Write(folder, "dxt5-two-levels.dds", ImageFiles_Dds("DXT5", 8, 8, 2, Bytes(80, 0x5A)));
  Write(folder, "rgb24.bmp", ImageFiles_Bmp({3, 2, 24, 0, {}, {Bytes(9, 1), Bytes(9, 2)}}));
  Write(folder, "palette8.bmp", ImageFiles_Bmp({2, -2, 8, 0, {1, 2, 3, 0, 4, 5, 6, 0}, {{0, 1}, {1, 0}}}));
  return 0;
}
