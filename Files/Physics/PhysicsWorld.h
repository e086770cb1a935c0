#pragma once
// A room's physics world over Box2D: fixture definitions (templates that scripts shape and bind),
// the bodies of instances, the 32 collision categories with their 32-bit filter words, the
// contact stack that turns the library's contacts into collision events after each step, and the
// step that replaces the motion pass. Lengths go in multiplied by the world's scale (metres per
// pixel) and come out divided by it; a body's angle is the negated image_angle in radians.
//
// Box2D ends the process on a failed internal check, so every call into it is preceded by the
// check it would make (Physics_Refuse): a refused call is reported and skipped.
#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CInstance;
class CPhysicsParticles;
class CSprite;
struct PhysicsParticleColour;
class CPhysicsWorld;
class CPhysicsObject;

// Reports a refused library call (a precondition the library would assert on) through the
// physics hook when it is installed, else as one runner-log line; the call is then skipped.
void Physics_Refuse(const char* check);
// True when a value may reach the library as a length, position or speed: finite and no larger
// than the world can hold in single precision.
bool Physics_Finite(float value);

// Whether the body's mass data stays finite when its fixtures' masses are summed again: every
// present fixture at its density (those of `changed` at `changedDensity`), plus the added shapes
// at `addedDensity`. The library would otherwise carry an infinite mass into a NaN velocity.
struct PhysicsFixturePart;
bool Physics_MassStaysFinite(b2Body* body, const PhysicsFixturePart* changed, float changedDensity,
                             const std::vector<const b2Shape*>& added, float addedDensity);

// ---- Fixture definitions ----

enum class PhysicsShape { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
 public:
  explicit CPhysicsFixture(int32_t id) : m_id(id) {}

  int32_t Id() const { return m_id; }
  PhysicsShape Shape() const { return m_shape; }
  const std::vector<b2Vec2>& Points() const { return m_points; }
  int PointCapacity() const { return m_capacity; }

  // Each shape setter starts a new, empty point list (metres).
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // Appends a point to a polygon (at most 8, each checked for convexity) or a chain (growing
  // 8, 12, 18, ...); false for any other shape, a ninth polygon point or a failed check.
  bool AddPoint(float x, float y);
  // False (after the script error naming this fixture) when the points so far are concave or
  // anti-clockwise.
  bool CheckConvex() const;
  // The library shapes a bind makes (two for a chain: both directions); empty with the refusal
  // reported when the shape cannot be made. The owner names the object in messages.
  std::vector<std::unique_ptr<b2Shape>> MakeShapes(const CInstance* owner) const;

  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  bool awake = true;
  bool kinematic = false;
  float density = 0.0f;
  float friction = 0.2f;
  float restitution = 0.0f;
  bool sensor = false;
  int16_t group = 0;

 private:
  void ClearShape(PhysicsShape shape);

  int32_t m_id;
  PhysicsShape m_shape = PhysicsShape::None;
  bool m_loop = false;
  float m_radius = 0.0f;
  b2Vec2 m_half{0.0f, 0.0f};
  std::vector<b2Vec2> m_points;
  int m_capacity = 0;
};

// The registry: ids from 1, never reused.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Forgets every definition (program end); ids go on counting.
void PhysicsFixture_Clear();

// ---- Bodies ----

// What a library fixture carries as user data: the engine's own filter words (the library's are
// 16 bits wide) and the body fixture id. A chain's two library fixtures share one.
struct PhysicsFixturePart {
  int32_t id = 0;
  uint32_t category = 0;
  uint32_t mask = 0;
  int16_t group = 0;
  b2Body* body = nullptr;
  std::vector<b2Fixture*> fixtures;
};

class CPhysicsObject {
 public:
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX, float offsetY);
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  b2Body* Body() const { return m_body; }
  CPhysicsWorld* World() const { return m_world; }
  int32_t CategorySlot() const { return m_categorySlot; }
  float OffsetX() const { return m_offsetX; }
  float OffsetY() const { return m_offsetY; }
  float PreviousX() const { return m_previousX; }
  float PreviousY() const { return m_previousY; }
  void StorePrevious();

  // Enters a fixture record under the next id (consumed in every case) and returns the id.
  int32_t AddFixture(std::unique_ptr<PhysicsFixturePart> part);
  PhysicsFixturePart* FindFixture(int32_t id) const;
  const std::vector<std::unique_ptr<PhysicsFixturePart>>& Fixtures() const { return m_parts; }

  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  void ApplyForce(float px, float py, float fx, float fy);
  void ApplyImpulse(float px, float py, float ix, float iy);
  void ApplyLocalForce(float lx, float ly, float fx, float fy);
  void ApplyLocalImpulse(float lx, float ly, float ix, float iy);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  void SetMassProperties(float mass, float centreX, float centreY, float inertia);
  float GetFixtureFriction(int32_t id) const;
  float GetFixtureDensity(int32_t id) const;
  float GetFixtureRestitution(int32_t id) const;
  void SetFixtureFriction(int32_t id, float value);
  void SetFixtureDensity(int32_t id, float value);
  void SetFixtureRestitution(int32_t id, float value);
  bool RemoveFixture(int32_t id);
  void Wake();
  // Draws the body's fixtures and joints in the current draw colour; k is 1 / scale.
  void DebugDraw(float k) const;

 private:
  friend class CPhysicsWorld;
  CPhysicsWorld* m_world;
  b2Body* m_body;
  float m_offsetX;
  float m_offsetY;
  float m_previousX;
  float m_previousY;
  int32_t m_categorySlot;
  int32_t m_nextId = 0;
  std::vector<std::unique_ptr<PhysicsFixturePart>> m_parts;
};

// The instance's body goes (its fixtures leave the contact stack first) and its pointer is
// cleared; nothing without one.
void PhysicsObject_Destroy(CInstance* instance);

// ---- Joints ----

// The engine's joint kinds; a rope is a library distance joint held between 0 and its length.
enum class JointKind : int32_t {
  Revolute = 1,
  Prismatic = 2,
  Distance = 3,
  Pulley = 4,
  Gear = 6,
  Wheel = 7,
  Weld = 8,
  Friction = 9,
  Rope = 10,
};

class CPhysicsJoint {
 public:
  CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int32_t id, JointKind kind)
      : m_world(world), m_joint(joint), m_id(id), m_kind(kind) {}

  CPhysicsWorld* World() const { return m_world; }
  b2Joint* Joint() const { return m_joint; }
  int32_t Id() const { return m_id; }
  JointKind Kind() const { return m_kind; }

  // The motor flag of a revolute, prismatic or wheel joint; the bodies are not woken.
  void EnableMotor(bool on);
  // A numbered parameter; 0 for a number outside 0-24 or one that does not apply to the kind.
  float GetValue(int32_t parameter) const;
  void SetValue(int32_t parameter, float value);

  // The script's spring values (the library keeps stiffness and damping instead).
  float frequency = 0.0f;
  float dampingRatio = 0.0f;

 private:
  friend class CPhysicsWorld;
  // Turns frequency and damping ratio into the library's stiffness and damping; a distance
  // joint of frequency 0 is rigid at its length.
  void ApplySpring();

  CPhysicsWorld* m_world;
  b2Joint* m_joint;
  int32_t m_id;
  JointKind m_kind;
};

// The registry: ids from 1, never reused.
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Forgets every record (program end); ids go on counting.
void PhysicsJoint_Clear();
// Forgets the record of a library joint that the library destroys itself.
void PhysicsJoint_Forget(const b2Joint* joint);

// The debug renderer: the library's debug view drawn with the engine's primitives in pixels.
class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& transform) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
  // The library's draw interface has no particles: the world calls this after the bodies. One
  // outlined circle of the radius a particle, in its red, green and blue.
  void DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours, int32 count);

 private:
  float K() const;
  const CPhysicsWorld* m_world;
};
// The draw colour of a library colour: each component times 256, truncated, low 8 bits.
uint32_t PhysicsDebug_Colour(const b2Color& colour);

// ---- The world ----

class CPhysicsWorld {
 public:
  static constexpr int kCategorySlots = 32;
  static constexpr int kMaxManifolds = 8;

  CPhysicsWorld(float scale, int32_t updateSpeed);
  // A fresh world with the source's update speed, iterations, scale and gravity.
  explicit CPhysicsWorld(const CPhysicsWorld& source);
  ~CPhysicsWorld();
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  b2World& Library() { return *m_world; }
  // The world's particles; they step after each library sub-step.
  CPhysicsParticles& Particles() { return *m_particles; }
  bool Locked() const { return m_world->IsLocked(); }

  void SetGravity(float gx, float gy);
  // One game step of physics in place of the motion pass.
  void Update(int32_t roomSpeed, bool pushPaths);
  // Binds a definition to an instance: its body on the first bind, a further fixture after.
  // The new fixture's id on the instance, or -1.
  int32_t CreateBody(const CPhysicsFixture& def, CInstance* instance, float offsetX, float offsetY);
  void DestroyBody(CPhysicsObject* object);

  int32_t AssignCategory(int32_t objectIndex);
  void RefreshFilters();
  void AddContact(b2Contact* contact);
  void HandleContacts();
  void ForgetFixture(const PhysicsFixturePart* part);
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* instance, int32_t index, float* nx, float* ny) const;
  bool TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle) const;

  // Joints between the bodies of two physics objects; the new id, or -1 (refusals reported).
  // Lengths and anchors are in metres already.
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide);
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB, float maxLength,
                          bool collide);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float lowerDegrees,
                              float upperDegrees, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                              bool collide);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, float lower,
                               float upper, bool limit, float maxMotorForce, float motorSpeed, bool motor,
                               bool collide);
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 groundA, b2Vec2 groundB, b2Vec2 localA,
                            b2Vec2 localB, float ratio, bool collide);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, bool motor,
                           float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio, bool collide);
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float referenceDegrees, float frequency,
                          float dampingRatio, bool collide);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float maxForce, float maxTorque,
                              bool collide);
  int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                          float ratio);
  // False for a missing id. A gear over the joint goes first.
  bool DeleteJoint(int32_t id);
  void DestroyAllJoints();
  // Draws the library's debug view for the script flags (shapes 1, joints 2, coms 4, aabb 8,
  // collision pairs 64); the renderer's flags are 0 again afterwards.
  void DebugDraw(uint32_t flags);
  const CPhysicsDebugRender& DebugRender() const { return *m_debug; }
  // The selected particles (flags 0 or sharing a bit with the mask; category 0 or their own)
  // drawn with the sprite's frame, one quad each in the particle's colour; nothing without a page
  // entry or texture for the frame.
  void DrawParticles(uint32_t typeMask, int32_t category, const CSprite* sprite, int32_t frame);
  // As DrawParticles, the quads scaled and turned (radians) about their particles, all in the
  // script colour and alpha given.
  void DrawParticlesExt(uint32_t typeMask, int32_t category, const CSprite* sprite, int32_t frame, float xscale,
                        float yscale, float angle, int32_t colour, float alpha);

  struct CategorySlot {
    int32_t objectIndex = -1;
    uint32_t category = 0;
    uint32_t mask = 0;
  };
  const CategorySlot& Category(int slot) const { return m_categories[slot]; }
  size_t ContactEntries() const { return m_contacts.size(); }

  float scale;
  int32_t updateSpeed;
  int32_t iterations = 10;
  bool paused = false;

  // Test seam: called with the length of every library step (kept in the subsystem's record).
  static std::function<void(float)>& s_stepObserver;

 private:
  // One sub-step's contact: its manifold and what makes its world manifold (the two bodies'
  // transforms and the shapes' radii at that sub-step), worked out only when a query asks.
  struct ContactManifold {
    b2Manifold manifold;
    b2Transform transformA;
    b2Transform transformB;
    float radiusA;
    float radiusB;
    b2WorldManifold World() const;
  };
  struct ContactEntry {
    int32_t count = 0;
    const PhysicsFixturePart* a = nullptr;
    const PhysicsFixturePart* b = nullptr;
    ContactManifold manifolds[kMaxManifolds];
  };
  class Listener;
  class Filter;
  class Goodbye;

  // The library joint for a definition and its record; null (reported) when refused.
  CPhysicsJoint* CreateJoint(const b2JointDef* def, JointKind kind);
  // Both bodies present, in this world, different, and the world unlocked; wakes both.
  bool JointBodies(CPhysicsObject* a, CPhysicsObject* b, bool wake);

  void Init();
  void UpdatePaths();
  void UpdateInstances();
  int32_t FindCategoryOwner(int32_t objectIndex, size_t partnerCount) const;
  int32_t GetCategorySlot(int32_t owner);
  const ContactEntry* CurrentFor(const CInstance* instance) const;
  // The manifold that holds point index of the current entry, and the point's place in it.
  bool FindPoint(int32_t index, int* manifold, int* point) const;

  std::unique_ptr<b2World> m_world;
  std::unique_ptr<CPhysicsParticles> m_particles;
  std::unique_ptr<Listener> m_listener;
  std::unique_ptr<Filter> m_filter;
  std::unique_ptr<Goodbye> m_goodbye;
  std::unique_ptr<CPhysicsDebugRender> m_debug;
  // The entry of a fixture pair (either order), or -1 after claiming its slot for `index`.
  int32_t FindOrClaim(const void* low, const void* high, int32_t index);

  std::vector<ContactEntry> m_contacts;
  // Open addressing over the pairs of this update's entries: {low, high, entry index}.
  struct PairSlot {
    const void* low = nullptr;
    const void* high = nullptr;
    int32_t index = -1;
  };
  std::vector<PairSlot> m_pairSlots;
  // The popped entry while its pair's events run, with the pair's two instances. The contact
  // queries read only this copy: an event may remove either fixture meanwhile.
  const ContactEntry* m_current = nullptr;
  const CInstance* m_currentA = nullptr;
  const CInstance* m_currentB = nullptr;
  CategorySlot m_categories[kCategorySlots];
  // The slots' words when RefreshFilters last walked the bodies. While they stay the same every
  // fixture already carries its slot's words (a new fixture takes them when made).
  CategorySlot m_filteredCategories[kCategorySlots];
};
