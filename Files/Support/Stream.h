#pragma once
// CByteStream: a growable little-endian byte stream over one memory-manager block (or borrowed
// memory), with typed reads and writes, length-prefixed texts, an upper-case hexadecimal text
// form, whole-file loading, zlib decompression of a length-prefixed block and the seeded byte
// unscrambler of stored script texts. Reads never go past the block: a read that does not fit
// gives 0 or a missing text and leaves the position alone. One thread at a time.
//
// Encodings: 32-bit integers 4 bytes, 64-bit integers and reals 8 bytes (IEEE double), all
// little-endian; a text is a 32-bit byte count and that many bytes, no terminator (a missing
// text is count 0). After writes the written part is [0, position); bytes from the position
// to the size are cleared slack left by growth.
#include <cstdint>
#include <memory>

class CByteStream {
 public:
  // Size 0 gets no block; a larger size a cleared block of that many bytes.
  explicit CByteStream(int64_t initialSize = 0);
  ~CByteStream() { Free(); }
  CByteStream(const CByteStream&) = delete;
  CByteStream& operator=(const CByteStream&) = delete;

  void SetPosition(int64_t position) { m_position = position; }
  uint8_t* GetData() const { return m_data; }
  int64_t GetPosition() const { return m_position; }
  int64_t GetSize() const { return m_size; }
  bool IsBorrowed() const { return m_borrowed; }

  // origin 0: offset from the start, 1: from the position, 2: from the size; any other origin
  // leaves the position. No clamping (reads and writes check the position themselves).
  int64_t Seek(int64_t offset, int origin);

  // Copies min(n, bytes left) bytes and advances; 0 for a null destination, n < 1 or a position
  // outside [0, size).
  int64_t ReadBytes(void* destination, int64_t n);
  // Writes n bytes at the position, growing the block to max(2 x size, position + n) when
  // fewer than n bytes are left. Returns n, or 0 for a null source, n < 1, a negative position
  // or a failed allocation. Writing to a borrowed stream first gives it its own copy.
  int64_t WriteBytes(const void* source, int64_t n);

  // 0 (position unchanged) when fewer than 4 / 8 bytes are left.
  int32_t ReadInt();
  int64_t ReadInt64();
  double ReadDouble();
  void WriteInt(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);

  // Reads a count and that many bytes into a new cleared memory-manager block of count + 1
  // bytes (so always terminated) that the caller frees with MEM_FREE; count 0 gives null. A
  // count that is negative or larger than the bytes left, or fewer than 4 bytes for the count,
  // is a broken text: null, false, and the position is left where it was. True otherwise.
  bool ReadString(char** out);
  // Count = the text's length (0 for null), then the bytes.
  void WriteString(const char* text);

  // New memory-manager text (caller frees with MEM_FREE) of two upper-case hexadecimal digits
  // per byte of [0, position); null for a position of 0 or less. Returns the bytes encoded,
  // which is the position unless it lies past the size.
  int64_t ToHex(char** out) const;
  // Replaces the contents (position 0) with the bytes the text encodes, two digits a byte, in
  // either case. Decoding stops at the first pair that is not two hexadecimal digits and an
  // odd last character is ignored. A null or empty text changes nothing. Returns false when a
  // pair was refused (the bytes before it are kept).
  bool FromHex(const char* text);

  // Frees the block unless borrowed; data null, size 0.
  void Free();

  // n = 0: appends the source's whole block and moves its position to its size. Otherwise n
  // is cut to the bytes left in the source; with borrow the stream's data becomes those bytes
  // of the source (size and position n; the stream must not outlive the source), without they
  // are appended. The source's position advances by the bytes taken, which are returned; a
  // negative n takes nothing.
  int64_t CopyFrom(CByteStream* source, int64_t n, bool borrow);

  // Replaces the contents with the file's bytes from offset on, read from the save area when
  // the file is there, else from the program's folder. The position is not changed. A missing
  // file, or an offset outside [0, file length], leaves the stream empty and gives false.
  bool LoadFile(const char* fileName, int64_t offset);

  // zlib inflate of the source's bytes from its position on, appended to destination. Returns
  // 0 when the zlib stream ended, Z_DATA_ERROR when it is corrupt or input ran out first,
  // Z_MEM_ERROR, an initialisation error, or -1 when the destination refused bytes.
  static int Inflate(CByteStream* source, CByteStream* destination);

  // Reads the compressed block at the position (a 32-bit length, then that many bytes of zlib
  // data, cut to the bytes that remain) and moves past it. Returns a new stream of the
  // decompressed bytes at position 0, or null when the data is corrupt, cut short or empty.
  std::unique_ptr<CByteStream> ZDecompressStream();

  // Undoes the seeded byte substitution over [start, start + count) (count <= 0: to the end),
  // clipped to the block.
  void Unscramble(int32_t seed, int64_t start, int64_t count);

 private:
  // Makes sure n bytes fit at the position (growing, or taking an own copy of borrowed data).
  bool Reserve(int64_t n);
  int64_t BytesLeft() const;

  bool m_borrowed = false;
  int64_t m_size = 0;
  int64_t m_position = 0;
  uint8_t* m_data = nullptr;
};
