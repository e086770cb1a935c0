/*
 * Turns bytes into base64 text and back, and hashes byte streams with MD5 and SHA-1. Each digest
 * runs as a fixed sequence on the caller's context: start it, feed it pieces of any length, finish
 * it, then print the digest. Both hashes gather input in a 64-byte block inside the context and
 * fold a full block into the running state at once, so how the input is split does not change the
 * result. Finishing adds padding and the bit length, which alters the state, so a context must be
 * started afresh before the next message.
 */
#include "Files/Support/Digest.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof kBase64Alphabet == 65, "64 characters and a terminator");

// Alphabet index of c, or -1 for anything that ends the text.
int Base64_Index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// bits must lie in 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t RotateLeft(uint32_t x, int bits) { return (x << bits) | (x >> (32 - bits)); }

// ---- MD5 (RFC 1321) ----

uint32_t ReadLE32(const uint8_t* p) {
  // Built byte by byte, so the result depends neither on the host's byte order nor on the
  // alignment of p.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The per-step shift amounts and sine-derived constants of the four rounds.
constexpr int kMD5Shift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                               14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                               4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
constexpr uint32_t kMD5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Works on copies of the four state words and adds them back at the end, so each block's result
// depends on all blocks before it.
void MD5_Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = ReadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      // The message words are taken in a different order in each round. Here i = 16, 17, 18 picks
      // words 1, 6, 11, since 81, 86 and 91 are reduced modulo 16.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    // Computed before the words shift along, because it needs the old a and an f made from the old
    // b, c and d.
    const uint32_t rotated = RotateLeft(a + f + kMD5Sine[i] + m[g], kMD5Shift[i]);
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// ---- SHA-1 (RFC 3174) ----

void SHA1_ProcessBlock(SHA1Context* context) {
  constexpr uint32_t kRoundConstant[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    const uint8_t* p = context->block + 4 * t;
    w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }
  // Stretches the 16 message words to 80. Each new word needs earlier ones only: w[16] comes from
  // w[13], w[8], w[2] and w[0].
  for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3],
           e = context->state[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20) {
      f = (b & c) | (~b & d);
    } else if (t < 40) {
      f = b ^ c ^ d;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
    } else {
      f = b ^ c ^ d;
    }
    const uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kRoundConstant[t / 20];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = temp;
  }
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
  context->state[4] += e;
  // The next input byte starts a new block. SHA1_Input and the padding both rely on this reset.
  context->blockIndex = 0;
}

// Needs blockIndex below 64, which holds because SHA1_Input processes a block as soon as it is
// full.
void SHA1_PadMessage(SHA1Context* context) {
  // 0x80, zeros up to byte 56 of a block (a new block when no room is left), then the 64-bit
  // big-endian bit length.
  context->block[context->blockIndex++] = 0x80;
  // After 55 message bytes the marker brings the index to 56 and the length still fits. After 56
  // bytes the index is 57, so this block is zero-filled and processed and the length goes into a
  // second one.
  if (context->blockIndex > 56) {
    while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
    SHA1_ProcessBlock(context);
  }
  while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
  const uint32_t words[2] = {context->lengthHigh, context->lengthLow};
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 4; ++i) context->block[56 + 4 * w + i] = uint8_t(words[w] >> (24 - 8 * i));
  }
  SHA1_ProcessBlock(context);
}

}  // namespace

// Null bytes count as empty input, so out still receives its terminator.
void Base64_Encode(const uint8_t* bytes, int64_t length, char* out) {
  if (!out) return;
  char* cursor = out;
  if (bytes && length > 0) {
    int64_t i = 0;
    for (; i + 3 <= length; i += 3) {
      const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
      *cursor++ = kBase64Alphabet[(group >> 18) & 63];
      *cursor++ = kBase64Alphabet[(group >> 12) & 63];
      *cursor++ = kBase64Alphabet[(group >> 6) & 63];
      *cursor++ = kBase64Alphabet[group & 63];
    }
    // One or two bytes remain, and the missing ones count as zero bits. The single byte 0x4D gives
    // indexes 19 and 16, then two pads: "TQ==".
    const int64_t left = length - i;
    if (left > 0) {
      const uint32_t group = uint32_t(bytes[i]) << 16 | (left == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
      *cursor++ = kBase64Alphabet[(group >> 18) & 63];
      *cursor++ = kBase64Alphabet[(group >> 12) & 63];
      *cursor++ = left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
      *cursor++ = '=';
    }
  }
  *cursor = '\0';
}

int64_t Base64_Decode(const char* text, int64_t capacity, uint8_t* out, bool terminate) {
  if (!text || !out || capacity < 1) return 0;
  // One byte is held back for the terminator whether or not it is asked for, so a capacity of 1
  // decodes nothing.
  const int64_t limit = capacity - 1;
  int64_t written = 0;
  uint32_t group = 0;
  int filled = 0;  // characters gathered in group
  auto put = [&](uint8_t byte) {
    // Bytes beyond the limit are dropped here, since a group of three may cross it.
    if (written < limit) out[written++] = byte;
  };
  for (const char* p = text; written < limit; ++p) {
    const int index = Base64_Index(*p);
    if (index < 0) break;  // '=', the terminator or any foreign character ends the text
    group = group << 6 | uint32_t(index);
    if (++filled == 4) {
      put(uint8_t(group >> 16));
      put(uint8_t(group >> 8));
      put(uint8_t(group));
      group = 0;
      filled = 0;
    }
  }
  // Two characters carry 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 = 1232,
  // and 1232 >> 4 is 77, or 0x4D. Three characters carry 18 bits with 2 of filler.
  if (filled == 2) {
    put(uint8_t(group >> 4));
  } else if (filled == 3) {
    put(uint8_t(group >> 10));
    put(uint8_t(group >> 2));
  }
  // written is at most capacity - 1, so this index is inside out.
  if (terminate) out[written] = 0;
  return written;
}

void MD5_Init(MD5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  memset(context->buffer, 0, sizeof context->buffer);
  memset(context->digest, 0, sizeof context->digest);
}

void MD5_Update(MD5Context* context, const uint8_t* bytes, int64_t length) {
  if (!bytes || length <= 0) return;
  // The fill level of the buffer is not stored but derived from the bit count, so it must be read
  // before the count grows.
  uint32_t used = (context->count[0] >> 3) & 63;
  const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
  context->count[0] = uint32_t(bits);
  context->count[1] = uint32_t(bits >> 32);
  while (length > 0) {
    const uint32_t take = uint32_t(length < int64_t(64 - used) ? length : 64 - used);
    memcpy(context->buffer + used, bytes, take);
    used += take;
    bytes += take;
    length -= take;
    if (used == 64) {
      MD5_Transform(context->state, context->buffer);
      used = 0;
    }
  }
}

// The length is saved first because MD5_Update counts the padding bytes as well.
void MD5_Final(MD5Context* context) {
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(context->count[i / 4] >> (8 * (i % 4)));
  const uint32_t used = (context->count[0] >> 3) & 63;
  // Brings the total to 56 modulo 64, leaving exactly 8 bytes for the length. 3 bytes used need 53
  // of padding; 56 used need 64, the largest case, which is just the size of pad.
  const uint32_t padding = used < 56 ? 56 - used : 120 - used;
  uint8_t pad[64] = {0x80};
  MD5_Update(context, pad, padding);
  // These 8 bytes fill the block, so MD5_Update runs the last transform before the digest is
  // copied out.
  MD5_Update(context, lengthBytes, 8);
  for (int i = 0; i < 16; ++i) context->digest[i] = uint8_t(context->state[i / 4] >> (8 * (i % 4)));
}

void SHA1_Reset(SHA1Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
  context->state[4] = 0xC3D2E1F0;
  context->lengthLow = context->lengthHigh = 0;
  context->blockIndex = 0;
  memset(context->block, 0, sizeof context->block);
  context->computed = false;
  context->corrupted = false;
}

void SHA1_Input(SHA1Context* context, const uint8_t* bytes, int64_t length) {
  if (!bytes || length <= 0) return;
  // The state already holds the finished digest here, so further input would spoil it. The context
  // is marked instead, and SHA1_Result then fails.
  if (context->computed) {
    context->corrupted = true;
    return;
  }
  for (int64_t i = 0; i < length && !context->corrupted; ++i) {
    context->block[context->blockIndex++] = bytes[i];
    context->lengthLow += 8;
    // The low word grows in steps of 8, so it passes through exactly 0 when it wraps, after 2^29
    // bytes, and that carries into the high word.
    if (context->lengthLow == 0 && ++context->lengthHigh == 0) context->corrupted = true;
    if (context->blockIndex == 64) SHA1_ProcessBlock(context);
  }
}

bool SHA1_Result(SHA1Context* context) {
  if (context->corrupted) return false;
  // A second call skips the padding and leaves the same digest in place.
  if (!context->computed) {
    SHA1_PadMessage(context);
    memset(context->block, 0, sizeof context->block);  // the message is not kept
    context->lengthLow = context->lengthHigh = 0;
    context->computed = true;
  }
  return true;
}

void MD5_DigestText(const MD5Context& context, char out[33]) {
  // Each call writes two digits and a terminator, which the next call overwrites; the last
  // terminator lands in out[32].
  for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", context.digest[i]);
}

void SHA1_DigestText(const SHA1Context& context, char out[41]) {
  // Printing whole words puts the high byte first, which is SHA-1's byte order. Before SHA1_Result
  // the words are still an intermediate state.
  for (int i = 0; i < 5; ++i) snprintf(out + 8 * i, 9, "%08x", context.state[i]);
}

// Position 5368709120 (5 GiB) gives 1073741824, and 3221225472 (3 GiB) gives -1073741824.
int32_t FilePos_ToInt(int64_t position) { return int32_t(uint32_t(uint64_t(position))); }
