// The buffer's whole-range services: digests and base64 over plain and wrapping ranges, and
// whole files in the save area and the program's folder.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/BufferFileFixture.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Support/DataStructuresTestSupport.h"

namespace {

using ds_test::Describe;
using ds_test::Held;

// The explicit length keeps 0 bytes inside the text; a plain C string would end at the first one.
// It covers the whole block size, so tails the buffer filled itself are compared too.
std::string Bytes(const IBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(buffer.GetSize()));
}

// The block is exactly as long as the text and the bytes are copied straight into it, not through
// Write, so the position does not move.
std::unique_ptr<Buffer_Standard> Make(BufferType type, const std::string& bytes) {
  auto buffer = std::make_unique<Buffer_Standard>(static_cast<int>(bytes.size()), type, 1);
  memcpy(buffer->GetData(), bytes.data(), bytes.size());
  return buffer;
}

// Digests of the three bytes "abc" read through different ranges; the expected texts are the
// published MD5 and SHA-1 digests of the bytes each range covers.
TEST(BufferServicesTest, DigestsCoverTheRangeAndWrapRoundTheEnd) {
  // A size of -1 means up to the end. On the three-byte block, offset 1 with size 10 leaves two
  // bytes, while the wrap buffer reads bytes 1, 2 and 0 for offset -2. A null sha1 skips that
  // check for the case.
  const struct {
    const char* what;
    BufferType type;
    int offset;
    int size;
    const char* md5;
    const char* sha1;
  } cases[] = {
      {"whole buffer (\"abc\")", BUFFER_FIXED, 0, -1, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"offset below 0 clamps to 0", BUFFER_GROW, -5, 3, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"size cut at the end (\"bc\")", BUFFER_FIXED, 1, 10, "5360af35bde9ebd8f01f492dc059593c", nullptr},
      {"wrap: five bytes from 0 (\"abcab\")", BUFFER_WRAP, 0, 5, "62f0032f39cad26e7b8b7e5b50df85b0",
       "bdc5173e49797abe39b682ccb8e2b9e7cabc44e6"},
      {"wrap: offset -2 is 1 (\"bca\")", BUFFER_WRAP, -2, 3, "b64eab8ce39e013604e243089c687e4f",
       "31428e09ee847e56ed6a08a07d6baff4ce56070c"},
  };
  for (const auto& c : cases) {
    const auto buffer = Make(c.type, "abc");
    // Each case gets a new holder, so a digest left over from the case before cannot satisfy this
    // one.
    Held md5;
    buffer->MD5(md5.get(), c.offset, c.size);
    EXPECT_EQ(Describe(*md5), std::string("string \"") + c.md5 + "\"") << c.what;
    if (!c.sha1) continue;
    Held sha1;
    buffer->SHA1(sha1.get(), c.offset, c.size);
    EXPECT_EQ(Describe(*sha1), std::string("string \"") + c.sha1 + "\"") << c.what;
  }

  Buffer_Standard empty(0, BUFFER_GROW, 1);
  // The real 5 is a marker: it survives only if neither digest call stores a result.
  Held untouched(ds_test::Real(5));
  empty.MD5(untouched.get(), 0, -1);
  empty.SHA1(untouched.get(), 0, -1);
  EXPECT_EQ(Describe(*untouched), "real 5") << "a buffer of size 0 hashes nothing";
  // Nothing is expected afterwards; the call passes by returning with no place for a result.
  empty.MD5(nullptr, 0, -1);
}

TEST(BufferServicesTest, Base64EncodesARangeAndDecodesWithTrailingZeros) {
  // A wrap buffer is used on purpose: if encoding went round, five bytes from offset 2 would be
  // "cabca" instead of the single "c".
  const auto buffer = Make(BUFFER_WRAP, "abc");
  Held text;
  buffer->Base64Encode(text.get(), 0, -1);
  EXPECT_EQ(Describe(*text), "string \"YWJj\"");
  buffer->Base64Encode(text.get(), 1, 1);
  EXPECT_EQ(Describe(*text), "string \"Yg==\"");
  buffer->Base64Encode(text.get(), 2, 5);
  EXPECT_EQ(Describe(*text), "string \"Yw==\"") << "encoding never wraps: the range is cut at the end";

  // Four characters hold three bytes; the block has room for four more, which arrive as zeros.
  Buffer_Standard decoded;
  EXPECT_TRUE(decoded.Base64Decode("YWJj", 0, -1));
  EXPECT_EQ(decoded.GetSize(), 7);
  EXPECT_EQ(Bytes(decoded), std::string("abc\0\0\0\0", 7));

  // Three bytes are decoded but only two fit; the "c" is dropped and the call still reports
  // success.
  Buffer_Standard small(2, BUFFER_FIXED, 1);
  EXPECT_TRUE(small.Base64Decode("YWJj", 0, -1));
  EXPECT_EQ(Bytes(small), "ab") << "a fixed buffer keeps its size";
  Buffer_Standard at(4, BUFFER_FIXED, 1);
  // Offset 1 and size 2 place "ab" in bytes 1 and 2. The "c" would fit in byte 3, but the size
  // stops it, so that byte stays 0.
  EXPECT_TRUE(at.Base64Decode("YWJj", 1, 2));
  EXPECT_EQ(Bytes(at), std::string("\0ab\0", 4));
  EXPECT_FALSE(at.Base64Decode(nullptr, 0, -1));
}

using BufferFileTest = BufferFileFixture;

TEST_F(BufferFileTest, SaveWritesTheRangeIntoTheSaveAreaReplacingTheOldFile) {
  const auto buffer = Make(BUFFER_FIXED, "hello world");
  // The old content is longer than "world", so a save that only overwrote the start of the file
  // would leave a visible tail.
  PutInSaveArea("out/greeting.bin", "an older and longer file");
  EXPECT_TRUE(buffer->Save("out/greeting.bin", 6, -1));
  EXPECT_EQ(TempFolder::Read(SaveArea("out/greeting.bin")), "world");
  EXPECT_TRUE(buffer->Save("whole.bin", 0, -1));
  EXPECT_EQ(TempFolder::Read(SaveArea("whole.bin")), "hello world");
  EXPECT_EQ(TempFolder::Read(ProgramFolder("whole.bin")), "<missing>") << "the program's folder is never written";

  // The new file replaced the old one whole: nothing else is left beside it.
  std::vector<std::string> names;
  // If the folder cannot be opened, names stays empty and the comparison below fails, so no
  // separate check is needed.
  if (DIR* folder = opendir(SaveArea("out").c_str())) {
    while (const dirent* entry = readdir(folder)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    }
    closedir(folder);
  }
  EXPECT_EQ(names, std::vector<std::string>{"greeting.bin"});
}

TEST_F(BufferFileTest, AFailedSaveReturnsFalseAndLogsTheNameAndTheReason) {
  const auto buffer = Make(BUFFER_FIXED, "data");
  // mkdir makes one level at a time, so the save area has to exist before the folder inside it.
  mkdir(SaveArea("").c_str(), 0777);
  mkdir(SaveArea("taken").c_str(), 0777);  // a folder where the file should go
  EXPECT_FALSE(buffer->Save("taken", 0, -1));
  EXPECT_TRUE(Logged("BUFFER: [taken] cannot be written: ")) << "name and reason on the runner log";

  // An absolute path beside the save area is refused because of its name, before it matters
  // whether the folder exists.
  EXPECT_FALSE(buffer->Save((m_root.Path() + "/elsewhere/x.bin").c_str(), 0, -1));
  EXPECT_TRUE(Logged("/elsewhere/x.bin] cannot be written: the name lies outside"));
}

TEST_F(BufferFileTest, LoadPrefersTheSaveAreaThenTheProgramsFolder) {
  // The two copies differ in content, so the bytes loaded tell which folder was read.
  Ship("both.bin", "shipped");
  PutInSaveArea("both.bin", "saved");
  Ship("shipped.bin", "0123456789");

  Buffer_Standard grow;
  EXPECT_TRUE(grow.Load("both.bin", 0, -1, 0));
  EXPECT_EQ(Bytes(grow), "saved");

  Buffer_Standard partial(4, BUFFER_GROW, 1);
  // Three bytes from file offset 2 go to buffer offset 6, so the block grows from 4 to 6 + 3 = 9,
  // without doubling.
  EXPECT_TRUE(partial.Load("shipped.bin", 2, 3, 6));
  // The literal is split because "\0234" would be read as the octal escape \023 followed by "4".
  EXPECT_EQ(Bytes(partial), std::string("\0\0\0\0\0\0"
                                        "234",
                                        9))
      << "a grow buffer grows to exactly what it needs";

  Buffer_Standard fixed(4, BUFFER_FIXED, 1);
  EXPECT_TRUE(fixed.Load("shipped.bin", 0, -1, 1));
  // Split for the same reason: "\0012" would start with the octal escape \001.
  EXPECT_EQ(Bytes(fixed), std::string("\0"
                                      "012",
                                      4))
      << "a fixed buffer cuts the copy at its end";

  Buffer_Standard wrap(4, BUFFER_WRAP, 1);
  // Bytes "01" land at 2 and 3, "23" at 0 and 1, then "45" overwrites 2 and 3.
  EXPECT_TRUE(wrap.Load("shipped.bin", 0, 6, 2));
  EXPECT_EQ(Bytes(wrap), "2345") << "a wrap buffer goes round";

  const auto untouched = Make(BUFFER_GROW, "keep");
  EXPECT_FALSE(untouched->Load("https://example.invalid/both.bin", 0, -1, 0));
  // The part after the scheme names a file that exists in both folders, so a loader that merely
  // stripped the scheme would succeed here.
  EXPECT_FALSE(untouched->Load("http://both.bin", 0, -1, 0));
  EXPECT_FALSE(untouched->Load("missing.bin", 0, -1, 0));
  EXPECT_FALSE(untouched->Load(nullptr, 0, -1, 0));
  EXPECT_EQ(Bytes(*untouched), "keep");
}

}  // namespace
