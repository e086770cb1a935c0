#pragma once
// One chunk of the game data container as the chunk readers see it, with bounds-checked reads:
// every offset and count inside the game data is untrusted, so a reader asks this view for each
// value and string, and a malformed record ends the load with an error that names the chunk
// instead of a read outside the data. Main thread only, during the chunk walk.
#include <cstdint>

class CGameChunk {
 public:
  // data/dataSize: the whole container (writable: some readers patch records in place);
  // payloadOffset/length: the payload's place inside it, already checked to lie inside.
  CGameChunk(const char* tag, uint8_t* data, uint32_t dataSize, uint32_t payloadOffset, uint32_t length);

  const char* Tag() const { return m_tag; }
  uint8_t* Data() const { return m_data; }
  uint32_t DataSize() const { return m_dataSize; }
  uint8_t* Payload() const { return m_data + m_payloadOffset; }
  uint32_t PayloadOffset() const { return m_payloadOffset; }
  uint32_t Length() const { return m_length; }

  // True when [offset, offset + size) lies inside the container (offsets from its start).
  bool InData(uint32_t offset, uint64_t size) const;
  // True when [at, at + size) lies inside the payload (at counts from the payload's start).
  bool InPayload(uint32_t at, uint64_t size) const;

  // Reads at an offset from the container start; false (and *out untouched) outside it.
  bool U32(uint32_t offset, uint32_t* out) const;
  bool I32(uint32_t offset, int32_t* out) const;
  bool U64(uint32_t offset, uint64_t* out) const;
  bool F32(uint32_t offset, float* out) const;
  // Reads at an offset from the payload's start; false outside the payload.
  bool PayloadU32(uint32_t at, uint32_t* out) const;

  // A string reference: offset 0 gives *out = null (no string); otherwise the offset must leave
  // room for the u32 length in front and the text must end with a NUL inside the container.
  bool String(uint32_t offset, const char** out) const;
  // A string reference read from the word at `offset` (container offset).
  bool StringRef(uint32_t offset, const char** out) const;

  // The usual record list {u32 count, count u32 offsets} at the start of the payload: false when
  // the offsets do not fit in the payload. Offset i is read with ListEntry(i).
  bool RecordList(uint32_t* count) const;
  uint32_t ListEntry(uint32_t i) const;

  // Records the load's error "LOADGAME: [TAG] <text>" on the runner log (the first error is
  // kept for LoadGame_LastError) and returns false, so a reader can `return chunk.Fail(...)`.
  [[gnu::format(printf, 2, 3)]] bool Fail(const char* format, ...) const;

 private:
  char m_tag[5];
  uint8_t* m_data;
  uint32_t m_dataSize;
  uint32_t m_payloadOffset;
  uint32_t m_length;
};

// A chunk reader: false when the chunk is malformed (after chunk.Fail), which fails the load.
using ChunkReaderFunction = bool (*)(const CGameChunk& chunk);
