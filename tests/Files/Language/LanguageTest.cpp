// The language table: a round trip, the empty table, and counts the chunk cannot hold.
#include <gtest/gtest.h>

#include "Files/Language/Language.h"
#include "Files/Runner/LoadGame.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

// Each test builds a LANG chunk in memory with the data writer, passes it to Language_Load and
// checks what the Language_ accessors then answer. The loaded table and the load error are global
// state, so the fixture clears both after each test. The byte vector stays in scope while the
// accessors are read.
std::vector<uint8_t> Languages(const DataWriter::LanguageTable& t) {
  DataWriter::CDataWriter w;
  w.Chunk("LANG", [&](DataWriter::CDataWriter& c) { DataWriter::WriteLANG(c, t); });
  return w.Finish();
}

class LanguageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Language_Free();
    LoadGame_ClearError();
  }
  RunnerLogCapture m_log;
};

TEST_F(LanguageTest, RoundTrip) {
  DataWriter::LanguageTable t;
  t.entryNames = {"hello", "bye", "yes"};
  t.languages = {{"English", "GB", {"Hello", "Bye", "Yes"}}, {"Deutsch", "DE", {"Hallo", "Tschüss", "Ja"}}};
  std::vector<uint8_t> bytes = Languages(t);
  ASSERT_TRUE(Language_Load(ChunkOf(bytes, "LANG")));
  EXPECT_EQ(Language_Count(), 2);
  EXPECT_EQ(Language_EntryCount(), 3);
  EXPECT_EQ(Language_Current(), 0);
  EXPECT_STREQ(Language_EntryName(1), "bye");
  EXPECT_STREQ(Language_Name(1), "Deutsch");
  EXPECT_STREQ(Language_Region(0), "GB");
  EXPECT_STREQ(Language_Text(1, 1), "Tschüss");
  EXPECT_STREQ(Language_Text(0, 2), "Yes");
  // Indexes count from 0: with 2 languages and 3 entries, language 2 and entry 3 are the first
  // past the end, and both give a null pointer.
  EXPECT_EQ(Language_Text(2, 0), nullptr);
  EXPECT_EQ(Language_Text(0, 3), nullptr);
}

TEST_F(LanguageTest, NoLanguagesGivesAnEmptyTable) {
  for (const int32_t languages : {0, -3}) {
    DataWriter::LanguageTable t;
    t.entryNames = {"a"};
    t.languageCountOverride = languages;
    std::vector<uint8_t> bytes = Languages(t);
    // A count of zero or below still loads, and the one entry name is not kept.
    ASSERT_TRUE(Language_Load(ChunkOf(bytes, "LANG")));
    EXPECT_EQ(Language_Count(), 0);
    EXPECT_EQ(Language_EntryCount(), 0);
    EXPECT_EQ(Language_Current(), -1);
  }
}

TEST_F(LanguageTest, CountsBeyondTheChunkNameTheChunk) {
  DataWriter::LanguageTable t;
  t.entryNames = {"a"};
  t.languages = {{"English", "GB", {"A"}}};
  // 1,073,741,824 languages are claimed against one record written.
  t.languageCountOverride = 0x40000000;
  std::vector<uint8_t> bytes = Languages(t);
  EXPECT_FALSE(Language_Load(ChunkOf(bytes, "LANG")));
  EXPECT_NE(std::string(LoadGame_LastError()).find("LOADGAME: [LANG]"), std::string::npos) << LoadGame_LastError();
}

}  // namespace
