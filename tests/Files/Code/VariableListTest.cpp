/*
 * Checks the variable list: nodes keyed by id, name or value, chained in buckets chosen by the low
 * six bits of the hash. The first tests cover look-ups, counted string references, the free list,
 * the shape stamp and copying. The save tests write a list as a count followed by names and
 * values, then load it back, also with unknown names and wrong counts. The last tests run the same
 * steps on lists with and without a name index and compare them with a plain walk of the buckets.
 * Free nodes, the shape stamp, the options and the out-of-range flags are shared by the whole
 * program, so tests set them, reset them or compare them with an earlier reading.
 */
#include "Files/Code/VariableList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Crc32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Variable.h"
#include "Files/Options/GameOptions.h"
#include "Platform/MemoryManager.h"
#include "Support/LogCapture.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Int32;
using value_test::Real;
using value_test::String;
using value_test::Undefined;

// Counts by walking the chains, without using the list's own counter, so comparing it with Count()
// shows whether the two have drifted apart.
int NodeCount(const CVariableList& list) {
  int count = 0;
  for (int bucket = 0; bucket < CVariableList::kBucketCount; ++bucket) {
    for (CVariableNode* node = list.BucketHead(bucket); node != nullptr; node = node->chain) ++count;
  }
  return count;
}

TEST(VariableListTest, GetByIdOfAnAbsentIdDependsOnTheUninitialisedOption) {
  CVariableList list;
  ScriptValue out = Undefined();
  // Both flags start raised, so the checks below see the look-up clear them and not merely leave
  // them alone.
  g_ArrayOutOfRange.failed = 1;
  g_ArrayOutOfRange.notFound = 1;
  EXPECT_TRUE(list.GetById(100007, kArrayNoIndex, &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 0.0);
  EXPECT_EQ(g_ArrayOutOfRange.failed, 0);
  EXPECT_EQ(g_ArrayOutOfRange.notFound, 0);

  // The option is global, so it is put back to 0 right after the one call that needs it.
  Option_SetFlags(OPTION_UNINITIALISED_VARIABLES_ARE_ERRORS);
  // The call fails but still writes a real to out, and the check below pins that value down.
  EXPECT_FALSE(list.GetById(100007, kArrayNoIndex, &out));
  Option_SetFlags(0);
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  // The double is compared by its bits, which demands the exact value. The memcpy reads them
  // without breaking the aliasing rules.
  uint64_t bits = 0;
  std::memcpy(&bits, &out.real, sizeof(bits));
  EXPECT_EQ(bits, 0x41678C29DCCCCCCDull);
}

TEST(VariableListTest, SetByIdCreatesOneNodeAndReusesIt) {
  CVariableList list;
  const ScriptValue three = Real(3.0);
  EXPECT_TRUE(list.SetById(100070, kArrayNoIndex, &three));
  CVariableNode* const node = list.FindById(100070);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(node->key.Kind(), VALUE_INT32);
  // For an id key the hash is its low six bits: 100070 is 1563 x 64 + 38, so the node carries 38.
  EXPECT_EQ(node->hash, 100070u & 63u);
  EXPECT_EQ(list.Newest(), node);

  const ScriptValue four = Real(4.0);
  EXPECT_TRUE(list.SetById(100070, kArrayNoIndex, &four));
  EXPECT_EQ(list.Count(), 1);
  // The second write must change the value inside the same node, since callers may hold on to the
  // pointer.
  EXPECT_EQ(list.FindById(100070), node);
  ScriptValue out = Undefined();
  EXPECT_TRUE(list.GetById(100070, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 4.0);

  // One cell of an array variable.
  const ScriptValue seven = Real(7.0);
  // One number carries both indices, row times the stride plus column, so this is cell [2, 1].
  EXPECT_TRUE(list.SetById(100071, 2 * kArrayRowStride + 1, &seven));
  EXPECT_TRUE(list.GetById(100071, 2 * kArrayRowStride + 1, &out));
  EXPECT_EQ(out.real, 7.0);
  // Here the variable exists and only the cell is missing. Unlike the absent id above, that fails
  // without the option being set, and it raises the failed flag.
  EXPECT_FALSE(list.GetById(100071, 5, &out)) << "a missing cell";
  EXPECT_EQ(g_ArrayOutOfRange.failed, 1);
  EXPECT_TRUE(list.ContainsId(100071));
  EXPECT_FALSE(list.ContainsId(100072));
}

// Two names whose CRC-32 values agree in the low 6 bits, found by search.
std::pair<std::string, std::string> SameBucketNames() {
  // Holds the first name met for each value of the low six bits; an empty string marks a value not
  // met yet.
  std::vector<std::string> seen(CVariableList::kBucketCount);
  // Needs no upper bound: there are only 64 values of the low six bits, so the 65th name at the
  // latest repeats one.
  for (int i = 0;; ++i) {
    const std::string name = "var" + std::to_string(i);
    std::string& first = seen[CRC32_String(name.c_str()) & 63];
    if (!first.empty()) return {first, name};
    first = name;
  }
}

TEST(VariableListTest, NamesSharingABucketAreBothFound) {
  const auto [first, second] = SameBucketNames();
  // The whole hashes must differ, or the test would not show that names sharing only a bucket are
  // told apart.
  ASSERT_NE(CRC32_String(first.c_str()), CRC32_String(second.c_str()));
  CVariableList list;
  CVariableNode* const a = CVariableList::NewNamedNode(first.c_str());
  CVariableNode* const b = CVariableList::NewNamedNode(second.c_str());
  list.InsertNode(a);
  list.InsertNode(b);
  EXPECT_EQ(a->hash & 63, b->hash & 63);
  EXPECT_EQ(list.BucketHead(a->hash & 63), b) << "new nodes go first";
  EXPECT_EQ(list.FindByName(first.c_str()), a);
  EXPECT_EQ(list.FindByName(second.c_str()), b);
  // An absent name and a null name both give a null node.
  EXPECT_EQ(list.FindByName("absent"), nullptr);
  EXPECT_EQ(list.FindByName(nullptr), nullptr);
  EXPECT_EQ(a->value.Kind(), VALUE_REAL);
  EXPECT_EQ(b->second, a) << "the second link names the node inserted before";
}

TEST(VariableListTest, FindByValueComparesWithinTheEpsilon) {
  CVariableList list;
  const ScriptValue two = Real(2.0);
  // A value node takes its key from a script value, so reals and strings can be keys in the same
  // list.
  CVariableNode* const real = CVariableList::NewValueNode(&two);
  list.InsertNode(real);
  ScriptValue name = String("key");
  const ScriptValue payload = Real(9.0);
  CVariableNode* const text = CVariableList::NewValueNode(&name, &payload);
  list.InsertNode(text);
  EXPECT_EQ(name.str->refCount, 2) << "the key is a counted copy";

  // Differs from 2.0 by 1e-12, which a double can still tell apart, so an exact comparison would
  // miss the node. The 2.5 below lies outside the tolerance.
  const ScriptValue near = Real(2.0 + 1e-12);
  EXPECT_EQ(list.FindByValue(&near), real);
  const ScriptValue far = Real(2.5);
  EXPECT_EQ(list.FindByValue(&far), nullptr);
  // Built separately from the key, so the match has to come from the text.
  ScriptValue same = String("key");
  EXPECT_EQ(list.FindByValue(&same), text);
  EXPECT_EQ(text->value.real, 9.0);
  ScriptValue_FreeToUndefined(&same);
  // Clearing must give back the key's reference, which takes the count from 2 to 1 and leaves name
  // as the only owner.
  list.Clear();
  EXPECT_EQ(name.str->refCount, 1);
  ScriptValue_FreeToUndefined(&name);
}

TEST(VariableListTest, NodesLeavingAListAreReused) {
  CVariableList list;
  CVariableNode* const node = CVariableList::NewIdNode(100001);
  list.InsertNode(node);
  ScriptValue text = String("x");
  // The assignment counts a second reference. Removing the node releases it, which is why the
  // count is expected to be 1 afterwards.
  node->value = text;
  // The free list serves every list in the program, so its size is compared with this reading and
  // not with a fixed number.
  const int32_t freeBefore = CVariableList::FreeNodeCount();
  list.RemoveNode(node);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FindById(100001), nullptr);
  EXPECT_EQ(list.Newest(), nullptr);
  EXPECT_EQ(CVariableList::FreeNodeCount(), freeBefore + 1);
  // The node can still be read after its removal because it went to the free list; its value has
  // already been released there.
  EXPECT_EQ(node->value.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(text.str->refCount, 1);
  list.RemoveNode(node);  // not in the list: nothing happens
  EXPECT_EQ(CVariableList::FreeNodeCount(), freeBefore + 1);
  EXPECT_EQ(CVariableList::NewIdNode(5), node) << "taken from the free list";
  // This node was never inserted, so no list will release it and the test hands it back itself.
  CVariableList::FreeNode(node);
  ScriptValue_FreeToUndefined(&text);
}

// Look-ups keep node pointers while the shape stamp stands still: every insert, removal and
// clear moves it on; writing a node's value does not.
TEST(VariableListTest, ShapeStampMovesWhenNodesComeOrGo) {
  CVariableList list;
  // The stamp is static, one for all lists, so only a change between two readings means something,
  // not its value.
  uint64_t stamp = CVariableList::ShapeStamp();
  CVariableNode* const node = CVariableList::NewNamedNode("a");
  list.InsertNode(node);
  EXPECT_NE(CVariableList::ShapeStamp(), stamp) << "insert";
  stamp = CVariableList::ShapeStamp();
  node->value.real = 5;
  EXPECT_EQ(list.FindByName("a"), node);
  EXPECT_EQ(CVariableList::ShapeStamp(), stamp) << "a value write and a look-up";
  list.RemoveNode(node);
  EXPECT_NE(CVariableList::ShapeStamp(), stamp) << "removal";
  stamp = CVariableList::ShapeStamp();
  list.InsertNode(CVariableList::NewNamedNode("b"));
  // Read again after the insert, so that the last check can only pass through Clear itself.
  stamp = CVariableList::ShapeStamp();
  list.Clear();
  EXPECT_NE(CVariableList::ShapeStamp(), stamp) << "clear";
}

TEST(VariableListTest, CopyFromClonesEveryNodeAndCopyOntoItselfKeepsIt) {
  CVariableList source;
  ScriptValue text = String("shared");
  source.SetById(100001, kArrayNoIndex, &text);
  const ScriptValue one = Real(1.0);
  // The ids 100001 and 100065 are 64 apart, so their low six bits agree and the copy has to follow
  // a chain of two nodes.
  source.SetById(100065, kArrayNoIndex, &one);  // bucket 1 as well
  CVariableList copy;
  const ScriptValue junk = Real(5.0);
  // Gives the target a node of its own, which CopyFrom must drop and not merge.
  copy.SetById(100003, kArrayNoIndex, &junk);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_FALSE(copy.ContainsId(100003));
  // One reference each for text, the source's node and the copy's node.
  EXPECT_EQ(text.str->refCount, 3);
  ASSERT_NE(copy.FindById(100065), nullptr);
  // The copy has nodes of its own, so clearing either list leaves the other whole.
  EXPECT_NE(copy.FindById(100065), source.FindById(100065));
  // A copy that empties its target first would lose everything here, as target and source are the
  // same list.
  copy.CopyFrom(copy);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(NodeCount(copy), 2);
  copy.Clear();
  source.Clear();
  EXPECT_EQ(text.str->refCount, 1);
  ScriptValue_FreeToUndefined(&text);
}

// The record stores names, not ids, so the ids used here must come from the name table for a load
// to find them again.
class VariableListSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alpha = Code_Variable_FindOrAdd("save_alpha");
    beta = Code_Variable_FindOrAdd("save_beta");
    gamma = Code_Variable_FindOrAdd("save_gamma");
  }
  int alpha = 0;
  int beta = 0;
  int gamma = 0;
};

TEST_F(VariableListSaveTest, RecordRoundTripsAndItsCountMatchesAfterRemoval) {
  CVariableList list;
  const ScriptValue one = Real(1.0);
  ScriptValue text = String("two");
  const ScriptValue three = Real(3.0);
  list.SetById(alpha, kArrayNoIndex, &one);
  list.SetById(beta, kArrayNoIndex, &text);
  list.SetById(gamma, kArrayNoIndex, &three);
  // Removed before the write, so the stored count has to be 2; a count of 3 would make the loader
  // look for a record that isn't there.
  list.RemoveNode(list.FindById(gamma));

  // Starts with little room and BUFFER_GROW, so writing the record also makes the buffer grow.
  IBuffer buffer(16, BUFFER_GROW, 1);
  list.WriteToBuffer(&buffer);
  const int written = buffer.GetUsedSize();
  buffer.Seek(0, 0);
  ScriptValue count = Undefined();
  // A result of 0 means success, and the integer read arrives as a real.
  ASSERT_EQ(buffer.Read(BUFFER_S32, &count), 0);
  EXPECT_EQ(count.real, 2.0);
  for (int i = 0; i < 2; ++i) {
    char* const name = buffer.ReadString();
    ASSERT_NE(name, nullptr);
    // The ids decide the order of the records, so either name is accepted in either place.
    EXPECT_TRUE(std::strcmp(name, "save_alpha") == 0 || std::strcmp(name, "save_beta") == 0) << name;
    // ReadString hands over a copy of the text that the caller must free.
    MEM_FREE(name);
    ScriptValue value = Undefined();
    ASSERT_TRUE(ScriptValue_ReadFromBuffer(&value, &buffer));
    ScriptValue_FreeToUndefined(&value);
  }
  EXPECT_EQ(buffer.GetPosition(), written) << "nothing follows the records";

  buffer.Seek(0, 0);
  CVariableList loaded;
  loaded.SetById(gamma, kArrayNoIndex, &three);  // replaced by the load
  EXPECT_TRUE(loaded.ReadFromBuffer(&buffer));
  EXPECT_EQ(loaded.Count(), 2);
  EXPECT_FALSE(loaded.ContainsId(gamma));
  ScriptValue out = Undefined();
  EXPECT_TRUE(loaded.GetById(beta, kArrayNoIndex, &out));
  EXPECT_STREQ(ScriptValue_GetStringText(&out), "two");
  // The expected hash is the id itself, not cut to six bits as in the SetById test, and the
  // look-up by id must still find the node.
  EXPECT_EQ(loaded.FindById(beta)->hash, static_cast<uint32_t>(beta));
  ScriptValue_FreeToUndefined(&out);
  ScriptValue_FreeToUndefined(&text);
}

// A record as an older game wrote it: one name this game does not know between two it does.
TEST_F(VariableListSaveTest, UnknownNamesAreReportedAndSkipped) {
  IBuffer buffer(16, BUFFER_GROW, 1);
  const ScriptValue three = Real(3.0);
  // The count covers all three records, the unknown name included.
  buffer.Write(BUFFER_S32, &three);
  const ScriptValue values[] = {Real(10.0), Real(20.0), Real(30.0)};
  const char* const names[] = {"save_alpha", "save_gone", "save_gamma"};
  for (int i = 0; i < 3; ++i) {
    buffer.WriteString(names[i]);
    ScriptValue_WriteToBuffer(&values[i], &buffer);
  }
  buffer.Seek(0, 0);
  CVariableList list;
  ConsoleRecorder messages;
  EXPECT_TRUE(list.ReadFromBuffer(&buffer));
  ASSERT_EQ(messages.MessageLines().size(), 1u);
  EXPECT_EQ(messages.MessageLines()[0], "WARNING: Load game failed to find variable \"save_gone\"\n");
  EXPECT_EQ(list.Count(), 2);
  ScriptValue out = Undefined();
  // Getting 30 for the last name shows that the value of the unknown one was read and dropped.
  // Otherwise its bytes would have been taken for the next name.
  EXPECT_TRUE(list.GetById(gamma, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 30.0);
}

TEST_F(VariableListSaveTest, ShortOrNegativeRecordsLeaveAConsistentList) {
  struct Case {
    const char* what;
    int32_t count;
    int records;
    bool ok;
    int32_t loaded;
  };
  // A negative count loads nothing and still succeeds. A count larger than the data fails at the
  // first missing record but keeps those already read: one here, out of a claimed million.
  const Case cases[] = {
      {"negative count", -5, 0, true, 0},
      {"zero count", 0, 0, true, 0},
      {"count beyond the records", 1000000, 1, false, 1},
  };
  for (const Case& c : cases) {
    IBuffer buffer(16, BUFFER_GROW, 1);
    const ScriptValue count = Real(c.count);
    buffer.Write(BUFFER_S32, &count);
    for (int i = 0; i < c.records; ++i) {
      buffer.WriteString("save_alpha");
      const ScriptValue value = Real(i);
      ScriptValue_WriteToBuffer(&value, &buffer);
    }
    buffer.Seek(0, 0);
    CVariableList list;
    EXPECT_EQ(list.ReadFromBuffer(&buffer), c.ok) << c.what;
    // The counter and the walk must agree even after a failed load.
    EXPECT_EQ(list.Count(), c.loaded) << c.what;
    EXPECT_EQ(NodeCount(list), c.loaded) << c.what;
  }
}

// The name index must leave every answer and every order as the bucket walk gives them. The
// same steps run on a list indexed from its first name, one indexed from the usual size and one
// never indexed; after each case their walks (the for-in order), the bytes of a record written
// in that order, and the node found for every name agree.
class NameIndexTest : public ::testing::Test {
 protected:
  // The two removals differ only when a name has several nodes: one takes the node a look-up would
  // find, the other the one inserted first.
  enum class Op { Insert, RemoveNewest, RemoveOldest, Copy, Clear };
  struct Step {
    Op op;
    int first;
    int last;  // names first..last, in that direction
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };

  // Names of up to eight bytes and longer ones, some of those sharing their first eight.
  static std::string Name(int i) { return (i % 2 == 0 ? "name" : "property_") + std::to_string(i); }

  // Every node of the name, newest first, as the walk meets them.
  static std::vector<CVariableNode*> NodesOf(const CVariableList& list, const std::string& name) {
    // Uses only the chains, never the index, so it can serve as the expected answer for the
    // look-ups.
    std::vector<CVariableNode*> nodes;
    const uint32_t hash = CRC32_String(name.c_str());
    for (CVariableNode* node = list.BucketHead(hash & 63); node != nullptr; node = node->chain) {
      // A bucket mixes different names, so the whole hash and then the text are compared.
      if (node->hash == hash && name == node->key.str->text) nodes.push_back(node);
    }
    return nodes;
  }

  // The serial gives each inserted node its own value. It is passed by reference so that it runs
  // on from step to step, and the same steps give the same values on every list.
  void Apply(CVariableList& list, const Step& step, double& serial) {
    const int direction = step.first <= step.last ? 1 : -1;
    // The end test is at the bottom, so the last name is included in both directions, as in 250
    // down to 0. Copy and Clear pass through here without effect and act after the loop.
    for (int i = step.first;; i += direction) {
      const std::string name = Name(i);
      if (step.op == Op::Insert) {
        CVariableNode* const node = CVariableList::NewNamedNode(name.c_str());
        node->value = Real(++serial);
        list.InsertNode(node);
      } else if (step.op == Op::RemoveNewest || step.op == Op::RemoveOldest) {
        const std::vector<CVariableNode*> nodes = NodesOf(list, name);
        if (!nodes.empty()) list.RemoveNode(step.op == Op::RemoveNewest ? nodes.front() : nodes.back());
      }
      if (i == step.last) break;
    }
    if (step.op == Op::Copy) {
      // Copies out and back, so the list under test is itself rebuilt by CopyFrom.
      CVariableList copy;
      copy.CopyFrom(list);
      list.CopyFrom(copy);
    } else if (step.op == Op::Clear) {
      list.Clear();
    }
  }

  // Writes keys and values in walk order. As the values are serials, two nodes of the same name
  // that changed places would show in the bytes.
  static std::vector<uint8_t> Record(const CVariableList& list) {
    IBuffer buffer(64, BUFFER_GROW, 1);
    for (int bucket = 0; bucket < CVariableList::kBucketCount; ++bucket) {
      for (const CVariableNode* node = list.BucketHead(bucket); node != nullptr; node = node->chain) {
        ScriptValue_WriteToBuffer(&node->key, &buffer);
        ScriptValue_WriteToBuffer(&node->value, &buffer);
      }
    }
    const auto* bytes = buffer.GetData();
    // Builds the vector from the bytes before the buffer goes; the position is the end of the data
    // because nothing has moved it back.
    return {bytes, bytes + buffer.GetPosition()};
  }
};

TEST_F(NameIndexTest, OrderRecordAndLookUpsMatchTheUnindexedList) {
  // In the second case names 5 and 6 get three nodes each and 7 to 9 get two. The removals leave
  // one node for 5 and for 7 to 9, and none for 6. In the shrinking case the count goes 100, 10,
  // 61, 72.
  const Case cases[] = {
      {"grows past the index size", {{Op::Insert, 0, 299}}},
      {"removing the newest falls back to the older of the name",
       {{Op::Insert, 0, 199},
        {Op::Insert, 5, 9},
        {Op::Insert, 5, 6},
        {Op::RemoveNewest, 5, 9},
        {Op::RemoveNewest, 5, 6},
        {Op::RemoveNewest, 6, 6}}},
      {"removing an older node keeps the newest",
       {{Op::Insert, 0, 199}, {Op::Insert, 0, 49}, {Op::RemoveOldest, 0, 49}}},
      {"every name leaves, then comes back from the free list",
       {{Op::Insert, 0, 199}, {Op::RemoveNewest, 0, 199}, {Op::Insert, 250, 0}}},
      {"shrinks below the index size and grows again",
       {{Op::Insert, 0, 99}, {Op::RemoveNewest, 10, 99}, {Op::Insert, 300, 350}, {Op::Insert, 10, 20}}},
      {"copies, duplicates and all",
       {{Op::Insert, 0, 149}, {Op::Insert, 140, 160}, {Op::Copy, 0, 0}, {Op::RemoveNewest, 145, 155}}},
      {"cleared and filled again", {{Op::Insert, 0, 199}, {Op::Clear, 0, 0}, {Op::Insert, 70, 0}, {Op::Insert, 0, 3}}},
  };
  for (const Case& c : cases) {
    // List 0 is indexed from its first name, list 1 from the default size and list 2 never, so
    // list 2 gives the reference.
    CVariableList lists[3];
    lists[0].SetNameIndexFrom(0);
    lists[2].SetNameIndexFrom(INT32_MAX);
    for (CVariableList& list : lists) {
      double serial = 0;
      for (const Step& step : c.steps) Apply(list, step, serial);
    }
    EXPECT_TRUE(lists[0].Count() == 0 || lists[0].HasNameIndex()) << c.what;
    // Whether an index exists must depend on the final size alone, not on how the list got there.
    EXPECT_EQ(lists[1].HasNameIndex(), lists[1].Count() >= CVariableList::kNameIndexFrom) << c.what;
    EXPECT_FALSE(lists[2].HasNameIndex()) << c.what;
    const std::vector<uint8_t> plain = Record(lists[2]);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(lists[i].Count(), lists[2].Count()) << c.what;
      EXPECT_EQ(Record(lists[i]), plain) << c.what << ", list " << i;
      // The cases use names up to 350, so the range also asks for some that were never inserted.
      for (int n = 0; n < 360; ++n) {
        const std::string name = Name(n);
        // Taken from the same list because node pointers differ between lists; only the records
        // can be compared across them.
        const std::vector<CVariableNode*> nodes = NodesOf(lists[i], name);
        CVariableNode* const first = nodes.empty() ? nullptr : nodes.front();
        EXPECT_EQ(lists[i].FindByName(name.c_str()), first) << c.what << ": " << name;
        EXPECT_EQ(
            lists[i].FindByNameOfLength(name.c_str(), CRC32_String(name.c_str()), static_cast<uint32_t>(name.size())),
            first)
            << c.what << ": " << name;
      }
    }
  }
}

// A key whose recorded length runs past a NUL inside it has the text before the NUL for a name:
// a look-up by text finds it, one by text and length passes over it to the next node of that
// text whose recorded length fits, as the bucket walk does, index or not.
TEST_F(NameIndexTest, AKeyWithANulInsideIsFoundByTextButNotByLength) {
  for (const int32_t indexFrom : {0, INT32_MAX}) {
    CVariableList list;
    list.SetNameIndexFrom(indexFrom);
    double serial = 0;
    Apply(list, {Op::Insert, 0, 99}, serial);
    // One name fits in eight bytes and the other doesn't, so short and long names are both tried.
    for (const char* text : {"name4", "property_5"}) {
      const auto length = static_cast<uint32_t>(std::strlen(text));
      const uint32_t hash = CRC32_String(text);
      CVariableNode* const older = list.FindByName(text);
      ASSERT_NE(older, nullptr) << text;
      CVariableNode* const padded = CVariableList::NewNamedNode(text);
      // Only the recorded length changes: name4 now claims 8 bytes, while its text still ends
      // after 5.
      padded->key.str->length += 3;  // as if "\0ab" followed the text
      list.InsertNode(padded);
      EXPECT_EQ(list.FindByName(text), padded) << text << ", index from " << indexFrom;
      EXPECT_EQ(list.FindByNameOfLength(text, hash, length), older) << text << ", index from " << indexFrom;
      // With the older node gone only the padded one has this text, so the look-up by length must
      // find nothing while the look-up by text still succeeds.
      list.RemoveNode(older);
      EXPECT_EQ(list.FindByNameOfLength(text, hash, length), nullptr) << text << ", index from " << indexFrom;
      EXPECT_EQ(list.FindByName(text), padded) << text;
    }
  }
}

}  // namespace
