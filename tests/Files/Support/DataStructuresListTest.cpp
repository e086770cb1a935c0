// Lists and the handle tables: growth, position edges, the specified insertion sort, shuffles
// through the engine's generator, nested-container marks and their destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Random.h"
#include "Support/DataStructuresTestSupport.h"

using namespace ds_test;

namespace {

// Each test starts from StartClean, and handle numbers are compared with literal indexes, so the
// tables must be empty when a test begins. TearDown releases what the tables still hold, which is
// why tests may leave containers allocated when they end.
class DataStructuresListTest : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override { ReleaseAllContainers(); }
  ConsoleRecorder console;
};

// Describes only the first Size() cells, so spare capacity beyond the length never shows in an
// expected string.
std::string Cells(const CDS_List& list) { return DescribeCells(list.Cells(), list.Size()); }

// Allocate hands out an index only, and the caller fills the slot. The slot is addressed through
// the table again after Allocate, because a call that grows the table may move the slots array.
// The table owns the list from then on: the returned pointer is good only until the handle is
// released or destroyed through a mark.
CDS_List* NewList(int32_t* handle) {
  *handle = g_DsListTable.Allocate();
  g_DsListTable.slots[*handle] = new CDS_List;
  return g_DsListTable.slots[*handle];
}

// Same steps as NewList on the map table. The two tables number their slots independently, so a
// map and a list can carry the same handle.
CDS_Map* NewMap(int32_t* handle) {
  *handle = g_DsMapTable.Allocate();
  g_DsMapTable.slots[*handle] = new CDS_Map;
  return g_DsMapTable.slots[*handle];
}

// Builds the element that makes a container claim a child: a real holding the child's handle, with
// nesting bits in its kind. The mark replaces the whole kind word and is not added to it, so a
// caller wanting two marks must pass both bits together.
ScriptValue Marked(double handle, uint32_t mark) {
  ScriptValue value = Real(handle);
  value.kind = mark;
  return value;
}

// The step is an eighth of the capacity in whole numbers, but at least 16. From 128 an eighth is
// exactly 16, giving 144; then 144 / 8 = 18 gives 162, 162 / 8 = 20 gives 182, and 182 / 8 = 22
// gives 204, enough for the 200 elements.
TEST_F(DataStructuresListTest, AppendGrowsBySixteenThenByAnEighth) {
  CDS_List list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 200; ++i) {
    list.Add(Real(i));
    // A capacity is noted only when it differs from the last one, so each entry stands for one
    // growth.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  const std::vector<int32_t> expected = {16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204};
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(list.Size(), 200);
  EXPECT_EQ(Describe(*list.GetItem(199)), "real 199");
}

TEST_F(DataStructuresListTest, PositionEdges) {
  const struct {
    const char* what;
    void (*run)(CDS_List& list);
    const char* expected;
  } cases[] = {
      {"insert at the length appends",
       [](CDS_List& l) {
         l.Add(Real(1));
         l.Insert(1, Real(2));
       },
       "[real 1, real 2]"},
      {"insert past the length or below 0 does nothing",
       [](CDS_List& l) {
         l.Add(Real(1));
         // The length is 1 here, so 1 would still be a legal position and 2 is the first that is
         // refused.
         l.Insert(2, Real(2));
         l.Insert(-1, Real(3));
       },
       "[real 1]"},
      {"insert at 0 moves the rest up",
       [](CDS_List& l) {
         l.Add(Real(1));
         l.Insert(0, Real(0));
       },
       "[real 0, real 1]"},
      {"set past the end of a new list leaves reals 0", [](CDS_List& l) { l.Set(5, Real(9), nullptr); },
       "[real 0, real 0, real 0, real 0, real 0, real 9]"},
      {"set past the end of a cleared list leaves undefined",
       [](CDS_List& l) {
         // Unlike the new list in the case before, this one has been filled and emptied. The cells
         // skipped by the later Set then read undefined, not real 0.
         for (int i = 0; i < 10; ++i) l.Add(Real(i));
         l.Clear();
         l.Set(2, Real(9), nullptr);
       },
       "[undefined, undefined, real 9]"},
      {"delete then set over the vacated cell",
       [](CDS_List& l) {
         l.Add(Real(7));
         l.Add(Real(1.5));
         // The 1.5 moves down to cell 0 and the length drops to 1. Set at 2 brings cell 1 back
         // into the list, and it must read real 0, not a leftover 1.5.
         l.Delete(0);
         l.Set(2, Real(9), nullptr);
       },
       "[real 1.5, real 0, real 9]"},
      {"replace and delete outside the list do nothing",
       [](CDS_List& l) {
         l.Add(Real(1));
         l.Replace(1, Real(2));
         l.Delete(1);
         l.Delete(-1);
         l.Set(-1, Real(3), nullptr);
       },
       "[real 1]"},
  };
  for (const auto& c : cases) {
    // A new list for each case matters: what a gap is filled with depends on what the list held
    // before.
    CDS_List list;
    c.run(list);
    EXPECT_EQ(Cells(list), c.expected) << c.what;
  }
}

TEST_F(DataStructuresListTest, SetOutReceivesTheOldValue) {
  CDS_List list;
  list.Add(Real(4));
  Held old;
  // The third argument receives the replaced value; the calls that pass nullptr do not want it.
  list.Set(0, Real(5), old.get());
  EXPECT_EQ(Describe(*old), "real 4");
  EXPECT_EQ(Cells(list), "[real 5]");
}

// Two reals within the containers' epsilon compare equal: ascending keeps their order (stable),
// descending moves each before every element not greater than it, so equal ones swap; a
// stable descending sort would keep 1 before 1.000000001.
TEST_F(DataStructuresListTest, SortIsTheSpecifiedInsertionSort) {
  // Descending on 1, 1.000000001, 2: the second is not less than the first within the epsilon, so
  // they swap; then 2 moves past both, giving 2, 1.000000001, 1. Ascending leaves the near-equal
  // pair as it was, even in the case where 1.000000002 stands before 1.
  const struct {
    std::vector<double> input;
    bool ascending;
    const char* expected;
  } cases[] = {
      {{3, 1, 2}, true, "[real 1, real 2, real 3]"},
      {{1, 1.000000001, 2}, true, "[real 1, real 1.0000000010000001, real 2]"},
      {{1, 1.000000001, 2}, false, "[real 2, real 1.0000000010000001, real 1]"},
      {{1, 1.000000001, 1.000000002}, false, "[real 1.0000000019999999, real 1.0000000010000001, real 1]"},
      {{1.000000002, 1, 1.000000001}, true, "[real 1.0000000019999999, real 1, real 1.0000000010000001]"},
      {{}, true, "[]"},
  };
  for (const auto& c : cases) {
    CDS_List list;
    for (const double v : c.input) list.Add(Real(v));
    list.Sort(c.ascending);
    EXPECT_EQ(Cells(list), c.expected) << (c.ascending ? "ascending" : "descending");
  }
}

// The order an insertion sort by the containers' comparison gives, as positions of the input.
std::vector<int> InsertionSortOrder(const std::vector<ScriptValue>& values, bool ascending) {
  // Positions are sorted in place of values, so the result still tells equal values apart.
  std::vector<int> order(values.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // An element keeps moving down while "the one before it is greater" has this answer: yes for
  // ascending, no for descending. Two equal values therefore stay put ascending and swap
  // descending, so {1, 1} gives positions 1, 0.
  const int wanted = ascending ? 1 : 0;
  for (size_t i = 1; i < order.size(); ++i) {
    // The loop ends at j = 1, so order[j - 1] stays in range and the unsigned index cannot wrap.
    for (size_t j = i; j >= 1; --j) {
      // Only a positive result counts as greater; zero and negative results are treated alike.
      const int greater = DS_Compare(values[order[j - 1]], values[order[j]]) > 0 ? 1 : 0;
      if (greater != wanted) break;
      std::swap(order[j - 1], order[j]);
    }
  }
  return order;
}

// The list's sort must give exactly the insertion sort's order, equal keys included: equal
// strings are told apart by their records, 0 and -0 by their bits. Long inputs take the n log n
// path; reals nearer than the epsilon and other kinds must still come out as the insertion sort
// leaves them.
TEST_F(DataStructuresListTest, SortGivesTheInsertionSortOrderOnMixedKeys) {
  // Keeps every string alive until the test ends, since the values handed out below are plain
  // copies that refer to its record. It is declared before the value vectors so that it outlives
  // them.
  std::vector<std::unique_ptr<Held>> strings;
  const auto text = [&](const char* t) {
    strings.push_back(std::make_unique<Held>(t));
    return *strings.back()->get();
  };
  std::vector<ScriptValue> many;
  for (int i = 0; i < 300; ++i) {
    static const char* const kWords[] = {"pear", "apple", "Pear", "", "apple"};
    if (i % 3 == 0) {
      many.push_back(text(kWords[i % 5]));
    } else {
      // Reals run from -11 to 11.5: i = 1 gives 7 - 11 = -4, and i = 4 gives 5 - 11 + 0.5 = -5.5.
      // The 200 reals fall on at most 46 different values, so equal keys are certain.
      many.push_back(Real((i * 7919) % 23 - 11 + ((i % 4 == 0) ? 0.5 : 0.0)));
    }
  }
  // Alternating 0 and -0 compare equal but differ in their sign bit, so a wrong order among them
  // is visible. The -1 at the end forces a real move ascending, where it has to pass all 40 zeros.
  std::vector<ScriptValue> signedZeros;
  for (int i = 0; i < 40; ++i) signedZeros.push_back(Real(i % 2 ? -0.0 : 0.0));
  signedZeros.push_back(Real(-1));
  const struct {
    const char* what;
    std::vector<ScriptValue> values;
  } cases[] = {
      {"reals, strings and equal keys", many},
      {"equal keys only", signedZeros},
      {"equal strings", {text("b"), text("a"), text("b"), text("a"), text("b")}},
      {"reals within the epsilon", {Real(1.000000002), Real(1), Real(1.000000001), Real(3), text("x"), Real(1)}},
      {"bools and integers", {Bool(true), Real(1), Int32(1), Int64(0), Real(0.5), text("y"), Bool(false)}},
      {"one element", {Real(4)}},
  };
  for (const auto& c : cases) {
    for (const bool ascending : {true, false}) {
      CDS_List list;
      for (const ScriptValue& v : c.values) list.Add(v);
      list.Sort(ascending);
      const std::vector<int> expected = InsertionSortOrder(c.values, ascending);
      ASSERT_EQ(list.Size(), static_cast<int32_t>(expected.size())) << c.what;
      for (size_t p = 0; p < expected.size(); ++p) {
        const ScriptValue& cell = *list.GetItem(static_cast<int32_t>(p));
        const ScriptValue& want = c.values[expected[p]];
        // Compares the stored bits, not the values: 0 == -0 would hold as reals, and two strings
        // with the same text would describe alike.
        const bool same = cell.Kind() == want.Kind() && cell.i64 == want.i64;
        EXPECT_TRUE(same) << c.what << (ascending ? " ascending" : " descending") << ", position " << p << ": "
                          << Describe(cell) << " where the insertion sort has " << Describe(want);
      }
    }
  }
}

// The ordering is not total across kinds: every mix sorts without harm and keeps its elements.
TEST_F(DataStructuresListTest, SortOfMixedKindsKeepsEveryElement) {
  Held text("b");
  Held other("a");
  Held array;
  const ScriptValue one = Real(1);
  Variable_WriteIndexed(array.get(), &one, 0);
  int place = 0;
  ScriptValue pointer = Undefined();
  // There is no helper for this kind, so the value is put together by hand around the address of a
  // local.
  pointer.kind = VALUE_PTR;
  pointer.ptr = &place;
  const ScriptValue mix[] = {Real(2),  *text,      *array,  Undefined(), Int32(-5),
                             Int64(7), Bool(true), pointer, *other,      Real(-1)};
  constexpr int kCount = sizeof(mix) / sizeof(mix[0]);
  std::vector<std::string> before;
  for (const ScriptValue& v : mix) before.push_back(Describe(v));
  // Both sides are sorted as text, so the check is about which elements remain and says nothing of
  // their order.
  std::sort(before.begin(), before.end());
  std::vector<int> order(kCount);
  for (int i = 0; i < kCount; ++i) order[i] = i;
  for (int round = 0; round < 30; ++round) {
    // The order carries over from round to round. Steps of 3 over 10 elements, with a reversal
    // every fourth round, give the sort many different starting orders, and both directions begin
    // from the same one.
    std::rotate(order.begin(), order.begin() + 3, order.end());
    if (round % 4 == 0) std::reverse(order.begin(), order.end());
    for (const bool ascending : {true, false}) {
      CDS_List list;
      for (const int i : order) list.Add(mix[i]);
      list.Sort(ascending);
      std::vector<std::string> after;
      for (int32_t p = 0; p < list.Size(); ++p) after.push_back(Describe(*list.GetItem(p)));
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before) << "round " << round;
    }
  }
}

TEST_F(DataStructuresListTest, FindIndexUsesTheContainersEpsilon) {
  CDS_List list;
  list.Add(Real(1));
  list.Add(Real(2.000000001));
  list.Add(Real(2));
  // 2.000000001 at index 1 is within the epsilon of 2 and comes first, so it is found before the
  // exact 2 at index 2.
  EXPECT_EQ(list.FindIndex(Real(2)), 1);
  EXPECT_EQ(list.FindIndex(Real(3)), -1);
  // With the precision at zero only the exact 2 matches; the same list now answers differently, as
  // the setting is not stored in it.
  DS_SetPrecision(-0.0);
  EXPECT_EQ(list.FindIndex(Real(2)), 2);
}

// Shuffles draw a then b through Random_Int(length), length x 8 times: replaying the seeded
// generator on a plain vector gives the same order.
TEST_F(DataStructuresListTest, ShuffleDrawsThroughTheEngineGenerator) {
  constexpr int kLength = 11;
  CDS_List list;
  std::vector<int> model;
  for (int i = 0; i < kLength; ++i) {
    list.Add(Real(i));
    model.push_back(i);
  }
  Random_SetSeed(1234);
  for (int round = 0; round < kLength * 8; ++round) {
    // Two separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated either way round.
    const uint32_t a = Random_Int(kLength);
    const uint32_t b = Random_Int(kLength);
    std::swap(model[a], model[b]);
  }
  // The draw that follows 88 rounds of two. If Shuffle drew once more or once less, its next draw
  // would come from another place in the sequence, even if the order of the elements happened to
  // match.
  const uint32_t nextAfterModel = Random_Next();

  Random_SetSeed(1234);
  list.Shuffle();
  EXPECT_EQ(Random_Next(), nextAfterModel);
  for (int i = 0; i < kLength; ++i) EXPECT_EQ(list.GetItem(i)->real, model[i]) << "position " << i;

  CDS_List empty;
  Random_SetSeed(5);
  const uint32_t first = Random_Next();
  Random_SetSeed(5);
  empty.Shuffle();
  EXPECT_EQ(Random_Next(), first);  // an empty list draws nothing
}

TEST_F(DataStructuresListTest, CopyTakesTheWholeStorageAndOntoItselfChangesNothing) {
  CDS_List source;
  source.Add(Real(1));
  source.Add(*Held("two"));
  CDS_List copy;
  // Forty elements grow the storage to 48 cells, while the source has 16, so the equal capacities
  // below show that the copy shrinks too.
  for (int i = 0; i < 40; ++i) copy.Add(*Held("old"));
  copy.Copy(&source);
  EXPECT_EQ(Cells(copy), "[real 1, string \"two\"]");
  EXPECT_EQ(copy.Capacity(), source.Capacity());
  // The source's cells must not be released before they are read, or a list copied onto itself
  // would lose its strings.
  source.Copy(&source);
  EXPECT_EQ(Cells(source), "[real 1, string \"two\"]");
  copy.Copy(nullptr);
  EXPECT_TRUE(copy.Empty());
}

// Raw moves keep an array's owner on the cell that holds it.
TEST_F(DataStructuresListTest, StoredArrayStaysOwnedByItsCellThroughMoves) {
  CDS_List list;
  Held array;
  const ScriptValue one = Real(1);
  Variable_WriteIndexed(array.get(), &one, 0);
  ValueArray* const shared = array.get()->arr;
  shared->owner = nullptr;  // an ownerless array: the cell that stores it becomes its owner
  list.Add(*array);
  // The owner is the address of a cell, so anything that shifts cells or reallocates the storage
  // has to bring it up to date.
  ASSERT_EQ(shared->owner, list.GetItem(0));
  // Twenty inserts push the array from index 0 to 20, and passing 16 elements reallocates on the
  // way.
  for (int i = 0; i < 20; ++i) list.Insert(0, Real(i));  // moves it and grows the storage
  EXPECT_EQ(shared->owner, list.GetItem(20));
  list.Sort(true);  // an array is greater than every real: it ends last
  ASSERT_EQ(list.GetItem(20)->Kind(), VALUE_ARRAY);
  EXPECT_EQ(shared->owner, list.GetItem(20));
  list.Delete(0);
  EXPECT_EQ(shared->owner, list.GetItem(19));
}

TEST_F(DataStructuresListTest, HandlesTakeTheLowestFreeIndexAndTheTableGrowsBySixteen) {
  int32_t handles[17];
  // Seventeen is one more than the first block of 16 slots, so the last allocation is the one that
  // grows the table to 32.
  for (int32_t& handle : handles) NewList(&handle);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(handles[i], i);
  EXPECT_EQ(g_DsListTable.capacity, 32);
  // Not to be read through once handle 1 is released.
  CDS_List* const second = g_DsListTable.Get(1);
  g_DsListTable.Release(1);
  EXPECT_EQ(g_DsListTable.Get(1), nullptr);
  int32_t fourth = -1;
  CDS_List* const reused = NewList(&fourth);
  EXPECT_EQ(fourth, 1);
  EXPECT_EQ(g_DsListTable.Get(1), reused);
  (void)second;
  // Index 1 holds a list again, so it exists as a list but neither as a grid nor under the unknown
  // kind 7. List 0 exists as well, yet kind 0 does not find it.
  const struct {
    int32_t index;
    int32_t kind;
    bool exists;
  } cases[] = {{1, DS_TYPE_LIST, true},   {1, 7, false},
               {-1, DS_TYPE_LIST, false}, {g_DsListTable.count, DS_TYPE_LIST, false},
               {1, DS_TYPE_GRID, false},  {0, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(DS_Exists(c.index, c.kind), c.exists) << c.index << " kind " << c.kind;
}

TEST_F(DataStructuresListTest, ClearingDestroysMarkedChildrenDeletingDoesNot) {
  int32_t parentHandle = -1;
  int32_t mapHandle = -1;
  int32_t listHandle = -1;
  CDS_List* const parent = NewList(&parentHandle);
  NewMap(&mapHandle);
  NewList(&listHandle);
  parent->Add(Marked(mapHandle, DS_NESTED_MAP));
  parent->Add(Marked(listHandle, DS_NESTED_LIST));
  // Removes the only element that names the map, so the Clear below no longer reaches it.
  parent->Delete(0);
  EXPECT_TRUE(DS_Exists(mapHandle, DS_TYPE_MAP));  // deleting one element leaves its child
  parent->Clear();
  EXPECT_FALSE(DS_Exists(listHandle, DS_TYPE_LIST));
  // Both marks on one real: the map mark wins.
  int32_t bothMap = -1;
  NewMap(&bothMap);
  int32_t bothList = -1;
  NewList(&bothList);
  // One real has to name both children. The first map still holds slot 0 and the parent list holds
  // list slot 0, so both new handles are 1; without this match the check below would prove
  // nothing.
  ASSERT_EQ(bothMap, bothList);
  parent->Add(Marked(bothMap, DS_NESTED_MAP | DS_NESTED_LIST));
  parent->Clear();
  EXPECT_FALSE(DS_Exists(bothMap, DS_TYPE_MAP));
  EXPECT_TRUE(DS_Exists(bothList, DS_TYPE_LIST));
}

// A mark leading back to the container being emptied, or around a cycle, ends without harm.
TEST_F(DataStructuresListTest, MarksThatLeadBackDoNotRecurse) {
  int32_t selfHandle = -1;
  CDS_List* const self = NewList(&selfHandle);
  // The list's only element names the list itself. Clear has to leave it in its slot, while
  // Release below has to free it once and not again through the mark.
  self->Add(Marked(selfHandle, DS_NESTED_LIST));
  self->Clear();
  EXPECT_TRUE(DS_Exists(selfHandle, DS_TYPE_LIST));
  self->Add(Marked(selfHandle, DS_NESTED_LIST));
  g_DsListTable.Release(selfHandle);
  EXPECT_FALSE(DS_Exists(selfHandle, DS_TYPE_LIST));

  int32_t a = -1;
  int32_t b = -1;
  CDS_List* const listA = NewList(&a);
  CDS_Map* const mapB = NewMap(&b);
  listA->Add(Marked(b, DS_NESTED_MAP));
  mapB->Add(*Held("back"), Marked(a, DS_NESTED_LIST));
  listA->Clear();  // destroys B, whose mark back to A finds A being emptied
  EXPECT_FALSE(DS_Exists(b, DS_TYPE_MAP));
  EXPECT_TRUE(DS_Exists(a, DS_TYPE_LIST));

  // Clearing A destroyed B, so a new map is needed to close the cycle again. A is still in its
  // table, now empty.
  CDS_Map* const mapC = NewMap(&b);
  mapC->Add(*Held("back"), Marked(a, DS_NESTED_LIST));
  listA->Add(Marked(b, DS_NESTED_MAP));
  g_DsListTable.Release(a);  // A leaves its slot first: C's mark back finds nothing
  EXPECT_FALSE(DS_Exists(a, DS_TYPE_LIST));
  EXPECT_FALSE(DS_Exists(b, DS_TYPE_MAP));
}

TEST_F(DataStructuresListTest, CopiedMarksMakeBothListsClaimTheChild) {
  int32_t a = -1;
  int32_t b = -1;
  int32_t child = -1;
  CDS_List* const listA = NewList(&a);
  CDS_List* const listB = NewList(&b);
  NewMap(&child);
  listA->Add(Marked(child, DS_NESTED_MAP));
  // The copy takes the mark along with the handle but does not duplicate the child, so two lists
  // now name one map.
  listB->Copy(listA);
  EXPECT_EQ(listB->GetItem(0)->kind, static_cast<uint32_t>(DS_NESTED_MAP));
  // The first list to be emptied destroys the child. No map may be created before listA is cleared
  // below: it could take the freed index, and listA's mark would then name it.
  listB->Clear();
  EXPECT_FALSE(DS_Exists(child, DS_TYPE_MAP));
  listA->Clear();  // the child's slot is free: nothing more happens
  EXPECT_FALSE(DS_Exists(child, DS_TYPE_MAP));
}

}  // namespace
