// The string hash (published MurmurHash3 x86_32 vectors) and taking keys out of the Robin Hood
// map with backward shifts.
#include "Platform/HashString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "Platform/Hash.h"

namespace {

TEST(HashStringTest, PublishedVectors) {
  struct Case {
    const char* text;
    uint32_t seed;
    uint32_t expected;
  };
  // The hash works on blocks of four bytes, and the lengths cover its paths: none, a tail only
  // ("a", "abc"), exactly one block ("aaaa"), and blocks with a tail (13 = 3 * 4 + 1).
  const Case cases[] = {
      {"", 0, 0x00000000},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {"a", 0x9747B28C, 0x7FA09EA6},
      {"abc", 0x9747B28C, 0xC84A62DD},
      {"aaaa", 0x9747B28C, 0x5A97808A},
      {"Hello, world!", 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MurmurHash3_x86_32(c.text, std::strlen(c.text), c.seed), c.expected) << '"' << c.text << '"';
  }
  const uint8_t zeros[4] = {};
  EXPECT_EQ(MurmurHash3_x86_32(zeros, 4, 0), 0x2362F9DEu) << "bytes, not text: NULs count";
  // HashString uses seed 0 and leaves out the closing NUL. Null gives 0, the same as empty text
  // with that seed.
  EXPECT_EQ(HashString("Hello, world!"), MurmurHash3_x86_32("Hello, world!", 13, 0));
  EXPECT_EQ(HashString(nullptr), 0u);
}

using IntMap = CHashMap<int32_t, int32_t>;

TEST(CHashMapDeleteTest, BackwardShiftKeepsEveryOtherKeyReachable) {
  IntMap map(16);
  // Keys 0, 16, 32 share home 1 (hash = key + 1); 1 and 2 are pushed along behind them.
  for (int32_t key : {0, 16, 32, 1, 2, 5}) map.Insert(key, key * 10);
  // Before this, entries 1 to 6 hold 0, 16, 32, 1, 2, 5. Taking out 16 moves 32, 1 and 2 back by
  // one; 5 is at its home, entry 6, and must stay, which leaves entry 5 empty.
  EXPECT_TRUE(map.Delete(16));
  EXPECT_FALSE(map.Delete(16)) << "already gone";
  EXPECT_FALSE(map.Delete(99));
  EXPECT_EQ(map.Count(), 5);
  for (int32_t key : {0, 32, 1, 2, 5}) {
    ASSERT_NE(map.FindValue(key), nullptr) << key;
    EXPECT_EQ(*map.FindValue(key), key * 10);
  }
  // The run closed up: no entry is left away from home behind an empty one.
  for (int32_t i = 0; i < map.Size(); ++i) {
    const int32_t next = (i + 1) & map.Mask();
    // Only an occupied entry right after an empty one matters: a lookup stops at the empty one, so
    // a key pushed past it could not be found.
    if (map.EntryAt(i).hash != 0 || map.EntryAt(next).hash == 0) continue;
    EXPECT_EQ(map.ProbeDistance(next), 0) << "entry " << next;
  }
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.Size(), 16) << "the size stays";
  EXPECT_EQ(map.FindValue(0), nullptr);
}

TEST(CHashMapDeleteTest, RandomInsertsAndDeletesAgreeWithStdMap) {
  IntMap map(8);
  std::map<int32_t, int32_t> reference;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    // Only 500 different keys over 20,000 steps, so deletions hit both present and absent keys
    // many times.
    const int32_t key = static_cast<int32_t>(random() % 500);
    if (random() % 3 == 0) {
      EXPECT_EQ(map.Delete(key), reference.erase(key) == 1) << step;
    } else if (!reference.count(key)) {
      // Only absent keys are inserted, because inserting a present one raises Count() without
      // adding an entry, and the final comparison of counts would fail.
      map.Insert(key, step);
      reference[key] = step;
    }
  }
  EXPECT_EQ(map.Count(), static_cast<int32_t>(reference.size()));
  for (const auto& [key, value] : reference) {
    ASSERT_NE(map.FindValue(key), nullptr) << key;
    EXPECT_EQ(*map.FindValue(key), value);
  }
}

}  // namespace
