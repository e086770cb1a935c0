/*
 * Builds a chunked container as a growing byte vector, where lengths and references go in as zero
 * words and are overwritten once later positions are known. The constructor lays down the FORM tag
 * and a length slot. A chunk opens the same way, and closing it writes the strings queued
 * meanwhile, pads, and fills in its length. Finish comes last, with no chunk open and no string
 * queued. CContainer sits on top, keeping a tag order and bodies by tag that Build replays through
 * a fresh CDataWriter.
 */
#include "tools/DataWriter/DataWriter.h"

#include <algorithm>
#include <cstring>

namespace DataWriter {

const char* const kChunkOrder[24] = {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND",
                                     "PATH", "SCPT", "GLOB", "SHDR", "FONT", "TMLN", "OBJT", "ROOM",
                                     "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"};

CDataWriter::CDataWriter() {
  Tag("FORM");
  U32(0);
}

void CDataWriter::Tag(const char* tag) {
  if (std::strlen(tag) != 4) throw WriterError(std::string("a tag has 4 characters: ") + tag);
  Bytes(tag, 4);
}

void CDataWriter::BeginChunk(const char* tag) {
  // Only one length position is remembered, so chunks cannot nest.
  if (m_chunkLengthAt >= 0) throw WriterError(std::string("chunk opened inside a chunk: ") + tag);
  Tag(tag);
  m_chunkLengthAt = Position();
  U32(0);
}

void CDataWriter::EndChunk() {
  if (m_chunkLengthAt < 0) throw WriterError("EndChunk without a chunk");
  FlushStrings();
  // Payloads end on a 4-byte boundary so the next chunk's words stay aligned.
  Align(4);
  const uint32_t at = static_cast<uint32_t>(m_chunkLengthAt);
  // The length counts what follows the length field, pooled strings and padding included: a field
  // at 12 with the end at 24 gives 24 - 12 - 4 = 8.
  Patch(Slot{at}, Position() - at - 4);
  m_chunkLengthAt = -1;
}

void CDataWriter::Chunk(const char* tag, const std::function<void(CDataWriter&)>& body) {
  BeginChunk(tag);
  if (body) body(*this);
  EndChunk();
}

void CDataWriter::U8(uint8_t v) { m_bytes.push_back(v); }

void CDataWriter::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void CDataWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

void CDataWriter::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}

void CDataWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

void CDataWriter::Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  m_bytes.insert(m_bytes.end(), b, b + n);
}

void CDataWriter::Zeros(size_t n) { m_bytes.resize(m_bytes.size() + n, 0); }

void CDataWriter::Align(uint32_t n) {
  while (Position() % n != 0) U8(0);
}

Slot CDataWriter::Reserve() {
  // The position has to be taken before the zero word is appended, or the slot would point past
  // itself.
  const Slot slot{Position()};
  U32(0);
  return slot;
}

void CDataWriter::Patch(Slot slot, uint32_t value) {
  // Widening before the addition keeps an offset near the 32-bit limit from wrapping past this
  // check where size_t is 64 bits.
  if (static_cast<size_t>(slot.at) + 4 > m_bytes.size()) throw WriterError("patch outside the container");
  for (int i = 0; i < 4; ++i) m_bytes[slot.at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<Slot> CDataWriter::OffsetList(size_t count) {
  U32(static_cast<uint32_t>(count));
  std::vector<Slot> slots;
  slots.reserve(count);
  for (size_t i = 0; i < count; ++i) slots.push_back(Reserve());
  return slots;
}

void CDataWriter::String(const std::string& text) { m_pendingStrings.emplace_back(text, Reserve()); }

uint32_t CDataWriter::StringHere(const std::string& text) {
  U32(static_cast<uint32_t>(text.size()));
  // The offset skips the length word: "abc" started at 100 has its characters at 104 and takes 8
  // bytes with the NUL, which the length of 3 leaves out.
  const uint32_t at = Position();
  Bytes(text.data(), text.size());
  U8(0);
  return at;
}

void CDataWriter::FlushStrings() {
  std::map<std::string, uint32_t> written;
  for (const auto& [text, slot] : m_pendingStrings) {
    auto it = written.find(text);
    // Only the first occurrence of a text is written; later equal ones find its offset here and
    // just patch their slots.
    if (it == written.end()) it = written.emplace(text, StringHere(text)).first;
    Patch(slot, it->second);
  }
  m_pendingStrings.clear();
}

std::vector<uint8_t> CDataWriter::Finish() {
  if (m_chunkLengthAt >= 0) throw WriterError("Finish with a chunk still open");
  if (!m_pendingStrings.empty()) throw WriterError("strings referred to outside any chunk");
  // The total leaves out the FORM tag and the length word itself, hence 8.
  Patch(Slot{4}, Position() - 8);
  return m_bytes;
}

CContainer::CContainer() : m_order(std::begin(kChunkOrder), std::end(kChunkOrder)) {}

void CContainer::Set(const std::string& tag, ChunkBody body) {
  // A tag already in the order keeps its place and only has its body replaced.
  if (std::find(m_order.begin(), m_order.end(), tag) == m_order.end()) m_order.push_back(tag);
  m_bodies[tag] = std::move(body);
}

void CContainer::Remove(const std::string& tag) {
  m_order.erase(std::remove(m_order.begin(), m_order.end(), tag), m_order.end());
  m_bodies.erase(tag);
}

void CContainer::InsertBefore(const std::string& before, const std::string& tag, ChunkBody body) {
  m_order.insert(std::find(m_order.begin(), m_order.end(), before), tag);
  m_bodies[tag] = std::move(body);
}

std::vector<uint8_t> CContainer::Build() const {
  CDataWriter w;
  for (const std::string& tag : m_order) {
    const auto it = m_bodies.find(tag);
    // A tag without a body gets an empty function, which Chunk skips, leaving a chunk of length 0.
    w.Chunk(tag.c_str(), it == m_bodies.end() ? ChunkBody() : it->second);
  }
  return w.Finish();
}

}  // namespace DataWriter
