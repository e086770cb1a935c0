#pragma once
// Base64 text, MD5 and SHA-1 digests: the small codecs that buffers, secure maps and the string
// and file digest built-ins share. Base64 is RFC 4648 (no line breaks), MD5 is RFC 1321, SHA-1 is
// FIPS 180-1 in the form of RFC 3174. All functions are reentrant: contexts live on the caller's
// stack and nothing is shared.
#include <cstdint>

// Characters Base64_Encode writes for `length` bytes, terminator included.
constexpr int64_t Base64_EncodedSize(int64_t length) { return (length + 2) / 3 * 4 + 1; }

// Writes the base64 text of bytes[0, length) to out, NUL-terminated. out must hold
// Base64_EncodedSize(length) characters. A length of 0 or less writes the empty text.
void Base64_Encode(const uint8_t* bytes, int64_t length, char* out);

// Decodes text into out, writing at most capacity - 1 bytes, plus a terminating 0 byte after
// them when terminate is set (there is always room for it). Decoding stops at the first '=', at
// the first character outside the alphabet (spaces and line breaks end the text) and at the
// text's end; a final group of two or three characters gives one or two bytes, a single
// leftover character none. Returns the bytes decoded (terminator not counted); 0 for a null
// text or out, or a capacity below 1.
int64_t Base64_Decode(const char* text, int64_t capacity, uint8_t* out, bool terminate);

struct MD5Context {
  uint32_t count[2];   // message length in bits, low word first
  uint32_t state[4];   // A, B, C, D
  uint8_t buffer[64];  // the block being filled
  uint8_t digest[16];  // valid after MD5_Final
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const uint8_t* bytes, int64_t length);  // length <= 0: nothing
// Pads, processes the last block and leaves the 16 digest bytes in context->digest.
void MD5_Final(MD5Context* context);

struct SHA1Context {
  uint32_t state[5];   // the intermediate hash; the digest words after SHA1_Result
  uint32_t lengthLow;  // message length in bits, low and high words
  uint32_t lengthHigh;
  int32_t blockIndex;  // bytes filled in block
  uint8_t block[64];
  bool computed;
  bool corrupted;  // length overflowed 2^64 bits, or input came after the result
};

void SHA1_Reset(SHA1Context* context);
void SHA1_Input(SHA1Context* context, const uint8_t* bytes, int64_t length);  // length <= 0: nothing
// Pads and finishes once; false when the context is corrupted, else true with the five digest
// words in context->state.
bool SHA1_Result(SHA1Context* context);

// The usual text forms: 32 and 40 lower-case hexadecimal digits plus a terminator.
void MD5_DigestText(const MD5Context& context, char out[33]);
void SHA1_DigestText(const SHA1Context& context, char out[41]);

// The low 32 bits of a file position: the digest built-ins hash files through it, so a file is
// hashed as if it were at most 4 GB long.
int32_t FilePos_ToInt(int64_t position);
