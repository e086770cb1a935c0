// Writer of the sprite records ("SPRT").
#include "tools/DataWriter/GraphicsChunks.h"

namespace DataWriter {

// Writes one record per present sprite behind an offset list, in a plain or an extended form.
// Frames go through the shared CPageEntryLinks, so the page entries may be placed before or after
// the sprites. A sprite of nonzero kind carries a ready-made block instead of frames and masks,
// which SkeletonKindData can build.
void WriteSPRT(CDataWriter& w, const std::vector<SpriteRecord>& sprites, CPageEntryLinks& links, bool version2) {
  const std::vector<Slot> slots = w.OffsetList(sprites.size());
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteRecord& s = sprites[i];
    if (!s.present) continue;
    w.Align(4);
    w.PatchHere(slots[i]);
    w.String(s.name);
    w.I32(s.width);
    w.I32(s.height);
    // The box is stored as left, right, bottom, top.
    w.I32(s.bboxLeft);
    w.I32(s.bboxRight);
    w.I32(s.bboxBottom);
    w.I32(s.bboxTop);
    w.U32(s.transparent ? 1 : 0);
    w.U32(s.smooth ? 1 : 0);
    w.U32(s.preload ? 1 : 0);
    w.I32(s.bboxMode);
    w.U32(s.precise ? 1 : 0);
    w.I32(s.xOrigin);
    w.I32(s.yOrigin);
    // An override changes only the count written; the loop below still writes each element of
    // frames.
    const int32_t frameCount = s.frameCountOverride.value_or(static_cast<int32_t>(s.frames.size()));
    int32_t countInHeader = frameCount;
    if (s.extended) {
      w.I32(-1);
      w.U32(0);  // not read
      w.I32(s.kind);
      if (version2) w.F32(s.playbackSpeed);
      countInHeader = 0;
    } else {
      if (s.kind != 0) throw WriterError("WriteSPRT: only the extended form carries a kind");
      w.I32(frameCount);
    }
    if (s.kind != 0) {
      w.Bytes(s.kindData.data(), s.kindData.size());
      // No padding is needed here, because the next present record aligns itself before its slot
      // is patched.
      continue;
    }
    // Version-2 data carries the frame count again where the header's is 0.
    if (countInHeader == 0) {
      // This also holds for a plain record without frames: its header count is 0, so version-2
      // data gets a second 0.
      if (version2) {
        w.I32(frameCount);
      } else if (frameCount != 0) {
        throw WriterError("WriteSPRT: an extended record of version-1 data has no frames");
      }
    }
    for (const int32_t frame : s.frames) links.Ref(w, frame);
    w.I32(static_cast<int32_t>(s.masks.size()));
    // Masks follow one another without lengths, so their sizes must match what the reader expects.
    // PackMask makes whole-byte rows: a 10 by 10 mask takes 2 bytes a row, 20 in all.
    for (const std::vector<uint8_t>& mask : s.masks) w.Bytes(mask.data(), mask.size());
    w.Align(4);
  }
}

std::vector<uint8_t> SkeletonKindData(const std::string& json, const std::string& atlas,
                                      const std::vector<uint8_t>& png, int32_t pageWidth, int32_t pageHeight) {
  std::vector<uint8_t> out;
  for (const uint32_t word :
       {0u, static_cast<uint32_t>(json.size()), static_cast<uint32_t>(atlas.size()), static_cast<uint32_t>(png.size()),
        static_cast<uint32_t>(pageWidth), static_cast<uint32_t>(pageHeight)}) {
    // Low byte first, whatever the host's byte order: a size of 300 becomes 2C 01 00 00. The six
    // words make a 24-byte head, and the three parts follow it unpadded.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(word >> shift));
  }
  out.insert(out.end(), json.begin(), json.end());
  out.insert(out.end(), atlas.begin(), atlas.end());
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

}  // namespace DataWriter
