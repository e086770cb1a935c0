// The achievement cache: its file against bytes written out by hand, loading (missing, empty and
// cut files), the post cycle with a stand-in service, and the rewrite once the queue empties, so
// that an accepted post is never sent again on the next run.
#include "Files/Function/Pellux_AchievementCache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Support/SaveAreaFixture.h"

namespace {

// Puts the lowest byte first, so 5 becomes the bytes 5, 0, 0, 0. Shifting the value instead of
// copying its memory keeps the expected file the same on a machine of any byte order.
std::string U32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// kind 1 "a" 5, kind 2 "bb" 7: 10 + 11 bytes.
const std::string kTwoRecords = U32(1) + std::string("a\0", 2) + U32(5) + U32(2) + std::string("bb\0", 3) + U32(7);

// Keeps what it is asked to post as text and gives no answer of its own. A test plays the server's
// part by calling AchievementCache_PostFinished when it wants the answer to arrive.
class StandInService final : public IAchievementService {
 public:
  void PostAchievement(const char* name, uint32_t value) override {
    posts.push_back("achievement " + Post(name, value));
  }
  void PostScore(const char* name, uint32_t value) override { posts.push_back("score " + Post(name, value)); }
  std::vector<std::string> posts;

 private:
  static std::string Post(const char* name, uint32_t value) { return std::string(name) + "=" + std::to_string(value); }
};

class AchievementCacheTest : public SaveAreaTest {
 protected:
  // A test's service is a local variable that is already gone when this runs, so the cache has to
  // drop its pointer before a later test ticks it.
  void TearDown() override {
    AchievementCache_SetService(nullptr);
    SaveAreaTest::TearDown();
  }
  std::string CacheFile() const { return Save("playerachievementcache.dat"); }
  static void Ticks(int count) {
    for (int i = 0; i < count; ++i) AchievementCache_Tick();
  }
};

TEST_F(AchievementCacheTest, TwoRecordsLoadAndAreWrittenBackUnchanged) {
  // The explicit lengths in kTwoRecords keep the zero byte after each name. Without them the
  // strings would stop at that byte and the total would be 19.
  ASSERT_EQ(kTwoRecords.size(), 21u);
  Saved("playerachievementcache.dat", kTwoRecords);
  AchievementCache_Register();
  EXPECT_EQ(AchievementCache_Count(), 2);
  EXPECT_FALSE(AchievementCache_Available());
  AchievementCache_Tick();  // no service on this platform: nothing moves
  EXPECT_EQ(AchievementCache_Count(), 2);
  AchievementCache_Write();
  EXPECT_EQ(Read(CacheFile()), kTwoRecords);
}

TEST_F(AchievementCacheTest, AddWritesTheFileAtOnce) {
  AchievementCache_Register();
  EXPECT_TRUE(AchievementCache_Add(1, "a", 5));
  EXPECT_TRUE(AchievementCache_Add(2, "bb", 7));
  EXPECT_EQ(Read(CacheFile()), kTwoRecords);
}

TEST_F(AchievementCacheTest, MissingEmptyOrCutFiles) {
  const struct {
    const char* what;
    const char* contents;  // null: no file
    std::string bytes;
    int queued;
  } kCases[] = {
      {"missing", nullptr, "", 0},
      {"empty", "", "", 0},
      {"last record without its value", "x", kTwoRecords.substr(0, 19), 1},
      {"last record without its name's end", "x", kTwoRecords.substr(0, 12), 1},
      {"a kind alone", "x", U32(3).substr(0, 3), 0},
  };
  for (const auto& c : kCases) {
    // The write at the end of the previous case may have left a file, and the "missing" case needs
    // there to be none.
    unlink(CacheFile().c_str());
    // contents only decides whether there is a file; what goes into it is bytes. With 19 bytes the
    // first record (10) is whole and the second lacks half its value, so one record is queued.
    if (c.contents) Saved("playerachievementcache.dat", c.bytes);
    AchievementCache_Register();
    EXPECT_EQ(AchievementCache_Count(), c.queued) << c.what;
    AchievementCache_Write();
    if (!c.contents) {
      EXPECT_EQ(Read(CacheFile()), "<missing>") << c.what << ": nothing is written at shutdown";
    }
    if (c.contents && c.queued == 0) {
      EXPECT_EQ(Read(CacheFile()), c.bytes) << c.what << ": left as it was";
    }
  }
}

TEST_F(AchievementCacheTest, AcceptedPostsLeaveTheFileAndAreNotSentAgain) {
  Saved("playerachievementcache.dat", kTwoRecords);
  AchievementCache_Register();
  StandInService service;
  AchievementCache_SetService(&service);

  AchievementCache_Tick();
  EXPECT_EQ(service.posts, std::vector<std::string>{"achievement a=5"});
  // A second post of the same record here would show in the count of two at the end.
  AchievementCache_Tick();  // waiting for the answer
  AchievementCache_PostFinished(true);
  AchievementCache_Tick();
  EXPECT_EQ(AchievementCache_Count(), 1);
  // Cutting the first 10 bytes takes away the record of "a" and leaves that of "bb".
  EXPECT_EQ(Read(CacheFile()), kTwoRecords.substr(10));

  AchievementCache_Tick();
  EXPECT_EQ(service.posts.back(), "score bb=7");
  AchievementCache_PostFinished(true);
  AchievementCache_Tick();
  EXPECT_EQ(AchievementCache_Count(), 0);
  // An empty string means the file exists with no bytes in it; Read gives "<missing>" when there
  // is none.
  EXPECT_EQ(Read(CacheFile()), "") << "the emptied queue is written, not left on disk";

  // The next run starts with nothing to post.
  AchievementCache_Register();
  // With a service set, the five ticks could post, so an unchanged count of two shows that the
  // queue was empty.
  AchievementCache_SetService(&service);
  Ticks(5);
  EXPECT_EQ(AchievementCache_Count(), 0);
  EXPECT_EQ(service.posts.size(), 2u);
}

TEST_F(AchievementCacheTest, FailedPostGoesToTheBackAfterAPause) {
  Saved("playerachievementcache.dat", kTwoRecords);
  AchievementCache_Register();
  StandInService service;
  AchievementCache_SetService(&service);

  AchievementCache_Tick();
  AchievementCache_PostFinished(false);
  AchievementCache_Tick();
  EXPECT_EQ(Read(CacheFile()), kTwoRecords.substr(10) + kTwoRecords.substr(0, 10)) << "moved to the tail";
  // The pause takes exactly this many ticks; the one after it posts the record that has moved to
  // the front.
  Ticks(kAchievementRetryTicks);
  EXPECT_EQ(service.posts.size(), 1u) << "no post during the pause";
  AchievementCache_Tick();
  EXPECT_EQ(service.posts.back(), "score bb=7");
}

TEST_F(AchievementCacheTest, RecordsOfOtherKindsAreDropped) {
  AchievementCache_Register();
  AchievementCache_Add(9, "odd", 1);
  AchievementCache_Add(3, "c", 2);
  StandInService service;
  AchievementCache_SetService(&service);
  // One tick drops the record of kind 9 without a post and rewrites the file, leaving the one of
  // kind 3, which goes out as a score.
  AchievementCache_Tick();
  EXPECT_TRUE(service.posts.empty());
  EXPECT_EQ(AchievementCache_Count(), 1);
  EXPECT_EQ(Read(CacheFile()), U32(3) + std::string("c\0", 2) + U32(2));
  Ticks(kAchievementRetryTicks + 1);
  EXPECT_EQ(service.posts, std::vector<std::string>{"score c=2"});
}

}  // namespace
