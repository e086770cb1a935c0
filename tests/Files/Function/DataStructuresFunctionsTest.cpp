// The "ds_" built-ins as compiled code calls them: registration, the handle check and its
// exceptions, results written before the check, nested-value checks, grid accessors in both
// modes, and the engine-side entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Runner/Error.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/RuntimeErrorCapture.h"

using namespace ds_test;

namespace {

// Searched for as a substring of the last error text, so any words around it in a report do not
// matter to the tests.
constexpr const char* kMissing = "Data structure with index does not exist.";

// Each test starts with empty container tables, checked grid accessors and no pending error, then
// calls built-ins by name through Call, Result or Handle. Handles are counted separately for each
// kind of container and start at 0, and several expectations below depend on those exact numbers.
class DataStructuresFunctionsTest : public ::testing::Test {
 protected:
  // Looks for the last name of the "ds_" block before registering, so running after another suite
  // that has already set up these functions adds no second set. A second set would disturb the
  // contiguous ids that the registration test counts.
  static void SetUpTestSuite() {
    if (Code_Function_Count() == 0 || !Code_Function_Find("ds_grid_sort", &s_unused)) InitDSFunctions();
  }
  // The clean start must come first for handles to begin at 0. The error text is reset last, so
  // nothing reported during the preparation can satisfy a later call of Reported.
  void SetUp() override {
    StartClean();
    DS_SetGridAccessors(true);
    Error_Reset();
  }
  // The accessor mode is shared by the whole process, so it is switched back here even when a test
  // ends while it is off.
  void TearDown() override {
    DS_SetGridAccessors(true);
    ReleaseAllContainers();
  }

  // The returned pointer owns the result, which is why callers dereference twice: once for the
  // pointer and once for Held. Keep the pointer in a variable when the value feeds a later call,
  // as the writer and reader tests do with their text.
  std::unique_ptr<Held> Call(const char* name, std::initializer_list<ScriptValue> arguments) {
    return ds_test::CallBuiltin(name, arguments);
  }
  // Compares kind and value in one string: "real 0" and "undefined" differ here, although both
  // could pass for an empty answer in a looser check.
  std::string Result(const char* name, std::initializer_list<ScriptValue> arguments) {
    return Describe(**Call(name, arguments));
  }
  // Reads the real without looking at its kind, so it suits creators, which answer with a handle,
  // and not built-ins that may return undefined.
  double Handle(const char* create, std::initializer_list<ScriptValue> arguments = {}) {
    return (**Call(create, arguments)).real;
  }
  // True when the last error report carries the text; the report is then forgotten.
  static bool Reported(const char* text) {
    // The text is searched before the reset, since the reset discards it. The reset happens on a
    // miss too, so a second call without a new report in between gives false.
    const bool found = std::strstr(Error_LastText(), text) != nullptr;
    Error_Reset();
    return found;
  }

  // Collects console lines for the whole life of a test; the grid test counts them to tell a
  // reported access from a silent one.
  ConsoleRecorder console;
  // Receives an id that nobody reads. It is static because SetUpTestSuite is static and has no
  // fixture object to write to.
  static int s_unused;
};

int DataStructuresFunctionsTest::s_unused = 0;

// The ids must form one unbroken run: last minus first plus one equals the expected count only if
// nothing else is registered in between and nothing is left out. The spots then sample names along
// that run. An argument count of -1 stands for a variable number, as with ds_stack_push and
// ds_list_add.
TEST_F(DataStructuresFunctionsTest, RegistersEveryBuiltinInOrder) {
  const struct {
    const char* name;
    int argc;
  } spots[] = {{"ds_set_precision", 1},        {"ds_stack_push", -1},     {"ds_list_add", -1},
               {"ds_map_create", 0},           {"ds_map_secure_save", 2}, {"ds_priority_read", 2},
               {"ds_grid_set_grid_region", 8}, {"ds_grid_sort", 3}};
  int first = -1;
  int last = -1;
  ASSERT_TRUE(Code_Function_Find("ds_set_precision", &first));
  ASSERT_TRUE(Code_Function_Find("ds_grid_sort", &last));
  EXPECT_EQ(last - first + 1, kDsBuiltinCount);
  for (const auto& spot : spots) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(spot.name, &id)) << spot.name;
    // Starts at -2 because -1 is a valid answer here; if the call left the count untouched, the
    // comparison below would fail instead of passing by chance.
    int argc = -2;
    Code_Function_GetInfo(id, nullptr, nullptr, &argc);
    EXPECT_EQ(argc, spot.argc) << spot.name;
  }
}

// A handle that names nothing is reported and the body does nothing more; some bodies write
// their result before the check.
TEST_F(DataStructuresFunctionsTest, FailedHandleChecks) {
  Held key("k");
  const double list = Handle("ds_list_create");
  // The third column shows what each body had written when its check failed. ds_map_set_pre
  // answers 9, its own new value, although map 2 does not exist, while ds_map_add and the grid
  // sizes leave a 0 and the readers leave undefined.
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* result;
  } cases[] = {
      {"ds_stack_size", {Real(3)}, "undefined"},
      {"ds_queue_head", {Real(-1)}, "undefined"},
      {"ds_list_find_value", {Real(7), Real(0)}, "undefined"},
      {"ds_map_add", {Real(2), *key, Real(1)}, "real 0"},
      {"ds_map_replace", {Real(2), *key, Real(1)}, "real 0"},
      {"ds_map_set_pre", {Real(2), *key, Real(9)}, "real 9"},
      {"ds_grid_width", {Real(0)}, "real 0"},
      {"ds_grid_height", {Real(0)}, "real 0"},
      {"ds_list_copy", {Real(list), Real(5)}, "undefined"},  // a missing source
      {"ds_list_copy", {Real(5), Real(list)}, "undefined"},  // a missing destination
      {"ds_stack_push", {Real(0)}, "undefined"},             // too few arguments
      {"ds_list_add", {Real(list)}, "undefined"},            // too few, with a live handle
  };
  for (const auto& c : cases) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &id));
    std::vector<ScriptValue> values = c.args;
    std::vector<ScriptValue*> pointers;
    // The pointers are taken once the copied vector is complete. Adding a value afterwards could
    // move the elements and leave these pointers dangling.
    for (ScriptValue& v : values) pointers.push_back(&v);
    Held result;
    // Goes to the virtual machine directly because the arguments come from a table of varying
    // length, and the Call helper takes an initializer list, which cannot be built from a vector
    // at run time.
    VM_CallBuiltin(nullptr, nullptr, result.get(), static_cast<int>(values.size()), id, pointers.data());
    EXPECT_EQ(Describe(*result), c.result) << c.name;
    // Also clears the report, so the next case has to produce its own and cannot pass on this one.
    EXPECT_TRUE(Reported(kMissing)) << c.name;
  }
  // "ds_queue_enqueue" with only a handle does nothing and says nothing.
  Call("ds_queue_enqueue", {Real(0)});
  // Meaningful because the last round of the loop has already cleared its report.
  EXPECT_FALSE(Reported(kMissing));
  // The same handle is asked for under three types. It is alive as a list and absent as a grid,
  // and the type number 7 gives 0 as well, so existence is a matter of handle and type together.
  EXPECT_EQ(Result("ds_exists", {Real(list), Real(7)}), "real 0");
  EXPECT_EQ(Result("ds_exists", {Real(list), Real(DS_TYPE_GRID)}), "real 0");
  EXPECT_EQ(Result("ds_exists", {Real(list), Real(DS_TYPE_LIST)}), "real 1");
}

TEST_F(DataStructuresFunctionsTest, DestroyingTwice) {
  const double list = Handle("ds_list_create");
  Call("ds_list_destroy", {Real(list)});
  Call("ds_list_destroy", {Real(list)});
  EXPECT_FALSE(Reported(kMissing));  // a freed slot inside the table is passed over
  // Handle 50 lies outside a table that has held a single list, and this is the case where
  // ds_list_destroy does report.
  Call("ds_list_destroy", {Real(50)});
  EXPECT_TRUE(Reported(kMissing));
  // Stacks are stricter than lists: the second destroy of the same handle is reported, although
  // the slot was in use a moment ago.
  const double stack = Handle("ds_stack_create");
  Call("ds_stack_destroy", {Real(stack)});
  EXPECT_FALSE(Reported(kMissing));
  Call("ds_stack_destroy", {Real(stack)});
  EXPECT_TRUE(Reported(kMissing));
}

// Follows one key through the writers: 1 is added, adding 2 is refused, 3 replaces it, set_post
// stores 4 and returns the old 3, and set_pre stores 5 and returns that new 5. The second half
// covers lists nested in the map, where the value must be the handle of a live container of the
// right kind.
TEST_F(DataStructuresFunctionsTest, MapResultsAndNestedValues) {
  const double map = Handle("ds_map_create");
  Held key("k");
  EXPECT_EQ(Result("ds_map_add", {Real(map), *key, Real(1)}), "real 1");
  EXPECT_EQ(Result("ds_map_add", {Real(map), *key, Real(2)}), "real 0");
  EXPECT_EQ(Result("ds_map_replace", {Real(map), *key, Real(3)}), "real 1");
  EXPECT_EQ(Result("ds_map_set_post", {Real(map), *key, Real(4)}), "real 3");
  EXPECT_EQ(Result("ds_map_set_pre", {Real(map), *key, Real(5)}), "real 5");
  EXPECT_EQ(Result("ds_map_find_value", {Real(map), *key}), "real 5");

  // Uses up list handle 0. The map above has handle 0 in its own table, so a list with the same
  // number would be accepted by ds_map_replace_map and the wrong-kind check below would prove
  // nothing.
  Handle("ds_list_create");
  const double list = Handle("ds_list_create");  // 1: no map has this handle
  // The text "1" spells a live list handle, but a string is not accepted as a nested value,
  // however it reads.
  Held listText(std::to_string(static_cast<int>(list)).c_str());
  Held listKey("list");
  EXPECT_EQ(Result("ds_map_add_list", {Real(map), *listKey, *listText}), "real 0");
  EXPECT_TRUE(Reported("Invalid list index for value"));
  EXPECT_EQ(Result("ds_map_replace_map", {Real(map), *listKey, Real(list)}), "real 0");
  EXPECT_TRUE(Reported("Invalid map index for value"));
  // The real handle is accepted, and the 1 for a new key also shows that the two refused calls
  // stored nothing under "list".
  EXPECT_EQ(Result("ds_map_add_list", {Real(map), *listKey, Real(list)}), "real 1");
  // Read back as a plain real: adding it elsewhere makes no second owner.
  const auto found = Call("ds_map_find_value", {Real(map), *listKey});
  EXPECT_EQ((**found).kind, static_cast<uint32_t>(VALUE_REAL));
  // Destroying the map destroys the list it owns, so the script must not go on using that handle.
  Call("ds_map_destroy", {Real(map)});
  EXPECT_EQ(Result("ds_exists", {Real(list), Real(DS_TYPE_LIST)}), "real 0");

  const double gone = Handle("ds_list_create");
  Call("ds_list_destroy", {Real(gone)});
  const double other = Handle("ds_map_create");
  // One past the newest list handle, so no live list can have this number whether or not the freed
  // slot was reused.
  EXPECT_EQ(Result("ds_map_add_list", {Real(other), *listKey, Real(gone + 1)}), "real 0");
  EXPECT_TRUE(Reported("Invalid list index for value"));
}

// A single argument sets the bucket count, so 16 gives 16. Two arguments, or a count of 0, fall
// back to 4096. The function is registered with 0 arguments, yet it looks at how many it was
// given.
TEST_F(DataStructuresFunctionsTest, MapCreateBucketArgument) {
  const double sixteen = Handle("ds_map_create", {Real(16)});
  EXPECT_EQ(DsMap_Get(static_cast<int32_t>(sixteen))->BucketCount(), 16);
  const double two = Handle("ds_map_create", {Real(16), Real(16)});
  EXPECT_EQ(DsMap_Get(static_cast<int32_t>(two))->BucketCount(), 4096);
  const double zero = Handle("ds_map_create", {Real(0)});
  EXPECT_EQ(DsMap_Get(static_cast<int32_t>(zero))->BucketCount(), 4096);
}

TEST_F(DataStructuresFunctionsTest, ListMarksAndReads) {
  const double list = Handle("ds_list_create");
  const double child = Handle("ds_map_create");
  // The map's handle goes in as a plain number at position 0; nothing ties the map to the list
  // until that position is marked.
  Call("ds_list_add", {Real(list), Real(child), Real(1), Real(2)});
  // Position 10 is past the three items, so no result is written. The next call marks an existing
  // position and answers 0.
  EXPECT_EQ(Result("ds_list_mark_as_map", {Real(list), Real(10)}), "undefined");
  EXPECT_EQ(Result("ds_list_mark_as_map", {Real(list), Real(0)}), "real 0");
  EXPECT_EQ(Result("ds_list_find_value", {Real(list), Real(0)}), "real 0");  // marks cleared
  // Looks at the stored cell itself: the mark sits in its kind field, while the script-side read
  // just above returns the same cell as an ordinary real.
  EXPECT_EQ(g_DsListTable.Get(static_cast<int32_t>(list))->GetItem(0)->kind, static_cast<uint32_t>(DS_NESTED_MAP));
  // Deleting a marked item removes the cell and leaves the map alive. Clearing the list, further
  // down, does destroy a marked map, so the two ways of removing an item differ in ownership.
  Call("ds_list_delete", {Real(list), Real(0)});
  EXPECT_EQ(Result("ds_exists", {Real(child), Real(DS_TYPE_MAP)}), "real 1");
  Call("ds_list_insert", {Real(list), Real(0), Real(child)});
  // The inserted handle is a plain number again and needs a new mark; without it the clear below
  // would leave the map alive.
  Call("ds_list_mark_as_map", {Real(list), Real(0)});
  Call("ds_list_clear", {Real(list)});
  EXPECT_EQ(Result("ds_exists", {Real(child), Real(DS_TYPE_MAP)}), "real 0");

  Call("ds_list_add", {Real(list), Real(4)});
  EXPECT_EQ(Result("ds_list_set_post", {Real(list), Real(0), Real(5)}), "real 4");
  // Writing at position 3 of a one-item list extends it to four items, as the size on the next
  // line confirms. The next item added therefore lands at index 4.
  EXPECT_EQ(Result("ds_list_set_pre", {Real(list), Real(3), Real(6)}), "real 6");
  EXPECT_EQ(Result("ds_list_size", {Real(list)}), "real 4");
  // 0.1 + 0.2 is found as 0.3 within the containers' epsilon, not once it is 0.
  Call("ds_list_add", {Real(list), Real(0.1 + 0.2)});
  EXPECT_EQ(Result("ds_list_find_index", {Real(list), Real(0.3)}), "real 4");
  // Negative zero compares equal to 0, so it has to be taken as exact comparison. The stored sum
  // is 0.30000000000000004 and no longer matches 0.3.
  Call("ds_set_precision", {Real(-0.0)});
  EXPECT_EQ(Result("ds_list_find_index", {Real(list), Real(0.3)}), "real -1");
}

TEST_F(DataStructuresFunctionsTest, ReadersAndWriters) {
  const double stack = Handle("ds_stack_create");
  Call("ds_stack_push", {Real(stack), Real(1), Real(2)});
  const auto text = Call("ds_stack_write", {Real(stack)});
  // Keeps the run going after a run-time error and records its text. The refused read must leave
  // the two pushed items in place, which the size check confirms.
  RuntimeErrorCapture errors;
  Call("ds_stack_read", {Real(stack), Real(3)});
  EXPECT_NE(errors.Last().find("expecting a String"), std::string::npos) << errors.Last();
  EXPECT_EQ(Result("ds_stack_size", {Real(stack)}), "real 2");
  const double copy = Handle("ds_stack_create");
  Call("ds_stack_read", {Real(copy), **text});
  // The top of the copy is 2, the last value pushed, so the order survives being written and read
  // back.
  EXPECT_EQ(Result("ds_stack_pop", {Real(copy)}), "real 2");
  // A missing text empties a map but leaves a list alone.
  const double map = Handle("ds_map_create");
  Call("ds_map_add", {Real(map), Real(1), Real(1)});
  ScriptValue noText = Undefined();
  // Gives the value the kind of a string without ever setting a text, which is the missing text
  // meant above.
  noText.kind = VALUE_STRING;
  EXPECT_EQ(Result("ds_map_read", {Real(map), noText}), "real 0");
  EXPECT_EQ(Result("ds_map_size", {Real(map)}), "real 0");
}

// ds_map_read says whether the text was read whole: a map's text is, one cut short or of
// another kind is not (and leaves the map empty).
TEST_F(DataStructuresFunctionsTest, MapReadSaysWhetherTheTextWasReadWhole) {
  const double map = Handle("ds_map_create");
  Call("ds_map_add", {Real(map), Real(1), Real(2)});
  const auto text = Call("ds_map_write", {Real(map)});
  const std::string whole = ScriptValue_GetStringText(&**text);
  const double copy = Handle("ds_map_create");
  EXPECT_EQ(Result("ds_map_read", {Real(copy), **text}), "real 1");
  EXPECT_EQ(Result("ds_map_size", {Real(copy)}), "real 1");
  // The first text is the good one short of its last two characters. It is read into a map that
  // still holds an entry from the successful read, so the size of 0 afterwards shows that a failed
  // read empties the map.
  for (const std::string& bad : {whole.substr(0, whole.size() - 2), std::string("9201000005000000"),
                                 std::string("ZZZZ"), std::string("9301000000000000")}) {
    SCOPED_TRACE(bad);
    ScriptValue value = Undefined();
    ScriptValue_SetString(&value, bad.c_str());
    EXPECT_EQ(Result("ds_map_read", {Real(copy), value}), "real 0");
    EXPECT_EQ(Result("ds_map_size", {Real(copy)}), "real 0");
    // Reached in every round, because the EXPECT_ checks above record a failure without leaving
    // the loop.
    ScriptValue_Free(&value);
  }
}

// Cells of a new grid read as 0, so the first set_post returns 0 and the second returns the 5
// stored before it. In checked mode an outside access gives undefined and one console line.
TEST_F(DataStructuresFunctionsTest, GridAccessorsCheckedAndUnchecked) {
  const double grid = Handle("ds_grid_create", {Real(2), Real(2)});
  EXPECT_EQ(Result("ds_grid_set_post", {Real(grid), Real(1), Real(1), Real(5)}), "real 0");
  EXPECT_EQ(Result("ds_grid_set_post", {Real(grid), Real(1), Real(1), Real(6)}), "real 5");
  EXPECT_EQ(Result("ds_grid_set_pre", {Real(grid), Real(0), Real(1), Real(7)}), "real 7");
  EXPECT_EQ(Result("ds_grid_get", {Real(grid), Real(2), Real(0)}), "undefined");
  ASSERT_EQ(console.MessageLines().size(), 1u);
  EXPECT_EQ(console.MessageLines()[0], "Grid 0, index out of bounds writing [2,0] - size is [2,2]\n");

  // Unchecked mode still refuses outside cells, negative positions and missing grids, but
  // silently: the line count stays at 1 and no handle error is recorded.
  DS_SetGridAccessors(false);
  Call("ds_grid_set", {Real(grid), Real(0), Real(0), Real(8)});
  EXPECT_EQ(Result("ds_grid_get", {Real(grid), Real(0), Real(0)}), "real 8");
  EXPECT_EQ(Result("ds_grid_get", {Real(grid), Real(9), Real(9)}), "undefined");
  Call("ds_grid_set", {Real(grid), Real(-1), Real(0), Real(8)});
  Call("ds_grid_set", {Real(40), Real(0), Real(0), Real(8)});
  EXPECT_EQ(console.MessageLines().size(), 1u);
  EXPECT_FALSE(Reported(kMissing));
  DS_SetGridAccessors(true);
  EXPECT_EQ(Result("ds_grid_get", {Real(grid), Real(2), Real(0)}), "undefined");
  EXPECT_EQ(console.MessageLines().size(), 2u);

  Call("ds_grid_destroy", {Real(grid)});
  EXPECT_EQ(Result("ds_grid_width", {Real(grid)}), "real 0");
  EXPECT_TRUE(Reported(kMissing));
}

// A dimension of 0 raises the run-time error before the grid is touched, so its height is still 3.
// A dimension of 1 is the smallest accepted.
TEST_F(DataStructuresFunctionsTest, GridResizeToNothingIsFatal) {
  const double grid = Handle("ds_grid_create", {Real(3), Real(3)});
  RuntimeErrorCapture errors;
  Call("ds_grid_resize", {Real(grid), Real(3), Real(0)});
  EXPECT_EQ(errors.Last(), "Error: Can not resize a grid with a dimension of <=0\n");
  EXPECT_EQ(Result("ds_grid_height", {Real(grid)}), "real 3");
  Call("ds_grid_resize", {Real(grid), Real(4), Real(1)});
  EXPECT_EQ(Result("ds_grid_width", {Real(grid)}), "real 4");
}

// Missing arguments arrive as undefined: their getters report them, nothing reads past them.
TEST_F(DataStructuresFunctionsTest, MissingArgumentsAreReportedNotRead) {
  const double list = Handle("ds_list_create");
  RuntimeErrorCapture errors;
  // The message counts arguments from one: the position is argument 2, the first one missing here.
  // In the next call all eight are missing, and the last error names the eighth.
  Call("ds_list_insert", {Real(list)});
  EXPECT_NE(errors.Last().find("ds_list_insert argument 2 incorrect type (5)"), std::string::npos) << errors.Last();
  Call("ds_grid_set_grid_region", {});
  EXPECT_NE(errors.Last().find("ds_grid_set_grid_region argument 8"), std::string::npos) << errors.Last();
}

// The functions the engine calls directly, without script arguments. Results are checked in the
// containers themselves, so marks and stored kinds are visible.
TEST_F(DataStructuresFunctionsTest, EngineEntryPoints) {
  // The leading 2 counts entries, each a key, a number and a text. A null text stores the number,
  // as with 3 for "id"; otherwise the text is stored and the number ignored, as with "ok".
  const int32_t map = DsMap_CreateWithPairs(2, "id", 3.0, nullptr, "status", 0.0, "ok");
  const CDS_Map* const pairs = DsMap_Get(map);
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(Describe(pairs->Find(*Held("id"))->value), "real 3");
  EXPECT_EQ(Describe(pairs->Find(*Held("status"))->value), "string \"ok\"");
  // 2 to the power 40 does not fit in 32 bits, so a value narrowed on its way into the map would
  // show.
  DsMap_AddInt64(map, "big", INT64_C(1) << 40);
  EXPECT_EQ(Describe(pairs->Find(*Held("big"))->value), "int64 1099511627776");
  EXPECT_TRUE(DsMap_AddDoubleDirect(map, "x", 1));
  EXPECT_FALSE(DsMap_AddDoubleDirect(map, "x", 2));
  EXPECT_FALSE(DsMap_AddStringDirect(99, "x", "y"));

  const int32_t list = DsList_Create();
  const int32_t child = DsMap_Create();
  // Adds the handle already marked as nested, which is why clearing the list below also destroys
  // the map.
  DsList_AddMap(list, child);
  DsList_AddInt64(list, -3);
  EXPECT_EQ(DescribeCells(g_DsListTable.Get(list)->Cells(), 2),
            "[marks 0x80000000 real " + std::to_string(child) + ", int64 -3]");
  DsList_Clear(list);
  EXPECT_FALSE(DS_Exists(child, DS_TYPE_MAP));

  const int32_t queue = DsQueue_Create();
  int place = 0;
  // Here the entries are pairs of number and pointer: a null pointer queues the number 1.5, a
  // non-null one queues the pointer. They come out in the order they went in.
  DsQueue_EnqueueValues(queue, 2, 1.5, static_cast<void*>(nullptr), 0.0, static_cast<void*>(&place));
  EXPECT_EQ(DsQueue_Size(queue), 2);
  Held out;
  DsQueue_Dequeue(queue, out.get());
  EXPECT_EQ(Describe(*out), "real 1.5");
  DsQueue_Dequeue(queue, out.get());
  EXPECT_EQ(out.get()->Kind(), static_cast<uint32_t>(VALUE_PTR));
  EXPECT_EQ(out.get()->ptr, &place);
  DsQueue_Clear(queue);
  EXPECT_EQ(DsQueue_Size(-1), 0);

  const int32_t grid = DsGrid_New(3, 2);
  int32_t count = 0;
  CDS_Grid** const grids = DS_GetGrids(&count);
  // Handles index the returned array, so this must hold before the grid is read from it.
  ASSERT_GT(count, grid);
  EXPECT_EQ(grids[grid]->Width(), 3);
  // The pointer obtained at the start of the test is dead from here on; only the handle may still
  // be asked about.
  DsMap_Destroy(map);
  EXPECT_EQ(DsMap_Get(map), nullptr);
}

}  // namespace
