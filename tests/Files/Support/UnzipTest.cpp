// The unzip command: entries extracted into the folder under their names (folders skipped), the
// entry count returned; entries whose names would leave the folder are not written anywhere; an
// archive that cannot be opened says so and gives 0.
#include <gtest/gtest.h>
#include <zip.h>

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
