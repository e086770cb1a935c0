// The physics built-ins, in their fixed order: worlds, fixture definitions, bodies and their
// fixtures, joints and debug drawing work over the current room's physics world; particles still
// answer as in a room without a world. A failure is a non-fatal run-time error and the call does
// nothing else; a number that is not finite is refused the same way, naming the argument.
#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Particles/PhysicsParticleFunctions.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariableRegistry.h"

namespace {

// Pi rounded to single precision and then widened, so the double holds about 3.14159274. Angle
// conversions built on it carry the float's rounding error, not the double's.
constexpr double kPi = static_cast<double>(3.1415927f);
// Targets understands -1 and -3 as special values. Any other number below kFirstInstanceId, other
// negatives included, is looked up as an object index.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetAll = -3;
// The border between object indices and instance ids, shared by Targets and JointInstance: 99999
// is looked up as an object, 100000 as an instance.
constexpr int32_t kFirstInstanceId = 100000;

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoJoint = "A joint does not exist";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
// Also used by physics_remove_fixture, so a removal without a world reports this binding text too.
constexpr const char* kBindNoWorld = "Cannot bind a fixture if no physics world exists for the current room";

// Returns void, so a built-in body, which is void as well, can report and leave in one statement:
// return Report(...).
void Report(const char* text) { Error_Report(text, false); }

// The name put in front of formatted messages. It comes from the built-in now running, which lets
// one shared template body name the right function; the fallback keeps a null pointer out of "%s".
const char* BuiltinName() { return g_CurrentBuiltin != nullptr ? g_CurrentBuiltin->name : "physics"; }

// Null when there is no current room as well as when the room has no world. It reports nothing, so
// each caller picks its own message or treats the absence as harmless. WorldOfRoom is the variant
// that reports.
CPhysicsWorld* World() { return g_RunRoom == nullptr ? nullptr : g_RunRoom->m_physicsWorld; }

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The arguments [from, from + count) as floats, or false after reporting the first that is not
// a finite number.
bool Numbers(const ScriptValue* args, int from, int count, float* out) {
  // The values are written as they are checked, so after a false return the first entries of out
  // may already be filled and the caller must not use them.
  for (int i = 0; i < count; ++i) {
    const double value = Arg_GetReal(args, from + i);
    // Both tests are needed: 1e300 is a finite double but has no finite float, and an infinity
    // handed on to the physics library would spread through its calculations.
    if (!std::isfinite(value) || !std::isfinite(static_cast<float>(value))) {
      char text[256];
      // The index is turned into the count a script author uses: from 1 and i 0 mean args[1],
      // reported as "argument 2".
      std::snprintf(text, sizeof text, "%s: argument %d is not a finite number",
                    g_CurrentBuiltin != nullptr ? BuiltinName() : "physics", from + i + 1);
      Report(text);
      return false;
    }
    out[i] = static_cast<float>(value);
  }
  return true;
}

// The fixture definition whose id is in argument 0, or null after the report, so callers only need
// to test the pointer and leave quietly.
CPhysicsFixture* Fixture(const ScriptValue* args) {
  CPhysicsFixture* const fixture = PhysicsFixture_Find(Arg_GetInt32(args, 0));
  if (fixture == nullptr) Report(kNoFixture);
  return fixture;
}

bool ActiveInstance(const CInstance* instance) { return instance != nullptr && instance->IsActive(); }

// The instances a bind, removal or overlap target names (see the shared rules); reports a
// missing instance id with the prefix given.
std::vector<CInstance*> Targets(CInstance* self, int32_t target, const char* missingPrefix) {
  // The targets are gathered into a list before the caller acts on them, so nothing the caller
  // does to one instance can disturb the walk along the room's or the object's chain. An empty
  // list means there is nothing to act on.
  std::vector<CInstance*> out;
  if (target == kTargetSelf) {
    // The caller is taken as it is, without the activity test that the room and object branches
    // make.
    if (self != nullptr) out.push_back(self);
  } else if (target == kTargetAll) {
    // Without a current room, "all" is simply an empty list and no error is raised.
    if (g_RunRoom != nullptr) {
      for (CInstance* i = g_RunRoom->m_active.first; i != nullptr; i = i->m_roomNext)
        if (ActiveInstance(i)) out.push_back(i);
    }
  } else if (target >= kFirstInstanceId) {
    // An instance named by id is also taken without an activity test. Only this branch reports a
    // miss.
    if (CInstance* const instance = Instance_FindById(target)) {
      out.push_back(instance);
    } else {
      char text[256];
      // The text holds two spaces after the prefix. An empty prefix therefore gives "  is not
      // valid.", and the overlap test gives "physics_test_overlap:  is not valid."
      std::snprintf(text, sizeof text, "%s  is not valid.", missingPrefix);
      Report(text);
    }
  } else if (CObjectResource* const object = Object_Data(target)) {
    // The chain holds instances of the object and of its descendants, so naming a parent object
    // reaches the children too. An object index that does not exist skips this branch and yields
    // an empty list without a report.
    for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next)
      if (ActiveInstance(node->item)) out.push_back(node->item);
  }
  return out;
}

// ---- World ----

void F_WorldCreate(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Creates the room's world, or retunes the one it has. The checks run from the outside in, room,
  // then number, then sign, so a bad call gives one message and leaves an existing world
  // untouched.
  if (g_RunRoom == nullptr) return Report(kNoRoom);
  float scale = 0.0f;
  if (!Numbers(args, 0, 1, &scale)) return;
  // The scale is metres per pixel. It multiplies lengths on the way in and divides them on the way
  // out, so zero would later become a division by zero. NaN has already been refused by Numbers.
  if (!(scale > 0.0f)) return Report("physics_world_create: the scale must be above 0");
  // The frame clock's rate is cut to a whole number here, so 59.94 becomes 59. StepsPerSecond
  // reads the same clock but keeps the fraction.
  const int32_t speed = GameHeader_Version2Mode() ? static_cast<int32_t>(g_TimingSource.GetFPS()) : g_RunRoom->m_speed;
  // A second call keeps the world and whatever is in it and replaces only the scale and the update
  // speed. Lengths that were already multiplied by the old scale are not converted here.
  if (CPhysicsWorld* const world = g_RunRoom->m_physicsWorld) {
    world->scale = scale;
    world->updateSpeed = speed;
    return;
  }
  // The room's raw pointer is the one place the new world is stored here, and World() finds it
  // again through that pointer.
  g_RunRoom->m_physicsWorld = new CPhysicsWorld(scale, speed);
}

// The reporting form of World(): it tells a missing room from a missing world, yet returns null
// for both, so callers test the result once and add no message of their own.
CPhysicsWorld* WorldOfRoom() {
  if (g_RunRoom == nullptr) {
    Report(kNoRoom);
    return nullptr;
  }
  if (g_RunRoom->m_physicsWorld == nullptr) Report(kNoWorld);
  return g_RunRoom->m_physicsWorld;
}

void F_WorldGravity(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOfRoom();
  float g[2];
  // The world is tested first, so without one the arguments are not checked and a single error
  // appears. Gravity goes in as given, without the pixel scale.
  if (world != nullptr && Numbers(args, 0, 2, g)) world->SetGravity(g[0], g[1]);
}

void F_WorldUpdateSpeed(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Replaces the speed chosen by physics_world_create. Calling physics_world_create again for the
  // same room overwrites this value in turn.
  if (CPhysicsWorld* const world = WorldOfRoom()) world->updateSpeed = Arg_GetInt32(args, 0);
}

void F_WorldUpdateIterations(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Unlike the update speed, this setting survives a second physics_world_create, which does not
  // touch the iterations of an existing world.
  if (CPhysicsWorld* const world = WorldOfRoom()) world->iterations = Arg_GetInt32(args, 0);
}

void F_PauseEnable(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Uses the silent World() because this built-in has a message of its own, which covers a missing
  // room and a missing world alike.
  CPhysicsWorld* const world = World();
  if (world == nullptr)
    return Report("physics_pause_enable() The current room does not have a physics world representation");
  world->paused = Arg_GetBool(args, 0);
}

// ---- Fixture definitions ----

void F_FixtureCreate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // A definition needs no world. Scripts hold just its id, and later calls find the definition
  // again through Fixture.
  SetReal(result, PhysicsFixture_Create()->Id());
}

void F_FixtureSetKinematic(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // There is no flag argument: the call can only switch kinematic on, never off again.
  if (CPhysicsFixture* const fixture = Fixture(args)) fixture->kinematic = true;
}

void F_FixtureSetAwake(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPhysicsFixture* const fixture = Fixture(args)) fixture->awake = Arg_GetBool(args, 1);
}

void F_FixtureSetSensor(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPhysicsFixture* const fixture = Fixture(args)) fixture->sensor = Arg_GetBool(args, 1);
}

void F_FixtureSetCollisionGroup(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The group is kept in 16 bits, so a number outside -32768 to 32767 wraps: 40000 is stored as
  // -25536.
  if (CPhysicsFixture* const fixture = Fixture(args)) fixture->group = static_cast<int16_t>(Arg_GetInt32(args, 1));
}

// A material or damping value of a definition: finite, and not negative where the library needs
// that (density, friction and dampings; restitution may be anything finite).
template <float CPhysicsFixture::*Field, bool kNonNegative>
void F_FixtureSetValue(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The shared body of five setters; the template arguments choose the field and whether negatives
  // are refused. The field is written last, so a refused call keeps the old value.
  CPhysicsFixture* const fixture = Fixture(args);
  float value = 0.0f;
  // The order matters for the messages: when the fixture is missing, the second test is skipped
  // and only one error is reported.
  if (fixture == nullptr || !Numbers(args, 1, 1, &value)) return;
  // Negative zero passes, since -0.0 < 0.0 is false.
  if (kNonNegative && value < 0.0f) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: argument 2 must not be negative", BuiltinName());
    return Report(text);
  }
  fixture->*Field = value;
}
// These names are constexpr function pointers and not wrapper functions, because Guarded takes the
// body as a template argument and that must be a constant expression.
constexpr BuiltinFunctionBody F_FixtureSetDensity = F_FixtureSetValue<&CPhysicsFixture::density, true>;
constexpr BuiltinFunctionBody F_FixtureSetRestitution = F_FixtureSetValue<&CPhysicsFixture::restitution, false>;
constexpr BuiltinFunctionBody F_FixtureSetFriction = F_FixtureSetValue<&CPhysicsFixture::friction, true>;
constexpr BuiltinFunctionBody F_FixtureSetLinearDamping = F_FixtureSetValue<&CPhysicsFixture::linearDamping, true>;
constexpr BuiltinFunctionBody F_FixtureSetAngularDamping = F_FixtureSetValue<&CPhysicsFixture::angularDamping, true>;

// The fixture and the world of a shaping call that takes lengths, with its count of lengths read
// and scaled; null when either is missing or a length is not finite.
CPhysicsFixture* ShapeCall(const ScriptValue* args, int lengths, float* scaled) {
  // The checks run as fixture, world, numbers, and the first failure is the only one reported.
  // Callers get null in each case and have nothing more to say.
  CPhysicsFixture* const fixture = Fixture(args);
  if (fixture == nullptr) return nullptr;
  CPhysicsWorld* const world = World();
  // The scale lives in the world, so a shape that has lengths cannot be described before
  // physics_world_create has run for the room.
  if (world == nullptr) {
    Report(kNoWorld);
    return nullptr;
  }
  if (!Numbers(args, 1, lengths, scaled)) return nullptr;
  // Pixels become metres: with a scale of 0.03125, a length of 64 becomes 2. The products are what
  // the fixture receives, so a later change of scale does not reach them.
  for (int i = 0; i < lengths; ++i) scaled[i] *= world->scale;
  return fixture;
}

void F_FixtureSetCircleShape(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The array must hold as many floats as the count passed to ShapeCall, which writes through a
  // plain pointer and cannot check the size. The same holds for the box, edge and point calls.
  float v[1];
  if (CPhysicsFixture* const fixture = ShapeCall(args, 1, v)) fixture->SetCircleShape(v[0]);
}

void F_FixtureSetBoxShape(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  float v[2];
  if (CPhysicsFixture* const fixture = ShapeCall(args, 2, v)) fixture->SetBoxShape(v[0], v[1]);
}

void F_FixtureSetEdgeShape(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  float v[4];
  if (CPhysicsFixture* const fixture = ShapeCall(args, 4, v)) fixture->SetEdgeShape(v[0], v[1], v[2], v[3]);
}

void F_FixtureSetPolygonShape(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // No length is passed, so no world is needed yet. The points follow through
  // physics_fixture_add_point, which does need one for its scale.
  if (CPhysicsFixture* const fixture = Fixture(args)) fixture->SetPolygonShape();
}

void F_FixtureSetChainShape(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Like the polygon, a chain starts without points and therefore without a world. Argument 1 is
  // passed on as a plain flag.
  if (CPhysicsFixture* const fixture = Fixture(args)) fixture->SetChainShape(Arg_GetBool(args, 1));
}

void F_FixtureAddPoint(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  float v[2];
  CPhysicsFixture* const fixture = ShapeCall(args, 2, v);
  // A null fixture has already been reported by ShapeCall, so this message is kept for a point
  // that AddPoint itself turns down.
  if (fixture != nullptr && !fixture->AddPoint(v[0], v[1]))
    Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void Bind(ScriptValue& result, CInstance* self, const ScriptValue* args, float ox, float oy) {
  // Set before any check, so each early return, and a target that names no instance, answers -1.
  SetReal(result, -1.0);
  CPhysicsFixture* const fixture = Fixture(args);
  if (fixture == nullptr) return;
  CPhysicsWorld* const world = World();
  // Checked after the fixture, so a call with both missing reports the fixture.
  if (world == nullptr) return Report(kBindNoWorld);
  // Each target gets its own CreateBody call and overwrites the result, so with three instances
  // the script sees the value of the third. The offsets are passed on as given; no scale is
  // applied at this point.
  for (CInstance* instance : Targets(self, Arg_GetInt32(args, 1), "")) {
    SetReal(result, world->CreateBody(*fixture, instance, ox, oy));
  }
}

void F_FixtureBind(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  Bind(result, self, args, 0.0f, 0.0f);
}

void F_FixtureBindExt(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  float offset[2];
  // Needed here although Bind sets the same value: when an offset is not finite, Bind does not run
  // and the result would otherwise be left unset.
  SetReal(result, -1.0);
  // The offsets are arguments 2 and 3, behind the fixture and the target that Bind reads itself.
  // They are checked first, so a bad offset is reported before a missing fixture.
  if (Numbers(args, 2, 2, offset)) Bind(result, self, args, offset[0], offset[1]);
}

void F_FixtureDelete(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The id goes straight to the delete function without the lookup in Fixture, so this call does
  // not raise the "does not exist" error itself.
  PhysicsFixture_Delete(Arg_GetInt32(args, 0));
}

// ---- Bodies of the calling instance ----

CPhysicsObject* Body(CInstance* self) {
  // A call without an instance and an instance without a body give the same report. A non-null
  // answer therefore also proves that self is not null, which F_TestOverlap relies on.
  CPhysicsObject* const object = self == nullptr ? nullptr : self->m_physicsBody;
  if (object == nullptr) Report(kNoBody);
  return object;
}

// I, then W, then the arguments, of which the first two are a point in pixels.
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
void F_ApplyAtPoint(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  // One body for four built-ins, with the member function chosen at compile time. A missing body
  // is reported before a missing world, and either before a bad number.
  CPhysicsObject* const object = Body(self);
  if (object == nullptr) return;
  CPhysicsWorld* const world = World();
  if (world == nullptr) return Report(kNoWorld);
  float v[4];
  // Only the first two numbers are lengths. With a scale of 0.1 the arguments 100, 50, 3, 4 reach
  // the object as 10, 5, 3, 4.
  if (!Numbers(args, 0, 4, v)) return;
  (object->*Apply)(v[0] * world->scale, v[1] * world->scale, v[2], v[3]);
}
constexpr BuiltinFunctionBody F_ApplyForce = F_ApplyAtPoint<&CPhysicsObject::ApplyForce>;
constexpr BuiltinFunctionBody F_ApplyImpulse = F_ApplyAtPoint<&CPhysicsObject::ApplyImpulse>;
constexpr BuiltinFunctionBody F_ApplyLocalForce = F_ApplyAtPoint<&CPhysicsObject::ApplyLocalForce>;
constexpr BuiltinFunctionBody F_ApplyLocalImpulse = F_ApplyAtPoint<&CPhysicsObject::ApplyLocalImpulse>;

void F_ApplyAngularImpulse(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  CPhysicsObject* const object = Body(self);
  if (object == nullptr) return;
  // The world is needed only to exist here; the impulse itself is not scaled.
  if (World() == nullptr) return Report(kNoWorld);
  float v = 0.0f;
  if (Numbers(args, 0, 1, &v)) object->ApplyAngularImpulse(v);
}

void F_ApplyTorque(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  CPhysicsObject* const object = Body(self);
  float v = 0.0f;
  // A torque has no length argument, so the world is not looked up. The short-circuit keeps a
  // missing body from being followed by a second message.
  if (object != nullptr && Numbers(args, 0, 1, &v)) object->ApplyTorque(v);
}

void F_MassProperties(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  CPhysicsObject* const object = Body(self);
  if (object == nullptr) return;
  CPhysicsWorld* const world = World();
  if (world == nullptr) return Report(kNoWorld);
  float v[4];
  // Just the middle two numbers are lengths and get the scale. The first and last are passed on in
  // the units the script gave.
  if (Numbers(args, 0, 4, v)) object->SetMassProperties(v[0], v[1] * world->scale, v[2] * world->scale, v[3]);
}

void F_TestOverlap(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  // Zero is the answer for no overlap and for each failed check alike, so a script can tell those
  // apart only by the reported error.
  SetReal(result, 0.0);
  // Past this line self is known to be non-null, which the use of self->m_id below depends on.
  if (Body(self) == nullptr) return;
  CPhysicsWorld* const world = World();
  if (world == nullptr) return Report(kNoWorld);
  float v[3];
  if (!Numbers(args, 0, 3, v)) return;
  int32_t target = Arg_GetInt32(args, 3);
  // Self is turned into its own id, so it takes the id branch of Targets and is looked up like
  // another instance would be.
  if (target == kTargetSelf) target = self->m_id;
  // Degrees to radians: 90 becomes about 1.5708. The product is worked out in double and rounded
  // to float once.
  const float angle = static_cast<float>(v[2] * kPi / 180.0);
  for (CInstance* other : Targets(self, target, "physics_test_overlap:")) {
    // The first hit settles the answer and the remaining targets are not tested.
    if (world->TestOverlap(self, other, v[0] * world->scale, v[1] * world->scale, angle)) return SetReal(result, 1.0);
  }
}

void F_RemoveFixture(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  // Three answers are possible: -1 when no target had a body or the call failed, 1 when the last
  // body tried removed the fixture, 0 when it did not.
  SetReal(result, -1.0);
  if (World() == nullptr) return Report(kBindNoWorld);
  // The argument order is the reverse of physics_fixture_bind: the target comes first and the
  // fixture id second.
  const int32_t id = Arg_GetInt32(args, 1);
  for (CInstance* instance : Targets(self, Arg_GetInt32(args, 0), "")) {
    // Instances without a body are passed over without a report. Later bodies overwrite the
    // result, so one success followed by one miss answers 0.
    if (instance->m_physicsBody != nullptr) SetReal(result, instance->m_physicsBody->RemoveFixture(id) ? 1.0 : 0.0);
  }
}

template <float (CPhysicsObject::*Get)(int32_t) const>
void F_GetFixtureValue(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  // The answer when the caller has no body. As restitution may be negative, a script should not
  // read -1 there as proof of an error.
  SetReal(result, -1.0);
  if (CPhysicsObject* const object = Body(self)) SetReal(result, (object->*Get)(Arg_GetInt32(args, 0)));
}
constexpr BuiltinFunctionBody F_GetFriction = F_GetFixtureValue<&CPhysicsObject::GetFixtureFriction>;
constexpr BuiltinFunctionBody F_GetDensity = F_GetFixtureValue<&CPhysicsObject::GetFixtureDensity>;
constexpr BuiltinFunctionBody F_GetRestitution = F_GetFixtureValue<&CPhysicsObject::GetFixtureRestitution>;

template <void (CPhysicsObject::*Set)(int32_t, float), bool kNonNegative>
void F_SetFixtureValue(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  // The result is 0 whether or not the value was set; a refusal shows only in the error report.
  SetReal(result, 0.0);
  CPhysicsObject* const object = Body(self);
  float value = 0.0f;
  // The value is argument 1 and is checked before the fixture id in argument 0 is read, so the
  // body is not touched by a refused call.
  if (object == nullptr || !Numbers(args, 1, 1, &value)) return;
  if (kNonNegative && value < 0.0f) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: argument 2 must not be negative", BuiltinName());
    return Report(text);
  }
  (object->*Set)(Arg_GetInt32(args, 0), value);
}
constexpr BuiltinFunctionBody F_SetFriction = F_SetFixtureValue<&CPhysicsObject::SetFixtureFriction, true>;
constexpr BuiltinFunctionBody F_SetDensity = F_SetFixtureValue<&CPhysicsObject::SetFixtureDensity, true>;
constexpr BuiltinFunctionBody F_SetRestitution = F_SetFixtureValue<&CPhysicsObject::SetFixtureRestitution, false>;

// ---- Debug drawing ----

void F_WorldDrawDebug(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = World();
  if (world == nullptr) return Report(kNoWorld);
  // The argument is a set of bits: -1 converts to a value with all 32 bits set.
  world->DebugDraw(static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}

void F_DrawDebug(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  CPhysicsWorld* const world = World();
  if (world == nullptr) return Report(kNoWorld);
  // A caller without a body draws nothing and gets no error, unlike the calls that go through
  // Body. The factor is pixels per metre, the inverse of the scale: 0.03125 gives 32.
  if (self != nullptr && self->m_physicsBody != nullptr) self->m_physicsBody->DebugDraw(1.0f / world->scale);
}

// ---- Joints ----

// A joint creator's instance: -1 the caller, -2 the other, an object index its first instance
// (with descendants), else the instance with that id; null after "Unable to find instance".
CInstance* JointInstance(CInstance* self, CInstance* other, const ScriptValue* args, int index) {
  const int32_t which = Arg_GetInt32(args, index);
  CInstance* found = nullptr;
  if (which == -1) {
    found = self;
  } else if (which == -2) {
    found = other;
  } else if (which < kFirstInstanceId) {
    if (CObjectResource* const object = Object_Data(which)) {
      // The head of the chain is taken without an activity test, and an object with no instances
      // leaves found null.
      if (auto* const node = object->m_instancesWithDescendants.Head()) found = node->item;
    }
  } else {
    found = Instance_FindById(which);
  }
  // The different misses meet here: no caller, no other instance, an unknown object, an object
  // without instances, an unknown id. The message shows the number the script passed, for example
  // -2.
  if (found == nullptr) {
    char text[256];
    std::snprintf(text, sizeof text, "Unable to find instance: %d", which);
    Report(text);
  }
  return found;
}

// The world and the two instances' physics objects of a creator, or false after its report.
bool JointEnds(CInstance* self, CInstance* other, const ScriptValue* args, const char* prefix, CPhysicsWorld** world,
               CPhysicsObject** a, CPhysicsObject** b) {
  CInstance* const first = JointInstance(self, other, args, 0);
  // The second end is not looked up once the first has failed, so a call with two bad ends reports
  // one. The output pointers are still unwritten at this point.
  if (first == nullptr) return false;
  CInstance* const second = JointInstance(self, other, args, 1);
  if (second == nullptr) return false;
  *world = World();
  *a = first->m_physicsBody;
  *b = second->m_physicsBody;
  // A body may be missing because the room never had a world. The world is then named as the
  // cause, and the instance message is kept for a room that does have one.
  if (*a == nullptr || *b == nullptr) {
    if (*world == nullptr) {
      Report(kNoWorld);
    } else {
      char text[256];
      std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation", prefix);
      Report(text);
    }
    return false;
  }
  // Both instances can have bodies while the current room has no world. The creators dereference
  // the world pointer, so this case must be refused as well.
  if (*world == nullptr) {
    Report(kNoWorld);
    return false;
  }
  return true;
}

// A creator: result -1 first, the ends resolved, then kNumbers finite numbers from argument 2
// handed to the make function with the world's scale.
template <int kNumbers, const char* const* kPrefix,
          int32_t (*kMake)(CPhysicsWorld&, CPhysicsObject*, CPhysicsObject*, const float*, const ScriptValue*)>
void F_JointCreate(ScriptValue& result, CInstance* self, CInstance* other, int, ScriptValue* args) {
  SetReal(result, -1.0);
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* a = nullptr;
  CPhysicsObject* b = nullptr;
  // The prefix is a pointer to a string pointer because a string literal cannot be a template
  // argument, while the address of a namespace-scope constant can.
  if (!JointEnds(self, other, args, *kPrefix, &world, &a, &b)) return;
  // Entry k holds argument k + 2, so v[5] is argument 7. The count covers the flags too, which is
  // why the make functions skip some entries and read those from args.
  float v[kNumbers];
  if (!Numbers(args, 2, kNumbers, v)) return;
  // Reached only with a world, two physics objects and finite numbers, so the make functions below
  // check none of these again.
  SetReal(result, kMake(*world, a, b, v, args));
}

// Reads two neighbouring floats as a point in pixels and returns metres. Callers pass v + 2 to get
// the second point.
b2Vec2 Scaled(const CPhysicsWorld& world, const float* v) { return b2Vec2(v[0] * world.scale, v[1] * world.scale); }

int32_t MakeDistance(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, const float* v, const ScriptValue* args) {
  return w.CreateDistanceJoint(a, b, Scaled(w, v), Scaled(w, v + 2), Arg_GetBool(args, 6));
}
int32_t MakeRope(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, const float* v, const ScriptValue* args) {
  // The maximum length, argument 6, is a distance and gets the scale like the two points.
  return w.CreateRopeJoint(a, b, Scaled(w, v), Scaled(w, v + 2), v[4] * w.scale, Arg_GetBool(args, 7));
}
int32_t MakeRevolute(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, const float* v, const ScriptValue* args) {
  // Only the anchor point is scaled. v[4] is skipped because argument 6 is a flag; v[5] and v[6]
  // are arguments 7 and 8.
  return w.CreateRevoluteJoint(a, b, Scaled(w, v), v[2], v[3], Arg_GetBool(args, 6), v[5], v[6], Arg_GetBool(args, 9),
                               Arg_GetBool(args, 10));
}
int32_t MakePrismatic(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, const float* v, const ScriptValue* args) {
  // The pair v[2], v[3] is a direction and stays unscaled, while the two limits v[4], v[5] are
  // distances along it and are scaled. v[6] is the flag in argument 8, so the motor numbers start
  // at v[7].
  return w.CreatePrismaticJoint(a, b, Scaled(w, v), b2Vec2(v[2], v[3]), v[4] * w.scale, v[5] * w.scale,
                                Arg_GetBool(args, 8), v[7], v[8], Arg_GetBool(args, 11), Arg_GetBool(args, 12));
}
int32_t MakePulley(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, const float* v, const ScriptValue* args) {
  // The two local offsets are taken as metres, unscaled.
  return w.CreatePulleyJoint(a, b, Scaled(w, v), Scaled(w, v + 2), b2Vec2(v[4], v[5]), b2Vec2(v[6], v[7]), v[8],
                             Arg_GetBool(args, 11));
}
int32_t MakeWheel(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, const float* v, const ScriptValue* args) {
  // As with the prismatic joint, the direction is not scaled. v[4] is the flag in argument 6, and
  // the four numbers after it are passed on as given.
  return w.CreateWheelJoint(a, b, Scaled(w, v), b2Vec2(v[2], v[3]), Arg_GetBool(args, 6), v[5], v[6], v[7], v[8],
                            Arg_GetBool(args, 11));
}
int32_t MakeWeld(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, const float* v, const ScriptValue* args) {
  // Three plain numbers follow the scaled anchor, arguments 4 to 6, and the flag is argument 7.
  return w.CreateWeldJoint(a, b, Scaled(w, v), v[2], v[3], v[4], Arg_GetBool(args, 7));
}
int32_t MakeFriction(CPhysicsWorld& w, CPhysicsObject* a, CPhysicsObject* b, const float* v, const ScriptValue* args) {
  return w.CreateFrictionJoint(a, b, Scaled(w, v), v[2], v[3], Arg_GetBool(args, 6));
}

// The message prefixes scripts have always seen, copy-paste slips included.
constexpr const char* kDistancePrefix = "physics_joint_distance_create";
// These prefixes appear only in the missing-body message of JointEnds. Errors about argument
// numbers take their name from the running built-in.
constexpr const char* kRopePrefix = "physics_rope_distance_create";
constexpr const char* kRevolutePrefix = "physics_joint_revolute_create";
constexpr const char* kPrismaticPrefix = "physics_joint_prismatic_create";
constexpr const char* kPulleyPrefix = "physics_joint_pulley_create";
constexpr const char* kGearPrefix = "physics_joint_gear_create";

// Flags are read as numbers too (arguments 2 onwards), so a NaN flag is refused as well.
constexpr BuiltinFunctionBody F_DistanceCreate = F_JointCreate<5, &kDistancePrefix, MakeDistance>;
// The number must equal the row's argument count less the two instances: 8 - 2 = 6 for the rope.
// If it is smaller than the make function needs, that function reads past the end of the array.
constexpr BuiltinFunctionBody F_RopeCreate = F_JointCreate<6, &kRopePrefix, MakeRope>;
constexpr BuiltinFunctionBody F_RevoluteCreate = F_JointCreate<9, &kRevolutePrefix, MakeRevolute>;
constexpr BuiltinFunctionBody F_PrismaticCreate = F_JointCreate<11, &kPrismaticPrefix, MakePrismatic>;
constexpr BuiltinFunctionBody F_PulleyCreate = F_JointCreate<10, &kPulleyPrefix, MakePulley>;
// Wheel, weld and friction creators use the pulley prefix, so a missing body is reported under the
// pulley's name while a bad number is reported under their own.
constexpr BuiltinFunctionBody F_WheelCreate = F_JointCreate<10, &kPulleyPrefix, MakeWheel>;
constexpr BuiltinFunctionBody F_WeldCreate = F_JointCreate<6, &kPulleyPrefix, MakeWeld>;
constexpr BuiltinFunctionBody F_FrictionCreate = F_JointCreate<5, &kPulleyPrefix, MakeFriction>;

// Written out separately from F_JointCreate because arguments 2 and 3 are joint ids to be looked
// up, not numbers for the make function.
void F_GearCreate(ScriptValue& result, CInstance* self, CInstance* other, int, ScriptValue* args) {
  SetReal(result, -1.0);
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* a = nullptr;
  CPhysicsObject* b = nullptr;
  if (!JointEnds(self, other, args, kGearPrefix, &world, &a, &b)) return;
  CPhysicsJoint* const joint1 = PhysicsJoint_Find(Arg_GetInt32(args, 2));
  CPhysicsJoint* const joint2 = PhysicsJoint_Find(Arg_GetInt32(args, 3));
  // One report covers both joints, so the message does not say which of the two ids was wrong.
  if (joint1 == nullptr || joint2 == nullptr) return Report(kNoJoint);
  float ratio = 0.0f;
  if (!Numbers(args, 4, 1, &ratio)) return;
  SetReal(result, world->CreateGearJoint(a, b, joint1, joint2, ratio));
}

// The joint named by argument 0, or null after the report. Ids are looked up globally, so the
// joint need not belong to the current room's world.
CPhysicsJoint* JointOf(const ScriptValue* args) {
  CPhysicsJoint* const joint = PhysicsJoint_Find(Arg_GetInt32(args, 0));
  if (joint == nullptr) Report(kNoJoint);
  return joint;
}

void F_JointEnableMotor(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPhysicsJoint* const joint = JointOf(args)) joint->EnableMotor(Arg_GetBool(args, 1));
}

void F_JointGetValue(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // With an unknown joint the result is not written here and keeps whatever the caller put in it.
  if (CPhysicsJoint* const joint = JointOf(args)) SetReal(result, joint->GetValue(Arg_GetInt32(args, 1)));
}

void F_JointSetValue(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsJoint* const joint = JointOf(args);
  float value = 0.0f;
  if (joint == nullptr || !Numbers(args, 2, 1, &value)) return;
  // The lock is asked of the joint's own world, which may differ from the current room's. The text
  // passed on names the condition that did not hold.
  if (joint->World()->Locked()) return Physics_Refuse("the world is not locked");
  joint->SetValue(Arg_GetInt32(args, 1), value);
}

void F_JointDelete(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = World();
  // The current room must have a world even though the deletion goes to the joint's own world. An
  // id that is not found is then ignored without a report, so deleting twice does no harm.
  if (world == nullptr) return Report(kNoWorld);
  // Ids are global; the joint's own world destroys it.
  if (CPhysicsJoint* const joint = PhysicsJoint_Find(Arg_GetInt32(args, 0))) joint->World()->DeleteJoint(joint->Id());
}

// Compiled code passes every row its count; a shorter call is refused before any argument is read.
template <BuiltinFunctionBody kBody, int kArgs>
void Guarded(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  // Only a short call is refused; extra arguments are let through. The result is not written on
  // refusal, because the default value differs between bodies and is set inside them.
  if (argc < kArgs) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: %d arguments expected, %d given", BuiltinName(), kArgs, argc);
    return Report(text);
  }
  kBody(result, self, other, argc, args);
}

// Each count stands twice in a row, once for Guarded and once for the registrar, and the two must
// be changed together. The two rows without Guarded take no arguments and their bodies read none.
constexpr BuiltinRow kRows[] = {
    {"physics_world_create", Guarded<F_WorldCreate, 1>, 1},
    {"physics_world_gravity", Guarded<F_WorldGravity, 2>, 2},
    {"physics_world_update_speed", Guarded<F_WorldUpdateSpeed, 1>, 1},
    {"physics_world_update_iterations", Guarded<F_WorldUpdateIterations, 1>, 1},
    {"physics_world_draw_debug", Guarded<F_WorldDrawDebug, 1>, 1},
    {"physics_pause_enable", Guarded<F_PauseEnable, 1>, 1},
    {"physics_fixture_create", F_FixtureCreate, 0},
    {"physics_fixture_set_kinematic", Guarded<F_FixtureSetKinematic, 1>, 1},
    {"physics_fixture_set_awake", Guarded<F_FixtureSetAwake, 2>, 2},
    {"physics_fixture_set_density", Guarded<F_FixtureSetDensity, 2>, 2},
    {"physics_fixture_set_restitution", Guarded<F_FixtureSetRestitution, 2>, 2},
    {"physics_fixture_set_friction", Guarded<F_FixtureSetFriction, 2>, 2},
    {"physics_fixture_set_collision_group", Guarded<F_FixtureSetCollisionGroup, 2>, 2},
    {"physics_fixture_set_sensor", Guarded<F_FixtureSetSensor, 2>, 2},
    {"physics_fixture_set_linear_damping", Guarded<F_FixtureSetLinearDamping, 2>, 2},
    {"physics_fixture_set_angular_damping", Guarded<F_FixtureSetAngularDamping, 2>, 2},
    {"physics_fixture_set_circle_shape", Guarded<F_FixtureSetCircleShape, 2>, 2},
    {"physics_fixture_set_box_shape", Guarded<F_FixtureSetBoxShape, 3>, 3},
    {"physics_fixture_set_edge_shape", Guarded<F_FixtureSetEdgeShape, 5>, 5},
    {"physics_fixture_set_polygon_shape", Guarded<F_FixtureSetPolygonShape, 1>, 1},
    {"physics_fixture_set_chain_shape", Guarded<F_FixtureSetChainShape, 2>, 2},
    {"physics_fixture_add_point", Guarded<F_FixtureAddPoint, 3>, 3},
    {"physics_fixture_bind", Guarded<F_FixtureBind, 2>, 2},
    {"physics_fixture_bind_ext", Guarded<F_FixtureBindExt, 4>, 4},
    {"physics_fixture_delete", Guarded<F_FixtureDelete, 1>, 1},
    {"physics_apply_force", Guarded<F_ApplyForce, 4>, 4},
    {"physics_apply_impulse", Guarded<F_ApplyImpulse, 4>, 4},
    {"physics_apply_angular_impulse", Guarded<F_ApplyAngularImpulse, 1>, 1},
    {"physics_apply_local_force", Guarded<F_ApplyLocalForce, 4>, 4},
    {"physics_apply_local_impulse", Guarded<F_ApplyLocalImpulse, 4>, 4},
    {"physics_apply_torque", Guarded<F_ApplyTorque, 1>, 1},
    {"physics_mass_properties", Guarded<F_MassProperties, 4>, 4},
    {"physics_draw_debug", F_DrawDebug, 0},
    {"physics_test_overlap", Guarded<F_TestOverlap, 4>, 4},
    {"physics_remove_fixture", Guarded<F_RemoveFixture, 2>, 2},
    {"physics_get_friction", Guarded<F_GetFriction, 1>, 1},
    {"physics_get_density", Guarded<F_GetDensity, 1>, 1},
    {"physics_get_restitution", Guarded<F_GetRestitution, 1>, 1},
    {"physics_set_friction", Guarded<F_SetFriction, 2>, 2},
    {"physics_set_density", Guarded<F_SetDensity, 2>, 2},
    {"physics_set_restitution", Guarded<F_SetRestitution, 2>, 2},
    {"physics_joint_distance_create", Guarded<F_DistanceCreate, 7>, 7},
    {"physics_joint_rope_create", Guarded<F_RopeCreate, 8>, 8},
    {"physics_joint_revolute_create", Guarded<F_RevoluteCreate, 11>, 11},
    {"physics_joint_prismatic_create", Guarded<F_PrismaticCreate, 13>, 13},
    {"physics_joint_pulley_create", Guarded<F_PulleyCreate, 12>, 12},
    {"physics_joint_wheel_create", Guarded<F_WheelCreate, 12>, 12},
    {"physics_joint_gear_create", Guarded<F_GearCreate, 5>, 5},
    {"physics_joint_weld_create", Guarded<F_WeldCreate, 8>, 8},
    {"physics_joint_friction_create", Guarded<F_FrictionCreate, 7>, 7},
    {"physics_joint_enable_motor", Guarded<F_JointEnableMotor, 2>, 2},
    {"physics_joint_get_value", Guarded<F_JointGetValue, 2>, 2},
    {"physics_joint_set_value", Guarded<F_JointSetValue, 3>, 3},
    {"physics_joint_delete", Guarded<F_JointDelete, 1>, 1},
    {"physics_particle_create", Guarded<F_PhysicsParticleCreate, 8>, 8},
    {"physics_particle_delete", Guarded<F_PhysicsParticleDelete, 1>, 1},
    {"physics_particle_delete_region_circle", Guarded<F_PhysicsParticleDeleteCircle, 3>, 3},
    {"physics_particle_delete_region_box", Guarded<F_PhysicsParticleDeleteBox, 4>, 4},
    {"physics_particle_delete_region_poly", Guarded<F_PhysicsParticleDeletePoly, 1>, 1},
    {"physics_particle_set_flags", Guarded<F_PhysicsParticleSetFlags, 2>, 2},
    {"physics_particle_set_category_flags", Guarded<F_PhysicsParticleSetCategoryFlags, 2>, 2},
    {"physics_particle_draw", Guarded<F_PhysicsParticleDraw, 4>, 4},
    {"physics_particle_draw_ext", Guarded<F_PhysicsParticleDrawExt, 9>, 9},
    {"physics_particle_count", Guarded<F_PhysicsParticleCount, 0>, 0},
    {"physics_particle_get_data", Guarded<F_PhysicsParticleGetData, 2>, 2},
    {"physics_particle_get_data_particle", Guarded<F_PhysicsParticleGetDataParticle, 3>, 3},
    {"physics_particle_group_begin", Guarded<F_PhysicsParticleGroupBegin, 12>, 12},
    {"physics_particle_group_circle", Guarded<F_PhysicsParticleGroupCircle, 2>, 2},
    {"physics_particle_group_box", Guarded<F_PhysicsParticleGroupBox, 3>, 3},
    {"physics_particle_group_polygon", Guarded<F_PhysicsParticleGroupPolygon, 1>, 1},
    {"physics_particle_group_add_point", Guarded<F_PhysicsParticleGroupAddPoint, 3>, 3},
    {"physics_particle_group_end", Guarded<F_PhysicsParticleGroupEnd, 0>, 0},
    {"physics_particle_group_join", Guarded<F_PhysicsParticleGroupJoin, 2>, 2},
    {"physics_particle_group_delete", Guarded<F_PhysicsParticleGroupDelete, 1>, 1},
    {"physics_particle_group_count", Guarded<F_PhysicsParticleGroupCount, 1>, 1},
    {"physics_particle_group_get_data", Guarded<F_PhysicsParticleGroupGetData, 3>, 3},
    {"physics_particle_group_get_mass", Guarded<F_PhysicsParticleGroupMass, 1>, 1},
    {"physics_particle_group_get_inertia", Guarded<F_PhysicsParticleGroupInertia, 1>, 1},
    {"physics_particle_group_get_centre_x", Guarded<F_PhysicsParticleGroupCentreX, 1>, 1},
    {"physics_particle_group_get_centre_y", Guarded<F_PhysicsParticleGroupCentreY, 1>, 1},
    {"physics_particle_group_get_vel_x", Guarded<F_PhysicsParticleGroupVelX, 1>, 1},
    {"physics_particle_group_get_vel_y", Guarded<F_PhysicsParticleGroupVelY, 1>, 1},
    {"physics_particle_group_get_ang_vel", Guarded<F_PhysicsParticleGroupAngVel, 1>, 1},
    {"physics_particle_group_get_x", Guarded<F_PhysicsParticleGroupX, 1>, 1},
    {"physics_particle_group_get_y", Guarded<F_PhysicsParticleGroupY, 1>, 1},
    {"physics_particle_group_get_angle", Guarded<F_PhysicsParticleGroupAngle, 1>, 1},
    {"physics_particle_set_group_flags", Guarded<F_PhysicsParticleSetGroupFlags, 2>, 2},
    {"physics_particle_get_group_flags", Guarded<F_PhysicsParticleGetGroupFlags, 1>, 1},
    {"physics_particle_get_max_count", Guarded<F_PhysicsParticleGetMaxCount, 0>, 0},
    {"physics_particle_get_radius", Guarded<F_PhysicsParticleGetRadius, 0>, 0},
    {"physics_particle_get_density", Guarded<F_PhysicsParticleGetDensity, 0>, 0},
    {"physics_particle_get_damping", Guarded<F_PhysicsParticleGetDamping, 0>, 0},
    {"physics_particle_get_gravity_scale", Guarded<F_PhysicsParticleGetGravityScale, 0>, 0},
    {"physics_particle_set_max_count", Guarded<F_PhysicsParticleSetMaxCount, 1>, 1},
    {"physics_particle_set_radius", Guarded<F_PhysicsParticleSetRadius, 1>, 1},
    {"physics_particle_set_density", Guarded<F_PhysicsParticleSetDensity, 1>, 1},
    {"physics_particle_set_damping", Guarded<F_PhysicsParticleSetDamping, 1>, 1},
    {"physics_particle_set_gravity_scale", Guarded<F_PhysicsParticleSetGravityScale, 1>, 1},
};
// Catches a row lost or added by accident. It does not notice two rows swapped, or a Guarded count
// that differs from the row's own.
static_assert(std::size(kRows) == 98, "the registrar's table has 98 rows");

}  // namespace

// The table has static storage, so it stays valid for as long as the registrar may refer to it.
void InitPhysicsFunctions() { Function_AddRows(kRows); }

// ---- The phy_ variables ----

namespace {

// Steps per second for the per-step speeds: the frame clock's in version-2 mode, else the room's.
float StepsPerSecond() {
  if (GameHeader_Version2Mode()) return static_cast<float>(g_TimingSource.GetFPS());
  // The zero for a missing room never becomes a divisor: the speed variables need a world, and a
  // world is only found through a room.
  return g_RunRoom == nullptr ? 0.0f : static_cast<float>(g_RunRoom->m_speed);
}

// Indexed by the numeric value of PhysicsVariable, so the order must follow that enumeration. A
// name out of step would make PhysicsVariable_Set blame the wrong variable.
constexpr const char* kVariableNames[] = {"phy_rotation",
                                          "phy_position_x",
                                          "phy_position_y",
                                          "phy_angular_velocity",
                                          "phy_linear_velocity_x",
                                          "phy_linear_velocity_y",
                                          "phy_speed_x",
                                          "phy_speed_y",
                                          "phy_angular_damping",
                                          "phy_linear_damping",
                                          "phy_bullet",
                                          "phy_fixed_rotation",
                                          "phy_active",
                                          "phy_mass",
                                          "phy_inertia",
                                          "phy_com_x",
                                          "phy_com_y",
                                          "phy_speed",
                                          "phy_dynamic",
                                          "phy_kinematic",
                                          "phy_sleeping",
                                          "phy_position_xprevious",
                                          "phy_position_yprevious",
                                          "phy_collision_points",
                                          "phy_collision_x",
                                          "phy_collision_y",
                                          "phy_col_normal_x",
                                          "phy_col_normal_y"};

// True for the variables that are lengths or built from lengths, since these need the world's
// scale. Angles, mass, damping and flags can be read from the body alone. Collision variables
// never depend on this, as the getter handles them earlier.
bool NeedsWorld(PhysicsVariable which) {
  switch (which) {
    case PhysicsVariable::PositionX:
    case PhysicsVariable::PositionY:
    case PhysicsVariable::LinearVelocityX:
    case PhysicsVariable::LinearVelocityY:
    case PhysicsVariable::SpeedX:
    case PhysicsVariable::SpeedY:
    case PhysicsVariable::ComX:
    case PhysicsVariable::ComY:
    case PhysicsVariable::Speed:
    case PhysicsVariable::PositionXPrevious:
    case PhysicsVariable::PositionYPrevious:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Returns false, without a report, when the value cannot be supplied; result is then left
// unwritten. Collision values come from the world, the others from the instance's own body.
bool PhysicsVariable_Get(PhysicsVariable which, CInstance* instance, int32_t index, ScriptValue* result) {
  if (instance == nullptr) return false;
  CPhysicsWorld* const world = World();
  // Relies on the enumeration's order: CollisionPoints and whatever follows it must be collision
  // variables. This branch does not ask whether the instance has a body.
  if (which >= PhysicsVariable::CollisionPoints) {
    if (world == nullptr) return false;
    if (which == PhysicsVariable::CollisionPoints) {
      ScriptValue_SetReal(result, world->GetCollisionPointCount(instance));
      return true;
    }
    float x = 0.0f;
    float y = 0.0f;
    const bool point = which == PhysicsVariable::CollisionX || which == PhysicsVariable::CollisionY;
    // Both coordinates are fetched and one is kept below. Here index picks the contact; the other
    // variables ignore it. When the world has no such point, the read fails as a whole.
    if (point ? !world->GetCollisionPoint(instance, index, &x, &y)
              : !world->GetCollisionNormal(instance, index, &x, &y))
      return false;
    ScriptValue_SetReal(result, which == PhysicsVariable::CollisionX || which == PhysicsVariable::NormalX ? x : y);
    return true;
  }
  const CPhysicsObject* const object = instance->m_physicsBody;
  // The physics object can exist without a library body, so both pointers are tested before the
  // dereference below.
  if (object == nullptr || object->Body() == nullptr || (NeedsWorld(which) && world == nullptr)) return false;
  const b2Body& body = *object->Body();
  // The fallback of 1 is never used as a real scale: the variables that divide by it have already
  // been turned away when there is no world.
  const float scale = world != nullptr ? world->scale : 1.0f;
  const float steps = StepsPerSecond();
  const float toDegrees = static_cast<float>(180.0 / kPi);
  double value = 0.0;
  switch (which) {
    case PhysicsVariable::Rotation:
      value = body.GetAngle() * toDegrees;
      break;
    case PhysicsVariable::PositionX:
      // Metres back to pixels: 2 divided by a scale of 0.03125 gives 64.
      value = body.GetPosition().x / scale;
      break;
    case PhysicsVariable::PositionY:
      value = body.GetPosition().y / scale;
      break;
    case PhysicsVariable::AngularVelocity:
      value = body.GetAngularVelocity() * toDegrees;
      break;
    case PhysicsVariable::LinearVelocityX:
      value = body.GetLinearVelocity().x / scale;
      break;
    case PhysicsVariable::LinearVelocityY:
      value = body.GetLinearVelocity().y / scale;
      break;
    case PhysicsVariable::SpeedX:
      // From metres per second to pixels per step: 3 m/s at a scale of 0.1 is 30 pixels per
      // second, which at 30 steps per second is 1.
      value = body.GetLinearVelocity().x / scale / steps;
      break;
    case PhysicsVariable::SpeedY:
      value = body.GetLinearVelocity().y / scale / steps;
      break;
    case PhysicsVariable::AngularDamping:
      value = body.GetAngularDamping();
      break;
    case PhysicsVariable::LinearDamping:
      value = body.GetLinearDamping();
      break;
    case PhysicsVariable::Bullet:
      value = body.IsBullet() ? 1.0 : 0.0;
      break;
    case PhysicsVariable::FixedRotation:
      value = body.IsFixedRotation() ? 1.0 : 0.0;
      break;
    case PhysicsVariable::Active:
      value = body.IsEnabled() ? 1.0 : 0.0;
      break;
    case PhysicsVariable::Mass:
      value = body.GetMass();
      break;
    case PhysicsVariable::Inertia:
      value = body.GetInertia();
      break;
    case PhysicsVariable::ComX:
      value = body.GetWorldCenter().x / scale;
      break;
    case PhysicsVariable::ComY:
      value = body.GetWorldCenter().y / scale;
      break;
    case PhysicsVariable::Speed: {
      const float sx = body.GetLinearVelocity().x / scale / steps;
      const float sy = body.GetLinearVelocity().y / scale / steps;
      // The length of the per-step velocity, so it carries no direction: components 3 and 4 give
      // 5, and so do -3 and 4.
      value = std::sqrt(sx * sx + sy * sy);
      break;
    }
    case PhysicsVariable::Dynamic:
      value = body.GetType() == b2_dynamicBody ? 1.0 : 0.0;
      break;
    case PhysicsVariable::Kinematic:
      value = body.GetType() == b2_kinematicBody ? 1.0 : 0.0;
      break;
    case PhysicsVariable::Sleeping:
      // The sense is turned round: the library stores awake, the variable says sleeping.
      value = body.IsAwake() ? 0.0 : 1.0;
      break;
    case PhysicsVariable::PositionXPrevious:
      value = object->PreviousX() / scale;
      break;
    case PhysicsVariable::PositionYPrevious:
      value = object->PreviousY() / scale;
      break;
    // Values without a case here count as unavailable, so a new enumerator reads as a failure
    // until it is given one.
    default:
      return false;
  }
  ScriptValue_SetReal(result, static_cast<float>(value));
  return true;
}

// True means the assignment was dealt with, which includes a refusal that was reported. False,
// without a report, means there is no body, no world where one is needed, or a variable that
// cannot be written.
bool PhysicsVariable_Set(PhysicsVariable which, CInstance* instance, const ScriptValue* value) {
  if (instance == nullptr || instance->m_physicsBody == nullptr || instance->m_physicsBody->Body() == nullptr)
    return false;
  CPhysicsWorld* const world = World();
  if (NeedsWorld(which) && world == nullptr) return false;
  CPhysicsObject& object = *instance->m_physicsBody;
  b2Body& body = *object.Body();
  const double real = BuiltinValue_Real(value);
  const float v = static_cast<float>(real);
  if (!std::isfinite(real) || !std::isfinite(v)) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: the value is not a finite number", kVariableNames[static_cast<int>(which)]);
    Report(text);
    // Returning true after the report keeps the caller from treating the same assignment as a
    // second failure. The check comes before the switch, so it applies to variables that cannot be
    // written as well.
    return true;
  }
  const float scale = world != nullptr ? world->scale : 1.0f;
  // Only numbers above one half count as true: 1 sets the flag, while 0.5 and -1 clear it.
  const bool flag = real > 0.5;
  switch (which) {
    case PhysicsVariable::Rotation:
      object.SetRotation(v);
      break;
    case PhysicsVariable::PositionX:
      // The library takes both coordinates at once, so the untouched one is read back from the
      // body. It is already in metres and must not be scaled again: at a scale of 0.1, x = 50 is
      // sent as 5 beside the old y.
      object.SetPosition(scale * v, body.GetPosition().y);
      break;
    case PhysicsVariable::PositionY:
      object.SetPosition(body.GetPosition().x, scale * v);
      break;
    case PhysicsVariable::AngularVelocity:
      object.SetAngularVelocity(v);
      break;
    case PhysicsVariable::LinearVelocityX:
      // The other component is kept the same way, so setting x and then y builds up one velocity.
      object.SetLinearVelocity(scale * v, body.GetLinearVelocity().y);
      break;
    case PhysicsVariable::LinearVelocityY:
      object.SetLinearVelocity(body.GetLinearVelocity().x, scale * v);
      break;
    case PhysicsVariable::SpeedX:
      // The reverse of the getter: 1 pixel per step, times a scale of 0.1, times 30 steps per
      // second, is 3 metres per second.
      object.SetLinearVelocity(v * scale * StepsPerSecond(), body.GetLinearVelocity().y);
      break;
    case PhysicsVariable::SpeedY:
      object.SetLinearVelocity(body.GetLinearVelocity().x, v * scale * StepsPerSecond());
      break;
    case PhysicsVariable::AngularDamping:
    case PhysicsVariable::LinearDamping:
      // A negative damping would feed speed into the body instead of taking it out. The refusal
      // leaves the old damping and still counts as handled.
      if (v < 0.0f) {
        Report("phy_linear_damping and phy_angular_damping must not be negative");
      } else if (which == PhysicsVariable::AngularDamping) {
        body.SetAngularDamping(v);
      } else {
        body.SetLinearDamping(v);
      }
      break;
    case PhysicsVariable::Bullet:
      body.SetBullet(flag);
      break;
    case PhysicsVariable::FixedRotation:
      body.SetFixedRotation(flag);
      break;
    case PhysicsVariable::Active:
      // Box2D does not allow a body to be enabled or disabled while its world is locked, because
      // that adds or removes collision data the running step is using.
      if (world != nullptr && world->Locked()) {
        Physics_Refuse("the world is not locked");
      } else {
        body.SetEnabled(flag);
      }
      break;
    // Variables that can only be read end here, such as mass, inertia, the sleeping state and the
    // collision values.
    default:
      return false;
  }
  return true;
}
