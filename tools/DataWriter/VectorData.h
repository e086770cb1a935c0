#pragma once
// Builder of vector sprite data: the kind data of a kind-1 "SPRT" record and the whole of a
// ".qxs" file. A plain description in, the bytes out; the writer shares no code with the
// engine's reader, so a round trip checks both. Points, matrix translations, fringe offsets and
// bounds are written as given (twentieths of a pixel).
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace DataWriter {

// Row-major 3 x 3 [a b tx; c d ty; 0 0 1].
using VectorMatrix = std::array<float, 9>;
inline constexpr VectorMatrix kVectorIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

struct VectorFillStyle {
  int32_t type = 1;     // 1 solid, 2 gradient, 3 bitmap, other: an empty style
  uint32_t colour = 0;  // solid: 0xAARRGGBB
  int32_t kind = 0;     // gradient: 0 linear, 1 radial; bitmap: 0..3
  VectorMatrix matrix = kVectorIdentity;
  std::vector<std::pair<int32_t, uint32_t>> stops;  // ratio 0..255, 0xAARRGGBB
  int32_t bitmapId = 0;
};

struct VectorPart {
  int32_t kept = 0;
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<float> fillPoints;            // x, y per point
  std::vector<uint32_t> pairs;              // two words per pair
  std::vector<uint32_t> fillTriangles;      // three point indices per triangle
  std::vector<float> strokePoints;          // x, y per point
  std::vector<uint32_t> strokeTriangles;    // three indices per triangle
  std::vector<uint32_t> fillFringeEdges;    // two indices per edge (version 5 on)
  std::vector<float> fillFringeOffsets;     // dx, dy per fill point
  std::vector<uint32_t> strokeFringeEdges;  // version 6 on
  std::vector<float> strokeFringeOffsets;
};

struct VectorSubShapeDesc {
  std::vector<VectorFillStyle> fills;
  std::vector<uint32_t> lineColours;  // 0xAARRGGBB
  std::vector<VectorPart> parts;
};

struct VectorItemDesc {
  int32_t type = 1;  // 1 shape, 2 bitmap, other: nothing after the two header words
  int32_t id = 0;
  std::array<int32_t, 4> kept{};
  std::vector<VectorSubShapeDesc> subShapes;
  // Bitmaps: format 0..9 (see the reader), the size the palette and raw formats use.
  int32_t format = 6, width = 0, height = 0;
  std::vector<uint8_t> image, alpha, palette;
};

struct VectorEntryDesc {
  int32_t present = 1, item = 0, depth = 1, clipDepth = 0;
  std::array<int32_t, 4> multiply{256, 256, 256, 256};  // red, green, blue, alpha
  std::array<int32_t, 4> add{};
  std::array<float, 4> bounds{};
  VectorMatrix matrix = kVectorIdentity;
};

struct VectorFrameDesc {
  std::vector<VectorEntryDesc> entries;
  float left = 0, right = 0, top = 0, bottom = 0;
};

struct VectorSpriteDesc {
  uint32_t version = 6;         // 4 writes the plain shared length and no version word
  bool versionWord = true;      // false only with version 4
  std::vector<uint8_t> shared;  // JPEG tables of format-0 bitmaps
  std::vector<VectorItemDesc> items;
  int32_t timelineKept = 0;
  float left = 0, right = 0, top = 0, bottom = 0;
  int32_t width = 0, height = 0;  // the masks' size
  std::vector<VectorFrameDesc> frames;
  std::vector<std::vector<uint8_t>> masks;  // run-length bytes each
};

// The vector data (a ".qxs" file's bytes). Throws WriterError for fringe arrays that the version
// does not carry.
std::vector<uint8_t> BuildVectorData(const VectorSpriteDesc& sprite);
// The kind data of a kind-1 record: the unread word, then the vector data.
std::vector<uint8_t> VectorKindData(const VectorSpriteDesc& sprite);
// Run-length bytes of a mask of 0/1 bytes: each byte is (value << 7) | (run length - 1), runs of
// up to 128.
std::vector<uint8_t> PackMaskRuns(const std::vector<uint8_t>& pixels);

}  // namespace DataWriter
