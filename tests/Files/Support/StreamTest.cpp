/*
 * Exercises the byte stream: growing writes, bounded reads, seeks, hex text, counted strings,
 * borrowed blocks, zlib data and unscrambling. Reads and writes share one position, so the tests
 * write, move the position back and then read. The size is that of the block, which can be larger
 * than the bytes written, while hex text covers only the bytes before the position. Several tests
 * therefore check position and size separately.
 */
#include "Files/Support/Stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {

// The early return keeps a null block, as an empty stream has, out of the string constructor. n is
// not checked against the size, so the caller must keep it within the block.
std::string StreamBytes(const CByteStream& s, int64_t n) {
  if (n <= 0) return {};
  return std::string(reinterpret_cast<const char*>(s.GetData()), size_t(n));
}

// The caller owns the text from ToHex and releases it with MEM_FREE, hence the copy into a string
// first. A null text becomes a marker that cannot be mistaken for hex digits.
std::string HexOf(const CByteStream& s) {
  char* text = nullptr;
  s.ToHex(&text);
  std::string result = text ? text : "<missing>";
  MEM_FREE(text);
  return result;
}

TEST(ByteStreamTest, GrowsByDoublingAndWritesLittleEndian) {
  CByteStream s(0);
  EXPECT_EQ(s.GetData(), nullptr);
  // 302 is 0x12E, so the lowest byte 2E comes first, then 01.
  s.WriteInt(302);
  EXPECT_EQ(s.GetSize(), 4);
  EXPECT_EQ(HexOf(s), "2E010000");
  // Doubling 4 would give 8, but 12 bytes are needed, so the block grows to exactly 12. The int
  // after it needs 16, and doubling 12 to 24 covers that.
  s.WriteDouble(1.0);  // 4 + 8 > 2 x 4
  EXPECT_EQ(s.GetSize(), 12);
  EXPECT_EQ(HexOf(s), "2E010000000000000000F03F");
  s.WriteInt(-1);  // doubles to 24, slack cleared
  EXPECT_EQ(s.GetSize(), 24);
  EXPECT_EQ(s.GetPosition(), 16);
  for (int64_t i = 16; i < 24; ++i) EXPECT_EQ(s.GetData()[i], 0) << "slack byte " << i;
  // 16 + 8 fills the 24 bytes exactly, so nothing has to grow.
  s.WriteInt64(0x0102030405060708LL);
  EXPECT_EQ(HexOf(s), "2E010000000000000000F03FFFFFFFFF0807060504030201");

  s.SetPosition(0);
  EXPECT_EQ(s.ReadInt(), 302);
  EXPECT_EQ(s.ReadDouble(), 1.0);
  EXPECT_EQ(s.ReadInt(), -1);
  EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
}

TEST(ByteStreamTest, ToHexOfAnEmptyPositionIsMissing) {
  CByteStream s(16);
  EXPECT_EQ(HexOf(s), "<missing>");
  s.Seek(100, 0);  // a position past the size encodes only the block
  char* text = nullptr;
  // The result counts encoded bytes, not characters: 16 bytes make 32 digits.
  EXPECT_EQ(s.ToHex(&text), 16);
  EXPECT_EQ(strlen(text), 32u);
  MEM_FREE(text);
}

struct FromHexCase {
  const char* text;
  std::string bytes;
  bool whole;
};

TEST(ByteStreamTest, FromHexDecodesEitherCaseAndStopsAtTheFirstBadPair) {
  const FromHexCase cases[] = {
      {"2e010000", std::string("\x2e\x01\x00\x00", 4), true},
      {"2E010000", std::string("\x2e\x01\x00\x00", 4), true},
      {"ABC", "\xab", true},            // odd last character ignored
      {"A", "", true},                  // no whole pair: empty
      {"ABzz12", "\xab", false},        // bytes stop at the bad pair
      {"ab12\r\n", "\xab\x12", false},  // trailing line end of a text file
  };
  for (const FromHexCase& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    CByteStream s(0);
    // Old content with the position at 4, so the checks below show that decoding replaces the
    // block and rewinds, even when it stops at a bad pair.
    s.WriteInt(7);
    EXPECT_EQ(s.FromHex(c.text), c.whole);
    EXPECT_EQ(s.GetPosition(), 0);
    ASSERT_EQ(s.GetSize(), int64_t(c.bytes.size()));
    EXPECT_EQ(StreamBytes(s, s.GetSize()), c.bytes);
  }
  CByteStream s(0);
  s.WriteInt(7);
  // Unlike "A", which has no whole pair and empties the stream, this leaves block and position as
  // they were.
  EXPECT_TRUE(s.FromHex(""));  // the empty text changes nothing
  EXPECT_EQ(s.GetPosition(), 4);
  EXPECT_EQ(s.GetSize(), 4);
}

TEST(ByteStreamTest, ReadsNeverPassTheBlock) {
  CByteStream s(0);
  ASSERT_TRUE(s.FromHex("2e010000"));
  EXPECT_EQ(s.ReadInt(), 302);
  EXPECT_EQ(s.ReadInt(), 0);  // at the size: 0, position unchanged
  EXPECT_EQ(s.GetPosition(), 4);

  ASSERT_TRUE(s.FromHex("0102030405060708090A"));  // 10 bytes
  s.SetPosition(7);
  EXPECT_EQ(s.ReadInt(), 0);  // three bytes left
  EXPECT_EQ(s.GetPosition(), 7);
  s.SetPosition(3);
  EXPECT_EQ(s.ReadInt64(), 0);  // seven bytes left
  EXPECT_EQ(s.ReadDouble(), 0.0);
  EXPECT_EQ(s.GetPosition(), 3);

  uint8_t out[32] = {};
  s.SetPosition(8);
  EXPECT_EQ(s.ReadBytes(out, 32), 2);  // cut to what is left
  EXPECT_EQ(out[1], 0x0A);
  EXPECT_EQ(s.GetPosition(), 10);
  EXPECT_EQ(s.ReadBytes(out, 1), 0);
  EXPECT_EQ(s.ReadBytes(nullptr, 1), 0);

  s.Seek(-20, 1);  // no clamping: a negative position reads and writes nothing
  EXPECT_EQ(s.GetPosition(), -10);
  EXPECT_EQ(s.ReadBytes(out, 4), 0);
  EXPECT_EQ(s.ReadInt(), 0);
  EXPECT_EQ(s.WriteBytes(out, 4), 0);
  EXPECT_EQ(s.GetSize(), 10);
}

TEST(ByteStreamTest, SeekOrigins) {
  CByteStream s(12);
  // Origin 2 counts from the end, 1 from the position and 0 from the start: 12 - 4 = 8, then 8 + 2
  // = 10, then 3.
  EXPECT_EQ(s.Seek(-4, 2), 8);
  EXPECT_EQ(s.Seek(2, 1), 10);
  EXPECT_EQ(s.Seek(3, 0), 3);
  EXPECT_EQ(s.Seek(5, 9), 3);  // unknown origin leaves it
}

TEST(ByteStreamTest, StringsRoundTripAndBrokenCountsFail) {
  CByteStream s(0);
  s.WriteString(nullptr);
  s.WriteString("ab");
  // A string is a 32-bit count and its characters without a terminator. Null is stored as count 0
  // and reads back as null.
  EXPECT_EQ(HexOf(s), "00000000020000006162");
  s.SetPosition(0);
  // Starts as a non-null value so that the null stored by the first read can be seen.
  char* text = reinterpret_cast<char*>(1);
  EXPECT_TRUE(s.ReadString(&text));
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(s.ReadString(&text));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ab");
  MEM_FREE(text);

  // Counts that the bytes do not back: negative, oversized, and a count cut short.
  for (const char* hex : {"FFFFFFFF6162", "FFFFFF7F6162", "030000006162", "0300"}) {
    SCOPED_TRACE(std::string("hex ") + hex);
    ASSERT_TRUE(s.FromHex(hex));
    // A failed read must also put the position back to 0, even where the count itself could be
    // read: 03000000 asks for three characters and only two follow.
    EXPECT_FALSE(s.ReadString(&text));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(s.GetPosition(), 0);
  }
}

TEST(ByteStreamTest, CopyFromAppendsOrBorrowsAndWritesNeverReachTheLender) {
  CByteStream source(0);
  source.WriteBytes("0123456789", 10);
  source.SetPosition(2);

  CByteStream copy(0);
  // Copies from the source's position, 2, and moves both streams on by three.
  EXPECT_EQ(copy.CopyFrom(&source, 3, false), 3);
  EXPECT_EQ(StreamBytes(copy, copy.GetPosition()), "234");
  EXPECT_EQ(source.GetPosition(), 5);

  CByteStream window(0);
  // A borrowed window points into the source's own block at offset 5, so it is usable only while
  // that block stays in place.
  EXPECT_EQ(window.CopyFrom(&source, 100, true), 5);  // cut to the bytes left
  EXPECT_TRUE(window.IsBorrowed());
  EXPECT_EQ(window.GetData(), source.GetData() + 5);
  EXPECT_EQ(window.GetSize(), 5);
  EXPECT_EQ(window.GetPosition(), 5);
  EXPECT_EQ(source.GetPosition(), 10);

  window.SetPosition(0);
  // The window held "56789"; four bytes become 'A' and the 9 remains, while the source keeps its
  // digits.
  window.WriteInt(0x41414141);  // takes its own copy first
  EXPECT_FALSE(window.IsBorrowed());
  EXPECT_EQ(StreamBytes(window, 5), "AAAA9");
  source.SetPosition(0);
  EXPECT_EQ(StreamBytes(source, 10), "0123456789");

  CByteStream whole(0);
  source.SetPosition(7);
  // The source's position 7 does not matter here, and asking to borrow has no effect.
  EXPECT_EQ(whole.CopyFrom(&source, 0, true), 10);  // n = 0: the whole block, copied
  EXPECT_FALSE(whole.IsBorrowed());
  EXPECT_EQ(StreamBytes(whole, 10), "0123456789");
  EXPECT_EQ(source.GetPosition(), 10);
  EXPECT_EQ(whole.CopyFrom(&source, -1, false), 0);
}

// A compressed block as a stream holds it: a 32-bit length, then zlib data.
std::vector<uint8_t> Compressed(const std::string& plain) {
  // compressBound gives the worst case; compress then stores the real length in size, and the
  // vector is cut to it.
  uLongf size = compressBound(plain.size());
  std::vector<uint8_t> z(size);
  EXPECT_EQ(compress(z.data(), &size, reinterpret_cast<const Bytef*>(plain.data()), plain.size()), Z_OK);
  z.resize(size);
  return z;
}

// The fixed start value gives the same letters, 'a' to 'g', on each run; the unsigned arithmetic
// wraps by design of the type.
std::string Sample(size_t n) {
  std::string s;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(char('a' + (x >> 16) % 7));  // compressible but not trivially
  }
  return s;
}

TEST(CompressedStreamTest, RoundTripsAcrossManyChunks) {
  // Even 0 plain bytes compress to a non-empty zlib block, so the stored length is never the 0
  // that the next test expects to be refused.
  for (size_t n : {size_t(0), size_t(1), size_t(16384), size_t(200000)}) {
    SCOPED_TRACE("plain bytes " + std::to_string(n));
    const std::string plain = Sample(n);
    const std::vector<uint8_t> z = Compressed(plain);
    CByteStream s(0);
    s.WriteInt(0x11);  // data before the block
    s.WriteInt(int32_t(z.size()));
    s.WriteBytes(z.data(), int64_t(z.size()));
    s.WriteInt(0x22);  // and after it
    s.SetPosition(4);
    auto out = s.ZDecompressStream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    // The output block may have slack after the data, so only its first n bytes are compared.
    EXPECT_EQ(out->GetSize() >= int64_t(n), true);
    EXPECT_EQ(StreamBytes(*out, int64_t(n)), plain);
    EXPECT_EQ(s.ReadInt(), 0x22);  // the stream moved past the block
  }
}

TEST(CompressedStreamTest, CorruptShortOrMissingDataGivesNull) {
  const std::vector<uint8_t> z = Compressed(Sample(5000));
  struct Case {
    const char* name;
    int32_t length;
    size_t bytes;
    bool corrupt;
  } cases[] = {
      {"length says more than remains, data whole", int32_t(z.size() + 1000), z.size(), false},
      {"zlib data ends early", int32_t(z.size()), z.size() / 2, false},
      {"corrupt data", int32_t(z.size()), z.size(), true},
      {"length 0", 0, z.size(), false},
      {"negative length", -5, z.size(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data(z.begin(), z.begin() + long(c.bytes));
    // The low four bits of the first byte name the method, 8 for deflate; flipping them gives 7,
    // which zlib refuses.
    if (c.corrupt) data[0] ^= 0xFF;  // breaks the zlib header
    CByteStream s(0);
    s.WriteInt(c.length);
    s.WriteBytes(data.data(), int64_t(data.size()));
    s.SetPosition(0);
    auto out = s.ZDecompressStream();
    // Holds for the first case alone: a length beyond the remaining bytes is accepted, since zlib
    // data marks its own end.
    const bool shouldWork = c.length > int32_t(z.size()) && !c.corrupt && c.bytes == z.size();
    EXPECT_EQ(out != nullptr, shouldWork);
  }
  CByteStream empty(0);
  EXPECT_EQ(empty.ZDecompressStream(), nullptr);
}

TEST(CompressedStreamTest, InflateReportsZlibErrors) {
  CByteStream source(0), destination(0);
  source.WriteBytes("not zlib at all", 15);
  source.SetPosition(0);
  EXPECT_EQ(CByteStream::Inflate(&source, &destination), Z_DATA_ERROR);
}

TEST(ByteStreamTest, UnscrambleIsAPermutationKeepingZeroAndStaysInsideTheBlock) {
  for (int32_t seed : {0, 1, 12345, -7, -2000000000, 2147483647}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    CByteStream s(256);
    for (int i = 0; i < 256; ++i) s.GetData()[i] = uint8_t(i);
    s.Unscramble(seed, 0, 0);
    // 256 different inputs that reach all 256 values mean that no two bytes were mapped to the
    // same one.
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) seen[s.GetData()[i]] = true;
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(seen[i]) << "value " << i;
    EXPECT_EQ(s.GetData()[0], 0);
  }
  CByteStream a(8), b(8);
  for (int i = 0; i < 8; ++i) a.GetData()[i] = b.GetData()[i] = uint8_t(i + 1);
  // Covers indexes 2 to 4, while the call on b runs to the end of the block. Equal bytes in the
  // shared range show that the result does not depend on the length.
  a.Unscramble(99, 2, 3);
  b.Unscramble(99, 2, 1000);  // clipped to the block
  EXPECT_EQ(StreamBytes(a, 2), StreamBytes(b, 2));
  EXPECT_EQ(StreamBytes(a, 5), StreamBytes(b, 5));
  EXPECT_EQ(a.GetData()[5], 6);  // outside the range: untouched
  // Starts before and beyond the block; these calls only have to return.
  b.Unscramble(99, -3, 0);
  b.Unscramble(99, 50, 0);
}

TEST(ByteStreamTest, LoadFileOfAMissingFileLeavesTheStreamEmpty) {
  CByteStream s(0);
  // Gives the stream a block, so the checks below show that a failed load drops the old content.
  s.WriteInt(1);
  EXPECT_FALSE(s.LoadFile("no-such-file.bin", 0));
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.GetData(), nullptr);
}

}  // namespace
