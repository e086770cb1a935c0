// Script arrays: sharing and copy on write, growth, missing cells and the out-of-range record.
#include <gtest/gtest.h>

#include "Files/Code/Array.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

using namespace value_test;

namespace {

// Script arrays are written, read and shared through variables, and the tests look at the rows,
// reference counts and owners behind them. One index packs a cell as row * kArrayRowStride +
// column, so row 1, column 1 is 32001. An array records an owning variable and a count; writing
// through a variable that merely shares it makes a copy first. Failed accesses leave their details
// in the global g_ArrayOutOfRange, which the tests reset before checking it. The bound on building
// is global too, so the last test saves and restores it.
int32_t Cell(int32_t row, int32_t column) { return row * kArrayRowStride + column; }

// Reads into a local value and releases it, so reference counts are unchanged afterwards. A
// missing cell reads as 0, so this cannot tell it from a stored 0.
double RealAt(ScriptValue* variable, int32_t index) {
  ScriptValue out = Undefined();
  Variable_ReadIndexed(&out, variable, index);
  const double real = ScriptValue_GetReal(&out);
  ScriptValue_FreeToUndefined(&out);
  return real;
}

void Set(ScriptValue* variable, int32_t index, double real) {
  const ScriptValue value = Real(real);
  Variable_WriteIndexed(variable, &value, index);
}

TEST(ArrayTest, CopyThenWriteCopiesOnceAndGivesTheReferenceBack) {
  ScriptValue a = Undefined();
  Set(&a, 0, 10);
  ValueArray* const original = a.arr;
  ScriptValue b = Undefined();
  // With kArrayNoIndex the whole value is assigned instead of a cell. Both variables then share
  // one array with a count of 2, and a remains its owner.
  Variable_WriteIndexed(&b, &a, kArrayNoIndex);  // b = a
  EXPECT_EQ(b.arr, original);
  EXPECT_EQ(original->refCount, 2);
  EXPECT_EQ(original->owner, &a);

  // The array is shared and owned by a, so this write gives b a copy that b owns.
  Set(&b, 0, 1);  // b[0] = 1
  EXPECT_NE(b.arr, original);
  EXPECT_EQ(b.arr->owner, &b);
  EXPECT_EQ(RealAt(&a, 0), 10);
  EXPECT_EQ(RealAt(&b, 0), 1);
  EXPECT_EQ(original->refCount, 1) << "b's reference to the shared array is given back";

  Set(&a, 0, 2);  // a[0] = 2 now writes in place
  EXPECT_EQ(a.arr, original);
  EXPECT_EQ(RealAt(&a, 0), 2);
  EXPECT_EQ(RealAt(&b, 0), 1);
  ScriptValue_FreeToUndefined(&a);
  ScriptValue_FreeToUndefined(&b);
}

TEST(ArrayTest, ArgumentCopiesWriteInPlaceOnlyWhenTheCallerHoldsTheOnlyReference) {
  ScriptValue a = Undefined();
  Set(&a, 0, 10);
  ValueArray* const original = a.arr;

  // Copy-initialising a value takes no reference, unlike assigning one, and the flag set next
  // marks that. The count therefore stays 1.
  ScriptValue argument = a;  // the dispatcher's plain copy
  argument.flags |= kValueFlagUncountedCopy;
  Set(&argument, 1, 5);
  EXPECT_EQ(argument.arr, original) << "count 1: the caller's array changes";
  EXPECT_EQ(RealAt(&a, 1), 5);
  EXPECT_EQ(original->refCount, 1);

  ScriptValue b = Undefined();
  // Assignment counts the reference, so the array now has two holders and a write through an
  // argument copy must not touch it.
  b = a;  // now shared
  ScriptValue shared = b;
  shared.flags |= kValueFlagUncountedCopy;
  Set(&shared, 0, 99);
  EXPECT_NE(shared.arr, original);
  EXPECT_EQ(original->refCount, 2) << "an argument copy holds no reference and gives none back";
  EXPECT_EQ(RealAt(&a, 0), 10);
  EXPECT_EQ(shared.flags & kValueFlagUncountedCopy, 0u) << "it now holds its own copy";
  // This value has to be released because the write gave it an array of its own. The earlier
  // argument copy never held a reference, so it is left out here.
  ScriptValue_FreeToUndefined(&shared);
  ScriptValue_FreeToUndefined(&b);
  ScriptValue_FreeToUndefined(&a);
}

// Cell(2, 3) is 2 * 32000 + 3 = 64003. Rows 0 and 1 are made without cells, while row 2 grows to 4
// cells, the 3 skipped ones filled with real 0.
TEST(ArrayTest, WritingACellOfAnEmptyArrayMakesTheRowsUpToIt) {
  ScriptValue a = Undefined();
  Set(&a, Cell(2, 3), 7);
  ASSERT_NE(a.arr, nullptr);
  EXPECT_EQ(a.arr->rowCount, 3);
  EXPECT_EQ(a.arr->rows[0].length, 0);
  EXPECT_EQ(a.arr->rows[1].length, 0);
  EXPECT_EQ(a.arr->rows[0].cells, nullptr);
  ASSERT_EQ(a.arr->rows[2].length, 4);
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(a.arr->rows[2].cells[column].Kind(), VALUE_REAL);
    EXPECT_EQ(a.arr->rows[2].cells[column].real, 0.0);
  }
  EXPECT_EQ(a.arr->rows[2].cells[3].real, 7.0);
  EXPECT_EQ(TextOf(a), "{ {  }, {  }, { 0,0,0,7 },  }");
  ScriptValue_FreeToUndefined(&a);
}

TEST(ArrayTest, MissingCellsReadAsZeroAndFillTheRecord) {
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  Set(&a, 1, 2);
  Set(&a, 2, 3);
  const struct {
    const char* input;
    int32_t index;
    // The second number of each expected record is not compared by the loop. A row length of -1
    // means the row itself does not exist, and -5 decodes to row 0, column -5.
    ArrayOutOfRange expected;
  } cases[] = {
      {"a[7] of a 3-cell row", 7, {1, 0, 0, 7, 1, 3}},
      {"a[1,0] of a one-row array", Cell(1, 0), {1, 0, 1, 0, 1, -1}},
      {"a[-5]", -5, {1, 0, 0, -5, 1, 3}},
  };
  for (const auto& c : cases) {
    // Reset on each turn, so a record left by the previous case cannot satisfy the checks.
    g_ArrayOutOfRange = {};
    // Starting from a string shows that a failed read replaces the old value with real 0.
    ScriptValue out = String("old");
    EXPECT_FALSE(Variable_ReadIndexed(&out, &a, c.index)) << c.input;
    EXPECT_EQ(out.Kind(), VALUE_REAL) << c.input;
    EXPECT_EQ(out.real, 0.0) << c.input;
    const ArrayOutOfRange& r = g_ArrayOutOfRange;
    EXPECT_EQ(r.failed, c.expected.failed) << c.input;
    EXPECT_EQ(r.row, c.expected.row) << c.input;
    EXPECT_EQ(r.column, c.expected.column) << c.input;
    EXPECT_EQ(r.rowCount, c.expected.rowCount) << c.input;
    EXPECT_EQ(r.rowLength, c.expected.rowLength) << c.input;
  }
  ScriptValue_FreeToUndefined(&a);
}

TEST(ArrayTest, IndexingANonArrayReportsAndGivesTheWholeValue) {
  RuntimeErrorCapture errors;
  ScriptValue number = Real(4);
  ScriptValue out = Undefined();
  // The read counts as done despite the reported error: the index is ignored and the number itself
  // comes back.
  EXPECT_TRUE(Variable_ReadIndexed(&out, &number, 3));
  EXPECT_EQ(errors.All(), "trying to index a variable which is not an array\n");
  EXPECT_EQ(out.real, 4.0);
}

// Asking for a reference creates the cell if needed: index 5 makes row 0 with 6 cells, and 32001
// adds row 1 with 2. A negative index gives null and adds no row, so the count stays at 2.
TEST(ArrayTest, IndexedRefDecodesRowAndColumn) {
  ScriptValue a = Undefined();
  ScriptValue* const cell = Variable_GetIndexedRef(&a, 5);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(a.arr->rowCount, 1);
  EXPECT_EQ(a.arr->rows[0].length, 6);
  EXPECT_EQ(cell, &a.arr->rows[0].cells[5]);
  ScriptValue* const second = Variable_GetIndexedRef(&a, 32001);
  EXPECT_EQ(second, &a.arr->rows[1].cells[1]);
  EXPECT_EQ(Variable_GetIndexedRef(&a, -5), nullptr);
  EXPECT_EQ(a.arr->rowCount, 2);

  ScriptValue b = Undefined();
  b = a;
  ScriptValue* const written = Variable_GetIndexedRef(&b, 0);
  EXPECT_NE(b.arr, a.arr) << "a shared array is copied before compiled code writes it";
  EXPECT_EQ(a.arr->refCount, 1);
  *written = Real(3);
  // The write went to b's copy; a keeps the 0 its cell was filled with.
  EXPECT_EQ(RealAt(&a, 0), 0.0);
  ScriptValue_FreeToUndefined(&b);
  ScriptValue_FreeToUndefined(&a);
}

TEST(ArrayTest, NegativeWritesStoreNothingAndFillTheRecord) {
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  g_ArrayOutOfRange = {};
  Set(&a, -3, 9);  // row 0, column -3
  EXPECT_EQ(g_ArrayOutOfRange.failed, 1);
  EXPECT_EQ(g_ArrayOutOfRange.column, -3);
  EXPECT_EQ(g_ArrayOutOfRange.rowLength, 1);
  // The column is negative, so nothing is stored and the row does not grow.
  EXPECT_EQ(a.arr->rows[0].length, 1);
  ScriptValue_FreeToUndefined(&a);
}

TEST(ArrayTest, StoringACellIntoAGrowingRowOfTheSameArray) {
  ScriptValue a = Undefined();
  ScriptValue text = String("moved");
  Variable_WriteIndexed(&a, &text, 0);
  // From here the cell holds the only reference to the text. The count of 2 below is then cells 0
  // and 49, which shows the value survived the move of its source.
  ScriptValue_FreeToUndefined(&text);
  // The source cell moves when the row grows to 50 cells.
  Array_SetElement(&a, &a.arr->rows[0].cells[0], 49);
  EXPECT_STREQ(ScriptValue_GetStringText(&a.arr->rows[0].cells[49]), "moved");
  EXPECT_EQ(a.arr->rows[0].cells[0].str->refCount, 2);
  ScriptValue_FreeToUndefined(&a);
}

TEST(ArrayTest, CloneCopiesRowsAndCountsCells) {
  ScriptValue a = Undefined();
  ScriptValue text = String("t");
  Variable_WriteIndexed(&a, &text, Cell(1, 2));
  ScriptValue other = Undefined();
  ValueArray* copy = Array_CloneForWrite(a.arr, &other);
  // The clone names other as its owner, but the caller has to store the array in it; until then
  // other does not refer to the copy.
  other.kind = VALUE_ARRAY;
  other.arr = copy;
  EXPECT_EQ(copy->refCount, 1);
  EXPECT_EQ(copy->owner, &other);
  EXPECT_EQ(copy->rowCount, 2);
  EXPECT_EQ(copy->rows[1].length, 3);
  // The three holders are text itself, the cell in a and the cell in the clone.
  EXPECT_EQ(text.str->refCount, 3);
  EXPECT_EQ(Array_CloneForWrite(nullptr, &other), nullptr);
  ScriptValue_FreeToUndefined(&other);
  ScriptValue_FreeToUndefined(&a);
  // Releasing both arrays gives back both cells' references, leaving text's own.
  EXPECT_EQ(text.str->refCount, 1);
  ScriptValue_FreeToUndefined(&text);
}

}  // namespace

// Under a bound on building, strings and array rows and cells take their bytes from the room
// left; what does not fit is not made, with the error, and the rest of the room stays.
TEST(ArrayTest, ABoundOnBuildingRefusesStringsRowsAndCellsPastIt) {
  // Cells and rows cost 16 bytes each. Growing row 0 from 1 to 101 cells needs 1600 bytes and
  // growing from 1 to 71 rows needs 1120; both exceed the 968 left, so nothing is made and nothing
  // is deducted.
  RuntimeErrorCapture errors;
  const int64_t before = ScriptValue_SetBuildRoom(1000);
  ScriptValue a = Undefined();
  Set(&a, 0, 1);  // one row (16 bytes) of one cell (16 bytes)
  EXPECT_EQ(ScriptValue_BuildRoom(), 1000 - 32);
  Set(&a, 100, 2);  // 100 cells more: 1600 bytes
  EXPECT_EQ(a.arr->rows[0].length, 1) << "the row keeps its size";
  Set(&a, Cell(70, 0), 3);  // 70 rows more: 1120 bytes
  EXPECT_EQ(a.arr->rowCount, 1);
  ASSERT_EQ(errors.Texts().size(), 2u);
  EXPECT_EQ(errors.Texts()[0], "array : 1600 bytes would pass the 968 bytes left to build");
  // Growing from 1 to 11 cells takes 10 * 16 = 160 bytes, which leaves 808.
  Set(&a, 10, 4);  // 10 cells more fit
  EXPECT_EQ(RealAt(&a, 10), 4);
  EXPECT_EQ(ScriptValue_BuildRoom(), 968 - 160);

  ScriptValue fits = String(std::string(800, 'x').c_str());
  // A text is charged for its characters alone: 808 - 800 = 8.
  EXPECT_EQ(ScriptValue_BuildRoom(), 8);
  ScriptValue past = String("twelve bytes");
  EXPECT_STREQ(ScriptValue_GetStringText(&past), "") << "made empty";
  EXPECT_EQ(past.str->length, 0);
  EXPECT_EQ(errors.Last(), "string : 12 bytes would pass the 8 bytes left to build");
  EXPECT_FALSE(ScriptValue_RoomToBuild(9, "asked"));
  // A request for exactly the room left is granted; one byte more is refused.
  EXPECT_TRUE(ScriptValue_RoomToBuild(8, "asked"));
  EXPECT_EQ(ScriptValue_BuildRoom(), 8) << "asking takes nothing";

  // Without a bound nothing is counted or refused.
  ScriptValue_SetBuildRoom(kNoBuildBound);
  // Drops the refusals collected above, so the empty check at the end covers the unbounded part
  // alone.
  errors.Clear();
  ScriptValue free = String(std::string(5000, 'y').c_str());
  Set(&a, Cell(70, 500), 5);
  EXPECT_EQ(RealAt(&a, Cell(70, 500)), 5);
  EXPECT_EQ(ScriptValue_BuildRoom(), kNoBuildBound);
  EXPECT_TRUE(errors.Texts().empty());
  // The bound is global, so the earlier one is put back for whatever runs next.
  ScriptValue_SetBuildRoom(before);
  for (ScriptValue* v : {&a, &fits, &past, &free}) ScriptValue_FreeToUndefined(v);
}
