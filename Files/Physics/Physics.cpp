// The refusal hook and the body of an instance (CPhysicsObject): the operations behind the force,
// mass and fixture built-ins and the phy_ variables.
#include "Files/Physics/Physics.h"

#include <cmath>
#include <cstdio>

#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Physics/PhysicsState.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Runner/Error.h"

namespace {

// Single-precision pi widened to double, so a half turn narrows back to the float pi the library
// works with: 180 degrees gives 3.1415927 radians.
constexpr double kPi = static_cast<double>(3.1415927f);

// The hook's text: the check, a space and an empty detail, cut to 1024 bytes.
void ReportThroughHook(const char* check) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s %s", check, "");
  Error_Report(text, false);
}

// The world is locked while it steps, for instance inside contact callbacks, and the library
// asserts on changes such as moving a body then. Callers just return on false, as the refusal has
// been reported here.
bool LibraryUnlocked(const b2Body* body) {
  if (!body->GetWorld()->IsLocked()) return true;
  Physics_Refuse("the world is not locked");
  return false;
}

}  // namespace

PhysicsState& Physics_State() {
  static PhysicsState state;
  return state;
}

void Physics_SetAssertHandler() { Physics_State().hookInstalled = true; }

// The text names the condition that should have held, not the failure. Nothing is thrown, so the
// caller must leave out the library call itself.
void Physics_Refuse(const char* check) {
  if (Physics_State().hookInstalled) {
    ReportThroughHook(check);
  } else {
    g_RunnerLog->Output("Physics: refused a call that fails the check: %s\n", check);
  }
}

// Totals the body as it would be after a change, without touching it: fixtures of the changed part
// count at the new density, the others at their own, then the added shapes. With areas 3 and 4 at
// density 1, changing the first to 2 gives a mass of 10.
bool Physics_MassStaysFinite(b2Body* body, const PhysicsFixturePart* changed, float changedDensity,
                             const std::vector<const b2Shape*>& added, float addedDensity) {
  float mass = 0.0f;
  float inertia = 0.0f;
  b2Vec2 centre(0.0f, 0.0f);
  const auto add = [&](const b2Shape* shape, float density) {
    if (density == 0.0f) return;
    b2MassData data;
    shape->ComputeMass(&data, density);
    mass += data.mass;
    centre += data.mass * data.center;
    inertia += data.I;
  };
  for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    // The null test matters when no part is changed: a fixture without user data would otherwise
    // equal the null argument and take changedDensity.
    const auto* const part = reinterpret_cast<const PhysicsFixturePart*>(fixture->GetUserData().pointer);
    add(fixture->GetShape(), part != nullptr && part == changed ? changedDensity : fixture->GetDensity());
  }
  for (const b2Shape* shape : added) add(shape, addedDensity);
  // A finite sum can still overflow once divided by a tiny mass: 1e30 / 1e-10 is beyond a float.
  // Without positive mass there is no division.
  return std::isfinite(mass) && std::isfinite(inertia) && std::isfinite(centre.x) && std::isfinite(centre.y) &&
         (mass <= 0.0f || (std::isfinite(centre.x / mass) && std::isfinite(centre.y / mass)));
}

// ---- CPhysicsObject ----

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX, float offsetY)
    : m_world(world),
      m_body(body),
      m_offsetX(offsetX),
      m_offsetY(offsetY),
      m_previousX(body->GetPosition().x),
      m_previousY(body->GetPosition().y),
      m_categorySlot(categorySlot) {}

CPhysicsObject::~CPhysicsObject() {
  // Its fixtures leave the contact stack before the body goes, so later entries are skipped.
  if (m_body != nullptr) m_world->DestroyBody(this);
}

void CPhysicsObject::StorePrevious() {
  m_previousX = m_body->GetPosition().x;
  m_previousY = m_body->GetPosition().y;
}

int32_t CPhysicsObject::AddFixture(std::unique_ptr<PhysicsFixturePart> part) {
  const int32_t id = m_nextId++;
  part->id = id;
  m_parts.push_back(std::move(part));
  return id;
}

PhysicsFixturePart* CPhysicsObject::FindFixture(int32_t id) const {
  for (const auto& part : m_parts) {
    if (part->id == id) return part.get();
  }
  return nullptr;
}

void CPhysicsObject::Wake() { m_body->SetAwake(true); }

void CPhysicsObject::SetPosition(float x, float y) {
  if (!Physics_Finite(x) || !Physics_Finite(y)) return Physics_Refuse("body position is finite");
  if (!LibraryUnlocked(m_body)) return;
  // Setting the transform does not wake a sleeping body, hence the call after it; the angle is
  // passed back unchanged.
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  Wake();
}

void CPhysicsObject::SetRotation(float degrees) {
  const float angle = static_cast<float>(degrees * kPi / 180.0);
  if (!std::isfinite(angle)) return Physics_Refuse("body angle is finite");
  if (!LibraryUnlocked(m_body)) return;
  m_body->SetTransform(m_body->GetPosition(), angle);
  Wake();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!Physics_Finite(vx) || !Physics_Finite(vy)) return Physics_Refuse("body velocity is finite");
  if (!LibraryUnlocked(m_body)) return;
  const b2Vec2 v(vx, vy);
  // A static body ignores velocity, so a non-zero one turns it kinematic first; zero leaves it
  // static. The type change needs an unlocked world; SetAngularVelocity makes none and leaves
  // static bodies as they are.
  if (v.LengthSquared() > 0.0f && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
  if (m_body->GetType() != b2_staticBody) m_body->SetLinearVelocity(v);
  Wake();
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  const float omega = static_cast<float>(degreesPerSecond * kPi / 180.0);
  if (!std::isfinite(omega)) return Physics_Refuse("body angular velocity is finite");
  if (m_body->GetType() != b2_staticBody) m_body->SetAngularVelocity(omega);
  Wake();
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  m_body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  m_body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

// The point is turned and moved by the body's transform, the force only turned. For a body at (5,
// 0) turned 90 degrees, point (1, 0) becomes (5, 1) and force (10, 0) becomes (0, 10).
void CPhysicsObject::ApplyLocalForce(float lx, float ly, float fx, float fy) {
  const b2Vec2 point = m_body->GetWorldPoint(b2Vec2(lx, ly));
  const b2Vec2 force = m_body->GetWorldVector(b2Vec2(fx, fy));
  ApplyForce(point.x, point.y, force.x, force.y);
}

void CPhysicsObject::ApplyLocalImpulse(float lx, float ly, float ix, float iy) {
  const b2Vec2 point = m_body->GetWorldPoint(b2Vec2(lx, ly));
  const b2Vec2 impulse = m_body->GetWorldVector(b2Vec2(ix, iy));
  ApplyImpulse(point.x, point.y, impulse.x, impulse.y);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia) {
  if (!std::isfinite(mass) || !Physics_Finite(centreX) || !Physics_Finite(centreY) || !std::isfinite(inertia))
    return Physics_Refuse("mass data is finite");
  if (!LibraryUnlocked(m_body)) return;
  const b2Vec2 centre(centreX, centreY);
  // The library keeps a mass of 1 for a mass that is not positive, and needs the inertia about
  // the origin to exceed the centre's share.
  const float kept = mass > 0.0f ? mass : 1.0f;
  // The library stores inertia about the centre of mass: the given value less mass times squared
  // centre distance. Mass 2 and centre (3, 0) take 18, so 18 is refused and 20 leaves 2. Other
  // body types, fixed rotation and zero inertia skip that subtraction.
  if (m_body->GetType() == b2_dynamicBody && !m_body->IsFixedRotation() && inertia > 0.0f &&
      !(inertia - kept * b2Dot(centre, centre) > 0.0f))
    return Physics_Refuse("inertia above mass times the squared centre distance");
  b2MassData data;
  data.mass = mass;
  data.center = centre;
  data.I = inertia;
  // On a dynamic body these figures last until the library recomputes mass from the fixtures, as
  // SetFixtureDensity and RemoveFixture make it do.
  m_body->SetMassData(&data);
}

float CPhysicsObject::GetFixtureFriction(int32_t id) const {
  const PhysicsFixturePart* const part = FindFixture(id);
  return part == nullptr || part->fixtures.empty() ? 0.0f : part->fixtures[0]->GetFriction();
}

float CPhysicsObject::GetFixtureDensity(int32_t id) const {
  const PhysicsFixturePart* const part = FindFixture(id);
  return part == nullptr || part->fixtures.empty() ? 0.0f : part->fixtures[0]->GetDensity();
}

float CPhysicsObject::GetFixtureRestitution(int32_t id) const {
  const PhysicsFixturePart* const part = FindFixture(id);
  return part == nullptr || part->fixtures.empty() ? 0.0f : part->fixtures[0]->GetRestitution();
}

void CPhysicsObject::SetFixtureFriction(int32_t id, float value) {
  if (PhysicsFixturePart* const part = FindFixture(id)) {
    // Contacts that already exist keep the friction they were made with; new ones mix in this
    // value.
    for (b2Fixture* fixture : part->fixtures) fixture->SetFriction(value);
  }
}

void CPhysicsObject::SetFixtureRestitution(int32_t id, float value) {
  if (PhysicsFixturePart* const part = FindFixture(id)) {
    for (b2Fixture* fixture : part->fixtures) fixture->SetRestitution(value);
  }
}

void CPhysicsObject::SetFixtureDensity(int32_t id, float value) {
  PhysicsFixturePart* const part = FindFixture(id);
  if (part == nullptr || part->fixtures.empty()) return;
  if (!std::isfinite(value) || value < 0.0f) return Physics_Refuse("density is finite and not negative");
  if (!LibraryUnlocked(m_body)) return;
  if (!Physics_MassStaysFinite(m_body, part, value, {}, 0.0f))
    return Physics_Refuse("the body's mass and inertia are finite");
  for (b2Fixture* fixture : part->fixtures) fixture->SetDensity(value);
  // Setting a density leaves the body's mass as it was, so it is recomputed once, after the whole
  // part has changed.
  m_body->ResetMassData();
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
  for (auto it = m_parts.begin(); it != m_parts.end(); ++it) {
    if ((*it)->id != id) continue;
    if (!LibraryUnlocked(m_body)) return false;
    // Runs while the part still exists: the following lines free its library fixtures and then the
    // part itself, so pointers kept elsewhere would dangle.
    m_world->ForgetFixture(it->get());
    for (b2Fixture* fixture : (*it)->fixtures) m_body->DestroyFixture(fixture);
    m_parts.erase(it);
    return true;
  }
  return false;
}

void PhysicsObject_Destroy(CInstance* instance) {
  if (instance == nullptr || instance->m_physicsBody == nullptr) return;
  CPhysicsObject* const object = instance->m_physicsBody;
  // Cleared before the delete, so code reached from the destructor finds no body on the instance,
  // and a second call returns at once.
  instance->m_physicsBody = nullptr;
  delete object;
}
