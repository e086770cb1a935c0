// The instance built-ins of the game-control area as scripts see them: finding past the count,
// ties, instances destroyed during the step, place_free against place_empty, deactivation,
// room changes at the end of the order, and the point and rectangle shape tests.
#include <string>
#include <vector>

#include "Files/Function/GameCallFixture.h"
#include "Files/Object/EventWorldFixture.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/RuntimeErrorCapture.h"

namespace {

using namespace event_world;
using game_call::CallOn;
using game_call::RealOn;

// Runs the instance, room and shape built-ins by name through CallOn and RealOn and checks the
// number a script would get back. The world tests load a few box-shaped objects, place instances
// with Make and then query or change them, so the order of the Make calls fixes the order in which
// they are walked. Instance ids, object indices and the special selectors all travel as reals. The
// room test works on the pending room change in NewRoom and on the last error text, which are
// global and are reset by hand. The shape test needs no world at all.
constexpr double kNoone = -4.0;
constexpr double kAll = -3.0;

// Gives all objects of a test the same sprite, so two instances put at the same position overlap
// and the answers depend on positions and flags alone.
class GameInstancesTest : public EventWorld {
 protected:
  void SetUp() override {
    EventWorld::SetUp();
    m_sprite = AddBoxSprite();
    // This counter is global and would otherwise carry over what earlier tests destroyed.
    g_InstancesDestroyed = 0;
  }
  void TearDown() override {
    EventWorld::TearDown();
    // The sprites go after the world, because the loaded objects refer to m_sprite by index.
    Sprite_FreeAll();
  }
  // Builds an object record to be adjusted before Load. The object's index is its place in the
  // list given to Load, so the first Box is object 0.
  DataWriter::ObjectRecord Box(const char* name, bool solid = false) {
    auto o = Obj(name);
    o.sprite = m_sprite;
    o.solid = solid;
    return o;
  }
  // Widens the id to the real that scripts pass and receive. A 32-bit integer fits a double
  // exactly, so results can be compared with EXPECT_EQ.
  static double Id(const CInstance* instance) { return instance->m_id; }

  int32_t m_sprite = -1;
};

TEST_F(GameInstancesTest, FindCountsActiveInstancesInWalkingOrderAndGivesNoonePastTheCount) {
  Load({Box("obj_a")});
  CInstance* const first = Make(0, 0, 0);
  CInstance* const second = Make(0, 32, 0);
  CInstance* const third = Make(0, 64, 0);
  // Deactivating the first instance shifts the numbering: second becomes number 0 and third number
  // 1.
  CallOn(first, first, "instance_deactivate_object", {Id(first)});
  ASSERT_TRUE(first->m_deactivated);
  struct Case {
    double selector;
    double n;
    double expected;
  };
  // With two active instances of object 0, n = 2 is already past the count and gives -4, as does a
  // negative n. An instance id selects at most one instance, so n = 1 finds nothing for it, and
  // the id of the deactivated one finds nothing even at 0.
  const Case cases[] = {
      {kAll, 0, Id(second)},  {kAll, 1, Id(third)},   {0, 0, Id(second)},
      {0, 1, Id(third)},      {0, 2, kNoone},         {0, 99, kNoone},
      {kAll, 99, kNoone},     {0, -1, kNoone},        {Id(third), 0, Id(third)},
      {Id(third), 1, kNoone}, {Id(first), 0, kNoone}, {kNoone, 0, kNoone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealOn(second, "instance_find", {c.selector, c.n}), c.expected) << c.selector << ", " << c.n;
  }
}

TEST_F(GameInstancesTest, NearestAndFurthestGiveTiesToTheFirstInWalkingOrder) {
  Load({Box("obj_a")});
  CInstance* const right = Make(0, 10, 0);
  CInstance* const left = Make(0, -10, 0);
  // From (0, 0) both lie 10 away, so the tie goes to the one made first. The furthest query below
  // breaks the tie the same way.
  EXPECT_EQ(RealOn(right, "instance_nearest", {0, 0, 0}), Id(right));
  EXPECT_EQ(RealOn(right, "instance_nearest", {0, 0, kAll}), Id(right));
  EXPECT_EQ(RealOn(right, "instance_furthest", {0, 0, 0}), Id(right));
  // From x = -9 the distances are 1 to left and 19 to right, which shows that the order only
  // matters for ties.
  EXPECT_EQ(RealOn(right, "instance_nearest", {-9, 0, 0}), Id(left));
  // An instance id is no valid selector here, even though instance_find accepts one.
  EXPECT_EQ(RealOn(right, "instance_nearest", {0, 0, Id(left)}), kNoone);
}

TEST_F(GameInstancesTest, AnInstanceDestroyedThisStepIsFoundByNoQuery) {
  Load({Box("obj_a"), Box("obj_b")});
  CInstance* const doomed = Make(0, 0, 0);
  CInstance* const caller = Make(1, 100, 100);
  CallOn(doomed, doomed, "instance_destroy", {});
  ASSERT_NE(Instance_FindById(doomed->m_id), nullptr);  // removed only at the end of the pass
  EXPECT_EQ(RealOn(caller, "instance_exists", {Id(doomed)}), 0.0);
  EXPECT_EQ(RealOn(caller, "instance_exists", {0}), 0.0);
  EXPECT_EQ(RealOn(caller, "instance_number", {0}), 0.0);
  // Only the caller is left to count under the all selector.
  EXPECT_EQ(RealOn(caller, "instance_number", {kAll}), 1.0);
  EXPECT_EQ(RealOn(caller, "instance_find", {0, 0}), kNoone);
  EXPECT_EQ(RealOn(caller, "instance_position", {4, 4, kAll}), kNoone);
  EXPECT_EQ(RealOn(caller, "collision_point", {4, 4, 0, 0, 0}), kNoone);
  EXPECT_EQ(RealOn(caller, "instance_nearest", {0, 0, 0}), kNoone);
  EXPECT_EQ(RealOn(caller, "place_meeting", {0, 0, 0}), 0.0);
  // The trial position puts the caller exactly on the doomed instance, so a destroyed instance
  // that still counted would make this 0.
  EXPECT_EQ(RealOn(caller, "place_empty", {0, 0}), 1.0);
  EXPECT_EQ(RealOn(caller, "position_empty", {4, 4}), 1.0);
  // Self and other stand for the caller's own state.
  EXPECT_EQ(RealOn(caller, "instance_exists", {-1}), 1.0);
  // With the destroyed instance as self, its own selector counts nothing either.
  EXPECT_EQ(RealOn(doomed, "instance_number", {-1}), 0.0);
}

TEST_F(GameInstancesTest, PlaceFreeIgnoresNonSolidsAndPlaceEmptyDoesNotAndNeitherCountsTheCaller) {
  Load({Box("obj_mover"), Box("obj_wall", true), Box("obj_decor")});
  CInstance* const mover = Make(0, 0, 0);
  Make(1, 200, 0);
  Make(2, 100, 0);
  struct Case {
    const char* name;
    double x;
    double expected;
  };
  // The solid wall stands at x = 200 and the non-solid decor at x = 100. At x = 0 there is only
  // the mover itself, so a 0 there would mean that it had collided with itself.
  const Case cases[] = {
      {"place_free", 100, 1},  {"place_empty", 100, 0}, {"place_free", 200, 0},
      {"place_empty", 200, 0}, {"place_free", 0, 1},    {"place_empty", 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RealOn(mover, c.name, {c.x, 0}), c.expected) << c.name << " " << c.x;
  EXPECT_EQ(mover->m_x, 0.0f);  // the trial position is undone
}

TEST_F(GameInstancesTest, DeactivationKeepsTheCallerWhenAskedAndRegionsPickInsideOrOutside) {
  Load({Box("obj_a")});
  CInstance* const caller = Make(0, 0, 0);
  CInstance* const near = Make(0, 20, 0);
  CInstance* const far = Make(0, 300, 0);
  // The argument 1 asks to spare the calling instance; the other two go to sleep.
  CallOn(caller, caller, "instance_deactivate_all", {1});
  EXPECT_FALSE(caller->m_deactivated);
  EXPECT_TRUE(near->m_deactivated);
  EXPECT_TRUE(far->m_deactivated);
  EXPECT_EQ(RealOn(caller, "instance_exists", {Id(near)}), 0.0);
  // Outside the region (0, 0, 100, 100): only the far one comes back.
  CallOn(caller, caller, "instance_activate_region", {0, 0, 100, 100, 0});
  // near, at x = 20, lies inside the region and the final 0 selects what is outside, so only far,
  // at x = 300, wakes.
  EXPECT_TRUE(near->m_deactivated);
  EXPECT_FALSE(far->m_deactivated);
  // Object index 0 wakes all its sleeping instances, here the remaining near.
  CallOn(caller, caller, "instance_activate_object", {0});
  EXPECT_FALSE(near->m_deactivated);
}

TEST_F(GameInstancesTest, CopiesTakeANewIdAndRunCreateOnlyWhenAsked) {
  auto o = Box("obj_a");
  o.events[EVENT_CREATE] = {Logs(0, "create")};
  Load({o});
  CInstance* const source = Make(0, 40, 50);
  // Set before copying, so the copies can be checked for motion as well as position.
  source->ChangeHSpeed(3);
  const double quiet = RealOn(source, "instance_copy", {0});
  const double loud = RealOn(source, "instance_copy", {1});
  // A single entry proves two things: the copy made with 0 stayed silent, and Make itself does not
  // run the create event.
  EXPECT_EQ(m_log, (std::vector<std::string>{"create"}));
  for (const double id : {quiet, loud}) {
    const CInstance* const copy = Instance_FindById(static_cast<int32_t>(id));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->m_x, 40.0f);
    EXPECT_EQ(copy->m_hspeed, 3.0f);
  }
  EXPECT_NE(quiet, loud);
  // The source and its two copies.
  EXPECT_EQ(RealOn(source, "instance_number", {0}), 3.0);
}

TEST_F(GameInstancesTest, MovingPastTheEndsOfTheRoomOrderStopsTheRun) {
  RunWorld::Load({Box("obj_a")}, {run_world::Room("r0"), run_world::Room("r1")});
  // Room 1 is the last of the two, so there is no next room to go to.
  g_RunRoomIndex = 1;
  CallOn(nullptr, nullptr, "room_goto_next", {});
  EXPECT_EQ(NewRoom, kNewRoomStopRun);
  EXPECT_NE(std::string(Error_LastText()).find("Moving to next room after the last room."), std::string::npos);
  // Both the error text and NewRoom are cleared, so that the later check of NewRoom sees only the
  // second move.
  Error_Reset();
  NewRoom = kNewRoomNone;
  // The lookups answer -1 past either end and for index 9, which is not in the order, and unlike
  // the move they need no current room.
  EXPECT_EQ(RealOn(nullptr, "room_next", {1}), -1.0);
  EXPECT_EQ(RealOn(nullptr, "room_previous", {1}), 0.0);
  EXPECT_EQ(RealOn(nullptr, "room_previous", {0}), -1.0);
  EXPECT_EQ(RealOn(nullptr, "room_next", {9}), -1.0);
  g_RunRoomIndex = 0;
  CallOn(nullptr, nullptr, "room_goto_next", {});
  EXPECT_EQ(NewRoom, 1);
  // A change left pending here would be seen by the next test.
  NewRoom = kNewRoomNone;
}

TEST_F(GameInstancesTest, ShapeTests) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // The rectangle tests answer 0 for apart, 1 for the first shape wholly inside the second and 2
  // for other overlap, including the second inside the first. rectangle_in_rectangle accepts the
  // second rectangle's corners in either order. For the circle, (3, 4) lies exactly 5 from the
  // centre and counts as inside, while (3, 4.1) gives 9 + 16.81 = 25.81, more than 25.
  const Case cases[] = {
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},  // corners in the order given
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"point_in_circle", {3, 4.1, 0, 0, 5}, 0},
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},          // the vertex p1
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},          // on the edge p2-p3
      {"point_in_triangle", {1, 1, 0, 0, 10, 0, 20, 0}, 0},          // degenerate
      {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},  // sharing an edge
      {"rectangle_in_rectangle", {2, 2, 5, 5, 10, 10, 0, 0}, 1},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 2, 2, 5, 5}, 2},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}, 0},
      {"rectangle_in_triangle", {0, 0, 10, 10, -100, -100, 300, -100, -100, 300}, 1},
      {"rectangle_in_triangle", {0, 0, 100, 100, 10, 10, 20, 10, 10, 20}, 2},  // triangle inside
      {"rectangle_in_triangle", {0, 0, 10, 10, -5, 5, 15, 4, 15, 6}, 2},       // edges crossing only
      {"rectangle_in_triangle", {0, 0, 10, 10, 5, 5, 50, 5, 5, 50}, 2},        // some corners
      {"rectangle_in_triangle", {0, 0, 10, 10, 20, 20, 30, 20, 20, 30}, 0},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
      {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
  };
  // All reals take the rows' reals entries; the same numbers as bools take the bodies.
  const auto asBools = [](const char* name, const std::vector<double>& args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id));
    std::vector<game_call::CValue> values;
    // The number is kept unchanged under the bool kind, so even 4.1 must give the same answer as
    // the real.
    for (const double a : args) values.push_back(game_call::CValue::OfKind(VALUE_BOOL, a));
    // Pointers are taken only once values is full, because a growing vector moves its elements and
    // would leave earlier pointers dangling.
    std::vector<ScriptValue*> pointers;
    for (game_call::CValue& v : values) pointers.push_back(&v.v);
    game_call::CValue result;
    VM_CallBuiltin(nullptr, nullptr, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << name;
    return result.Real();
  };
  for (const Case& c : cases) {
    std::string args;
    for (const double a : c.args) args += std::to_string(a) + " ";
    EXPECT_EQ(game_call::RealOfList(nullptr, c.name, c.args), c.expected) << c.name << "(" << args << ")";
    EXPECT_EQ(asBools(c.name, c.args), c.expected) << c.name << "(" << args << ") as bools";
  }
  // Too few arguments answer nothing; a wrong kind is reported as the body reports it.
  EXPECT_EQ(CallOn(nullptr, nullptr, "point_in_rectangle", {5, 5, 0, 0, 10}).Kind(), uint32_t(VALUE_UNDEFINED));
  // Must exist before the call to catch its report.
  RuntimeErrorCapture errors;
  const game_call::CValue answer = CallOn(nullptr, nullptr, "point_in_rectangle", {5, 5, 0, 0, 10, "10"});
  EXPECT_EQ(errors.Last(), "point_in_rectangle argument 6 incorrect type (1) expecting a Number (QXGF)");
  EXPECT_EQ(answer.Real(), 0.0);  // the text read as 0: (5, 5) is not in (0, 0) - (10, 0)
}

}  // namespace
