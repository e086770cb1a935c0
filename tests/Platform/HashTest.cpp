/*
 * Checks two hash tables: CHashMap, which keeps its entries in one array with Robin Hood probing,
 * and CHash, which chains nodes in buckets and points at values held elsewhere. The map tests look
 * at the storage itself, through a printed layout and a check of probe distances, and then compare
 * a long random run with std::map. The CHash tests use values that count their own destruction,
 * which shows whether a removal disposed of a value or left it alone. Their fixture owns the
 * values that the table must not delete; tests of disposal allocate their own.
 */
#include "Platform/Hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using Int64Map = CHashMap<int32_t, int64_t>;

// Key at each storage index ("-" for an empty entry), for placement checks.
std::string Layout(const Int64Map& map) {
  std::string text;
  for (int32_t i = 0; i < map.Size(); ++i) {
    if (!text.empty()) text += ' ';
    text += map.EntryAt(i).hash == 0 ? std::string("-") : std::to_string(map.EntryAt(i).key);
  }
  return text;
}

// Robin Hood invariant: a probe never passes an entry nearer its home than the probe is, so an
// entry after an empty one is at home and distances rise by at most one from entry to entry.
void ExpectRobinHoodOrder(const Int64Map& map) {
  for (int32_t i = 0; i < map.Size(); ++i) {
    if (map.EntryAt(i).hash == 0) continue;
    // Adding the size before subtracting keeps entry 0 from going negative; its predecessor is the
    // last entry, as probes wrap around.
    const int32_t before = (i + map.Size() - 1) & map.Mask();
    const int32_t limit = map.EntryAt(before).hash == 0 ? 0 : map.ProbeDistance(before) + 1;
    EXPECT_LE(map.ProbeDistance(i), limit) << "entry " << i << " of " << Layout(map);
  }
}

// -2 + 1 is 0xFFFFFFFF, which without its sign bit is 0x7FFFFFFF, the same hash as for key
// 0x7FFFFFFE. Equal hashes therefore do not mean equal keys, and only the key itself can tell them
// apart.
TEST(CHashMapTest, HashIsKeyPlusOneWithoutTheSignBit) {
  EXPECT_EQ(CHashKeyTraits<int32_t>::Hash(0), 1u);
  EXPECT_EQ(CHashKeyTraits<int32_t>::Hash(7), 8u);
  EXPECT_EQ(CHashKeyTraits<int32_t>::Hash(0x7FFFFFFE), 0x7FFFFFFFu);
  EXPECT_EQ(CHashKeyTraits<int32_t>::Hash(-2), 0x7FFFFFFFu);
}

TEST(CHashMapTest, NewMapOfEightHasThresholdSix) {
  const Int64Map map(8);
  EXPECT_EQ(map.Size(), 8);
  EXPECT_EQ(map.Mask(), 7);
  // 8 * 0.8 = 6.4, cut down to 6.
  EXPECT_EQ(map.Threshold(), 6);
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.Find(3), -1);
}

// Keys 0, 8 and 16 share home 1 (hashes 1, 9, 17); key 1 has home 2. The late key 16 travels
// farther than key 1 stands from its home, so it takes key 1's place and key 1 moves on.
TEST(CHashMapTest, RobinHoodDisplacesTheEntryNearerItsHome) {
  Int64Map map(8);
  map.Insert(0, 100);
  map.Insert(8, 108);
  map.Insert(1, 101);
  EXPECT_EQ(Layout(map), "- 0 8 1 - - - -");
  map.Insert(16, 116);
  EXPECT_EQ(Layout(map), "- 0 8 16 1 - - -");
  for (const int32_t key : {0, 8, 16, 1}) {
    const int32_t index = map.Find(key);
    ASSERT_GE(index, 0) << key;
    EXPECT_EQ(map.EntryAt(index).value, 100 + key);
  }
  EXPECT_EQ(map.Find(24), -1) << "same home, never inserted";
  // Key 2 starts at entry 3, passes 16 and 1, which each stand 2 from home, and ends at the empty
  // entry 5.
  EXPECT_EQ(map.Find(2), -1) << "home 3 is taken by a farther entry";
  ExpectRobinHoodOrder(map);
}

TEST(CHashMapTest, ProbesWrapAroundTheEnd) {
  Int64Map map(8);
  map.Insert(6, 6);    // home 7
  map.Insert(14, 14);  // home 7, wraps to 0
  map.Insert(22, 22);  // home 7, wraps to 1
  EXPECT_EQ(Layout(map), "14 22 - - - - - 6");
  // The distance wraps like the probe: (1 - 7) & 7 = 2.
  EXPECT_EQ(map.ProbeDistance(1), 2);
  EXPECT_EQ(map.Find(22), 1);
}

TEST(CHashMapTest, GrowsBeforeItIsMoreThanEightyPercentFull) {
  struct Case {
    int inserts;
    int32_t size;
  };
  // Size 8 holds 7 (the eighth insert finds count 7 above threshold 6), 16 holds 13, 32 holds 26.
  const Case cases[] = {{6, 8}, {7, 8}, {8, 16}, {13, 16}, {14, 32}, {26, 32}, {27, 64}};
  // The threshold is tested before the new entry goes in, so a size holds one entry more than its
  // threshold: 16 * 0.8 gives 12 and room for 13, 32 * 0.8 gives 25 and room for 26.
  for (const Case& c : cases) {
    Int64Map map(8);
    for (int key = 0; key < c.inserts; ++key) map.Insert(key * 37, key);
    EXPECT_EQ(map.Size(), c.size) << c.inserts << " inserts";
    EXPECT_EQ(map.Count(), c.inserts);
    EXPECT_EQ(map.Threshold(), static_cast<int32_t>(static_cast<float>(c.size) * 0.8f));
    // A larger mask gives many keys a new home, so each one is looked up again after the growth.
    for (int key = 0; key < c.inserts; ++key) {
      const int32_t index = map.Find(key * 37);
      ASSERT_GE(index, 0) << "key " << key * 37 << " after " << c.inserts << " inserts";
      EXPECT_EQ(map.EntryAt(index).value, key);
    }
    ExpectRobinHoodOrder(map);
  }
}

// Count() is thus only an upper bound on the stored entries once a key was inserted twice. Code
// that walks up to Count() with GetNthEntry has to expect null.
TEST(CHashMapTest, InsertingAKeyTwiceKeepsTheNewerValueButCountsTwice) {
  Int64Map map(8);
  map.Insert(5, 1);
  map.Insert(5, 2);
  EXPECT_EQ(Layout(map), "- - - - - - 5 -");
  EXPECT_EQ(map.EntryAt(map.Find(5)).value, 2);
  EXPECT_EQ(map.Count(), 2);
  int32_t key = -1;
  ASSERT_NE(map.GetNthEntry(0, &key), nullptr);
  EXPECT_EQ(key, 5);
  EXPECT_EQ(map.GetNthEntry(1, &key), nullptr) << "count says 2, storage holds one entry";
}

TEST(CHashMapTest, NextAndGetNthEntryWalkStorageOrder) {
  Int64Map map(8);
  // Stored as "- 40 0 17 3 - - -": 40 and 0 share home 1, and 0 pushes 17 from its home 2 to entry
  // 3. The walk gives 40, 0, 17, 3, which is not the order of insertion.
  for (const int32_t key : {40, 3, 17, 0}) map.Insert(key, key * 10);
  std::vector<int32_t> walked;
  int32_t cursor = 0;
  int32_t key = 0;
  while (int64_t* value = map.Next(&cursor, &key)) {
    EXPECT_EQ(*value, key * 10);
    walked.push_back(key);
  }
  std::vector<int32_t> stored;
  for (int32_t i = 0; i < map.Size(); ++i) {
    if (map.EntryAt(i).hash != 0) stored.push_back(map.EntryAt(i).key);
  }
  EXPECT_EQ(walked, stored);
  ASSERT_EQ(walked.size(), 4u);
  for (int n = 0; n < 4; ++n) {
    int64_t* const value = map.GetNthEntry(n, &key);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(key, walked[n]);
    *value = -1;  // the pointer addresses the stored value
    EXPECT_EQ(map.EntryAt(map.Find(walked[n])).value, -1);
  }
  EXPECT_EQ(map.GetNthEntry(4, &key), nullptr);
  EXPECT_EQ(map.GetNthEntry(-1, &key), nullptr);
  EXPECT_EQ(map.Next(&cursor, &key), nullptr) << "stays at the end";
}

TEST(CHashMapTest, ManyRandomKeysAgreeWithStdMap) {
  std::mt19937 random(12345);
  // The top value 0x7FFFFFFF is left out: plus one and without the sign bit it would hash to 0,
  // which marks an empty entry.
  std::uniform_int_distribution<int32_t> keys(0, 0x7FFFFFFE);
  Int64Map map(8);
  std::map<int32_t, int64_t> reference;
  for (int i = 0; i < 5000; ++i) {
    const int32_t key = i % 7 == 0 ? i : keys(random);  // some small, dense keys too
    map.Insert(key, i);
    reference[key] = i;
  }
  ExpectRobinHoodOrder(map);
  for (const auto& [key, value] : reference) {
    const int32_t index = map.Find(key);
    ASSERT_GE(index, 0) << key;
    EXPECT_EQ(map.EntryAt(index).value, value);
  }
  // Occupied entries are counted by walking, since Count() would include a random key drawn twice
  // two times.
  int32_t cursor = 0;
  size_t occupied = 0;
  while (map.Next(&cursor, nullptr) != nullptr) ++occupied;
  EXPECT_EQ(occupied, reference.size());
  for (int i = 0; i < 2000; ++i) {
    const int32_t key = keys(random);
    if (reference.count(key) == 0) {
      EXPECT_EQ(map.Find(key), -1) << key;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// CHash

struct Tracked {
  explicit Tracked(int id, int* deaths) : id(id), deaths(deaths) {}
  // The counter lives outside the object, so it can still be read once the object is gone.
  virtual ~Tracked() { ++*deaths; }
  int id;
  int* deaths;
};

// Also checks the end state: an iterator that has run out has bucket -1 and no node.
std::vector<int> WalkIds(const CHash<Tracked>& hash) {
  std::vector<int> ids;
  CHashIterator<Tracked> it;
  for (Tracked* value = it.Begin(&hash); value != nullptr; value = it.Next()) ids.push_back(value->id);
  EXPECT_EQ(it.bucket, -1);
  EXPECT_EQ(it.node, nullptr);
  return ids;
}

class CHashTest : public ::testing::Test {
 protected:
  // Values live in the fixture; the table only points at them unless a test disposes of them.
  Tracked* Make(int id) {
    // The vector may move its unique_ptrs as it grows, but the objects stay where they are, so
    // pointers given out earlier remain valid.
    owned.push_back(std::make_unique<Tracked>(id, &deaths));
    return owned.back().get();
  }
  int deaths = 0;
  // Declared after deaths and so destroyed before it: the destructors of the values still write to
  // that counter.
  std::vector<std::unique_ptr<Tracked>> owned;
};

TEST_F(CHashTest, BucketsKeepInsertionOrderAndIterationGoesBucketByBucket) {
  CHash<Tracked> hash(4);
  // Keys 5, 1 and 9 share bucket 1; 2 is in bucket 2; 4 in bucket 0.
  for (const int key : {5, 2, 1, 9, 4}) hash.Insert(key, Make(key));
  EXPECT_EQ(hash.Count(), 5);
  EXPECT_EQ(hash.BucketAt(1).first->key, 5);
  EXPECT_EQ(hash.BucketAt(1).last->key, 9);
  // Bucket 0 holds 4, bucket 1 holds 5, 1, 9 in the order they were inserted, and bucket 2 holds
  // 2.
  EXPECT_EQ(WalkIds(hash), (std::vector<int>{4, 5, 1, 9, 2}));
  EXPECT_EQ(hash.Find(9)->id, 9);
  EXPECT_EQ(hash.Find(13), nullptr) << "bucket 1, absent key";
}

TEST_F(CHashTest, DuplicateKeysFindAndRemoveTheOlderNode) {
  CHash<Tracked> hash(8);
  Tracked* const older = Make(1);
  Tracked* const newer = Make(2);
  hash.Insert(100, older);
  hash.Insert(100, newer);
  EXPECT_EQ(hash.Find(100), older);
  EXPECT_TRUE(hash.Remove(100, HASH_KEEP));
  EXPECT_EQ(hash.Find(100), newer);
  EXPECT_EQ(hash.Count(), 1);
  EXPECT_TRUE(hash.Detach(100));
  EXPECT_FALSE(hash.Detach(100));
  // An absent key must leave every value alone even in this mode; both values belong to the
  // fixture, which deletes them later.
  EXPECT_FALSE(hash.Remove(100, HASH_DELETE));
  EXPECT_EQ(hash.Count(), 0);
  EXPECT_EQ(deaths, 0) << "keep and detach never touch the value";
}

// The mode must fit how the value was made: HASH_DELETE for new, HASH_DESTRUCT_FREE for an object
// built inside a MEM_ALLOC block, HASH_FREE for a block without a live object. The table cannot
// tell them apart, so the caller has to choose.
TEST_F(CHashTest, RemoveDisposesByMode) {
  CHash<Tracked> hash(8);
  int deleted = 0;
  hash.Insert(1, new Tracked(1, &deleted));
  EXPECT_TRUE(hash.Remove(1, HASH_DELETE));
  EXPECT_EQ(deleted, 1);

  int destructed = 0;
  void* const block = MEM_ALLOC(sizeof(Tracked));
  hash.Insert(2, new (block) Tracked(2, &destructed));
  EXPECT_TRUE(hash.Remove(2, HASH_DESTRUCT_FREE));
  EXPECT_EQ(destructed, 1);

  // No constructor ran on this block, so calling its virtual destructor would read an unset table
  // pointer.
  hash.Insert(3, static_cast<Tracked*>(MEM_ALLOC(sizeof(Tracked))));
  EXPECT_TRUE(hash.Remove(3, HASH_FREE));  // a plain block: released, no destructor

  hash.Insert(4, nullptr);
  EXPECT_TRUE(hash.Remove(4, HASH_DELETE)) << "a null value is skipped";
  EXPECT_EQ(hash.Count(), 0);
}

// Values whose destructor takes themselves out of the table, as instances leave the id table.
struct SelfRemoving : Tracked {
  SelfRemoving(int id, int* deaths, CHash<SelfRemoving>* table, int* found)
      : Tracked(id, deaths), table(table), found(found) {}
  ~SelfRemoving() override {
    // Detach succeeds only while the table still holds the id. Clear has to unlink a node before
    // it deletes the value; otherwise this call would change the chain that Clear is working on.
    if (table->Detach(id)) ++*found;
  }
  CHash<SelfRemoving>* table;
  int* found;
};

TEST_F(CHashTest, ClearDeletesEveryValueAndLeavesCountZero) {
  CHash<SelfRemoving> hash(512);
  int found = 0;
  // 600 consecutive ids in 512 buckets put two nodes in 88 of them, so Clear also has to empty
  // chains longer than one.
  for (int id = 100000; id < 100600; ++id) hash.Insert(id, new SelfRemoving(id, &deaths, &hash, &found));
  hash.Clear(HASH_DELETE);
  EXPECT_EQ(deaths, 600);
  EXPECT_EQ(found, 0) << "a value being disposed of is already out of the table";
  EXPECT_EQ(hash.Count(), 0);
  CHashIterator<SelfRemoving> it;
  EXPECT_EQ(it.Begin(&hash), nullptr);
}

TEST_F(CHashTest, SeekOnAnEmptyTableEnds) {
  CHash<Tracked> hash(16);
  CHashIterator<Tracked> it;
  EXPECT_EQ(it.Begin(&hash), nullptr);
  EXPECT_EQ(it.bucket, -1);
  EXPECT_EQ(it.node, nullptr);
  // Asking again after the end is allowed and gives null once more.
  EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(CHashTest, SeekStartsFromTheIteratorsBucket) {
  CHash<Tracked> hash(8);
  hash.Insert(1, Make(1));
  hash.Insert(6, Make(6));
  CHashIterator<Tracked> it;
  // The fields are set by hand because Begin would start at the first bucket and return value 1.
  // Seek looks from bucket 2 onwards and stops at bucket 6.
  it.table = &hash;
  it.bucket = 2;
  Tracked* const value = it.Seek();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->id, 6);
  EXPECT_EQ(it.bucket, 6);
  EXPECT_EQ(it.Next(), nullptr);
  EXPECT_EQ(it.bucket, -1);
}

TEST_F(CHashTest, NegativeKeysUseTheirLowBits) {
  CHash<Tracked> hash(8);
  // -3 ends in the bits 101, so -3 & 7 = 5. A remainder would give -3, which is no bucket index.
  hash.Insert(-3, Make(-3));  // bucket 5
  hash.Insert(5, Make(5));
  EXPECT_EQ(hash.BucketAt(5).first->key, -3);
  EXPECT_EQ(hash.Find(-3)->id, -3);
  EXPECT_TRUE(hash.Remove(-3, HASH_KEEP));
  EXPECT_EQ(hash.Find(5)->id, 5);
}

}  // namespace
