/*
 * Checks the MD5, SHA-1 and Base64 routines, and the narrowing of file positions, against fixed
 * expected values. Two helpers each run a whole digest, from a fresh context through piecewise
 * input to hex text, so one table of vectors can be replayed with several piece sizes. Two SHA-1
 * tests drive the context directly, because its corrupted state shows only between those steps.
 * The Base64 tests fill their output with 0xAA first, so a byte the decoder wrote can be told from
 * one it left alone.
 */
#include "Files/Support/Digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// pieceBytes must be above zero, or the loop would never advance through a non-empty message. An
// empty message makes no update call at all, so its digest comes from init and final alone.
std::string Md5Text(const std::string& message, size_t pieceBytes) {
  MD5Context context;
  MD5_Init(&context);
  for (size_t at = 0; at < message.size(); at += pieceBytes)
    MD5_Update(&context, Bytes(message) + at, int64_t(std::min(pieceBytes, message.size() - at)));
  MD5_Final(&context);
  // 16 digest bytes as two hex digits each, plus the terminator.
  char text[33];
  MD5_DigestText(context, text);
  return text;
}

std::string Sha1Text(const std::string& message, size_t pieceBytes) {
  SHA1Context context;
  SHA1_Reset(&context);
  for (size_t at = 0; at < message.size(); at += pieceBytes)
    SHA1_Input(&context, Bytes(message) + at, int64_t(std::min(pieceBytes, message.size() - at)));
  // The result step has to come before the text is taken. A failure here is recorded against the
  // running test, but the helper still goes on and returns a text.
  EXPECT_TRUE(SHA1_Result(&context));
  char text[41];
  SHA1_DigestText(context, text);
  return text;
}

struct DigestCase {
  std::string message;
  const char* md5;   // null: no published MD5 vector used
  const char* sha1;  // null: no published SHA-1 vector used
};

// Published vectors (RFC 1321 appendix A.5, RFC 3174 section 7.3, FIPS 180 examples).
const std::vector<DigestCase>& DigestCases() {
  // Built on the first call and then shared, so the message of a million bytes is made once.
  static const std::vector<DigestCase> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", nullptr},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", nullptr},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f", nullptr},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", nullptr},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  return cases;
}

TEST(DigestTest, PublishedVectorsWholeAndInPieces) {
  // Pieces of 1, 7 and 63 bytes cross the 64-byte block edges at every offset.
  for (const DigestCase& c : DigestCases()) {
    // Size plus one puts the whole message into a single update and still gives a piece of 1 for
    // the empty message, where the bare size would be 0.
    for (size_t piece : {c.message.size() + 1, size_t(1), size_t(7), size_t(63)}) {
      // A million updates of one byte are left out; that message still runs in pieces of 7 and 63
      // bytes, the latter taking 15874 calls.
      if (piece == 1 && c.message.size() > 1000) continue;
      SCOPED_TRACE("message of " + std::to_string(c.message.size()) + " bytes \"" + c.message.substr(0, 20) +
                   "\", pieces of " + std::to_string(piece));
      if (c.md5) {
        EXPECT_EQ(Md5Text(c.message, piece), c.md5);
      }
      if (c.sha1) {
        EXPECT_EQ(Sha1Text(c.message, piece), c.sha1);
      }
    }
  }
}

TEST(DigestTest, Sha1InputAfterResultCorruptsTheContext) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, Bytes("abc"), 3);
  ASSERT_TRUE(SHA1_Result(&context));
  ASSERT_TRUE(SHA1_Result(&context));  // asking twice keeps the digest
  char text[41];
  SHA1_DigestText(context, text);
  EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Input after a finished digest marks the context instead of starting a new message, and from
  // then on the result is refused. Only a reset context can take another message.
  SHA1_Input(&context, Bytes("d"), 1);
  EXPECT_TRUE(context.corrupted);
  EXPECT_FALSE(SHA1_Result(&context));
}

TEST(DigestTest, Sha1LengthOverflowCorruptsTheContext) {
  SHA1Context context;
  SHA1_Reset(&context);
  // Together the two words count 2^64 - 8 bits. The 8 bits of one more byte carry out of the low
  // word and then out of the high one, which the context must report rather than wrap to a length
  // of 0.
  context.lengthLow = 0xFFFFFFF8u;
  context.lengthHigh = 0xFFFFFFFFu;  // one more byte passes 2^64 bits
  SHA1_Input(&context, Bytes("x"), 1);
  EXPECT_FALSE(SHA1_Result(&context));
}

struct Base64Case {
  std::string bytes;
  const char* text;
};

TEST(Base64Test, EncodeAndDecodeRfc4648Vectors) {
  // The last case gives its length because a zero byte would otherwise end the string. FF FE 00
  // splits into the six-bit values 63, 63, 56 and 0, giving "//4A"; the lone 01 becomes "AQ" and
  // two pads.
  const Base64Case cases[] = {{"", ""},
                              {"f", "Zg=="},
                              {"fo", "Zm8="},
                              {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"},
                              {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="}};
  for (const Base64Case& c : cases) {
    SCOPED_TRACE(std::string("text ") + c.text);
    // The encoded size has to include the terminator, since the comparison below reads the buffer
    // as a C string.
    std::vector<char> out(size_t(Base64_EncodedSize(int64_t(c.bytes.size()))));
    Base64_Encode(Bytes(c.bytes), int64_t(c.bytes.size()), out.data());
    EXPECT_STREQ(out.data(), c.text);

    // One byte more than the data leaves room for the terminator, and the fill is not zero, so a
    // zero found there was written by the decoder.
    std::vector<uint8_t> decoded(c.bytes.size() + 1, 0xAA);
    const int64_t n = Base64_Decode(c.text, int64_t(decoded.size()), decoded.data(), true);
    ASSERT_EQ(n, int64_t(c.bytes.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded.data()), size_t(n)), c.bytes);
    EXPECT_EQ(decoded[size_t(n)], 0);  // terminated
  }
}

struct DecodeCase {
  const char* text;
  int64_t capacity;
  std::string expected;
};

TEST(Base64Test, DecodeStopsAtPaddingForeignCharactersAndCapacity) {
  const DecodeCase cases[] = {
      {"Zg==Zm9v", 16, "f"},             // text after the first '=' is ignored
      {"Zm9v YmFy", 16, "foo"},          // a space ends the text
      {"Zm9vYmFy\nZm9v", 16, "foobar"},  // so does a line break
      {"Zm9vYmFyZm9vYmFy", 4, "foo"},    // capacity 4: at most 3 bytes
      {"Zm9vYg", 16, "foob"},            // unpadded final group of two characters
      {"Zm9vYmE", 16, "fooba"},          // ... and of three
      {"Zm9vY", 16, "foo"},              // a single leftover character gives nothing
      {"Zm9v", 1, ""},                   // room for the terminator only
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\" capacity " + std::to_string(c.capacity));
    // The eight spare bytes let a write past the capacity show up as a changed 0xAA inside this
    // buffer.
    std::vector<uint8_t> out(size_t(c.capacity) + 8, 0xAA);
    const int64_t n = Base64_Decode(c.text, c.capacity, out.data(), true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), size_t(n)), c.expected);
    EXPECT_EQ(out[size_t(n)], 0);
    EXPECT_EQ(out[size_t(c.capacity)], 0xAA);  // nothing written at or past the capacity
  }
  uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(Base64_Decode("Zm9v", 4, out, false), 3);
  EXPECT_EQ(out[3], 0xAA);  // no terminator asked for
  EXPECT_EQ(Base64_Decode(nullptr, 4, out, true), 0);
  EXPECT_EQ(Base64_Decode("Zm9v", 0, out, true), 0);
}

TEST(DigestTest, FilePositionKeepsTheLow32Bits) {
  EXPECT_EQ(FilePos_ToInt(100), 100);
  // 0x100000005 loses its bit 32 and leaves 5. In the next case all 32 low bits are set, which
  // reads as -1 in a signed int.
  EXPECT_EQ(FilePos_ToInt(0x100000005LL), 5);
  EXPECT_EQ(FilePos_ToInt(0xFFFFFFFFLL), -1);
}

}  // namespace
