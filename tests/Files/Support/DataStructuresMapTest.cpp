// Maps: iteration in CRC-32 bucket order, key identity by hash and comparison, the walks by
// key, copies, bucket counts and the older pair format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Support/DataStructuresTestSupport.h"

using namespace ds_test;

namespace {

class DataStructuresMapTest : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override { ReleaseAllContainers(); }
  ConsoleRecorder console;
};

// Two different texts with one CRC-32 (0x0417E889 in the map's form).
constexpr const char* kCollidingA = "uejgtcuo";
constexpr const char* kCollidingB = "iiwucoup";

// Keys in iteration order, each as its text (strings) or its description.
std::string Order(const CDS_Map& map) {
  std::string order;
  map.ForEach([&order](const DsMapPair& pair) {
    if (!order.empty()) order += ",";
    order += pair.key.Kind() == VALUE_STRING ? std::string(pair.key.str->text) : Describe(pair.key);
  });
  return order;
}

std::string ValueOf(const CDS_Map& map, const ScriptValue& key) {
  const DsMapPair* const pair = map.Find(key);
  return pair ? Describe(pair->value) : "absent";
}

TEST_F(DataStructuresMapTest, KeysHashByCrc32) {
  const struct {
    const char* text;
    uint32_t hash;
  } cases[] = {{"a", 0x174841BCu}, {"b", 0x8E411006u},         {"c", 0xF9462090u},
               {"", 0xFFFFFFFFu},  {kCollidingA, 0x0417E889u}, {kCollidingB, 0x0417E889u}};
  for (const auto& c : cases) EXPECT_EQ(DsMap_HashKey(*Held(c.text)), c.hash) << c.text;
  // Numbers hash as doubles, so 5, the int32 5 and the int64 5 share a hash; undefined is 0.
  EXPECT_EQ(DsMap_HashKey(Int32(5)), DsMap_HashKey(Real(5)));
  EXPECT_EQ(DsMap_HashKey(Int64(5)), DsMap_HashKey(Real(5)));
  EXPECT_EQ(DsMap_HashKey(Undefined()), 0u);
}

TEST_F(DataStructuresMapTest, IterationFollowsTheBuckets) {
  const struct {
    int32_t buckets;
    std::vector<const char*> inserted;
    const char* order;
  } cases[] = {
      {4096, {"a", "b", "c"}, "b,c,a"},
      {4096, {"c", "a", "b"}, "b,c,a"},
      {16, {"a", "b", "c"}, "c,b,a"},
      {16, {"b", "a", "c"}, "c,b,a"},
      // One bucket: insertion order.
      {1, {"b", "c", "a"}, "b,c,a"},
  };
  for (const auto& c : cases) {
    CDS_Map map(c.buckets);
    for (const char* key : c.inserted) map.Add(*Held(key), Real(1));
    EXPECT_EQ(Order(map), c.order) << c.buckets << " buckets";
    const std::string text = map.WriteToString();
    CDS_Map back(c.buckets);
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(Order(back), c.order) << "read back, " << c.buckets << " buckets";
  }
}

TEST_F(DataStructuresMapTest, AddReplaceAndSet) {
  CDS_Map map;
  Held a("a");
  Held b("b");
  EXPECT_TRUE(map.Add(*a, Real(1)));
  EXPECT_FALSE(map.Add(*a, Real(2)));  // the first wins
  EXPECT_EQ(ValueOf(map, *a), "real 1");
  EXPECT_TRUE(map.Replace(*a, Real(2)));
  EXPECT_EQ(ValueOf(map, *a), "real 2");
  EXPECT_FALSE(map.Replace(*b, Real(3)));  // added
  EXPECT_EQ(ValueOf(map, *b), "real 3");

  Held out;
  map.Set(*a, Real(4), out.get());
  EXPECT_EQ(Describe(*out), "real 2");
  map.Set(*Held("c"), Real(5), out.get());
  EXPECT_EQ(Describe(*out), "real 5");
  EXPECT_EQ(map.Size(), 3);

  // 5, the int32 5 and the int64 5 are one key; Set gives the pair the newer key.
  EXPECT_TRUE(map.Add(Real(5), *Held("five")));
  EXPECT_FALSE(map.Add(Int32(5), Real(0)));
  EXPECT_TRUE(map.Exists(Int64(5)));
  map.Set(Int32(5), Real(6), nullptr);
  EXPECT_EQ(Describe(map.Find(Real(5))->key), "int32 5");
  EXPECT_EQ(map.Size(), 4);
  EXPECT_TRUE(map.Delete(Int64(5)));
  EXPECT_FALSE(map.Delete(Int64(5)));
  EXPECT_EQ(map.Size(), 3);
}

// Keys are compared, not only hashed: two texts of one hash never overwrite or delete each
// other, whichever of them came first.
TEST_F(DataStructuresMapTest, KeysWithOneHashStayApart) {
  Held first(kCollidingA);
  Held second(kCollidingB);
  CDS_Map map;
  EXPECT_TRUE(map.Add(*first, Real(1)));
  EXPECT_TRUE(map.Add(*second, Real(2)));
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(ValueOf(map, *first), "real 1");
  EXPECT_EQ(ValueOf(map, *second), "real 2");

  map.Set(*second, Real(20), nullptr);
  EXPECT_EQ(ValueOf(map, *first), "real 1");
  EXPECT_EQ(ValueOf(map, *second), "real 20");
  EXPECT_EQ(Describe(map.Find(*first)->key), std::string("string \"") + kCollidingA + "\"");

  EXPECT_TRUE(map.Delete(*second));
  EXPECT_EQ(ValueOf(map, *first), "real 1");
  EXPECT_EQ(ValueOf(map, *second), "absent");

  // Set of a new key that shares a hash with a present one adds a pair.
  map.Set(*second, Real(3), nullptr);
  EXPECT_EQ(map.Size(), 2);
  EXPECT_TRUE(map.Delete(*first));
  EXPECT_EQ(ValueOf(map, *second), "real 3");
}

TEST_F(DataStructuresMapTest, WalksByKey) {
  CDS_Map map(16);
  for (const char* key : {"a", "b", "c"}) map.Add(*Held(key), Real(1));  // order c, b, a
  Held a("a");
  Held b("b");
  Held c("c");
  const auto keyText = [](const DsMapPair* pair) {
    return pair ? std::string(pair->key.str->text) : std::string("null");
  };
  const struct {
    const char* what;
    const DsMapPair* found;
    const char* expected;
  } cases[] = {
      {"first", map.FindFirst(), "c"},
      {"last", map.FindLast(), "a"},
      {"next of c", map.FindNext(*c), "b"},
      {"next of b", map.FindNext(*b), "a"},
      {"next of the last", map.FindNext(*a), "null"},
      {"next of an absent key", map.FindNext(*Held("z")), "null"},
      {"next of an absent real", map.FindNext(Real(3)), "null"},
      {"previous of a", map.FindPrevious(*a), "b"},
      {"previous of the first", map.FindPrevious(*c), "null"},
      {"previous of an absent key", map.FindPrevious(*Held("z")), "null"},
  };
  for (const auto& cs : cases) EXPECT_EQ(keyText(cs.found), cs.expected) << cs.what;

  // Deleting the pair a walk stands on ends the walk.
  map.Delete(*b);
  EXPECT_EQ(map.FindNext(*b), nullptr);

  // Walks by key of non-string keys compare every pair in order.
  CDS_Map numbers(16);
  for (int i = 0; i < 5; ++i) numbers.Add(Real(i), Real(i));
  int walked = 0;
  for (const DsMapPair* pair = numbers.FindFirst(); pair; pair = numbers.FindNext(pair->key)) ++walked;
  EXPECT_EQ(walked, 5);
  EXPECT_EQ(numbers.FindPrevious(numbers.FindFirst()->key), nullptr);
}

// The walks skip empty buckets by their occupancy bits: over bucket counts that end inside a
// word of bits or span many, after pairs are deleted (emptying buckets) and after a clear, every
// walk still gives the order of (bucket, insertion).
TEST_F(DataStructuresMapTest, WalksSkipEmptyBucketsInEveryShape) {
  for (const int32_t buckets : {4096, 100, 64, 1}) {
    CDS_Map map(buckets);
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back("key" + std::to_string(i * 7919));
    const auto expected = [&](const std::vector<std::string>& present) {
      std::vector<std::string> order = present;
      std::stable_sort(order.begin(), order.end(), [&](const std::string& x, const std::string& y) {
        return (DsMap_HashKey(*Held(x.c_str())) & (buckets - 1)) < (DsMap_HashKey(*Held(y.c_str())) & (buckets - 1));
      });
      return order;
    };
    const auto check = [&](const std::vector<std::string>& present, const char* stage) {
      const std::vector<std::string> order = expected(present);
      std::vector<std::string> forward;
      for (const DsMapPair* pair = map.FindFirst(); pair; pair = map.FindNext(pair->key))
        forward.push_back(pair->key.str->text);
      std::vector<std::string> backward;
      for (const DsMapPair* pair = map.FindLast(); pair; pair = map.FindPrevious(pair->key))
        backward.insert(backward.begin(), pair->key.str->text);
      std::vector<std::string> visited;
      map.ForEach([&visited](const DsMapPair& pair) { visited.push_back(pair.key.str->text); });
      EXPECT_EQ(forward, order) << buckets << " buckets, " << stage;
      EXPECT_EQ(backward, order) << buckets << " buckets, " << stage;
      EXPECT_EQ(visited, order) << buckets << " buckets, " << stage;
      for (const std::string& key : present) EXPECT_TRUE(map.Exists(*Held(key.c_str()))) << key;
      CDS_Map copy(buckets);
      copy.Copy(&map);
      EXPECT_EQ(Order(copy), Order(map)) << buckets << " buckets, " << stage;
    };
    for (const std::string& key : keys) map.Add(*Held(key.c_str()), Real(1));
    check(keys, "filled");
    std::vector<std::string> kept;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (k % 3 == 0) {
        kept.push_back(keys[k]);
      } else {
        EXPECT_TRUE(map.Delete(*Held(keys[k].c_str())));
        EXPECT_FALSE(map.Exists(*Held(keys[k].c_str())));
      }
    }
    check(kept, "two in three deleted");
    map.Clear();
    EXPECT_EQ(map.FindFirst(), nullptr);
    EXPECT_EQ(map.FindLast(), nullptr);
    EXPECT_FALSE(map.Exists(*Held(keys[0].c_str())));
    for (const std::string& key : kept) map.Add(*Held(key.c_str()), Real(2));
    check(kept, "cleared and filled again");
  }
}

TEST_F(DataStructuresMapTest, CopiesKeepTheirOwnBucketCount) {
  CDS_Map source;
  for (const char* key : {"a", "b", "c"}) source.Add(*Held(key), *Held(key));
  CDS_Map small(16);
  small.Add(*Held("old"), Real(0));
  small.Copy(&source);
  EXPECT_EQ(small.BucketCount(), 16);
  EXPECT_EQ(Order(small), "c,b,a");
  EXPECT_EQ(ValueOf(small, *Held("b")), "string \"b\"");
  EXPECT_EQ(ValueOf(small, *Held("old")), "absent");
  // Onto itself: the pairs stay.
  source.Copy(&source);
  EXPECT_EQ(Order(source), "b,c,a");
  EXPECT_EQ(ValueOf(source, *Held("a")), "string \"a\"");
}

TEST_F(DataStructuresMapTest, BucketCountsOfZeroOrLessAreRefused) {
  const struct {
    int32_t asked;
    int32_t made;
  } cases[] = {{16, 16}, {1, 1}, {0, 4096}, {-5, 4096}, {INT32_MAX, 4096}};
  for (const auto& c : cases) {
    CDS_Map map(c.asked);
    EXPECT_EQ(map.BucketCount(), c.made) << c.asked;
    map.Add(*Held("k"), Real(1));
    EXPECT_TRUE(map.Exists(*Held("k"))) << c.asked;
  }
}

TEST_F(DataStructuresMapTest, OlderPairFormat) {
  CDS_Map map;
  map.Add(*Held("stale"), Real(0));
  ASSERT_TRUE(map.ReadFromString("1:61:3FF0000000000000,2:3FF0000000000000:6263", false));
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(ValueOf(map, *Held("a")), "real 1");
  EXPECT_EQ(ValueOf(map, Real(1)), "string \"bc\"");
  EXPECT_EQ(ValueOf(map, *Held("stale")), "absent");

  // A repeated key gives two pairs, and Find finds the older.
  ASSERT_TRUE(map.ReadFromString("1:61:3FF0000000000000,1:61:4000000000000000", false));
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(ValueOf(map, *Held("a")), "real 1");

  // Digits past the 16th of a real are passed over; a missing tail reads as zero bytes.
  ASSERT_TRUE(map.ReadFromString("0:4000000000000000FFFF:3FF0,3:62", false));
  EXPECT_EQ(ValueOf(map, Real(2)), "real 1");
  EXPECT_EQ(ValueOf(map, *Held("b")), "string \"\"");

  EXPECT_FALSE(map.ReadFromString("x", false));
  EXPECT_FALSE(map.ReadFromString(nullptr, false));
  EXPECT_TRUE(map.Empty());
}

TEST_F(DataStructuresMapTest, TextWithARepeatedKeyKeepsTheFirst) {
  // Tag 402, count 2, "a" -> 1, "a" -> 2.
  const char text[] =
      "92010000"
      "02000000"
      "01000000"
      "01000000"
      "61"
      "00000000"
      "000000000000F03F"
      "01000000"
      "01000000"
      "61"
      "00000000"
      "0000000000000040";
  CDS_Map map;
  ASSERT_TRUE(map.ReadFromString(text, false));
  EXPECT_EQ(map.Size(), 1);
  EXPECT_EQ(ValueOf(map, *Held("a")), "real 1");
}

TEST_F(DataStructuresMapTest, ClearingDestroysMarkedValuesDeletingDoesNot) {
  const int32_t parentHandle = g_DsMapTable.Allocate();
  auto* const parent = new CDS_Map;
  g_DsMapTable.slots[parentHandle] = parent;
  const int32_t listHandle = g_DsListTable.Allocate();
  g_DsListTable.slots[listHandle] = new CDS_List;
  const int32_t childHandle = g_DsMapTable.Allocate();
  g_DsMapTable.slots[childHandle] = new CDS_Map;
  ScriptValue list = Real(listHandle);
  list.kind = DS_NESTED_LIST;
  ScriptValue child = Real(childHandle);
  child.kind = DS_NESTED_MAP;
  parent->Add(*Held("list"), list);
  parent->Add(*Held("map"), child);
  parent->Delete(*Held("list"));
  EXPECT_TRUE(DS_Exists(listHandle, DS_TYPE_LIST));
  g_DsMapTable.Release(parentHandle);
  EXPECT_FALSE(DS_Exists(childHandle, DS_TYPE_MAP));
  EXPECT_TRUE(DS_Exists(listHandle, DS_TYPE_LIST));
}

}  // namespace
