// Writers of the sound chunks ("SOND", "AGRP", "AUDO") and of the audio group files.
#include "tools/DataWriter/DataWriter.h"

namespace DataWriter {

// Writes sound records, group names and audio data, each as an offset list whose slots are patched
// when the matching item is reached. An absent item is skipped but keeps its slot, so indices stay
// stable. AudioGroupFile reuses the audio data writer to build a separate file holding that one
// chunk.
void WriteSOND(CDataWriter& w, const std::vector<SoundRecord>& sounds) {
  const std::vector<Slot> slots = w.OffsetList(sounds.size());
  for (size_t i = 0; i < sounds.size(); ++i) {
    const SoundRecord& s = sounds[i];
    if (!s.present) continue;
    w.Align(4);
    w.PatchHere(slots[i]);
    w.String(s.name);
    w.U32(s.kind);
    w.String(s.extension);
    if (s.fileName.empty()) {
      w.NoString();
    } else {
      w.String(s.fileName);
    }
    w.U32(s.effects);
    w.F32(s.volume);
    w.F32(s.pan);
    w.I32(s.audioGroup);
    w.I32(s.audioDataIndex);
  }
}

void WriteAGRP(CDataWriter& w, const std::vector<std::string>& groups) {
  const std::vector<Slot> slots = w.OffsetList(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    w.PatchHere(slots[i]);
    w.String(groups[i]);
  }
}

void WriteAUDO(CDataWriter& w, const std::vector<std::optional<std::vector<uint8_t>>>& entries) {
  const std::vector<Slot> slots = w.OffsetList(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    // Aligning comes before patching, so the offset points at the length word and not at padding.
    // A 5-byte entry takes 9 bytes with its length, and 3 padding bytes follow before the next
    // one. An entry that is present but empty still gets a length of 0.
    w.Align(4);
    w.PatchHere(slots[i]);
    w.U32(static_cast<uint32_t>(entries[i]->size()));
    w.Bytes(entries[i]->data(), entries[i]->size());
  }
}

std::vector<uint8_t> AudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& entries) {
  CDataWriter w;
  w.Chunk("AUDO", [&](CDataWriter& chunk) { WriteAUDO(chunk, entries); });
  return w.Finish();
}

}  // namespace DataWriter
