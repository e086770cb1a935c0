// Writer of the background records ("BGND").
#include "tools/DataWriter/GraphicsChunks.h"

namespace DataWriter {

void WriteBGND(CDataWriter& w, const std::vector<BackgroundRecord>& backgrounds, CPageEntryLinks& links,
               bool version2) {
  const std::vector<Slot> slots = w.OffsetList(backgrounds.size());
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const BackgroundRecord& b = backgrounds[i];
    // An absent record writes nothing and leaves its slot unpatched, so later records keep their
    // index.
    if (!b.present) continue;
    // Padding goes in before the patch, so the slot points at the name field.
    w.Align(4);
    w.PatchHere(slots[i]);
    w.String(b.name);
    w.U32(b.transparent ? 1 : 0);
    w.U32(b.smooth ? 1 : 0);
    w.U32(b.preload ? 1 : 0);
    links.Ref(w, b.pageEntry);
    if (!version2) continue;
    w.I32(b.version2Word);
    // A word of 1 or less ends the record here; the tile fields follow only from 2 up.
    if (b.version2Word <= 1) continue;
    for (const int32_t word : b.tileWords) w.I32(word);
    w.I32(b.unread52);
    for (const int32_t word : b.tileWords2) w.I32(word);
    w.Bytes(b.tileData.data(), b.tileData.size());
  }
}

}  // namespace DataWriter
