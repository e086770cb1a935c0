/*
 * Keeps one memory block with a single position shared by reading and writing. Typed reads pass
 * through ReadBytes and typed writes through WriteBytes, which asks Reserve for room first.
 * Because the position is not clamped, each access checks it against the size, and data just
 * written must be rewound with SetPosition before it can be read back. ZDecompressStream joins the
 * parts: a borrowed window over the compressed bytes feeds Inflate, which appends to a fresh
 * stream.
 */
#include "Files/Support/Stream.h"

#include <zlib.h>

#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Support/FileAccess.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kInflateChunkBytes = 16384;  // one input and one output chunk bound the working memory
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kUnscrambleSwaps = 10000;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Widening before the multiplication keeps items times size from wrapping at 32 bits. Blocks
// handed out here come back through ZFree.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  return MemoryManager::Allocate(int64_t(items) * size, __FILE__, __LINE__, true);
}
void ZFree(voidpf, voidpf block) { MemoryManager::Release(block); }

}  // namespace

CByteStream::CByteStream(int64_t initialSize) {
  if (initialSize > 0) {
    m_data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(initialSize));
    // The size is set only once the block exists, so a failed allocation leaves an empty stream.
    if (m_data) m_size = initialSize;
  }
}

int64_t CByteStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case 0:
      m_position = offset;
      break;
    case 1:
      m_position += offset;
      break;
    case 2:
      // With a size of 10, an offset of -4 gives position 6.
      m_position = m_size + offset;
      break;
    default:
      break;
  }
  return m_position;
}

int64_t CByteStream::BytesLeft() const {
  // This test keeps an out-of-range position from ever reaching the copy in ReadBytes.
  if (m_position < 0 || m_position >= m_size) return 0;
  return m_size - m_position;
}

int64_t CByteStream::ReadBytes(void* destination, int64_t n) {
  if (!destination || n < 1) return 0;
  const int64_t left = BytesLeft();
  const int64_t count = n < left ? n : left;
  if (count <= 0) return 0;
  memcpy(destination, m_data + m_position, size_t(count));
  m_position += count;
  return count;
}

// Doubling keeps a run of small writes from reallocating each time. With size 100 and position 90,
// 20 more bytes need 110 and the block grows to 200; 300 more need 390, which exceeds 200 and is
// taken as it is.
bool CByteStream::Reserve(int64_t n) {
  if (m_position < 0) return false;
  const int64_t needed = m_position + n;
  if (m_borrowed) {
    // Writes never touch the lender's memory: the stream takes its own copy first.
    const int64_t newSize = needed > m_size ? (needed > 2 * m_size ? needed : 2 * m_size) : m_size;
    auto* own = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(newSize));
    if (!own) return false;
    if (m_size > 0) memcpy(own, m_data, size_t(m_size));
    m_data = own;
    m_size = newSize;
    m_borrowed = false;
    return true;
  }
  if (needed <= m_size) return true;
  const int64_t newSize = 2 * m_size > needed ? 2 * m_size : needed;
  void* grown = MemoryManager::Reallocate(m_data, newSize, __FILE__, __LINE__);
  if (!grown) return false;
  m_data = static_cast<uint8_t*>(grown);
  m_size = newSize;
  return true;
}

int64_t CByteStream::WriteBytes(const void* source, int64_t n) {
  if (!source || n < 1) return 0;
  if (!Reserve(n)) return 0;
  memcpy(m_data + m_position, source, size_t(n));
  m_position += n;
  return n;
}

int32_t CByteStream::ReadInt() {
  uint8_t bytes[4];
  // Checked up front because ReadBytes would accept a short read, moving the position and leaving
  // part of the array unset.
  if (BytesLeft() < 4) return 0;
  ReadBytes(bytes, 4);
  // The bytes 01 02 00 00 give 1 + 2 x 256 = 513. The unsigned casts keep a high last byte from
  // being shifted into the sign of an int.
  return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

int64_t CByteStream::ReadInt64() {
  uint8_t bytes[8];
  if (BytesLeft() < 8) return 0;
  ReadBytes(bytes, 8);
  uint64_t value = 0;
  // Runs from the last byte to the first, since the first one stored is the least significant.
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return int64_t(value);
}

double CByteStream::ReadDouble() {
  // A short read yields zero bits, which are the real 0.
  const int64_t bits = ReadInt64();
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

void CByteStream::WriteInt(int32_t value) {
  const auto bits = uint32_t(value);
  const uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
  WriteBytes(bytes, 4);
}

void CByteStream::WriteInt64(int64_t value) {
  const auto bits = uint64_t(value);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (8 * i));
  WriteBytes(bytes, 8);
}

void CByteStream::WriteDouble(double value) {
  int64_t bits;
  memcpy(&bits, &value, sizeof bits);
  WriteInt64(bits);
}

bool CByteStream::ReadString(char** out) {
  *out = nullptr;
  // ReadInt moves past the count, so a refused text needs the old position to go back to.
  const int64_t start = m_position;
  if (BytesLeft() < 4) return false;
  const int32_t count = ReadInt();
  if (count == 0) return true;
  // A count from untrusted text must not drive the allocation past the bytes that are there.
  if (count < 0 || count > BytesLeft()) {
    m_position = start;
    return false;
  }
  auto* text = static_cast<char*>(MEM_ALLOC_CLEAR(int64_t(count) + 1));
  if (!text) {
    m_position = start;
    return false;
  }
  ReadBytes(text, count);
  *out = text;
  return true;
}

// The text "abc" becomes the seven bytes 03 00 00 00 61 62 63.
void CByteStream::WriteString(const char* text) {
  const int64_t count = text ? int64_t(strlen(text)) : 0;
  WriteInt(int32_t(count));
  if (count > 0) WriteBytes(text, count);
}

int64_t CByteStream::ToHex(char** out) const {
  *out = nullptr;
  // The position marks the end of the written part, so a stream rewound to 0 encodes nothing.
  const int64_t count = m_position < m_size ? m_position : m_size;
  if (count <= 0) return 0;
  auto* text = static_cast<char*>(MEM_ALLOC(2 * count + 1));
  if (!text) return 0;
  for (int64_t i = 0; i < count; ++i) {
    text[2 * i] = kHexDigits[m_data[i] >> 4];
    text[2 * i + 1] = kHexDigits[m_data[i] & 15];
  }
  text[2 * count] = '\0';
  *out = text;
  return count;
}

bool CByteStream::FromHex(const char* text) {
  if (!text || !*text) return true;
  int64_t pairs = 0;
  bool whole = true;
  // This first pass only checks and counts, so the block can be allocated at its exact size.
  // "4Ag1" counts one pair, keeps the byte 4A and returns false.
  for (const char* p = text; p[0] && p[1]; p += 2, ++pairs) {
    if (HexValue(p[0]) < 0 || HexValue(p[1]) < 0) {
      whole = false;
      break;
    }
  }
  Free();
  m_position = 0;
  if (pairs > 0) {
    m_data = static_cast<uint8_t*>(MEM_ALLOC(pairs));
    if (!m_data) return false;
    m_size = pairs;
    for (int64_t k = 0; k < pairs; ++k) m_data[k] = uint8_t(HexValue(text[2 * k]) << 4 | HexValue(text[2 * k + 1]));
  }
  return whole;
}

// The position survives, so a caller that starts over must set it itself where it matters, as
// FromHex does.
void CByteStream::Free() {
  if (!m_borrowed) MEM_FREE(m_data);
  m_data = nullptr;
  m_size = 0;
  m_borrowed = false;
}

int64_t CByteStream::CopyFrom(CByteStream* source, int64_t n, bool borrow) {
  // Copying from itself is refused: growing or freeing the block would pull the source bytes away
  // during the copy.
  if (!source || source == this || n < 0) return 0;
  if (n == 0) {
    // The whole source block, always as an own copy.
    source->m_position = 0;
    const int64_t size = source->m_size;
    if (size > 0) WriteBytes(source->m_data, size);
    source->m_position = size;
    return size;
  }
  const int64_t left = source->BytesLeft();
  if (n > left) n = left;
  if (n <= 0) return 0;
  if (borrow) {
    Free();
    m_data = source->m_data + source->m_position;
    m_size = n;
    // The position ends behind the borrowed bytes, as after a write, so the caller rewinds before
    // reading.
    m_position = n;
    m_borrowed = true;
  } else if (WriteBytes(source->m_data + source->m_position, n) != n) {
    return 0;
  }
  source->m_position += n;
  return n;
}

bool CByteStream::LoadFile(const char* fileName, int64_t offset) {
  // Freed before any check, so a failed load leaves no old contents behind.
  Free();
  IFileAccess* const files = FileAccess();
  if (!files || !fileName) return false;
  int64_t length = 0;
  void* const bytes = files->ReadFile(fileName, &length);
  if (!bytes) return false;
  bool loaded = false;
  if (offset >= 0 && offset <= length) {
    const int64_t size = length - offset;
    // An offset exactly at the end of the file counts as loaded, with no block.
    if (size == 0) {
      loaded = true;
    } else if ((m_data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size)))) {
      memcpy(m_data, static_cast<const uint8_t*>(bytes) + offset, size_t(size));
      m_size = size;
      loaded = true;
    }
  }
  MEM_FREE(bytes);
  return loaded;
}

// The outer loop feeds input chunks and the inner one drains the output each chunk yields.
// Z_BUF_ERROR is let through, because it only says that no progress was possible until more input
// arrives.
int CByteStream::Inflate(CByteStream* source, CByteStream* destination) {
  z_stream zs{};
  zs.zalloc = ZAlloc;
  zs.zfree = ZFree;
  int result = inflateInit(&zs);
  if (result != Z_OK) return result;

  uint8_t input[kInflateChunkBytes];
  uint8_t output[kInflateChunkBytes];
  do {
    const int64_t got = source->ReadBytes(input, kInflateChunkBytes);
    if (got <= 0) break;
    zs.next_in = input;
    zs.avail_in = uInt(got);
    do {
      zs.next_out = output;
      zs.avail_out = kInflateChunkBytes;
      result = inflate(&zs, Z_NO_FLUSH);
      // No preset dictionary is ever supplied, so data asking for one cannot be decoded.
      if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
      if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
        inflateEnd(&zs);
        return result == Z_STREAM_ERROR ? Z_DATA_ERROR : result;
      }
      // If one input chunk expands to 40000 bytes, the inner loop writes 16384, 16384 and then
      // 7232; the last leaves room in the buffer and ends it.
      const int64_t produced = kInflateChunkBytes - int64_t(zs.avail_out);
      if (produced > 0 && destination->WriteBytes(output, produced) != produced) {
        inflateEnd(&zs);
        return -1;
      }
    } while (zs.avail_out == 0);
  } while (result != Z_STREAM_END);
  inflateEnd(&zs);
  // Input that runs out before the end marker, including an empty source, lands here as a data
  // error.
  return result == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

std::unique_ptr<CByteStream> CByteStream::ZDecompressStream() {
  auto result = std::make_unique<CByteStream>(0);
  CByteStream window(0);
  const int32_t length = ReadInt();
  // A length of 0 or less is no block (CopyFrom would read 0 as "everything").
  if (length > 0) window.CopyFrom(this, length, true);
  // CopyFrom left the window at its end, where Inflate would find no bytes.
  window.SetPosition(0);
  g_RunnerLog->Output("ZDecompressStream %d\n", length);
  const int status = Inflate(&window, result.get());
  g_RunnerLog->Output("Done ZDecompressStream\n");
  if (status != Z_OK) return nullptr;
  result->SetPosition(0);
  return result;
}

void CByteStream::Unscramble(int32_t seed, int64_t start, int64_t count) {
  uint8_t forward[256];
  uint8_t inverse[256];
  for (int i = 0; i < 256; ++i) forward[i] = inverse[i] = uint8_t(i);

  // Seed 1000 gives q 4, r 0, step 6 and c 10, so the first swap exchanges entries 11 and 12. Seed
  // -300 gives q -1 and r -50; wrapping makes them q 255 and step 212, so c starts at 467 and k at
  // 213.
  int64_t q = seed / 250;
  const int64_t r = seed - 250 * q;
  int64_t step = r + 6;
  if (step < 0) step += 256;
  if (q < 0) q += 256;
  int64_t c = q + step;
  for (int i = 0; i < kUnscrambleSwaps; ++i) {
    // The remainder is taken non-negative so that a very negative seed cannot index outside
    // the table; entry 0 is never moved.
    const int64_t k = ((c % 254) + 254) % 254;
    const uint8_t swap = forward[1 + k];
    forward[1 + k] = forward[2 + k];
    forward[2 + k] = swap;
    c += step;
  }
  // Swaps only reorder the table, so each value has exactly one inverse: if forward[5] is 9,
  // inverse[9] becomes 5.
  for (int i = 1; i < 256; ++i) inverse[forward[i]] = uint8_t(i);

  if (start < 0) start = 0;
  if (start >= m_size) return;
  int64_t end = count <= 0 ? m_size : start + count;
  // With size 100, start 90 and count 20 the end 110 is cut to 100.
  if (end > m_size || end < start) end = m_size;
  for (int64_t i = start; i < end; ++i) m_data[i] = inverse[m_data[i]];
}
