// Script values: text forms, conversions, compound operators, copy and free ownership, and the
// value records of the save stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Array.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

using namespace value_test;

namespace {

// Pins down how script values print, convert, multiply, divide, share ownership and come back from
// the save stream. The helpers run one getter or operator, turn the outcome into a string and free
// what they were given or built, so a failing table row shows plain text on both sides. Later
// tests look at kinds, flags and reference counts directly. Copy construction takes a plain,
// uncounted copy while assignment takes a counted one, and the frees in each test follow from that
// difference. Round trips use a fixture buffer that is written, rewound and read back.
std::string KindAndNumber(const ScriptValue& value) {
  char text[64];
  snprintf(text, sizeof text, "kind %u: %.17g", value.Kind(),
           value.Kind() == VALUE_INT32   ? value.i32
           : value.Kind() == VALUE_INT64 ? static_cast<double>(value.i64)
                                         : value.real);
  return text;
}

std::string Number(double number) {
  char text[64];
  snprintf(text, sizeof text, "%.17g", number);
  return text;
}

// Each case renders what it observed as a text; the table compares it with the expected text.
struct ValueCase {
  const char* input;
  std::function<std::string()> observe;
  const char* expected;
};

std::string TextOfReal(double real) { return TextOf(Real(real)); }

// The getter name picks one conversion, and an unknown name leaves the result empty. Integers go
// through Number as doubles, so "ff" read as a pointer gives "255". The string is freed only after
// the getter has read it.
std::string ConvertString(const char* text, const char* getter) {
  ScriptValue value = String(text);
  std::string result;
  if (std::string(getter) == "real") result = Number(ScriptValue_GetReal(&value));
  if (std::string(getter) == "i32") result = Number(ScriptValue_GetInt32(&value));
  if (std::string(getter) == "ptr") result = Number(static_cast<double>(ScriptValue_GetPtr(&value)));
  ScriptValue_FreeToUndefined(&value);
  return result;
}

// Once a[2] = a is written, two references hold the array: the variable and the cell inside it.
// Freeing the variable alone would leave the cell's reference, and the array would stay allocated.
// The text is therefore taken first, then the cell is emptied, then the variable. In the text, the
// inner occurrence of the array shows as an empty pair of braces instead of recursing.
std::string SelfContainingArrayText() {
  ScriptValue a = Undefined();
  const ScriptValue one = Real(1);
  const ScriptValue two = Real(2);
  Variable_WriteIndexed(&a, &one, 0);
  Variable_WriteIndexed(&a, &two, 1);
  Variable_WriteIndexed(&a, &a, 2);  // a[2] = a: the cell shares a's own array
  const std::string text = TextOf(a);
  // Break the cycle so the array can go.
  ScriptValue_FreeToUndefined(&a.arr->rows[0].cells[2]);
  ScriptValue_FreeToUndefined(&a);
  return text;
}

// Takes over both operands and frees them, so callers pass freshly built values. If the operator
// reported an error, the error text is returned in place of the result; otherwise the result's
// kind and number are.
std::string DivAssignObserved(ScriptValue left, ScriptValue right) {
  RuntimeErrorCapture errors;
  ScriptValue result = Undefined();
  ScriptValue_DivAssign(&result, &left, &right);
  std::string observed = errors.All().empty() ? KindAndNumber(result) : errors.All();
  ScriptValue_FreeToUndefined(&result);
  ScriptValue_FreeToUndefined(&left);
  ScriptValue_FreeToUndefined(&right);
  return observed;
}

TEST(ScriptValueTest, CasesTable) {
  // Strings convert by their leading number, so "12abc" gives 12 as a real, but the pointer getter
  // reads hex digits: 0x12abc is 76476. In a division the left side decides the result's kind:
  // int32 7 / 2 is cut to 3, while bool 1 / 4 keeps 0.25. INT_MIN / -1 would be 2147483648, one
  // more than int32 holds, and comes back as INT_MIN.
  const ValueCase cases[] = {
      {"text of real 1e15", [] { return TextOfReal(1e15); }, "1000000000000000"},
      {"text of real 1e20", [] { return TextOfReal(1e20); }, "100000000000000000000.00"},
      {"text of real 2.5", [] { return TextOfReal(2.5); }, "2.50"},
      {"text of real -0.0", [] { return TextOfReal(-0.0); }, "0"},
      {"text of real NaN", [] { return TextOfReal(std::nan("")); }, "NaN"},
      {"text of int64 -5", [] { return TextOf(Int64(-5)); }, "-5"},
      {"text of bool 0.25", [] { return TextOf(Bool(0.25)); }, "1"},
      {"text of a null object",
       [] {
         ScriptValue v = Undefined();
         v.kind = VALUE_OBJECT;
         return TextOf(v);
       },
       "null"},
      {"GetReal \"12abc\"", [] { return ConvertString("12abc", "real"); }, "12"},
      {"GetReal \"abc\"", [] { return ConvertString("abc", "real"); }, "0"},
      {"GetReal \"0x10\"", [] { return ConvertString("0x10", "real"); }, "0"},
      {"GetReal \"ff\"", [] { return ConvertString("ff", "real"); }, "0"},
      {"GetReal \" -1.5e2x\"", [] { return ConvertString(" -1.5e2x", "real"); }, "-150"},
      {"GetInt32 \"12abc\"", [] { return ConvertString("12abc", "i32"); }, "12"},
      {"GetInt32 \"abc\"", [] { return ConvertString("abc", "i32"); }, "0"},
      {"GetInt32 \"0x10\"", [] { return ConvertString("0x10", "i32"); }, "0"},
      {"GetInt32 \"ff\"", [] { return ConvertString("ff", "i32"); }, "0"},
      {"GetInt32 \"99999999999\" saturates", [] { return ConvertString("99999999999", "i32"); }, "2147483647"},
      {"GetPtr \"12abc\"", [] { return ConvertString("12abc", "ptr"); }, "76476"},
      {"GetPtr \"abc\"", [] { return ConvertString("abc", "ptr"); }, "2748"},
      {"GetPtr \"0x10\"", [] { return ConvertString("0x10", "ptr"); }, "16"},
      {"GetPtr \"ff\"", [] { return ConvertString("ff", "ptr"); }, "255"},
      {"text of an array holding itself", SelfContainingArrayText, "{ { 1,2,{  } },  }"},
      {"int32 7 /= real 2", [] { return DivAssignObserved(Int32(7), Real(2)); }, "kind 7: 3"},
      {"bool 1 /= real 4", [] { return DivAssignObserved(Bool(1), Real(4)); }, "kind 13: 0.25"},
      {"string \"abc\" /= real 2", [] { return DivAssignObserved(String("abc"), Real(2)); },
       "invalid type for /= lhs=abc (type=1), rhs=2 (type=0)\n"},
      {"int32 7 /= int32 0 (defined: 0)", [] { return DivAssignObserved(Int32(7), Int32(0)); }, "kind 7: 0"},
      {"int64 7 /= real 0 (defined: 0)", [] { return DivAssignObserved(Int64(7), Real(0)); }, "kind 10: 0"},
      {"int32 INT_MIN /= -1 wraps", [] { return DivAssignObserved(Int32(INT32_MIN), Int32(-1)); },
       "kind 7: -2147483648"},
  };
  // Values are built inside observe, one case at a time, and EXPECT lets the remaining rows run
  // after a mismatch.
  for (const ValueCase& c : cases) {
    EXPECT_EQ(c.observe(), c.expected) << "input: " << c.input;
  }
}

TEST(ScriptValueTest, ConversionErrorsReportTheKindAndGiveZero) {
  RuntimeErrorCapture errors;
  ScriptValue pointer = Undefined();
  pointer.kind = VALUE_PTR;
  // The value's own address serves as a non-null pointer; it is read as a number here and not
  // followed.
  pointer.ptr = &pointer;
  EXPECT_EQ(ScriptValue_GetReal(&pointer), 0.0);
  ScriptValue unset = Undefined();
  unset.kind = VALUE_UNSET;
  EXPECT_EQ(ScriptValue_GetInt32(&unset), 0);
  // Both messages are compared in call order, before the getters below run. The unset value has
  // its own wording instead of a type number.
  EXPECT_EQ(errors.All(), "REAL argument incorrect type 3\nI32 argument is unset\n");
  // The int32 getter accepts the pointer that the real getter refused, and keeps the low 32 bits
  // of the address.
  EXPECT_EQ(ScriptValue_GetInt32(&pointer), static_cast<int32_t>(reinterpret_cast<intptr_t>(&pointer)));
  const ScriptValue nan = Real(std::nan(""));
  // Reals that do not fit give the lowest integer of the target width, for NaN as well as for a
  // large positive number. Out-of-range strings differ: "99999999999" in the table gives the
  // highest int32.
  EXPECT_EQ(ScriptValue_GetInt32(&nan), INT32_MIN);
  const ScriptValue huge = Real(1e300);
  EXPECT_EQ(ScriptValue_GetInt64(&huge), INT64_MIN);
  const ScriptValue yes = Bool(1);
  EXPECT_EQ(ScriptValue_GetInt32(&yes), 1);
}

TEST(ScriptValueTest, ArrayConvertsThroughCellZeroWithoutChangingTheArray) {
  ScriptValue a = Undefined();
  ScriptValue seven = String("7");
  Variable_WriteIndexed(&a, &seven, 0);
  ScriptValue shared = Undefined();
  shared = a;
  // Remembered so that the checks after the read can tell whether shared still points at the same
  // array. The count of 2 stands for a and shared; a private copy made by the getter would change
  // both the pointer and the count.
  ValueArray* const array = a.arr;
  EXPECT_EQ(ScriptValue_GetReal(&shared), 7.0);
  EXPECT_EQ(shared.arr, array) << "a read must not copy the shared array";
  EXPECT_EQ(array->refCount, 2);
  // The kind says array but no array was written, so there is no cell zero to read and the getter
  // must give 0.
  ScriptValue empty = Undefined();
  empty.kind = VALUE_ARRAY;
  EXPECT_EQ(ScriptValue_GetReal(&empty), 0.0);
  ScriptValue_FreeToUndefined(&shared);
  ScriptValue_FreeToUndefined(&a);
  ScriptValue_FreeToUndefined(&seven);
}

TEST(ScriptValueTest, AssignmentCountsStringsOnce) {
  ScriptValue a = String("hello");
  ScriptValue b = Undefined();
  b = a;
  EXPECT_EQ(a.str->refCount, 2);
  b = a;  // same record already held
  EXPECT_EQ(a.str->refCount, 2);
  // Self-assignment must neither add a reference nor drop one: the count of 2 still stands for a
  // and b.
  a = a;
  EXPECT_EQ(a.str->refCount, 2);
  ScriptValue_FreeToUndefined(&b);
  EXPECT_EQ(a.str->refCount, 1);
  EXPECT_EQ(b.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(b.ptr, nullptr);
  ScriptValue_FreeToUndefined(&a);
}

TEST(ScriptValueTest, AssigningACellOfTheTargetsOwnArrayKeepsTheSourceAlive) {
  ScriptValue a = Undefined();
  ScriptValue text = String("kept");
  Variable_WriteIndexed(&a, &text, 0);
  // The cell now holds the only reference, count 1. The assignment below raises it to 2, and
  // freeing the old array with its cell brings it back to 1. Releasing first would destroy the
  // string, and the source cell itself, before they were read.
  ScriptValue_FreeToUndefined(&text);
  // a = a[0]: releasing a frees its array and the cell with it, after the string is held.
  a = a.arr->rows[0].cells[0];
  EXPECT_STREQ(ScriptValue_GetStringText(&a), "kept");
  EXPECT_EQ(a.str->refCount, 1);
  ScriptValue_FreeToUndefined(&a);
}

// Reports its destruction through a counter owned by the test, which must outlive the object. The
// destructor is virtual in the base, so deleting through a base pointer is counted too.
class CountedObject : public CScriptOwnedObject {
 public:
  explicit CountedObject(int* deletions) : m_deletions(deletions) {}
  ~CountedObject() override { ++*m_deletions; }

 private:
  int* m_deletions;
};

TEST(ScriptValueTest, CopyOfAnOwningPointerDoesNotOwn) {
  int deletions = 0;
  ScriptValue owner = Undefined();
  owner.kind = VALUE_PTR;
  // The extra bit 1 shows that assignment removes only the owning bit: the copy ends with flags 1.
  // If the owning bit were copied, both values would delete the same object.
  owner.flags = kValueFlagOwnsPointer | 1;
  owner.ptr = new CountedObject(&deletions);
  ScriptValue copy = Undefined();
  copy = owner;
  EXPECT_EQ(copy.ptr, owner.ptr);
  EXPECT_EQ(copy.flags, 1u) << "the owning bit stays with the original; other flags travel";
  ScriptValue_FreeToUndefined(&copy);
  EXPECT_EQ(deletions, 0);
  ScriptValue_FreeToUndefined(&owner);
  EXPECT_EQ(deletions, 1);

  ScriptValue plain = Undefined();
  plain.kind = VALUE_PTR;
  // This object lives on the stack, so a delete by the value would be an error. Its destructor
  // still runs at the end of the test, after the last check, and deletions is declared earlier so
  // that it is still there to be counted in.
  CountedObject kept(&deletions);
  plain.ptr = &kept;
  ScriptValue_FreeToUndefined(&plain);
  EXPECT_EQ(deletions, 1) << "a pointer without the owning bit deletes nothing";
}

TEST(ScriptValueTest, UncountedCopiesReleaseNothing) {
  ScriptValue a = String("shared");
  ScriptValue argument = a;  // the dispatcher's plain copy
  // Without this mark, freeing the argument would give back the one reference that belongs to a,
  // leaving a with a dead string.
  argument.flags |= kValueFlagUncountedCopy;
  ScriptValue_FreeToUndefined(&argument);
  EXPECT_EQ(a.str->refCount, 1);
  // A counted copy made from an argument holds its reference and is no longer marked.
  ScriptValue marked = a;
  marked.flags |= kValueFlagUncountedCopy;
  // Assignment adds a reference of its own, taking the count from 1 to 2, so the mark has to go or
  // that reference would never be released. The marked value holds no reference and needs no free.
  ScriptValue counted = Undefined();
  counted = marked;
  EXPECT_EQ(counted.flags & kValueFlagUncountedCopy, 0u);
  EXPECT_EQ(a.str->refCount, 2);
  ScriptValue_FreeToUndefined(&counted);
  ScriptValue_FreeToUndefined(&a);
}

TEST(ScriptValueTest, SetSharedStringAndDeletingDtor) {
  SharedString* record = SharedString_Create("caption");
  ScriptValue v = Undefined();
  ScriptValue_SetSharedString(&v, record);
  // One reference belongs to the creator and one to the value. The value's is dropped by the free
  // below, and the last one by SharedString_Release, which returns null once the record is gone.
  EXPECT_EQ(record->refCount, 2);
  ScriptValue_SetSharedString(&v, record);  // the value already holds it
  EXPECT_EQ(record->refCount, 2);
  ScriptValue_FreeToUndefined(&v);
  EXPECT_EQ(record->refCount, 1);
  EXPECT_EQ(SharedString_Release(record), nullptr);

  SharedString* dying = SharedString_Create("x");
  dying->refCount = 5;
  dying->DeletingDtor(1);  // frees text and record once, whatever the count said
}

TEST(ScriptValueTest, MulAssignWraps) {
  ScriptValue result = Undefined();
  // 0x40000000 * 4 is 2^32, whose low 32 bits are 0. The second product reuses the same result, so
  // its kind must change from int32 to real.
  const ScriptValue big = Int32(0x40000000);
  const ScriptValue four = Int32(4);
  ScriptValue_MulAssign(&result, &big, &four);
  EXPECT_EQ(result.Kind(), VALUE_INT32);
  EXPECT_EQ(result.i32, 0);
  const ScriptValue half = Real(0.5);
  const ScriptValue three = Real(3);
  ScriptValue_MulAssign(&result, &half, &three);
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 1.5);
}

TEST(ScriptValueTest, NewObjectKeepsTheFlags) {
  ScriptValue v = Real(3);
  v.flags = 7;
  ScriptValue_NewObject(&v);
  EXPECT_EQ(v.Kind(), VALUE_OBJECT);
  EXPECT_NE(v.obj, nullptr);
  EXPECT_EQ(v.flags, 7u);
  ScriptValue copy = Undefined();
  copy = v;
  EXPECT_EQ(copy.obj, v.obj);
  ScriptValue_FreeToUndefined(&copy);  // objects belong to the collector: nothing is deleted
  EXPECT_EQ(v.obj->Kind(), OBJECT_PLAIN);
  // What the collector does with an unreachable plain object.
  QXObjectBase::Recycle(v.obj);
  QXObjectBase::DeleteFreeList();
}

TEST(ScriptValueTest, TextBufferGrowsAndKeepsTheCursorAtTheEnd) {
  char* start = nullptr;
  char* cursor = nullptr;
  int capacity = 0;
  // The cursor and start go in by address because growing may replace the block. The two appends
  // make 2 + 300 = 302 characters, and the terminating zero needs one more, hence a capacity of at
  // least 303.
  TextBuffer_Append(&cursor, &start, &capacity, "ab");
  const std::string longText(300, 'x');
  TextBuffer_Append(&cursor, &start, &capacity, longText.c_str());
  EXPECT_EQ(std::string(start), "ab" + longText);
  EXPECT_EQ(cursor - start, 302);
  EXPECT_GE(capacity, 303);
  Code_Free(start);
}

// ---------------------------------------------------------------------------------------------
// Save stream records

class ValueRecordTest : public testing::Test {
 protected:
  ValueRecordTest() : m_buffer(0, BUFFER_GROW, 1) {}
  // Writes the value, rewinds, reads it back into target.
  bool RoundTrip(const ScriptValue& value, ScriptValue* target) {
    ScriptValue_WriteToBuffer(&value, &m_buffer);
    // Writing leaves the position after the record, so reading must go back to the start. A test
    // making several round trips has to rewind before each write as well.
    m_buffer.Seek(0, 0);
    return ScriptValue_ReadFromBuffer(target, &m_buffer);
  }
  Buffer_Standard m_buffer;
};

TEST_F(ValueRecordTest, NumbersOfEveryKindSurviveAsReals) {
  const struct {
    const char* input;
    ScriptValue value;
    double expected;
  } cases[] = {
      {"real 2.5", Real(2.5), 2.5},
      {"bool 1", Bool(1), 1},
      {"int32 -7", Int32(-7), -7},
      {"int64 2^40", Int64(int64_t{1} << 40), 1099511627776.0},
  };
  for (const auto& c : cases) {
    m_buffer.Seek(0, 0);
    // Starts with another kind and number, so a read that leaves the target untouched cannot pass.
    // Integers come back as reals; 2^40 stays exact because a double holds whole numbers up to
    // 2^53.
    ScriptValue target = Int32(12345);
    ASSERT_TRUE(RoundTrip(c.value, &target)) << c.input;
    EXPECT_EQ(target.Kind(), VALUE_REAL) << c.input;
    EXPECT_EQ(target.real, c.expected) << c.input;
  }
}

TEST_F(ValueRecordTest, KindsWithoutPayloadReadBackUndefined) {
  int unused = 0;
  ScriptValue pointer = Undefined();
  pointer.kind = VALUE_PTR;
  pointer.ptr = &unused;
  ScriptValue target = Undefined();
  target.kind = VALUE_OBJECT;
  target.ptr = &unused;  // stale contents that must not come back
  // The read still succeeds: a pointer has no meaning in a saved stream, so its record carries the
  // kind alone.
  ASSERT_TRUE(RoundTrip(pointer, &target));
  EXPECT_EQ(target.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(target.ptr, nullptr);
}

TEST_F(ValueRecordTest, StringsAndNestedArraysRoundTrip) {
  ScriptValue a = Undefined();
  ScriptValue text = String("name");
  ScriptValue inner = Undefined();
  const ScriptValue three = Int32(3);
  Variable_WriteIndexed(&inner, &three, 1);
  Variable_WriteIndexed(&a, &text, 0);
  // Lands in row 2, cell 1. Row 1 stays empty and cell 0 of row 2 was never written, which is why
  // the expected text shows an empty row and a 0. The inner array has the same gap before its 3.
  Variable_WriteIndexed(&a, &inner, 2 * kArrayRowStride + 1);
  ScriptValue target = String("old");
  ASSERT_TRUE(RoundTrip(a, &target));
  EXPECT_EQ(TextOf(target), TextOf(a));
  EXPECT_EQ(TextOf(target), "{ { name }, {  }, { 0,{ { 0,3 },  } },  }");
  // The array read back must name the target as its owner, not the variable it was saved from.
  EXPECT_EQ(target.arr->owner, &target);
  ScriptValue_FreeToUndefined(&target);
  ScriptValue_FreeToUndefined(&a);
  ScriptValue_FreeToUndefined(&inner);
  ScriptValue_FreeToUndefined(&text);
}

TEST_F(ValueRecordTest, DamagedStreamsAreRefused) {
  const ScriptValue kindArray = Real(VALUE_ARRAY);
  const ScriptValue hugeCount = Real(0x7FFFFFFF);
  const ScriptValue negative = Real(-1);
  const struct {
    const char* input;
    ScriptValue words[2];
    int count;
  } cases[] = {
      {"array with a row count beyond the stream", {kindArray, hugeCount}, 2},
      {"array with a negative row count", {kindArray, negative}, 2},
      {"array record cut after its kind", {kindArray}, 1},
      {"real record cut after its kind", {Real(VALUE_REAL)}, 1},
  };
  for (const auto& c : cases) {
    // A fresh buffer per case holds only the words written here, so nothing from an earlier case
    // can complete a cut record. The first word is the kind, the second the row count.
    Buffer_Standard buffer(0, BUFFER_GROW, 1);
    for (int i = 0; i < c.count; ++i) buffer.Write(BUFFER_S32, &c.words[i]);
    buffer.Seek(0, 0);
    ScriptValue target = Int32(1);
    EXPECT_FALSE(ScriptValue_ReadFromBuffer(&target, &buffer)) << c.input;
    EXPECT_EQ(target.Kind(), VALUE_UNDEFINED) << c.input;
  }
}

TEST_F(ValueRecordTest, AnArrayHoldingItselfIsWrittenToABoundedDepth) {
  ScriptValue a = Undefined();
  const ScriptValue one = Real(1);
  Variable_WriteIndexed(&a, &one, 0);
  // The first write gave a an array; this one replaces the 1 in cell zero with a itself, making an
  // endless chain for the writer.
  Variable_WriteIndexed(&a, &a, 0);
  ScriptValue target = Undefined();
  ASSERT_TRUE(RoundTrip(a, &target));
  int depth = 0;
  // Follows cell zero down until it is no longer an array, counting the levels that were saved.
  // The copy is a finite chain that one free releases, while the original needs its cycle broken
  // first.
  for (const ScriptValue* v = &target; v->Kind() == VALUE_ARRAY; v = &v->arr->rows[0].cells[0]) ++depth;
  EXPECT_EQ(depth, kMaxSavedArrayDepth);
  ScriptValue_FreeToUndefined(&target);
  ScriptValue_FreeToUndefined(&a.arr->rows[0].cells[0]);
  ScriptValue_FreeToUndefined(&a);
}

}  // namespace
