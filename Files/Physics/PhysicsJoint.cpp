// Joints between the bodies of two instances, their registry by id, their numbered parameters,
// and the debug views of a world and of one body. Every call that the library would assert on
// is checked first and refused through Physics_Refuse.
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include "Files/Code/Instance.h"
#include "Files/Code/StartupList.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Physics/Particles/PhysicsParticles.h"
#include "Files/Physics/PhysicsWorld.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kToRadians = kPi / 180.0f;
constexpr float kToDegrees = 180.0f / kPi;

// Owns each joint's record through byId and keeps byJoint as the way back from a library pointer.
// The two maps must change together: a byJoint entry without its byId partner would outlive the
// joint it names.
struct Registry {
  std::map<int32_t, std::unique_ptr<CPhysicsJoint>> byId;
  // The id of each library joint that has a record.
  std::unordered_map<const b2Joint*, int32_t> byJoint;
  // Raised before each use, so the first id is 1 and -1 stays free to mean failure. Clear leaves
  // it alone, so an id held from before a clear finds nothing instead of finding a newer joint.
  int32_t lastId = 0;

  void Erase(int32_t id) {
    const auto found = byId.find(id);
    if (found == byId.end()) return;
    // The reverse entry goes first because its key is read from the record, which the next line
    // frees. The library joint itself is not destroyed here; DeleteJoint does that afterwards.
    byJoint.erase(found->second->Joint());
    byId.erase(found);
  }
  void Clear() {
    byJoint.clear();
    byId.clear();
  }
};
// Built on first use, so code that runs during static initialisation can reach it whatever the
// order in which source files are initialised.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The variable exists only for its initialiser, which enters this table in the startup list before
// main runs. Both callbacks empty the registry.
[[maybe_unused]] const bool g_startupListed = Startup_Register(
    StartupSlot::PhysicsTable2, [] { TheRegistry().Clear(); }, PhysicsJoint_Clear);

bool Finite(b2Vec2 v) { return Physics_Finite(v.x) && Physics_Finite(v.y); }

// Sets a motor flag without waking bodies that were asleep (the library wakes both on a change;
// a sleeping body's velocities were zero already, so putting it back to sleep loses nothing).
template <typename Joint>
void SetMotorQuietly(Joint* joint, bool on) {
  b2Body* const a = joint->GetBodyA();
  b2Body* const b = joint->GetBodyB();
  // Read before EnableMotor, because afterwards a body the library has just woken looks the same
  // as one that was awake all along. Only bodies found asleep here are put back to sleep.
  const bool awakeA = a->IsAwake();
  const bool awakeB = b->IsAwake();
  joint->EnableMotor(on);
  if (!awakeA) a->SetAwake(false);
  if (!awakeB) b->SetAwake(false);
}

void WakeBoth(b2Joint* joint) {
  joint->GetBodyA()->SetAwake(true);
  joint->GetBodyB()->SetAwake(true);
}

}  // namespace

// ---- Registry ----

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
  // Gives null for an id that was never issued or whose record has gone. The pointer is borrowed:
  // it holds until the record is erased or the registry cleared, so callers that must remember a
  // joint should keep the id.
  const auto found = TheRegistry().byId.find(id);
  return found == TheRegistry().byId.end() ? nullptr : found->second.get();
}

// Goes from pointer to id to record, so a joint the registry does not know gives null. The pointer
// serves only as a key and is not followed.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  const auto found = TheRegistry().byJoint.find(joint);
  return found == TheRegistry().byJoint.end() ? nullptr : PhysicsJoint_Find(found->second);
}

// Drops the records only. Library joints still in a world stay there and are no longer reachable
// by id.
void PhysicsJoint_Clear() { TheRegistry().Clear(); }

// The library destroys a body's joints with the body: their records go in the same call, so no
// id names freed memory.
void PhysicsJoint_Forget(const b2Joint* joint) {
  // A joint without a record is ignored, so this may be called for every joint a body takes down
  // with it.
  if (CPhysicsJoint* const record = PhysicsJoint_FindByJoint(joint)) TheRegistry().Erase(record->Id());
}

// ---- Creation ----

bool CPhysicsWorld::JointBodies(CPhysicsObject* a, CPhysicsObject* b, bool wake) {
  // The gate each Create method passes before it builds a definition. Missing instances, or
  // instances without a body, give a quiet false, while the later failures are reported through
  // Physics_Refuse. Bodies are woken last, so a call refused in here leaves them as they were.
  if (a == nullptr || b == nullptr || a->Body() == nullptr || b->Body() == nullptr) return false;
  if (a->World() != this || b->World() != this) {
    Physics_Refuse("both bodies belong to the room's world");
    return false;
  }
  if (a->Body() == b->Body()) {
    Physics_Refuse("a joint joins two different bodies");
    return false;
  }
  // The library locks the world while it steps and asserts if a joint is created then, for
  // instance from a contact callback.
  if (m_world->IsLocked()) {
    Physics_Refuse("the world is not locked");
    return false;
  }
  if (wake) {
    a->Body()->SetAwake(true);
    b->Body()->SetAwake(true);
  }
  return true;
}

// The last step of every Create method: it makes the library joint, gives it the next id and
// enters it in both maps. It checks nothing itself, so the definition must be valid and
// JointBodies must have passed.
CPhysicsJoint* CPhysicsWorld::CreateJoint(const b2JointDef* def, JointKind kind) {
  Registry& registry = TheRegistry();
  b2Joint* const joint = m_world->CreateJoint(def);
  auto record = std::make_unique<CPhysicsJoint>(this, joint, ++registry.lastId, kind);
  // The raw pointer is taken before the record moves into the map. Moving a unique_ptr does not
  // move the object it owns, so the pointer stays good for the caller.
  CPhysicsJoint* const raw = record.get();
  registry.byJoint.emplace(joint, raw->Id());
  registry.byId.emplace(raw->Id(), std::move(record));
  return raw;
}

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                           bool collide) {
  if (!Finite(anchorA) || !Finite(anchorB)) {
    Physics_Refuse("joint anchors are finite");
    return -1;
  }
  if (!JointBodies(a, b, true)) return -1;
  b2DistanceJointDef def;
  // Turns the two world anchors into body-local ones and takes the present distance between them
  // as the joint's length: anchors at (0, 0) and (3, 4) give a length of 5.
  def.Initialize(a->Body(), b->Body(), anchorA, anchorB);
  def.collideConnected = collide;
  CPhysicsJoint* const joint = CreateJoint(&def, JointKind::Distance);
  // Has to follow creation, since it works on the finished joint. It sets the length limits and
  // the spring from the record's frequency and damping ratio.
  joint->ApplySpring();
  return joint->Id();
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                       float maxLength, bool collide) {
  if (!Finite(anchorA) || !Finite(anchorB) || !Physics_Finite(maxLength)) {
    Physics_Refuse("joint anchors and lengths are finite");
    return -1;
  }
  if (!JointBodies(a, b, true)) return -1;
  b2DistanceJointDef def;
  // The anchors arrive as world points, while the definition stores them in each body's own frame.
  // Initialize would do this conversion, but it is not used here, so it is done by hand.
  def.bodyA = a->Body();
  def.bodyB = b->Body();
  def.localAnchorA = a->Body()->GetLocalPoint(anchorA);
  def.localAnchorB = b->Body()->GetLocalPoint(anchorB);
  // A rope holds its bodies no farther apart than its length and lets them come closer.
  def.minLength = 0.0f;
  def.maxLength = maxLength;
  // With no stiffness this rest length exerts no pull; only maxLength acts on the bodies.
  def.length = maxLength;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  // The Rope kind keeps this joint apart from Distance although both are b2DistanceJoint
  // underneath. ApplySpring skips ropes, so their minimum length is never raised to make them
  // rigid.
  return CreateJoint(&def, JointKind::Rope)->Id();
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float lowerDegrees,
                                           float upperDegrees, bool limit, float maxMotorTorque, float motorSpeed,
                                           bool motor, bool collide) {
  if (!Finite(anchor)) {
    Physics_Refuse("joint anchors are finite");
    return -1;
  }
  // Written as a negated comparison so that a NaN limit is refused too: every comparison with NaN
  // is false. Equal limits pass and hold the joint at one angle.
  if (!(lowerDegrees <= upperDegrees)) {
    Physics_Refuse("the lower angle limit is not above the upper");
    return -1;
  }
  if (!JointBodies(a, b, true)) return -1;
  b2RevoluteJointDef def;
  // The bodies' present relative angle becomes the joint's zero, so the limits count from the pose
  // at creation. Limits of -45 and 45 degrees become about -0.785 and 0.785 radians either side of
  // it.
  def.Initialize(a->Body(), b->Body(), anchor);
  def.enableLimit = limit;
  def.lowerAngle = lowerDegrees * kToRadians;
  def.upperAngle = upperDegrees * kToRadians;
  def.enableMotor = motor;
  // Passed on in the library's radians per second; only the two limits are converted from degrees.
  def.motorSpeed = motorSpeed;
  def.maxMotorTorque = maxMotorTorque;
  def.collideConnected = collide;
  return CreateJoint(&def, JointKind::Revolute)->Id();
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis,
                                            float lower, float upper, bool limit, float maxMotorForce, float motorSpeed,
                                            bool motor, bool collide) {
  // The library normalises the axis, and a vector shorter than b2_epsilon has no usable direction.
  // The length test comes after the finite tests, so it only sees real numbers.
  if (!Finite(anchor) || !Finite(axis) || axis.Length() < b2_epsilon) {
    Physics_Refuse("joint anchors are finite and the axis has a length");
    return -1;
  }
  if (!(lower <= upper)) {
    Physics_Refuse("the lower translation is not above the upper");
    return -1;
  }
  if (!JointBodies(a, b, true)) return -1;
  b2PrismaticJointDef def;
  def.Initialize(a->Body(), b->Body(), anchor, axis);
  def.enableLimit = limit;
  // Both limits are in metres as the library takes them, measured along the axis from the pose at
  // creation. No world scale is applied.
  def.lowerTranslation = lower;
  def.upperTranslation = upper;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return CreateJoint(&def, JointKind::Prismatic)->Id();
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 groundA, b2Vec2 groundB,
                                         b2Vec2 localA, b2Vec2 localB, float ratio, bool collide) {
  if (!Finite(groundA) || !Finite(groundB) || !Finite(localA) || !Finite(localB)) {
    Physics_Refuse("joint anchors are finite");
    return -1;
  }
  // The library divides by the ratio when it solves the pulley and asserts that it is above
  // b2_epsilon. The negated test refuses NaN as well.
  if (!(ratio > b2_epsilon) || !Physics_Finite(ratio)) {
    Physics_Refuse("the pulley ratio is above 1.19e-7");
    return -1;
  }
  if (!JointBodies(a, b, true)) return -1;
  // These anchors arrive in body coordinates, unlike those of the other joints, and are turned
  // into world points to measure the ropes. That needs valid bodies, so this test follows
  // JointBodies, and a pulley refused below has already woken both of them.
  const b2Vec2 anchorA = a->Body()->GetWorldPoint(localA);
  const b2Vec2 anchorB = b->Body()->GetWorldPoint(localB);
  // The library divides by both rope lengths: an anchor on its ground anchor has none.
  if (b2Distance(anchorA, groundA) < b2_linearSlop || b2Distance(anchorB, groundB) < b2_linearSlop) {
    Physics_Refuse("each pulley anchor is apart from its ground anchor");
    return -1;
  }
  b2PulleyJointDef def;
  // Stores both rope lengths as they are now. The joint then keeps lengthA + ratio * lengthB
  // constant: with lengths 4 and 3 and ratio 2 the total is 10, so drawing B in by 1 lets A out by
  // 2.
  def.Initialize(a->Body(), b->Body(), groundA, groundB, anchorA, anchorB, ratio);
  def.collideConnected = collide;
  return CreateJoint(&def, JointKind::Pulley)->Id();
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, bool motor,
                                        float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                                        bool collide) {
  if (!Finite(anchor) || !Finite(axis) || axis.Length() < b2_epsilon) {
    Physics_Refuse("joint anchors are finite and the axis has a length");
    return -1;
  }
  if (!JointBodies(a, b, true)) return -1;
  b2WheelJointDef def;
  def.Initialize(a->Body(), b->Body(), anchor, axis);
  def.enableMotor = motor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.collideConnected = collide;
  CPhysicsJoint* const joint = CreateJoint(&def, JointKind::Wheel);
  // The spring settings live on the record because the library joint keeps only stiffness and
  // damping. They must be set before ApplySpring, which derives those two from them.
  joint->frequency = frequency;
  joint->dampingRatio = dampingRatio;
  joint->ApplySpring();
  return joint->Id();
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float referenceDegrees,
                                       float frequency, float dampingRatio, bool collide) {
  if (!Finite(anchor)) {
    Physics_Refuse("joint anchors are finite");
    return -1;
  }
  if (!JointBodies(a, b, true)) return -1;
  b2WeldJointDef def;
  def.Initialize(a->Body(), b->Body(), anchor);
  // Replaces the angle that Initialize took from the bodies' present pose, so the weld pulls them
  // to the requested angle. The sign is turned over: 90 degrees is stored as about -1.571 radians.
  def.referenceAngle = -referenceDegrees * kToRadians;
  def.collideConnected = collide;
  CPhysicsJoint* const joint = CreateJoint(&def, JointKind::Weld);
  joint->frequency = frequency;
  joint->dampingRatio = dampingRatio;
  joint->ApplySpring();
  return joint->Id();
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float maxForce,
                                           float maxTorque, bool collide) {
  if (!Finite(anchor)) {
    Physics_Refuse("joint anchors are finite");
    return -1;
  }
  // The negated comparisons refuse NaN and negative values, and isfinite refuses infinity. The
  // library asserts on all of these.
  if (!(maxForce >= 0.0f) || !(maxTorque >= 0.0f) || !std::isfinite(maxForce) || !std::isfinite(maxTorque)) {
    Physics_Refuse("the maximum force and torque are finite and not negative");
    return -1;
  }
  if (!JointBodies(a, b, true)) return -1;
  b2FrictionJointDef def;
  def.Initialize(a->Body(), b->Body(), anchor);
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return CreateJoint(&def, JointKind::Friction)->Id();
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                       CPhysicsJoint* joint2, float ratio) {
  // The library can gear only revolute and prismatic joints. Anything else, a null record
  // included, gives -1 without a report.
  const auto geared = [](const CPhysicsJoint* j) {
    return j != nullptr && (j->Kind() == JointKind::Revolute || j->Kind() == JointKind::Prismatic);
  };
  if (!geared(joint1) || !geared(joint2)) return -1;
  if (!std::isfinite(ratio)) {
    Physics_Refuse("the gear ratio is finite");
    return -1;
  }
  if (joint1 == joint2 || joint1->World() != this || joint2->World() != this) {
    Physics_Refuse("a gear joins two different joints of the room's world");
    return -1;
  }
  if (!JointBodies(a, b, false)) return -1;
  a->Body()->SetAwake(true);
  b->Body()->SetAwake(true);
  b2GearJointDef def;
  def.bodyA = a->Body();
  def.bodyB = b->Body();
  def.collideConnected = false;
  // The gear keeps these two pointers for its whole life, which is why DeleteJoint removes a gear
  // before either joint it is built on.
  def.joint1 = joint1->Joint();
  def.joint2 = joint2->Joint();
  def.ratio = ratio;
  return CreateJoint(&def, JointKind::Gear)->Id();
}

// ---- Deletion ----

bool CPhysicsWorld::DeleteJoint(int32_t id) {
  CPhysicsJoint* const record = PhysicsJoint_Find(id);
  if (record == nullptr) return false;
  if (m_world->IsLocked()) {
    Physics_Refuse("the world is not locked");
    return false;
  }
  b2Joint* const joint = record->Joint();
  // A gear keeps pointers to its two joints: it goes before either of them.
  if (record->Kind() == JointKind::Revolute || record->Kind() == JointKind::Prismatic) {
    // The ids are gathered first because DeleteJoint erases from the map this loop walks, which
    // would invalidate the iterator. The recursion goes one level deep, since a gear is neither
    // revolute nor prismatic and so looks for no gears of its own.
    std::vector<int32_t> gears;
    for (const auto& [gearId, other] : TheRegistry().byId) {
      if (other->Kind() != JointKind::Gear) continue;
      auto* const gear = static_cast<b2GearJoint*>(other->Joint());
      if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) gears.push_back(gearId);
    }
    for (const int32_t gear : gears) DeleteJoint(gear);
  }
  // Read before Erase, which frees the record. The record goes before the library joint, so no id
  // ever leads to a destroyed joint. Erasing gears above does not disturb this record, as map
  // nodes stay in place.
  CPhysicsWorld* const world = record->World();
  TheRegistry().Erase(id);
  world->m_world->DestroyJoint(joint);
  return true;
}

void CPhysicsWorld::DestroyAllJoints() {
  // A locked world cannot destroy joints: their records go, the joints with the world.
  if (m_world->IsLocked()) {
    // Forget touches the registry alone, so the library's list stays intact and can be walked by
    // its next pointers.
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext())
      PhysicsJoint_Forget(joint);
    return;
  }
  // Takes the head of the list afresh each time. One DeleteJoint may remove several joints, gears
  // included, so a saved next pointer could already be freed.
  while (b2Joint* const joint = m_world->GetJointList()) {
    if (CPhysicsJoint* const record = PhysicsJoint_FindByJoint(joint)) {
      if (DeleteJoint(record->Id())) continue;
      // A joint that could not be deleted is still at the head of the list, so going on would loop
      // forever.
      return;
    }
    // Joints without a record go straight to the library; nothing in the registry needs undoing
    // for them.
    m_world->DestroyJoint(joint);
  }
}

// ---- Values ----

void CPhysicsJoint::ApplySpring() {
  b2Body* const a = m_joint->GetBodyA();
  b2Body* const b = m_joint->GetBodyB();
  float stiffness = 0.0f;
  float damping = 0.0f;
  switch (m_kind) {
    case JointKind::Distance: {
      auto* const joint = static_cast<b2DistanceJoint*>(m_joint);
      b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
      const float length = joint->GetLength();
      // The upper limit is opened first because the library clamps a new minimum to the current
      // maximum. Lengthening a rigid joint from 2 to 5 without this would leave the minimum at 2,
      // and the joint would slide between 2 and 5.
      joint->SetMaxLength(FLT_MAX);
      if (frequency > 0.0f) {
        joint->SetMinLength(0.0f);
      } else {
        // Equal limits make the joint a rigid rod. With a frequency above zero the limits stay
        // open instead, and the spring alone pulls towards the length.
        joint->SetMinLength(length);
        joint->SetMaxLength(length);
      }
      // The frequency is squared on the way to stiffness, so a negative one would come out as a
      // positive spring. It is treated as rigid, the same as zero.
      joint->SetStiffness(frequency > 0.0f ? stiffness : 0.0f);
      joint->SetDamping(frequency > 0.0f ? damping : 0.0f);
      break;
    }
    case JointKind::Wheel:
      b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
      static_cast<b2WheelJoint*>(m_joint)->SetStiffness(stiffness);
      static_cast<b2WheelJoint*>(m_joint)->SetDamping(damping);
      break;
    case JointKind::Weld:
      // An angular spring: it uses the bodies' rotational inertia where the wheel and distance
      // joints use mass. Zero stiffness leaves the weld's angle rigid.
      b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
      static_cast<b2WeldJoint*>(m_joint)->SetStiffness(stiffness);
      static_cast<b2WeldJoint*>(m_joint)->SetDamping(damping);
      break;
    default:
      break;
  }
}

// Kinds without a motor ignore the call. The flag alone does not wake a sleeping pair; setting the
// motor speed through SetValue does.
void CPhysicsJoint::EnableMotor(bool on) {
  switch (m_kind) {
    case JointKind::Revolute:
      return SetMotorQuietly(static_cast<b2RevoluteJoint*>(m_joint), on);
    case JointKind::Prismatic:
      return SetMotorQuietly(static_cast<b2PrismaticJoint*>(m_joint), on);
    case JointKind::Wheel:
      return SetMotorQuietly(static_cast<b2WheelJoint*>(m_joint), on);
    default:
      return;
  }
}

// Reads a numbered parameter. One that does not apply to this kind of joint, or an unknown number,
// gives 0, so a 0 does not show whether the parameter exists. Positions and lengths are divided by
// the world's scale: with a scale of 0.1, 3.2 metres reads as 32. Speeds, forces and torques are
// returned in library units.
float CPhysicsJoint::GetValue(int32_t parameter) const {
  const float scale = m_world->scale;
  // Where the library wants the inverse step the engine has always passed 1 / update speed;
  // scripts are tuned to the numbers that gives.
  const float inverseStep = 1.0f / static_cast<float>(m_world->updateSpeed);
  // Each pointer is both the typed view of the joint and the test for its kind: it is null unless
  // the kind matches, which also keeps the static_cast valid.
  const auto* const revolute = m_kind == JointKind::Revolute ? static_cast<const b2RevoluteJoint*>(m_joint) : nullptr;
  const auto* const prismatic =
      m_kind == JointKind::Prismatic ? static_cast<const b2PrismaticJoint*>(m_joint) : nullptr;
  const auto* const wheel = m_kind == JointKind::Wheel ? static_cast<const b2WheelJoint*>(m_joint) : nullptr;
  const auto* const distance = m_kind == JointKind::Distance || m_kind == JointKind::Rope
                                   ? static_cast<const b2DistanceJoint*>(m_joint)
                                   : nullptr;
  switch (parameter) {
    case 0:
      return m_joint->GetAnchorA().x / scale;
    case 1:
      return m_joint->GetAnchorA().y / scale;
    case 2:
      return m_joint->GetAnchorB().x / scale;
    case 3:
      return m_joint->GetAnchorB().y / scale;
    case 4:
      return m_joint->GetReactionForce(inverseStep).x;
    case 5:
      return m_joint->GetReactionForce(inverseStep).y;
    case 6:
      return m_joint->GetReactionTorque(inverseStep);
    case 7:
      return revolute != nullptr    ? revolute->GetMotorSpeed()
             : prismatic != nullptr ? prismatic->GetMotorSpeed()
             : wheel != nullptr     ? wheel->GetMotorSpeed()
                                    : 0.0f;
    case 8:
      // In radians, while the limits at 19 and 20 are in degrees. A weld gives its stored
      // reference angle, so one created with 90 degrees reads about -1.571.
      if (revolute != nullptr) return revolute->GetJointAngle();
      return m_kind == JointKind::Weld ? static_cast<const b2WeldJoint*>(m_joint)->GetReferenceAngle() : 0.0f;
    case 9:
      return revolute != nullptr ? revolute->GetMotorTorque(inverseStep)
             : wheel != nullptr  ? wheel->GetMotorTorque(inverseStep)
                                 : 0.0f;
    case 10:
      return revolute != nullptr ? revolute->GetMaxMotorTorque() : wheel != nullptr ? wheel->GetMaxMotorTorque() : 0.0f;
    case 11:
      return prismatic != nullptr ? prismatic->GetJointTranslation() / scale
             : wheel != nullptr   ? wheel->GetJointTranslation() / scale
                                  : 0.0f;
    case 12:
      return prismatic != nullptr ? prismatic->GetJointSpeed() : wheel != nullptr ? wheel->GetJointLinearSpeed() : 0.0f;
    case 13:
      return prismatic != nullptr ? prismatic->GetMotorForce(inverseStep) : 0.0f;
    case 14:
      return prismatic != nullptr ? prismatic->GetMaxMotorForce() : 0.0f;
    case 15:
      if (m_kind == JointKind::Distance) return distance->GetLength() / scale;
      // The rope length stored when the pulley was made, not the present distance from body to
      // ground anchor.
      return m_kind == JointKind::Pulley ? static_cast<const b2PulleyJoint*>(m_joint)->GetLengthA() / scale : 0.0f;
    case 16:
      return m_kind == JointKind::Pulley ? static_cast<const b2PulleyJoint*>(m_joint)->GetLengthB() / scale : 0.0f;
    case 17:
    case 18:
      if (m_kind != JointKind::Distance && m_kind != JointKind::Wheel && m_kind != JointKind::Weld) return 0.0f;
      // Answered from the record, as the library joint holds only the stiffness and damping
      // derived from these two.
      return parameter == 17 ? dampingRatio : frequency;
    case 19:
      return revolute != nullptr ? revolute->GetLowerLimit() * kToDegrees : 0.0f;
    case 20:
      return revolute != nullptr ? revolute->GetUpperLimit() * kToDegrees : 0.0f;
    case 21:
      return revolute != nullptr && revolute->IsLimitEnabled() ? 1.0f : 0.0f;
    case 22:
      return m_kind == JointKind::Rope ? distance->GetMaxLength() / scale : 0.0f;
    case 23:
      return m_kind == JointKind::Friction ? static_cast<const b2FrictionJoint*>(m_joint)->GetMaxTorque() : 0.0f;
    case 24:
      return m_kind == JointKind::Friction ? static_cast<const b2FrictionJoint*>(m_joint)->GetMaxForce() : 0.0f;
    default:
      return 0.0f;
  }
}

// Writes a numbered parameter. Numbers that can only be read, such as the anchors and reaction
// forces, fall to the default and are ignored, as are those that do not suit the kind of joint.
void CPhysicsJoint::SetValue(int32_t parameter, float value) {
  if (!std::isfinite(value)) {
    Physics_Refuse("joint values are finite");
    return;
  }
  auto* const revolute = m_kind == JointKind::Revolute ? static_cast<b2RevoluteJoint*>(m_joint) : nullptr;
  auto* const prismatic = m_kind == JointKind::Prismatic ? static_cast<b2PrismaticJoint*>(m_joint) : nullptr;
  auto* const wheel = m_kind == JointKind::Wheel ? static_cast<b2WheelJoint*>(m_joint) : nullptr;
  switch (parameter) {
    case 7:
      if (revolute == nullptr && prismatic == nullptr && wheel == nullptr) return;
      // Wakes the bodies even if the speed is unchanged, so that writing it again still sets a
      // resting pair in motion.
      WakeBoth(m_joint);
      if (revolute != nullptr) revolute->SetMotorSpeed(value);
      if (prismatic != nullptr) prismatic->SetMotorSpeed(value);
      if (wheel != nullptr) wheel->SetMotorSpeed(value);
      return;
    case 10:
      if (revolute != nullptr) revolute->SetMaxMotorTorque(value);
      if (wheel != nullptr) wheel->SetMaxMotorTorque(value);
      return;
    case 14:
      if (prismatic != nullptr) prismatic->SetMaxMotorForce(value);
      return;
    case 15:
      // Metres as given: the value is not scaled (reading it back divides by the scale).
      if (m_kind != JointKind::Distance) return;
      static_cast<b2DistanceJoint*>(m_joint)->SetLength(value);
      // The length limits and spring are set up again around the new length; a rigid joint would
      // otherwise keep its old limits.
      return ApplySpring();
    case 17:
    case 18:
      if (m_kind != JointKind::Distance && m_kind != JointKind::Wheel && m_kind != JointKind::Weld) return;
      (parameter == 17 ? dampingRatio : frequency) = value;
      return ApplySpring();
    case 19:
    case 20: {
      if (revolute == nullptr) return;
      // The limit that is not being written keeps its present value, and the pair is checked as a
      // whole because the library asserts on reversed limits. To move a range from 0..90 to
      // 120..180, write the upper limit first: a lower limit of 120 against 90 is refused.
      const float lower = parameter == 19 ? value * kToRadians : revolute->GetLowerLimit();
      const float upper = parameter == 20 ? value * kToRadians : revolute->GetUpperLimit();
      if (!(lower <= upper)) return Physics_Refuse("the lower angle limit is not above the upper");
      return revolute->SetLimits(lower, upper);
    }
    case 21:
      // Any value above one half switches the limit on, matching the 1 or 0 that GetValue returns.
      if (revolute != nullptr) revolute->EnableLimit(value > 0.5f);
      return;
    case 22:
      // Stored in metres as given, while GetValue divides by the scale: with a scale of 0.1,
      // writing 5 reads back as 50.
      if (m_kind == JointKind::Rope) static_cast<b2DistanceJoint*>(m_joint)->SetMaxLength(value);
      return;
    case 23:
    case 24: {
      if (m_kind != JointKind::Friction) return;
      if (!(value >= 0.0f)) return Physics_Refuse("the maximum force and torque are finite and not negative");
      auto* const friction = static_cast<b2FrictionJoint*>(m_joint);
      if (parameter == 23) {
        friction->SetMaxTorque(value);
      } else {
        friction->SetMaxForce(value);
      }
      return;
    }
    default:
      return;
  }
}

// ---- Debug drawing ----

uint32_t PhysicsDebug_Colour(const b2Color& colour) {
  // Scales a channel by 256, drops the fraction and keeps the low eight bits: 0.5 becomes 128, and
  // 0.9 becomes 230.
  const auto byte = [](float c) { return static_cast<int32_t>(static_cast<int64_t>(c * 256.0f) & 0xFF); };
  return Colour_MakeRGB(byte(colour.r), byte(colour.g), byte(colour.b));
}

// The factor from the library's metres to room units, which the drawing methods below apply to
// every coordinate: a scale of 0.1 gives 10.
float CPhysicsDebugRender::K() const { return static_cast<float>(1.0 / static_cast<double>(m_world->scale)); }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  const float k = K();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& p = vertices[i];
    // The remainder brings the last vertex back to the first and closes the outline.
    const b2Vec2& q = vertices[(i + 1) % count];
    GR_Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  if (count < 3) return;
  GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  const float k = K();
  // Fills the shape as a fan of triangles round vertex 0, so four vertices give 0-1-2 and 0-2-3.
  // This needs a convex outline, which the library's polygons have.
  for (int32 i = 1; i + 1 < count; ++i) {
    GR_Draw_Triangle(vertices[0].x * k, vertices[0].y * k, vertices[i].x * k, vertices[i].y * k, vertices[i + 1].x * k,
                     vertices[i + 1].y * k, false);
  }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
  GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  const float k = K();
  GR_Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
                  true);
}

// The unnamed argument is the circle's axis. It is not drawn, so a solid circle does not show its
// rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
  GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  const float k = K();
  GR_Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
                  false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  const float k = K();
  GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform) {
  // In metres, so the axes grow with the factor: at 10 room units to the metre each is 4 long. The
  // x axis is red and the y axis blue.
  constexpr float kAxis = 0.4f;
  const float k = K();
  const b2Vec2 p = transform.p;
  const b2Vec2 x = p + kAxis * transform.q.GetXAxis();
  const b2Vec2 y = p + kAxis * transform.q.GetYAxis();
  GR_Draw_SetColour(Colour_MakeRGB(255, 0, 0));
  GR_Draw_Line(p.x * k, p.y * k, x.x * k, x.y * k);
  GR_Draw_SetColour(Colour_MakeRGB(0, 0, 255));
  GR_Draw_Line(p.x * k, p.y * k, y.x * k, y.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  const float k = K();
  // The size is already in drawing units, so only the centre is scaled. A point of size 5 at 100
  // runs from 97.5 to 101.5.
  const float half = 0.5f * size;
  // A filled rectangle covers its far edge pixels: the square ends one pixel short of them.
  GR_Draw_Rectangle(p.x * k - half, p.y * k - half, p.x * k + half - 1.0f, p.y * k + half - 1.0f, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours,
                                        int32 count) {
  const float k = K();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& c = centres[i];
    GR_Draw_SetColour(Colour_MakeRGB(colours[i].r, colours[i].g, colours[i].b));
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, true);
  }
}

void CPhysicsWorld::DebugDraw(uint32_t flags) {
  uint32 library = 0;
  // The caller's bits are translated one by one because the library numbers its own differently: 4
  // asks for centres of mass, which is 16 in the library, and 8 asks for bounding boxes, which is
  // 4 there. Flags of 5 therefore become 17. Bits with no line here are ignored.
  if ((flags & 1u) != 0) library |= b2Draw::e_shapeBit;
  if ((flags & 2u) != 0) library |= b2Draw::e_jointBit;
  if ((flags & 4u) != 0) library |= b2Draw::e_centerOfMassBit;
  if ((flags & 8u) != 0) library |= b2Draw::e_aabbBit;
  if ((flags & 64u) != 0) library |= b2Draw::e_pairBit;
  if (m_world->IsLocked()) return Physics_Refuse("the world is not locked");
  m_debug->SetFlags(library);
  m_world->SetDebugDraw(m_debug.get());
  if (library != 0) m_world->DebugDraw();
  // The particles are kept outside the library's world, so its DebugDraw does not reach them. They
  // are drawn here whenever shapes are asked for.
  if ((library & b2Draw::e_shapeBit) != 0) {
    m_debug->DrawParticles(m_particles->Positions(), m_particles->radius, m_particles->Colours(), m_particles->Count());
  }
  // The world keeps its pointer to this renderer, so the flags are cleared to leave nothing
  // selected between calls.
  m_debug->SetFlags(0);
}

// Draws one body's fixtures and joints in whatever colour is current. The factor k turns metres
// into room units, as K() does for the world view. Shapes other than circles and polygons are
// passed over.
void CPhysicsObject::DebugDraw(float k) const {
  if (m_body == nullptr) return;
  const b2Vec2 at = m_body->GetPosition();
  const float c = std::cos(m_body->GetAngle());
  const float s = std::sin(m_body->GetAngle());
  for (const b2Fixture* fixture = m_body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    const b2Shape* const shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      const float r = shape->m_radius;
      GR_Draw_Ellipse((at.x - r) * k, (at.y - r) * k, (at.x + r) * k, (at.y + r) * k, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* const polygon = static_cast<const b2PolygonShape*>(shape);
      // Rotates a vertex from the body's frame, moves it to the body's position, then scales. With
      // the body at (2, 3) turned by 90 degrees and k of 10, vertex (1, 0) lands on (20, 40).
      const auto place = [&](const b2Vec2& v) {
        return b2Vec2((v.x * c - v.y * s + at.x) * k, (v.x * s + v.y * c + at.y) * k);
      };
      for (int32 i = 0; i < polygon->m_count; ++i) {
        const b2Vec2 p = place(polygon->m_vertices[i]);
        const b2Vec2 q = place(polygon->m_vertices[(i + 1) % polygon->m_count]);
        GR_Draw_Line(p.x, p.y, q.x, q.y);
      }
    }
  }
  // The library lists a joint with both of its bodies, so drawing each of the two draws the
  // joint's marks twice.
  for (const b2JointEdge* edge = m_body->GetJointList(); edge != nullptr; edge = edge->next) {
    b2Joint* const joint = edge->joint;
    const b2Vec2 a = k * joint->GetAnchorA();
    switch (joint->GetType()) {
      case e_revoluteJoint:
        // The arms are offset after scaling, so the cross stays 4 units wide at any world scale.
        GR_Draw_Line(a.x - 2.0f, a.y - 2.0f, a.x + 2.0f, a.y + 2.0f);
        GR_Draw_Line(a.x - 2.0f, a.y + 2.0f, a.x + 2.0f, a.y - 2.0f);
        break;
      case e_prismaticJoint:
        GR_Draw_Line(a.x, a.y, at.x * k, at.y * k);
        break;
      // Ropes come here too, being b2DistanceJoint in the library.
      case e_distanceJoint: {
        const b2Vec2 b = k * joint->GetAnchorB();
        GR_Draw_Line(a.x, a.y, b.x, b.y);
        break;
      }
      case e_pulleyJoint: {
        const auto* const pulley = static_cast<const b2PulleyJoint*>(joint);
        // A pulley has one rope for each body, and only the side belonging to this body is drawn,
        // along with the line between the ground anchors. Drawing both bodies completes the
        // picture.
        const bool isA = joint->GetBodyA() == m_body;
        const b2Vec2 mine = k * (isA ? joint->GetAnchorA() : joint->GetAnchorB());
        const b2Vec2 ground = k * (isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB());
        const b2Vec2 groundA = k * pulley->GetGroundAnchorA();
        const b2Vec2 groundB = k * pulley->GetGroundAnchorB();
        GR_Draw_Line(mine.x, mine.y, ground.x, ground.y);
        GR_Draw_Line(groundA.x, groundA.y, groundB.x, groundB.y);
        break;
      }
      default:
        break;
    }
  }
}
