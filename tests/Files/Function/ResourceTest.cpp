// The resource built-ins on a loaded game: scripts called by index, the parent relation and
// events of objects, room definitions, and asset look-ups by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Instance.h"
#include "Files/Function/ActionWorldFixture.h"
#include "Files/Object/Event.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/Room.h"
#include "Files/Script/Script.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

using action_world::CallAs;
using builtin_test::Arg;
using builtin_test::CValue;

// The script: answers with its argument count and its last argument's text.
ScriptValue* CountingScript(CInstance*, CInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  // The tests read the arguments a script received out of this text: two arguments ending in "x"
  // give "argc 2 last x".
  std::string text = "argc " + std::to_string(argc);
  // With no arguments there is no last one, and args[argc - 1] would read before the array.
  if (argc > 0) {
    const char* const last = ScriptValue_GetStringText(args[argc - 1]);
    text += " last " + std::string(last != nullptr ? last : "?");
  }
  ScriptValue_SetString(result, text.c_str());
  return result;
}

// Pairs the compiled name of the script with the function that stands in for its code.
const CompiledFunctionEntry g_scriptFunctions[] = {
    {"ozl_Script_counting", reinterpret_cast<void*>(&CountingScript)},
};
CompiledGameReference* g_noRefs[] = {nullptr};
// Static, because the link is attached by address and has to outlive every test that attaches it.
CompiledGameLink g_scriptLink = {nullptr, 0, 0, 0, 1, g_noRefs, g_noRefs, g_scriptFunctions, nullptr};

// Adds one compiled script to the action world for the tests that ask for it by calling
// LoadScript. The others call Load with their own objects and rooms and never touch the link.
class ResourceTest : public action_world::ActionWorld {
 protected:
  void TearDown() override {
    // The script table goes before the link is detached, since its script runs a function that the
    // link supplies.
    Script_DeleteTable();
    if (m_linked) CompiledGameLink_Detach();
    ActionWorld::TearDown();
  }

  // One script "scr_count" (index 0) running CountingScript.
  void LoadScript() {
    CompiledGameLink_Attach(&g_scriptLink);
    // Set right after attaching, so TearDown detaches even if one of the assertions below ends
    // this function early.
    m_linked = true;
    DataWriter::CDataWriter w;
    w.Chunk("SCPT", [](DataWriter::CDataWriter& c) { DataWriter::WriteSCPT(c, {{"scr_count", 0}}); });
    m_scripts = w.Finish();
    const CGameChunk chunk = ChunkOf(m_scripts, "SCPT");
    ASSERT_TRUE(Script_ReadChunk(chunk.Payload(), chunk.Length(), chunk.Data(), chunk.DataSize()));
    // Preparing comes after both the attach and the reading of the chunk, because it needs the
    // script records and the compiled function to bring together.
    ASSERT_TRUE(Script_Prepare(nullptr, 0, nullptr));
  }

  // Tells whether an object is on the list of those that answer an event. Inherited events count
  // too, which is how the tests see that a change of parent or a cleared event reached the lists.
  bool InList(int32_t type, int32_t subtype, int32_t object) {
    // Starts at 0, so a list that does not exist is never read.
    int32_t count = 0;
    const int32_t* const list = ObjectLists_Get(type, subtype, &count);
    for (int32_t i = 0; i < count; ++i) {
      if (list[i] == object) return true;
    }
    return false;
  }

  std::vector<uint8_t> m_scripts;
  bool m_linked = false;
};

TEST_F(ResourceTest, ScriptExecutePassesFifteenArgumentsAndTheResult) {
  LoadScript();
  std::vector<CValue> values;
  // The first value is the script's index; the nineteen after it, a1 to a19, are its arguments.
  values.emplace_back(0.0);
  for (int i = 1; i < 20; ++i) values.emplace_back(("a" + std::to_string(i)).c_str());
  std::vector<ScriptValue*> pointers;
  // Pointers are taken only once the vector is full, because growing it could move the values and
  // leave them dangling.
  for (CValue& v : values) pointers.push_back(&v.v);
  int id = -1;
  ASSERT_TRUE(Code_Function_Find("script_execute", &id));
  CValue result;
  VM_CallBuiltin(nullptr, nullptr, &result.v, 20, id, pointers.data());
  // Fifteen of the nineteen arguments arrive, so the last one seen is a15 and the rest are
  // dropped.
  EXPECT_EQ(result.Text(), "argc 15 last a15");
  EXPECT_EQ(CallAs(nullptr, "script_execute", {0, "x"}).Text(), "argc 1 last x");
}

TEST_F(ResourceTest, ScriptExecuteOfNoScriptIsReported) {
  LoadScript();
  // Covers both ways of naming no script: no argument at all, and index 7 where only script 0
  // exists. Both give the same report and an undefined result.
  for (const int argc : {0, 1}) {
    SCOPED_TRACE(argc);
    Error_Reset();
    const CValue result = argc == 0 ? CallAs(nullptr, "script_execute", {}) : CallAs(nullptr, "script_execute", {7});
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_NE(LastError().find("Trying to execute non-existing script."), std::string::npos) << LastError();
  }
}

TEST_F(ResourceTest, ParentCyclesAreRefused) {
  DataWriter::ObjectRecord b = run_world::Obj("obj_b");
  b.parent = 0;
  Load({run_world::Obj("obj_a"), b});
  Error_Reset();
  // obj_b already has obj_a as its parent, so this would close the ring 0, 1, 0, and a walk up the
  // parents would never end.
  CallAs(nullptr, "object_set_parent", {0, 1});
  EXPECT_NE(LastError().find("Creating a cycle in the parent relation."), std::string::npos) << LastError();
  // obj_a was loaded without a parent, and -100 is how its record stores that. The refused call
  // must not change it.
  EXPECT_EQ(Object_Data(0)->m_parentIndex, -100);
  Error_Reset();
  // An object as its own parent is the shortest cycle. The last line of the test confirms that 0
  // did not become its own ancestor.
  CallAs(nullptr, "object_set_parent", {0, 0});
  CallAs(nullptr, "object_set_parent", {0, 5});
  EXPECT_NE(LastError().find("Setting a non-existing parent."), std::string::npos) << LastError();
  // The first argument is the descendant and the second the ancestor asked about.
  EXPECT_EQ(CallAs(nullptr, "object_is_ancestor", {1, 0}).Real(), 1.0);
  EXPECT_EQ(CallAs(nullptr, "object_is_ancestor", {0, 0}).Real(), 0.0);
}

TEST_F(ResourceTest, RemovingAParentForgetsItsEvents) {
  DataWriter::ObjectRecord parent = run_world::Obj("obj_parent");
  parent.events[EVENT_STEP] = {Logs(0, "parent step")};
  DataWriter::ObjectRecord child = run_world::Obj("obj_child");
  child.parent = 0;
  Load({parent, child});
  // The child has no step event of its own and is listed only through its parent.
  ASSERT_TRUE(InList(EVENT_STEP, 0, 1));
  // An index of -1 takes the parent away. The lists have to follow: the child leaves the step list
  // and the parent, whose event is its own, stays on it.
  CallAs(nullptr, "object_set_parent", {1, -1});
  EXPECT_EQ(CallAs(nullptr, "object_get_parent", {1}).Real(), -1.0);
  EXPECT_EQ(Object_Data(1)->m_parent, nullptr);
  EXPECT_FALSE(InList(EVENT_STEP, 0, 1));
  EXPECT_TRUE(InList(EVENT_STEP, 0, 0));
}

// The instances and children of a deleted object stay, and nothing keeps its record.
TEST_F(ResourceTest, DeletingAnObjectLeavesNothingPointingAtIt) {
  DataWriter::ObjectRecord child = run_world::Obj("obj_child");
  child.parent = 0;
  Load({run_world::Obj("obj_doomed"), child});
  // The instance is made before the deletion, so it holds a pointer to the object's record at the
  // moment that record goes.
  CInstance* const orphan = Make(0);
  Make(1);
  EXPECT_EQ(CallAs(nullptr, "object_delete", {0}).Real(), 1.0);
  EXPECT_EQ(CallAs(nullptr, "object_exists", {0}).Real(), 0.0);
  // The pointer is cleared, so code that meets this instance later has to expect a null object.
  EXPECT_EQ(orphan->m_object, nullptr);
  EXPECT_EQ(Object_Data(1)->m_parent, nullptr);
  // A second deletion of the same index finds nothing and answers 0.
  EXPECT_EQ(CallAs(nullptr, "object_delete", {0}).Real(), 0.0);
}

TEST_F(ResourceTest, EventClearRemovesTheCode) {
  DataWriter::ObjectRecord o = run_world::Obj("obj_stepper");
  o.events[EVENT_STEP] = {Logs(0, "step")};
  Load({o});
  ASSERT_TRUE(InList(EVENT_STEP, 0, 0));
  // The code has to disappear in two places: the object's own event table and the list used to
  // find the objects that answer the event.
  CallAs(nullptr, "object_event_clear", {0, EVENT_STEP, 0});
  EXPECT_FALSE(InList(EVENT_STEP, 0, 0));
  EXPECT_EQ(Object_Data(0)->GetEvent(EVENT_STEP, 0), nullptr);
}

TEST_F(ResourceTest, EventClearInsideThatEventKeepsItRunning) {
  DataWriter::ObjectRecord o = run_world::Obj("obj_self_clearing");
  // The event removes itself and then keeps using its captured state. Its code must therefore stay
  // alive until the call returns, although the object no longer has the event.
  o.events[EVENT_STEP] = {Runs(0, [this](CInstance* self, CInstance*) {
    CallAs(self, "object_event_clear", {0, EVENT_STEP, 0});
    m_log.push_back("cleared");
  })};
  Load({o});
  CInstance* const self = Make(0);
  Perform_Event(self, self, EVENT_STEP, 0);
  // The second call finds no event, so the log holds a single entry.
  Perform_Event(self, self, EVENT_STEP, 0);
  EXPECT_EQ(m_log, std::vector<std::string>{"cleared"});
}

TEST_F(ResourceTest, RoomDefinitionsAreEdited) {
  Load({run_world::Obj("obj_placed")}, {run_world::Room("rm_edit", {run_world::Placed(0, 100001, 4, 4)})});
  CRoom* const room = Room_Data(0);
  ASSERT_EQ(room->Definition()->instances.size(), 1u);
  // Positions are cut to whole numbers, not rounded: 10.7 becomes 10.
  const double id = CallAs(nullptr, "room_instance_add", {0, 10.7, 20.2, 0}).Real();
  EXPECT_GT(id, 100000.0);
  ASSERT_EQ(room->Definition()->instances.size(), 2u);
  EXPECT_EQ(room->Definition()->instances[1].x, 10);
  CallAs(nullptr, "room_instance_clear", {0});
  EXPECT_TRUE(room->Definition()->instances.empty());
  // There is no room 5, so no instance id is handed out.
  EXPECT_EQ(CallAs(nullptr, "room_instance_add", {5, 0, 0, 0}).Real(), -1.0);

  // View and background slots outside 0..7 are ignored.
  CallAs(nullptr, "room_set_view", {0, 8, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1});
  CallAs(nullptr, "room_set_background", {0, -1, 1, 1, 0, 5, 5, 1, 1, 0, 0, 1});
  // After the slot and the visible flag the values count up from 1, so each field shows which
  // argument it took. vborder must be 10, and a shift by one place would give 9 or 11.
  CallAs(nullptr, "room_set_view", {0, 7, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1});
  EXPECT_TRUE(room->m_views[7].visible);
  EXPECT_EQ(room->m_views[7].objectFollowed, -1);
  EXPECT_EQ(room->m_views[7].vborder, 10);
}

TEST_F(ResourceTest, MissingResourcesGiveTheirRowsValues) {
  Load({run_world::Obj("obj_only")}, {run_world::Room("rm_only")});
  // The answer for a missing resource differs from row to row, -1 in some and 0 in others, so each
  // expected value is written out. Index 7 is past the end of every table used here.
  struct Case {
    const char* name;
    double expected;
  } const cases[] = {
      {"sprite_get_width", -1},     {"sprite_get_transparent", -1},
      {"background_get_width", -1}, {"background_get_preload", -1},
      {"font_get_size", 0},         {"font_get_first", -1},
      {"font_get_bold", 0},         {"path_get_length", -1},
      {"path_get_closed", 0},       {"timeline_size", -1},
      {"timeline_max_moment", -1},  {"object_get_sprite", -1},
      {"object_get_solid", 0},      {"room_duplicate", -1},
      {"sprite_delete", -1},        {"sound_get_kind", -1},
      {"sound_exists", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallAs(nullptr, c.name, {7}).Real(), c.expected);
  }
  EXPECT_EQ(CallAs(nullptr, "sprite_get_name", {-1}).Text(), "<undefined>");
  // A missing font gives an empty name, not the "<undefined>" that the sprite name above gives.
  EXPECT_EQ(CallAs(nullptr, "font_get_fontname", {7}).Text(), "");
  Error_Reset();
  EXPECT_EQ(CallAs(nullptr, "path_duplicate", {7}).Real(), 0.0);
  EXPECT_NE(LastError().find("Trying to duplicate non-existing path."), std::string::npos) << LastError();
}

TEST_F(ResourceTest, TilesTakeTheirAlphaClamped) {
  Load({}, {run_world::Room("rm_tiles")});
  const int32_t background = Background_AddEmpty();
  // Alpha 0.5 is 127.5 of 255, cut down to 127, so the tile's colour gets 0x7F in its top byte.
  const double first = CallAs(nullptr, "room_tile_add_ext", {0, background, 0, 0, 16, 16, 5, 6, 10, 1, 1, 0.5}).Real();
  // Alpha 2 is held at 1 and gives 0xFF, while the scale of 2 is kept as it is.
  CallAs(nullptr, "room_tile_add_ext", {0, background, 0, 0, 16, 16, 5, 6, 10, 2, 2, 2});
  CallAs(nullptr, "room_tile_add", {0, background, 0, 0, 16, 16, 5, 6, 10});
  const std::vector<RoomTileDefinition>& tiles = Room_Data(0)->Definition()->tiles;
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0].id, int32_t(first));
  EXPECT_EQ(tiles[0].colour, 0x7FFFFFFFu);
  EXPECT_EQ(tiles[1].colour, 0xFFFFFFFFu);
  EXPECT_EQ(tiles[1].xscale, 2.0f);
  EXPECT_EQ(tiles[2].colour, 0xFFFFFFFFu);
  Error_Reset();
  // The new background is the last one, so the index after it does not exist, and no tile is
  // added.
  EXPECT_EQ(CallAs(nullptr, "room_tile_add", {0, background + 1, 0, 0, 16, 16, 5, 6, 10}).Real(), -1.0);
  EXPECT_NE(LastError().find("Background does not exist."), std::string::npos) << LastError();
  CallAs(nullptr, "room_tile_clear", {0});
  EXPECT_TRUE(Room_Data(0)->Definition()->tiles.empty());
}

TEST_F(ResourceTest, AssetLookUpsSearchInTheirOwnOrders) {
  const int32_t sprite = Sprite_AddEmpty();
  // The sprite must be 0 and its namesake object 1, so that the index found tells which of the two
  // was met first.
  ASSERT_EQ(sprite, 0);
  Load({run_world::Obj("obj_first"), run_world::Obj(Sprite_Name(sprite))});
  const std::string shared = Sprite_Name(sprite);
  EXPECT_EQ(CallAs(nullptr, "asset_get_index", {shared.c_str()}).Real(), 0.0);
  // The two look-ups disagree on the shared name. The index 0 is the sprite's, since the object
  // has 1, but the type 0 is the one that obj_first gets below, so here the object was found
  // first.
  EXPECT_EQ(CallAs(nullptr, "asset_get_type", {shared.c_str()}).Real(), 0.0);
  EXPECT_EQ(CallAs(nullptr, "asset_get_index", {"obj_first"}).Real(), 0.0);
  EXPECT_EQ(CallAs(nullptr, "asset_get_type", {"obj_first"}).Real(), 0.0);
  EXPECT_EQ(CallAs(nullptr, "asset_get_index", {"no_such_asset"}).Real(), -1.0);
  EXPECT_EQ(CallAs(nullptr, "asset_get_type", {"no_such_asset"}).Real(), -1.0);
  // A number is not a name and counts as not found.
  EXPECT_EQ(CallAs(nullptr, "asset_get_type", {3}).Real(), -1.0);
}

}  // namespace
