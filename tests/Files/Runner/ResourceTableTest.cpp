// Resource tables: stable slots for the data kinds, lowest-empty reuse for the others, name
// look-ups, growth in steps, and the growable arrays' insert and delete.
#include <gtest/gtest.h>

#include <string>

#include "Files/Runner/ResourceTable.h"

namespace {

// Counts its living objects, so a test can tell whether a table destroyed what it owns.
struct Thing {
  explicit Thing(int v) : value(v) { ++s_live; }
  ~Thing() { --s_live; }
  int value;
  static int s_live;
};
int Thing::s_live = 0;

class ResourceTableTest : public ::testing::Test {
 protected:
  // Tables local to a test are gone by now, so the count must be back at 0. A lost object leaves
  // it above 0, one destroyed twice below.
  void TearDown() override { EXPECT_EQ(Thing::s_live, 0) << "an object was lost or destroyed twice"; }
};

TEST_F(ResourceTableTest, DataKindsKeepStableSlots) {
  ResourceTable<Thing> table;
  table.SetCount(3);
  table.Store(0, new Thing(0), "a");
  table.Store(2, new Thing(2), "c");
  EXPECT_FALSE(table.Exists(1));
  EXPECT_STREQ(table.Name(1), "<undefined>");
  EXPECT_EQ(table.Data(1), nullptr);

  EXPECT_EQ(table.Append(new Thing(3), "__newthing3"), 3);
  EXPECT_TRUE(table.Delete(3));
  // The slot is already empty, so a second delete reports false and destroys nothing.
  EXPECT_FALSE(table.Delete(3));
  EXPECT_EQ(table.Count(), 4) << "a deleted slot stays";
  EXPECT_EQ(table.Append(new Thing(4), "d"), 4) << "an add never reuses a deleted slot";
  EXPECT_EQ(table.Find("__newthing3"), -1);
  EXPECT_EQ(table.Data(2)->value, 2);
  EXPECT_EQ(table.Data(-1), nullptr);
  EXPECT_EQ(table.Data(5), nullptr);
}

TEST_F(ResourceTableTest, OtherTablesReuseTheLowestEmptySlot) {
  ResourceTable<Thing> table;
  for (int i = 0; i < 4; ++i) table.Append(new Thing(i), "t");
  table.Delete(2);
  table.Delete(1);
  // Slot 2 was emptied first and slot 1 last, yet the adds fill 1 and then 2: the index decides,
  // not the order of deletion. With no gap left, the third goes to the end.
  EXPECT_EQ(table.AddLowestEmpty(new Thing(9), "u"), 1);
  EXPECT_EQ(table.AddLowestEmpty(new Thing(8), "v"), 2);
  EXPECT_EQ(table.AddLowestEmpty(new Thing(7), "w"), 4);
}

TEST_F(ResourceTableTest, FindIsExactAndTakesTheLowerOfTwoNames) {
  ResourceTable<Thing> table;
  table.Append(new Thing(0), "spr_a");
  table.Append(new Thing(1), "spr_b");
  table.Append(new Thing(2), "spr_a");
  EXPECT_EQ(table.Find("spr_a"), 0);
  EXPECT_EQ(table.Find("SPR_A"), -1);
  EXPECT_EQ(table.Find("spr_"), -1);
  table.Delete(0);
  EXPECT_EQ(table.Find("spr_a"), 2) << "an empty slot is never found";
}

TEST_F(ResourceTableTest, FailedAddGivesTheSlotBack) {
  ResourceTable<Thing> table;
  table.Append(new Thing(0), "a");
  table.Append(nullptr, "__new1");
  // Takes the reserved slot away altogether, where Delete would leave it empty and the next add
  // would get index 2.
  table.DropLast();
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table.Append(new Thing(1), "b"), 1);
}

// SetCount allocates exactly 3. The fourth entry finds no room and adds a step, 3 + 5 = 8, and the
// ninth does the same, 8 + 5 = 13.
TEST_F(ResourceTableTest, GrowsInStepsOfFive) {
  ResourceTable<Thing> fonts(5);
  fonts.SetCount(3);
  EXPECT_EQ(fonts.Capacity(), 3);
  fonts.Append(new Thing(3), "f3");
  EXPECT_EQ(fonts.Capacity(), 8);
  for (int i = 4; i < 9; ++i) fonts.Append(new Thing(i), "f");
  EXPECT_EQ(fonts.Capacity(), 13);
  EXPECT_EQ(fonts.Count(), 9);
}

TEST_F(ResourceTableTest, BorrowedNamesAreNeverReleased) {
  static const char kInData[] = "tl_from_data";
  ResourceTable<Thing> table;
  table.SetCount(1);
  table.StoreBorrowedName(0, new Thing(0), kInData);
  // Compares the pointers, not the text: the table must keep the caller's own string.
  EXPECT_EQ(table.Name(0), kInData);
  EXPECT_TRUE(table.Delete(0));  // would hand a foreign pointer to the allocator otherwise
}

TEST_F(ResourceTableTest, ClassArrayDeleteMovesLaterElementsDown) {
  // Timelines {0, 1, 2, 3}: deleting 1 leaves the former 0, 2, 3 at 0, 1, 2.
  cARRAY_CLASS<Thing> timelines;
  cARRAY_MEMORY<char> names;
  static char kDataName[] = "in_data";
  for (int i = 0; i < 4; ++i) {
    timelines.InsertAt(timelines.Length, new Thing(i));
    // Names 0, 2 and 3 are allocated and belong to the array, which releases them. Name 1 is
    // static, so Delete must tell the two kinds apart.
    names.InsertAt(names.Length, i == 1 ? kDataName : static_cast<char*>(MEM_ALLOC_CLEAR(8)));
  }
  timelines.Delete(1);
  names.Delete(1);  // a name inside the data is not released
  ASSERT_EQ(timelines.GetLength(), 3);
  EXPECT_EQ(timelines.Get(0)->value, 0);
  EXPECT_EQ(timelines.Get(1)->value, 2);
  EXPECT_EQ(timelines.Get(2)->value, 3);
  EXPECT_EQ(Thing::s_live, 3);
  // Inserting moves later elements up: {0, 2, 3} becomes {0, 7, 2, 3}.
  timelines.InsertAt(1, new Thing(7));
  EXPECT_EQ(timelines.Get(1)->value, 7);
  EXPECT_EQ(timelines.Get(3)->value, 3);
  // Length 0 destroys the four remaining objects and gives up the storage too, so Elements is
  // null.
  timelines.setLength(0);
  names.setLength(0);
  EXPECT_EQ(timelines.Elements, nullptr);
}

TEST_F(ResourceTableTest, ArraysZeroFillWhatGrowthAdds) {
  cARRAY_STRUCTURE<int> values;
  values.setLength(4);
  for (int i = 0; i < 4; ++i) values.Elements[i] = i + 1;
  values.setLength(2);
  // Growing back must not bring the old 3 and 4 into view again.
  values.setLength(4);
  EXPECT_EQ(values.Get(1), 2);
  EXPECT_EQ(values.Get(2), 0);
  EXPECT_EQ(values.Get(3), 0);
  cARRAY_CLASS<Thing> things;
  things.setLength(3);
  things.Elements[2] = new Thing(2);
  things.setLength(2);  // the cut-off element is destroyed, not lost
  EXPECT_EQ(Thing::s_live, 0);
  things.setLength(3);
  EXPECT_EQ(things.Get(2), nullptr);
}

}  // namespace
