// The built-in variable table: the 208 registrations at their ids, lookup and names, the table's
// limit, and the variables that need nothing of the game world (arguments and special values).
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;

// Checks the built-in variable table through its public calls: a name is turned into an id with
// Variable_BuiltIn_Find, and that id goes to the get, set, name or entry lookup. SetUp registers
// the table afresh for each test and TearDown empties it, so ids and counts start from the same
// state. No instance or room exists here, so reads and writes pass a null instance. Script
// arguments come from two globals that the argument test points at its own array.
class BuiltinVariableTest : public ::testing::Test {
 protected:
  void SetUp() override { Variable_BuiltIn_Init(); }
  void TearDown() override {
    Variable_BuiltIn_Clear();
    g_ScriptArgumentCount = 0;
    // The argument test points this at an array on its stack, which is gone once the test returns,
    // so the pointer must not survive into the next test.
    g_ScriptArguments = nullptr;
  }
  static bool Read(const char* name, int32_t index, ScriptValue* out) {
    return Variable_GetValue(nullptr, Variable_BuiltIn_Find(name), index, out);
  }
};

TEST_F(BuiltinVariableTest, TheTwoHundredEightAreRegisteredAtTheirIds) {
  struct Id {
    const char* name;
    int id;
  };
  // The table samples ids across the range, often at the borders of a group, so an inserted or
  // dropped registration shows up as a shift. Both spellings of the background colour have ids of
  // their own, 131 and 133.
  const Id ids[] = {
      {"x", 0},
      {"id", 14},
      {"alarm", 15},
      {"depth", 19},
      {"image_blend", 36},
      {"async_load", 51},
      {"phy_rotation", 52},
      {"layer", 83},
      {"argument_relative", 84},
      {"argument", 85},
      {"argument0", 86},
      {"argument15", 101},
      {"argument_count", 102},
      {"null", 107},
      {"room", 108},
      {"room_width", 126},
      {"background_color", 131},
      {"background_showcolor", 132},
      {"background_colour", 133},
      {"background_showcolour", 134},
      {"background_alpha", 149},
      {"view_enabled", 150},
      {"view_camera", 168},
      {"mouse_x", 169},
      {"keyboard_string", 176},
      {"fps", 184},
      {"current_second", 193},
      {"event_type", 194},
      {"error_last", 200},
      {"application_surface", 201},
      {"os_type", 202},
      {"browser_height", 207},
  };
  EXPECT_EQ(Variable_BuiltIn_Count(), 208);
  for (const Id& entry : ids) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(Variable_BuiltIn_Find(entry.name), entry.id);
    EXPECT_STREQ(Variable_BuiltIn_GetName(entry.id), entry.name);
  }
  // Every name once: each finds its own id.
  for (int id = 0; id < 208; ++id) EXPECT_EQ(Variable_BuiltIn_Find(Variable_BuiltIn_GetName(id)), id);
}

TEST_F(BuiltinVariableTest, SettableFollowsTheSetter) {
  // The flag is read from the table entry itself, without attempting a write. argument_count is
  // read-only while argument and argument7 can be set.
  for (const char* name : {"object_index", "id", "async_load", "argument_count", "debug_mode", "bbox_left",
                           "view_current", "fps", "os_type"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Variable_BuiltIn_At(Variable_BuiltIn_Find(name))->settable);
  }
  for (const char* name : {"x", "room_width", "room_height", "argument", "argument7", "health", "error_last",
                           "transition_steps", "layer"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Variable_BuiltIn_At(Variable_BuiltIn_Find(name))->settable);
  }
}

TEST_F(BuiltinVariableTest, LookupIsExactAndUnknownIndicesHaveAName) {
  // Lookup is case-sensitive, and a null name gives -1 like an unknown one.
  EXPECT_EQ(Variable_BuiltIn_Find("X"), -1);
  EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
  EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);
  EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
  // Ids run from 0 to 207, so 208 is the first one past the end.
  EXPECT_STREQ(Variable_BuiltIn_GetName(208), "<unknown built-in variable>");
}

TEST_F(BuiltinVariableTest, TheTableHoldsFiveHundred) {
  // Adds 292 entries to the 208 registered ones, which fills the table to exactly 500.
  for (int i = 208; i < 500; ++i) Variable_BuiltIn_Add(("extra" + std::to_string(i)).c_str(), nullptr, nullptr, true);
  EXPECT_EQ(Variable_BuiltIn_Count(), 500);
  Variable_BuiltIn_Add("one_too_many", nullptr, nullptr, false);  // says so in a message box
  // The refused entry changes nothing: the count stays at 500 and the name cannot be found.
  EXPECT_EQ(Variable_BuiltIn_Count(), 500);
  EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
}

TEST_F(BuiltinVariableTest, ARestartRegistersTheSameIds) {
  // Init follows a Clear, so registration begins with an empty table and numbering starts again at
  // 0.
  Variable_BuiltIn_Clear();
  EXPECT_EQ(Variable_BuiltIn_Count(), 0);
  Variable_BuiltIn_Init();
  EXPECT_EQ(Variable_BuiltIn_Count(), 208);
  EXPECT_EQ(Variable_BuiltIn_Find("background_colour"), 133);
}

TEST_F(BuiltinVariableTest, ArgumentsOfTheRunningCall) {
  ScriptValue args[2] = {Real(7), Real(0)};
  const ScriptValue cell = Real(4);
  Variable_WriteIndexed(&args[1], &cell, 3);  // args[1] = array with [3] = 4
  // The count and the pointer describe one call and are set together: two arguments, the number 7
  // and an array.
  g_ScriptArgumentCount = 2;
  g_ScriptArguments = args;

  ScriptValue out = Real(0);
  ASSERT_TRUE(Read("argument_count", INT32_MIN, &out));
  EXPECT_EQ(out.real, 2);
  // A named argument beyond the two passed reads successfully as undefined, whereas the indexed
  // form argument[2] further down fails with an error.
  ASSERT_TRUE(Read("argument2", INT32_MIN, &out));
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  // On a numbered argument the index reaches into the array it holds, so this reads element 3 of
  // args[1]; on plain argument the index picks the position instead.
  ASSERT_TRUE(Read("argument1", 3, &out));
  EXPECT_EQ(out.real, 4);
  ASSERT_TRUE(Read("argument", 0, &out));
  EXPECT_EQ(out.real, 7);
  ASSERT_TRUE(Read("argument", 1, &out));
  EXPECT_EQ(out.Kind(), VALUE_ARRAY);
  EXPECT_EQ(out.arr->refCount, 2);  // shared with the argument
  // The read took a second reference to the array, which has to be given back here.
  ScriptValue_FreeToUndefined(&out);

  Error_Reset();
  EXPECT_FALSE(Read("argument", 2, &out));
  EXPECT_NE(std::string(Error_LastText()).find("illegal access of argument, argument is not provided to script"),
            std::string::npos);
  // The failed read leaves error text and an error flag in global state; both are cleared so that
  // later steps and tests do not see them.
  Error_Reset();
  Error_SetOccurred(false);

  const ScriptValue nine = Real(9);
  EXPECT_TRUE(Variable_SetValue(nullptr, Variable_BuiltIn_Find("argument0"), INT32_MIN, &nine));
  EXPECT_EQ(args[0].real, 9);
  EXPECT_TRUE(Variable_SetValue(nullptr, Variable_BuiltIn_Find("argument"), 40, &nine));  // clamps to 0
  // Positions the call did not pass are refused rather than written past its arguments.
  EXPECT_FALSE(Variable_SetValue(nullptr, Variable_BuiltIn_Find("argument"), 5, &nine));
  // Only two arguments were passed, so positions 5 and 3 are refused, while 40 above falls back to
  // position 0 and succeeds.
  EXPECT_FALSE(Variable_SetValue(nullptr, Variable_BuiltIn_Find("argument3"), INT32_MIN, &nine));
  // Releases the reference args[1] still holds to its array; the stack array does not do that by
  // itself.
  ScriptValue_FreeToUndefined(&args[1]);
}

TEST_F(BuiltinVariableTest, SpecialValues) {
  ScriptValue out = Real(0);
  ASSERT_TRUE(Read("null", INT32_MIN, &out));
  EXPECT_EQ(out.Kind(), VALUE_NULL);
  ASSERT_TRUE(Read("pointer_invalid", INT32_MIN, &out));
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  // Both pointer constants share one kind and differ only in value: -1 for the invalid pointer and
  // 0 for the null one.
  EXPECT_EQ(out.i64, -1);
  ASSERT_TRUE(Read("pointer_null", INT32_MIN, &out));
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  EXPECT_EQ(out.i64, 0);
  ASSERT_TRUE(Read("undefined", INT32_MIN, &out));
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  ASSERT_TRUE(Read("webgl_enabled", INT32_MIN, &out));
  EXPECT_EQ(out.real, 1);
  ASSERT_TRUE(Read("secure_mode", INT32_MIN, &out));
  EXPECT_EQ(out.real, 0);
  ASSERT_TRUE(Read("game_guid", INT32_MIN, &out));
  EXPECT_EQ(out.Kind(), VALUE_STRING);
  // The value is a string by kind but has no text at all, so callers get a null pointer and not
  // "".
  EXPECT_EQ(ScriptValue_GetStringText(&out), nullptr);
  // Before a header is read: a debugging build with the engine's own display name.
  GameHeader_Reset();
  ASSERT_TRUE(Read("game_display_name", INT32_MIN, &out));
  EXPECT_STREQ(ScriptValue_GetStringText(&out), "Made with Quorvel");
  ASSERT_TRUE(Read("debug_mode", INT32_MIN, &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 1);
  ScriptValue_FreeToUndefined(&out);
}

TEST_F(BuiltinVariableTest, WithoutAnInstanceOrARoomTheWorldVariablesFail) {
  // The 3 is a marker that shows whether a failed read wrote to its result.
  ScriptValue out = Real(3);
  EXPECT_FALSE(Read("x", INT32_MIN, &out));
  EXPECT_EQ(out.real, 3);  // untouched
  const ScriptValue value = Real(1);
  // Writes fail in the same way: with no running room there is nowhere to store the width.
  EXPECT_FALSE(Variable_SetValue(nullptr, Variable_BuiltIn_Find("room_width"), INT32_MIN, &value));
}

}  // namespace
