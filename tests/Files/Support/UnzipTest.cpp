// The unzip command: entries extracted into the folder under their names (folders skipped), the
// entry count returned; entries whose names would leave the folder are not written anywhere; an
// archive that cannot be opened says so and gives 0; entries whose data does not match the size
// their headers declare are not written, and a declared size never sizes memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Support/Unzip.h"
#include "Support/SaveAreaFixture.h"

namespace {

class UnzipTest : public SaveAreaTest {
 protected:
  // Writes an archive with these (name, contents) entries; a name ending in '/' is a folder.
  void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* const archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, contents] : entries) {
      if (!name.empty() && name.back() == '/') {
        ASSERT_GE(zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
        continue;
      }
      zip_source_t* const source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
      ASSERT_NE(source, nullptr);
      ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
  }
};

TEST_F(UnzipTest, ExtractsEveryEntryInsideTheFolderAndNothingOutside) {
  Saved("placeholder", "");  // makes the save area's folder
  const std::string archive = Save("pack.zip");
  MakeArchive(archive, {{"a.txt", "alpha"},
                        {"sub/", ""},
                        {"sub/b.txt", "beta"},
                        {"../up.txt", "escape"},
                        {"sub/../../up2.txt", "escape"},
                        {"..\\up3.txt", "escape"},
                        {"/abs.txt", "escape"},
                        {"C:drive.txt", "escape"},
                        {"ok..name.txt", "dots"}});
  const std::string folder = Save("out");
  EXPECT_EQ(Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, 0), 9);
  EXPECT_EQ(Read(Save("out/a.txt")), "alpha");
  EXPECT_EQ(Read(Save("out/sub/b.txt")), "beta");
  EXPECT_EQ(Read(Save("out/ok..name.txt")), "dots");
  for (const std::string& outside : {Save("up.txt"), Save("up2.txt"), Save("up3.txt"), Save("out/..\\up3.txt"),
                                     Save("abs.txt"), std::string("/abs.txt")}) {
    EXPECT_EQ(Read(outside), "<missing>") << outside;
  }
  EXPECT_NE(m_log.Text().find("UNZIP: [../up.txt] leaves the destination folder; not extracted\n"), std::string::npos);
}

// Sets the uncompressed size that the entry's local header and central directory record declare.
void DeclareSize(const std::string& path, const std::string& name, uint32_t declared) {
  std::string bytes = TempFolder::Read(path);
  const auto u16 = [&bytes](size_t at) {
    return static_cast<size_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
  };
  int patched = 0;
  for (size_t at = 0; at + 46 <= bytes.size(); ++at) {
    // Local header: name length at 26, the name at 30, the size at 22. Central record: 28, 46, 24.
    const bool local = bytes.compare(at, 4, "PK\3\4") == 0;
    const bool central = bytes.compare(at, 4, "PK\1\2") == 0;
    if (!local && !central) continue;
    const size_t nameAt = at + (local ? 30 : 46);
    if (u16(at + (local ? 26 : 28)) != name.size() || bytes.compare(nameAt, name.size(), name) != 0) continue;
    std::memcpy(&bytes[at + (local ? 22 : 24)], &declared, 4);
    ++patched;
  }
  ASSERT_EQ(patched, 2) << name;
  std::FILE* const file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
}

// The process's peak resident size in bytes.
int64_t PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t{usage.ru_maxrss} * 1024;
}

TEST_F(UnzipTest, EntriesWhoseDataDisagreesWithTheirDeclaredSizeAreNotWritten) {
  Saved("out/claims_less.txt", "kept");  // a damaged entry leaves the file it would replace
  const std::string archive = Save("lies.zip");
  std::string large;  // several read blocks
  for (int64_t i = 0; large.size() < (3u << 20); ++i) large += std::to_string(i * 7919) + (i % 13 == 0 ? "\n" : " ");
  const std::string runsOn(200000, 'r');
  MakeArchive(
      archive,
      {{"claims_more.txt", "only eleven"}, {"claims_less.txt", runsOn}, {"large.txt", large}, {"small.txt", "s"}});
  constexpr uint32_t kClaimedBytes = 768u << 20;
  DeclareSize(archive, "claims_more.txt", kClaimedBytes);
  DeclareSize(archive, "claims_less.txt", 10);

  const int64_t peakBefore = PeakBytes();
  testing::internal::CaptureStdout();
  EXPECT_EQ(Command_Unzip(archive.c_str(), Save("out").c_str(), 0, 0, 0), 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Memory follows the data read, not the 768 MB claimed.
  EXPECT_LT(PeakBytes() - peakBefore, int64_t{kClaimedBytes} / 4);

  EXPECT_EQ(Read(Save("out/claims_more.txt")), "<missing>");
  EXPECT_EQ(Read(Save("out/claims_less.txt")), "kept");
  EXPECT_EQ(Read(Save("out/large.txt")), large);
  EXPECT_EQ(Read(Save("out/small.txt")), "s");
  for (const char* name : {"claims_more.txt", "claims_less.txt"}) {
    EXPECT_NE(m_log.Text().find("UNZIP: [" + std::string(name) + "] is damaged; not extracted\n"), std::string::npos)
        << m_log.Text();
  }
}

TEST_F(UnzipTest, EntryNames) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {{"a", true},   {"a/b/c", true},  {"..a", true},     {"a..", true},           {"", false},
               {"..", false}, {"a/..", false},  {"a/../b", false}, {"a\\..\\..\\b", false}, {"\\a", false},
               {"/a", false}, {"C:\\a", false}, {"./a", true}};
  for (const auto& c : cases) EXPECT_EQ(Unzip_EntryNameIsSafe(c.name), c.safe) << "\"" << c.name << "\"";
}

TEST_F(UnzipTest, AnArchiveThatCannotBeOpenedGivesZero) {
  Saved("broken.zip", "not an archive");
  const std::string archive = Save("broken.zip");
  EXPECT_EQ(Command_Unzip(archive.c_str(), Save("out").c_str(), 0, 0, 0), 0);
  EXPECT_NE(m_log.Text().find("Unable to open " + archive + " for decompression"), std::string::npos);
}

}  // namespace
