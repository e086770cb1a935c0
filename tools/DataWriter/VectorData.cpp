// Builder of vector sprite data (kind-1 records and ".qxs" files).
#include "tools/DataWriter/VectorData.h"

#include <cstring>

#include "tools/DataWriter/DataWriter.h"

namespace DataWriter {

namespace {

// Flattens a vector sprite description into one run of little-endian bytes. BuildVectorData owns
// the buffer and hands it by reference to WriteItem, which passes it down to WriteFill and
// WritePart, and each appends at the end. There are no offsets and nothing is patched later, so
// the order of the calls is the layout, and a count has to go out before the data it describes.
// Raw byte runs are padded back to four bytes so that the words after them stay aligned.
// VectorKindData wraps the result for a record, and PackMaskRuns makes the bytes that a mask entry
// holds.
class Bytes {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  // Emits red, green, blue, alpha from 0xAARRGGBB: 0x80FF4020 becomes FF 40 20 80. U32 would give
  // 20 40 FF 80 instead.
  void Colour(uint32_t argb) {
    for (const int shift : {16, 8, 0, 24}) out.push_back(static_cast<uint8_t>(argb >> shift));
  }
  void Raw(const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
  // Pads by the length of the whole buffer, not of the last run, so alignment is relative to the
  // first byte. Adds nothing when the length is already a multiple of four.
  void Pad() {
    while (out.size() % 4) out.push_back(0);
  }
  void Floats(const std::vector<float>& values) {
    for (const float v : values) F32(v);
  }
  void Words(const std::vector<uint32_t>& values) {
    for (const uint32_t v : values) U32(v);
  }
  void Matrix(const VectorMatrix& m) {
    for (const float v : m) F32(v);
  }
  std::vector<uint8_t> out;
};

// All counts come first, then all arrays in the same order. Counts are in groups, not values: six
// floats in fillPoints are 3 points. The vectors must hold whole groups, because the arrays are
// written in full whatever the division gives.
void WritePart(Bytes& b, const VectorPart& p, uint32_t version) {
  const bool fillFringe = version >= 5, strokeFringe = version >= 6;
  // Tested before the part writes anything. The array writes at the end have no version test of
  // their own and rely on this one.
  if ((!fillFringe && (!p.fillFringeEdges.empty() || !p.fillFringeOffsets.empty())) ||
      (!strokeFringe && (!p.strokeFringeEdges.empty() || !p.strokeFringeOffsets.empty()))) {
    throw WriterError("BuildVectorData: fringe arrays in a version that does not carry them");
  }
  b.I32(p.kept);
  b.I32(p.fillStyle);
  b.I32(p.lineStyle);
  b.U32(static_cast<uint32_t>(p.fillPoints.size() / 2));
  b.U32(static_cast<uint32_t>(p.pairs.size() / 2));
  b.U32(static_cast<uint32_t>(p.fillTriangles.size() / 3));
  b.U32(static_cast<uint32_t>(p.strokePoints.size() / 2));
  b.U32(static_cast<uint32_t>(p.strokeTriangles.size() / 3));
  // The count words themselves depend on the version: a part's header is 8 words in version 4, 10
  // in version 5 and 12 from version 6.
  if (fillFringe) {
    b.U32(static_cast<uint32_t>(p.fillFringeEdges.size() / 2));
    b.U32(static_cast<uint32_t>(p.fillFringeOffsets.size() / 2));
  }
  if (strokeFringe) {
    b.U32(static_cast<uint32_t>(p.strokeFringeEdges.size() / 2));
    b.U32(static_cast<uint32_t>(p.strokeFringeOffsets.size() / 2));
  }
  b.Floats(p.fillPoints);
  b.Words(p.pairs);
  b.Words(p.fillTriangles);
  b.Floats(p.strokePoints);
  b.Words(p.strokeTriangles);
  // Below version 5 or 6 these vectors are known to be empty here, so the calls add no bytes.
  b.Words(p.fillFringeEdges);
  b.Floats(p.fillFringeOffsets);
  b.Words(p.strokeFringeEdges);
  b.Floats(p.strokeFringeOffsets);
}

// The type word decides how much follows, as no length is stored. A gradient with two stops takes
// 4 + 4 + 36 + 4 + 2 * 8 = 64 bytes; an unlisted type is the type word alone.
void WriteFill(Bytes& b, const VectorFillStyle& f) {
  b.I32(f.type);
  switch (f.type) {
    case 1:
      b.Colour(f.colour);
      break;
    case 2:
      b.I32(f.kind);
      b.Matrix(f.matrix);
      b.U32(static_cast<uint32_t>(f.stops.size()));
      for (const auto& [ratio, colour] : f.stops) {
        b.I32(ratio);
        b.Colour(colour);
      }
      break;
    case 3:
      b.I32(f.kind);
      b.I32(f.bitmapId);
      b.Matrix(f.matrix);
      break;
    default:
      break;
  }
}

void WriteItem(Bytes& b, const VectorItemDesc& item, uint32_t version) {
  b.I32(item.type);
  b.I32(item.id);
  if (item.type == 1) {
    for (const int32_t k : item.kept) b.I32(k);
    b.U32(static_cast<uint32_t>(item.subShapes.size()));
    for (const VectorSubShapeDesc& s : item.subShapes) {
      b.U32(static_cast<uint32_t>(s.fills.size()));
      b.U32(static_cast<uint32_t>(s.lineColours.size()));
      b.U32(static_cast<uint32_t>(s.parts.size()));
      for (const VectorFillStyle& f : s.fills) WriteFill(b, f);
      for (const uint32_t c : s.lineColours) b.Colour(c);
      for (const VectorPart& p : s.parts) WritePart(b, p, version);
    }
  } else if (item.type == 2) {
    b.I32(item.format);
    b.I32(item.width);
    b.I32(item.height);
    // The three lengths are the unpadded ones, and the runs follow back to back with one pad after
    // the last: 5 image bytes and 2 alpha bytes are followed by a single zero.
    b.U32(static_cast<uint32_t>(item.image.size()));
    b.U32(static_cast<uint32_t>(item.alpha.size()));
    b.U32(static_cast<uint32_t>(item.palette.size()));
    b.Raw(item.image);
    b.Raw(item.alpha);
    b.Raw(item.palette);
    b.Pad();
  }
}

}  // namespace

std::vector<uint8_t> BuildVectorData(const VectorSpriteDesc& s) {
  Bytes b;
  // Without a version word the data counts as version 4 whatever s.version says, so any fringe
  // array then throws.
  const uint32_t version = s.versionWord ? s.version : 4;
  if (s.versionWord) {
    // The top bit of the length tells that a version word follows: 10 shared bytes give
    // 0x8000000A. The length must therefore stay below 2^31.
    b.U32(static_cast<uint32_t>(s.shared.size()) | 0x80000000u);
    b.U32(s.version);
  } else {
    b.U32(static_cast<uint32_t>(s.shared.size()));
  }
  b.Raw(s.shared);
  b.Pad();
  b.U32(static_cast<uint32_t>(s.items.size()));
  for (const VectorItemDesc& item : s.items) WriteItem(b, item, version);
  b.I32(s.timelineKept);
  b.U32(static_cast<uint32_t>(s.frames.size()));
  for (const float v : {s.left, s.right, s.top, s.bottom}) b.F32(v);
  b.U32(static_cast<uint32_t>(s.masks.size()));
  b.I32(s.width);
  b.I32(s.height);
  for (const VectorFrameDesc& f : s.frames) {
    b.U32(static_cast<uint32_t>(f.entries.size()));
    for (const float v : {f.left, f.right, f.top, f.bottom}) b.F32(v);
    // An entry is a fixed 25 words (100 bytes), written in full even when present is 0.
    for (const VectorEntryDesc& e : f.entries) {
      for (const int32_t v : {e.present, e.item, e.depth, e.clipDepth}) b.I32(v);
      for (const int32_t v : e.multiply) b.I32(v);
      for (const int32_t v : e.add) b.I32(v);
      for (const float v : e.bounds) b.F32(v);
      b.Matrix(e.matrix);
    }
  }
  for (const std::vector<uint8_t>& mask : s.masks) {
    b.U32(static_cast<uint32_t>(mask.size()));
    b.Raw(mask);
    b.Pad();
  }
  // b.out is a member, not a local variable, so a plain return would copy the buffer.
  return std::move(b.out);
}

std::vector<uint8_t> VectorKindData(const VectorSpriteDesc& sprite) {
  // The leading word is zero. Being four bytes long, it keeps the alignment that Pad set up inside
  // the data.
  std::vector<uint8_t> out(4, 0);
  const std::vector<uint8_t> data = BuildVectorData(sprite);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Any nonzero pixel counts as 1, and runs cross row ends since no width is known here. {0, 0, 0,
// 1, 1} gives 0x02, 0x81; an empty mask gives no bytes.
std::vector<uint8_t> PackMaskRuns(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> runs;
  for (size_t at = 0; at < pixels.size();) {
    const uint8_t value = pixels[at] ? 1 : 0;
    // Length minus one has to fit in the low 7 bits, hence the cap of 128. A run of 130 ones is
    // split into 0xFF (128) and 0x81 (2).
    size_t length = 1;
    while (length < 128 && at + length < pixels.size() && (pixels[at + length] ? 1 : 0) == value) ++length;
    runs.push_back(static_cast<uint8_t>((value << 7) | (length - 1)));
    at += length;
  }
  return runs;
}

}  // namespace DataWriter
