// CRC-32 as the engine keeps it: the register without the final inversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Buffer/Crc32.h"

namespace {

TEST(Crc32Test, Vectors) {
  CRC32_InitTable();
  const struct {
    const char* input;
    uint32_t expected;
  } cases[] = {
      {"123456789", 0x340BC6D9u},  // the complement of the published check value 0xCBF43926
      {"abc", 0xCADBBE3Du},        // the complement of 0x352441C2
      {"a", 0x174841BCu},
      {"", 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CRC32_String(c.input), c.expected) << "input: \"" << c.input << "\"";
    EXPECT_EQ(CRC32_Bytes(c.input, static_cast<int64_t>(strlen(c.input))), c.expected)
        << "input: \"" << c.input << "\"";
  }
  EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Bytes("abc", -1), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Bytes(nullptr, 0), 0xFFFFFFFFu);
  const unsigned char withZero[] = {'a', 0, 'b'};
  EXPECT_NE(CRC32_Bytes(withZero, 3), CRC32_String("a")) << "bytes go past a 0 byte; texts stop there";
  // A text goes through the table a byte at a time and past 32 bytes on through zlib: the same
  // value either way.
  for (const size_t length : {31u, 32u, 33u, 100u}) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('!' + (i * 7) % 90);
    EXPECT_EQ(CRC32_String(text.c_str()), CRC32_Bytes(text.data(), static_cast<int64_t>(length))) << length;
  }
}

}  // namespace
