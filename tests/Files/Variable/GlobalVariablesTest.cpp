// The global built-in variables that read and write the running room, the run's score, lives
// and health, and the event being run.
#include <gtest/gtest.h>

#include <string>

#include "Files/Object/EventWorldFixture.h"
#include "Files/Runner/Runner.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Support/ValueBuilders.h"

namespace {

using event_world::EventWorld;
using event_world::Obj;

using value_test::Real;

// Reads and writes the global built-in variables by name and compares the results with the state
// behind them: the running room, g_RunGlobals and g_CurrentEvent. The EventWorld base supplies the
// room, the objects and the log that event handlers write to. Get and Set pass a null instance,
// since none of these variables belongs to one. A missing index is passed as INT32_MIN.
class GlobalVariablesTest : public EventWorld {
 protected:
  void SetUp() override {
    // The base world is set up first and torn down last, so the table and the run's globals change
    // only while it exists. g_RunGlobals is replaced with a fresh value at both ends to keep
    // score, lives and health from leaking between tests.
    EventWorld::SetUp();
    Variable_BuiltIn_Init();
    g_RunGlobals = RunGlobals();
  }
  void TearDown() override {
    Variable_BuiltIn_Clear();
    g_RunGlobals = RunGlobals();
    EventWorld::TearDown();
  }

  static ScriptValue Read(const char* name, int32_t index = INT32_MIN) {
    // An unlikely start value keeps a read that wrote nothing from passing as a real 0.
    ScriptValue out = Real(-12345);
    EXPECT_TRUE(Variable_GetValue(nullptr, Variable_BuiltIn_Find(name), index, &out)) << name;
    return out;
  }
  static double Get(const char* name, int32_t index = INT32_MIN) { return Read(name, index).real; }
  // Returns the outcome without checking it, because some tests expect the write to be refused.
  static bool Set(const char* name, double value, int32_t index = INT32_MIN) {
    const ScriptValue v = Real(value);
    return Variable_SetValue(nullptr, Variable_BuiltIn_Find(name), index, &v);
  }
};

TEST_F(GlobalVariablesTest, LivesAndHealthRaiseTheirEventsOnTheCrossingOnly) {
  auto watcher = Obj("watcher");
  watcher.events[EVENT_OTHER] = {Logs(6, "no more lives"), Logs(9, "no more health")};
  Load({watcher});
  // The handlers belong to the object, so an instance of it is needed to run them and log a line.
  Make(0);
  struct Case {
    const char* name;
    double from, to;
    bool raises;
  };
  // Lives are rounded before the test for a crossing: 3 to 0.4 becomes 0 and raises the event, 3
  // to 1.5 becomes 2 and does not. Health keeps its fraction, so 0.5 is still above zero. Going
  // from 0 to a negative value is no crossing.
  const Case cases[] = {
      {"lives", 1, 0, true},      {"lives", 0, -1, false}, {"lives", 3, 0.4, true},  {"lives", 3, 1.5, false},
      {"health", 10, 0.5, false}, {"health", 10, 0, true}, {"health", 0, -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
    m_log.clear();
    ASSERT_TRUE(Set(c.name, c.from));
    // Setting the start value can itself raise an event, so the log is emptied again before the
    // write under test.
    m_log.clear();
    ASSERT_TRUE(Set(c.name, c.to));
    EXPECT_EQ(m_log.size(), c.raises ? 1u : 0u);
  }
  EXPECT_EQ(Get("lives"), 2);    // 1.5 rounds to the even 2
  EXPECT_EQ(Get("health"), -5);  // health is not rounded
  ASSERT_TRUE(Set("score", 10.5));
  EXPECT_EQ(Get("score"), 10);
}

TEST_F(GlobalVariablesTest, TheRoomsInstancesInListOrder) {
  Load({Obj("a")});
  CInstance* const first = Make(0);
  m_room->CreateInstanceDepth(0, 0, -10, 0);  // shallower: first in the list
  EXPECT_EQ(Get("instance_count"), 2);
  // The instance at depth -10 takes slot 0, which moves the first one to slot 1. With two
  // instances, indices -1 and 2 are both out of range and read as -4.
  EXPECT_EQ(Get("instance_id", 1), first->m_id);
  EXPECT_EQ(Get("instance_id", -1), -4);
  EXPECT_EQ(Get("instance_id", 2), -4);
}

TEST_F(GlobalVariablesTest, RoomValues) {
  ASSERT_TRUE(Set("room_width", 800.5));
  EXPECT_EQ(m_room->m_width, 800);
  // The speed loses its fraction and is not rounded to nearest: 30.7 is kept as 30.
  ASSERT_TRUE(Set("room_speed", 30.7));
  EXPECT_EQ(Get("room_speed"), 30);
  Error_Reset();
  // 0.4 is refused although it is above zero, and the speed of 30 stays in place.
  EXPECT_FALSE(Set("room_speed", 0.4));
  EXPECT_NE(std::string(Error_LastText()).find("Trying to set the room speed to a value <= 0."), std::string::npos);
  EXPECT_EQ(m_room->m_speed, 30);
  ASSERT_TRUE(Set("room_speed", 0.6));  // passes the check; kept at a speed the pacing can use
  EXPECT_EQ(m_room->m_speed, 1);
  ASSERT_TRUE(Set("room_persistent", 0.6));
  EXPECT_TRUE(m_room->m_persistent);

  ScriptValue caption = value_test::String("Level 1");
  ASSERT_TRUE(Variable_SetValue(nullptr, Variable_BuiltIn_Find("room_caption"), INT32_MIN, &caption));
  // The caller's string is released before the caption is read back, so the text must live on in
  // what the room holds.
  ScriptValue_FreeToUndefined(&caption);
  ScriptValue read = Read("room_caption");
  EXPECT_STREQ(ScriptValue_GetStringText(&read), "Level 1");
  ScriptValue_FreeToUndefined(&read);
}

TEST_F(GlobalVariablesTest, BackgroundAndViewIndicesOutsideTheEightSelectTheFirst) {
  ASSERT_TRUE(Set("background_x", 12.5));  // no index: background 0
  EXPECT_EQ(m_room->m_backgrounds[0].x, 12.5f);
  EXPECT_EQ(Get("background_x", 0), 12.5);
  ASSERT_TRUE(Set("view_xview", 40, 3));
  EXPECT_EQ(Get("view_xview", 3), 40);
  // Only 0 to 7 are valid, so the write at 9 and the read at -1 both land on view 0.
  ASSERT_TRUE(Set("view_xview", 7, 9));
  EXPECT_EQ(m_room->m_views[0].xview, 7.0f);
  EXPECT_EQ(Get("view_xview", -1), 7);
  ASSERT_TRUE(Set("view_hborder", 2.5, 1));
  EXPECT_EQ(m_room->m_views[1].hborder, 2);
  ASSERT_TRUE(Set("background_visible", 0.4, 2));
  EXPECT_EQ(Get("background_visible", 2), 0);
  EXPECT_EQ(Get("background_width", 1), 0);  // no background resource
  // The two spellings are separate table entries over one value.
  ASSERT_TRUE(Set("background_colour", 255));
  EXPECT_EQ(Get("background_color"), 255);
}

TEST_F(GlobalVariablesTest, TransitionKindIsAlwaysPutBack) {
  // The write reports success but leaves no value behind: reading gives 0.
  ASSERT_TRUE(Set("transition_kind", 5));
  EXPECT_EQ(Get("transition_kind"), 0);
  ASSERT_TRUE(Set("transition_steps", 9));
  EXPECT_EQ(Get("transition_steps"), 0);
}

TEST_F(GlobalVariablesTest, ShowScoreAlsoShowsTheCaptions) {
  g_CaptionInUse = false;
  // Even writing 0, which hides the score, turns the captions on.
  ASSERT_TRUE(Set("show_score", 0));
  EXPECT_EQ(Get("show_score"), 0);
  EXPECT_TRUE(g_CaptionInUse);
  ASSERT_TRUE(Set("show_lives", 1));
  EXPECT_TRUE(g_RunGlobals.showLives);
  // This flag is separate from g_RunGlobals, so the fixture's reset does not cover it.
  g_CaptionInUse = false;
}

TEST_F(GlobalVariablesTest, TheEventBeingRun) {
  g_CurrentEvent.type = EVENT_ALARM;
  g_CurrentEvent.number = 3;
  g_CurrentEvent.objectIndex = 7;
  EXPECT_EQ(Get("event_type"), EVENT_ALARM);
  EXPECT_EQ(Get("event_number"), 3);
  EXPECT_EQ(Get("event_object"), 7);
  // No action was set above, so its number reads as 0.
  EXPECT_EQ(Get("event_action"), 0);
}

TEST_F(GlobalVariablesTest, WithoutARunningRoomTheRoomVariablesFail) {
  g_RunRoom = nullptr;
  ScriptValue out = Real(3);
  EXPECT_FALSE(Variable_GetValue(nullptr, Variable_BuiltIn_Find("room_width"), INT32_MIN, &out));
  EXPECT_EQ(out.real, 3);
  EXPECT_FALSE(Set("background_x", 1));
  // Unlike the room's own values, the instance count can still be read without a room and is then
  // 0.
  EXPECT_EQ(Get("instance_count"), 0);
  // The room pointer is put back before the fixture's TearDown runs.
  g_RunRoom = m_room;
}

}  // namespace
