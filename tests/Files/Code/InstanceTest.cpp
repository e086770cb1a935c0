// Instances: the bounding box in both collision modes, the setters and their derived state, the
// two forms of motion with their snapping, friction and gravity, path following, the room's
// depth-ordered list, the id table, the shape tests and the save record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Object/Object.h"
#include "Files/Options/GameOptions.h"
#include "Files/Path/Path.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/InstanceRecordBytes.h"
#include "Support/ValueBuilders.h"

namespace {

// A sprite table with a 32 x 32 sprite (box 0..31, origin 16, 16) and a 10 x 10 one (box 0..9,
// origin 0, 0), neither with precise masks.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the options so that each test starts in the rounding collision mode; the box tests
    // set the other mode themselves.
    Option_SetFlags(0);
    m_big = AddSprite(32, 16, 4);
    m_small = AddSprite(10, 0, 1);
  }
  void TearDown() override {
    // Instances go first: they hold pointers to their objects and leave the objects' lists when
    // destroyed, so the objects must still exist then.
    Instance_DeleteAll();
    Path_FreeAll();
    Object_FreeAll();
    Sprite_FreeAll();
    Option_SetFlags(0);
    Instance_SetVariableSlotCount(0);
  }

  // Makes a square sprite with the same origin on both axes and returns its index. The sprite's
  // box is inclusive, hence size - 1: a size of 32 covers 0..31.
  static int32_t AddSprite(int32_t size, int32_t origin, int32_t frames) {
    const int32_t index = Sprite_AddEmpty();
    CSprite* const sprite = Sprite_Data(index);
    sprite->width = sprite->height = size;
    sprite->bbox = {0, 0, size - 1, size - 1};
    sprite->xOrigin = sprite->yOrigin = origin;
    sprite->frameCount = frames;
    sprite->precise = 0;
    return index;
  }

  int32_t m_big = -1;
  int32_t m_small = -1;
};

// Writes the edges as left..right x top..bottom, so one failed comparison shows all four. The
// braces in the tables below follow another order: left, top, right, bottom.
std::string BoxText(const InstanceBox& box) {
  return std::to_string(box.left) + ".." + std::to_string(box.right) + " x " + std::to_string(box.top) + ".." +
         std::to_string(box.bottom);
}

TEST_F(InstanceTest, BoundingBoxRoundsOrTruncatesByTheCollisionMode) {
  struct Case {
    float x, y, angle, xscale;
    bool spatial;
    InstanceBox expected;
  };
  const Case cases[] = {
      // 100.5 - 16 = 84.5 rounds to the even 84; truncation gives 84 too.
      {100.5f, 50.5f, 0.0f, 1.0f, false, {84, 34, 115, 65}},
      {100.5f, 50.5f, 0.0f, 1.0f, true, {84, 34, 115, 65}},
      // 85.5 rounds to 86 but truncates to 85.
      {101.5f, 50.5f, 0.0f, 1.0f, false, {86, 34, 117, 65}},
      {101.5f, 50.5f, 0.0f, 1.0f, true, {85, 34, 116, 65}},
      // The single-precision right angle leaves a cosine of about -4e-8: rounding hides it,
      // truncation of 83.9999993 does not.
      {100.0f, 100.0f, 90.0f, 1.0f, false, {84, 84, 115, 115}},
      {100.0f, 100.0f, 90.0f, 1.0f, true, {83, 83, 115, 115}},
      // A mirrored sprite: left and right swap before the inclusive edge is taken.
      {100.0f, 100.0f, 0.0f, -1.0f, false, {84, 84, 115, 115}},
  };
  // Taking x = 101.5 through both modes: the left edge is 101.5 - 16 = 85.5 and the exclusive
  // right edge 117.5. Rounding to even gives 86 and 118, so the inclusive box is 86..117;
  // truncating gives 85 and 117, so 85..116.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " angle " + std::to_string(c.angle) + (c.spatial ? " truncating" : " rounding"));
    // The mode is a global option, so each case sets it in both directions rather than inheriting
    // the one before.
    Option_SetFlags(c.spatial ? static_cast<uint32_t>(OPTION_SPATIAL_INDEX_COLLISIONS) : 0u);
    // The arguments are the id, the object index and the number of variable slots; -1 means no
    // object.
    CInstance instance(1, -1, 0);
    instance.ChangeSpriteIndex(m_big);
    instance.MoveTo(c.x, c.y);
    instance.ChangeImageAngle(c.angle);
    instance.ChangeImageXScale(c.xscale);
    instance.Compute_BoundingBox(false);
    EXPECT_EQ(BoxText(instance.m_bbox), BoxText(c.expected));
    // Computing the box clears the mark, so it is not worked out again until a setter changes
    // something.
    EXPECT_FALSE(instance.m_boxDirty);
  }
}

TEST_F(InstanceTest, BoundingBoxEdgesBeyondTheIntRangeAreHeldAtItsEnds) {
  // Positions as a saved game may restore them; the box's inclusive edge is one below the
  // exclusive one, which must not step past the range.
  struct Case {
    float x, angle, xscale;
    InstanceBox expected;
  };
  // At -1.7e38 both edges are held at INT32_MIN, and taking 1 from the right one must not wrap to
  // INT32_MAX. At 1.7e38 both are held at INT32_MAX, and the inclusive step then puts the right
  // edge one below the left. A NaN position gives 0..31. The y edges stay 100 - 16 = 84 to 115
  // throughout.
  const Case cases[] = {
      {-1.7e38f, 90.0f, 1.0f, {INT32_MIN, 84, INT32_MIN, 115}},
      {-1.7e38f, 0.0f, 0.0f, {INT32_MIN, 84, INT32_MIN, 115}},
      {1.7e38f, 0.0f, 1.0f, {INT32_MAX, 84, INT32_MAX - 1, 115}},
      {std::nanf(""), 0.0f, 1.0f, {0, 84, 31, 115}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " angle " + std::to_string(c.angle) + " xscale " + std::to_string(c.xscale));
    CInstance instance(1, -1, 0);
    instance.ChangeSpriteIndex(m_big);
    instance.MoveTo(c.x, 100.0f);
    instance.ChangeImageAngle(c.angle);
    instance.ChangeImageXScale(c.xscale);
    instance.Compute_BoundingBox(false);
    EXPECT_EQ(BoxText(instance.m_bbox), BoxText(c.expected));
  }
}

TEST_F(InstanceTest, WithoutASpriteTheBoxIsThePositionTruncated) {
  CInstance instance(1, -1, 0);
  instance.MoveTo(10.7f, -3.2f);
  // Truncation goes toward zero, so -3.2 gives -3 and not -4. Both edges are the same, which makes
  // an inclusive box of one pixel.
  EXPECT_EQ(BoxText(instance.GetBoundingBox()), BoxText({10, -3, 10, -3}));
}

TEST_F(InstanceTest, SettersMakeTheBoxDirtyOnlyWhenTheValueChanges) {
  CInstance instance(1, -1, 0);
  instance.ChangeSpriteIndex(m_small);
  instance.MoveTo(10.0f, 10.0f);
  // Asking for the box computes it when it is dirty and clears the mark. The checks that follow
  // depend on that: the mark stays clear until a value really changes.
  EXPECT_EQ(instance.GetBoundingBox().left, 10);
  instance.MoveTo(10.0f, 10.0f);
  EXPECT_FALSE(instance.m_boxDirty);
  // 1, 0 and -1 are the values a new instance already has, so none of these three calls counts as
  // a change.
  instance.ChangeImageXScale(1.0f);
  instance.ChangeImageAngle(0.0f);
  instance.ChangeMaskIndex(-1);
  EXPECT_FALSE(instance.m_boxDirty);
  instance.MoveTo(11.0f, 10.0f);
  EXPECT_TRUE(instance.m_boxDirty);
  EXPECT_EQ(instance.GetBoundingBox().left, 11);
  // The mask sprite, when set, gives the box instead of the sprite.
  instance.ChangeMaskIndex(m_big);
  // The big sprite's origin is 16, 16, so the box starts at 11 - 16 = -5 and 10 - 16 = -6 and runs
  // 31 further, to 26 and 25.
  EXPECT_EQ(BoxText(instance.GetBoundingBox()), BoxText({-5, -6, 26, 25}));
}

TEST_F(InstanceTest, AlarmsOutsideTheTwelveReadMinusOneAndIgnoreWrites) {
  CInstance instance(1, -1, 0);
  // 11 is the last of the twelve alarms, and -1 is what an alarm reads before it is set.
  instance.WriteAlarm(11, 7);
  EXPECT_EQ(instance.ReadAlarm(11), 7);
  EXPECT_EQ(instance.ReadAlarm(0), -1);
  EXPECT_EQ(instance.ReadAlarm(12), -1);
  EXPECT_EQ(instance.ReadAlarm(-1), -1);
  instance.WriteAlarm(12, 5);
  instance.WriteAlarm(-1, 5);
  // Looks for a write that landed in a neighbouring alarm. Alarm 11 is left out because it holds
  // the 7 from above.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(instance.ReadAlarm(i), -1);
}

TEST_F(InstanceTest, AChangedSpriteKeepsTheImageIndexOnlyWithinItsFrames) {
  CInstance instance(1, -1, 0);
  // Written straight to the field to get past the frame count: 5.5 is outside the 4 frames and
  // goes back to 0, while 3.9 is still below 4 and stays, fraction included.
  instance.m_imageIndex = 5.5f;
  instance.ChangeSpriteIndex(m_big);  // 4 frames
  EXPECT_EQ(instance.m_imageIndex, 0.0f);
  instance.m_imageIndex = 3.9f;
  instance.ChangeSpriteIndex(m_big);
  EXPECT_EQ(instance.m_imageIndex, 3.9f);
  EXPECT_EQ(instance.GetImageNumber(), 4);
  instance.ChangeSpriteIndex(-1);  // no sprite: no frames
  EXPECT_EQ(instance.m_imageIndex, 0.0f);
  EXPECT_EQ(instance.GetImageNumber(), 0);
}

TEST_F(InstanceTest, ConstructionTakesTheObjectsPropertiesOrNone) {
  // With no object the index reads 0, which is also a possible object index; the null object
  // pointer is what tells the two apart.
  CInstance orphan(3.0f, 4.0f, 100001, -1, true);
  EXPECT_EQ(orphan.m_objectIndex, 0);
  EXPECT_EQ(orphan.m_object, nullptr);
  EXPECT_EQ(orphan.m_x, 3.0f);
  EXPECT_EQ(orphan.m_xstart, 3.0f);
  EXPECT_EQ(orphan.m_yprevious, 4.0f);
  EXPECT_EQ(orphan.m_gravityDirection, 270.0f);
  EXPECT_EQ(orphan.m_mouseOverState, 2);

  Object_Init();
  const int32_t index = Object_Add();
  CObjectResource* const object = Object_Data(index);
  // Different sprites for the image and the mask, so the box shows which was used: at x = 50 the
  // mask gives 50..59, the big sprite would give 34..65.
  object->m_spriteIndex = m_big;
  object->m_maskIndex = m_small;
  object->m_depth = -7;
  // The visible flag is left out on purpose, so a false m_visible shows that it was read from the
  // object.
  object->m_flags = kObjectSolid | kObjectPersistent;
  // A new instance takes the current serial as its own. The counter is global, so the end of the
  // test sets it back to 0.
  g_InstanceSerial = 41;
  CInstance instance(50.0f, 60.0f, 100002, index, true);
  EXPECT_EQ(instance.m_object, object);
  EXPECT_EQ(instance.m_spriteIndex, m_big);
  EXPECT_EQ(instance.m_maskIndex, m_small);
  EXPECT_EQ(instance.m_depth, -7.0f);
  EXPECT_TRUE(instance.m_solid);
  EXPECT_FALSE(instance.m_visible);
  EXPECT_TRUE(instance.m_persistent);
  EXPECT_EQ(instance.m_creationSerial, 41u);
  EXPECT_EQ(instance.m_x, 50.0f);
  ASSERT_EQ(object->m_instances.Count(), 1);
  EXPECT_EQ(object->m_instances.Head()->item, &instance);
  // The box comes from the mask sprite at the instance's position.
  EXPECT_EQ(BoxText(instance.GetBoundingBox()), BoxText({50, 60, 59, 69}));
  g_InstanceSerial = 0;
}

TEST_F(InstanceTest, ADestroyedInstanceLeavesItsObjectsLists) {
  Object_Init();
  const int32_t index = Object_Add();
  {
    // The block ends the instance's life while the object still exists, so the count afterwards
    // shows what the destructor did.
    CInstance instance(0.0f, 0.0f, 100001, index, true);
    EXPECT_EQ(Object_Data(index)->m_instances.Count(), 1);
  }
  EXPECT_EQ(Object_Data(index)->m_instances.Count(), 0);
}

TEST_F(InstanceTest, TheRoomListKeepsDepthOrderAndInsertionOrderAmongEquals) {
  CInstance a(1, -1, 0), b(2, -1, 0), c(3, -1, 0), d(4, -1, 0);
  a.m_depth = 10.0f;
  b.m_depth = 0.0f;
  c.m_depth = 10.0f;
  d.m_depth = -5.0f;
  InstanceList list;
  // Inserted as 1, 2, 3, 4 with depths 10, 0, 10 and -5. The list runs from the lowest depth up,
  // and 3 goes behind 1 at the same depth, which gives 4, 2, 1, 3.
  for (CInstance* instance : {&a, &b, &c, &d}) list.InsertByDepth(instance);
  std::vector<int32_t> order;
  // The links are fields of the instances themselves, so an instance can stand in one such list at
  // a time and has to outlive its place in it.
  for (CInstance* at = list.first; at != nullptr; at = at->m_roomNext) order.push_back(at->m_id);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 2, 1, 3}));
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.last, &c);
  // Takes one instance from each end, so first, last and the neighbours' links all have to be
  // mended.
  list.Remove(&d);
  list.Remove(&c);
  EXPECT_EQ(list.first, &b);
  EXPECT_EQ(list.last, &a);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(a.m_roomPrevious, &b);
  EXPECT_EQ(a.m_roomNext, nullptr);
}

// ---- Motion -------------------------------------------------------------------------------------

TEST_F(InstanceTest, DirectionWrapsIntoOneTurnByARemainder) {
  struct Case {
    float in;
    float out;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // fmod keeps the sign, so -30 needs a turn added to become 330, while -720 leaves 0. At 3e38
  // taking off 360 again and again would not change the float at all, so only a remainder can
  // work. The infinities and NaN have no remainder and give 0.
  const Case cases[] = {{-30.0f, 330.0f}, {720.0f, 0.0f},    {360.0f, 0.0f},
                        {359.5f, 359.5f}, {-720.0f, 0.0f},   {3.0e38f, std::fmod(3.0e38f, 360.0f)},
                        {infinity, 0.0f}, {-infinity, 0.0f}, {std::nanf(""), 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CInstance instance(1, -1, 0);
    instance.m_speed = 2.0f;
    instance.ChangeDirection(c.in);
    EXPECT_EQ(instance.m_direction, c.out);
    EXPECT_GE(instance.m_direction, 0.0f);
    EXPECT_LT(instance.m_direction, 360.0f);
  }
  CInstance instance(1, -1, 0);
  instance.m_speed = 2.0f;
  // -270 + 360 = 90. y grows downward on screen, so moving up is a negative vspeed.
  instance.ChangeDirection(-270.0f);  // 90: straight up
  EXPECT_EQ(instance.m_hspeed, 0.0f);
  EXPECT_EQ(instance.m_vspeed, -2.0f);
}

TEST_F(InstanceTest, SpeedAndDirectionFollowEachOtherWithSnapping) {
  struct Case {
    float hspeed, vspeed;
    float direction, speed;
  };
  // For 3, 4: the length is 5 and the angle 53.13 degrees below the x axis. Angles count upward
  // from it, so the direction is 360 - 53.13 = 306.87.
  const Case cases[] = {
      {0.0f, 3.0f, 270.0f, 3.0f}, {3.0f, -3.0f, 45.0f, std::sqrt(18.0f)},
      {0.0f, -1.0f, 90.0f, 1.0f}, {-2.0f, 0.0f, 180.0f, 2.0f},
      {0.0f, 0.0f, 0.0f, 0.0f},   {3.0f, 4.0f, 360.0f - 53.130104f, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hspeed) + ", " + std::to_string(c.vspeed));
    CInstance instance(1, -1, 0);
    // The fields are written directly because the setters would already derive speed and
    // direction, leaving nothing for the call below to show.
    instance.m_hspeed = c.hspeed;
    instance.m_vspeed = c.vspeed;
    instance.ComputeSpeedDirection();
    EXPECT_NEAR(instance.m_direction, c.direction, 1e-4);
    EXPECT_FLOAT_EQ(instance.m_speed, c.speed);
  }
  // speed 2 at 90 degrees: the cosine's remainder snaps to exactly 0.
  CInstance instance(1, -1, 0);
  // Set while the speed is still 0; ChangeSpeed then derives both components from this direction.
  instance.m_direction = 90.0f;
  instance.ChangeSpeed(2.0f);
  EXPECT_EQ(instance.m_hspeed, 0.0f);
  EXPECT_EQ(instance.m_vspeed, -2.0f);
  // Through the setters: hspeed then vspeed give the direction back.
  instance.ChangeHSpeed(-1.0f);
  // vspeed is still -2 after the hspeed call, so the direction only becomes 180 once this second
  // call clears it.
  instance.ChangeVSpeed(0.0f);
  EXPECT_EQ(instance.m_direction, 180.0f);
  EXPECT_EQ(instance.m_speed, 1.0f);
}

TEST_F(InstanceTest, FrictionStopsWithoutReversingAndGravityAddsInTheSameStep) {
  CInstance instance(1, -1, 0);
  instance.m_direction = 0.0f;
  instance.ChangeSpeed(1.0f);
  instance.m_friction = 2.0f;
  instance.m_gravity = 0.5f;
  instance.m_gravityDirection = 270.0f;
  // Friction 2 against speed 1 stops at 0 and not at -1. Gravity then adds 0.5 toward 270 degrees,
  // which is down, so the instance leaves the step with speed 0.5 and direction 270.
  instance.ApplyFrictionAndGravity();
  EXPECT_NEAR(instance.m_hspeed, 0.0f, 1e-6);  // the cosine of 270 degrees leaves a trace
  EXPECT_EQ(instance.m_vspeed, 0.5f);
  EXPECT_EQ(instance.m_direction, 270.0f);
  EXPECT_EQ(instance.m_speed, 0.5f);

  // Friction slows a backward speed toward 0 as well.
  CInstance backward(2, -1, 0);
  backward.ChangeSpeed(-3.0f);
  backward.m_friction = 1.0f;
  // -3 moves toward zero by 1. Taking friction off the signed value would give -4 and speed the
  // instance up.
  backward.ApplyFrictionAndGravity();
  EXPECT_EQ(backward.m_speed, -2.0f);
  EXPECT_EQ(backward.m_hspeed, -2.0f);
}

// ---- Paths --------------------------------------------------------------------------------------

class InstancePathTest : public InstanceTest {
 protected:
  // A straight open path from (0, 0) up to (0, -100): length 100.
  int32_t UpPath() {
    // The path belongs to the global table, which the base fixture's TearDown frees; the tests
    // keep just the index.
    const int32_t index = Path_Add();
    CPath* const path = Path_Data(index);
    path->SetClosed(false);
    path->AddPoint(0.0f, 0.0f, 100.0f);
    path->AddPoint(0.0f, -100.0f, 100.0f);
    return index;
  }
};

TEST_F(InstancePathTest, AStepMovesAlongThePathWithADirectionAndNoSpeed) {
  const int32_t path = UpPath();
  CInstance instance(1, -1, 0);
  instance.MoveTo(50.0f, 50.0f);
  // The false asks for the path's own coordinates, so the instance leaves (50, 50) for the path's
  // first point. With true the path is laid at the instance instead.
  instance.StartPath(path, 10.0f, 1.0f, 0.0f, false, PATH_END_STOP);
  EXPECT_EQ(instance.m_pathIndex, path);
  EXPECT_EQ(instance.m_x, 0.0f);  // moved onto the path's start
  EXPECT_EQ(instance.m_y, 0.0f);
  EXPECT_FALSE(instance.AdvancePath());
  // Speed 10 on a length of 100 is a tenth of the path, and a tenth of the way up is y = -10.
  EXPECT_FLOAT_EQ(instance.m_pathPosition, 0.1f);
  EXPECT_FLOAT_EQ(instance.m_y, -10.0f);
  EXPECT_EQ(instance.m_x, 0.0f);
  // The step moved the instance itself. A speed left over here would let ordinary motion move it a
  // second time.
  EXPECT_EQ(instance.m_speed, 0.0f);
  EXPECT_EQ(instance.m_hspeed, 0.0f);
  EXPECT_EQ(instance.m_vspeed, 0.0f);
  EXPECT_EQ(instance.m_direction, 90.0f);
}

TEST_F(InstancePathTest, RelativeStartPlacesThePathAtTheInstanceAndScalesAndTurnsIt) {
  const int32_t path = UpPath();
  CInstance instance(1, -1, 0);
  instance.MoveTo(50.0f, 50.0f);
  // Scale 2, turned 90 degrees: up becomes left, twice as far.
  instance.StartPath(path, 10.0f, 2.0f, 90.0f, true, PATH_END_STOP);
  EXPECT_EQ(instance.m_pathXStart, 50.0f);
  EXPECT_EQ(instance.m_x, 50.0f);
  instance.AdvancePath();
  // Position 0 + 10 * (100 / (100 * 2)) / 100 = 0.05: 5 along the path, 10 on screen.
  EXPECT_FLOAT_EQ(instance.m_pathPosition, 0.05f);
  EXPECT_NEAR(instance.m_x, 40.0f, 1e-4);
  EXPECT_NEAR(instance.m_y, 50.0f, 1e-4);
}

TEST_F(InstancePathTest, EndActions) {
  const int32_t path = UpPath();
  struct Case {
    int32_t action;
    float speed;
    float position;
    int32_t index;  // -1: the path ended
    float pathSpeed;
  };
  const Case cases[] = {
      {PATH_END_STOP, 60.0f, 1.0f, -1, 60.0f},
      {PATH_END_STOP, -60.0f, 1.0f, -1, -60.0f},  // run backwards it still ends at 1
      {PATH_END_RESTART, 60.0f, 0.2f, 0, 60.0f},
      {PATH_END_REVERSE, 60.0f, 0.8f, 0, -60.0f},
      {PATH_END_REVERSE, -60.0f, 0.2f, 0, 60.0f},
  };
  // On a length of 100, speed 60 gives 0.6 and then 1.2. Stopping holds 1, restarting takes off 1
  // and leaves 0.2, and reversing mirrors it to 2 - 1.2 = 0.8 and turns the speed round. A
  // negative speed starts at 1 and goes 0.4, -0.2; reversing mirrors that to 0.2.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + " at " + std::to_string(c.speed));
    CInstance instance(1, -1, 0);
    instance.StartPath(path, c.speed, 1.0f, 0.0f, true, c.action);
    EXPECT_FALSE(instance.AdvancePath());
    EXPECT_TRUE(instance.AdvancePath());  // 1.2 or -0.2: the end
    EXPECT_NEAR(instance.m_pathPosition, c.position, 1e-5);
    // The index column says just whether the path goes on: -1 means it ended, and anything else is
    // compared with the real path index.
    EXPECT_EQ(instance.m_pathIndex, c.index == -1 ? -1 : path);
    EXPECT_EQ(instance.m_pathSpeed, c.pathSpeed);
  }
}

TEST_F(InstancePathTest, ContinueShiftsTheOriginByThePathsSpan) {
  const int32_t path = UpPath();
  CInstance instance(1, -1, 0);
  instance.StartPath(path, 60.0f, 1.0f, 0.0f, true, PATH_END_CONTINUE);
  instance.AdvancePath();
  instance.AdvancePath();  // 1.2: origin moves up by 100, position 0.2
  // From start to end the path spans (0, -100), and the origin moves by that much. A fifth of the
  // path further on is y = -100 - 20 = -120, so the motion carries on without a jump.
  EXPECT_EQ(instance.m_pathYStart, -100.0f);
  EXPECT_NEAR(instance.m_pathPosition, 0.2f, 1e-5);
  EXPECT_NEAR(instance.m_y, -120.0f, 1e-3);
}

TEST_F(InstancePathTest, StartRefusals) {
  const int32_t path = UpPath();
  CInstance instance(1, -1, 0);
  // A refused start leaves the instance without a path: here for a negative scale, below for a
  // path of length 0 and for an index that names no path. Advancing without a path then returns
  // false.
  instance.StartPath(path, 10.0f, -1.0f, 0.0f, true, PATH_END_STOP);
  EXPECT_EQ(instance.m_pathIndex, -1);
  instance.StartPath(Path_Add(), 10.0f, 1.0f, 0.0f, true, PATH_END_STOP);  // empty: length 0
  EXPECT_EQ(instance.m_pathIndex, -1);
  instance.StartPath(99, 10.0f, 1.0f, 0.0f, true, PATH_END_STOP);
  EXPECT_EQ(instance.m_pathIndex, -1);
  EXPECT_FALSE(instance.AdvancePath());
}

// ---- Shape tests --------------------------------------------------------------------------------

// An instance with the 10 x 10 sprite at (10, 10): box 10..19 by 10..19.
class InstanceShapeTest : public InstanceTest {
 protected:
  void SetUp() override {
    // The base has to run first: m_small is -1 until the sprites have been made.
    InstanceTest::SetUp();
    m_instance.ChangeSpriteIndex(m_small);
    m_instance.MoveTo(10.0f, 10.0f);
  }
  // A member outlives TearDown, which frees the objects. With the object index -1 it stands in no
  // object's list, so its later destruction needs none of them.
  CInstance m_instance{100001, -1, 0};
};

TEST_F(InstanceShapeTest, PointInsideTheInclusiveBox) {
  // The right edge is pixel 19, which covers 19.0 up to but not including 20, so 19.9 hits and 20
  // does not.
  EXPECT_TRUE(m_instance.HitTestPoint(19.9f, 19.9f, false));
  EXPECT_TRUE(m_instance.HitTestPoint(10.0f, 10.0f, true));
  EXPECT_FALSE(m_instance.HitTestPoint(20.0f, 10.0f, false));
  EXPECT_FALSE(m_instance.HitTestPoint(9.99f, 10.0f, false));
  // The point lies in the middle of the box, so the mark alone makes the test fail.
  m_instance.m_markedForDestruction = true;
  EXPECT_FALSE(m_instance.HitTestPoint(15.0f, 15.0f, false));
}

TEST_F(InstanceShapeTest, RectangleInAnyCornerOrder) {
  // The corners come in reverse, 25 to 15, and have to be put in order before they can overlap
  // 10..19.
  EXPECT_TRUE(m_instance.HitTestRectangle(25.0f, 25.0f, 15.0f, 15.0f, false));
  EXPECT_TRUE(m_instance.HitTestRectangle(0.0f, 0.0f, 10.0f, 10.0f, false));    // ends at left: touches
  EXPECT_FALSE(m_instance.HitTestRectangle(0.0f, 0.0f, 9.9f, 15.0f, false));    // just left of it
  EXPECT_FALSE(m_instance.HitTestRectangle(20.0f, 0.0f, 30.0f, 15.0f, false));  // starts at right + 1
}

TEST_F(InstanceShapeTest, AMaskWithoutFramesHasNoPointsButAnUnpreciseBox) {
  // A point test needs a frame to look at and finds none, while a rectangle against a sprite
  // without precise masks is settled by the box alone.
  Sprite_Data(m_small)->frameCount = 0;
  EXPECT_FALSE(m_instance.HitTestPoint(15.0f, 15.0f, false));
  EXPECT_TRUE(m_instance.HitTestRectangle(0.0f, 0.0f, 30.0f, 30.0f, false));
}

TEST_F(InstanceShapeTest, EllipseAndLine) {
  // Rounded width 0: tested as a rectangle.
  EXPECT_TRUE(m_instance.HitTestEllipse(15.0f, 0.0f, 15.2f, 30.0f, false));
  // An ellipse whose centre column crosses the box.
  EXPECT_TRUE(m_instance.HitTestEllipse(0.0f, 12.0f, 30.0f, 14.0f, false));
  // Boxes overlap only at the corner (20, 20), which lies outside the ellipse.
  EXPECT_FALSE(m_instance.HitTestEllipse(19.0f, 19.0f, 40.0f, 40.0f, false));
  // A vertical segment is decided by its y range alone.
  EXPECT_TRUE(m_instance.HitTestLine(15.0f, 0.0f, 15.0f, 12.0f, false));
  // The segment ends at y = 9, one above the box's top edge at 10, although its x = 15 is inside.
  EXPECT_FALSE(m_instance.HitTestLine(15.0f, 0.0f, 15.0f, 9.0f, false));
  // A diagonal that passes the box's corner outside it.
  EXPECT_FALSE(m_instance.HitTestLine(0.0f, 12.0f, 12.0f, 0.0f, false));
  // Along this line x + y = 30, so it passes through (15, 15), inside the box.
  EXPECT_TRUE(m_instance.HitTestLine(0.0f, 30.0f, 30.0f, 0.0f, false));
}

TEST_F(InstanceShapeTest, InstancesMeetOnSharedEdgePixelsOnly) {
  CInstance other(100002, -1, 0);
  other.ChangeSpriteIndex(m_small);
  other.MoveTo(19.0f, 19.0f);  // shares the pixel (19, 19)
  EXPECT_TRUE(m_instance.Collision_Instance(&other, true));
  other.MoveTo(20.0f, 10.0f);  // starts at right + 1
  EXPECT_FALSE(m_instance.Collision_Instance(&other, false));
  // An instance does not collide with itself, even though its box trivially overlaps.
  EXPECT_FALSE(m_instance.Collision_Instance(&m_instance, false));
  // Moved well inside first, so the refusal below can only come from the mark.
  other.MoveTo(12.0f, 12.0f);
  other.m_markedForDestruction = true;
  EXPECT_FALSE(m_instance.Collision_Instance(&other, false));
}

// ---- Id table and copies ------------------------------------------------------------------------

TEST_F(InstanceTest, TheIdTableFindsLiveInstancesAndDeletesThemAll) {
  // Made with new because Instance_DeleteAll deletes what the table holds. 100001 and 100513 are
  // 512 apart and agree in their low nine bits, so the lookup must compare whole ids and not just
  // those bits.
  for (int32_t id : {100001, 100513, 100002}) Instance_IdTable().Insert(id, new CInstance(id, -1, 0));
  EXPECT_EQ(Instance_FindById(100513)->m_id, 100513);
  EXPECT_EQ(Instance_FindById(100003), nullptr);
  EXPECT_EQ(Instance_FindById(-1), nullptr);
  Instance_DeleteAll();
  EXPECT_EQ(Instance_IdTable().Count(), 0);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
}

TEST_F(InstanceTest, ACopyTakesStateAndVariablesButNotTheCreationSerial) {
  CInstance source(100001, -1, 4);
  source.MoveTo(5.0f, 6.0f);
  source.ChangeSpriteIndex(m_big);
  source.WriteAlarm(3, 9);
  source.m_creationSerial = 77;
  ScriptValue text = value_test::String("kept");
  *source.GetSlot(2) = text;
  // The slot took a reference of its own on assignment. Dropping the local one leaves the source
  // as the only holder, so the count of 2 further down is the source plus the copy.
  ScriptValue_FreeToUndefined(&text);

  CInstance copy(100002, -1, 4);
  // Gives the copy a value where the source has none, to show that copying also clears slots
  // instead of merging the two sets.
  copy.GetSlot(1)->kind = VALUE_REAL;
  copy.GetSlot(1)->real = 1.0;
  copy.CopyFrom(source, false);
  EXPECT_EQ(copy.m_id, 100001);  // instance_copy puts its own id back afterwards
  EXPECT_EQ(copy.m_x, 5.0f);
  EXPECT_EQ(copy.m_spriteIndex, m_big);
  EXPECT_EQ(copy.ReadAlarm(3), 9);
  // The serial stays the copy's own, since it marks when an instance was made and not what state
  // it is in.
  EXPECT_NE(copy.m_creationSerial, 77u);
  EXPECT_STREQ(ScriptValue_GetStringText(copy.GetSlot(2)), "kept");
  EXPECT_EQ(copy.GetSlot(2)->str, source.GetSlot(2)->str);  // shared, counted
  EXPECT_EQ(source.GetSlot(2)->str->refCount, 2);
  EXPECT_EQ(copy.GetSlot(1)->Kind(), VALUE_UNSET);
}

// ---- The save record ----------------------------------------------------------------------------

std::vector<uint8_t> BufferBytes(const IBuffer& buffer) {
  // Takes the bytes up to the current position, which is the whole record only straight after
  // writing; after a Seek to the start it would be empty.
  return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetPosition());
}

// Where two byte strings first differ, as "item i (byte b): actual / expected".
std::string FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      // Items are four bytes and numbered from 1, so byte 108 is reported as item 28.
      return "item " + std::to_string(i / 4 + 1) + " (byte " + std::to_string(i) + "): " + std::to_string(actual[i]) +
             " / " + std::to_string(expected[i]);
    }
  }
  // Reached when the common part agrees; a record that is merely too short or too long is then
  // reported by its size.
  return actual.size() == expected.size()
             ? ""
             : "sizes " + std::to_string(actual.size()) + " / " + std::to_string(expected.size());
}

TEST_F(InstanceTest, TheSaveRecordHasTheLayoutsBytes) {
  // Set before the instance is made: this constructor takes no slot count, so the number of slots
  // comes from the global.
  Instance_SetVariableSlotCount(3);
  CInstance instance(12.5f, -4.0f, 100007, 5, false);
  instance.ChangeSpriteIndex(m_big);
  instance.WriteAlarm(0, 30);
  instance.WriteAlarm(11, 2);
  instance.m_direction = 90.0f;
  // Speed 3 at 90 degrees gives a vspeed of -3, which the expected record lists as well as the
  // speed.
  instance.ChangeSpeed(3.0f);
  instance.m_timelineRunning = true;
  instance.m_pathXStart = 1.5f;
  instance.GetSlot(1)->kind = VALUE_REAL;
  instance.GetSlot(1)->real = 2.25;

  IBuffer buffer(0, BUFFER_GROW, 1);
  // Nothing has asked for the box since the sprite changed, so saving has to bring it up to date
  // before writing the edges checked below.
  instance.SaveToBuffer(&buffer);

  InstanceRecordFields fields;
  // Fields not named here keep the defaults of InstanceRecordFields, so the list shows just what
  // this instance changed.
  fields.id = 100007;
  fields.objectIndex = 5;
  fields.spriteIndex = m_big;
  fields.x = fields.xstart = fields.xprevious = 12.5f;
  fields.y = fields.ystart = fields.yprevious = -4.0f;
  fields.direction = 90.0f;
  fields.speed = 3.0f;
  fields.vspeed = -3.0f;
  // 12.5 - 16 = -3.5 rounds to -4; -4 - 16 = -20.
  fields.bboxLeft = -4;
  // 12.5 + 16 = 28.5 rounds to the even 28, and the inclusive edge is one less.
  fields.bboxRight = 27;
  fields.bboxTop = -20;
  fields.bboxBottom = 11;
  fields.alarm[0] = 30;
  fields.alarm[11] = 2;
  fields.pathXStart = 1.5f;
  fields.timelineRunning = true;
  // An empty optional stands for a slot that was never set; slot 1 holds the number.
  fields.slots = {std::nullopt, 2.25, std::nullopt};
  EXPECT_EQ(FirstDifference(BufferBytes(buffer), InstanceRecordBytes(fields)), "");
}

TEST_F(InstanceTest, TheSaveRecordComesBackWithTheSavedBox) {
  Instance_SetVariableSlotCount(2);
  CInstance saved(7.0f, 8.0f, 100003, -1, false);
  saved.ChangeSpriteIndex(m_small);
  saved.m_deactivated = true;
  // Written to the field alone, so speed and hspeed disagree. A load that derived one from the
  // other would lose the 1.5.
  saved.m_hspeed = 1.5f;
  saved.m_pathIndex = 4;
  saved.m_timelineLoop = true;
  saved.WriteAlarm(5, 12);
  saved.GetSlot(0)->kind = VALUE_REAL;
  saved.GetSlot(0)->real = -1.0;
  IBuffer buffer(0, BUFFER_GROW, 1);
  saved.SaveToBuffer(&buffer);
  // After writing, the position is the record's length. Loading must end at the same place, or the
  // next record in the stream would be read from the wrong byte.
  const int consumed = buffer.GetPosition();
  // The box stored is what a load restores, even when the fields would give another: item 28,
  // the left edge, follows 27 four-byte items.
  ScriptValue left = value_test::Real(500);
  buffer.Poke(27 * 4, BUFFER_S32, &left);
  buffer.Seek(0, 0);

  // Starts with another id and no sprite, so every value checked below must have come from the
  // record.
  CInstance loaded(1, -1, 2);
  ASSERT_TRUE(loaded.LoadFromBuffer(&buffer, true));
  EXPECT_EQ(loaded.m_id, 100003);
  EXPECT_TRUE(loaded.m_deactivated);
  EXPECT_EQ(loaded.m_x, 7.0f);
  EXPECT_EQ(loaded.m_hspeed, 1.5f);
  EXPECT_EQ(loaded.m_pathIndex, 4);
  EXPECT_TRUE(loaded.m_timelineLoop);
  EXPECT_EQ(loaded.ReadAlarm(5), 12);
  EXPECT_EQ(loaded.GetSlot(0)->real, -1.0);
  EXPECT_FALSE(loaded.m_boxDirty);
  // The left edge is the poked 500 and the others are as saved: top 8, right 7 + 9 = 16, bottom
  // 17. Computing the box again would put the left edge back to 7.
  EXPECT_EQ(BoxText(loaded.m_bbox), BoxText({500, 8, 16, 17}));
  EXPECT_EQ(buffer.GetPosition(), consumed);
}

TEST_F(InstanceTest, ALoadedDeactivatedInstanceStaysOffItsObjectsLists) {
  Object_Init();
  const int32_t index = Object_Add();
  // Made with false as the last argument, the saved instance is not in the object's list either,
  // so the count of 0 at the end speaks for both.
  CInstance saved(0.0f, 0.0f, 100003, index, false);
  saved.m_deactivated = true;
  IBuffer buffer(0, BUFFER_GROW, 1);
  saved.SaveToBuffer(&buffer);
  buffer.Seek(0, 0);
  CInstance loaded(1, -1, 0);
  ASSERT_TRUE(loaded.LoadFromBuffer(&buffer, true));
  // The pointer to the object is restored even so; being deactivated only keeps the instance out
  // of the list.
  EXPECT_EQ(loaded.m_object, Object_Data(index));
  EXPECT_EQ(Object_Data(index)->m_instances.Count(), 0);
}

TEST_F(InstanceTest, ASlotCountMismatchStillFillsTheStoredSlots) {
  Instance_SetVariableSlotCount(3);
  CInstance saved(0.0f, 0.0f, 100003, -1, false);
  for (int slot = 0; slot < 3; ++slot) {
    saved.GetSlot(slot)->kind = VALUE_REAL;
    // The slots hold 10, 11 and 12, so a value that ended up in the wrong slot would show.
    saved.GetSlot(slot)->real = slot + 10;
  }
  IBuffer buffer(0, BUFFER_GROW, 1);
  saved.SaveToBuffer(&buffer);
  buffer.Seek(0, 0);
  Instance_SetVariableSlotCount(1);  // the loading game has another count: a warning, no refusal
  CInstance loaded(1, -1, 1);
  ASSERT_TRUE(loaded.LoadFromBuffer(&buffer, false));
  // Slot 2 lies beyond the single slot the instance was made with, so loading had to make room for
  // the three stored ones.
  EXPECT_EQ(loaded.GetSlot(2)->real, 12.0);
}

TEST_F(InstanceTest, ADamagedRecordIsRefused) {
  Instance_SetVariableSlotCount(1);
  CInstance saved(0.0f, 0.0f, 100003, -1, false);
  IBuffer whole(0, BUFFER_GROW, 1);
  saved.SaveToBuffer(&whole);
  const std::vector<uint8_t> bytes = BufferBytes(whole);

  // Cut short anywhere: refused.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{100}, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    IBuffer part(0, BUFFER_GROW, 1);
    part.WriteBytes(bytes.data(), 1, static_cast<int64_t>(cut));
    part.Seek(0, 0);
    // A new instance for each cut, so what one failed load left behind cannot affect the next.
    CInstance loaded(1, -1, 1);
    EXPECT_FALSE(loaded.LoadFromBuffer(&part, false));
  }
  // A slot count far beyond what the stream holds: refused before anything is made.
  std::vector<uint8_t> huge = bytes;
  // A record built without slots ends where the slot count begins, so its size is the offset of
  // the count. Taking it from the helper keeps the test right if the fixed part changes.
  const size_t countAt = InstanceRecordBytes(InstanceRecordFields{}).size();
  // A positive number of about 2.1 billion: it cannot be refused merely for being negative, but
  // has to be checked against the bytes left in the stream.
  const int32_t count = 0x7FFFFFF0;
  std::memcpy(&huge[countAt], &count, sizeof count);
  IBuffer bad(0, BUFFER_GROW, 1);
  bad.WriteBytes(huge.data(), 1, static_cast<int64_t>(huge.size()));
  bad.Seek(0, 0);
  CInstance loaded(1, -1, 1);
  EXPECT_FALSE(loaded.LoadFromBuffer(&bad, false));
}

}  // namespace
