// Writes the skeleton fuzzer's starting inputs (Support/SkeletonLoadRun.h says what one is): the
// sample document and atlas, the data writer's kind-2 records of them in a game data container,
// and malformed variants (texts cut short, record sizes patched past the chunk).
//   make_skeleton_seeds FOLDER
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Support/SkeletonSamples.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

using namespace DataWriter;

void Save(const std::string& folder, const std::string& name, uint8_t kind, const std::vector<uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fputc(kind, f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Page() {
  std::vector<uint32_t> pixels(8 * 4, 0xFFFF0000u);
  return EncodePng(8, 4, pixels);
}

// A container with one "SPRT" chunk: the skeleton sprite's record and a bitmap one after it.
std::vector<uint8_t> Records(const std::vector<uint8_t>& kindData) {
  SpriteRecord skeleton;
  skeleton.name = "spr_skeleton";
  skeleton.extended = true;
  skeleton.kind = 2;
  skeleton.kindData = kindData;
  SpriteRecord plain;
  plain.name = "spr_plain";
  CPageEntryLinks links;
  CDataWriter w;
  w.Chunk("SPRT", [&](CDataWriter& c) { WriteSPRT(c, {skeleton, plain}, links, false); });
  return w.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_skeleton_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string document = skeleton_samples::kRichDocument, atlas = skeleton_samples::kRichAtlas;
  Save(folder, "document", 0, Bytes(document));
  Save(folder, "document-cut", 0, Bytes(document.substr(0, document.size() / 2)));
  Save(folder, "atlas", 1, Bytes(atlas));
  Save(folder, "atlas-cut", 1, Bytes(atlas.substr(0, atlas.size() / 2)));
  const std::vector<uint8_t> kindData = SkeletonKindData(document, atlas, Page(), 8, 4);
  Save(folder, "record", 2, Records(kindData));
  std::vector<uint8_t> records = Records(kindData);
  Save(folder, "record-cut", 2, std::vector<uint8_t>(records.begin(), records.begin() + records.size() * 3 / 4));
  // Each of the three sizes patched far past the chunk, in turn.
  for (int word = 1; word <= 3; ++word) {
    std::vector<uint8_t> patched = kindData;
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(&patched[4 * word], &huge, 4);
    Save(folder, "record-size-" + std::to_string(word), 2, Records(patched));
  }
  return 0;
}
