// The instance built-in variables: reads widen the instance's fields, writes narrow, round and
// go through the setters that keep the box and the motion consistent.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Options/GameOptions.h"
#include "Files/Run/Run.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;

// Drives one CInstance, held by the fixture and placed in no room, through the built-in variable
// table and checks both the values read back and the fields behind them. Set passes a double to
// the variable's setter, which may round, clamp or narrow it and may mark the box as stale or
// queue a depth change. Get reads through the matching getter, and for the box edges that also
// brings the box up to date. SetUp makes one sprite of known size for the tests on boxes and
// scaling.
class InstanceVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Option_SetFlags(0);
    Variable_BuiltIn_Init();
    m_sprite = Sprite_AddEmpty();
    CSprite* const sprite = Sprite_Data(m_sprite);
    // The box covers columns 0 to 19 and rows 0 to 9 inclusive, measured from the image's corner;
    // the origin (4, 2) is subtracted to place it around the instance.
    sprite->width = 20;
    sprite->height = 10;
    sprite->xOrigin = 4;
    sprite->yOrigin = 2;
    sprite->bbox = {0, 0, 19, 9};
    sprite->frameCount = 1;
  }
  void TearDown() override {
    // The depth test leaves an entry in this global table; emptying it lets each test count from
    // zero.
    PendingDepthTable.Clear();
    Variable_BuiltIn_Clear();
    Sprite_FreeAll();
  }

  double Get(const char* name, int32_t index = INT32_MIN) {
    ScriptValue out = Real(-12345);
    EXPECT_TRUE(Variable_GetValue(&m_instance, Variable_BuiltIn_Find(name), index, &out)) << name;
    return out.real;
  }
  bool Set(const char* name, double value, int32_t index = INT32_MIN) {
    const ScriptValue v = Real(value);
    return Variable_SetValue(&m_instance, Variable_BuiltIn_Find(name), index, &v);
  }

  CInstance m_instance{100001, -1, 0};
  int32_t m_sprite = -1;
};

TEST_F(InstanceVariablesTest, PositionWritesMarkTheBoxOnlyWhenItMoves) {
  m_instance.ChangeSpriteIndex(m_sprite);
  ASSERT_TRUE(Set("x", 10));
  // This read recomputes the box, giving 10 - 4 = 6, and clears the dirty mark, so it must come
  // before the check that the mark is off.
  EXPECT_EQ(Get("bbox_left"), 6);
  EXPECT_FALSE(m_instance.m_boxDirty);
  ASSERT_TRUE(Set("x", 10));
  EXPECT_FALSE(m_instance.m_boxDirty);
  ASSERT_TRUE(Set("x", 11));
  EXPECT_TRUE(m_instance.m_boxDirty);
  EXPECT_EQ(Get("bbox_left"), 7);
  // At x = 11 the left edge is 11 - 4 = 7 and the right edge 7 + 19 = 26.
  EXPECT_EQ(Get("bbox_right"), 26);
  ASSERT_TRUE(Set("y", 0.1));
  EXPECT_EQ(Get("y"), static_cast<double>(0.1f));  // narrowed to single precision
  // The edges are rounded to whole pixels: 0.1 - 2 = -1.9 gives -2, and -1.9 + 9 = 7.1 gives 7.
  EXPECT_EQ(Get("bbox_top"), -2);
  EXPECT_EQ(Get("bbox_bottom"), 7);
}

TEST_F(InstanceVariablesTest, MotionWritesKeepBothForms) {
  ASSERT_TRUE(Set("speed", 2));
  // The angle is wrapped into one turn, so -270 becomes 90. Angles run counter-clockwise while y
  // grows downwards, which makes a speed of 2 at 90 degrees a vspeed of -2.
  ASSERT_TRUE(Set("direction", -270));
  EXPECT_EQ(Get("direction"), 90);
  EXPECT_EQ(Get("hspeed"), 0);
  EXPECT_EQ(Get("vspeed"), -2);
  ASSERT_TRUE(Set("hspeed", 3));
  ASSERT_TRUE(Set("vspeed", -3));
  // Writing the components updates the angle as well: 3 right and 3 up is 45 degrees, compared
  // with a tolerance because it is computed in floating point.
  EXPECT_NEAR(Get("direction"), 45, 1e-5);
  ASSERT_TRUE(Set("gravity_direction", 180));
  EXPECT_EQ(m_instance.m_gravityDirection, 180.0f);
}

TEST_F(InstanceVariablesTest, AlarmIndicesAndRounding) {
  ASSERT_TRUE(Set("alarm", 2.5));  // no index: alarm 0; halves go to even
  EXPECT_EQ(m_instance.ReadAlarm(0), 2);
  // Alarms are numbered 0 to 11, so 12 and -1 both select alarm 0. The half 3.5 goes to the even
  // 4, as 2.5 went to 2.
  ASSERT_TRUE(Set("alarm", 3.5, 12));
  EXPECT_EQ(m_instance.ReadAlarm(0), 4);
  ASSERT_TRUE(Set("alarm", 8, -1));
  EXPECT_EQ(m_instance.ReadAlarm(0), 8);
  ASSERT_TRUE(Set("alarm", 5, 11));
  EXPECT_EQ(Get("alarm", 11), 5);
  EXPECT_EQ(Get("alarm", 12), 8);
}

TEST_F(InstanceVariablesTest, FlagWrites) {
  struct Case {
    const char* name;
    double value;
    bool expected;
  };
  // The flags do not share one rule: -1 turns solid on but leaves timeline_running off. A fraction
  // below a half counts as off, and for timeline_loop exactly 0.5 does too.
  const Case cases[] = {
      {"solid", -1, true},
      {"solid", 0.4, false},
      {"visible", 0.4, false},
      {"visible", 0.6, true},
      {"persistent", 2, true},
      {"timeline_running", -1, false},
      {"timeline_running", 0.6, true},
      {"timeline_loop", 1.5, true},
      {"timeline_loop", 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
    ASSERT_TRUE(Set(c.name, c.value));
    EXPECT_EQ(Get(c.name), c.expected ? 1 : 0);
  }
}

TEST_F(InstanceVariablesTest, ImageSingle) {
  m_instance.m_imageIndex = 2;
  // A negative value restarts the animation at speed 1 and keeps the current frame; 3 selects that
  // frame and stops it. Reading gives the frame only while the speed is 0 and otherwise -1, so
  // setting the speed to 0.5 brings back -1.
  ASSERT_TRUE(Set("image_single", -1));
  EXPECT_EQ(Get("image_speed"), 1);
  EXPECT_EQ(Get("image_index"), 2);
  EXPECT_EQ(Get("image_single"), -1);
  ASSERT_TRUE(Set("image_single", 3));
  EXPECT_EQ(Get("image_index"), 3);
  EXPECT_EQ(Get("image_speed"), 0);
  EXPECT_EQ(Get("image_single"), 3);
  ASSERT_TRUE(Set("image_speed", 0.5));
  EXPECT_EQ(Get("image_single"), -1);
}

TEST_F(InstanceVariablesTest, SpriteMeasuresFollowTheScale) {
  EXPECT_EQ(Get("sprite_width"), 0);  // no sprite
  EXPECT_EQ(Get("image_number"), 0);
  ASSERT_TRUE(Set("sprite_index", m_sprite));
  // The scale's sign carries through: 20 * -2 = -40 for the width and 4 * -2 = -8 for the offset.
  // The vertical measures keep their scale of 1.
  ASSERT_TRUE(Set("image_xscale", -2));
  EXPECT_EQ(Get("sprite_width"), -40);
  EXPECT_EQ(Get("sprite_height"), 10);
  EXPECT_EQ(Get("sprite_xoffset"), -8);
  EXPECT_EQ(Get("sprite_yoffset"), 2);
  EXPECT_EQ(Get("image_number"), 1);
  EXPECT_TRUE(m_instance.m_boxDirty);
}

TEST_F(InstanceVariablesTest, IntegerFieldsAreRounded) {
  // Halves go to the even neighbour: 255.5 to 256, 0.5 to 0 and 2.5 to 2.
  ASSERT_TRUE(Set("image_blend", 255.5));
  EXPECT_EQ(Get("image_blend"), 256);
  ASSERT_TRUE(Set("mask_index", 0.5));
  EXPECT_EQ(Get("mask_index"), 0);
  ASSERT_TRUE(Set("path_endaction", 2.5));
  EXPECT_EQ(Get("path_endaction"), 2);
  ASSERT_TRUE(Set("timeline_index", 41.6));  // any integer: the table is not consulted
  EXPECT_EQ(Get("timeline_index"), 42);
  // Path positions are clamped to the range 0 to 1 instead: 1.5 becomes 1 and -0.5 becomes 0.
  ASSERT_TRUE(Set("path_position", 1.5));
  EXPECT_EQ(Get("path_position"), 1);
  ASSERT_TRUE(Set("path_positionprevious", -0.5));
  EXPECT_EQ(Get("path_positionprevious"), 0);
}

TEST_F(InstanceVariablesTest, DepthQueuesOneResortOnlyWhenItChanges) {
  // Set directly on the field, so the starting depth queues nothing.
  m_instance.m_depth = 5;
  ASSERT_TRUE(Set("depth", 5));
  EXPECT_EQ(PendingDepthTable.Count(), 0);
  ASSERT_TRUE(Set("depth", -3));
  ASSERT_TRUE(Set("depth", -4));
  // Two changes share one queued entry, and the latest depth is readable before the queue is
  // worked off.
  EXPECT_EQ(PendingDepthTable.Count(), 1);
  EXPECT_EQ(Get("depth"), -4);
}

TEST_F(InstanceVariablesTest, ReadOnlyAndEngineWideValues) {
  EXPECT_EQ(Get("id"), 100001);
  EXPECT_EQ(Get("object_index"), 0);
  EXPECT_EQ(Get("path_index"), -1);
  EXPECT_EQ(Get("webgl_enabled"), 1);
  EXPECT_EQ(Get("async_load"), -1);
  EXPECT_EQ(Get("layer"), -1);
  // The id and the box edges refuse writes; the check below confirms that the refused id left the
  // field alone.
  EXPECT_FALSE(Set("id", 5));
  EXPECT_FALSE(Set("bbox_left", 5));
  EXPECT_EQ(m_instance.m_id, 100001);
}

TEST_F(InstanceVariablesTest, PhysicsWithoutABodyFailsAndLeavesTheResult) {
  // 77 is a marker: the instance has no physics body, so the getter must fail without touching the
  // result.
  ScriptValue out = Real(77);
  EXPECT_FALSE(Variable_GetValue(&m_instance, Variable_BuiltIn_Find("phy_speed_x"), INT32_MIN, &out));
  EXPECT_EQ(out.real, 77);
  EXPECT_FALSE(Set("phy_rotation", 10));
}

}  // namespace
