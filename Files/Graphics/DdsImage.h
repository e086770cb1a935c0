#pragma once
// DDS images holding DXT1, DXT3 or DXT5 blocks: the header read and checked against the data
// (untrusted: sizes, level counts and block bytes are checked before anything is used), the
// blocks decoded to 32-bit pixels for a device without block-compressed formats, and 32-bit
// pixels encoded as DXT5 for "-compresstextures".
#include <cstdint>
#include <string>
#include <vector>

// Largest side a DDS image may have (the texture record's limit).
constexpr int32_t kDdsMaxSide = 8192;

struct DdsImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t levels = 1;               // mip levels whose blocks lie within the data
  int32_t formatCode = 0;           // texture format code: 1 DXT1, 3 DXT3, 5 DXT5
  const uint8_t* blocks = nullptr;  // level 0's blocks, then each smaller level's
};

// True when the data starts with the DDS signature.
bool DDS_IsDds(const uint8_t* data, int64_t size);
// Reads the header. False with the reason for a short header, another pixel format, a side of 0
// or above kDdsMaxSide, or a level 0 that runs past size; mip levels that run past it, and those
// the header counts beyond the 1x1 level, are dropped.
bool DDS_Read(const uint8_t* data, int64_t size, DdsImage* image, std::string* error);
// Bytes of one level of blocks (whole 4x4 blocks: 8 each for DXT1, 16 for DXT3 and DXT5).
int64_t DDS_LevelBytes(int32_t formatCode, int32_t width, int32_t height);
// Decodes width x height pixels of blocks into 0xAARRGGBB words, rows rowPixels words apart.
void DXT_Decode(int32_t formatCode, const uint8_t* blocks, int32_t width, int32_t height, uint32_t* pixels,
                int32_t rowPixels);
// Encodes width x height 0xAARRGGBB pixels (rows rowPixels words apart) as DXT5 blocks.
std::vector<uint8_t> DXT5_Encode(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowPixels);
