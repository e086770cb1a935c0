#pragma once
// The project's own writer of the game data container: a byte builder for the chunked "FORM"
// file, plus one writer function per chunk kind. Records refer to each other by u32 offsets
// from the start of the container, so the builder hands out reservations (4-byte slots) that
// are patched once the target's position is known. Strings are pooled per chunk and written at
// the end of the chunk that refers to them, in the container's string form (u32 byte length,
// the bytes, a NUL), with references pointing at the first character.
//
// The writer knows the record layouts independently of the engine's readers: it shares no
// record code with them, so a test that writes with one and reads with the other checks both.
// Other chunk kinds are added as files beside this one (one function per chunk kind, declared
// here), each taking the builder and a plain description of the records.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DataWriter {

// A 4-byte slot in the container that is filled later with an offset (or any u32).
struct Slot {
  uint32_t at = 0;  // offset of the slot from the container start
};

// Thrown for a misuse of the builder (unbalanced chunks, a patch outside the bytes, ...).
struct WriterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds one container in memory. Usage: BeginChunk("GEN8"), write the payload, EndChunk();
// repeat; Finish() patches the container length and returns the bytes.
class CDataWriter {
 public:
  CDataWriter();

  // Chunks: tag is 4 characters; EndChunk writes the chunk's pending strings, pads the payload
  // to a multiple of 4 bytes and patches its length.
  void BeginChunk(const char* tag);
  void EndChunk();
  // Writes a whole chunk: its tag, then whatever body writes, then EndChunk.
  void Chunk(const char* tag, const std::function<void(CDataWriter&)>& body);

  // Plain little-endian values at the end.
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void Bytes(const void* p, size_t n);
  void Zeros(size_t n);
  void Tag(const char* tag);  // 4 characters, no terminator
  // Pads with zeros up to a multiple of n bytes (from the container start).
  void Align(uint32_t n);

  // Offset of the next byte from the container start.
  uint32_t Position() const { return static_cast<uint32_t>(m_bytes.size()); }

  // Reservations: a u32 slot written now and filled later.
  Slot Reserve();
  void Patch(Slot slot, uint32_t value);
  void PatchHere(Slot slot) { Patch(slot, Position()); }
  // Writes {u32 count, count reserved slots}: the usual record list of a resource chunk.
  std::vector<Slot> OffsetList(size_t count);

  // A reference to a string: a slot that will point at the string's first character. null-like
  // references (none) are written as 0 with NoString(). Equal texts within one chunk share one
  // copy. Outside a chunk the string is written at the next EndChunk.
  void String(const std::string& text);
  void NoString() { U32(0); }
  // Writes a string in container form right here (u32 length, bytes, NUL) and returns the
  // offset of its first character.
  uint32_t StringHere(const std::string& text);

  // Patches the container length and returns the whole container.
  std::vector<uint8_t> Finish();
  // Access for tests and for chunk writers that patch a field in place.
  std::vector<uint8_t>& Bytes() { return m_bytes; }

 private:
  void FlushStrings();

  std::vector<uint8_t> m_bytes;
  int64_t m_chunkLengthAt = -1;  // offset of the open chunk's length field, -1 when none
  std::vector<std::pair<std::string, Slot>> m_pendingStrings;
};

// The chunk order of the game's file; a container built by CContainer writes every tag of this
// order (empty when nothing was set for it).
extern const char* const kChunkOrder[24];

// A whole container in the game's chunk order: set a writer for each chunk the test needs; the
// others are written empty (length 0). Extra chunks (unknown tags, for tests) go after the
// standard ones unless placed with InsertBefore.
class CContainer {
 public:
  using ChunkBody = std::function<void(CDataWriter&)>;
  CContainer();
  void Set(const std::string& tag, ChunkBody body);
  // Removes a tag from the order (its chunk is not written at all).
  void Remove(const std::string& tag);
  // Adds a chunk tag before another (or at the end when before is not in the order).
  void InsertBefore(const std::string& before, const std::string& tag, ChunkBody body);
  std::vector<uint8_t> Build() const;

 private:
  std::vector<std::string> m_order;
  std::map<std::string, ChunkBody> m_bodies;
};

// ---- Record descriptions and chunk writers ----

// "GEN8": the game header. Fields the layout does not read are written as given (0 by default).
struct GameHeader {
  uint8_t flags = 0;
  uint8_t bytecodeVersion = 15;
  std::string fileName = "game";                          // +4
  std::string configName = "Default";                     // +8
  uint32_t lastInstanceId = 100000;                       // +12
  uint32_t lastTileId = 10000000;                         // +16
  uint32_t gameId = 0;                                    // +20
  uint8_t guid[16] = {};                                  // +24
  std::string projectName = "Game";                       // +40
  uint32_t major = 1, minor = 0, release = 0, build = 0;  // +44..+56
  uint32_t windowWidth = 800, windowHeight = 450;         // +60, +64 (version 8 on)
  uint32_t infoFlags = 0x8BA;                             // +68 (version 8 on)
  std::string displayName = "Game";                       // +100 (version 10 on)
  uint64_t unused104 = 0;                                 // +104 (version 11 on)
  uint64_t controllerFlags = ~0ull;                       // +112 (version 12 on)
  int32_t steamAppId = 0;                                 // +120 (version 13 on)
  uint32_t unused124 = 0;                                 // +124 (version 14 on)
  std::vector<uint32_t> roomOrder;                        // count, then the indices
  float gameSpeed = 60.0f;                                // version-2 headers of version 14 or more
};
// The offset of the room count inside the payload for a bytecode version.
uint32_t GameHeaderRoomCountOffset(uint8_t bytecodeVersion);
void WriteGEN8(CDataWriter& w, const GameHeader& header);

// "OPTN": new form (marker 0x80000000, version 2, flag word, values, constants) or old form
// (one u32 per option, then the constants).
struct GameOptions {
  bool newForm = true;
  uint32_t version = 2;                                       // new form: +4
  uint64_t flags = 0x10 | 0x200;                              // new form: +8, the flag word
  uint32_t values[9] = {100, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0};  // new form: +16..+48
  std::string text;                                           // new form +52, old form +104
  uint32_t value56 = 1;                                       // new form: +56
  uint32_t oldValues[35] = {};                                // old form: +0..+136 (word 26, the text, is skipped)
  std::vector<std::pair<std::string, std::string>> constants;
};
void WriteOPTN(CDataWriter& w, const GameOptions& options);

// "LANG": languages with one text per entry.
struct LanguageTable {
  uint32_t unused = 1;
  std::vector<std::string> entryNames;
  struct Language {
    std::string name, region;
    std::vector<std::string> texts;  // one per entry name
  };
  std::vector<Language> languages;
  // For malformed-data tests: counts written in place of the real ones.
  std::optional<int32_t> languageCountOverride, entryCountOverride;
};
void WriteLANG(CDataWriter& w, const LanguageTable& table);

// "SCPT": script records {name, code index}; a slot without a name is an empty slot (offset 0).
struct ScriptRecord {
  std::string name;  // empty: no script in this slot
  uint32_t codeIndex = 0;
};
void WriteSCPT(CDataWriter& w, const std::vector<ScriptRecord>& scripts);

// "GLOB": the code indices of the global initialisers.
void WriteGLOB(CDataWriter& w, const std::vector<uint32_t>& codeIndices);

}  // namespace DataWriter

namespace DataWriter {

// "SOND": 36-byte sound records; a record with present = false is an empty slot (offset 0).
struct SoundRecord {
  bool present = true;
  std::string name;
  uint32_t kind = 101;  // 0..99 legacy, 100 streamed, 101 WAV, 102 compressed, 103 decoded at load
  std::string extension = ".wav";
  std::string fileName;
  uint32_t effects = 0;
  float volume = 1.0f;
  float pan = 0.0f;
  int32_t audioGroup = 0;      // the legacy path reads it as the preload flag
  int32_t audioDataIndex = 0;  // the entry in its group's audio data table
};
void WriteSOND(CDataWriter& w, const std::vector<SoundRecord>& sounds);

// "AGRP": the audio group names, group 0 first.
void WriteAGRP(CDataWriter& w, const std::vector<std::string>& groups);

// "AUDO": the audio data entries {u32 size, bytes}; a missing entry is offset 0.
void WriteAUDO(CDataWriter& w, const std::vector<std::optional<std::vector<uint8_t>>>& entries);

// The whole "audiogroup%d.dat" file of a group: "FORM", its length, then one "AUDO" chunk.
std::vector<uint8_t> AudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& entries);

}  // namespace DataWriter
