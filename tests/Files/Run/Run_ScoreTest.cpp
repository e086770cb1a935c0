// The high-score table: insertion order, the bytes of "hiscore.dat" against files written out by
// hand, damaged files, and the changed flag that decides the shutdown write (kept when the write
// fails).
#include "Files/Run/Run_Score.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Support/SaveAreaFixture.h"

namespace {

// Puts the low byte first whatever the host's byte order, so the expected files do not depend on
// the machine: U32(168) gives A8 00 00 00. The cast to char keeps only the low eight bits of each
// shifted value.
std::string U32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// Ten records of "<nobody>" with score 0: 8 name bytes need no padding.
std::string NobodyRecords() {
  std::string bytes;
  // The explicit length 4 is needed because the literal holds zero bytes; built as a plain C
  // string it would end after \x08. One record is 4 length bytes, 8 name bytes and 4 score bytes,
  // 16 in all.
  for (int i = 0; i < 10; ++i) bytes += std::string("\x08\x00\x00\x00", 4) + "<nobody>" + std::string(4, '\0');
  return bytes;
}

class HighscoreTest : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    Highscore_SetDefaultName("<nobody>");
    Highscore_Init();
    Highscore_LoadFile(Outside("none.dat").c_str());  // clears the changed flag
  }
  // Indices run from 1 to kHighscoreCount. Reading the whole table in rank order lets one
  // comparison check both the values and their places.
  static std::vector<int32_t> Scores() {
    std::vector<int32_t> scores;
    for (int i = 1; i <= kHighscoreCount; ++i) scores.push_back(Highscore_GetValue(i));
    return scores;
  }
  static std::string Name(int index) {
    const char* name = Highscore_GetName(index);
    return name ? name : "<none>";
  }
};

TEST_F(HighscoreTest, AddKeepsTheBestFirstAndEqualScoresInOrder) {
  Highscore_Add("first", 100);
  EXPECT_EQ(Scores(), (std::vector<int32_t>{100, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Name(1), "first");
  EXPECT_EQ(Name(2), "<nobody>");
  EXPECT_TRUE(Highscore_Changed());

  Highscore_Init();
  Highscore_LoadFile(Outside("none.dat").c_str());
  // A new score needs a strictly lower entry to push down. Ten zeros offer none, so nothing is
  // inserted and the changed flag stays clear.
  Highscore_Add("zero", 0);
  EXPECT_EQ(Scores(), std::vector<int32_t>(10, 0)) << "no entry is lower than 0";
  EXPECT_FALSE(Highscore_Changed());

  Highscore_Set(1, "a", 60);
  Highscore_Set(2, "b", 50);
  Highscore_Set(3, "c", 40);
  EXPECT_FALSE(Highscore_Changed()) << "setting is not a change to save";
  // The new 50 goes below the 50 that was there first: a 60, b 50, new 50, c 40. One of the zeros
  // at the end drops out.
  Highscore_Add("new", 50);
  EXPECT_EQ(Scores(), (std::vector<int32_t>{60, 50, 50, 40, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Name(2), "b");
  EXPECT_EQ(Name(3), "new");

  // The scores run from 1000 to 1011, each better than the last, so each goes in at the top.
  // Twelve insertions into ten places push out every earlier entry and then 1000 and 1001, leaving
  // 1011 down to 1002.
  for (int i = 0; i < 12; ++i) Highscore_Add("top", 1000 + i);
  EXPECT_EQ(Highscore_GetValue(1), 1011);
  EXPECT_EQ(Highscore_GetValue(10), 1002) << "the lowest drop out";
}

TEST_F(HighscoreTest, IndicesOutsideTheTable) {
  // 0 and 11 are the nearest indices on either side of the valid 1 to 10. Setting through them
  // must leave the table untouched, which the zeros afterwards confirm.
  for (int index : {0, 11, -1}) {
    EXPECT_EQ(Highscore_GetValue(index), 0);
    EXPECT_EQ(Highscore_GetName(index), nullptr);
    Highscore_Set(index, "x", 5);
  }
  EXPECT_EQ(Scores(), std::vector<int32_t>(10, 0));
}

TEST_F(HighscoreTest, FileBytesWrittenByHand) {
  const std::string path = Save("hiscore.dat");
  ASSERT_TRUE(Highscore_SaveFile(path.c_str()));
  // The size field counts the whole file, its own header included: 4 magic bytes, 4 size bytes and
  // 10 records of 16 make 168.
  const std::string expected = "HISC" + U32(168) + NobodyRecords();
  EXPECT_EQ(Read(path), expected);
  EXPECT_EQ(expected.size(), 168u);

  Highscore_Set(1, "abcde", 7);
  Highscore_Set(2, nullptr, -2);
  ASSERT_TRUE(Highscore_SaveFile(path.c_str()));
  // The length field holds the real 5 characters, while the name is filled up to a multiple of 4
  // with 0xF0 bytes, not zeros: 5 becomes 8.
  std::string padded = std::string("\x05\x00\x00\x00", 4) + "abcde" + "\xF0\xF0\xF0" + U32(7);
  // A null name is written as length 0 with no name bytes at all, so this record is only 8 bytes
  // long. The score -2 is stored as its two's complement, FE FF FF FF.
  std::string empty = std::string(4, '\0') + U32(uint32_t(-2));
  std::string rest;
  for (int i = 0; i < 8; ++i) rest += std::string("\x08\x00\x00\x00", 4) + "<nobody>" + std::string(4, '\0');
  const std::string body = padded + empty + rest;
  EXPECT_EQ(Read(path), "HISC" + U32(uint32_t(8 + body.size())) + body);
}

TEST_F(HighscoreTest, LoadReadsEntriesAndStopsAtDamage) {
  const std::string named = std::string("\x03\x00\x00\x00", 4) + "Ann" + "\xF0" + U32(90);
  const std::string nameless = U32(0) + U32(80);
  // 260 is 257 rounded up to a multiple of 4, so apart from its length the record is well formed.
  // Its score of 70 must not reach the table.
  const std::string tooLong = U32(257) + std::string(260, 'x') + U32(70);
  const struct {
    const char* what;
    std::string body;  // after the magic and size field, which are made to fit unless overridden
    std::string wholeFile;
    int32_t firstScore;
    std::string firstName;
    int32_t secondScore;
    std::string secondName;
  } kCases[] = {
      {"two records, the rest kept", named + nameless, "", 90, "Ann", 80, "<none>"},
      {"a name of 257 bytes stops the reading", named + tooLong, "", 90, "Ann", 0, "<nobody>"},
      {"a record cut by the end stops the reading", named + U32(4) + "ab", "", 90, "Ann", 0, "<nobody>"},
      {"no magic: the table stays", "", "HISX" + U32(8), 1, "dirty", 0, "<nobody>"},
      {"shorter than its size field", "", "HISC" + U32(500) + named, 1, "dirty", 0, "<nobody>"},
      {"shorter than the header", "", "HIS", 1, "dirty", 0, "<nobody>"},
  };
  for (const auto& c : kCases) {
    Highscore_Init();
    // This entry tells a refused file, after which "dirty" is still first, from one that was read,
    // where Ann takes its place. It also raises the changed flag, so the last check of each case
    // shows that loading clears the flag even when the file is refused.
    Highscore_Add("dirty", 1);
    const std::string file = c.wholeFile.empty() ? "HISC" + U32(uint32_t(8 + c.body.size())) + c.body : c.wholeFile;
    Saved("hiscore.dat", file);
    Highscore_Load();
    EXPECT_EQ(Highscore_GetValue(1), c.firstScore) << c.what;
    EXPECT_EQ(Name(1), c.firstName) << c.what;
    EXPECT_EQ(Highscore_GetValue(2), c.secondScore) << c.what;
    EXPECT_EQ(Name(2), c.secondName) << c.what;
    EXPECT_FALSE(Highscore_Changed()) << c.what;
  }
}

TEST_F(HighscoreTest, ShutdownWritesOnlyAChangedTable) {
  Highscore_Clear();
  Highscore_Save();
  EXPECT_EQ(Read(Save("hiscore.dat")), "<missing>") << "a table changed only by clearing is not written";

  Highscore_Add("me", 5);
  Highscore_Save();
  // The header takes 8 bytes; the first record has 4 for the length, "me" padded to 4 and 4 for
  // the score; nine default records of 16 follow, 164 in all.
  EXPECT_EQ(Read(Save("hiscore.dat")).size(), 8u + 4 + 4 + 4 + 9 * 16);
  EXPECT_FALSE(Highscore_Changed());

  // Empties the table in memory, so that "me" can only come back from the file.
  Highscore_Init();
  Highscore_Load();
  EXPECT_EQ(Name(1), "me");
  EXPECT_EQ(Highscore_GetValue(1), 5);
}

TEST_F(HighscoreTest, FailedWriteKeepsTheChangedFlagAndIsLogged) {
  // A file where the save area's folder should be: nothing can be written below it.
  m_root.Write("data/MyGame", "not a folder");
  Highscore_Add("me", 5);
  Highscore_Save();
  EXPECT_TRUE(Highscore_Changed());
  const std::string log = m_log.Take();
  EXPECT_NE(log.find("HIGHSCORE: [" + Save("hiscore.dat") + "] cannot be written: "), std::string::npos) << log;

  // With the obstacle gone, the second save succeeds without another Highscore_Add: the flag kept
  // from the failed write is what makes it try again.
  unlink(m_root.At("data/MyGame").c_str());
  Highscore_Save();
  EXPECT_FALSE(Highscore_Changed());
  EXPECT_NE(Read(Save("hiscore.dat")), "<missing>");
}

}  // namespace
