#include "Files/Support/Utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A heap copy of exactly the given bytes plus the terminator, so a read past the end is caught.
std::unique_ptr<char[]> Exact(const char* text) {
  const size_t bytes = strlen(text) + 1;
  auto copy = std::make_unique<char[]>(bytes);
  memcpy(copy.get(), text, bytes);
  return copy;
}

struct Utf8Case {
  const char* text;
  uint16_t codePoint;
  int bytes;  // the step NextChar takes
};

TEST(Utf8Test, NextCharDecodesByLeadByte) {
  const Utf8Case cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      // A four-byte character reads as three bytes kept to 16 bits; its last byte follows alone.
      {"\xF0\x9F\x98\x80", 0x07D8, 3},
      // Lead bytes 0x80..0x9F (bit 5 clear) announce two bytes, 0xA0..0xBF three.
      {"\x85\x81", 0x0141, 2},
      {"\xA5\x81\x81", 0x5041, 3},
      // Cut short by the end of the text: the walk stops on the terminator.
      {"\xC3", 0x00C0, 1},
      {"\xE2\x82", 0x2080, 2},
      {"", 0, 0},
  };
  for (const Utf8Case& c : cases) {
    const auto text = Exact(c.text);
    const char* p = text.get();
    EXPECT_EQ(UTF8_PeekChar(p), c.codePoint) << c.text;
    EXPECT_EQ(UTF8_NextChar(&p), c.codePoint) << c.text;
    EXPECT_EQ(p - text.get(), c.bytes) << c.text;
  }
}

TEST(Utf8Test, EveryCodePointRoundTrips) {
  for (uint32_t cp = 1; cp <= 0xFFFF; ++cp) {
    char buffer[4] = {};
    char* out = buffer;
    UTF8_PutChar(&out, cp);
    ASSERT_EQ(out - buffer, UTF8_CharSize(cp)) << cp;
    const char* in = buffer;
    ASSERT_EQ(UTF8_NextChar(&in), cp) << cp;
    ASSERT_EQ(in, out) << cp;
  }
  // Only the low 16 bits are encoded.
  char buffer[4] = {};
  char* out = buffer;
  UTF8_PutChar(&out, 0x10041);
  EXPECT_EQ(std::string(buffer, out), "A");
  EXPECT_EQ(UTF8_CharSize(0x7F), 1);
  EXPECT_EQ(UTF8_CharSize(0x80), 2);
  EXPECT_EQ(UTF8_CharSize(0x7FF), 2);
  EXPECT_EQ(UTF8_CharSize(0x800), 3);
}

TEST(Utf8Test, LengthAndCharAtCountCharacters) {
  EXPECT_EQ(UTF8_Length(nullptr), 0);
  EXPECT_EQ(UTF8_Length(""), 0);
  EXPECT_EQ(UTF8_Length("a\xC3\xA9\xE2\x82\xAC"), 3);
  EXPECT_EQ(UTF8_Length("\xC3\xA9\xE2\x82\xAC"), 2);
  EXPECT_EQ(UTF8_Length(Exact("ab\xE2").get()), 3);  // a cut character counts once
  const char* text =
      "a\xC3\xA9\xE2\x82\xAC"
      "b";
  EXPECT_EQ(UTF8_CharAt(text, -1), text);
  EXPECT_EQ(UTF8_CharAt(text, 2), text + 3);
  EXPECT_EQ(UTF8_CharAt(text, 3), text + 6);
  EXPECT_EQ(UTF8_CharAt(text, 99), text + 7);
}

TEST(Utf8Test, Compare) {
  EXPECT_EQ(UTF8_CompareNoCase("HeLLo", "hello"), 0);
  EXPECT_LT(UTF8_CompareNoCase("a", "B"), 0);
  EXPECT_GT(UTF8_CompareNoCase("abc", "ab"), 0);
  EXPECT_EQ(UTF8_CompareNoCase(nullptr, ""), 0);

  EXPECT_EQ(UTF8_CompareN("abcd", "abce", 3), 0);
  EXPECT_EQ(UTF8_CompareN("abcd", "abce", 4), 'd' - 'e');
  EXPECT_EQ(UTF8_CompareN("ab", "ab", 10), 0);
  EXPECT_LT(UTF8_CompareN("ab", "abc", 3), 0);  // the shorter text differs
  EXPECT_EQ(UTF8_CompareN("\xC3\xA9x", "\xC3\xA9y", 1), 0);
  EXPECT_EQ(UTF8_CompareN("\xE2\x82\xAC", "a", 1), 0x20AC - 'a');
}

TEST(Utf8Test, FindAndIndexOfWorkOnCharacterStarts) {
  const char* text =
      "a\xC3\xA9\xE2\x82\xAC"
      "b";
  EXPECT_EQ(UTF8_Find(text, "\xE2\x82\xAC"), text + 3);
  EXPECT_EQ(UTF8_Find(text, ""), text);
  EXPECT_EQ(UTF8_Find(text, "z"), nullptr);
  EXPECT_EQ(UTF8_Find(text, "\xA9"), nullptr);  // a continuation byte is no character start

  EXPECT_EQ(UTF8_IndexOf("\xE2\x82\xAC", text), 2);
  EXPECT_EQ(UTF8_IndexOf("b", text), 3);
  EXPECT_EQ(UTF8_IndexOf("", text), -1);
  EXPECT_EQ(UTF8_IndexOf("a", ""), -1);
  EXPECT_EQ(UTF8_IndexOf(nullptr, text), -1);
  EXPECT_EQ(UTF8_IndexOf("\xC3\xA9\xE2", text), 1);
}

TEST(Utf8Test, DeleteChars) {
  struct Case {
    const char* text;
    int position, count;
    const char* expected;
  } const cases[] = {
      {"abcde", 5, 10, "abcd"},
      {"abcde", 6, 1, "abcde"},
      {"abcde", 0, 2, "abcde"},
      {"abcde", 2, 0, "abcde"},
      {"abcde", 2, 2, "ade"},
      {"a\xC3\xA9\xE2\x82\xAC"
       "b",
       2, 2, "ab"},
      {"a\xC3\xA9\xE2\x82\xAC"
       "b",
       3, 1,
       "a\xC3\xA9"
       "b"},
      {"abc", INT32_MIN, 1, "abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    UTF8_DeleteChars(text.data(), c.position, c.count);
    EXPECT_STREQ(text.c_str(), c.expected) << c.text << " at " << c.position << " for " << c.count;
  }
}

}  // namespace
