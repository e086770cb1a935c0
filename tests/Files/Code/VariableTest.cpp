// Variable names and ids, game-data name tables, global variables and their save part, and
// instance variable dispatch by id.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

using namespace value_test;

namespace {

// Names, built-ins and the global object are state of the whole program, so each test starts from
// an empty name table and leaves one behind.
class VariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_Variable_Clear();  // other suites of this program may have numbered names
    Variable_BuiltIn_Init();
  }
  void TearDown() override {
    // The global objects are locals of the test bodies and already destroyed by now, so the
    // pointer must be dropped before the rest is cleaned up.
    Variable_SetGlobalObject(nullptr, 0);
    Code_Variable_Clear();
    Variable_Finish();
  }
};

TEST_F(VariableTest, NamesAreNumberedInFirstAskedOrder) {
  // FindName only looks, while Find numbers a name it doesn't know. Had this call added alpha, it
  // would not have returned -1.
  EXPECT_EQ(Code_Variable_FindName("alpha"), -1);
  EXPECT_EQ(Code_Variable_Find("alpha"), 100000);
  EXPECT_EQ(Code_Variable_Find("beta"), 100001);
  EXPECT_EQ(Code_Variable_Find("alpha"), 100000);
  EXPECT_EQ(Code_Variable_FindName("Alpha"), -1);  // case-sensitive
  EXPECT_EQ(Code_Variable_NameCount(), 2);
  // Built-in names are found under their own ids, below 10000, and take no number from the user
  // names, so the count stays at 2.
  EXPECT_EQ(Code_Variable_Find("room_speed"), Variable_BuiltIn_Find("room_speed"));
  EXPECT_LT(Code_Variable_Find("x"), 10000);
  EXPECT_EQ(Code_Variable_NameCount(), 2);
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 100001), "beta");
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 100002), "<unknown variable>");
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 0), "x");
}

TEST_F(VariableTest, GameDataTablesDefineAndFind) {
  Code_Variable_SetTableSizes(3, 2);
  // The id is 100000 plus the position given, whatever the order of the calls: position 1 gives
  // 100001, then position 0 gives 100000.
  EXPECT_EQ(Code_Variable_Define("gscore", -5, 1), 100001);
  EXPECT_EQ(Code_Variable_Define("hp", -1, 0), 100000);
  EXPECT_EQ(Code_Variable_Define("x", -6, 4), 0);          // built-in: nothing recorded
  // Position 9 lies beyond both table sizes, 3 and 2. The id is still worked out, but no name can
  // be found for it later.
  EXPECT_EQ(Code_Variable_Define("late", -1, 9), 100009);  // outside the table: nothing recorded
  // These look-ups return the position in the table, not the id, and each searches only its own
  // kind: hp was defined with -1, so it is not a global.
  EXPECT_EQ(Code_Variable_FindGlobal("gscore"), 1);
  EXPECT_EQ(Code_Variable_FindGlobal("hp"), -1);
  EXPECT_EQ(Code_Variable_FindInstance("hp"), 0);
  EXPECT_EQ(Code_Variable_FindInstance("late"), -1);
  EXPECT_STREQ(Code_Variable_GetName(nullptr, -5, 100001), "gscore");
  EXPECT_STREQ(Code_Variable_GetName(nullptr, -1, 100000), "hp");
  EXPECT_STREQ(Code_Variable_GetName(nullptr, -5, 100000), "<unknown variable>");  // empty position
  EXPECT_STREQ(Code_Variable_GetName(nullptr, -3, 100000), "<unknown variable>");  // other kind
  EXPECT_STREQ(Code_Variable_GetName(nullptr, -5, 99999), "<unknown variable>");
}

TEST_F(VariableTest, LocalNameTablesFromTheGameData) {
  // data: "scr\0" "a\0" "b\0" then the block {1 script, 2 locals, name, a, b}
  std::vector<uint8_t> data = {0, 0, 0, 0, 's', 'c', 'r', 0, 'a', 0, 'b', 0};
  // The words after the two counts are byte offsets into data: 4 is scr, 8 is a and 10 is b. The
  // four zero bytes at the front are why the first name starts at 4.
  const uint32_t block[] = {1, 2, 4, 8, 10};
  Code_Variable_SetTableSizes(0, 0);
  ASSERT_TRUE(Code_Variable_LoadLocalNames(reinterpret_cast<const uint8_t*>(block), sizeof block, data.data(),
                                           static_cast<int64_t>(data.size())));
  // Id 100001 means local 1 of the script, the second name listed. The kinds -7 and -12 both read
  // this table.
  EXPECT_STREQ(Code_Variable_GetName("scr", -7, 100001), "b");
  EXPECT_STREQ(Code_Variable_GetName("scr", -12, 100000), "a");
  EXPECT_STREQ(Code_Variable_GetName("scr", -7, 100002), "<unknown variable>");
  EXPECT_STREQ(Code_Variable_GetName("other", -7, 100000), "<unknown variable>");

  // The data is only 12 bytes long, so offset 400 must be refused before anything is read there.
  const uint32_t outside[] = {1, 1, 4, 400};  // a name offset past the data
  EXPECT_FALSE(Code_Variable_LoadLocalNames(reinterpret_cast<const uint8_t*>(outside), sizeof outside, data.data(),
                                            static_cast<int64_t>(data.size())));
  // At four bytes each, this many entries take 2^32 bytes, which is 0 in 32 bits. A size check
  // done in 32 bits would let the block through.
  const uint32_t huge[] = {0x40000000u};  // more scripts than the block holds
  EXPECT_FALSE(Code_Variable_LoadLocalNames(reinterpret_cast<const uint8_t*>(huge), sizeof huge, data.data(),
                                            static_cast<int64_t>(data.size())));
}

TEST_F(VariableTest, GlobalSetGivesNewSlotsFlagsSevenAndKeepsThemAfter) {
  QXObjectBase global(4, VALUE_UNSET);
  Variable_SetGlobalObject(&global, 4);
  ScriptValue value = Real(3);
  // An unusual flag on the value shows that a new slot gets 7 whatever the source carries.
  value.flags = 0x20;
  // INT32_MIN as the index means the whole variable, not a cell. Id 100002 is slot 2, as ids count
  // from 100000.
  Variable_Global_Set(100002, INT32_MIN, &value);
  EXPECT_EQ(global.GetSlot(2)->flags, 7u);
  // Set to something other than 7 so that the next write would show if it put the flags back.
  global.GetSlot(2)->flags = 5;
  Variable_Global_Set(100002, INT32_MIN, &value);
  EXPECT_EQ(global.GetSlot(2)->flags, 5u);

  // Row 1, column 2 in a single index, with 32000 as the row stride.
  Variable_Global_Set(100001, 32000 * 1 + 2, &value);  // global.v[1, 2] = 3
  ScriptValue out = Undefined();
  ASSERT_TRUE(Variable_Global_Get(100001, 32000 + 2, &out));
  EXPECT_EQ(out.real, 3);
  ASSERT_TRUE(Variable_Global_Get(100002, INT32_MIN, &out));
  EXPECT_EQ(out.real, 3);
}

TEST_F(VariableTest, GlobalVarMarksComeFromASave) {
  Variable_Global_InitFlags();
  EXPECT_EQ(Variable_IsGlobalVar(100001), 0);
  IBuffer buffer(64, BUFFER_GROW, 1);
  // The first word is the number of globals and the second the number of marks, followed by the
  // marks themselves. The mark 5 is reported as 1, since any nonzero mark counts.
  for (const int32_t word : {0, 3, 0, 5, 0}) {  // no globals; marks 0, 5, 0
    const ScriptValue number = Real(word);
    buffer.Write(BUFFER_S32, &number);
  }
  buffer.Seek(0, 0);
  Variable_Global_Read(&buffer);
  EXPECT_EQ(Variable_IsGlobalVar(100000), 0);
  EXPECT_EQ(Variable_IsGlobalVar(100001), 1);
  EXPECT_EQ(Variable_IsGlobalVar(100002), 0);
  EXPECT_EQ(Variable_IsGlobalVar(100003), 0);  // past the marks read
  EXPECT_EQ(Variable_IsGlobalVar(99999), 0);
}

TEST_F(VariableTest, GlobalSaveRoundTripAndFormatChange) {
  QXObjectBase global(2, VALUE_UNSET);
  Variable_SetGlobalObject(&global, 2);
  Variable_Global_InitFlags();
  const ScriptValue a = Real(1.5);
  Variable_Global_Set(100000, INT32_MIN, &a);
  ScriptValue text = String("kept");
  Variable_Global_Set(100001, INT32_MIN, &text);
  // The slot keeps its own reference, so the local string can go before the save is written.
  ScriptValue_FreeToUndefined(&text);

  IBuffer buffer(16, BUFFER_GROW, 1);
  Variable_Global_Write(&buffer);
  // Both slots are emptied so that the values checked below can only come from the buffer.
  ScriptValue_FreeToUndefined(global.GetSlot(0));
  ScriptValue_FreeToUndefined(global.GetSlot(1));
  buffer.Seek(0, 0);
  RuntimeErrorCapture errors;
  Variable_Global_Read(&buffer);
  EXPECT_TRUE(errors.Texts().empty());
  EXPECT_EQ(global.GetSlot(0)->real, 1.5);
  EXPECT_STREQ(ScriptValue_GetStringText(global.GetSlot(1)), "kept");

  // The save holds two globals and this object has three slots, so reading it must report the
  // mismatch.
  QXObjectBase bigger(3, VALUE_UNSET);
  Variable_SetGlobalObject(&bigger, 3);
  buffer.Seek(0, 0);
  Variable_Global_Read(&buffer);
  EXPECT_EQ(errors.Last(), "Save game format has changed");
}

TEST_F(VariableTest, InstanceVariablesBySlotAndReadOnlyBuiltins) {
  CInstance instance(100001, 0, 3);
  const ScriptValue five = Real(5);
  // User variables are reached by id, and INT32_MIN again stands for no array index.
  EXPECT_TRUE(Variable_SetValue(&instance, 100002, INT32_MIN, &five));
  ScriptValue out = Undefined();
  EXPECT_TRUE(Variable_GetValue(&instance, 100002, INT32_MIN, &out));
  EXPECT_EQ(out.real, 5);
  EXPECT_FALSE(Variable_SetValue(&instance, 50000, INT32_MIN, &five));  // no such id range
  // These built-ins refuse a write by returning false. They are looked up by name so that the test
  // doesn't depend on their numbers.
  for (const char* readOnly : {"object_index", "id", "async_load", "argument_count"}) {
    SCOPED_TRACE(readOnly);
    EXPECT_FALSE(Variable_SetValue(&instance, Variable_BuiltIn_Find(readOnly), INT32_MIN, &five));
  }
}

TEST_F(VariableTest, DottedAccessWithoutInstancesSetsTheNotFoundFlagOnlyForVariableReads) {
  // The 8 is a marker: a failed read must leave the caller's value alone, which is checked after
  // all three reads.
  ScriptValue out = Real(8);
  g_ArrayOutOfRange.notFound = 0;
  EXPECT_FALSE(Variable_GetOn(-3, 100000, INT32_MIN, &out));
  EXPECT_EQ(g_ArrayOutOfRange.notFound, 1);
  g_ArrayOutOfRange.notFound = 0;
  // Takes a slot number where Variable_GetOn takes an id. It fails in the same way but leaves the
  // flag down, so the flag is cleared before each read to tell them apart.
  EXPECT_FALSE(Variable_GetSlotOn(-3, 0, INT32_MIN, &out));
  EXPECT_EQ(g_ArrayOutOfRange.notFound, 0);
  EXPECT_FALSE(Variable_GetOn(-4, 100000, INT32_MIN, &out));
  EXPECT_EQ(g_ArrayOutOfRange.notFound, 1);
  EXPECT_EQ(out.real, 8);  // untouched
  g_ArrayOutOfRange.notFound = 0;

  RuntimeErrorCapture errors;
  const ScriptValue value = Real(1);
  EXPECT_FALSE(Variable_SetOn(-3, 100000, INT32_MIN, &value));
  EXPECT_EQ(errors.Last(), "Unable to find any instance for object index '-3'");
  // A special target, an instance id and an object index all end in the same message, which quotes
  // the number as it was passed in.
  EXPECT_FALSE(Variable_SetOn(100123, 100000, INT32_MIN, &value));
  EXPECT_EQ(errors.Last(), "Unable to find any instance for object index '100123'");
  EXPECT_FALSE(Variable_SetOn(4, 100000, INT32_MIN, &value));
  EXPECT_EQ(errors.Last(), "Unable to find any instance for object index '4'");
  // Cleared so that the next check sees only the slot write, which finds no target either but
  // raises no error.
  errors.Clear();
  Variable_SetSlotOn(-3, 0, INT32_MIN, &value);
  EXPECT_TRUE(errors.Texts().empty());
  EXPECT_STREQ(Variable_TargetName(-7), "<unknown_object>");
}

}  // namespace
