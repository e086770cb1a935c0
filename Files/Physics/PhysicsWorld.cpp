// A room's physics world: the library world, its step in place of the motion pass, the bodies of
// instances, collision categories and the contact stack.
#include "Files/Physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Physics/Particles/PhysicsParticles.h"
#include "Files/Physics/PhysicsState.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"

namespace {

// pi as the single-precision constant, widened.
constexpr double kPi = static_cast<double>(3.1415927f);
constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherEndOfPath = 8;
constexpr int kProfilerWorldUpdate = 6;
// Beyond this many metres single-precision areas and inertias overflow.
constexpr float kMaxMetres = 1.0e6f;

// The pointer is the one CreateBody stored in the body definition. It says nothing about whether
// the instance still uses this body, which is what BoundInstance checks.
CInstance* InstanceOf(b2Body* body) {
  return body == nullptr ? nullptr : reinterpret_cast<CInstance*>(body->GetUserData().pointer);
}

// The body's instance when that instance's physics object is this body's.
CInstance* BoundInstance(b2Body* body) {
  CInstance* const instance = InstanceOf(body);
  if (instance == nullptr || instance->m_physicsBody == nullptr || instance->m_physicsBody->Body() != body)
    return nullptr;
  return instance;
}

// Null for a fixture made without a part; the filter and AddContact both test for that and ignore
// such a fixture.
PhysicsFixturePart* PartOf(b2Fixture* fixture) {
  return reinterpret_cast<PhysicsFixturePart*>(fixture->GetUserData().pointer);
}

// Turns the vector by an angle in radians, so (2, 0) at a quarter turn becomes (0, 2). A zero
// vector skips the trigonometry.
b2Vec2 Rotated(float x, float y, float angle) {
  if (x == 0.0f && y == 0.0f) return b2Vec2(x, y);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return b2Vec2(x * c - y * s, x * s + y * c);
}

// Mass, inertia and centre are tested separately because each can overflow on its own; inertia
// also grows with the square of distance.
bool MassFinite(const b2Body* body) {
  return std::isfinite(body->GetMass()) && std::isfinite(body->GetInertia()) &&
         std::isfinite(body->GetLocalCenter().x) && std::isfinite(body->GetLocalCenter().y);
}

// Partners of an object in the collision pair list's order.
std::vector<int32_t> Partners(int32_t objectIndex) {
  // A pair matches from either side: for object 3, the pairs (3, 5) and (7, 3) give 5 and 7. An
  // object paired with itself appears as its own partner.
  int32_t count = 0;
  const CollisionPair* const pairs = ObjectLists_CollisionPairs(&count);
  std::vector<int32_t> partners;
  for (int32_t p = 0; p < count; ++p) {
    int32_t partner = -1;
    if (pairs[p].firstIndex == objectIndex) {
      partner = pairs[p].secondIndex;
    } else if (pairs[p].secondIndex == objectIndex) {
      partner = pairs[p].firstIndex;
    }
    if (partner != -1) partners.push_back(partner);
  }
  return partners;
}

// A profiler mark open for the scope, only while the profiler runs.
class CProfilerMark {
 public:
  // The running state is sampled once, so push and pop stay matched even if the profiler starts or
  // stops inside the scope.
  CProfilerMark() : m_active(Profiler::IsRunning()) {
    if (m_active) Profiler::Push(Profiler::kEngineScope, kProfilerWorldUpdate);
  }
  ~CProfilerMark() {
    if (m_active) Profiler::Pop();
  }
  // A copy would pop the same mark a second time.
  CProfilerMark(const CProfilerMark&) = delete;
  CProfilerMark& operator=(const CProfilerMark&) = delete;

 private:
  bool m_active;
};

}  // namespace

// Stricter than plain finiteness: a value of 2.0e6 is finite but fails here, as do NaN and both
// infinities.
bool Physics_Finite(float value) { return std::isfinite(value) && std::fabs(value) <= kMaxMetres; }

// A reference to the shared record's member, so an observer set through either name is the one
// Update calls.
std::function<void(float)>& CPhysicsWorld::s_stepObserver = Physics_State().stepObserver;

// ---- Library callbacks ----

class CPhysicsWorld::Listener : public b2ContactListener {
 public:
  explicit Listener(CPhysicsWorld* world) : m_world(world) {}
  void BeginContact(b2Contact* contact) override {
    // The solver skips sensors, so they never reach PostSolve. Their contact is recorded here
    // once, when the overlap begins, while a solid contact is recorded again on each step that
    // solves it.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->AddContact(contact);
  }
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_world->AddContact(contact); }

 private:
  CPhysicsWorld* m_world;
};

// The group rule first (an equal non-zero group: positive always meets, negative never), then
// the engine's 32-bit category and mask words.
class CPhysicsWorld::Filter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override {
    const PhysicsFixturePart* const a = PartOf(fixtureA);
    const PhysicsFixturePart* const b = PartOf(fixtureB);
    // A fixture without a part carries no words to compare, so it meets nothing.
    if (a == nullptr || b == nullptr) return false;
    // Two fixtures in group 3 meet and two in group -3 do not. Groups 3 and -3 differ, so that
    // pair falls through to the words.
    if (a->group == b->group && a->group != 0) return a->group > 0;
    // Both sides must accept. Category 1 with mask 2 meets category 2 with mask 1; if either mask
    // lacked the other's bit, they would pass through each other.
    return (a->mask & b->category) != 0 && (a->category & b->mask) != 0;
  }
};

// A body destroyed by the library takes its joints with it: their records go in the same call.
class CPhysicsWorld::Goodbye : public b2DestructionListener {
 public:
  void SayGoodbye(b2Joint* joint) override { PhysicsJoint_Forget(joint); }
  void SayGoodbye(b2Fixture*) override {}
};

// ---- World ----

CPhysicsWorld::CPhysicsWorld(float worldScale, int32_t speed) : scale(worldScale), updateSpeed(speed) {
  m_world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
  Init();
}

// Copies the settings and gravity only. The new world starts unpaused and empty, with no bodies,
// contacts or category slots taken from the source.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : scale(source.scale), updateSpeed(source.updateSpeed), iterations(source.iterations) {
  m_world = std::make_unique<b2World>(source.m_world->GetGravity());
  Init();
}

// Shared by both constructors and needs m_world to exist already. The library world keeps plain
// pointers to the listener, filter and destruction listener, so these members must live as long as
// it can call them.
void CPhysicsWorld::Init() {
  m_particles = std::make_unique<CPhysicsParticles>(m_world.get());
  paused = false;
  m_current = nullptr;
  m_currentA = nullptr;
  m_currentB = nullptr;
  m_listener = std::make_unique<Listener>(this);
  m_filter = std::make_unique<Filter>();
  m_goodbye = std::make_unique<Goodbye>();
  m_debug = std::make_unique<CPhysicsDebugRender>(this);
  m_world->SetDestructionListener(m_goodbye.get());
  m_world->SetContactListener(m_listener.get());
  m_world->SetContactFilter(m_filter.get());
  m_contacts.reserve(10);
  for (CategorySlot& slot : m_categories) slot = CategorySlot{};
}

CPhysicsWorld::~CPhysicsWorld() {
  // From here on no contact callback reaches the listener while the world is taken apart.
  m_world->SetContactListener(nullptr);
  // No record outlives its library joint.
  DestroyAllJoints();
  // The instances keep no pointer into a world that goes: their objects go first, their bodies
  // with the library world.
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* const instance = BoundInstance(body);
    if (instance == nullptr) continue;
    CPhysicsObject* const object = instance->m_physicsBody;
    // With m_body null, DestroyBody returns at once for this object, so deleting it cannot remove
    // a body from the list being walked.
    object->m_body = nullptr;
    instance->m_physicsBody = nullptr;
    delete object;
  }
  // The particles were built on a plain pointer to the library world, so they go before it.
  m_particles.reset();
  m_world.reset();
}

void CPhysicsWorld::SetGravity(float gx, float gy) {
  m_world->SetGravity(b2Vec2(gx, gy));
  if (gx == 0.0f && gy == 0.0f) return;
  // The library does not move sleeping bodies, so without this wake they would ignore the new
  // gravity. Zero gravity gives them no reason to move and returns above.
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
  }
}

void CPhysicsWorld::Update(int32_t roomSpeed, bool pushPaths) {
  const CProfilerMark mark;
  // Guards the division by roomSpeed below.
  if (roomSpeed <= 0) return;
  // Paths advance before the pause check, so instances on paths keep moving while the simulation
  // is paused.
  if (pushPaths) UpdatePaths();
  if (paused) return;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    // Must run before the first step, while the bodies still hold their positions from before this
    // update.
    if (CInstance* const instance = BoundInstance(body)) instance->m_physicsBody->StorePrevious();
  }
  // The number of library steps in one room step, fractions included. At updateSpeed 60 and
  // roomSpeed 40 it is 1.5: one step of 1/60 s and one of 1/120 s, together 1/40 s.
  float steps = static_cast<float>(updateSpeed) / static_cast<float>(roomSpeed);
  const float dt = 1.0f / static_cast<float>(updateSpeed);
  // An updateSpeed of zero makes dt infinite; no step is taken then.
  if (!std::isfinite(dt)) steps = 0.0f;
  while (steps > 0.0f) {
    // The last pass covers what is left, which may be a whole step or only part of one.
    const float length = steps > 1.0f ? dt : steps * dt;
    if (s_stepObserver) s_stepObserver(length);
    m_world->Step(length, iterations, iterations);
    m_particles->Step(length, m_world->GetGravity());
    steps -= 1.0f;
  }
  // Forces never carry over into the next update, even when no step ran.
  m_world->ClearForces();
  // Instances take their new positions first, so collision events see where the step left them.
  // The events run after stepping has ended, when the library world is unlocked and bodies may be
  // created or destroyed.
  UpdateInstances();
  HandleContacts();
}

void CPhysicsWorld::UpdatePaths() {
  if (g_RunRoom == nullptr) return;
  for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr;) {
    // Read before the path advances and its event runs, so the walk does not depend on this
    // instance's link afterwards.
    CInstance* const next = instance->m_roomNext;
    if (instance->m_pathIndex >= 0) {
      if (instance->AdvancePath()) Perform_Event(instance, instance, kEventOther, kOtherEndOfPath);
      // Fetched after the event, which may have changed or removed the physics object. Dynamic
      // bodies are left alone below because the simulation moves them, not the path.
      CPhysicsObject* const object = instance->m_physicsBody;
      if (object != nullptr && object->World() == this && object->Body() != nullptr &&
          object->Body()->GetType() != b2_dynamicBody) {
        object->SetPosition(instance->m_x * scale, instance->m_y * scale);
      }
    }
    instance = next;
  }
}

void CPhysicsWorld::UpdateInstances() {
  // Converts metres back to room units. With a scale of 0.1, a body at x = 32 with an unrotated
  // offset of 5 puts its instance at 325.
  const float inverse = 1.0f / scale;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* const instance = BoundInstance(body);
    if (instance == nullptr) continue;
    const CPhysicsObject& object = *instance->m_physicsBody;
    const float angle = body->GetAngle();
    const b2Vec2 offset = Rotated(object.OffsetX(), object.OffsetY(), angle);
    instance->m_x = body->GetPosition().x * inverse + offset.x;
    instance->m_y = body->GetPosition().y * inverse + offset.y;
    // Body angles are radians and run opposite to image angles in degrees, so a quarter turn of
    // pi/2 becomes -90. CreateBody applies the reverse conversion.
    instance->ChangeImageAngle(static_cast<float>(-angle * 180.0 / kPi));
    // Position and angle have both changed, so the cached box and the collision system's record of
    // the instance are out of date.
    instance->MarkBoxDirty();
    Collision_SetDirty(instance);
  }
}

// ---- Bodies ----

int32_t CPhysicsWorld::CreateBody(const CPhysicsFixture& def, CInstance* instance, float offsetX, float offsetY) {
  // Returns the new fixture's id, or -1 when nothing was attached. The instance's first fixture
  // also creates its body; later ones join the existing body.
  if (instance == nullptr) return -1;
  std::vector<std::unique_ptr<b2Shape>> shapes = def.MakeShapes(instance);
  if (shapes.empty()) return -1;
  // The library cannot create bodies or fixtures in the middle of a step.
  if (m_world->IsLocked()) {
    Physics_Refuse("the world is not locked");
    return -1;
  }
  if (!std::isfinite(def.density) || def.density < 0.0f || !std::isfinite(def.friction) || def.friction < 0.0f ||
      !std::isfinite(def.restitution)) {
    Physics_Refuse("density and friction are finite and not negative, restitution finite");
    return -1;
  }
  // A slot of -1 means the object has no collision partners or no slot was free. Its words are
  // then zero, and it can only meet others through a shared positive group.
  const int32_t slot = AssignCategory(instance->m_objectIndex);
  auto part = std::make_unique<PhysicsFixturePart>();
  part->category = slot < 0 ? 0u : m_categories[slot].category;
  part->mask = slot < 0 ? 0u : m_categories[slot].mask;
  part->group = def.group;

  b2FixtureDef fixtureDef;
  fixtureDef.friction = def.friction;
  fixtureDef.restitution = def.restitution;
  fixtureDef.density = def.density;
  fixtureDef.isSensor = def.sensor;
  fixtureDef.filter.groupIndex = def.group;
  // The fixtures keep this plain pointer. Moving the unique_ptr into the object later does not
  // move the part itself, so the pointer stays valid.
  fixtureDef.userData.pointer = reinterpret_cast<uintptr_t>(part.get());
  // One part may own several library fixtures, one for each shape. The library clones each shape,
  // so the local ones can go when this call returns.
  const auto attach = [&](b2Body* body) {
    part->body = body;
    for (const auto& shape : shapes) {
      fixtureDef.shape = shape.get();
      part->fixtures.push_back(body->CreateFixture(&fixtureDef));
    }
  };
  std::vector<const b2Shape*> added;
  for (const auto& shape : shapes) added.push_back(shape.get());

  // An instance has at most one physics object, so one belonging to another world is destroyed
  // before this world gives it a body.
  if (instance->m_physicsBody != nullptr && instance->m_physicsBody->World() != this) PhysicsObject_Destroy(instance);
  if (CPhysicsObject* const object = instance->m_physicsBody) {
    // Tested before attaching, so a refusal leaves the existing body as it was. The definition's
    // damping, body type and offset play no part on this path.
    if (!Physics_MassStaysFinite(object->Body(), nullptr, 0.0f, added, def.density)) {
      Physics_Refuse("the body's mass and inertia are finite");
      return -1;
    }
    attach(object->Body());
    return object->AddFixture(std::move(part));
  }

  b2BodyDef bodyDef;
  const float angle = static_cast<float>(-instance->m_imageAngle * kPi / 180.0);
  const b2Vec2 offset = Rotated(offsetX, offsetY, angle);
  // Positive density always gives a dynamic body, even with the kinematic flag set; the flag only
  // decides between kinematic and static at zero density.
  bodyDef.type = def.density > 0.0f ? b2_dynamicBody : def.kinematic ? b2_kinematicBody : b2_staticBody;
  bodyDef.angle = angle;
  // The inverse of UpdateInstances: the offset comes off in room units before scaling. An instance
  // at 325 with offset 5 and scale 0.1 gives 32.
  bodyDef.position = b2Vec2((instance->m_x - offset.x) * scale, (instance->m_y - offset.y) * scale);
  bodyDef.linearDamping = def.linearDamping;
  bodyDef.angularDamping = def.angularDamping;
  bodyDef.allowSleep = true;
  bodyDef.awake = def.awake;
  bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  if (!Physics_Finite(bodyDef.position.x) || !Physics_Finite(bodyDef.position.y) || !std::isfinite(angle)) {
    Physics_Refuse("body position and angle are finite");
    return -1;
  }
  // The negated comparisons also reject NaN, for which every ordering test is false.
  if (!(def.linearDamping >= 0.0f) || !(def.angularDamping >= 0.0f) || !std::isfinite(def.linearDamping) ||
      !std::isfinite(def.angularDamping)) {
    Physics_Refuse("body dampings are finite and not negative");
    return -1;
  }
  b2Body* const body = m_world->CreateBody(&bodyDef);
  attach(body);
  // Here the mass is known only once the fixtures are attached, so a failure takes the whole body
  // back out. The part is still owned locally and is freed on return.
  if (!MassFinite(body)) {
    m_world->DestroyBody(body);
    Physics_Refuse("the body's mass and inertia are finite");
    return -1;
  }
  instance->m_physicsBody = new CPhysicsObject(this, body, slot, offsetX, offsetY);
  const int32_t id = instance->m_physicsBody->AddFixture(std::move(part));
  // Assigning the category may have widened other slots' masks, so bodies already in the world
  // need their words renewed. The new body is included because it is now bound to its instance.
  RefreshFilters();
  return id;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  if (object == nullptr || object->m_body == nullptr) return;
  if (m_world->IsLocked()) {
    Physics_Refuse("the world is not locked");
    return;
  }
  // Entries still on the contact stack point at these parts, so they are cleared before the parts
  // can go.
  for (const auto& part : object->m_parts) ForgetFixture(part.get());
  // The body's joints go through the registry first, so a gear over one of them goes before it.
  while (b2JointEdge* const edge = object->m_body->GetJointList()) {
    // Stops when a joint has no record or cannot be deleted, since the loop would otherwise meet
    // the same first joint forever. Joints left over go with the body, through Goodbye.
    CPhysicsJoint* const record = PhysicsJoint_FindByJoint(edge->joint);
    if (record == nullptr || !DeleteJoint(record->Id())) break;
  }
  m_world->DestroyBody(object->m_body);
  object->m_body = nullptr;
}

bool CPhysicsWorld::TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle) const {
  if (self == nullptr || other == nullptr || self->m_physicsBody == nullptr || other->m_physicsBody == nullptr)
    return false;
  b2Body* const a = self->m_physicsBody->Body();
  b2Body* const b = other->m_physicsBody->Body();
  if (a == nullptr || b == nullptr) return false;
  // Tests self as if it stood at this position and angle, in the library's metres and radians,
  // without moving its body. The other body is tested where it is.
  const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
  const b2Transform there = b->GetTransform();
  for (b2Fixture* fa = a->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
    for (b2Fixture* fb = b->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, there)) return true;
    }
  }
  return false;
}

// ---- Categories ----

int32_t CPhysicsWorld::FindCategoryOwner(int32_t objectIndex, size_t partnerCount) const {
  // Climbs to the highest ancestor reached while the partner count stays the same, so a family can
  // share one slot. If C, its parent B and B's parent A have 2, 2 and 3 partners, C's owner is B.
  // The depth limit ends the climb on a parent cycle.
  int32_t current = objectIndex;
  for (int depth = 0; depth < 64; ++depth) {
    const CObjectResource* const object = Object_Data(current);
    if (object == nullptr || object->m_parentIndex < 0 || !Object_Exists(object->m_parentIndex)) break;
    if (Partners(object->m_parentIndex).size() != partnerCount) break;
    current = object->m_parentIndex;
  }
  return current;
}

int32_t CPhysicsWorld::GetCategorySlot(int32_t owner) {
  for (int k = 0; k < kCategorySlots; ++k) {
    if (m_categories[k].objectIndex == owner) return k;
  }
  for (int k = 0; k < kCategorySlots; ++k) {
    if (m_categories[k].objectIndex != -1) continue;
    // Each slot owns one bit: slot 3 has category 8. The mask starts empty and is filled by
    // AssignCategory.
    m_categories[k] = CategorySlot{owner, 1u << k, 0u};
    return k;
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                "collision overheads where possible.",
                Object_Name(owner));
  Error_Report(text, false);
  return -1;
}

int32_t CPhysicsWorld::AssignCategory(int32_t objectIndex) {
  const std::vector<int32_t> partners = Partners(objectIndex);
  if (partners.empty()) return -1;
  const int32_t slot = GetCategorySlot(FindCategoryOwner(objectIndex, partners.size()));
  if (slot < 0) return -1;
  // Links are written both ways because the filter needs both masks to agree: slots 0 and 2 gain
  // mask bits 4 and 1. A partner owning no slot yet adds nothing now. Bits are only ever added.
  for (const int32_t partner : partners) {
    for (int k = 0; k < kCategorySlots; ++k) {
      if (m_categories[k].objectIndex != partner) continue;
      m_categories[slot].mask |= m_categories[k].category;
      m_categories[k].mask |= m_categories[slot].category;
    }
  }
  return slot;
}

void CPhysicsWorld::RefreshFilters() {
  // The walk only ever copies a slot's words into its fixtures: with no slot's words changed
  // since the last walk it would change nothing, and making a world would cost a walk a body.
  bool changed = false;
  for (int k = 0; k < kCategorySlots; ++k) {
    if (m_categories[k].category == m_filteredCategories[k].category &&
        m_categories[k].mask == m_filteredCategories[k].mask)
      continue;
    changed = true;
    m_filteredCategories[k] = m_categories[k];
  }
  if (!changed) return;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* const instance = BoundInstance(body);
    if (instance == nullptr) continue;
    const int32_t slot = instance->m_physicsBody->CategorySlot();
    if (slot < 0) continue;
    // Only a fixture whose words changed is refiltered: a refilter touches its broad-phase
    // proxies, which the next step then searches again.
    for (const auto& part : instance->m_physicsBody->Fixtures()) {
      if (part->category == m_categories[slot].category && part->mask == m_categories[slot].mask) continue;
      part->category = m_categories[slot].category;
      part->mask = m_categories[slot].mask;
      // The words are written first because refiltering makes the library ask the filter again,
      // and the filter reads them from the part.
      for (b2Fixture* fixture : part->fixtures) fixture->Refilter();
    }
  }
}

// ---- Contacts ----

b2WorldManifold CPhysicsWorld::ContactManifold::World() const {
  // Works from the transforms and radii saved when the contact was recorded, so the result does
  // not depend on where the bodies are now or whether they still exist.
  b2WorldManifold world;
  world.Initialize(&manifold, transformA, radiusA, transformB, radiusB);
  return world;
}

// Looks up a pair of parts in an open-addressed hash table. It returns the index of the pair's
// entry, or claims a cell for the given index and returns -1. After -1 the caller must append that
// entry at once, or the cell would name an entry that does not exist.
int32_t CPhysicsWorld::FindOrClaim(const void* low, const void* high, int32_t index) {
  // Kept at most half full: grown (and refilled from the entries) before that.
  if (m_pairSlots.size() < 2 * (m_contacts.size() + 1)) {
    // Sizes stay powers of two so that the mask can replace a remainder. The first use makes 64
    // cells; with 32 entries waiting, 64 is below 66 and the table grows to 256.
    size_t size = 64;
    while (size < 4 * (m_contacts.size() + 1)) size *= 2;
    m_pairSlots.assign(size, PairSlot{});
    const size_t mask = m_pairSlots.size() - 1;
    for (size_t i = 0; i < m_contacts.size(); ++i) {
      const ContactEntry& e = m_contacts[i];
      const void* const l = std::min<const void*>(e.a, e.b);
      const void* const h = std::max<const void*>(e.a, e.b);
      size_t at = (std::hash<const void*>()(l) * 31u ^ std::hash<const void*>()(h)) & mask;
      while (m_pairSlots[at].index >= 0) at = (at + 1) & mask;
      m_pairSlots[at] = PairSlot{l, h, static_cast<int32_t>(i)};
    }
  }
  const size_t mask = m_pairSlots.size() - 1;
  size_t at = (std::hash<const void*>()(low) * 31u ^ std::hash<const void*>()(high)) & mask;
  // Linear probing. It ends because the table always has empty cells.
  for (;; at = (at + 1) & mask) {
    PairSlot& slot = m_pairSlots[at];
    if (slot.index < 0) {
      slot = PairSlot{low, high, index};
      return -1;
    }
    if (slot.low == low && slot.high == high) return slot.index;
  }
}

// Keyed by part, not by library fixture, so all shapes and steps that bring the same two parts
// together share one entry and lead to one pair of events.
void CPhysicsWorld::AddContact(b2Contact* contact) {
  b2Fixture* const fixtureA = contact->GetFixtureA();
  b2Fixture* const fixtureB = contact->GetFixtureB();
  const PhysicsFixturePart* const a = PartOf(fixtureA);
  const PhysicsFixturePart* const b = PartOf(fixtureB);
  if (a == nullptr || b == nullptr) return;
  // Copied by value because the library goes on updating the contact and moving the bodies after
  // this callback.
  const ContactManifold manifold{*contact->GetManifold(), fixtureA->GetBody()->GetTransform(),
                                 fixtureB->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                                 fixtureB->GetShape()->m_radius};
  const int32_t found =
      FindOrClaim(std::min<const void*>(a, b), std::max<const void*>(a, b), static_cast<int32_t>(m_contacts.size()));
  if (found < 0) {
    ContactEntry& entry = m_contacts.emplace_back();
    entry.a = a;
    entry.b = b;
    entry.count = 1;
    entry.manifolds[0] = manifold;
    return;
  }
  ContactEntry& entry = m_contacts[static_cast<size_t>(found)];
  // Further manifolds for a full entry are dropped with a warning; those already stored are kept.
  if (entry.count >= kMaxManifolds) {
    g_RunnerLog->Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  entry.manifolds[entry.count++] = manifold;
}

void CPhysicsWorld::HandleContacts() {
  // The table's indices refer to entries about to be popped. Its size is kept for the next update.
  if (!m_pairSlots.empty()) std::fill(m_pairSlots.begin(), m_pairSlots.end(), PairSlot{});
  // The last entry first, taken off the stack before its events run: a fixture that A's event
  // removes is forgotten in the entries still waiting, while this pair's B still gets its event.
  while (!m_contacts.empty()) {
    // A copy, because m_current points at it during the events and the stack may change under
    // them.
    const ContactEntry entry = m_contacts.back();
    m_contacts.pop_back();
    CInstance* const a = entry.a != nullptr ? InstanceOf(entry.a->body) : nullptr;
    CInstance* const b = entry.b != nullptr ? InstanceOf(entry.b->body) : nullptr;
    // A side cleared by ForgetFixture ends up here, and the pair gets no events.
    if (a == nullptr || b == nullptr) continue;
    // The collision queries answer only while these pointers are set, that is, inside the two
    // events below.
    m_current = &entry;
    m_currentA = a;
    m_currentB = b;
    Perform_Event(a, b, EVENT_COLLISION, b->m_objectIndex);
    Perform_Event(b, a, EVENT_COLLISION, a->m_objectIndex);
    m_current = nullptr;
    m_currentA = nullptr;
    m_currentB = nullptr;
  }
}

void CPhysicsWorld::ForgetFixture(const PhysicsFixturePart* part) {
  // Sides are nulled and the entries left in place, so the indices held in the pair table stay
  // right.
  for (ContactEntry& entry : m_contacts) {
    if (entry.a == part) entry.a = nullptr;
    if (entry.b == part) entry.b = nullptr;
  }
}

const CPhysicsWorld::ContactEntry* CPhysicsWorld::CurrentFor(const CInstance* instance) const {
  if (m_current == nullptr || instance == nullptr) return nullptr;
  return instance == m_currentA || instance == m_currentB ? m_current : nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  const ContactEntry* const entry = CurrentFor(instance);
  if (entry == nullptr) return 0;
  int32_t points = 0;
  // Sums over all manifolds of the pair: two holding 2 and 1 points give 3.
  for (int m = 0; m < entry->count; ++m) points += entry->manifolds[m].manifold.pointCount;
  return points;
}

// Turns a flat point index into a manifold and a point within it. With manifolds of 2 and 1
// points, index 2 is point 0 of manifold 1. It reads m_current unchecked, so callers test
// CurrentFor first.
bool CPhysicsWorld::FindPoint(int32_t index, int* manifold, int* point) const {
  if (index < 0) return false;
  int32_t before = 0;
  for (int m = 0; m < m_current->count; ++m) {
    const int32_t here = m_current->manifolds[m].manifold.pointCount;
    if (before + here > index) {
      *manifold = m;
      *point = index - before;
      return true;
    }
    before += here;
  }
  return false;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
  int m = 0;
  int p = 0;
  if (CurrentFor(instance) == nullptr || !FindPoint(index, &m, &p)) return false;
  // Contact points are in metres and are returned in room units. On failure x and y are left
  // untouched.
  const float inverse = 1.0f / scale;
  const b2WorldManifold world = m_current->manifolds[m].World();
  *x = world.points[p].x * inverse;
  *y = world.points[p].y * inverse;
  return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* nx, float* ny) const {
  int m = 0;
  int p = 0;
  if (CurrentFor(instance) == nullptr || !FindPoint(index, &m, &p)) return false;
  // The normal is a unit direction, so it is not scaled. It runs from fixture A to fixture B
  // whichever instance asks, and points of the same manifold share it.
  const b2WorldManifold world = m_current->manifolds[m].World();
  *nx = world.normal.x;
  *ny = world.normal.y;
  return true;
}
