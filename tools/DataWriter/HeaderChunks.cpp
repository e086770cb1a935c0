// Writers of the header chunks: the game header, options, languages, scripts and global
// initialisers.
#include "tools/DataWriter/DataWriter.h"

namespace DataWriter {

// Lays out each header chunk as a plain sequence of writes, where the order of the calls is the
// format itself. The game header is one long layout cut short by bytecode version: this function
// gives the byte offset, counted from the header's start, where the room count must stand, and
// WriteGEN8 drops the fields that would pass it. The remaining writers keep no state and do not
// depend on one another.
uint32_t GameHeaderRoomCountOffset(uint8_t version) {
  if (version < 8) return 36;
  if (version < 10) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

void WriteGEN8(CDataWriter& w, const GameHeader& h) {
  const uint32_t start = w.Position();
  const uint32_t roomAt = GameHeaderRoomCountOffset(h.bytecodeVersion);
  // Older headers are the newer layout cut off where their room count stands.
  auto fits = [&](uint32_t size) { return w.Position() - start + size <= roomAt; };
  w.U8(h.flags);
  w.U8(h.bytecodeVersion);
  w.U16(0);
  w.String(h.fileName);
  w.String(h.configName);
  w.U32(h.lastInstanceId);
  w.U32(h.lastTileId);
  w.U32(h.gameId);
  for (uint8_t b : h.guid) {
    // The fields above take 24 bytes, so below version 8 just 12 of these bytes fit before offset
    // 36, and every later field is dropped.
    if (fits(1)) w.U8(b);
  }
  if (fits(4)) w.String(h.projectName);
  for (uint32_t v : {h.major, h.minor, h.release, h.build, h.windowWidth, h.windowHeight, h.infoFlags}) {
    if (fits(4)) w.U32(v);
  }
  if (fits(28)) w.Zeros(28);
  if (fits(4)) w.String(h.displayName);
  if (fits(8)) w.U64(h.unused104);
  if (fits(8)) w.U64(h.controllerFlags);
  if (fits(4)) w.I32(h.steamAppId);
  if (fits(4)) w.U32(h.unused124);
  // Each cut falls on a field boundary: for version 10 the display name ends at 104 and the 8-byte
  // field after it no longer fits. A field added or resized above without matching offsets stops
  // here rather than shifting the room count.
  if (w.Position() - start != roomAt) throw WriterError("game header layout does not reach its room count");
  w.U32(static_cast<uint32_t>(h.roomOrder.size()));
  for (uint32_t index : h.roomOrder) w.U32(index);
  if (h.bytecodeVersion >= 14 && h.major >= 2) {
    w.Zeros(40);
    w.F32(h.gameSpeed);
  }
}

namespace {

void WriteConstants(CDataWriter& w, const std::vector<std::pair<std::string, std::string>>& constants) {
  w.U32(static_cast<uint32_t>(constants.size()));
  for (const auto& [name, value] : constants) {
    w.String(name);
    w.String(value);
  }
}

}  // namespace

void WriteOPTN(CDataWriter& w, const GameOptions& o) {
  if (o.newForm) {
    w.U32(0x80000000u);
    w.U32(o.version);
    w.U64(o.flags);
    for (uint32_t v : o.values) w.U32(v);
    w.String(o.text);
    w.U32(o.value56);
  } else {
    // The old form has no marker word. Word 26 is the text, so oldValues[26] is never written.
    for (int i = 0; i < 35; ++i) {
      if (i == 26) {
        w.String(o.text);
      } else {
        w.U32(o.oldValues[i]);
      }
    }
  }
  WriteConstants(w, o.constants);
}

void WriteLANG(CDataWriter& w, const LanguageTable& t) {
  w.U32(t.unused);
  // An override changes the count written, while the loops below still follow the real lists.
  w.I32(t.languageCountOverride.value_or(static_cast<int32_t>(t.languages.size())));
  w.I32(t.entryCountOverride.value_or(static_cast<int32_t>(t.entryNames.size())));
  for (const std::string& name : t.entryNames) w.String(name);
  for (const LanguageTable::Language& language : t.languages) {
    w.String(language.name);
    w.String(language.region);
    // Every language gets one string per entry name: with 3 names and 2 texts the third is "", and
    // texts beyond the names are dropped.
    for (size_t i = 0; i < t.entryNames.size(); ++i) w.String(i < language.texts.size() ? language.texts[i] : "");
  }
}

void WriteSCPT(CDataWriter& w, const std::vector<ScriptRecord>& scripts) {
  const std::vector<Slot> slots = w.OffsetList(scripts.size());
  for (size_t i = 0; i < scripts.size(); ++i) {
    // A nameless script gets no record and its slot stays unpatched, so later scripts keep their
    // index.
    if (scripts[i].name.empty()) continue;
    w.PatchHere(slots[i]);
    w.String(scripts[i].name);
    w.U32(scripts[i].codeIndex);
  }
}

void WriteGLOB(CDataWriter& w, const std::vector<uint32_t>& codeIndices) {
  w.U32(static_cast<uint32_t>(codeIndices.size()));
  for (uint32_t index : codeIndices) w.U32(index);
}

}  // namespace DataWriter
