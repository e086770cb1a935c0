// Writes the vector sprite fuzzer's starting inputs: the data writer's vector data in each
// version (shapes of every fill style with strokes and fringes, bitmaps of the raw and palette
// formats, clipping entries, masks) and malformed variants of it (cut short, counts and indices
// patched past their arrays, bytes flipped), and game data files whose kind-1 sprite records carry
// the same data for the game data fuzzer.
//   make_vector_seeds VECTOR_FOLDER GAME_DATA_FOLDER
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/DataWriter/VectorData.h"

namespace {

using namespace DataWriter;

void Save(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

VectorPart Square(float x, float y, float side, int32_t fill, bool fringe) {
  VectorPart p;
  p.fillStyle = fill;
  p.fillPoints = {x, y, x + side, y, x + side, y + side, x, y + side};
  p.fillTriangles = {0, 1, 2, 0, 2, 3};
  if (fringe) {
    p.fillFringeEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    p.fillFringeOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
  }
  return p;
}

VectorSpriteDesc Sample(uint32_t version) {
  VectorSpriteDesc s;
  s.version = version;
  s.versionWord = version != 4;
  VectorItemDesc raw;
  raw.type = 2;
  raw.id = 7;
  raw.format = 6;
  raw.width = raw.height = 2;
  raw.image = std::vector<uint8_t>(16, 0x80);
  VectorItemDesc palette;
  palette.type = 2;
  palette.id = 8;
  palette.format = 5;
  palette.width = 3;
  palette.height = 2;
  palette.image = {0, 1, 2, 0, 2, 1, 0, 0};
  palette.palette = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128};
  VectorItemDesc shape;
  shape.id = 11;
  VectorSubShapeDesc sub;
  VectorFillStyle linear{2, 0, 0};
  linear.stops = {{0, 0xFF000000u}, {128, 0x80FF0000u}, {255, 0xFFFFFFFFu}};
  VectorFillStyle radial = linear;
  radial.kind = 1;
  VectorFillStyle repeat{3, 0, 0};
  repeat.bitmapId = 7;
  VectorFillStyle clamp{3, 0, 1};
  clamp.bitmapId = 8;
  sub.fills = {VectorFillStyle{1, 0xFF00FF00u}, linear, radial, repeat, clamp};
  sub.lineColours = {0xFF0000FFu};
  const bool fringe = version >= 5;
  for (int32_t f = 0; f < 5; ++f) sub.parts.push_back(Square(20.0f * f, 0, 200, f, fringe));
  VectorPart stroke = Square(0, 0, 100, -1, false);
  stroke.lineStyle = 0;
  stroke.strokePoints = {0, 0, 100, 0, 100, 10, 0, 10};
  stroke.strokeTriangles = {0, 1, 2, 0, 2, 3};
  if (version >= 6) {
    stroke.strokeFringeEdges = {0, 1, 2, 3};
    stroke.strokeFringeOffsets = {0, -1, 0, -1, 0, 1, 0, 1};
  }
  sub.parts.push_back(stroke);
  shape.subShapes = {sub, sub};
  VectorItemDesc clip;
  clip.id = 12;
  VectorSubShapeDesc clipSub;
  clipSub.fills = {VectorFillStyle{1, 0xFFFFFFFFu}};
  clipSub.parts = {Square(0, 0, 400, 0, false)};
  clip.subShapes = {clipSub};
  s.items = {raw, palette, shape, clip};
  s.right = 600, s.bottom = 800;
  s.width = 30, s.height = 40;
  VectorFrameDesc f0;
  VectorEntryDesc clipEntry;
  clipEntry.item = 3;
  clipEntry.depth = 1;
  clipEntry.clipDepth = 5;
  VectorEntryDesc inside;
  inside.item = 2;
  inside.depth = 3;
  inside.add = {10, 0, 0, 0};
  inside.matrix = {1, 0.5f, 100, 0, 1, 200, 0, 0, 1};
  VectorEntryDesc outside = inside;
  outside.depth = 6;
  f0.entries = {clipEntry, inside, outside, clipEntry};
  f0.right = 600, f0.bottom = 800;
  VectorFrameDesc f1;
  VectorEntryDesc placedBitmap;
  placedBitmap.item = 0;
  f1.entries = {placedBitmap};
  s.frames = {f0, f1};
  std::vector<uint8_t> mask(30 * 40, 0);
  for (size_t i = 0; i < mask.size(); i += 3) mask[i] = 1;
  s.masks = {PackMaskRuns(mask), PackMaskRuns(std::vector<uint8_t>(30 * 40, 1))};
  return s;
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  if (at + 4 <= bytes.size()) std::memcpy(&bytes[at], &value, 4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string vectors = argv[1], games = argv[2];
  for (const uint32_t version : {4u, 5u, 6u}) {
    const VectorSpriteDesc desc = Sample(version);
    const std::vector<uint8_t> good = BuildVectorData(desc);
    const std::string stem = "v" + std::to_string(version);
    Save(vectors, stem + "_whole", good);
    if (version != 6) continue;
    // Cut short at a few places.
    for (const size_t cut : {size_t{3}, size_t{17}, good.size() / 3, good.size() / 2, good.size() - 5})
      Save(vectors, stem + "_cut" + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut));
    // Words spread over the data replaced by a large count or an index past anything.
    for (size_t at = 0; at + 4 <= good.size(); at += 4 * 29) {
      for (const uint32_t value : {0x7FFFFFFFu, 0xFFFFu}) {
        std::vector<uint8_t> bad = good;
        PutWord(bad, at, value);
        char name[64];
        std::snprintf(name, sizeof name, "%s_word%zu_%08x", stem.c_str(), at, value);
        Save(vectors, name, bad);
      }
    }
    // Bytes flipped with a fixed pattern.
    uint32_t state = 12345;
    for (int n = 0; n < 8; ++n) {
      std::vector<uint8_t> bad = good;
      for (int k = 0; k < 6; ++k) {
        state = state * 1103515245u + 12345u;
        bad[(state >> 8) % bad.size()] ^= static_cast<uint8_t>(1u << ((state >> 4) % 8));
      }
      Save(vectors, stem + "_flip" + std::to_string(n), bad);
    }
  }
  // Game data with kind-1 records: a good one and one whose data is cut.
  for (const bool cut : {false, true}) {
    SpriteRecord record;
    record.name = "spr_vector";
    record.extended = true;
    record.kind = 1;
    record.kindData = VectorKindData(Sample(6));
    if (cut) record.kindData.resize(record.kindData.size() / 2);
    CPageEntryLinks links;
    CDataWriter w;
    GameHeader header;
    w.Chunk("GEN8", [&](CDataWriter& c) { WriteGEN8(c, header); });
    w.Chunk("SPRT", [&](CDataWriter& c) { WriteSPRT(c, {record}, links, false); });
    Save(games, cut ? "seed_vector_record_cut" : "seed_vector_record", w.Finish());
  }
  return 0;
}
