// Writer of the font records ("FONT") and the character table at the chunk's end.
#include "tools/DataWriter/GraphicsChunks.h"

namespace DataWriter {

namespace {
constexpr size_t kCharacterTableEntries = 256;
constexpr uint16_t kQuestionMark = '?';
constexpr uint16_t kLastPlainCharacter = 127;
}  // namespace

std::vector<uint16_t> DefaultFontCharacterTable() {
  std::vector<uint16_t> table(kCharacterTableEntries);
  // The bound is inclusive: 127 maps to itself, 128 is the first to become '?'.
  for (size_t c = 0; c < table.size(); ++c)
    table[c] = c <= kLastPlainCharacter ? static_cast<uint16_t>(c) : kQuestionMark;
  return table;
}

void WriteFONT(CDataWriter& w, const std::vector<FontRecord>& fonts, CPageEntryLinks& links,
               const std::vector<uint16_t>& characterTable) {
  // There is one slot per font, absent ones included, so a font's index in the list matches its
  // index in the input; an absent font's slot simply stays 0.
  const std::vector<Slot> slots = w.OffsetList(fonts.size());
  // The texts go before the character table, which must end the chunk: they are written here
  // rather than pooled for the chunk's end.
  std::vector<std::pair<Slot, std::string>> texts;
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontRecord& f = fonts[i];
    if (!f.present) continue;
    w.Align(4);
    w.PatchHere(slots[i]);
    texts.emplace_back(w.Reserve(), f.name);
    texts.emplace_back(w.Reserve(), f.typeface);
    w.I32(f.size);
    w.U32(f.bold ? 1 : 0);
    w.U32(f.italic ? 1 : 0);
    // One word holds three fields: first 32, charset 1 and antialiasPlusOne 2 give 0x02010020.
    // Widening each field first keeps the shifts unsigned.
    w.U32(uint32_t{f.first} | uint32_t{f.charset} << 16 | uint32_t{f.antialiasPlusOne} << 24);
    w.U32(f.last);
    links.Ref(w, f.pageEntry);
    w.F32(f.xScale);
    w.F32(f.yScale);
    const std::vector<Slot> glyphSlots = w.OffsetList(f.glyphs.size());
    // A glyph takes 16 bytes plus 4 per kerning pair, so glyphs following one another stay on
    // 4-byte boundaries without padding.
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const FontGlyphRecord& glyph = f.glyphs[g];
      w.PatchHere(glyphSlots[g]);
      w.U16(glyph.character);
      for (const int16_t field : {glyph.x, glyph.y, glyph.width, glyph.height, glyph.shift, glyph.offset}) {
        w.U16(static_cast<uint16_t>(field));
      }
      w.U16(static_cast<uint16_t>(glyph.kerning.size()));
      for (const auto& [other, amount] : glyph.kerning) {
        w.U16(static_cast<uint16_t>(other));
        w.U16(static_cast<uint16_t>(amount));
      }
    }
  }
  // StringHere returns the offset of the first character, which goes into the slot reserved in the
  // record. Equal texts are not shared here, unlike those pooled through String.
  for (const auto& [slot, text] : texts) w.Patch(slot, w.StringHere(text));
  // Aligning before the table matters: its 512 bytes then end on a boundary, so EndChunk has no
  // padding to add behind it.
  w.Align(4);
  for (size_t c = 0; c < kCharacterTableEntries; ++c) {
    w.U16(c < characterTable.size() ? characterTable[c] : static_cast<uint16_t>(c));
  }
}

}  // namespace DataWriter
