// Writer of the shader records ("SHDR").
#include "tools/DataWriter/GraphicsChunks.h"

namespace DataWriter {

namespace {
constexpr uint32_t kExtendedRecord = 0x80000000u;
}  // namespace

void WriteSHDR(CDataWriter& w, const std::vector<ShaderRecord>& shaders) {
  const std::vector<Slot> slots = w.OffsetList(shaders.size());
  for (size_t i = 0; i < shaders.size(); ++i) {
    const ShaderRecord& s = shaders[i];
    if (!s.present) continue;
    w.Align(4);
    w.PatchHere(slots[i]);
    w.String(s.name);
    w.U32(static_cast<uint32_t>(s.type) | (s.extended ? kExtendedRecord : 0));
    for (const std::string& text : s.texts) {
      if (text.empty())
        w.NoString();
      else
        w.String(text);
    }
    w.U32(static_cast<uint32_t>(s.attributes.size()));
    for (const std::string& attribute : s.attributes) w.String(attribute);
    if (!s.extended) continue;
    w.I32(s.version);
    // Blocks: {offset, size} pairs, then (version 2 on) two further offsets each followed by an
    // unread word. The bytes follow the record.
    std::vector<std::pair<Slot, const std::vector<uint8_t>*>> blocks;
    if (s.version > 0) {
      for (const std::vector<uint8_t>& block : s.blocks) {
        blocks.emplace_back(w.Reserve(), &block);
        w.I32(static_cast<int32_t>(block.size()));
      }
    }
    if (s.version >= 2) {
      for (const std::vector<uint8_t>& block : s.furtherBlocks) {
        blocks.emplace_back(w.Reserve(), &block);
        w.U32(0);  // not read
      }
    }
    for (const auto& [slot, bytes] : blocks) {
      if (bytes->empty()) continue;
      w.Align(4);
      w.PatchHere(slot);
      w.Bytes(bytes->data(), bytes->size());
    }
  }
}

}  // namespace DataWriter
