/*
 * Calls the string built-ins by name with script values and checks the kind and the content of
 * what comes back. Most tests fill a table whose rows hold a label, the expected value and the
 * result of a call, then pass each row to Check. The calls therefore run in row order while the
 * table is being built, before the first check. Errors raised on the way gather in the fixture's
 * capture, and a test that provokes them must inspect and clear them before it ends.
 */
#include "Files/Function/Function_String.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "Files/Runner/Error.h"
#include "Support/BuiltinCall.h"
#include "Support/RuntimeErrorCapture.h"

namespace {

using builtin_test::Arg;
using builtin_test::Call;
using builtin_test::CValue;
using builtin_test::R;
using builtin_test::S;

// Text with a one-, a two- and a three-byte character: a, e acute, euro sign; then "bc".
constexpr const char* kMixed =
    "a\xC3\xA9\xE2\x82\xAC"
    "bc";

// A row for a built-in that returns text. The expected value is a std::string so that rows can
// join pieces and repeat characters.
struct TextCase {
  const char* name;
  std::string expected;
  CValue result;
};

// A row for a built-in that returns a number; expected is compared exactly, without a tolerance.
struct StringCase {
  const char* name;
  double expected;
  CValue result;
};

void Check(const TextCase& c) {
  // The kind is checked before the content is read. A failed ASSERT leaves only this function, so
  // the caller's loop goes on to the next row.
  ASSERT_EQ(c.result.Kind(), uint32_t(VALUE_STRING)) << c.name << " expecting " << c.expected;
  EXPECT_EQ(c.result.Text(), c.expected) << c.name;
}
void Check(const StringCase& c) {
  ASSERT_EQ(c.result.Kind(), uint32_t(VALUE_REAL)) << c.name << " expecting " << c.expected;
  EXPECT_EQ(c.result.Real(), c.expected) << c.name;
}

// Captures runtime errors for the length of each test.
class StringTest : public testing::Test {
 protected:
  // An error that a test did not clear fails it here, so the rows also prove that their calls
  // reported nothing.
  void TearDown() override { EXPECT_TRUE(errors_.Texts().empty()) << errors_.Last(); }
  RuntimeErrorCapture errors_;
};

TEST_F(StringTest, PositionsCountCharactersOnMultiByteText) {
  // Positions count characters from 1: in kMixed a is 1, e acute 2, the euro sign 3, b 4 and c 5,
  // over 8 bytes. Positions below 1 act as 1, so copying 1 from -3 gives "a". A count that runs
  // past the end stops there, so copying 10 from 4 gives "bc".
  const TextCase texts[] = {
      {"copy 0 for 2", "a\xC3\xA9", Call("string_copy", {kMixed, 0, 2})},
      {"copy 2 for 2", "\xC3\xA9\xE2\x82\xAC", Call("string_copy", {kMixed, 2, 2})},
      {"copy 4 for 10", "bc", Call("string_copy", {kMixed, 4, 10})},
      {"copy 9 for 1", "", Call("string_copy", {kMixed, 9, 1})},
      {"copy -3 for 1", "a", Call("string_copy", {kMixed, -3, 1})},
      {"copy negative count", "", Call("string_copy", {kMixed, 1, -1})},
      {"char_at 0", "a", Call("string_char_at", {kMixed, 0})},
      {"char_at 2", "\xC3\xA9", Call("string_char_at", {kMixed, 2})},
      {"char_at 3", "\xE2\x82\xAC", Call("string_char_at", {kMixed, 3})},
      {"char_at past end", "", Call("string_char_at", {kMixed, 6})},
      {"char_at min int", "a", Call("string_char_at", {kMixed, -2147483648.0})},
      {"delete 5 for 10", "abcd", Call("string_delete", {"abcde", 5, 10})},
      {"delete 6", "abcde", Call("string_delete", {"abcde", 6, 1})},
      {"delete count 0", "abcde", Call("string_delete", {"abcde", 2, 0})},
      {"delete multi-byte", "abc", Call("string_delete", {kMixed, 2, 2})},
      {"insert at 0", "X" + std::string(kMixed), Call("string_insert", {"X", kMixed, 0})},
      {"insert at 3",
       "a\xC3\xA9X\xE2\x82\xAC"
       "bc",
       Call("string_insert", {"X", kMixed, 3})},
      {"insert past end", std::string(kMixed) + "X", Call("string_insert", {"X", kMixed, 99})},
  };
  for (const TextCase& c : texts) Check(c);

  // Answers past the end differ: string_ord_at gives -1, while string_byte_at falls back to the
  // last byte, 'c' in "abc". Bytes come back signed, so 0xC3, which is 195, reads as 195 - 256 =
  // -61. string_pos takes the sought text first and answers 0 when it is absent or empty.
  const StringCase reals[] = {
      {"length", 5, Call("string_length", {kMixed})},
      {"length of 2- and 3-byte", 2, Call("string_length", {"\xC3\xA9\xE2\x82\xAC"})},
      {"byte_length of 2- and 3-byte", 5, Call("string_byte_length", {"\xC3\xA9\xE2\x82\xAC"})},
      {"length of empty", 0, Call("string_length", {""})},
      {"pos of euro", 3, Call("string_pos", {"\xE2\x82\xAC", kMixed})},
      {"pos of b", 4, Call("string_pos", {"b", kMixed})},
      {"pos of empty", 0, Call("string_pos", {"", kMixed})},
      {"pos in empty", 0, Call("string_pos", {"a", ""})},
      {"pos absent", 0, Call("string_pos", {"z", kMixed})},
      {"ord_at 3", 0x20AC, Call("string_ord_at", {kMixed, 3})},
      {"ord_at 0", 'a', Call("string_ord_at", {kMixed, 0})},
      {"ord_at past end", -1, Call("string_ord_at", {kMixed, 6})},
      {"ord", 233, Call("ord", {"\xC3\xA9"})},
      {"ord of empty", 0, Call("ord", {""})},
      {"byte_at 1 of C3", -61, Call("string_byte_at", {"\xC3\xA9", 1})},
      {"byte_at 0", 'a', Call("string_byte_at", {"abc", 0})},
      {"byte_at past end", 'c', Call("string_byte_at", {"abc", 99})},
      {"byte_at of empty", 0, Call("string_byte_at", {"", 1})},
  };
  for (const StringCase& c : reals) Check(c);
}

TEST_F(StringTest, CountReplaceAndRepeat) {
  // Matches may overlap: "aa" starts at characters 1, 2 and 3 of "aaaa", which makes 3.
  const StringCase counts[] = {
      {"overlapping", 3, Call("string_count", {"aa", "aaaa"})},
      {"multi-byte", 2,
       Call("string_count", {"\xC3\xA9",
                             "\xC3\xA9"
                             "a\xC3\xA9"})},
      {"empty sub counts characters", 5, Call("string_count", {"", kMixed})},
      {"in empty", 0, Call("string_count", {"a", ""})},
      {"absent", 0, Call("string_count", {"x", "abc"})},
  };
  for (const StringCase& c : counts) Check(c);

  // The scan resumes after the inserted text. Each a of "aaa" becomes "aa" once, giving six
  // letters, where searching the insert again would never end. The letter and digit filters keep
  // ASCII only, so e acute is dropped.
  const TextCase texts[] = {
      {"replace_all not searching the insert", "aaaaaa", Call("string_replace_all", {"aaa", "a", "aa"})},
      {"replace first", "baa", Call("string_replace", {"aaa", "a", "b"})},
      {"replace_all multi-byte",
       "e\xE2\x82\xAC"
       "e",
       Call("string_replace_all", {"\xC3\xA9\xE2\x82\xAC\xC3\xA9", "\xC3\xA9", "e"})},
      {"replace_all absent", "abc", Call("string_replace_all", {"abc", "x", "y"})},
      {"replace empty sub", "abc", Call("string_replace", {"abc", "", "y"})},
      {"replace in empty", "", Call("string_replace_all", {"", "a", "y"})},
      {"replace by nothing", "bc", Call("string_replace_all", {"abac", "a", ""})},
      {"repeat", "ababab", Call("string_repeat", {"ab", 3})},
      {"repeat 0", "", Call("string_repeat", {"ab", 0})},
      {"repeat negative", "", Call("string_repeat", {"ab", -2})},
      {"letters", "aB", Call("string_letters", {"a1\xC3\xA9 B2"})},
      {"digits", "12",
       Call("string_digits", {"1\xC3\xA9"
                              "2"})},
      {"lettersdigits", "a1B2", Call("string_lettersdigits", {"a1\xC3\xA9 B2!"})},
  };
  for (const TextCase& c : texts) Check(c);
}

// Under a bound on building (a debugger's watch), repeat and replace stop before they build what
// would not fit: the result is empty and the error names the built-in.
TEST_F(StringTest, ABoundOnBuildingStopsRepeatAndReplaceBeforeTheyBuild) {
  // Replacing each of 4096 letters by 4096 bytes would build 16777216 bytes, 16 times the room of
  // 1 MiB set below. Replacing one letter of "aaa" builds only 4098 and fits.
  const std::string as(4096, 'a'), bs(4096, 'b');
  // Returns the earlier room, which is put back once the table is built. The calls run inside the
  // table's initialiser, so the bound must be set before it.
  const int64_t before = ScriptValue_SetBuildRoom(int64_t{1} << 20);
  const TextCase texts[] = {
      {"repeat of 512 MiB", "", Call("string_repeat", {"7", 536870912})},
      {"replace_all growing to 16 MiB", "", Call("string_replace_all", {as, "a", bs})},
      {"replace first, within the room", bs + "aa", Call("string_replace", {"aaa", "a", bs})},
      {"repeat within the room", "ababab", Call("string_repeat", {"ab", 3})},
  };
  ScriptValue_SetBuildRoom(before);
  for (const TextCase& c : texts) Check(c);
  // Only the two oversized calls report, in row order. rfind from position 0 tests for a prefix,
  // and string_replace_all reports under the name string_replace.
  ASSERT_EQ(errors_.Texts().size(), 2u);
  EXPECT_EQ(errors_.Texts()[0].rfind("string_repeat : 536870912 bytes would pass the ", 0), 0u) << errors_.All();
  EXPECT_EQ(errors_.Texts()[1].rfind("string_replace : ", 0), 0u) << errors_.All();
  errors_.Clear();
}

TEST_F(StringTest, CharactersAndBytes) {
  // For -191, the low seven bits are 65, hence "A". 2047 is the last value that takes two bytes.
  // ansi_char and string_set_byte_at keep the low byte: 256 becomes 0 and gives empty text, and
  // 0x141 becomes 0x41, "A".
  const TextCase texts[] = {
      {"chr 233", "\xC3\xA9", Call("chr", {233})},
      {"chr 65", "A", Call("chr", {65})},
      {"chr 0", "", Call("chr", {0})},
      {"chr -191", "A", Call("chr", {-191})},  // n AND 0x7F
      {"chr 2047", "\xDF\xBF", Call("chr", {2047})},
      {"chr euro", "\xE2\x82\xAC", Call("chr", {0x20AC})},
      {"chr above 16 bits", "\xE0\x81\x81", Call("chr", {0x10041})},  // three bytes of the low 16 bits
      {"ansi_char", "\xC3", Call("ansi_char", {0xC3})},
      {"ansi_char 0", "", Call("ansi_char", {256})},
      {"set_byte_at", "aAc", Call("string_set_byte_at", {"abc", 2, 0x141})},
  };
  for (const TextCase& c : texts) Check(c);
  EXPECT_EQ(R("ord", {S("chr", {233}).c_str()}), 233);
  // A lone lead byte is one character, and the walk stays inside the text.
  CValue lead = Call("ansi_char", {0xE2});
  // 0xE2 announces a three-byte character, but the text ends after it; asking for 5 characters
  // still copies that single byte.
  EXPECT_EQ(R("string_length", {lead}), 1);
  EXPECT_EQ(S("string_copy", {lead, 1, 5}), "\xE2");
}

// Valid positions in "abc" are 1 to 3. Unlike string_byte_at, which moves an outside position to
// the nearest byte, this built-in reports it and returns the text unchanged.
TEST_F(StringTest, SetByteAtOutsideTheTextIsReported) {
  for (int index : {0, 4, -1}) {
    // Cleared for each index, so that every one has to raise its own report.
    Error_Reset();
    Error_SetOccurred(false);
    EXPECT_EQ(S("string_set_byte_at", {"abc", index, 65}), "abc") << index;
    EXPECT_TRUE(Error_Occurred());
    EXPECT_NE(std::string(Error_LastText()).find("string_set_byte_at : index beyond end of string"), std::string::npos);
  }
  Error_Reset();
  Error_SetOccurred(false);
}

TEST_F(StringTest, Format) {
  // The least width is the second argument plus the third, with the point counted in it: 3 and 2
  // pad "3.14" to 5 characters, and 299 and 3 pad "1.000" with 297 spaces to 302. A longer number
  // is never cut, as 12345.50 shows.
  const TextCase texts[] = {
      {"3.14159, 3, 2", " 3.14", Call("string_format", {3.14159, 3, 2})},
      {"string unchanged", "abc", Call("string_format", {"abc", 3, 2})},
      {"no decimals", "  42", Call("string_format", {42, 4, 0})},
      {"wider than asked", "12345.50", Call("string_format", {12345.5, 1, 2})},
      {"negative", "-1.500", Call("string_format", {-1.5, 1, 3})},
      {"width beyond the print buffer", std::string(297, ' ') + "1.000", Call("string_format", {1, 299, 3})},
  };
  for (const TextCase& c : texts) Check(c);
  // A huge width is bounded rather than allocated.
  EXPECT_LE(S("string_format", {1, 2147483647.0, 0}).size(), 1024u);
  // 301 digits, the point and 2 decimals make 304, so a long number is kept whole although the
  // width asked for is 2.
  EXPECT_EQ(S("string_format", {1e300, 0, 2}).size(), 304u);
}

TEST_F(StringTest, MissingTextBehavesAsEmpty) {
  CValue undefined;
  // The getter reports the wrong kind; the built-in then works on "".
  const TextCase texts[] = {
      {"copy", "", Call("string_copy", {undefined, 1, 2})},
      {"upper", "", Call("string_upper", {undefined})},
      {"replace", "", Call("string_replace_all", {undefined, "a", "b"})},
      {"insert", "X", Call("string_insert", {"X", undefined, 1})},
  };
  for (const TextCase& c : texts) Check(c);
  EXPECT_EQ(R("string_length", {undefined}), 0);
  // One report for each undefined argument: four from the table and one from string_length.
  EXPECT_EQ(errors_.Texts().size(), 5u);
  EXPECT_EQ(errors_.Last(), "string_length argument 1 incorrect type (5) expecting a String (QXGS)");
  errors_.Clear();
}

// Case mapping follows the user's default locale, switched for the calling thread only.
TEST_F(StringTest, CaseUsesTheUserLocaleOnThisThreadOnly) {
  EXPECT_EQ(S("string_upper", {"abc1"}), "ABC1");
  EXPECT_EQ(S("string_lower", {"ABC1"}), "abc1");

  const char* saved = getenv("LC_ALL");
  // Copied because setenv below may invalidate the pointer from getenv; after that, saved only
  // tells whether the variable was set.
  const std::string savedText = saved ? saved : "";
  // LC_ALL outranks LANG and the other LC_ variables, so this settles the user's locale whatever
  // the environment holds.
  setenv("LC_ALL", "C.UTF-8", 1);
  // Passing a zero locale, or a null name to setlocale, only asks for the current setting. The
  // name is copied, as later setlocale calls may overwrite it.
  const locale_t threadBefore = uselocale(locale_t(0));
  const std::string processBefore = setlocale(LC_CTYPE, nullptr);
  // A-grave and e-acute change case; the euro sign has no case and keeps its bytes.
  EXPECT_EQ(S("string_lower", {"\xC3\x80"
                               "B\xE2\x82\xAC"}),
            "\xC3\xA0"
            "b\xE2\x82\xAC");
  EXPECT_EQ(S("string_upper", {"\xC3\xA9x"}), "\xC3\x89X");
  // Both the thread's locale and the process's must be as they were, so the switch made for the
  // mapping has been undone.
  EXPECT_EQ(uselocale(locale_t(0)), threadBefore);
  EXPECT_EQ(setlocale(LC_CTYPE, nullptr), processBefore);
  // A variable that was not set is removed again, since an empty LC_ALL is not the same as none.
  if (saved)
    setenv("LC_ALL", savedText.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The caller owns the returned text and releases it with Code_Free. A fraction is written with two
// decimals, 2.5 as "2.50", and an undefined value gives a word, not a null pointer.
TEST_F(StringTest, ValueToNewText) {
  CValue half(2.5);
  char* text = Value_ToNewText(&half.v);
  EXPECT_STREQ(text, "2.50");
  Code_Free(text);
  CValue undefined;
  text = Value_ToNewText(&undefined.v);
  EXPECT_STREQ(text, "undefined");
  Code_Free(text);
}

}  // namespace
