// Physics rooms: the step that replaces the motion pass, bodies bound to instances, collision
// categories and the collision events raised from contacts, the physics built-ins and phy_
// variables, refused input, and a pile of boxes played by the frame loop.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/DebugState.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunWorldFixture.h"
#include "Support/BuiltinCall.h"
#include "Support/GoldenImage.h"
#include "Support/OpenGLFixture.h"
#include "Support/RecordingGraphics.h"
#include "Support/RuntimeErrorCapture.h"
#include "host/gpu/Device.h"

namespace {

using run_world::Obj;
using run_world::Placed;
using run_world::Room;

constexpr int32_t kCollision = 4;

// Keeps every report instead of showing it.
class ReportLog : public IErrorReporter {
 public:
  std::string ComposeReport(const char* text, bool) override { return text != nullptr ? text : ""; }
  void Show(const char* report, bool) override { texts.emplace_back(report); }
  bool EndGameInsteadOfProcess() override { return true; }
  std::vector<std::string> texts;
};

class PhysicsWorldTest : public run_world::RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    int id = -1;
    if (!Code_Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
    m_previous = Error_SetReporter(&m_reports);
  }
  void TearDown() override {
    RunWorld::TearDown();
    Error_SetReporter(m_previous);
    Error_Reset();
    CPhysicsWorld::s_stepObserver = nullptr;
  }

  // A built-in called with self as self and other; its real result (NaN for another kind).
  static double Call(CInstance* self, const char* name, std::initializer_list<builtin_test::Arg> args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    const builtin_test::CValue result = Builtin_CallId(id, args, self);
    return result.Kind() == VALUE_REAL ? result.Real() : NAN;
  }
  // A variable's value, NaN when the getter fails (a script's result then stays as it was).
  static double Get(CInstance* instance, PhysicsVariable which, int32_t index = 0) {
    ScriptValue value;
    value.kind = VALUE_UNDEFINED;
    value.flags = 0;
    value.i64 = 0;
    return PhysicsVariable_Get(which, instance, index, &value) ? value.real : NAN;
  }
  static bool Set(CInstance* instance, PhysicsVariable which, double v) {
    ScriptValue value;
    value.kind = VALUE_UNDEFINED;
    value.flags = 0;
    value.i64 = 0;
    ScriptValue_SetReal(&value, v);
    return PhysicsVariable_Set(which, instance, &value);
  }
  // A box fixture definition of half sizes in pixels with the density.
  static int32_t Box(double half, double density) {
    const auto f = static_cast<int32_t>(Call(nullptr, "physics_fixture_create", {}));
    Call(nullptr, "physics_fixture_set_box_shape", {f, half, half});
    Call(nullptr, "physics_fixture_set_density", {f, density});
    return f;
  }
  static CPhysicsWorld& World() { return *g_RunRoom->m_physicsWorld; }
  static DataWriter::RoomRecord PhysicsRoom(std::vector<DataWriter::RoomInstanceRecord> instances, int32_t speed = 60) {
    DataWriter::RoomRecord r = Room("rm_physics", std::move(instances));
    r.physicsWorld = true;
    r.pixelsToMetres = 0.1f;
    r.speed = speed;
    return r;
  }
  bool Reported(const std::string& text) const {
    for (const std::string& t : m_reports.texts)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  ReportLog m_reports;

 private:
  IErrorReporter* m_previous = nullptr;
};

// Steps of 1/60 s at update speed 60, the last one a fraction when the room speed does not
// divide it; room speed 0 steps nothing.
TEST_F(PhysicsWorldTest, TheWorldStepsInFloatsForTheRoomSpeed) {
  std::vector<float> steps;
  CPhysicsWorld::s_stepObserver = [&](float dt) { steps.push_back(dt); };
  const float d = 1.0f / 60.0f;
  const struct {
    int32_t roomSpeed;
    std::vector<float> expected;
  } cases[] = {{30, {d, d}}, {50, {d, (60.0f / 50.0f - 1.0f) * d}}, {60, {d}}, {120, {0.5f * d}}, {0, {}}};
  for (const auto& c : cases) {
    CPhysicsWorld world(0.1f, 60);
    steps.clear();
    world.Update(c.roomSpeed, false);
    EXPECT_EQ(steps, c.expected) << "room speed " << c.roomSpeed;
  }
}

// A body made from a turned instance with an offset sits at the offset turned with it, and the
// write-back puts the instance back where it was; a paused world moves path instances only.
TEST_F(PhysicsWorldTest, AnOffsetBodyTurnsWithItsInstanceAndTheUpdateWritesItBack) {
  Load({Obj("o_thing")}, {PhysicsRoom({Placed(0, 100001, 100, 100)})});
  Run_GameStart();
  ASSERT_NE(g_RunRoom->m_physicsWorld, nullptr);
  CInstance* const thing = Instance_FindById(100001);
  thing->ChangeImageAngle(90.0f);
  const int32_t f = Box(4, 0);
  EXPECT_EQ(Call(thing, "physics_fixture_bind_ext", {f, -1, 10, 0}), 0.0);
  ASSERT_NE(thing->m_physicsBody, nullptr);
  const b2Vec2 at = thing->m_physicsBody->Body()->GetPosition();
  EXPECT_NEAR(at.x, 100.0f * 0.1f, 1e-4);
  EXPECT_NEAR(at.y, 110.0f * 0.1f, 1e-4);
  Frame();
  EXPECT_NEAR(thing->m_x, 100.0, 1e-4);
  EXPECT_NEAR(thing->m_y, 100.0, 1e-4);
  EXPECT_NEAR(thing->m_imageAngle, 90.0, 1e-3);

  // A dynamic body stays where it is while the world is paused.
  const int32_t g = Box(4, 1);
  CInstance* const faller = Instance_FindById(100001);
  Call(nullptr, "physics_pause_enable", {1});
  PhysicsObject_Destroy(faller);
  faller->ChangeImageAngle(0.0f);
  Call(faller, "physics_fixture_bind", {g, -1});
  const b2Vec2 before = faller->m_physicsBody->Body()->GetPosition();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(faller->m_physicsBody->Body()->GetPosition(), before);
  Call(nullptr, "physics_pause_enable", {0});
  Frame();
  EXPECT_GT(faller->m_physicsBody->Body()->GetPosition().y, before.y);
}

// A paused world still moves its path instances and drags their non-dynamic bodies along; the
// dynamic bodies stay and no collision event runs.
TEST_F(PhysicsWorldTest, APausedWorldMovesOnlyItsPathInstances) {
  DataWriter::PathRecord path;
  path.name = "pth_rail";
  path.closed = false;
  path.points = {{0, 0, 100}, {100, 0, 100}};
  int events = 0;
  DataWriter::ObjectRecord thing = Obj("o_thing");
  thing.events[kCollision] = {Runs(0, [&](CInstance*, CInstance*) { ++events; })};
  Load({thing}, {PhysicsRoom({Placed(0, 100001, 100, 100), Placed(0, 100002, 100, 84)})}, {path});
  Run_GameStart();
  CInstance* const rail = Instance_FindById(100001);
  CInstance* const box = Instance_FindById(100002);
  const int32_t kinematic = Box(8, 0);
  Call(nullptr, "physics_fixture_set_kinematic", {kinematic});
  Call(rail, "physics_fixture_bind", {kinematic, -1});
  Call(box, "physics_fixture_bind", {Box(8, 1), -1});
  Call(nullptr, "physics_pause_enable", {1});
  rail->StartPath(0, 2.0f, 1.0f, 0.0f, true, 0);
  const b2Vec2 resting = box->m_physicsBody->Body()->GetPosition();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_NEAR(rail->m_x, 106.0, 1e-3);
  EXPECT_NEAR(rail->m_physicsBody->Body()->GetPosition().x, 10.6, 1e-4);
  EXPECT_EQ(box->m_physicsBody->Body()->GetPosition(), resting);
  EXPECT_EQ(events, 0);
  Call(nullptr, "physics_pause_enable", {0});
  Frame();
  EXPECT_GT(events, 0);
}

// Categories: 32 owners at most, parents with equal partner counts share, slots past 16 still
// filter (the library's own words are 16 bits); an object without collision events passes
// through; a resting box raises A's and B's events every step with one manifold per sub-step.
TEST_F(PhysicsWorldTest, CategoriesFilterAndContactsRaiseEventsOnBoth) {
  std::vector<DataWriter::ObjectRecord> objects;
  for (int i = 0; i < 33; ++i) {
    DataWriter::ObjectRecord o = Obj(("o_owner" + std::to_string(i)).c_str());
    o.events[kCollision] = {Logs(i, "self")};
    objects.push_back(o);
  }
  // 33 box, 34 floor (each with an event with the other), 35 ghost (no events), 36 a child of the
  // box with the same partner.
  DataWriter::ObjectRecord box = Obj("o_box");
  std::vector<std::string> events;
  std::vector<double> pointsInside;
  int beyondTheLast = 0;
  const auto note = [&](const char* who) {
    return [&, who](CInstance* self, CInstance*) {
      events.push_back(who);
      pointsInside.push_back(Get(self, PhysicsVariable::CollisionPoints));
      if (!std::isnan(Get(self, PhysicsVariable::CollisionX, 4))) ++beyondTheLast;
    };
  };
  box.events[kCollision] = {Runs(34, note("box"))};
  DataWriter::ObjectRecord floor = Obj("o_floor");
  floor.events[kCollision] = {Runs(33, note("floor"))};
  DataWriter::ObjectRecord child = Obj("o_child");
  child.parent = 33;
  objects.insert(objects.end(), {box, floor, Obj("o_ghost"), child});
  Load(objects,
       {PhysicsRoom({Placed(33, 100001, 100, 84), Placed(34, 100002, 100, 100), Placed(35, 100003, 140, 84)}, 30)});
  Run_GameStart();
  CPhysicsWorld& world = World();
  world.updateSpeed = 60;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(world.AssignCategory(i), i);

  const int32_t dynamicBox = Box(8, 1);
  const int32_t floorBox = static_cast<int32_t>(Call(nullptr, "physics_fixture_create", {}));
  Call(nullptr, "physics_fixture_set_box_shape", {floorBox, 200, 8});
  CInstance* const a = Instance_FindById(100001);
  CInstance* const b = Instance_FindById(100002);
  CInstance* const ghost = Instance_FindById(100003);
  // Boxes of 16 px whose origins are their centres: the box rests on the floor's top.
  Call(a, "physics_fixture_bind", {dynamicBox, -1});
  Call(b, "physics_fixture_bind", {floorBox, -1});
  Call(ghost, "physics_fixture_bind", {dynamicBox, -1});
  EXPECT_EQ(a->m_physicsBody->CategorySlot(), 20);
  EXPECT_EQ(b->m_physicsBody->CategorySlot(), 21);
  EXPECT_EQ(world.AssignCategory(36), 20) << "the child shares its parent's slot";
  EXPECT_EQ(ghost->m_physicsBody->CategorySlot(), -1);

  for (int step = 0; step < 4; ++step) {
    events.clear();
    pointsInside.clear();
    Frame();
    ASSERT_EQ(events.size(), 2u) << "step " << step;
    EXPECT_NE(events[0], events[1]);
    EXPECT_EQ(pointsInside, (std::vector<double>{4, 4}));
  }
  EXPECT_EQ(beyondTheLast, 0);
  EXPECT_NEAR(a->m_y, 84.0, 0.5) << "the box rests on the floor";
  EXPECT_GT(ghost->m_y, 84.5) << "the ghost falls through the floor";
  EXPECT_EQ(Get(a, PhysicsVariable::CollisionPoints), 0.0);
  EXPECT_TRUE(std::isnan(Get(a, PhysicsVariable::CollisionX, 4)));

  // The 33rd owner finds no slot.
  for (int i = 20; i < 31; ++i) world.AssignCategory(i);
  EXPECT_EQ(world.AssignCategory(31), -1);
  EXPECT_TRUE(
      Reported("Unable to assign a collision category for object o_owner31.\nConsider using parenting to "
               "reduce collision overheads where possible."));
}

// The first event of a pair removes the other body's fixture: the pair's second event still
// runs and reads the contact from the entry taken off the stack, never from the removed fixture;
// from then on the removed fixtures meet nothing.
TEST_F(PhysicsWorldTest, AFixtureRemovedInACollisionEventEndsItsContactAfterBothEvents) {
  std::vector<std::string> events;
  std::vector<double> points;
  std::vector<double> firstX;
  const auto removeOther = [&](const char* who) {
    return [&, who](CInstance* self, CInstance* other) {
      events.push_back(who);
      Call(self, "physics_remove_fixture", {other->m_id, 0});
      points.push_back(Get(self, PhysicsVariable::CollisionPoints));
      firstX.push_back(Get(self, PhysicsVariable::CollisionX, 0));
    };
  };
  DataWriter::ObjectRecord box = Obj("o_box");
  box.events[kCollision] = {Runs(1, removeOther("box"))};
  DataWriter::ObjectRecord floor = Obj("o_floor");
  floor.events[kCollision] = {Runs(0, removeOther("floor"))};
  Load({box, floor}, {PhysicsRoom({Placed(0, 100001, 100, 84), Placed(1, 100002, 100, 100)})});
  Run_GameStart();
  Call(Instance_FindById(100001), "physics_fixture_bind", {Box(8, 1), -1});
  Call(Instance_FindById(100002), "physics_fixture_bind", {Box(8, 0), -1});
  Frame();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0], events[1]);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_GT(points[0], 0.0);
  EXPECT_EQ(points[1], points[0]) << "both instances read the same contact";
  ASSERT_EQ(firstX.size(), 2u);
  EXPECT_FALSE(std::isnan(firstX[1]));
  EXPECT_EQ(firstX[1], firstX[0]);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(events.size(), 2u);
}

// A second physics_world_create changes only the scale and the update speed; gravity wakes the
// sleeping bodies; a room's gravity of 9.8 steps with 9.
TEST_F(PhysicsWorldTest, AWorldMadeAgainKeepsItsBodiesAndGravity) {
  DataWriter::RoomRecord room = PhysicsRoom({Placed(0, 100001, 100, 100)}, 30);
  room.gravityY = 9.8f;
  Load({Obj("o_thing")}, {room});
  Run_GameStart();
  CPhysicsWorld* const world = g_RunRoom->m_physicsWorld;
  EXPECT_EQ(world->Library().GetGravity(), b2Vec2(0, 9));
  CInstance* const thing = Instance_FindById(100001);
  Call(thing, "physics_fixture_bind", {Box(4, 1), -1});
  thing->m_physicsBody->Body()->SetAwake(false);
  Call(nullptr, "physics_world_gravity", {0, 5});
  EXPECT_TRUE(thing->m_physicsBody->Body()->IsAwake());
  Call(nullptr, "physics_world_create", {0.5});
  EXPECT_EQ(g_RunRoom->m_physicsWorld, world);
  EXPECT_EQ(world->scale, 0.5f);
  EXPECT_EQ(world->updateSpeed, 30);
  EXPECT_EQ(world->Library().GetGravity(), b2Vec2(0, 5));
  EXPECT_EQ(world->Library().GetBodyCount(), 1);
}

// Fixture definitions and bodies through the built-ins.
TEST_F(PhysicsWorldTest, FixtureDefinitionsBindBodiesAsTheBuiltinsSay) {
  Load({Obj("o_thing")},
       {PhysicsRoom({Placed(0, 100001, 100, 100), Placed(0, 100002, 200, 100), Placed(0, 100003, 300, 100)})});
  Run_GameStart();
  CInstance* const one = Instance_FindById(100001);
  CInstance* const three = Instance_FindById(100003);

  const auto first = static_cast<int32_t>(Call(nullptr, "physics_fixture_create", {}));
  Call(nullptr, "physics_fixture_delete", {first});
  EXPECT_EQ(Call(nullptr, "physics_fixture_create", {}), first + 1) << "ids are never reused";

  // Points at scale 0.1; the reverse order fails the check at its third point.
  const auto poly = static_cast<int32_t>(Call(nullptr, "physics_fixture_create", {}));
  Call(nullptr, "physics_fixture_set_polygon_shape", {poly});
  for (const auto& p : {std::pair{0, 0}, {10, 0}, {10, 10}})
    Call(nullptr, "physics_fixture_add_point", {poly, p.first, p.second});
  const std::vector<b2Vec2> stored = PhysicsFixture_Find(poly)->Points();
  EXPECT_EQ(stored, (std::vector<b2Vec2>{{0, 0}, {1, 0}, {1, 1}}));
  {
    RuntimeErrorCapture errors;
    Call(nullptr, "physics_fixture_set_polygon_shape", {poly});
    for (const auto& p : {std::pair{10, 10}, {10, 0}, {0, 0}})
      Call(nullptr, "physics_fixture_add_point", {poly, p.first, p.second});
    EXPECT_EQ(errors.Last(),
              "ERROR: The polygon shape for fixture " + std::to_string(poly) + " is concave or ordered anti-clockwise");
  }
  // A ninth polygon point is refused; a chain grows 8, 12.
  Call(nullptr, "physics_fixture_set_polygon_shape", {poly});
  CPhysicsFixture& def = *PhysicsFixture_Find(poly);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(def.AddPoint(std::cos(i * 0.785f), std::sin(i * 0.785f)));
  m_reports.texts.clear();
  Call(nullptr, "physics_fixture_add_point", {poly, 0, 0});
  EXPECT_EQ(def.Points().size(), 8u);
  EXPECT_TRUE(
      Reported("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"));
  Call(nullptr, "physics_fixture_set_chain_shape", {poly, 0});
  EXPECT_EQ(def.PointCapacity(), 8);
  for (int i = 0; i < 9; ++i) Call(nullptr, "physics_fixture_add_point", {poly, i * 10, 0});
  EXPECT_EQ(def.PointCapacity(), 12);

  // Body types from density and the kinematic flag; a second bind keeps the body's settings.
  const int32_t still = Box(4, 0);
  const int32_t moving = Box(4, 0.5);
  Call(nullptr, "physics_fixture_set_kinematic", {moving});
  Call(nullptr, "physics_fixture_set_linear_damping", {moving, 0.25});
  EXPECT_EQ(Call(one, "physics_fixture_bind", {moving, -1}), 0.0);
  EXPECT_EQ(one->m_physicsBody->Body()->GetType(), b2_dynamicBody);
  EXPECT_EQ(Call(one, "physics_fixture_bind", {still, -1}), 1.0);
  EXPECT_EQ(one->m_physicsBody->Body()->GetType(), b2_dynamicBody);
  EXPECT_FLOAT_EQ(one->m_physicsBody->Body()->GetLinearDamping(), 0.25f);

  // -3 binds every instance; the result is the id made on the last.
  EXPECT_EQ(Call(three, "physics_fixture_bind", {still, -1}), 0.0);
  EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {still, -3}), 1.0);
  CInstance* const two = Instance_FindById(100002);
  EXPECT_EQ(two->m_physicsBody->Body()->GetType(), b2_staticBody);
  EXPECT_EQ(two->m_physicsBody->Fixtures().size(), 1u);
  // Velocity: (0, 0) leaves a static body static, another speed makes it kinematic.
  Set(two, PhysicsVariable::LinearVelocityX, 0.0);
  EXPECT_EQ(two->m_physicsBody->Body()->GetType(), b2_staticBody);
  Set(two, PhysicsVariable::LinearVelocityX, 5.0);
  EXPECT_EQ(two->m_physicsBody->Body()->GetType(), b2_kinematicBody);

  m_reports.texts.clear();
  EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {still, 100123}), -1.0);
  EXPECT_EQ(m_reports.texts, (std::vector<std::string>{"  is not valid."}));
  EXPECT_EQ(Call(one, "physics_get_friction", {99}), 0.0);
  EXPECT_FLOAT_EQ(static_cast<float>(Call(one, "physics_get_friction", {0})), 0.2f);

  // The overlap test places the body only for the test.
  const b2Vec2 where = one->m_physicsBody->Body()->GetPosition();
  EXPECT_EQ(Call(one, "physics_test_overlap", {200, 100, 0, 100002}), 1.0);
  EXPECT_EQ(Call(one, "physics_test_overlap", {100, 100, 0, 100002}), 0.0);
  EXPECT_EQ(one->m_physicsBody->Body()->GetPosition(), where);

  // Removal by id; the id is not reused.
  EXPECT_EQ(Call(nullptr, "physics_remove_fixture", {100001, 1}), 1.0);
  EXPECT_EQ(Call(nullptr, "physics_remove_fixture", {100001, 1}), 0.0);
  EXPECT_EQ(Call(one, "physics_fixture_bind", {still, -1}), 3.0);
}

// The phy_ variables: scale and steps per second in each conversion; without a body nothing.
TEST_F(PhysicsWorldTest, VariablesConvertThroughTheScaleAndStepsPerSecond) {
  Load({Obj("o_thing")}, {PhysicsRoom({Placed(0, 100001, 100, 50), Placed(0, 100002, 0, 0)}, 30)});
  Run_GameStart();
  CInstance* const thing = Instance_FindById(100001);
  CInstance* const bare = Instance_FindById(100002);
  Call(thing, "physics_fixture_bind", {Box(8, 1), -1});
  b2Body& body = *thing->m_physicsBody->Body();
  body.SetAwake(false);

  using V = PhysicsVariable;
  const struct {
    V which;
    double written;
  } rows[] = {{V::PositionX, 40},       {V::PositionY, 60},      {V::Rotation, 90},
              {V::LinearVelocityX, 30}, {V::SpeedX, 2},          {V::SpeedY, -1},
              {V::AngularVelocity, 45}, {V::LinearDamping, 0.5}, {V::AngularDamping, 0.25},
              {V::Bullet, 1},           {V::FixedRotation, 1},   {V::Active, 1}};
  for (const auto& row : rows) {
    // Putting a body to sleep stops it, so only the rows before the velocities start asleep.
    if (row.which <= V::Rotation) body.SetAwake(false);
    EXPECT_TRUE(Set(thing, row.which, row.written)) << static_cast<int>(row.which);
    EXPECT_NEAR(Get(thing, row.which), row.written, 1e-3) << static_cast<int>(row.which);
    if (row.which <= V::Rotation) {
      EXPECT_TRUE(body.IsAwake()) << static_cast<int>(row.which);
    }
    EXPECT_TRUE(std::isnan(Get(bare, row.which))) << "without a body";
    EXPECT_FALSE(Set(bare, row.which, row.written));
  }
  // The raw library values behind them: metres, radians, metres per second.
  EXPECT_NEAR(body.GetPosition().x, 4.0, 1e-5);
  EXPECT_NEAR(body.GetLinearVelocity().x, 2 * 0.1 * 30, 1e-5);
  EXPECT_NEAR(body.GetLinearVelocity().y, -1 * 0.1 * 30, 1e-5);
  EXPECT_NEAR(Get(thing, V::Speed), std::sqrt(5.0), 1e-4);
  body.SetFixedRotation(false);
  Set(thing, V::Rotation, 0);
  Call(thing, "physics_mass_properties", {2, 10, 0, 5});
  EXPECT_NEAR(Get(thing, V::Mass), 2.0, 1e-6);
  EXPECT_NEAR(Get(thing, V::Inertia), 5.0, 1e-4) << "I about the origin";
  EXPECT_NEAR(Get(thing, V::ComX), 40 + 10, 1e-3);
  EXPECT_EQ(Get(thing, V::Dynamic), 1.0);
  EXPECT_EQ(Get(thing, V::Kinematic), 0.0);
  Frame();
  EXPECT_NEAR(Get(thing, V::PositionXPrevious), 40.0, 1e-3);

  // The debugger's instance block carries the body's fields as these variables read them, from
  // its 57th field on: flags as words 0 or 1, the others as 32-bit reals.
  IBuffer block;
  Debug_WriteInstance(&block, thing);
  const struct {
    V which;
    bool flag;
  } fields[] = {{V::Active, true},
                {V::FixedRotation, true},
                {V::Rotation, false},
                {V::LinearVelocityX, false},
                {V::LinearVelocityY, false},
                {V::SpeedX, false},
                {V::SpeedY, false},
                {V::PositionX, false},
                {V::PositionY, false},
                {V::AngularVelocity, false},
                {V::Bullet, true},
                {V::ComX, false},
                {V::ComY, false},
                {V::Dynamic, true},
                {V::Kinematic, true},
                {V::Inertia, false},
                {V::Mass, false},
                {V::Sleeping, true}};
  ASSERT_GE(block.GetPosition(), (56 + 18) * 4);
  for (int n = 0; n < 18; ++n) {
    const double value = Get(thing, fields[n].which);
    const float real = static_cast<float>(value);
    uint32_t expected = value != 0.0 ? 1 : 0;
    if (!fields[n].flag) std::memcpy(&expected, &real, 4);
    uint32_t word = 0;
    std::memcpy(&word, block.GetData() + (56 + n) * 4, 4);
    EXPECT_EQ(word, expected) << "field " << 57 + n;
  }

  // A room without a world: the world rows fail, the others still read the body.
  CPhysicsWorld* const kept = g_RunRoom->m_physicsWorld;
  g_RunRoom->m_physicsWorld = nullptr;
  EXPECT_TRUE(std::isnan(Get(thing, V::PositionX)));
  EXPECT_TRUE(std::isnan(Get(thing, V::CollisionPoints)));
  EXPECT_EQ(Get(thing, V::Dynamic), 1.0);
  g_RunRoom->m_physicsWorld = kept;
}

// Hostile numbers on the asserting library: each refused and reported, the process lives and
// no body holds a NaN.
TEST_F(PhysicsWorldTest, HostileInputIsRefusedAndReported) {
  Physics_SetAssertHandler();
  Load({Obj("o_thing")}, {PhysicsRoom({Placed(0, 100001, 100, 50)})});
  Run_GameStart();
  CInstance* const thing = Instance_FindById(100001);
  const int32_t good = Box(8, 1);
  Call(thing, "physics_fixture_bind", {good, -1});
  const double nan = NAN, inf = INFINITY;

  struct Case {
    const char* name;
    std::vector<double> args;
  };
  const auto fresh = [&] { return Call(nullptr, "physics_fixture_create", {}); };
  for (const double bad : {nan, inf, -inf}) {
    const double f = fresh();
    const Case cases[] = {
        {"physics_world_gravity", {bad, 0}},
        {"physics_world_create", {bad}},
        {"physics_fixture_set_density", {f, bad}},
        {"physics_fixture_set_restitution", {f, bad}},
        {"physics_fixture_set_friction", {f, bad}},
        {"physics_fixture_set_linear_damping", {f, bad}},
        {"physics_fixture_set_angular_damping", {f, bad}},
        {"physics_fixture_set_circle_shape", {f, bad}},
        {"physics_fixture_set_box_shape", {f, bad, 1}},
        {"physics_fixture_set_edge_shape", {f, 0, 0, bad, 1}},
        {"physics_fixture_add_point", {f, bad, 0}},
        {"physics_fixture_bind_ext", {double(good), -1, bad, 0}},
        {"physics_apply_force", {0, 0, bad, 0}},
        {"physics_apply_impulse", {bad, 0, 1, 0}},
        {"physics_apply_angular_impulse", {bad}},
        {"physics_apply_local_force", {0, bad, 1, 0}},
        {"physics_apply_local_impulse", {0, 0, 1, bad}},
        {"physics_apply_torque", {bad}},
        {"physics_mass_properties", {bad, 0, 0, 1}},
        {"physics_test_overlap", {bad, 0, 0, -1}},
        {"physics_set_friction", {0, bad}},
        {"physics_set_density", {0, bad}},
        {"physics_set_restitution", {0, bad}},
    };
    for (const Case& c : cases) {
      m_reports.texts.clear();
      std::vector<builtin_test::CValue> values(c.args.size());
      std::vector<ScriptValue*> pointers;
      for (size_t i = 0; i < c.args.size(); ++i) {
        ScriptValue_SetReal(&values[i].v, c.args[i]);
        pointers.push_back(&values[i].v);
      }
      int id = -1;
      ASSERT_TRUE(Code_Function_Find(c.name, &id));
      Builtin_CallId(id, pointers, thing);
      EXPECT_EQ(m_reports.texts.size(), 1u) << c.name << " with " << bad;
    }
    for (int v = 0; v <= static_cast<int>(PhysicsVariable::Active); ++v) {
      m_reports.texts.clear();
      Set(thing, static_cast<PhysicsVariable>(v), bad);
      EXPECT_EQ(m_reports.texts.size(), 1u) << "variable " << v << " with " << bad;
    }
  }

  // Shapes the library would assert on, refused at the bind.
  const struct {
    const char* what;
    std::function<void(int32_t)> shape;
  } shapes[] = {
      {"huge circle",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_circle_shape", {f, 1e30});
       }},
      {"negative circle",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_circle_shape", {f, -4});
       }},
      {"flat box",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_box_shape", {f, 0, 4});
       }},
      {"inside-out box",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_box_shape", {f, -4, 4});
       }},
      {"huge box",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_box_shape", {f, 1e30, 1e30});
       }},
      {"point edge",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_edge_shape", {f, 1, 1, 1, 1});
       }},
      {"collinear polygon",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_polygon_shape", {f});
         for (int i = 0; i < 3; ++i) Call(nullptr, "physics_fixture_add_point", {f, i * 10, 0});
       }},
      {"welded polygon",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_polygon_shape", {f});
         for (const auto& p : {std::pair{0.0, 0.0}, {0.01, 0.0}, {0.01, 0.01}})
           Call(nullptr, "physics_fixture_add_point", {f, p.first, p.second});
       }},
      {"short chain",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_chain_shape", {f, 0});
         Call(nullptr, "physics_fixture_add_point", {f, 0, 0});
       }},
      {"two-point loop",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_chain_shape", {f, 1});
         Call(nullptr, "physics_fixture_add_point", {f, 0, 0});
         Call(nullptr, "physics_fixture_add_point", {f, 10, 0});
       }},
      {"chain of one place",
       [](int32_t f) {
         Call(nullptr, "physics_fixture_set_chain_shape", {f, 0});
         Call(nullptr, "physics_fixture_add_point", {f, 5, 5});
         Call(nullptr, "physics_fixture_add_point", {f, 5, 5});
       }},
  };
  CInstance* const other = Instance_FindById(100001);
  for (const auto& s : shapes) {
    const auto f = static_cast<int32_t>(fresh());
    Call(nullptr, "physics_fixture_set_density", {f, 1});
    s.shape(f);
    m_reports.texts.clear();
    EXPECT_EQ(Call(other, "physics_fixture_bind", {f, -1}), -1.0) << s.what;
    EXPECT_EQ(m_reports.texts.size(), 1u) << s.what;
  }
  // A bind without a shape is the aborting error.
  {
    const auto f = static_cast<int32_t>(fresh());
    m_reports.texts.clear();
    EXPECT_EQ(Call(other, "physics_fixture_bind", {f, -1}), -1.0);
    EXPECT_EQ(m_reports.texts, (std::vector<std::string>{"No fixture shape data present for o_thing\n"}));
    Error_Reset();
  }
  // Mass data whose inertia does not exceed the centre's share, and a huge density.
  m_reports.texts.clear();
  Call(thing, "physics_mass_properties", {1, 100, 0, 1});
  Call(thing, "physics_set_density", {0, 3e38});
  EXPECT_EQ(m_reports.texts.size(), 2u);
  // A two-sided chain: the points both ways under one fixture id.
  const auto chain = static_cast<int32_t>(fresh());
  Call(nullptr, "physics_fixture_set_chain_shape", {chain, 0});
  for (int i = 0; i < 3; ++i) Call(nullptr, "physics_fixture_add_point", {chain, i * 20, i % 2 * 10});
  EXPECT_EQ(Call(thing, "physics_fixture_bind", {chain, -1}), 1.0);
  EXPECT_EQ(thing->m_physicsBody->FindFixture(1)->fixtures.size(), 2u);

  for (int i = 0; i < 10; ++i) Frame();
  for (b2Body* b = World().Library().GetBodyList(); b != nullptr; b = b->GetNext()) {
    EXPECT_TRUE(b->GetPosition().IsValid() && std::isfinite(b->GetAngle()) && b->GetLinearVelocity().IsValid() &&
                std::isfinite(b->GetMass()) && std::isfinite(b->GetInertia()))
        << b->GetPosition().x << "," << b->GetPosition().y << " a " << b->GetAngle() << " v "
        << b->GetLinearVelocity().x << " m " << b->GetMass() << " I " << b->GetInertia();
  }
}

// An object's physics block makes the body at room start: a circle takes its centre and radius
// from its two points; one with a single point is corrupt data and gets no body, reading nothing
// past the stored point.
TEST_F(PhysicsWorldTest, ACircleObjectWithoutItsRadiusPointGetsNoBody) {
  const int32_t sprite = AddBoxSprite();
  DataWriter::ObjectRecord ball = Obj("o_ball");
  ball.sprite = sprite;
  ball.usesPhysics = true;
  ball.shapeKind = 0;
  ball.points = {{8, 8}};
  DataWriter::ObjectRecord round = ball;
  round.name = "o_round";
  round.points = {{8, 8}, {6, 0}};
  Load({ball, round}, {PhysicsRoom({Placed(0, 100001, 50, 50), Placed(1, 100002, 80, 50)})});
  Run_GameStart();
  EXPECT_EQ(Instance_FindById(100001)->m_physicsBody, nullptr);
  EXPECT_TRUE(Reported("Corrupt shape data for o_ball\n"));
  const CInstance* const made = Instance_FindById(100002);
  ASSERT_NE(made->m_physicsBody, nullptr);
  const b2Body& body = *made->m_physicsBody->Body();
  EXPECT_NEAR(body.GetPosition().x, 8.8, 1e-5);
  EXPECT_NEAR(body.GetPosition().y, 5.8, 1e-5);
  EXPECT_FLOAT_EQ(body.GetFixtureList()->GetShape()->m_radius, 0.6f);
  EXPECT_EQ(body.GetType(), b2_dynamicBody);
}

// The frame loop plays a room that drops 50 boxes onto a floor: they settle and sleep, and
// their collision events ran.
TEST_F(PhysicsWorldTest, FiftyBoxesSettleOnTheFloorAndSleep) {
  const int32_t sprite = AddBoxSprite();
  int boxHits = 0;
  int floorHits = 0;
  DataWriter::ObjectRecord box = Obj("o_box");
  box.sprite = sprite;
  box.visible = false;
  box.usesPhysics = true;
  box.shapeKind = 1;
  box.density = 1.0f;
  box.points = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
  box.events[kCollision] = {Runs(0, [&](CInstance*, CInstance*) { ++boxHits; }),
                            Runs(1, [&](CInstance*, CInstance*) { ++floorHits; })};
  DataWriter::ObjectRecord floor = Obj("o_floor");
  floor.sprite = sprite;
  floor.visible = false;
  floor.usesPhysics = true;
  floor.shapeKind = 1;
  floor.density = 0.0f;
  floor.points = {{0, 0}, {400, 0}, {400, 32}, {0, 32}};
  std::vector<DataWriter::RoomInstanceRecord> placed{Placed(1, 100001, 0, 300)};
  for (int layer = 0; layer < 5; ++layer)
    for (int column = 0; column < 10; ++column)
      placed.push_back(Placed(0, 100002 + layer * 10 + column, 10 + column * 20, 100 + layer * 20));
  Load({box, floor}, {PhysicsRoom(placed)});
  Run_GameStart();
  for (int step = 0; step < 600; ++step) Frame();
  EXPECT_GT(boxHits, 0);
  EXPECT_GT(floorHits, 0);
  for (int32_t id = 100002; id < 100052; ++id) {
    const CInstance* const instance = Instance_FindById(id);
    ASSERT_NE(instance->m_physicsBody, nullptr);
    EXPECT_FALSE(instance->m_physicsBody->Body()->IsAwake()) << id;
    // Resting on the floor (top 300) or on a box: its bottom on a multiple of 16 above it.
    const double bottom = instance->m_y + 16;
    const double above = 300 - bottom;
    EXPECT_GE(above, -0.5) << id;
    EXPECT_NEAR(above / 16 - std::round(above / 16), 0.0, 0.1) << id << " at " << instance->m_y;
  }
}

// ---- Joints ----

class PhysicsJointTest : public PhysicsWorldTest {
 protected:
  // Three boxes in a row (100001-100003, the first static) with bodies, and a fourth instance
  // without one, in a world of scale 0.1.
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    Physics_SetAssertHandler();
    Load({Obj("o_thing")}, {PhysicsRoom({Placed(0, 100001, 100, 100), Placed(0, 100002, 200, 100),
                                         Placed(0, 100003, 300, 100), Placed(0, 100004, 400, 100)})});
    Run_GameStart();
    for (int32_t id = 100001; id <= 100003; ++id) {
      m_i.push_back(Instance_FindById(id));
      Call(m_i.back(), "physics_fixture_bind", {Box(8, id == 100001 ? 0 : 1), -1});
    }
    m_i.push_back(Instance_FindById(100004));
  }
  // A built-in called with a distinct self and other.
  static double CallAs(CInstance* self, CInstance* other, const char* name,
                       std::initializer_list<builtin_test::Arg> args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<ScriptValue*> pointers;
    for (const builtin_test::Arg& a : args) pointers.push_back(a.value);
    builtin_test::CValue result;
    VM_CallBuiltin(self, other, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
    return result.Kind() == VALUE_REAL ? result.Real() : NAN;
  }
  double Distance(int a, int b) {
    return Call(nullptr, "physics_joint_distance_create", {m_i[a]->m_id, m_i[b]->m_id, 100, 100, 200, 100, 0});
  }
  double Revolute(int a, int b, double lower = -45, double upper = 45) {
    return Call(nullptr, "physics_joint_revolute_create",
                {m_i[a]->m_id, m_i[b]->m_id, 150, 100, lower, upper, 1, 10, 0, 0, 0});
  }
  static double Value(double joint, int parameter) {
    return Call(nullptr, "physics_joint_get_value", {joint, parameter});
  }
  std::vector<CInstance*> m_i;
};

// Ids count from 1 and are never reused; the instance rule and its messages; a gear needs two
// revolute or prismatic joints; a missing joint id is reported.
TEST_F(PhysicsJointTest, CreatorsResolveTheirInstancesAndNumberTheirJoints) {
  m_i[1]->m_physicsBody->Body()->SetAwake(false);
  // Ids are never reused in a run: the first of this test is 1 when it runs first.
  const double n = Distance(0, 1);
  EXPECT_GE(n, 1.0);
  EXPECT_TRUE(m_i[1]->m_physicsBody->Body()->IsAwake());
  EXPECT_EQ(Distance(1, 2), n + 1);
  Call(nullptr, "physics_joint_delete", {n + 1});
  EXPECT_EQ(Revolute(0, 1), n + 2);
  // -1 and -2 are the calling and the other instance.
  EXPECT_EQ(CallAs(m_i[1], m_i[2], "physics_joint_revolute_create", {-1, -2, 250, 100, 0, 0, 0, 0, 0, 0, 0}), n + 3);
  EXPECT_EQ(World().Library().GetJointCount(), 3);
  m_reports.texts.clear();
  EXPECT_EQ(CallAs(m_i[1], m_i[3], "physics_joint_revolute_create", {-1, -2, 250, 100, 0, 0, 0, 0, 0, 0, 0}), -1.0);
  EXPECT_EQ(m_reports.texts,
            std::vector<std::string>{
                "physics_joint_revolute_create: An instance does not have an associated physics representation"});
  const struct {
    const char* name;
    int argc;
    const char* prefix;
  } creators[] = {{"physics_joint_distance_create", 7, "physics_joint_distance_create"},
                  {"physics_joint_rope_create", 8, "physics_rope_distance_create"},
                  {"physics_joint_prismatic_create", 13, "physics_joint_prismatic_create"},
                  {"physics_joint_pulley_create", 12, "physics_joint_pulley_create"},
                  {"physics_joint_wheel_create", 12, "physics_joint_pulley_create"},
                  {"physics_joint_weld_create", 8, "physics_joint_pulley_create"},
                  {"physics_joint_friction_create", 7, "physics_joint_pulley_create"}};
  for (const auto& c : creators) {
    m_reports.texts.clear();
    std::vector<builtin_test::Arg> args;
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &id));
    std::vector<builtin_test::CValue> values(static_cast<size_t>(c.argc));
    std::vector<ScriptValue*> pointers;
    for (int k = 0; k < c.argc; ++k) {
      ScriptValue_SetReal(&values[static_cast<size_t>(k)].v, k == 0 ? 100001.0 : k == 1 ? 100004.0 : 1.0);
      pointers.push_back(&values[static_cast<size_t>(k)].v);
    }
    EXPECT_EQ(Builtin_CallId(id, pointers, nullptr).Real(), -1.0) << c.name;
    EXPECT_EQ(m_reports.texts,
              std::vector<std::string>{std::string(c.prefix) +
                                       ": An instance does not have an associated physics representation"})
        << c.name;
  }
  m_reports.texts.clear();
  EXPECT_EQ(Call(nullptr, "physics_joint_distance_create", {123456, 100001, 0, 0, 0, 0, 0}), -1.0);
  EXPECT_TRUE(Reported("Unable to find instance: 123456"));
  // A gear over two distance joints makes nothing; over two revolute joints it is joint 5.
  EXPECT_EQ(Call(nullptr, "physics_joint_gear_create", {100002, 100003, n, n, 1}), -1.0);
  EXPECT_EQ(Call(nullptr, "physics_joint_gear_create", {100002, 100003, n + 2, n + 3, 2}), n + 4);
  EXPECT_EQ(World().Library().GetJointCount(), 4);
  m_reports.texts.clear();
  EXPECT_EQ(Call(nullptr, "physics_joint_gear_create", {100002, 100003, n + 2, 99999, 2}), -1.0);
  Call(nullptr, "physics_joint_enable_motor", {99999, 1});
  EXPECT_TRUE(std::isnan(Call(nullptr, "physics_joint_get_value", {99999, 0})));
  Call(nullptr, "physics_joint_set_value", {n + 1, 7, 1});
  EXPECT_EQ(m_reports.texts, std::vector<std::string>(4, "A joint does not exist"));
  // Deleting a revolute joint takes the gear over it first.
  Call(nullptr, "physics_joint_delete", {n + 2});
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(n + 4)), nullptr);
  EXPECT_EQ(World().Library().GetJointCount(), 2);
  World().Update(60, false);
}

// Every creator wakes both bodies; a gear refused for its joints' kinds wakes neither.
TEST_F(PhysicsJointTest, EveryCreatorButARefusedGearWakesBothBodies) {
  b2Body* const a = m_i[1]->m_physicsBody->Body();
  b2Body* const b = m_i[2]->m_physicsBody->Body();
  const double revolute1 = Revolute(0, 1);
  const double revolute2 = Revolute(0, 2);
  const double distance1 = Distance(0, 1);
  const double distance2 = Distance(0, 2);
  const struct {
    const char* name;
    std::vector<double> args;
    bool wakes;
  } cases[] = {
      {"physics_joint_distance_create", {100002, 100003, 200, 100, 300, 100, 0}, true},
      {"physics_joint_rope_create", {100002, 100003, 200, 100, 300, 100, 150, 0}, true},
      {"physics_joint_revolute_create", {100002, 100003, 250, 100, 0, 0, 0, 0, 0, 0, 0}, true},
      {"physics_joint_prismatic_create", {100002, 100003, 250, 100, 1, 0, -10, 10, 1, 5, 2, 0, 0}, true},
      {"physics_joint_pulley_create", {100002, 100003, 200, 0, 300, 0, 0, 0, 0, 0, 1, 0}, true},
      {"physics_joint_wheel_create", {100002, 100003, 250, 100, 0, 1, 1, 20, 3, 5, 0.7, 0}, true},
      {"physics_joint_weld_create", {100002, 100003, 250, 100, 0, 0, 0, 0}, true},
      {"physics_joint_friction_create", {100002, 100003, 250, 100, 3, 4, 0}, true},
      {"physics_joint_gear_create", {100002, 100003, revolute1, revolute2, 1}, true},
      {"physics_joint_gear_create", {100002, 100003, distance1, distance2, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a->SetAwake(false);
    b->SetAwake(false);
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &id));
    std::vector<builtin_test::CValue> values(c.args.size());
    std::vector<ScriptValue*> pointers;
    for (size_t k = 0; k < c.args.size(); ++k) {
      ScriptValue_SetReal(&values[k].v, c.args[k]);
      pointers.push_back(&values[k].v);
    }
    const double joint = Builtin_CallId(id, pointers, nullptr).Real();
    EXPECT_EQ(joint > 0, c.wakes);
    EXPECT_EQ(a->IsAwake(), c.wakes);
    EXPECT_EQ(b->IsAwake(), c.wakes);
  }
}

// The numbered parameters convert as the table says.
TEST_F(PhysicsJointTest, ParametersReadAndWriteThroughTheScaleAndDegrees) {
  const double distance = Distance(0, 1);
  EXPECT_NEAR(Value(distance, 15), 100.0, 1e-3);
  EXPECT_NEAR(Value(distance, 0), 100.0, 1e-3);
  EXPECT_NEAR(Value(distance, 2), 200.0, 1e-3);
  Call(nullptr, "physics_joint_set_value", {distance, 15, 3});
  EXPECT_NEAR(Value(distance, 15), 30.0, 1e-4);
  Call(nullptr, "physics_joint_set_value", {distance, 7, 5});
  EXPECT_EQ(Value(distance, 7), 0.0);
  for (const int p : {-1, 25, 8, 22}) EXPECT_EQ(Value(distance, p), 0.0) << p;
  auto* const library = static_cast<b2DistanceJoint*>(PhysicsJoint_Find(static_cast<int32_t>(distance))->Joint());
  EXPECT_EQ(library->GetMinLength(), library->GetMaxLength());  // rigid
  Call(nullptr, "physics_joint_set_value", {distance, 18, 4});
  Call(nullptr, "physics_joint_set_value", {distance, 17, 0.5});
  EXPECT_FLOAT_EQ(Value(distance, 18), 4.0f);
  EXPECT_FLOAT_EQ(Value(distance, 17), 0.5f);
  EXPECT_LT(library->GetMinLength(), library->GetMaxLength());
  EXPECT_GT(library->GetStiffness(), 0.0f);

  const double revolute = Revolute(1, 2, -30, 60);
  EXPECT_NEAR(Value(revolute, 19), -30.0, 1e-4);
  EXPECT_NEAR(Value(revolute, 20), 60.0, 1e-4);
  EXPECT_EQ(Value(revolute, 21), 1.0);
  Call(nullptr, "physics_joint_set_value", {revolute, 20, 90});
  EXPECT_NEAR(Value(revolute, 20), 90.0, 1e-4);
  EXPECT_NEAR(
      static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(static_cast<int32_t>(revolute))->Joint())->GetUpperLimit(),
      3.1415927 / 2, 1e-6);
  m_i[2]->m_physicsBody->Body()->SetTransform(m_i[2]->m_physicsBody->Body()->GetPosition(), 0.25f);
  EXPECT_NEAR(Value(revolute, 8), 0.25, 1e-6);
  Call(nullptr, "physics_joint_set_value", {revolute, 21, 0.4});
  EXPECT_EQ(Value(revolute, 21), 0.0);

  const double weld = Call(nullptr, "physics_joint_weld_create", {100001, 100003, 300, 100, 90, 0, 0, 0});
  EXPECT_NEAR(Value(weld, 8), -3.1415927 / 2, 1e-6);
  const double rope = Call(nullptr, "physics_joint_rope_create", {100001, 100002, 100, 100, 200, 100, 50, 0});
  EXPECT_NEAR(Value(rope, 22), 50.0, 1e-4);
  EXPECT_EQ(Value(rope, 15), 0.0);
  const double friction = Call(nullptr, "physics_joint_friction_create", {100001, 100002, 150, 100, 3, 4, 0});
  EXPECT_FLOAT_EQ(Value(friction, 24), 3.0f);
  EXPECT_FLOAT_EQ(Value(friction, 23), 4.0f);
  Call(nullptr, "physics_joint_set_value", {friction, 23, 7});
  EXPECT_FLOAT_EQ(Value(friction, 23), 7.0f);
  const double prismatic =
      Call(nullptr, "physics_joint_prismatic_create", {100001, 100003, 300, 100, 1, 0, -10, 10, 1, 5, 2, 1, 0});
  EXPECT_FLOAT_EQ(Value(prismatic, 14), 5.0f);
  EXPECT_FLOAT_EQ(Value(prismatic, 7), 2.0f);
  const double pulley =
      Call(nullptr, "physics_joint_pulley_create", {100002, 100003, 200, 0, 300, 0, 0, 0, 0, 0, 1, 0});
  EXPECT_NEAR(Value(pulley, 15), 100.0, 1e-3);
  EXPECT_NEAR(Value(pulley, 16), 100.0, 1e-3);
  const double wheel =
      Call(nullptr, "physics_joint_wheel_create", {100001, 100002, 200, 100, 0, 1, 1, 20, 3, 5, 0.7, 0});
  EXPECT_FLOAT_EQ(Value(wheel, 10), 20.0f);
  EXPECT_FLOAT_EQ(Value(wheel, 18), 5.0f);
  EXPECT_FLOAT_EQ(Value(wheel, 17), 0.7f);
  for (int step = 0; step < 10; ++step) World().Update(60, false);
  for (const CInstance* i : m_i) {
    if (i->m_physicsBody == nullptr) continue;
    EXPECT_TRUE(std::isfinite(i->m_physicsBody->Body()->GetPosition().x));
  }
}

// Motors switch without waking; a motor speed wakes; deletes, body destruction and the room's
// end take the joints through the registry.
TEST_F(PhysicsJointTest, MotorsSleepAndTheJointsGoWithTheirBodies) {
  const double revolute = Revolute(1, 2);
  const double distance = Distance(0, 2);
  b2Body* const a = m_i[1]->m_physicsBody->Body();
  b2Body* const b = m_i[2]->m_physicsBody->Body();
  a->SetAwake(false);
  b->SetAwake(false);
  Call(nullptr, "physics_joint_enable_motor", {revolute, 1});
  EXPECT_TRUE(
      static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(static_cast<int32_t>(revolute))->Joint())->IsMotorEnabled());
  EXPECT_FALSE(a->IsAwake());
  EXPECT_FALSE(b->IsAwake());
  Call(nullptr, "physics_joint_set_value", {revolute, 7, 2});
  EXPECT_TRUE(a->IsAwake());
  EXPECT_TRUE(b->IsAwake());
  EXPECT_FLOAT_EQ(Value(revolute, 7), 2.0f);

  m_reports.texts.clear();
  Call(nullptr, "physics_joint_delete", {revolute});
  Call(nullptr, "physics_joint_delete", {revolute});
  EXPECT_TRUE(m_reports.texts.empty());
  EXPECT_EQ(World().Library().GetJointCount(), 1);

  // A body rebuilt directly takes its joints' records with it.
  const double again = Revolute(0, 1);
  World().DestroyBody(m_i[1]->m_physicsBody);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(again)), nullptr);
  PhysicsObject_Destroy(m_i[1]);
  // An instance destroyed takes its joints.
  PhysicsObject_Destroy(m_i[2]);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(distance)), nullptr);
  EXPECT_EQ(World().Library().GetJointCount(), 0);

  // A gear over a joint of a body that goes is deleted before that joint: the library would
  // leave it pointing at freed memory.
  Call(m_i[1], "physics_fixture_bind", {Box(8, 1), -1});
  Call(m_i[2], "physics_fixture_bind", {Box(8, 1), -1});
  // The library gears the second bodies of its joints: 100003 and 100002.
  const double spare = Revolute(0, 2);
  const double other = Revolute(2, 1);
  const double gear = Call(nullptr, "physics_joint_gear_create", {100002, 100003, spare, other, 1});
  ASSERT_GT(gear, 0.0);
  PhysicsObject_Destroy(m_i[0]);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(spare)), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(gear)), nullptr);
  EXPECT_NE(PhysicsJoint_Find(static_cast<int32_t>(other)), nullptr);
  EXPECT_EQ(World().Library().GetJointCount(), 1);
  for (int step = 0; step < 5; ++step) World().Update(60, false);

  // The room's end deletes the rest through the registry.
  Call(m_i[0], "physics_fixture_bind", {Box(8, 0), -1});
  const double last = Distance(0, 2);
  ASSERT_NE(PhysicsJoint_Find(static_cast<int32_t>(last)), nullptr);
  delete g_RunRoom->m_physicsWorld;
  g_RunRoom->m_physicsWorld = nullptr;
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(last)), nullptr);
  EXPECT_EQ(m_i[0]->m_physicsBody, nullptr);
}

// Rows 42-54 fed hostile numbers on the asserting library: each is refused and reported, and no
// body ends up holding a NaN.
TEST_F(PhysicsJointTest, HostileJointInputIsRefusedAndReported) {
  const double nan = NAN;
  const double revolute = Revolute(1, 2);
  const double distance = Distance(0, 1);
  const double friction = Call(nullptr, "physics_joint_friction_create", {100001, 100002, 150, 100, 3, 4, 0});
  const double deleted = Revolute(0, 2);
  Call(nullptr, "physics_joint_delete", {deleted});
  struct Case {
    const char* name;
    std::vector<double> args;
  };
  const Case cases[] = {
      {"physics_joint_distance_create", {100002, 100002, 0, 0, 10, 10, 0}},
      {"physics_joint_distance_create", {100001, 100002, nan, 0, 10, 10, 0}},
      {"physics_joint_rope_create", {100001, 100002, 0, 0, 10, 10, nan, 0}},
      {"physics_joint_revolute_create", {100001, 100002, 0, 0, 45, -45, 1, 0, 0, 0, 0}},
      {"physics_joint_revolute_create", {100001, 100002, 0, nan, 0, 0, 0, 0, 0, 0, 0}},
      {"physics_joint_revolute_create", {100002, 100002, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"physics_joint_prismatic_create", {100001, 100002, 0, 0, 1, 0, 10, -10, 1, 0, 0, 0, 0}},
      {"physics_joint_prismatic_create", {100001, 100002, 0, 0, 0, 0, -10, 10, 1, 0, 0, 0, 0}},
      {"physics_joint_pulley_create", {100002, 100003, 200, 0, 300, 0, 0, 0, 0, 0, 0, 0}},
      {"physics_joint_pulley_create", {100002, 100003, 200, 0, 300, 0, 0, 0, 0, 0, nan, 0}},
      {"physics_joint_wheel_create", {100001, 100002, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0}},
      {"physics_joint_wheel_create", {100001, 100002, 0, 0, 0, 1, 1, nan, 1, 1, 1, 0}},
      {"physics_joint_weld_create", {100001, 100002, 0, 0, nan, 0, 0, 0}},
      {"physics_joint_friction_create", {100001, 100002, 0, 0, -1, 1, 0}},
      {"physics_joint_friction_create", {100001, 100002, 0, 0, 1, -1, 0}},
      {"physics_joint_friction_create", {100001, 100002, 0, 0, nan, 1, 0}},
      {"physics_joint_gear_create", {100002, 100003, revolute, deleted, 1}},
      {"physics_joint_gear_create", {100002, 100003, revolute, revolute, 1}},
      {"physics_joint_gear_create", {100002, 100003, revolute, revolute, nan}},
      {"physics_joint_set_value", {revolute, 19, 90}},
      {"physics_joint_set_value", {revolute, 7, nan}},
      {"physics_joint_set_value", {friction, 23, -1}},
      {"physics_joint_set_value", {friction, 24, -2}},
      {"physics_joint_set_value", {distance, 15, nan}},
      {"physics_joint_enable_motor", {deleted, 1}},
      {"physics_joint_get_value", {deleted, 0}},
  };
  const int joints = World().Library().GetJointCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_reports.texts.clear();
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &id));
    std::vector<builtin_test::CValue> values(c.args.size());
    std::vector<ScriptValue*> pointers;
    for (size_t k = 0; k < c.args.size(); ++k) {
      ScriptValue_SetReal(&values[k].v, c.args[k]);
      pointers.push_back(&values[k].v);
    }
    const builtin_test::CValue result = Builtin_CallId(id, pointers, m_i[1]);
    EXPECT_EQ(m_reports.texts.size(), 1u) << c.args.size();
    if (std::string(c.name).find("_create") != std::string::npos) {
      EXPECT_EQ(result.Real(), -1.0);
    }
  }
  EXPECT_EQ(World().Library().GetJointCount(), joints);
  EXPECT_NEAR(Value(friction, 23), 4.0, 1e-6);
  for (int step = 0; step < 30; ++step) World().Update(60, false);
  for (const CInstance* i : m_i) {
    if (i->m_physicsBody == nullptr) continue;
    const b2Body& body = *i->m_physicsBody->Body();
    EXPECT_TRUE(std::isfinite(body.GetPosition().x) && std::isfinite(body.GetPosition().y) &&
                std::isfinite(body.GetAngle()));
  }
}

// ---- Debug drawing ----

struct Segment {
  float x1, y1, x2, y2;
};

// The line segments drawn since the last call (in room pixels, the pixel offset taken off), and
// how many draws of any kind there were.
std::vector<Segment> Segments(CRecordingDevice& device, size_t* draws = nullptr) {
  GraphicsFlush();
  std::vector<Segment> out;
  const float ox = PrimitivePixelOffset[0];
  const float oy = PrimitivePixelOffset[1];
  for (const RecordedDraw& draw : device.Draws()) {
    if (draw.kind != PrimitiveKind::LineList) continue;
    std::vector<VertexColour> v(draw.vertexBytes.size() / sizeof(VertexColour));
    std::memcpy(static_cast<void*>(v.data()), draw.vertexBytes.data(), v.size() * sizeof(VertexColour));
    for (size_t k = 0; k + 1 < v.size(); k += 2)
      out.push_back({v[k].x - ox, v[k].y - oy, v[k + 1].x - ox, v[k + 1].y - oy});
  }
  if (draws != nullptr) *draws = device.Draws().size();
  device.ClearRecord();
  return out;
}

bool Has(const std::vector<Segment>& segments, Segment want) {
  for (const Segment& s : segments) {
    const bool same = std::fabs(s.x1 - want.x1) < 1e-3 && std::fabs(s.y1 - want.y1) < 1e-3 &&
                      std::fabs(s.x2 - want.x2) < 1e-3 && std::fabs(s.y2 - want.y2) < 1e-3;
    const bool turned = std::fabs(s.x1 - want.x2) < 1e-3 && std::fabs(s.y1 - want.y2) < 1e-3 &&
                        std::fabs(s.x2 - want.x1) < 1e-3 && std::fabs(s.y2 - want.y1) < 1e-3;
    if (same || turned) return true;
  }
  return false;
}

// The world's view by its flags, the library's colours as bytes times 256, and one body's view:
// its polygon at the turned vertices, its joints by kind, drawn once by each of two instances.
TEST_F(PhysicsJointTest, DebugViewsDrawShapesAndJointsInPixels) {
  CRecordingGraphics graphics;
  ASSERT_NE(graphics.Device(), nullptr);
  GR_Draw_Init();
  CRecordingDevice& device = *graphics.Device();
  const double revolute = Revolute(1, 2);
  const double distance = Distance(0, 1);
  ASSERT_GT(revolute, 0.0);
  ASSERT_GT(distance, 0.0);

  size_t draws = 0;
  Segments(device);
  Call(nullptr, "physics_world_draw_debug", {16});
  Segments(device, &draws);
  EXPECT_EQ(draws, 0u);
  Call(nullptr, "physics_world_draw_debug", {3});
  GraphicsFlush();
  size_t fills = 0;
  for (const RecordedDraw& draw : device.Draws()) fills += draw.kind == PrimitiveKind::TriangleList ? 1 : 0;
  EXPECT_GT(fills, 0u);
  const std::vector<Segment> world = Segments(device, &draws);
  EXPECT_GT(draws, 0u);
  EXPECT_EQ(World().DebugRender().GetFlags(), 0u);
  // The library draws a distance joint's anchors joined and the boxes filled.
  EXPECT_TRUE(Has(world, {100, 100, 200, 100}));

  EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.9f, 0.7f, 0.7f)), Colour_MakeRGB(230, 179, 179));
  EXPECT_EQ(PhysicsDebug_Colour(b2Color(1.0f, 0.5f, 0.0f)), Colour_MakeRGB(0, 128, 0));

  // The instance's own view: its box turned by 90 degrees is the same square; the revolute
  // joint's cross around anchor A and the distance joint's line.
  m_i[1]->m_physicsBody->Body()->SetTransform(m_i[1]->m_physicsBody->Body()->GetPosition(), 0.5f);
  Call(m_i[1], "physics_draw_debug", {});
  const std::vector<Segment> own = Segments(device);
  const float c = std::cos(0.5f);
  const float s = std::sin(0.5f);
  const auto corner = [&](float vx, float vy) {
    return std::pair<float, float>{(vx * c - vy * s + 20.0f) * 10.0f, (vx * s + vy * c + 10.0f) * 10.0f};
  };
  const auto [ax, ay] = corner(-0.8f, -0.8f);
  const auto [bx, by] = corner(0.8f, -0.8f);
  EXPECT_TRUE(Has(own, {ax, ay, bx, by}));
  // Anchor A rides on the turned body.
  const b2Vec2 at = 10.0f * PhysicsJoint_Find(static_cast<int32_t>(revolute))->Joint()->GetAnchorA();
  EXPECT_TRUE(Has(own, {at.x - 2, at.y - 2, at.x + 2, at.y + 2}));
  EXPECT_TRUE(Has(own, {at.x - 2, at.y + 2, at.x + 2, at.y - 2}));
  const b2Vec2 end = 10.0f * PhysicsJoint_Find(static_cast<int32_t>(distance))->Joint()->GetAnchorB();
  EXPECT_TRUE(Has(own, {100, 100, end.x, end.y}));
  EXPECT_EQ(own.size(), 4u + 2u + 1u);
  Call(m_i[2], "physics_draw_debug", {});
  const std::vector<Segment> other = Segments(device);
  EXPECT_EQ(other.size(), 4u + 2u);
  EXPECT_TRUE(Has(other, {at.x - 2, at.y - 2, at.x + 2, at.y + 2}));
  Call(m_i[3], "physics_draw_debug", {});
  Segments(device, &draws);
  EXPECT_EQ(draws, 0u);

  // A circle is outlined around its body's position, whatever its own centre in the body.
  const auto circle = static_cast<int32_t>(Call(nullptr, "physics_fixture_create", {}));
  Call(nullptr, "physics_fixture_set_circle_shape", {circle, 12});
  Call(m_i[3], "physics_fixture_bind", {circle, -1});
  ASSERT_NE(m_i[3]->m_physicsBody, nullptr);
  static_cast<b2CircleShape*>(m_i[3]->m_physicsBody->Body()->GetFixtureList()->GetShape())->m_p.Set(1.0f, 0.5f);
  Call(m_i[3], "physics_draw_debug", {});
  GraphicsFlush();
  ASSERT_EQ(device.Draws().size(), 1u);
  const RecordedDraw& outline = device.Draws()[0];
  EXPECT_EQ(outline.kind, PrimitiveKind::LineStrip);
  std::vector<VertexColour> v(outline.vertexBytes.size() / sizeof(VertexColour));
  std::memcpy(static_cast<void*>(v.data()), outline.vertexBytes.data(), v.size() * sizeof(VertexColour));
  ASSERT_FALSE(v.empty());
  float left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y;
  for (const VertexColour& p : v) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  EXPECT_NEAR((left + right) / 2 - PrimitivePixelOffset[0], 400.0f, 1e-3);
  EXPECT_NEAR((top + bottom) / 2 - PrimitivePixelOffset[1], 100.0f, 1e-3);
  EXPECT_NEAR(right - left, 24.0f, 1e-3);
}

// A real run on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a box swung
// from a static body by a distance joint and a wheel on a revolute joint, 60 steps under gravity,
// then the world's debug view of shapes and joints, drawn by an instance's Draw event, read back
// and held against a golden picture (GOLDEN_UPDATE=1 makes it).
TEST_F(PhysicsWorldTest, TheDebugViewOnOpenGLMatchesTheGoldenPicture) {
  constexpr int kWidth = 200;
  constexpr int kHeight = 120;
  OpenGLFixture gl;
  IDevice* const device = gl.Start();
  ASSERT_NE(device, nullptr);
  GR_Draw_Init();

  DataWriter::RoomRecord room =
      PhysicsRoom({Placed(0, 100001, 100, 16), Placed(0, 100002, 150, 60), Placed(0, 100003, 40, 30),
                   Placed(0, 100004, 40, 70), Placed(1, 100005, 0, 0)});
  room.gravityY = 10.0f;
  // The view is drawn by an instance's Draw event, as a game draws it.
  DataWriter::ObjectRecord view = Obj("o_view");
  int draws = 0;
  view.events[EVENT_DRAW] = {Runs(DRAW_NORMAL, [&](CInstance*, CInstance*) {
    ++draws;
    Call(nullptr, "physics_world_draw_debug", {3});
  })};
  Load({Obj("o_thing"), view}, {room});
  Run_GameStart();
  Call(Instance_FindById(100001), "physics_fixture_bind", {Box(10, 0), -1});
  Call(Instance_FindById(100002), "physics_fixture_bind", {Box(8, 1), -1});
  Call(Instance_FindById(100003), "physics_fixture_bind", {Box(4, 0), -1});
  const auto wheel = static_cast<int32_t>(Call(nullptr, "physics_fixture_create", {}));
  Call(nullptr, "physics_fixture_set_circle_shape", {wheel, 12});
  Call(nullptr, "physics_fixture_set_density", {wheel, 1});
  Call(Instance_FindById(100004), "physics_fixture_bind", {wheel, -1});
  EXPECT_GT(Call(nullptr, "physics_joint_distance_create", {100001, 100002, 100, 16, 150, 60, 0}), 0.0);
  EXPECT_GT(Call(nullptr, "physics_joint_revolute_create", {100003, 100004, 40, 50, 0, 0, 0, 0, 0, 0, 0}), 0.0);
  for (int step = 0; step < 60; ++step) World().Update(60, false);

  std::vector<uint32_t> frame(kWidth * kHeight, 0);
  ASSERT_TRUE(Start_Frame());
  GR_Draw_Clear(0xFF000000u);
  GR_Draw_SetAlpha(1.0f);
  PerformDrawEvent(VisibleRectangle{0, 0, kWidth, kHeight}, EVENT_DRAW, DRAW_NORMAL);
  EXPECT_EQ(draws, 1);
  GraphicsFlush();
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, frame.data()),
            DeviceResult::Ok);
  End_Frame(false);
  gl.Stop();
  ExpectMatchesGolden(frame, kWidth, kHeight, std::string(GOLDEN_DIR) + "/physics-debug.png", "physics-debug");
}

}  // namespace
